/*
 * Builds Vulkan pipeline layouts, compute pipelines and graphics pipelines from the render
 * interface's descriptions, and destroys them again. Each constructor translates a description
 * into Vulkan structures and makes one create call; the structures point at locals, at per-thread
 * scratch vectors and at each other, so all of them must stay alive and unchanged until that call
 * returns. Shaders and the pipeline layout are borrowed for the length of the constructor, while
 * the descriptor set layouts and the render pass made here are owned and destroyed with their
 * object. A pipeline needs its layout to exist first.
 */
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"

namespace Vidra {

// Creates one descriptor set layout for each set description and combines them with the push
// constant ranges. The position in descriptorSetDescs becomes the set number that shaders use.
VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkShaderStages(range.stageFlags), range.offset, range.size});
    }
    // Scratch memory that keeps its capacity between calls on the same thread. It still holds the
    // previous layout's handles, hence the clear.
    thread_local std::vector<VkDescriptorSetLayout> setLayouts;
    setLayouts.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        auto* setLayout = new VulkanDescriptorSetLayout(device, desc.descriptorSetDescs[i]);
        // The object keeps the wrapper for deletion later, while the scratch vector carries the
        // bare handles in the contiguous array Vulkan wants.
        descriptorSetLayouts.push_back(setLayout);
        setLayouts.push_back(setLayout->vk);
    }
    VkPipelineLayoutCreateInfo createInfo = vulkanStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    createInfo.setLayoutCount = uint32_t(setLayouts.size());
    createInfo.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
    createInfo.pushConstantRangeCount = uint32_t(pushConstantRanges.size());
    createInfo.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    const VkResult res = vkCreatePipelineLayout(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreatePipelineLayout", vk);
}

// The pipeline layout is destroyed before the set layouts it was built from.
VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    for (VulkanDescriptorSetLayout* setLayout : descriptorSetLayouts) {
        delete setLayout;
    }
}

