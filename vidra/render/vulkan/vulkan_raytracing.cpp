// Ray-tracing layout math of the Vulkan backend: pipeline stages and groups,
// binding tables and trace regions.

#include "render/vulkan/vulkan_raytracing.hpp"

#include <cstring>

namespace Vidra::vkrt {

VkShaderStageFlagBits symbolStage(uint32_t symbolType) {
    switch (symbolType) {
    case 1: return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    case 2: return VK_SHADER_STAGE_MISS_BIT_KHR;
    case 3: return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case 4: return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case 5: return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case 6: return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default: return VkShaderStageFlagBits(0);
    }
}

// Decides in planPipeline whether a symbol can be looked up as a program under its own name. Hit
// shaders are instead reached through the name of the hit group that refers to them.
bool symbolHasGeneralGroup(uint32_t symbolType) { return symbolType == 1 || symbolType == 2; }

// Works in three steps: count the specialization constants, turn each library symbol into a stage,
// then resolve hit groups by name. Stage and group indices are separate numberings. For a
// closest-hit symbol followed by a ray-generation symbol, the latter is stage 1 but group 0, and a
// hit group using the former becomes group 1.
PipelinePlan planPipeline(const RenderRaytracingPipelineDesc& desc) {
    PipelinePlan plan;
    // Sized once, so that stages may point into them while they are filled.
    size_t specTotal = 0;
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        for (uint32_t s = 0; s < library.symbolsCount; s++) specTotal += library.symbols[s].specConstantsCount;
    }
    plan.specEntries.reserve(specTotal);
    plan.specData.reserve(specTotal);

    std::unordered_map<std::string, uint32_t> stageByName;
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const char* importName = symbol.importName != nullptr ? symbol.importName : "";
            // The export name wins for lookups, while the entry point handed to Vulkan stays the
            // import name.
            const std::string name = symbol.exportName != nullptr ? symbol.exportName : importName;
            const uint32_t stageIndex = uint32_t(plan.stages.size());
            if (symbolHasGeneralGroup(symbol.type)) {
                GroupPlan group;
                group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
                group.generalShader = stageIndex;
                // The index is taken before the push, so it is the position of the new group. A
                // repeated name overwrites the map entry, and the earlier group stays in the list.
                plan.programs[name] = uint32_t(plan.groups.size());
                plan.groups.push_back(group);
            }
            StagePlan stage;
            stage.stage = symbolStage(symbol.type);
            stage.shader = library.shader;
            stage.entryPoint = importName;
            stage.specFirst = uint32_t(plan.specEntries.size());
            stage.specCount = symbol.specConstantsCount;
            for (uint32_t k = 0; k < symbol.specConstantsCount; k++) {
                // The offset restarts at 0 for each symbol because its data pointer will start at
                // its own block. With specFirst 3 and two constants, entries 3 and 4 get offsets 0
                // and 4. Entries and data grow together, so specFirst is valid for both arrays.
                plan.specEntries.push_back({symbol.specConstants[k].index, 4 * k, 4});
                plan.specData.push_back(symbol.specConstants[k].value);
            }
            plan.stages.push_back(stage);
            stageByName[name] = stageIndex;
        }
    }
    // A null name and a name that matches no symbol both give the unused marker, so a misspelt
    // shader name raises no error here.
    const auto stageOf = [&](const char* name) {
        if (name == nullptr) return VK_SHADER_UNUSED_KHR;
        const auto found = stageByName.find(name);
        return found != stageByName.end() ? found->second : VK_SHADER_UNUSED_KHR;
    };
    // Runs after all libraries, so a hit group may name a shader from any of them, and its index
    // follows those of the general groups.
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[i];
        GroupPlan group;
        group.closestHitShader = stageOf(hitGroup.closestHitName);
        group.anyHitShader = stageOf(hitGroup.anyHitName);
        group.intersectionShader = stageOf(hitGroup.intersectionName);
        // Vulkan takes no intersection shader in a triangles group: a group
        // with one hits procedural geometry.
        group.type = group.intersectionShader != VK_SHADER_UNUSED_KHR
                         ? VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR
                         : VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        plan.programs[hitGroup.hitGroupName != nullptr ? hitGroup.hitGroupName : ""] = uint32_t(plan.groups.size());
        plan.groups.push_back(group);
    }
    return plan;
}

