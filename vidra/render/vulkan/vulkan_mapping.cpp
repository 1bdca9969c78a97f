/*
 * Translates the renderer's enums and flag sets into Vulkan's, and holds the small decisions that
 * need no Vulkan calls: barrier stages, usage bits, descriptor numbering, and the choice of
 * physical device and queue families. The functions keep no state between calls; only
 * VulkanSpecialization owns data that its result points into. Some enums are mapped name by name,
 * others by arithmetic on their numeric value, and the latter break if the renderer's enum is
 * reordered. A value with no counterpart usually becomes a MAX_ENUM constant, which is not valid
 * to pass to Vulkan, but layouts and swizzles fall back to usable values.
 */
#include "render/vulkan/vulkan_mapping.hpp"

#include <bit>

namespace Vidra {

// Copies and resolves share the transfer layouts, so going from COPY_SOURCE to RESOLVE_SOURCE
// yields the same old and new layout. The fallback, UNDEFINED, is only meaningful as an old
// layout, where it lets the driver discard the image's contents.
VkImageLayout toVk(RenderTextureLayout layout) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

// Vulkan has one storage buffer type, so structured and byte address buffers, read-only or
// writable, all collapse into it. Formatted buffers do keep the distinction, as uniform and
// storage texel buffers.
VkDescriptorType toVk(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

// Tests each bit on its own, so any combination works: VERTEX with PIXEL gives 0x1 | 0x10 = 0x11.
// Bits not listed here are dropped, and an empty set gives 0.
VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags stages) {
    VkShaderStageFlags flags = 0;
    flags |= (stages & RenderShaderStage::VERTEX) ? VK_SHADER_STAGE_VERTEX_BIT : 0;
    flags |= (stages & RenderShaderStage::GEOMETRY) ? VK_SHADER_STAGE_GEOMETRY_BIT : 0;
    flags |= (stages & RenderShaderStage::PIXEL) ? VK_SHADER_STAGE_FRAGMENT_BIT : 0;
    flags |= (stages & RenderShaderStage::COMPUTE) ? VK_SHADER_STAGE_COMPUTE_BIT : 0;
    flags |= (stages & RenderShaderStage::RAYGEN) ? VK_SHADER_STAGE_RAYGEN_BIT_KHR : 0;
    flags |= (stages & RenderShaderStage::ANY_HIT) ? VK_SHADER_STAGE_ANY_HIT_BIT_KHR : 0;
    flags |= (stages & RenderShaderStage::CLOSEST_HIT) ? VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR : 0;
    flags |= (stages & RenderShaderStage::MISS) ? VK_SHADER_STAGE_MISS_BIT_KHR : 0;
    flags |= (stages & RenderShaderStage::CALLABLE) ? VK_SHADER_STAGE_CALLABLE_BIT_KHR : 0;
    return flags;
}

VkFilter toVk(RenderFilter filter) {
    switch (filter) {
    case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
    case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
    default: return VK_FILTER_MAX_ENUM;
    }
}

VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    switch (mode) {
    case RenderMipmapMode::NEAREST: return VK_SAMPLER_MIPMAP_MODE_NEAREST;
    case RenderMipmapMode::LINEAR: return VK_SAMPLER_MIPMAP_MODE_LINEAR;
    default: return VK_SAMPLER_MIPMAP_MODE_MAX_ENUM;
    }
}

// Relies on the renderer's enum listing the modes in Vulkan's order, but starting at 1: 1 becomes
// 0 (REPEAT) and 5 becomes 4 (MIRROR_CLAMP_TO_EDGE). Zero and anything above 5 are rejected.
VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    const auto value = uint32_t(mode);
    return value >= 1 && value <= 5 ? VkSamplerAddressMode(value - 1) : VK_SAMPLER_ADDRESS_MODE_MAX_ENUM;
}

// Same shift by one as the address modes: 1 becomes 0 (NEVER) and 8 becomes 7 (ALWAYS), with the
// six comparisons between them in Vulkan's order.
VkCompareOp toVk(RenderComparisonFunction function) {
    const auto value = uint32_t(function);
    return value >= 1 && value <= 8 ? VkCompareOp(value - 1) : VK_COMPARE_OP_MAX_ENUM;
}

// Vulkan alternates float and integer versions of each colour, and doubling picks the float ones:
// 1 gives 0 (transparent black), 2 gives 2 (opaque black), 3 gives 4 (opaque white). Integer
// border colours are never produced.
VkBorderColor toVk(RenderBorderColor color) {
    const auto value = uint32_t(color);
    return value >= 1 && value <= 3 ? VkBorderColor(2 * value - 2) : VK_BORDER_COLOR_MAX_ENUM;
}

