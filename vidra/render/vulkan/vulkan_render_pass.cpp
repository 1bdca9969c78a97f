/*
 * Builds render passes and the framebuffers that pair with them. createVulkanRenderPass works from
 * bare formats and hands its caller a pass to own, while a VulkanFramebuffer derives its pass from
 * real textures and keeps it until destruction. Both describe their attachments through the same
 * helpers and finish in createPass, colours first and depth last, because the attachment
 * references are indices into that order. Attachments enter and leave a pass in the same layout,
 * so images must already have been transitioned before a pass begins.
 */
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"

namespace Vidra {

namespace {

// Loading and storing keeps the earlier contents, so several passes can draw to one image in turn.
// Stencil operations have no effect on a colour format, hence DONT_CARE.
VkAttachmentDescription colorAttachment(VkFormat format, VkSampleCountFlagBits samples) {
    VkAttachmentDescription description = {};
    description.format = format;
    description.samples = samples;
    description.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    description.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    description.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    description.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    description.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    description.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    return description;
}

// The stencil aspect follows the same operations as depth, so a combined format keeps both. The
// layout depends on readOnly alone, while the operations also need loadStoreOpNone.
VkAttachmentDescription depthAttachment(VkFormat format, VkSampleCountFlagBits samples, bool readOnly,
                                        bool loadStoreOpNone) {
    VkAttachmentDescription description = {};
    description.format = format;
    description.samples = samples;
    // A store counts as a write to the image even when the depth is read-only, which the NONE
    // operations avoid. With readOnly true but loadStoreOpNone false, the result is LOAD and STORE
    // in the read-only layout.
    const bool none = readOnly && loadStoreOpNone;
    description.loadOp = none ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
    description.storeOp = none ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
    description.stencilLoadOp = description.loadOp;
    description.stencilStoreOp = description.storeOp;
    const VkImageLayout layout =
        readOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    description.initialLayout = layout;
    description.finalLayout = layout;
    return description;
}

// Makes a pass with a single subpass and no explicit dependencies, so ordering against other work
// has to come from barriers recorded outside it. A null depthReference means no depth attachment.
// Failure is reported here and returned as VK_NULL_HANDLE, which callers must test.
VkRenderPass createPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                        const std::vector<VkAttachmentReference>& colorReferences,
                        const VkAttachmentReference* depthReference) {
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = uint32_t(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = depthReference;
    VkRenderPassCreateInfo createInfo = vulkanStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    createInfo.attachmentCount = uint32_t(attachments.size());
    createInfo.pAttachments = attachments.empty() ? nullptr : attachments.data();
    createInfo.subpassCount = 1;
    createInfo.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    const VkResult res = vkCreateRenderPass(device->vk, &createInfo, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkCreateRenderPass", res);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

}  // namespace

// Vulkan judges render pass compatibility by formats, sample counts and references, not by layouts
// or load and store operations. Depth can therefore be described as writable here, and the pass
// still matches a framebuffer whose depth is read-only.
VkRenderPass createVulkanRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                    VkFormat depthFormat, VkSampleCountFlagBits sampleCount) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    // The vectors are kept per thread to reuse their capacity, so entries from the previous call
    // must be dropped first.
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(colorAttachment(colorFormats[i], sampleCount));
    }
    // Depth takes the index after the last colour: with two colours at 0 and 1, depth is 2. The
    // reference is passed on only when a depth format was given.
    VkAttachmentReference depthReference = {colorFormatCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const bool hasDepth = depthFormat != VK_FORMAT_UNDEFINED;
    if (hasDepth) {
        attachments.push_back(depthAttachment(depthFormat, sampleCount, false, false));
    }
    return createPass(device, attachments, colorReferences, hasDepth ? &depthReference : nullptr);
}

// The views are borrowed from the textures, so the textures must outlive the framebuffer. A swap
// chain texture gets a new view on each successful resize, so framebuffers over it must be rebuilt
// afterwards. Views are pushed in the same order as the attachment descriptions, as Vulkan matches
// the two by index.
VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc) : device(device) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    std::vector<VkImageView> views;
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        views.push_back(texture->imageView);
        // The first colour texture sets the size; the depth texture does so only when there are no
        // colours. The other attachments are not compared with it and must be at least as large.
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(colorAttachment(renderFormatToVk(texture->desc.format),
                                              VkSampleCountFlagBits(texture->desc.multisampling.sampleCount)));
    }
    VkAttachmentReference depthReference = {};
    const auto* depthTexture = static_cast<const VulkanTexture*>(desc.depthAttachment);
    if (depthTexture != nullptr) {
        views.push_back(depthTexture->imageView);
        if (desc.colorAttachmentsCount == 0) {
            width = depthTexture->desc.width;
            height = depthTexture->desc.height;
        }
        // This must agree with the layout depthAttachment picks from the same flag, otherwise the
        // pass would transition the image on entry and exit.
        const VkImageLayout layout = desc.depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                  : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depthReference = {desc.colorAttachmentsCount, layout};
        attachments.push_back(depthAttachment(renderFormatToVk(depthTexture->desc.format),
                                              VkSampleCountFlagBits(depthTexture->desc.multisampling.sampleCount),
                                              desc.depthAttachmentReadOnly, device->hasLoadStoreOpNone));
    }
    renderPass = createPass(device, attachments, colorReferences, depthTexture != nullptr ? &depthReference : nullptr);
    // createPass has already reported the failure. The framebuffer cannot be made without a pass,
    // so vk is left untouched.
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }
    VkFramebufferCreateInfo createInfo = vulkanStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    createInfo.renderPass = renderPass;
    createInfo.attachmentCount = uint32_t(views.size());
    createInfo.pAttachments = views.empty() ? nullptr : views.data();
    createInfo.width = width;
    createInfo.height = height;
    createInfo.layers = 1;
    const VkResult res = vkCreateFramebuffer(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateFramebuffer", vk);
}

// Each handle is tested by itself, since construction can leave a pass without a framebuffer. The
// GPU must have finished using both.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

uint32_t VulkanFramebuffer::getWidth() const { return width; }

uint32_t VulkanFramebuffer::getHeight() const { return height; }

}  // namespace Vidra
