// Framebuffers: the target textures' descriptor handles, gathered once.

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

// Collects the CPU descriptor handles of the colour and depth targets at construction, and takes
// the size from the first colour texture, or from the depth texture when there is no colour.
D3D12Framebuffer::D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc) : device(device) {
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const auto* texture = static_cast<const D3D12Texture*>(desc.colorAttachments[i]);
        colorTargets.push_back(texture);
        colorHandles.push_back(device->colorTargetHeapAllocator->getCPUHandleAt(texture->targetHeapIndex));
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
    }
    if (desc.depthAttachment != nullptr) {
        depthTarget = static_cast<const D3D12Texture*>(desc.depthAttachment);
        // A read-only attachment uses the slot after the texture's own index: with targetHeapIndex
        // 6 it takes slot 7.
        const uint32_t slot = depthTarget->targetHeapIndex + (desc.depthAttachmentReadOnly ? 1 : 0);
        depthHandle = device->depthTargetHeapAllocator->getCPUHandleAt(slot);
        if (desc.colorAttachmentsCount == 0) {
            width = depthTarget->desc.width;
            height = depthTarget->desc.height;
        }
    }
}

}  // namespace Vidra