// BLEND_FACTOR and its inverse read the colour of the blend constants, for alpha as well as colour
// equations; the constant-alpha factors are not reachable. The SRC1 factors need the device's
// dualSrcBlend feature.
VkBlendFactor toVk(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
    case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
    case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default: return VK_BLEND_FACTOR_MAX_ENUM;
    }
}

// Shifted by one again: 1 becomes 0 (ADD) and 5 becomes 4 (MAX), so the order must stay add,
// subtract, reverse subtract, min, max.
VkBlendOp toVk(RenderBlendOperation operation) {
    const auto value = uint32_t(operation);
    return value >= 1 && value <= 5 ? VkBlendOp(value - 1) : VK_BLEND_OP_MAX_ENUM;
}

// Covers all sixteen of Vulkan's operations by name, so the renderer's numbering does not matter
// here.
VkLogicOp toVk(RenderLogicOperation operation) {
    switch (operation) {
    case RenderLogicOperation::CLEAR: return VK_LOGIC_OP_CLEAR;
    case RenderLogicOperation::SET: return VK_LOGIC_OP_SET;
    case RenderLogicOperation::COPY: return VK_LOGIC_OP_COPY;
    case RenderLogicOperation::COPY_INVERTED: return VK_LOGIC_OP_COPY_INVERTED;
    case RenderLogicOperation::NOOP: return VK_LOGIC_OP_NO_OP;
    case RenderLogicOperation::INVERT: return VK_LOGIC_OP_INVERT;
    case RenderLogicOperation::AND: return VK_LOGIC_OP_AND;
    case RenderLogicOperation::NAND: return VK_LOGIC_OP_NAND;
    case RenderLogicOperation::OR: return VK_LOGIC_OP_OR;
    case RenderLogicOperation::NOR: return VK_LOGIC_OP_NOR;
    case RenderLogicOperation::XOR: return VK_LOGIC_OP_XOR;
    case RenderLogicOperation::EQUIV: return VK_LOGIC_OP_EQUIVALENT;
    case RenderLogicOperation::AND_REVERSE: return VK_LOGIC_OP_AND_REVERSE;
    case RenderLogicOperation::AND_INVERTED: return VK_LOGIC_OP_AND_INVERTED;
    case RenderLogicOperation::OR_REVERSE: return VK_LOGIC_OP_OR_REVERSE;
    case RenderLogicOperation::OR_INVERTED: return VK_LOGIC_OP_OR_INVERTED;
    default: return VK_LOGIC_OP_MAX_ENUM;
    }
}

// 1, 2 and 3 become 0 (NONE), 1 (FRONT) and 2 (BACK); culling both faces is not offered. Since 0
// is a valid result, a bad value cannot be reported as 0 and gives the MAX_ENUM bits instead.
VkCullModeFlags toVk(RenderCullMode mode) {
    const auto value = uint32_t(mode);
    return value >= 1 && value <= 3 ? VkCullModeFlags(value - 1) : VkCullModeFlags(VK_CULL_MODE_FLAG_BITS_MAX_ENUM);
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::TRIANGLE_LIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
    default: return VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    }
}

VkVertexInputRate toVk(RenderInputSlotClassification classification) {
    switch (classification) {
    case RenderInputSlotClassification::PER_VERTEX_DATA: return VK_VERTEX_INPUT_RATE_VERTEX;
    case RenderInputSlotClassification::PER_INSTANCE_DATA: return VK_VERTEX_INPUT_RATE_INSTANCE;
    default: return VK_VERTEX_INPUT_RATE_MAX_ENUM;
    }
}

VkImageType toVkImageType(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return VK_IMAGE_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D: return VK_IMAGE_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_TYPE_3D;
    default: return VK_IMAGE_TYPE_MAX_ENUM;
    }
}

