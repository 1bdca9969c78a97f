/*
 * Wraps Vulkan buffers, textures, views, memory pools, samplers and shader modules in objects that
 * release their handles on destruction. Constructors translate a description into a create
 * structure and report failures instead of throwing, so an object can exist without a usable
 * handle and the destructors test before releasing. Memory for buffers and images goes through the
 * device's memoryAllocator, while views, samplers and shaders are created directly on the Vulkan
 * device. Views reach the device through the resource they were made from, which must therefore
 * outlive them.
 */
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"

namespace Vidra {

// Buffers.

VulkanBuffer::VulkanBuffer(VulkanDevice* device, const RenderBufferDesc& desc) : device(device), desc(desc) {
    VkBufferCreateInfo createInfo = vulkanStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    createInfo.size = desc.size;
    createInfo.usage = bufferUsage(desc.flags, desc.heapType);
    createInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    VulkanAllocationRequest request;
    // The heap type decides how the CPU may reach the memory. UPLOAD asks for sequential writes,
    // so mapped data should be written in order and not read back; READBACK asks for random
    // access. DEFAULT states a preference for device-local memory and requests no host access.
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT: request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case RenderHeapType::UPLOAD: request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE; break;
    case RenderHeapType::READBACK: request.flags = VulkanAllocationFlag::HOST_ACCESS_RANDOM; break;
    default: break;
    }
    // This has to follow the switch, whose UPLOAD and READBACK cases assign the flags outright and
    // would discard the dedicated bit.
    if (desc.committed) {
        request.flags |= VulkanAllocationFlag::DEDICATED_MEMORY;
    }

    // Alignment stays 0 unless the buffer holds a shader binding table and the device reports a
    // base alignment. Shader group regions must start on that boundary, so with a base alignment
    // of 64 the request becomes 64.
    VkDeviceSize alignment = 0;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) && device->rayTracingProperties.shaderGroupBaseAlignment) {
        alignment = device->rayTracingProperties.shaderGroupBaseAlignment;
    }
    const VkResult res = device->memoryAllocator->createBuffer(createInfo, request, alignment, &vk, &allocation);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkCreateBuffer", res);
    }
}

// Either value alone is enough to call the allocator, so a partly completed creation is still
// released.
VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE || allocation != nullptr) {
        device->memoryAllocator->destroyBuffer(vk, allocation);
    }
}

// The subresource and range arguments are ignored and the mapping is made for the whole
// allocation. Callers must check for null, which is returned when mapping fails.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    void* data = nullptr;
    const VkResult res = device->memoryAllocator->mapMemory(allocation, &data);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vmaMapMemory", res);
        return nullptr;
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange*) { device->memoryAllocator->unmapMemory(allocation); }

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

void VulkanBuffer::setName(const std::string&) {}

// Adds the reference's offset to the buffer's base address: a base of 0x10000 with offset 256
// gives 0x10100. A null buffer gives 0 whatever the offset. Vulkan requires the buffer to have
// been created with the shader device address usage, so this relies on what bufferUsage returned
// for its flags.
VkDeviceAddress VulkanDevice::bufferDeviceAddress(const RenderBufferReference& reference) const {
    const auto* buffer = static_cast<const VulkanBuffer*>(reference.buffer);
    if (buffer == nullptr) {
        return 0;
    }
    VkBufferDeviceAddressInfo info = vulkanStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    info.buffer = buffer->vk;
    return vkGetBufferDeviceAddress(vk, &info) + reference.offset;
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo createInfo = vulkanStruct<VkBufferViewCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO);
    createInfo.buffer = buffer->vk;
    createInfo.format = renderFormatToVk(format);
    createInfo.offset = 0;
    // The view spans the whole buffer. Vulkan wants this range to be a multiple of the texel size:
    // 1024 bytes viewed through a 16-byte format gives 64 texels.
    createInfo.range = buffer->desc.size;
    const VkResult res = vkCreateBufferView(buffer->device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateBufferView", vk);
}

