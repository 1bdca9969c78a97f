/*
 * Wraps Vulkan fences, semaphores and queue submission. Several command queue objects can sit on
 * one VkQueue: each constructor picks a shared entry of its family and adds itself to the entry's
 * attached set, and the destructor takes it out again. Submission gathers raw handles from the
 * wrappers and calls vkQueueSubmit under the mutex of the shared entry. A fence passed to a
 * submission is later waited on and reset by waitForCommandFence, which makes it ready for the
 * next one. Submit and wait failures are reported but not returned, so the caller carries on
 * without knowing.
 */
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"

namespace Vidra {

// Fences and semaphores.

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo createInfo = vulkanStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    const VkResult res = vkCreateFence(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateFence", vk);
}

// The GPU must be done with the fence by now, and the device must still exist, because its handle
// is needed for the destroy call.
VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo createInfo = vulkanStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    const VkResult res = vkCreateSemaphore(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateSemaphore", vk);
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

// Command queues: virtual queues spread over the VkQueues of their family.

uint32_t leastSharedQueue(const std::vector<VulkanSharedQueue>& queues) {
    uint32_t pick = 0;
    for (uint32_t i = 1; i < queues.size(); i++) {
        if (queues[i].attachedQueues.size() < queues[pick].attachedQueues.size()) {
            pick = i;
        }
    }
    return pick;
}

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device) {
    switch (type) {
    // The slots of familyForType are 0 for the default case, 1 for compute and 2 for copy.
    case RenderCommandListType::COPY: family = device->familyForType[2]; break;
    case RenderCommandListType::COMPUTE: family = device->familyForType[1]; break;
    default: family = device->familyForType[0]; break;
    }
    std::vector<VulkanSharedQueue>& queues = device->familyQueues[family].sharedQueues;
    const uint32_t pick = leastSharedQueue(queues);
    // This points into the device's vector, so sharedQueues must not grow or move while a command
    // queue is attached.
    sharedQueue = &queues[pick];
    slot = pick;
    // The first queue attached to an entry creates the mutex; later ones find it and share it,
    // which is what serialises their submissions.
    if (!sharedQueue->submitMutex) {
        sharedQueue->submitMutex = std::make_unique<std::mutex>();
    }
    sharedQueue->attachedQueues.insert(this);
}

VulkanCommandQueue::~VulkanCommandQueue() { sharedQueue->attachedQueues.erase(this); }

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList(RenderCommandListType type) {
    return std::make_unique<VulkanCommandList>(this, type);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(RenderWindow renderWindow, uint32_t textureCount,
                                                                     RenderFormat format) {
    return std::make_unique<VulkanSwapChain>(this, renderWindow, textureCount, format);
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore** signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    // Kept per thread so that repeated submissions reuse the capacity; clearing them first drops
    // the handles of the previous call.
    thread_local std::vector<VkSemaphore> waits;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signals;
    thread_local std::vector<VkCommandBuffer> buffers;
    waits.clear();
    waitStages.clear();
    signals.clear();
    buffers.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        // Vulkan reads one stage mask for each wait semaphore, so both vectors grow in step. The
        // wait holds back color attachment output, while earlier stages may already run.
        waitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signals.push_back(static_cast<VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        buffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }

    VkSubmitInfo submitInfo = vulkanStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submitInfo.waitSemaphoreCount = uint32_t(waits.size());
    submitInfo.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    submitInfo.pWaitDstStageMask = waits.empty() ? nullptr : waitStages.data();
    submitInfo.commandBufferCount = uint32_t(buffers.size());
    submitInfo.pCommandBuffers = buffers.empty() ? nullptr : buffers.data();
    submitInfo.signalSemaphoreCount = uint32_t(signals.size());
    submitInfo.pSignalSemaphores = signals.empty() ? nullptr : signals.data();
    const VkFence fence = signalFence != nullptr ? static_cast<VulkanCommandFence*>(signalFence)->vk : VK_NULL_HANDLE;

    VkResult res;
    {
        // Vulkan requires access to a VkQueue to be externally synchronised, and other command
        // queues may share this one. Handles are gathered before the lock to keep it short.
        std::lock_guard lock(*sharedQueue->submitMutex);
        res = vkQueueSubmit(sharedQueue->vk, 1, &submitInfo, fence);
    }
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkQueueSubmit", res);
    }
}

// Call this after a submission that signals the fence. The timeout is effectively endless and the
// reset leaves the fence unsignalled, so a second wait without a new submission would not return.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    const VkResult res = vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkWaitForFences", res);
        // After a failed wait the fence may still be in use by the GPU, so it is not reset.
        return;
    }
    vkResetFences(device->vk, 1, &vulkanFence->vk);
}

}  // namespace Vidra