// A 32-byte handle with handle alignment 32 and base alignment 64 gives 64. Since the stride is a
// multiple of the base alignment, any record can begin a region, which traceRegions relies on when
// it adds startIndex.
uint32_t bindingTableStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment) {
    return uint32_t(roundUp(roundUp(handleSize, handleAlignment), baseAlignment));
}

// Groups are packed one after another. With stride 64 and 1, 2, 3 and 0 programs, the offsets are
// 0, 64 and 192, the last group stays empty, and the total of 384 is padded to a 512-byte buffer.
void layOutBindingTable(RenderShaderBindingTableInfo& info, const RenderShaderBindingGroups& groups,
                        const std::vector<uint8_t>& handles, uint32_t handleSize, uint32_t stride) {
    const RenderShaderBindingGroup* inputs[] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* outputs[] = {&info.groups.rayGen, &info.groups.miss, &info.groups.hitGroup,
                                               &info.groups.callable};
    uint64_t total = 0;
    for (int g = 0; g < 4; g++) {
        *outputs[g] = {};
        if (inputs[g]->pipelineProgramsCount == 0) continue;
        outputs[g]->offset = total;
        outputs[g]->size = uint64_t(stride) * inputs[g]->pipelineProgramsCount;
        outputs[g]->stride = stride;
        total += outputs[g]->size;
    }
    // Assigning, rather than resizing, wipes the contents of an earlier table, so entries skipped
    // below really are zero.
    info.tableBufferData.assign(size_t(roundUp(total, TableAlignment)), 0);
    const size_t handleCount = handleSize == 0 ? 0 : handles.size() / handleSize;
    for (int g = 0; g < 4; g++) {
        for (uint32_t i = 0; i < inputs[g]->pipelineProgramsCount; i++) {
            const uint32_t programIndex = inputs[g]->pipelinePrograms[i].programIndex;
            // The first test keeps the read inside the handles; the second keeps a handle from
            // spilling into the next record.
            if (programIndex >= handleCount || handleSize > stride) continue;
            memcpy(info.tableBufferData.data() + outputs[g]->offset + uint64_t(stride) * i,
                   handles.data() + size_t(programIndex) * handleSize, handleSize);
        }
    }
}

TraceRegions traceRegions(VkDeviceAddress tableAddress, const RenderShaderBindingGroupsInfo& groups) {
    const auto region = [&](const RenderShaderBindingGroupInfo& group) {
        VkStridedDeviceAddressRegionKHR out{};
        // An empty group gets address 0 instead of pointing at a neighbour's records. Otherwise
        // startIndex moves the start: offset 192, stride 64 and index 1 give the table address
        // plus 256.
        out.deviceAddress = group.size != 0 ? tableAddress + group.offset + uint64_t(group.stride) * group.startIndex : 0;
        out.stride = group.stride;
        out.size = group.size;
        return out;
    };
    TraceRegions regions;
    // Vulkan demands that the size of this region equals its stride, so startIndex is what selects
    // among several ray-generation programs.
    regions.rayGen = region(groups.rayGen);
    // The ray-generation region is one record.
    regions.rayGen.size = regions.rayGen.stride;
    regions.miss = region(groups.miss);
    regions.hitGroup = region(groups.hitGroup);
    regions.callable = region(groups.callable);
    return regions;
}

VkIndexType indexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT: return VK_INDEX_TYPE_UINT8_EXT;
    // Other formats yield a value that is not a usable index type, so callers must pass one of the
    // three above.
    default: return VK_INDEX_TYPE_MAX_ENUM;
    }
}

// Assumes triangle lists. The division drops a remainder, so 8 vertices count as 2 triangles.
uint32_t primitiveCount(const RenderBottomLevelASMesh& mesh) {
    return (mesh.indexBuffer.buffer != nullptr ? mesh.indexCount : mesh.vertexCount) / 3;
}

// Vulkan does not allow both preferences in one build, so callers should set at most one; with
// neither, the result is 0.
VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace) {
    return (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
           (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
}

}  // namespace Vidra::vkrt