// The device is found through the buffer, so destroying the buffer first would leave this reading
// a dead object.
VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

// Textures.

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanMemoryPool* pool, const RenderTextureDesc& textureDesc)
    : device(device), ownership(true), desc(textureDesc) {
    desc.optimizedClearValue = nullptr;  // borrowed for the call only, and not used here
    const bool depthTarget = (desc.flags & RenderTextureFlag::DEPTH_TARGET) != 0;

    VkImageCreateInfo createInfo = vulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    // Vulkan needs this flag on a depth image that will be used with custom sample locations, and
    // it must be set at creation. Colour images do not take it.
    if (desc.multisampling.sampleLocationsEnabled && depthTarget) {
        createInfo.flags = VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    createInfo.imageType = toVkImageType(desc.dimension);
    createInfo.format = renderFormatToVk(desc.format);
    createInfo.extent = {desc.width, desc.height, desc.depth};
    createInfo.mipLevels = desc.mipLevels;
    createInfo.arrayLayers = 1;
    createInfo.samples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
    switch (desc.textureArrangement) {
    case RenderTextureArrangement::UNKNOWN: createInfo.tiling = VK_IMAGE_TILING_OPTIMAL; break;
    case RenderTextureArrangement::ROW_MAJOR: createInfo.tiling = VK_IMAGE_TILING_LINEAR; break;
    default: createInfo.tiling = VK_IMAGE_TILING_MAX_ENUM; break;
    }
    createInfo.usage = textureUsage(desc.flags);
    createInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    imageFormat = createInfo.format;
    // Only the depth aspect is selected for depth targets, even if the format also has stencil.
    // Views made later through createTextureView inherit this mask.
    imageSubresourceRange.aspectMask = depthTarget ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    imageSubresourceRange.baseMipLevel = 0;
    imageSubresourceRange.levelCount = desc.mipLevels;
    imageSubresourceRange.baseArrayLayer = 0;
    imageSubresourceRange.layerCount = 1;

    VulkanAllocationRequest request;
    // A committed texture asks for its own memory block. The pool is passed along in either case,
    // and is the one given by VulkanPool::createTexture when the texture comes from a pool.
    request.flags = desc.committed ? VulkanAllocationFlag::DEDICATED_MEMORY : VulkanAllocationFlag::NONE;
    request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    request.pool = pool;
    VkResult res = device->memoryAllocator->createImage(createInfo, request, &vk, &allocation);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vmaCreateImage", res);
        // Without an image there is nothing to view, so imageView is not created and the
        // destructor skips it.
        return;
    }

    VkImageViewCreateInfo viewInfo = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = vk;
    viewInfo.viewType = toVkImageViewType(desc.dimension);
    viewInfo.format = imageFormat;
    viewInfo.subresourceRange = imageSubresourceRange;
    // This default view covers the full mip range and is the one framebuffers attach. If it fails,
    // the image itself is kept and is still released by the destructor.
    res = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (res != VK_SUCCESS) {
        imageView = VK_NULL_HANDLE;
        vulkanReportFailure("vkCreateImageView", res);
    }
}

