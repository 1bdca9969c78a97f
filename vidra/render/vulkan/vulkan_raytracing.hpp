#pragma once
// The Vulkan ray-tracing layouts as plain data: shader stages and groups of a
// pipeline with its program indices, binding-table strides and layout, trace
// regions, primitive counts and the bottom-level build records.

#include <volk.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/render_interface.hpp"

namespace Vidra::vkrt {

inline constexpr uint32_t TableAlignment = 256;
inline constexpr uint32_t SizeAlignment = 256;

// The shader stage of a library symbol type (1 ray generation ... 6 callable); 0 for others.
VkShaderStageFlagBits symbolStage(uint32_t symbolType);
// Ray-generation and miss symbols get a general group of their own.
bool symbolHasGeneralGroup(uint32_t symbolType);

struct StagePlan {
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    const RenderShader* shader = nullptr;
    std::string entryPoint;
    // The symbol's block of the shared specialization arrays.
    uint32_t specFirst = 0;
    uint32_t specCount = 0;
};

struct GroupPlan {
    VkRayTracingShaderGroupTypeKHR type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
    uint32_t generalShader = VK_SHADER_UNUSED_KHR;
    uint32_t closestHitShader = VK_SHADER_UNUSED_KHR;
    uint32_t anyHitShader = VK_SHADER_UNUSED_KHR;
    uint32_t intersectionShader = VK_SHADER_UNUSED_KHR;
};

struct PipelinePlan {
    std::vector<StagePlan> stages;
    std::vector<GroupPlan> groups;
    // Group index of every ray-generation and miss shader and every hit group.
    std::unordered_map<std::string, uint32_t> programs;
    // Specialization entries {constant ID = index, offset 4k, size 4} and data, sized once.
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specData;
};

PipelinePlan planPipeline(const RenderRaytracingPipelineDesc& desc);

// Handle size raised to the handle alignment, then to the base alignment.
uint32_t bindingTableStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment);

// Lays the four groups out and copies into entry i of each group the handle of
// group `programIndex` of its program i from `handles` (groupCount handles of
// handleSize bytes); an index past the handles leaves the entry zero.
void layOutBindingTable(RenderShaderBindingTableInfo& info, const RenderShaderBindingGroups& groups,
                        const std::vector<uint8_t>& handles, uint32_t handleSize, uint32_t stride);

struct TraceRegions {
    VkStridedDeviceAddressRegionKHR rayGen{};
    VkStridedDeviceAddressRegionKHR miss{};
    VkStridedDeviceAddressRegionKHR hitGroup{};
    VkStridedDeviceAddressRegionKHR callable{};
};
TraceRegions traceRegions(VkDeviceAddress tableAddress, const RenderShaderBindingGroupsInfo& groups);

VkIndexType indexType(RenderFormat format);
// Triangles of one mesh: indices / 3 with an index buffer, vertices / 3 without.
uint32_t primitiveCount(const RenderBottomLevelASMesh& mesh);
VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace);

// buildData of a bottom-level build: one geometry per mesh, then each mesh's
// primitive count, so that the build can give every geometry its own range.
inline size_t bottomLevelBuildDataSize(uint32_t meshCount) {
    return size_t(meshCount) * (sizeof(VkAccelerationStructureGeometryKHR) + sizeof(uint32_t));
}
inline size_t bottomLevelPrimitiveCountsOffset(uint32_t meshCount) {
    return size_t(meshCount) * sizeof(VkAccelerationStructureGeometryKHR);
}

inline uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace Vidra::vkrt
