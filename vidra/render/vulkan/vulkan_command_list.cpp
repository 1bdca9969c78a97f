/*
 * Records rendering, copy, clear, resolve and ray-tracing work into one Vulkan command buffer that
 * owns its own pool. Recording runs from begin() to end(). In between, setters either write state
 * into the buffer at once or remember a framebuffer or pipeline layout for later calls. A render
 * pass opens lazily, on the first draw or clear after a framebuffer is set, and closes again
 * before barriers, copies, resolves and acceleration structure builds. Barriers read and update
 * the layout and stages stored on the resources themselves, and copies rely on that stored layout,
 * so the order of recorded calls matters.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"
#include "render/vulkan/vulkan_raytracing.hpp"

namespace Vidra {

namespace {

// Memory barriers use these broad access bits on both sides, because resources track only their
// stages and layout, not the kind of access. MEMORY_READ and MEMORY_WRITE are valid with any stage
// mask, so no pairing of access to stage is needed.
constexpr VkAccessFlags AllMemoryAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
// The three stage masks below narrow a push constant range to the stages of the bind point whose
// setter was called.
constexpr VkShaderStageFlags ComputeStageMask = VK_SHADER_STAGE_COMPUTE_BIT;
constexpr VkShaderStageFlags GraphicsStageMask = VK_SHADER_STAGE_ALL_GRAPHICS;
constexpr VkShaderStageFlags RaytracingStageMask =
    VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR | VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR |
    VK_SHADER_STAGE_MISS_BIT_KHR | VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;

// Picks the aspect from the depth-target flag alone, so a texture has exactly one aspect here, and
// stencil is never part of a barrier, copy or resolve.
VkImageAspectFlags aspectOf(const VulkanTexture* texture) {
    return (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                   : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Turns edges into offset plus size: left 10, top 20, right 110, bottom 70 gives offset (10, 20)
// and extent 100 by 50. Right and bottom are exclusive and must not lie before left and top, since
// the unsigned cast would wrap a negative difference into a huge extent.
VkClearRect clearRect(const RenderRect& rect) {
    VkClearRect clear = {};
    clear.rect.offset = {rect.left, rect.top};
    clear.rect.extent = {uint32_t(rect.right - rect.left), uint32_t(rect.bottom - rect.top)};
    clear.baseArrayLayer = 0;
    clear.layerCount = 1;
    return clear;
}

// Fills a list that the caller reuses between calls, so it is emptied first. A count of zero means
// the whole framebuffer, not nothing, and in that case the rects pointer is never read.
void fillClearRects(std::vector<VkClearRect>& list, const RenderRect* rects, uint32_t count,
                    const VulkanFramebuffer* framebuffer) {
    list.clear();
    if (count > 0) {
        for (uint32_t i = 0; i < count; i++) {
            list.push_back(clearRect(rects[i]));
        }
    } else {
        const uint32_t width = framebuffer != nullptr ? framebuffer->width : 0;
        const uint32_t height = framebuffer != nullptr ? framebuffer->height : 0;
        list.push_back(clearRect({0, 0, int32_t(width), int32_t(height)}));
    }
}

}  // namespace

// Creates a pool for the queue family that matches the list type, then one primary buffer from it.
// If the pool cannot be created the constructor stops there with a null pool, and the destructor
// checks both handles before releasing them.
VulkanCommandList::VulkanCommandList(VulkanCommandQueue* queue, RenderCommandListType type)
    : commandMemory(std::make_unique<VulkanCommandMemory>()), device(queue->device) {
    uint32_t family;
    switch (type) {
    // Slot 2 serves copy lists, slot 1 compute lists, and slot 0 any other type. The family has to
    // match the queue the list is submitted to, as Vulkan ties a pool's buffers to one family.
    case RenderCommandListType::COPY: family = device->familyForType[2]; break;
    case RenderCommandListType::COMPUTE: family = device->familyForType[1]; break;
    default: family = device->familyForType[0]; break;
    }
    VkCommandPoolCreateInfo poolInfo = vulkanStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // begin() resets the buffer on its own rather than through the pool, which Vulkan allows only
    // for pools created with this flag.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = family;
    // The allocation callbacks given here must be matched by compatible ones at destruction, which
    // is why commandMemory is a member that lives as long as the list.
    VkResult res = vkCreateCommandPool(device->vk, &poolInfo, commandMemory->callbacks(), &commandPool);
    if (res != VK_SUCCESS) {
        commandPool = VK_NULL_HANDLE;
        vulkanReportFailure("vkCreateCommandPool", res);
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo = vulkanStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    vulkanCreated(res, "vkAllocateCommandBuffers", vk);
}

// Frees the buffer before the pool it came from. The destructor body runs before members are
// destroyed, so the callbacks in commandMemory are still valid for vkDestroyCommandPool. The GPU
// must have finished with the buffer by then.
VulkanCommandList::~VulkanCommandList() {
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, commandMemory->callbacks());
    }
}

// Discards whatever was recorded before and starts anew. The buffer must not be pending on a
// queue, since Vulkan forbids resetting one that is still executing.
void VulkanCommandList::begin() {
    // Without the release flag the buffer may keep its memory, so a list recorded again and again
    // need not allocate it afresh.
    vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo beginInfo = vulkanStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    const VkResult res = vkBeginCommandBuffer(vk, &beginInfo);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkBeginCommandBuffer", res);
    }
    // A pass left open by an abandoned recording belongs to the discarded commands.
    activeRenderPass = VK_NULL_HANDLE;
}

void VulkanCommandList::end() {
    // Vulkan does not allow a command buffer to end inside a render pass, and a lazily opened pass
    // has no other closing point if draws came last.
    endRenderPass();
    const VkResult res = vkEndCommandBuffer(vk);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkEndCommandBuffer", res);
        return;
    }
    // A successful end forgets the framebuffer and the layouts, so the next recording has to set
    // them again before it draws, pushes constants or binds descriptor sets.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the pass for the current framebuffer if none is open, so callers can invoke it before each
// draw or clear at no cost. targetFramebuffer survives endRenderPass(), so after a barrier or copy
// interrupts drawing, the next draw opens a pass on the same framebuffer without a new
// setFramebuffer(). With no framebuffer set it does nothing.
void VulkanCommandList::beginRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE || targetFramebuffer == nullptr) {
        return;
    }
    VkRenderPassBeginInfo beginInfo = vulkanStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    beginInfo.renderArea.offset = {0, 0};
    // The render area covers the whole framebuffer; narrower drawing is left to scissors and clear
    // rectangles.
    beginInfo.renderArea.extent = {targetFramebuffer->width, targetFramebuffer->height};
    vkCmdBeginRenderPass(vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    // Doubles as the flag that a pass is open. endRenderPass() and begin() reset it to null.
    activeRenderPass = targetFramebuffer->renderPass;
}

// Hands out the raw command buffer for draws recorded outside this class, with the pass already
// open when a framebuffer is set. Pipelines, descriptor sets or dynamic state bound through the
// handle stay in effect for later calls on this list, and a pass the caller ends itself would
// leave activeRenderPass out of step.
VkCommandBuffer VulkanCommandList::beginNativeDraws() {
    beginRenderPass();
    return vk;
}

// Safe to call with no pass open, so any method that must run outside a pass can call it
// unconditionally.
void VulkanCommandList::endRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

// Gathers all transitions into a single vkCmdPipelineBarrier. The source stages are the union of
// what each resource was last prepared for, and the destination stages come from the request.
// Stored layout and stages change while recording, not while the GPU executes, so lists that touch
// the same resource must be submitted in the order they were recorded.
void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarrierCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarrierCount) {
    if (bufferBarrierCount == 0 && textureBarrierCount == 0) {
        return;
    }
    // The pass is closed first because Vulkan accepts a barrier inside a render pass only under a
    // matching subpass self-dependency, and layout changes there are restricted further. The early
    // return above keeps an empty request from splitting a pass for nothing.
    endRenderPass();
    // Per-thread lists keep their capacity between calls, so steady use stops allocating, and
    // threads recording different lists do not share them. They hold the previous call's entries
    // until cleared.
    thread_local std::vector<VkBufferMemoryBarrier> bufferList;
    thread_local std::vector<VkImageMemoryBarrier> imageList;
    bufferList.clear();
    imageList.clear();
    const bool raytracing = device->capabilities.raytracing;
    // The raytracing flag goes into the mask so that it can depend on what the device supports.
    // The added bottom-of-pipe bit keeps the mask from being zero and holds back no real work by
    // itself.
    const VkPipelineStageFlags dstStages = barrierStageMask(stages, raytracing) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    // Starts from top-of-pipe, which waits for nothing but is a valid non-zero mask. The loops
    // then add the stages each resource was last used in.
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;

    for (uint32_t i = 0; i < bufferBarrierCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        VkBufferMemoryBarrier barrier = vulkanStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
        barrier.srcAccessMask = AllMemoryAccess;
        barrier.dstAccessMask = AllMemoryAccess;
        // Ignoring both family indices means no queue family ownership transfer takes place.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferList.push_back(barrier);
        // The old stages must be read before the next line overwrites them; swapped, the barrier
        // would wait on the stages about to run instead of those that ran before.
        srcStages |= barrierStageMask(buffer->barrierStages, raytracing);
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarrierCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        VkImageMemoryBarrier barrier = vulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = AllMemoryAccess;
        barrier.dstAccessMask = AllMemoryAccess;
        // Vulkan needs the layout the image is really in at this point, or undefined, so
        // textureLayout has to stay in step with each transition recorded for the image.
        barrier.oldLayout = toVk(texture->textureLayout);
        barrier.newLayout = toVk(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        // Covers the full mip chain of array layer 0. All mips share one stored layout, so they
        // have to move together.
        barrier.subresourceRange = {aspectOf(texture), 0, texture->desc.mipLevels, 0, 1};
        imageList.push_back(barrier);
        srcStages |= barrierStageMask(texture->barrierStages, raytracing);
        // Stored after oldLayout has been taken from it. The copy and resolve methods pass this
        // new value as the image's current layout.
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, uint32_t(bufferList.size()),
                         bufferList.empty() ? nullptr : bufferList.data(), uint32_t(imageList.size()),
                         imageList.empty() ? nullptr : imageList.data());
}

// Needs a compute pipeline and its descriptor sets bound beforehand. The counts are workgroups,
// not threads: with a local size of 8 by 8, a 64 by 64 image takes 8 by 8 groups.
void VulkanCommandList::dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) {
    vkCmdDispatch(vk, groupCountX, groupCountY, groupCountZ);
}

// Ray-tracing commands are recorded only on a device with the extensions;
// elsewhere their entry points lead nowhere.
void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groupsInfo) {
    if (!device->capabilities.raytracing) {
        return;
    }
    // The shader binding table is addressed by GPU address, so its four regions are worked out
    // from the table's base address and the group layout in groupsInfo.
    const vkrt::TraceRegions regions =
        vkrt::traceRegions(device->bufferDeviceAddress(shaderBindingTable), groupsInfo);
    vkCmdTraceRaysKHR(vk, &regions.rayGen, &regions.miss, &regions.hitGroup, &regions.callable, width, height,
                      depth);
}

// Opening the pass here is what makes setFramebuffer() cheap: a framebuffer set and replaced
// without a draw or clear never starts a pass.
void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    beginRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    beginRenderPass();
    // baseVertexLocation is signed and is added to each index after it is fetched, so index 5 with
    // a base of 100 reads vertex 105.
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

// The pipeline's own type chooses both the downcast and the bind point, so it must agree with the
// object's real class. Each bind point keeps its own pipeline, so binding a compute pipeline
// leaves the graphics one in place. The matching layout is not taken from the pipeline and has to
// be set separately.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    switch (vulkanPipeline->type) {
    case RenderPipelineType::COMPUTE:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, static_cast<const VulkanComputePipeline*>(pipeline)->vk);
        break;
    case RenderPipelineType::GRAPHICS:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS,
                          static_cast<const VulkanGraphicsPipeline*>(pipeline)->vk);
        break;
    case RenderPipelineType::RAYTRACING:
        // Devices without ray tracing skip the bind, in line with the other ray-tracing methods,
        // which then record nothing either.
        if (device->capabilities.raytracing) {
            vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR,
                              static_cast<const VulkanRaytracingPipeline*>(pipeline)->vk);
        }
        break;
    default:
        break;
    }
}

// Shared by the three push constant setters. Offset and size come from the range declared in the
// layout, so data must point to at least range.size bytes. A missing layout or a range index past
// the end is ignored without a report.
void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data,
                                      VkShaderStageFlags stageMask) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        return;
    }
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    vkCmdPushConstants(vk, layout->vk, range.stageFlags & stageMask, range.offset, range.size, data);
}

// Shared by the three descriptor set setters. It binds one set at setIndex without dynamic
// offsets, and drops the call when no layout has been set for that bind point or the set is null.
void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                          RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (layout == nullptr || descriptorSet == nullptr) {
        return;
    }
    const VkDescriptorSet set = static_cast<VulkanDescriptorSet*>(descriptorSet)->vk;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

// Records no command; it only remembers the layout for the push constants and descriptor sets that
// follow, so it must come before them. The pointer is not owned, and the layout has to outlive its
// use in this recording.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data) {
    pushConstants(activeComputePipelineLayout, rangeIndex, data, ComputeStageMask);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

// Kept apart from the compute layout, so switching between drawing and dispatching does not
// require either layout to be set again.
void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data) {
    pushConstants(activeGraphicsPipelineLayout, rangeIndex, data, GraphicsStageMask);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// The capability check comes before the shared helper because the ray-tracing stage bits and bind
// point are valid only with the extension enabled.
void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data) {
    if (device->capabilities.raytracing) {
        pushConstants(activeRaytracingPipelineLayout, rangeIndex, data, RaytracingStageMask);
    }
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (device->capabilities.raytracing) {
        bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet,
                          setIndex);
    }
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    // The offset in the view is a byte offset into the buffer, and the index type comes from the
    // view's format.
    const auto* buffer = static_cast<const VulkanBuffer*>(view->buffer.buffer);
    vkCmdBindIndexBuffer(vk, buffer != nullptr ? buffer->vk : VK_NULL_HANDLE, view->buffer.offset,
                         toVkIndexType(view->format));
}

// Views fill consecutive bindings from startSlot: with startSlot 2 and three views, bindings 2, 3
// and 4 are set. The input slot parameter is unused, as vkCmdBindVertexBuffers takes no strides.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    for (uint32_t i = 0; i < viewCount; i++) {
        const auto* buffer = static_cast<const VulkanBuffer*>(views[i].buffer.buffer);
        // A view without a buffer still adds an entry, so the views after it keep their binding
        // numbers and both arrays stay viewCount long.
        buffers.push_back(buffer != nullptr ? buffer->vk : VK_NULL_HANDLE);
        offsets.push_back(views[i].buffer.offset);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

// Viewports replace those from index 0 up and are passed on unchanged, with no flip of the
// vertical axis. A null pointer or a zero count leaves the current viewports as they are.
void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    if (viewports == nullptr || count == 0) {
        return;
    }
    auto toViewport = [](const RenderViewport& v) {
        return VkViewport{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
    };
    // The common single viewport goes through a local value and skips the list.
    if (count == 1) {
        const VkViewport viewport = toViewport(viewports[0]);
        vkCmdSetViewport(vk, 0, 1, &viewport);
        return;
    }
    thread_local std::vector<VkViewport> list;
    list.clear();
    for (uint32_t i = 0; i < count; i++) {
        list.push_back(toViewport(viewports[i]));
    }
    vkCmdSetViewport(vk, 0, count, list.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (scissorRects == nullptr || count == 0) {
        return;
    }
    // Vulkan wants an offset and a size where RenderRect holds edges: left 16 and right 80 become
    // offset 16 and width 64. An edge pair in the wrong order would wrap to a huge size.
    auto toRect = [](const RenderRect& r) {
        return VkRect2D{{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}};
    };
    if (count == 1) {
        const VkRect2D rect = toRect(scissorRects[0]);
        vkCmdSetScissor(vk, 0, 1, &rect);
        return;
    }
    thread_local std::vector<VkRect2D> list;
    list.clear();
    for (uint32_t i = 0; i < count; i++) {
        list.push_back(toRect(scissorRects[i]));
    }
    vkCmdSetScissor(vk, 0, count, list.data());
}

// The old pass must end before the target changes, or later draws would still land in the former
// framebuffer, because beginRenderPass() does nothing while a pass is open. The new pass waits for
// the first draw or clear. Null is allowed and leaves no target. The framebuffer is not owned and
// must stay alive while it is set.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

// Clears through vkCmdClearAttachments, which Vulkan permits only inside a render pass, hence the
// opening call. The clear takes its place among the draws of the pass, so it can come after some
// of them and can be limited to rectangles.
void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    beginRenderPass();
    thread_local std::vector<VkClearRect> rects;
    fillClearRects(rects, clearRects, clearRectsCount, targetFramebuffer);
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    // An index into the subpass's colour attachments, not into the framebuffer's full attachment
    // list.
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{color.r, color.g, color.b, color.a}};
    vkCmdClearAttachments(vk, 1, &attachment, uint32_t(rects.size()), rects.data());
}

// The depth counterpart of clearColor(), with the same rule that no rectangles means the whole
// framebuffer.
void VulkanCommandList::clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    // A clear that names no aspect clears nothing.
    if (!clearDepth) {
        return;
    }
    beginRenderPass();
    thread_local std::vector<VkClearRect> rects;
    fillClearRects(rects, clearRects, clearRectsCount, targetFramebuffer);
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    attachment.colorAttachment = 0;
    // The stencil value of 0 has no effect, since only the depth aspect is selected;
    // colorAttachment is likewise ignored without the colour aspect.
    attachment.clearValue.depthStencil = {depthValue, 0};
    vkCmdClearAttachments(vk, 1, &attachment, uint32_t(rects.size()), rects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    endRenderPass();
    // VkBufferCopy lists the source offset first, the reverse of this method's parameter order.
    // Copying 256 bytes from offset 64 to offset 1024 gives {64, 1024, 256}.
    const VkBufferCopy region = {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer.buffer)->vk,
                    static_cast<const VulkanBuffer*>(dstBuffer.buffer)->vk, 1, &region);
}

// Chooses the Vulkan command from the two location types: footprint to subresource uploads from a
// buffer, subresource to footprint reads back into one, and subresource to subresource copies
// between images. The images must already be in a layout that allows copying, because the stored
// layout is passed on and no transition is made here.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endRenderPass();
    // Meaningful only when the destination is a subresource; the readback branch below uses
    // dstLocation.buffer and leaves this pointer alone.
    const auto* dst = static_cast<const VulkanTexture*>(dstLocation.texture);
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& footprint = srcLocation.placedFootprint;
        const bool blocks = renderFormatIsBlockCompressed(dst->desc.format);
        VkBufferImageCopy region = {};
        region.bufferOffset = footprint.offset;
        // Row length and image height are counted in texels, and for block-compressed formats
        // Vulkan requires multiples of the block size. Rounding up to 4 turns a row width of 130
        // into 132, while 128 stays 128.
        region.bufferRowLength = blocks ? (footprint.rowWidth + 3) & ~3u : footprint.rowWidth;
        region.bufferImageHeight = blocks ? (footprint.height + 3) & ~3u : footprint.height;
        // The subresource index is used directly as the mip level, always in array layer 0.
        region.imageSubresource = {aspectOf(dst), dstLocation.subresourceIndex, 0, 1};
        region.imageOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        // The extent keeps the unrounded size. With compressed formats Vulkan accepts a size that
        // is not a whole number of blocks only where the region reaches the edge of the mip.
        region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        vkCmdCopyBufferToImage(vk, static_cast<const VulkanBuffer*>(srcLocation.buffer)->vk, dst->vk,
                               toVk(dst->textureLayout), 1, &region);
        return;
    }
    // A texture read back into a buffer: the same footprint rules the other way.
    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
        srcLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        const auto* src = static_cast<const VulkanTexture*>(srcLocation.texture);
        const auto& footprint = dstLocation.placedFootprint;
        const bool blocks = renderFormatIsBlockCompressed(src->desc.format);
        VkBufferImageCopy region = {};
        region.bufferOffset = footprint.offset;
        region.bufferRowLength = blocks ? (footprint.rowWidth + 3) & ~3u : footprint.rowWidth;
        region.bufferImageHeight = blocks ? (footprint.height + 3) & ~3u : footprint.height;
        region.imageSubresource = {aspectOf(src), srcLocation.subresourceIndex, 0, 1};
        // The box supplies only the starting corner in the source; the size comes from the
        // footprint, so the right, bottom and back edges are not read. Without a box the copy
        // starts at the zero offset set above.
        if (srcBox != nullptr) {
            region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
        }
        region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        vkCmdCopyImageToBuffer(vk, src->vk, toVk(src->textureLayout),
                               static_cast<const VulkanBuffer*>(dstLocation.buffer)->vk, 1, &region);
        return;
    }
    // What is left here is a footprint on both sides or some other type, for which nothing is
    // recorded.
    if (dstLocation.type != RenderTextureCopyType::SUBRESOURCE ||
        srcLocation.type != RenderTextureCopyType::SUBRESOURCE) {
        return;
    }
    const auto* src = static_cast<const VulkanTexture*>(srcLocation.texture);
    VkImageCopy region = {};
    region.srcSubresource = {aspectOf(src), srcLocation.subresourceIndex, 0, 1};
    region.dstSubresource = {aspectOf(dst), dstLocation.subresourceIndex, 0, 1};
    region.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    if (srcBox != nullptr) {
        // The box is given as edges: left 16 and right 48 copy 32 texels starting at 16. Back and
        // front must differ by at least 1 even for a 2D image, since Vulkan does not accept a
        // depth of zero.
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.extent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                         uint32_t(srcBox->back - srcBox->front)};
    } else {
        region.srcOffset = {0, 0, 0};
        region.extent = {src->desc.width, src->desc.height, src->desc.depth};
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer);
    const auto* src = static_cast<const VulkanBuffer*>(srcBuffer);
    // The length is the destination's size, so the source must be at least as large.
    const VkBufferCopy region = {0, 0, dst->desc.size};
    vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

// Copies mip by mip, with the count and sizes taken from the destination. The source therefore
// needs at least as many mips, with matching dimensions.
void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    for (uint32_t mip = 0; mip < dst->desc.mipLevels; mip++) {
        VkImageCopy region = {};
        region.srcSubresource = {aspectOf(src), mip, 0, 1};
        region.dstSubresource = {aspectOf(dst), mip, 0, 1};
        // Each mip halves the size but never falls below 1: for a 256 by 64 texture, mip 7 is 2 by
        // 1, since 64 shifted by 7 would be 0. The cast on depth gives std::max two arguments of
        // the same type.
        region.extent = {std::max(1u, dst->desc.width >> mip), std::max(1u, dst->desc.height >> mip),
                         std::max(1u, uint32_t(dst->desc.depth) >> mip)};
        regions.push_back(region);
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), uint32_t(regions.size()),
                   regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    // A null rectangle selects the branch that uses the destination's own dimensions, placed at
    // the origin.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr);
}

// Resolves a multisampled source into a single-sampled destination. Like the copies, it runs
// outside a render pass and trusts the stored layouts, so both textures must have been moved to
// suitable ones beforehand.
void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect) {
    endRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    for (uint32_t mip = 0; mip < dst->desc.mipLevels; mip++) {
        VkImageResolve region = {};
        region.srcSubresource = {aspectOf(src), mip, 0, 1};
        region.dstSubresource = {aspectOf(dst), mip, 0, 1};
        region.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
        if (srcRect != nullptr) {
            // The rectangle is in source coordinates, while dstX and dstY place the result
            // independently. A rectangle from (8, 8) to (40, 24) resolves 32 by 16 texels.
            // RenderRect has no depth, so that comes from the destination.
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            region.extent = {uint32_t(srcRect->right - srcRect->left), uint32_t(srcRect->bottom - srcRect->top),
                             dst->desc.depth};
        } else {
            region.srcOffset = {0, 0, 0};
            region.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        regions.push_back(region);
    }
    vkCmdResolveImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                      uint32_t(regions.size()), regions.data());
}

// Builds from the byte blob in buildInfo, which holds the geometry array at its start and the
// primitive counts at a computed offset. The pass is closed before the checks, so it ends even
// when no build is recorded.
void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    endRenderPass();
    // An info the device did not fill holds no geometries to build from.
    const uint32_t meshCount = buildInfo.meshCount;
    // The blob must be large enough for meshCount geometries and their counts; this check keeps
    // the reads below within its bounds.
    if (!device->capabilities.raytracing || buildInfo.buildData.size() < vkrt::bottomLevelBuildDataSize(meshCount)) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = vkrt::buildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure =
        static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    geometryInfo.geometryCount = meshCount;
    // Points straight into the blob without copying. Vulkan reads the geometry descriptions while
    // recording, so the blob must last until the build call returns, but the buffers they refer to
    // must last until the GPU has run the build.
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    geometryInfo.scratchData.deviceAddress = device->bufferDeviceAddress(scratchBuffer);

    // Vulkan takes one range per geometry: each mesh's own primitive count.
    thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    // Value-initialised entries leave the primitive offset, first vertex and transform offset at
    // zero, and assign() also wipes counts left over from an earlier build on this thread.
    ranges.assign(meshCount, VkAccelerationStructureBuildRangeInfoKHR{});
    const uint8_t* counts = buildInfo.buildData.data() + vkrt::bottomLevelPrimitiveCountsOffset(meshCount);
    for (uint32_t i = 0; i < meshCount; i++) {
        // Counts are copied bytewise because the blob is plain bytes with no uint32_t objects to
        // read through. For three meshes they are read 0, 4 and 8 bytes past the counts offset.
        memcpy(&ranges[i].primitiveCount, counts + sizeof(uint32_t) * i, sizeof(uint32_t));
    }
    // The build call takes an array of pointers, one per geometry info. With a single info, the
    // address of this one pointer serves as that array.
    const VkAccelerationStructureBuildRangeInfoKHR* rangeList = ranges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &rangeList);
}

// Builds over instances instead of meshes, so the description is simple enough to assemble on the
// stack. The bottom-level structures the instances refer to must be built first, with a barrier
// between the builds.
void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    endRenderPass();
    if (!device->capabilities.raytracing) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry =
        vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances = vulkanStruct<VkAccelerationStructureGeometryInstancesDataKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
    // The instances buffer holds the instance records themselves, packed one after another, rather
    // than addresses pointing to them.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = device->bufferDeviceAddress(instancesBuffer);

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = vkrt::buildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure =
        static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    // A top-level structure takes exactly one geometry of the instances type, whatever the number
    // of instances.
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    geometryInfo.scratchData.deviceAddress = device->bufferDeviceAddress(scratchBuffer);

    VkAccelerationStructureBuildRangeInfoKHR range = {};
    // For instance geometry a primitive is an instance, so 500 instances make one range with a
    // primitive count of 500.
    range.primitiveCount = buildInfo.instanceCount;
    const VkAccelerationStructureBuildRangeInfoKHR* rangeList = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &rangeList);
}

}  // namespace Vidra