// The view goes before the image it refers to. Swap chain textures have ownership false because
// their images belong to the chain, so the allocator must not be asked to free them.
VulkanTexture::~VulkanTexture() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
    }
    if (ownership && (vk != VK_NULL_HANDLE || allocation != nullptr)) {
        device->memoryAllocator->destroyImage(vk, allocation);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

void VulkanTexture::setName(const std::string&) {}

// The aspect comes from the texture and the rest from the description. A mipSlice of 2 with
// mipLevels of 3 exposes mips 2, 3 and 4 of the image, which shaders then address as 0, 1 and 2.
VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc) : texture(texture) {
    VkImageViewCreateInfo viewInfo = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = texture->vk;
    viewInfo.viewType = toVk(desc.dimension);
    viewInfo.format = renderFormatToVk(desc.format);
    viewInfo.components = {toVk(desc.componentMapping.r), toVk(desc.componentMapping.g),
                           toVk(desc.componentMapping.b), toVk(desc.componentMapping.a)};
    viewInfo.subresourceRange.aspectMask = texture->imageSubresourceRange.aspectMask;
    viewInfo.subresourceRange.baseMipLevel = desc.mipSlice;
    viewInfo.subresourceRange.levelCount = desc.mipLevels;
    viewInfo.subresourceRange.baseArrayLayer = 0;
    viewInfo.subresourceRange.layerCount = 1;
    const VkResult res = vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateImageView", vk);
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

// Pools.

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    VulkanAllocationRequest request;
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT: request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case RenderHeapType::UPLOAD: request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE; break;
    case RenderHeapType::READBACK: request.flags = VulkanAllocationFlag::HOST_ACCESS_RANDOM; break;
    default: break;
    }
    uint32_t memoryTypeIndex = 0;
    // With all 32 bits set, the mask rules out no memory type, leaving the choice to the request's
    // flags.
    VkResult res = device->memoryAllocator->findMemoryTypeIndex(0xFFFFFFFFu, request, &memoryTypeIndex);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vmaFindMemoryTypeIndex", res);
        return;
    }
    res = device->memoryAllocator->createPool(memoryTypeIndex, desc.useLinearAlgorithm, 0, desc.minBlockCount,
                                              desc.maxBlockCount, &vk);
    if (res != VK_SUCCESS) {
        // Clearing the handle keeps the destructor from passing a failed pool to destroyPool.
        vk = nullptr;
        vulkanReportFailure("vmaCreatePool", res);
    }
}

VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->memoryAllocator->destroyPool(vk);
    }
}

// Buffers made through a pool are allocated like any other buffer; only
// textures are placed in the pool's memory.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, desc);
}

// The texture takes its memory from this pool, so it must be destroyed before the pool is.
std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, vk, desc);
}

// Samplers and shaders.

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    VkSamplerCreateInfo createInfo = vulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    createInfo.magFilter = toVk(desc.magFilter);
    createInfo.minFilter = toVk(desc.minFilter);
    createInfo.mipmapMode = toVk(desc.mipmapMode);
    createInfo.addressModeU = toVk(desc.addressU);
    createInfo.addressModeV = toVk(desc.addressV);
    createInfo.addressModeW = toVk(desc.addressW);
    createInfo.mipLodBias = desc.mipLODBias;
    // Vulkan ignores maxAnisotropy and compareOp when their enable flags are false, so both can be
    // filled in unconditionally.
    createInfo.anisotropyEnable = desc.anisotropyEnabled;
    createInfo.maxAnisotropy = float(desc.maxAnisotropy);
    createInfo.compareEnable = desc.comparisonEnabled;
    createInfo.compareOp = toVk(desc.comparisonFunc);
    createInfo.minLod = desc.minLOD;
    createInfo.maxLod = desc.maxLOD;
    createInfo.borderColor = toVk(desc.borderColor);
    createInfo.unnormalizedCoordinates = VK_FALSE;
    const VkResult res = vkCreateSampler(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateSampler", vk);
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

// The format argument is ignored: the data is handed to Vulkan as SPIR-V. A null entry point name
// becomes an empty string, because building a std::string from null is undefined.
VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device) {
    VkShaderModuleCreateInfo createInfo = vulkanStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // The size is in bytes although the code is read as 32-bit words, so it must be a multiple of
    // 4 and the data aligned for uint32_t. A size of 1024 means 256 words.
    createInfo.codeSize = size_t(size);
    createInfo.pCode = static_cast<const uint32_t*>(data);
    const VkResult res = vkCreateShaderModule(device->vk, &createInfo, nullptr, &vk);
    vulkanCreated(res, "vkCreateShaderModule", vk);
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

}  // namespace Vidra