// Yields only plain views, never array or cube ones, so the dimension alone decides the type.
VkImageViewType toVkImageViewType(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D: return VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    default: return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

// Reuses the texture mapping through a numeric cast, so both dimension enums must give 1D, 2D and
// 3D the same numbers. A value that matches none of them ends in MAX_ENUM.
VkImageViewType toVk(RenderTextureViewDimension dimension) {
    return toVkImageViewType(RenderTextureDimension(uint32_t(dimension)));
}

// The numbers already agree with Vulkan's, from 1 (ZERO) to 6 (A), so there is no shift.
// Everything else, 0 included, means identity, which leaves the channel as it is.
VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    const auto value = uint32_t(swizzle);
    return value >= 1 && value <= 6 ? VkComponentSwizzle(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

// The index size is given as a texture format, and only these three unsigned formats qualify. The
// 8-bit type also needs the device's indexTypeUint8 feature.
VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT: return VK_INDEX_TYPE_UINT8_EXT;
    default: return VK_INDEX_TYPE_MAX_ENUM;
    }
}

// Widens each coarse stage to every pipeline stage it may stand for, trading some extra waiting
// for not having to know the exact use. An empty set gives 0, which vkCmdPipelineBarrier accepts
// only with the synchronization2 feature.
VkPipelineStageFlags barrierStageMask(RenderBarrierStages stages, bool raytracing) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT |
                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        // Ray tracing work counts as compute here. Its stage bits are valid only on a device with
        // those extensions enabled, hence the separate switch.
        if (raytracing) {
            flags |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR |
                     VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        // The host stage is included so that a barrier for copies can also cover the CPU's access
        // to mapped upload and readback memory.
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

VkBufferUsageFlags bufferUsage(RenderBufferFlags flags, RenderHeapType heapType) {
    VkBufferUsageFlags usage = 0;
    usage |= (flags & RenderBufferFlag::VERTEX) ? VK_BUFFER_USAGE_VERTEX_BUFFER_BIT : 0;
    usage |= (flags & RenderBufferFlag::INDEX) ? VK_BUFFER_USAGE_INDEX_BUFFER_BIT : 0;
    usage |= (flags & RenderBufferFlag::STORAGE) ? VK_BUFFER_USAGE_STORAGE_BUFFER_BIT : 0;
    usage |= (flags & RenderBufferFlag::CONSTANT) ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : 0;
    // A formatted buffer can always be read through a texel view, but writing through one also
    // takes STORAGE. FORMATTED with STORAGE thus ends up with three bits: storage buffer, uniform
    // texel and storage texel.
    if (flags & RenderBufferFlag::FORMATTED) {
        usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
        usage |= (flags & RenderBufferFlag::STORAGE) ? VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT : 0;
    }
    usage |= (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) ? VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR
                                                                : 0;
    usage |= (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT)
                 ? VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
                 : 0;
    // Vulkan has no usage bit for scratch memory; acceleration structure builds expect a storage
    // buffer there.
    usage |= (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) ? VK_BUFFER_USAGE_STORAGE_BUFFER_BIT : 0;
    usage |= (flags & RenderBufferFlag::SHADER_BINDING_TABLE) ? VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR : 0;
    // Builds and ray dispatches take these buffers by device address rather than by handle, and an
    // address can be queried only from a buffer created with this bit.
    if (flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                 RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH | RenderBufferFlag::SHADER_BINDING_TABLE)) {
        usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }
    // The heap limits the copy direction: upload buffers can only be copied from and readback
    // buffers only copied to, while default ones allow both.
    switch (heapType) {
    case RenderHeapType::DEFAULT: usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    case RenderHeapType::UPLOAD: usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT; break;
    case RenderHeapType::READBACK: usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    default: break;
    }
    return usage;
}