// One shader stage plus a layout. The description's shader and layout are cast without a check, so
// they must be non-null objects of this backend.
VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::COMPUTE) {
    // Must be a named local: get returns a pointer into this object, and Vulkan reads it during
    // the create call. Without constants it gives null, and the shader keeps its default values.
    const VulkanSpecialization specialization(desc.specConstants, desc.specConstantsCount);
    const auto* shader = static_cast<const VulkanShader*>(desc.computeShader);
    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    VkComputePipelineCreateInfo createInfo = vulkanStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    createInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    createInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    createInfo.stage.module = shader->vk;
    // Borrowed from the shader's string, which has to outlive the create call but not the
    // pipeline.
    createInfo.stage.pName = shader->entryPointName.c_str();
    createInfo.stage.pSpecializationInfo = specialization.get();
    createInfo.layout = layout->vk;
    createInfo.basePipelineHandle = VK_NULL_HANDLE;
    createInfo.basePipelineIndex = 0;
    const VkResult res = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateComputePipelines", vk);
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// The pipeline holds a single program, so the name is ignored and the index is 0.
RenderPipelineProgram VulkanComputePipeline::getProgram(const std::string&) const { return {0}; }

// Fills in the fixed-function state piece by piece, creates a render pass matching the target
// formats, then the pipeline. Viewports and scissors are left to the command list; everything else
// is fixed here.
VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::GRAPHICS) {
    const VulkanSpecialization specialization(desc.specConstants, desc.specConstantsCount);

    // Scratch vectors reused by later pipelines on this thread. Their data pointers are taken once
    // each is filled, because a later push_back could move the storage.
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    thread_local std::vector<VkVertexInputBindingDescription> vertexBindings;
    thread_local std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    thread_local std::vector<VkSampleLocationEXT> sampleLocations;
    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendStates;
    thread_local std::vector<VkDynamicState> dynamicStates;
    thread_local std::vector<VkFormat> targetFormats;
    stages.clear();
    vertexBindings.clear();
    vertexAttributes.clear();
    sampleLocations.clear();
    blendStates.clear();
    dynamicStates.clear();
    targetFormats.clear();

    // Stages the description leaves null are skipped, so a depth-only pipeline can do without a
    // pixel shader.
    const std::pair<const RenderShader*, VkShaderStageFlagBits> shaders[] = {
        {desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT},
        {desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT},
        {desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT}};
    for (const auto& [renderShader, stageBit] : shaders) {
        if (renderShader == nullptr) {
            continue;
        }
        const auto* shader = static_cast<const VulkanShader*>(renderShader);
        VkPipelineShaderStageCreateInfo stage = vulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.stage = stageBit;
        stage.module = shader->vk;
        stage.pName = shader->entryPointName.c_str();
        // All stages share the same constants. Vulkan ignores entries whose ID a shader does not
        // declare, so the list may cover the stages together.
        stage.pSpecializationInfo = specialization.get();
        stages.push_back(stage);
    }

    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        // The slot's own index is the binding number, not its position in the array, so slots may
        // be sparse or out of order; elements refer to it through slotIndex.
        vertexBindings.push_back({slot.index, slot.stride, toVk(slot.classification)});
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        vertexAttributes.push_back(
            {element.location, element.slotIndex, renderFormatToVk(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput = vulkanStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = uint32_t(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.empty() ? nullptr : vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = uint32_t(vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = vertexAttributes.empty() ? nullptr : vertexAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly = vulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    inputAssembly.topology = toVk(desc.primitiveTopology);
    inputAssembly.primitiveRestartEnable = VK_FALSE;

    VkPipelineViewportStateCreateInfo viewport = vulkanStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are part of the pipeline. No rectangles are given, because both states are
    // declared dynamic below.
    viewport.viewportCount = desc.renderTargetCount;
    viewport.scissorCount = desc.renderTargetCount;

    VkPipelineRasterizationStateCreateInfo rasterization = vulkanStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // Vulkan has no plain depth clip switch: turning on depth clamping is what turns clipping off,
    // so the flag is inverted. Clipping disabled therefore means depths are clamped to the
    // viewport's range.
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVk(desc.cullMode);
    // Fixes which side the cull mode refers to: triangles wound clockwise in framebuffer space are
    // front faces.
    rasterization.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rasterization.depthBiasEnable = VK_FALSE;
    rasterization.lineWidth = 1.0f;

    const uint32_t sampleCount = desc.multisampling.sampleCount;
    VkPipelineMultisampleStateCreateInfo multisample = vulkanStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // The cast works because Vulkan's sample count bits have the value of the count itself: 4
    // samples is bit value 4. The count must be one of those powers of two.
    multisample.rasterizationSamples = VkSampleCountFlagBits(sampleCount);
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.minSampleShading = 0.0f;
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    multisample.alphaToOneEnable = VK_FALSE;
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationsState = vulkanStruct<VkPipelineSampleLocationsStateCreateInfoEXT>(VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT);
    // Without custom locations this structure stays out of the pNext chain and the device uses its
    // standard sample pattern.
    if (desc.multisampling.sampleLocationsEnabled) {
        // The device reports the range of coordinates it accepts, and the positions are mapped
        // into it.
        const float minimum = device->sampleLocationLimits.sampleLocationCoordinateRange[0];
        const float maximum = device->sampleLocationLimits.sampleLocationCoordinateRange[1];
        for (uint32_t k = 0; k < sampleCount && k < RenderMultisampling::MaxSampleLocations; k++) {
            const RenderSampleLocation& location = desc.multisampling.sampleLocations[k];
            sampleLocations.push_back({sampleLocationCoordinate(location.x, minimum, maximum),
                                       sampleLocationCoordinate(location.y, minimum, maximum)});
        }
        sampleLocationsState.sampleLocationsEnable = VK_TRUE;
        sampleLocationsState.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        sampleLocationsState.sampleLocationsInfo.sampleLocationsPerPixel = VkSampleCountFlagBits(sampleCount);
        // One pattern repeated for every pixel. Vulkan wants the number of locations to equal
        // samples per pixel times the grid area, so 4 samples need 4 * 1 * 1 = 4 entries.
        sampleLocationsState.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocationsState.sampleLocationsInfo.sampleLocationsCount = uint32_t(sampleLocations.size());
        sampleLocationsState.sampleLocationsInfo.pSampleLocations = sampleLocations.data();
        multisample.pNext = &sampleLocationsState;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil = vulkanStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depthStencil.depthTestEnable = desc.depthEnabled;
    // Takes effect only together with the depth test: with the test disabled, Vulkan writes no
    // depth either.
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVk(desc.depthFunction);
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = VK_FALSE;

    // Bounded by the size of the description's arrays. The same count goes to the blend states and
    // the render pass, because Vulkan requires one blend state for each colour attachment of the
    // subpass.
    const uint32_t targetCount = std::min(desc.renderTargetCount, RenderGraphicsPipelineDesc::MaxRenderTargets);
    for (uint32_t i = 0; i < targetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState state = {};
        state.blendEnable = blend.blendEnabled;
        state.srcColorBlendFactor = toVk(blend.srcBlend);
        state.dstColorBlendFactor = toVk(blend.dstBlend);
        state.colorBlendOp = toVk(blend.blendOp);
        state.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
        state.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
        state.alphaBlendOp = toVk(blend.blendOpAlpha);
        // The mask is copied bit for bit, so it has to use Vulkan's order: red 1, green 2, blue 4,
        // alpha 8. For example 7 writes colour and leaves alpha alone.
        state.colorWriteMask = blend.renderTargetWriteMask;
        blendStates.push_back(state);
        targetFormats.push_back(renderFormatToVk(desc.renderTargetFormat[i]));
    }
    VkPipelineColorBlendStateCreateInfo colorBlend = vulkanStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // When enabled, the logic operation replaces blending on the colour attachments, whatever
    // their blendEnable says.
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    colorBlend.logicOp = toVk(desc.logicOp);
    colorBlend.attachmentCount = uint32_t(blendStates.size());
    colorBlend.pAttachments = blendStates.empty() ? nullptr : blendStates.data();

    // The command buffer must set viewports and scissors before drawing. In return, a change of
    // target size needs no new pipeline.
    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    VkPipelineDynamicStateCreateInfo dynamic = vulkanStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = uint32_t(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    // Describes the attachments the pipeline will draw to. Vulkan lets it be used in any render
    // pass compatible with this one, which depends on formats and sample counts, so both must
    // match the framebuffer's.
    renderPass = createVulkanRenderPass(device, targetFormats.data(), targetCount,
                                        renderFormatToVk(desc.depthTargetFormat), VkSampleCountFlagBits(sampleCount));
    // A graphics pipeline built this way needs a render pass, so construction stops before the
    // create call. The destructor tests each handle separately and copes with this half-built
    // state.
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    // Gathers pointers to the locals above. None of them may move into a narrower scope, since
    // they are read at the create call.
    VkGraphicsPipelineCreateInfo createInfo = vulkanStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    createInfo.stageCount = uint32_t(stages.size());
    createInfo.pStages = stages.data();
    createInfo.pVertexInputState = &vertexInput;
    createInfo.pInputAssemblyState = &inputAssembly;
    createInfo.pViewportState = &viewport;
    createInfo.pRasterizationState = &rasterization;
    createInfo.pMultisampleState = &multisample;
    createInfo.pDepthStencilState = &depthStencil;
    createInfo.pColorBlendState = &colorBlend;
    createInfo.pDynamicState = &dynamic;
    createInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    createInfo.renderPass = renderPass;
    createInfo.subpass = 0;
    createInfo.basePipelineHandle = VK_NULL_HANDLE;
    const VkResult res = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateGraphicsPipelines", vk);
}

// Destroys both objects this class owns, the pipeline before the render pass it was created
// against. Work on the GPU that uses the pipeline must have finished.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

// The name is ignored here as well, since a graphics pipeline is one program at index 0.
RenderPipelineProgram VulkanGraphicsPipeline::getProgram(const std::string&) const { return {0}; }

}  // namespace Vidra
