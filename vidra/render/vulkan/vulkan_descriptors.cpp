#include <algorithm>
#include <cstdio>
#include <map>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"

namespace Vidra {

namespace {

bool isTexelBuffer(VkDescriptorType type) {
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
}

}  // namespace

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    const uint32_t rangeCount = desc.descriptorRangesCount;
    const bool boundless = desc.lastRangeIsBoundless && rangeCount > 0;
    variableLastRange = boundless && device->capabilities.descriptorIndexing;

    thread_local std::vector<VkSampler> samplers;
    samplers.clear();
    for (uint32_t i = 0; i < rangeCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        for (uint32_t j = 0; range.immutableSampler != nullptr && j < range.count; j++) {
            samplers.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[j])->vk);
        }
    }

    std::vector<uint32_t> rangeCounts;
    size_t samplerPosition = 0;
    for (uint32_t i = 0; i < rangeCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        // Without descriptor indexing the boundless range becomes an ordinary
        // array bounded by the device's limits; callers fill every slot.
        if (boundless && !variableLastRange && i + 1 == rangeCount) {
            binding.descriptorCount = std::min(range.count, device->boundedDescriptorArraySize(binding.descriptorType));
        }
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = samplers.data() + samplerPosition;
            samplerPosition += range.count;
        }
        bindings.push_back(binding);
        rangeCounts.push_back(binding.descriptorCount);
    }
    VulkanDescriptorIndexMap indexMap = buildDescriptorIndexMap(rangeCounts);
    descriptorRangeStart = std::move(indexMap.rangeStart);
    descriptorRangeIndex = std::move(indexMap.rangeIndex);

    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = vulkanStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    VkDescriptorSetLayoutCreateInfo createInfo = vulkanStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    if (variableLastRange) {
        bindingFlags.assign(rangeCount, 0);
        bindingFlags.back() =
            VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.bindingCount = rangeCount;
        flagsInfo.pBindingFlags = bindingFlags.data();
        createInfo.pNext = &flagsInfo;
    }
    createInfo.bindingCount = uint32_t(bindings.size());
    createInfo.pBindings = bindings.empty() ? nullptr : bindings.data();
    const VkResult res = vkCreateDescriptorSetLayout(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateDescriptorSetLayout", vk);
    // The sampler list belongs to this thread's next layout.
    for (VkDescriptorSetLayoutBinding& binding : bindings) {
        binding.pImmutableSamplers = nullptr;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

VkDescriptorPool createVulkanDescriptorPool(VulkanDevice* device, const VulkanDescriptorTypeCounts& typeCounts) {
    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.clear();
    for (const auto& [type, count] : typeCounts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo createInfo = vulkanStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    createInfo.maxSets = 1;
    createInfo.poolSizeCount = uint32_t(poolSizes.size());
    createInfo.pPoolSizes = poolSizes.empty() ? nullptr : poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult res = vkCreateDescriptorPool(device->vk, &createInfo, nullptr, &pool);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkCreateDescriptorPool", res);
        return VK_NULL_HANDLE;
    }
    return pool;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    layout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);

    thread_local std::map<VkDescriptorType, uint32_t> counts;
    counts.clear();
    const size_t rangeCount = layout->bindings.size();
    uint32_t variableCount = 0;
    size_t counted = rangeCount;
    if (layout->variableLastRange) {
        const VkDescriptorSetLayoutBinding& last = layout->bindings.back();
        variableCount = std::min(std::max(1u, desc.boundlessRangeSize), last.descriptorCount);
        counts[last.descriptorType] += variableCount;
        counted = rangeCount - 1;
    }
    for (size_t i = 0; i < counted; i++) {
        counts[layout->bindings[i].descriptorType] += layout->bindings[i].descriptorCount;
    }

    if (layout->vk == VK_NULL_HANDLE) {
        return;
    }
    pool = createVulkanDescriptorPool(device, VulkanDescriptorTypeCounts(counts.begin(), counts.end()));
    if (pool == VK_NULL_HANDLE) {
        return;
    }

    VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo = vulkanStruct<VkDescriptorSetVariableDescriptorCountAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO);
    VkDescriptorSetAllocateInfo allocateInfo = vulkanStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &layout->vk;
    if (layout->variableLastRange) {
        variableInfo.descriptorSetCount = 1;
        variableInfo.pDescriptorCounts = &variableCount;
        allocateInfo.pNext = &variableInfo;
    }
    const VkResult res = vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    vulkanCreated(res, "vkAllocateDescriptorSets", vk);
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (pool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, pool, nullptr);
    }
}

bool VulkanDescriptorSet::fillWrite(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const {
    if (vk == VK_NULL_HANDLE || descriptorIndex >= layout->descriptorRangeIndex.size()) {
        return false;
    }
    const VkDescriptorSetLayoutBinding& binding = layout->bindings[layout->descriptorRangeIndex[descriptorIndex]];
    write = vulkanStruct<std::remove_reference_t<decltype(write)>>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    write.dstArrayElement = descriptorIndex - layout->descriptorRangeStart[descriptorIndex];
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    return true;
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* structuredView,
                                    const RenderBufferFormattedView* formattedView) {
    VkWriteDescriptorSet write;
    if (buffer == nullptr || !fillWrite(descriptorIndex, write)) {
        return;
    }
    // A texel-buffer descriptor without a view stays as it is.
    if (isTexelBuffer(write.descriptorType) && formattedView == nullptr) {
        return;
    }
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo = {};
    bufferInfo.buffer = vulkanBuffer->vk;
    bufferInfo.offset = 0;
    VkBufferView texelView = VK_NULL_HANDLE;
    if (formattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(formattedView)->vk;
        write.pTexelBufferView = &texelView;
    } else if (structuredView != nullptr) {
        bufferInfo.offset = uint32_t(structuredView->structureByteStride * structuredView->firstElement);
    }
    // The whole size runs from the offset to the buffer's end.
    const uint64_t wholeSize = vulkanBuffer->desc.size > bufferInfo.offset ? vulkanBuffer->desc.size - bufferInfo.offset : 0;
    bufferInfo.range = bufferSize != 0 ? bufferSize : wholeSize;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    VkWriteDescriptorSet write;
    if (texture == nullptr || !fillWrite(descriptorIndex, write)) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    imageInfo.imageLayout = toVk(textureLayout);
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    VkWriteDescriptorSet write;
    if (sampler == nullptr || !fillWrite(descriptorIndex, write)) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    VkWriteDescriptorSet write;
    if (accelerationStructure == nullptr || !fillWrite(descriptorIndex, write)) {
        return;
    }
    const VkAccelerationStructureKHR handle =
        static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    VkWriteDescriptorSetAccelerationStructureKHR asInfo = vulkanStruct<VkWriteDescriptorSetAccelerationStructureKHR>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
    asInfo.accelerationStructureCount = 1;
    asInfo.pAccelerationStructures = &handle;
    write.pNext = &asInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

}  // namespace Vidra