// Every texture can be copied both ways and sampled without asking for it; attachment and storage
// use must be requested, since usage is fixed when the image is created.
VkImageUsageFlags textureUsage(RenderTextureFlags flags) {
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    usage |= (flags & RenderTextureFlag::RENDER_TARGET) ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT : 0;
    usage |= (flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : 0;
    usage |= (flags & RenderTextureFlag::STORAGE) ? VK_IMAGE_USAGE_STORAGE_BIT : 0;
    return usage;
}

float sampleLocationCoordinate(int8_t position, float minimum, float maximum) {
    return minimum + float(position + 8) * (maximum - minimum) / 15.0f;
}

// Packs the values as consecutive 4-byte words and describes each with an entry of constant id,
// offset and size. A second constant with index 7 becomes {7, 4, 4}. A null array gives an empty
// specialization whatever the count says.
VulkanSpecialization::VulkanSpecialization(const RenderSpecConstant* constants, uint32_t count) {
    for (uint32_t i = 0; constants != nullptr && i < count; i++) {
        entries.push_back({constants[i].index, 4 * i, 4});
        data.push_back(constants[i].value);
    }
    info.mapEntryCount = uint32_t(entries.size());
    // Taken only after both vectors are filled, because push_back can move their storage. The info
    // points into this object, which therefore has to live until the pipeline has been created.
    info.pMapEntries = entries.data();
    info.dataSize = data.size() * 4;
    info.pData = data.data();
}

// Builds two tables with one slot per descriptor, so a flat index finds its range and the range's
// first index without a search. Counts of {1, 3, 2} give rangeStart {0, 1, 1, 1, 4, 4} and
// rangeIndex {0, 1, 1, 1, 2, 2}; flat index 3 is then element 3 - 1 = 2 of range 1. A range with
// count 0 adds no slots but still uses up its number.
VulkanDescriptorIndexMap buildDescriptorIndexMap(const std::vector<uint32_t>& rangeCounts) {
    VulkanDescriptorIndexMap map;
    for (uint32_t range = 0; range < rangeCounts.size(); range++) {
        // Read before the insert below, while the table's size still equals the number of
        // descriptors in the earlier ranges.
        const auto start = uint32_t(map.rangeStart.size());
        map.rangeStart.insert(map.rangeStart.end(), rangeCounts[range], start);
        map.rangeIndex.insert(map.rangeIndex.end(), rangeCounts[range], range);
    }
    return map;
}

// Only the order of the ranks matters. Rank 0 marks a type that choosePhysicalDevice never picks.
int physicalDeviceRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

// Returns the index of the highest-ranked type, or -1 when the list is empty or nothing ranks
// above 0. The strict comparison keeps the first of equals: integrated, discrete, discrete rank 3,
// 4, 4 and give index 1.
int choosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& types) {
    int chosen = -1;
    int bestRank = 0;
    for (size_t i = 0; i < types.size(); i++) {
        // CPU, with value 4, is the last type the ranking knows.
        if (uint32_t(types[i]) > 4) {
            continue;
        }
        const int rank = physicalDeviceRank(types[i]);
        if (rank > bestRank) {
            bestRank = rank;
            chosen = int(i);
        }
    }
    return chosen;
}

// Picks a family for graphics, compute and transfer, in that order, preferring the most
// specialised one that has all the needed bits. With families of graphics+compute+transfer,
// compute+transfer and transfer alone, the result is {0, 1, 2}. Roles are chosen independently, so
// a device with a single family gives {0, 0, 0} and callers must expect repeats.
std::array<uint32_t, 3> chooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families) {
    const VkQueueFlags needs[3] = {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
                                   VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, VK_QUEUE_TRANSFER_BIT};
    std::array<uint32_t, 3> chosen = {0, 0, 0};
    for (int role = 0; role < 3; role++) {
        int best = -1;
        for (size_t i = 0; i < families.size(); i++) {
            const VkQueueFamilyProperties& family = families[i];
            if ((family.queueFlags & needs[role]) != needs[role]) {
                continue;
            }
            if (best < 0) {
                best = int(i);
                continue;
            }
            const VkQueueFamilyProperties& current = families[size_t(best)];
            // Fewer capability bits means more specialised. All reported bits count, so a family
            // with transfer and sparse binding (2) loses to one with transfer alone (1). Equal
            // counts go to the family with more queues, and a full tie keeps the earlier one.
            const int bits = std::popcount(family.queueFlags);
            const int bestBits = std::popcount(current.queueFlags);
            if (bits < bestBits || (bits == bestBits && family.queueCount > current.queueCount)) {
                best = int(i);
            }
        }
        // When no family qualifies the role gets 0, which the caller cannot tell apart from a real
        // choice of family 0.
        chosen[size_t(role)] = best < 0 ? 0 : uint32_t(best);
    }
    return chosen;
}

// Gives the core version that absorbed an extension, encoded so that it compares as an integer
// with a device's apiVersion. Check for 0 first: it means the name is not in the table, and every
// version would pass a comparison against it.
uint32_t extensionPromotedVersion(const std::string& name) {
    static const std::pair<const char*, uint32_t> promoted[] = {
        {"VK_EXT_scalar_block_layout", VK_API_VERSION_1_2},
        {"VK_EXT_descriptor_indexing", VK_API_VERSION_1_2},
        {"VK_KHR_buffer_device_address", VK_API_VERSION_1_2},
        {"VK_KHR_timeline_semaphore", VK_API_VERSION_1_2},
    };
    for (const auto& [extension, version] : promoted) {
        if (name == extension) {
            return version;
        }
    }
    return 0;
}

}  // namespace Vidra
