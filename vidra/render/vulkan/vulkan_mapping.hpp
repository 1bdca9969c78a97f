#pragma once
// How the Vulkan backend translates the render interface's values, and the
// choices it makes at device set-up. Pure functions of their arguments.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <volk.h>

#include "render/render_records.hpp"
#include "render/render_types.hpp"

namespace Vidra {

VkImageLayout toVk(RenderTextureLayout layout);
VkDescriptorType toVk(RenderDescriptorRangeType type);
VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags stages);
VkFilter toVk(RenderFilter filter);
VkSamplerMipmapMode toVk(RenderMipmapMode mode);
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);
VkCompareOp toVk(RenderComparisonFunction function);
VkBorderColor toVk(RenderBorderColor color);
VkBlendFactor toVk(RenderBlend blend);
VkBlendOp toVk(RenderBlendOperation operation);
VkLogicOp toVk(RenderLogicOperation operation);
VkCullModeFlags toVk(RenderCullMode mode);
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);
VkVertexInputRate toVk(RenderInputSlotClassification classification);
VkImageType toVkImageType(RenderTextureDimension dimension);
VkImageViewType toVkImageViewType(RenderTextureDimension dimension);
VkImageViewType toVk(RenderTextureViewDimension dimension);
VkComponentSwizzle toVk(RenderSwizzle swizzle);
VkIndexType toVkIndexType(RenderFormat format);

// Pipeline stages of a barrier-stage mask; 0 gives 0.
VkPipelineStageFlags barrierStageMask(RenderBarrierStages stages, bool raytracing);

VkBufferUsageFlags bufferUsage(RenderBufferFlags flags, RenderHeapType heapType);
VkImageUsageFlags textureUsage(RenderTextureFlags flags);

// A sample position in 1/16 pixel from the centre, mapped onto the device's
// coordinate range [minimum, maximum].
float sampleLocationCoordinate(int8_t position, float minimum, float maximum);

// Specialization constant i lives at byte 4 * i of the data.
struct VulkanSpecialization {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info = {};

    VulkanSpecialization(const RenderSpecConstant* constants, uint32_t count);
    // Null when there are no constants.
    const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }
};

// Flat descriptor indices of a set: for each flat index the first flat index
// of its range and the index of the range. rangeCounts gives each range's
// declared count.
struct VulkanDescriptorIndexMap {
    std::vector<uint32_t> rangeStart;
    std::vector<uint32_t> rangeIndex;
};
VulkanDescriptorIndexMap buildDescriptorIndexMap(const std::vector<uint32_t>& rangeCounts);

// Rank of a physical device type: discrete 4, integrated 3, virtual 2, CPU 1, other 0.
int physicalDeviceRank(VkPhysicalDeviceType type);
// Index of the device to use among the types in enumeration order, or -1: the
// first of the highest rank, never one of type other.
int choosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& types);

// Families for graphics, compute and copy command queues: among families with
// the bits a role needs, the fewest flag bits, then the most queues, then the
// lowest index; family 0 when none qualifies.
std::array<uint32_t, 3> chooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families);

// The Vulkan version that made an extension part of the core API, 0 for none.
uint32_t extensionPromotedVersion(const std::string& name);
// The names of `required` that are neither reported nor part of the core API
// at apiVersion, in the set's iteration order.
template <typename Set>
std::vector<std::string> missingExtensions(const Set& required, const Set& reported, uint32_t apiVersion) {
    std::vector<std::string> missing;
    for (const std::string& name : required) {
        const uint32_t promoted = extensionPromotedVersion(name);
        const bool core = promoted != 0 && apiVersion >= promoted;
        if (!core && reported.find(name) == reported.end()) {
            missing.push_back(name);
        }
    }
    return missing;
}

// High-precision colour by default only with more than 512 MiB of video memory.
inline constexpr uint64_t PreferHDRMemoryThreshold = 0x20000000;
inline bool preferHDRFor(uint64_t dedicatedVideoMemory) { return dedicatedVideoMemory > PreferHDRMemoryThreshold; }

}  // namespace Vidra
