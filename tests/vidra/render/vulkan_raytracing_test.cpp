// The Vulkan ray-tracing layouts: stages, groups and program indices of a
// pipeline, binding-table strides and layout, trace regions, primitive counts.

#include <gtest/gtest.h>

#include <cstring>

#include "render/vulkan/vulkan_raytracing.hpp"

namespace {

using namespace Vidra;
using namespace Vidra::vkrt;

// Checks how ray-tracing descriptions become Vulkan values, using plain numbers and made-up
// addresses, so no device is needed. A plan turns library symbols into stages, then into groups
// that refer to stages by index, and maps names to group positions. Positions of that kind select
// shader handles when a binding table is laid out, and the offsets from that layout are added to a
// base address to form the trace regions. The tests share no state and can run in any order.
TEST(VulkanRaytracingPlan, GroupsAreGeneralShadersThenHitGroupsAndNamesAreExportNames) {
    // The IDs are deliberately not 0 and 1, so recording an entry's position instead of its ID
    // would fail the check for 7 below.
    const RenderSpecConstant constants[] = {{3, 30}, {7, 70}};
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"A", 1, nullptr, nullptr, 0},
        {"missMain", 2, "B", constants, 2},
        {"C", 3, nullptr, nullptr, 0},
        {"D", 6, nullptr, nullptr, 0},
    };
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 4};
    // After the group name come the closest-hit, any-hit and intersection names. H finds C at
    // stage 2, while G asks for an any-hit shader that is not in the library.
    const RenderRaytracingPipelineHitGroup hitGroups[] = {{"H", "C", nullptr, nullptr}, {"G", nullptr, "nowhere", nullptr}};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = hitGroups;
    desc.hitGroupsCount = 2;
    const PipelinePlan plan = planPipeline(desc);

    ASSERT_EQ(plan.stages.size(), 4u);
    const VkShaderStageFlagBits stages[] = {VK_SHADER_STAGE_RAYGEN_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,
                                            VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, VK_SHADER_STAGE_CALLABLE_BIT_KHR};
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(plan.stages[i].stage, stages[i]) << i;
    // Stored under the export name, entered through the import name.
    EXPECT_EQ(plan.stages[1].entryPoint, "missMain");
    // A stage owns a range of the shared specEntries array, given as first index and count.
    EXPECT_EQ(plan.stages[1].specFirst, 0u);
    EXPECT_EQ(plan.stages[1].specCount, 2u);
    ASSERT_EQ(plan.specEntries.size(), 2u);
    EXPECT_EQ(plan.specEntries[1].constantID, 7u);
    // Offsets are in bytes into specData, so the second 32-bit value, 70, starts at 4.
    EXPECT_EQ(plan.specEntries[1].offset, 4u);
    EXPECT_EQ(plan.specEntries[1].size, 4u);
    EXPECT_EQ(plan.specData, (std::vector<uint32_t>{30, 70}));

    // Two general groups, for A and missMain, plus two hit groups. That this equals the number of
    // stages is a coincidence, so the two kinds of index must not be mixed.
    ASSERT_EQ(plan.groups.size(), 4u);
    EXPECT_EQ(plan.groups[0].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
    EXPECT_EQ(plan.groups[0].generalShader, 0u);
    EXPECT_EQ(plan.groups[1].generalShader, 1u);
    EXPECT_EQ(plan.groups[1].closestHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[2].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(plan.groups[2].generalShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[2].closestHitShader, 2u);
    EXPECT_EQ(plan.groups[2].anyHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[2].intersectionShader, VK_SHADER_UNUSED_KHR);
    // A name no symbol provides is unused rather than a wrong stage.
    EXPECT_EQ(plan.groups[3].anyHitShader, VK_SHADER_UNUSED_KHR);
    // The values are group positions, not stage indices: G is 3 although it uses no stage at all.
    // An export name replaces the import name as the key, so B appears and missMain does not.
    const std::unordered_map<std::string, uint32_t> programs = {{"A", 0}, {"B", 1}, {"H", 2}, {"G", 3}};
    EXPECT_EQ(plan.programs, programs);
}

// Vulkan rejects an intersection shader in a triangles group.
TEST(VulkanRaytracingPlan, AHitGroupWithAnIntersectionShaderIsProcedural) {
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"hit", 3, nullptr, nullptr, 0},
        {"sphere", 5, nullptr, nullptr, 0},
    };
    // Neither symbol type gets a general group, so the single hit group of each row lands at index
    // 0.
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 2};
    const struct {
        RenderRaytracingPipelineHitGroup hitGroup;
        VkRayTracingShaderGroupTypeKHR type;
        // A stage index: sphere is the second symbol, hence 1 where it is found.
        uint32_t intersection;
    } table[] = {
        {{"T", "hit", nullptr, nullptr}, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, VK_SHADER_UNUSED_KHR},
        {{"P", "hit", nullptr, "sphere"}, VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR, 1},
        {{"Q", nullptr, nullptr, "sphere"}, VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR, 1},
        // A name no symbol provides leaves no intersection shader.
        {{"N", "hit", nullptr, "nowhere"}, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, VK_SHADER_UNUSED_KHR},
    };
    for (const auto& row : table) {
        RenderRaytracingPipelineDesc desc;
        desc.libraries = &library;
        desc.librariesCount = 1;
        desc.hitGroups = &row.hitGroup;
        desc.hitGroupsCount = 1;
        const PipelinePlan plan = planPipeline(desc);
        ASSERT_EQ(plan.groups.size(), 1u) << row.hitGroup.hitGroupName;
        EXPECT_EQ(plan.groups[0].type, row.type) << row.hitGroup.hitGroupName;
        EXPECT_EQ(plan.groups[0].intersectionShader, row.intersection) << row.hitGroup.hitGroupName;
        EXPECT_EQ(plan.groups[0].generalShader, VK_SHADER_UNUSED_KHR) << row.hitGroup.hitGroupName;
    }
}

TEST(VulkanRaytracingPlan, SymbolTypesTable) {
    // Types 0 and 7 sit just outside the valid range of 1 to 6 and must give no stage bits and no
    // general group.
    const struct {
        uint32_t type;
        VkShaderStageFlagBits stage;
        bool general;
    } table[] = {
        {1, VK_SHADER_STAGE_RAYGEN_BIT_KHR, true},        {2, VK_SHADER_STAGE_MISS_BIT_KHR, true},
        {3, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, false},  {4, VK_SHADER_STAGE_ANY_HIT_BIT_KHR, false},
        {5, VK_SHADER_STAGE_INTERSECTION_BIT_KHR, false}, {6, VK_SHADER_STAGE_CALLABLE_BIT_KHR, false},
        {0, VkShaderStageFlagBits(0), false},             {7, VkShaderStageFlagBits(0), false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(symbolStage(row.type), row.stage) << row.type;
        EXPECT_EQ(symbolHasGeneralGroup(row.type), row.general) << row.type;
    }
}

TEST(VulkanRaytracingTable, StrideOffsetsAndHandles) {
    // The expected strides equal the first argument rounded up to a multiple of the third, so any
    // record can begin a region at the base alignment. For example, 80 does not fit in 64 and
    // becomes 128.
    EXPECT_EQ(bindingTableStride(32, 32, 64), 64u);
    EXPECT_EQ(bindingTableStride(32, 32, 32), 32u);
    EXPECT_EQ(bindingTableStride(20, 32, 64), 64u);
    EXPECT_EQ(bindingTableStride(48, 32, 64), 64u);
    EXPECT_EQ(bindingTableStride(80, 32, 64), 128u);

    std::vector<uint8_t> handles(4 * 32);
    // Handle n is filled with 0x10 * (n + 1): byte 40 belongs to handle 1 and holds 0x20. No
    // handle contains zero, which keeps it distinct from padding.
    for (size_t i = 0; i < handles.size(); i++) handles[i] = uint8_t(0x10 * (i / 32 + 1));
    const RenderPipelineProgram rayGen[] = {{0}};
    const RenderPipelineProgram misses[] = {{1}, {2}};
    const RenderPipelineProgram hits[] = {{3}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {misses, 2};
    groups.hitGroup = {hits, 1};
    RenderShaderBindingTableInfo info;
    layOutBindingTable(info, groups, handles, 32, 64);
    EXPECT_EQ(info.groups.rayGen.offset, 0u);
    EXPECT_EQ(info.groups.miss.offset, 64u);
    // One ray-generation record and two miss records of 64 bytes come first: 64 + 128 = 192.
    EXPECT_EQ(info.groups.hitGroup.offset, 192u);
    EXPECT_EQ(info.groups.rayGen.size, 64u);
    EXPECT_EQ(info.groups.miss.size, 128u);
    EXPECT_EQ(info.groups.hitGroup.size, 64u);
    EXPECT_EQ(info.groups.callable.offset, 0u);
    EXPECT_EQ(info.groups.callable.size, 0u);
    EXPECT_EQ(info.groups.callable.stride, 0u);
    // Stops the test here on a wrong size, because the loops below index up to byte 255.
    ASSERT_EQ(info.tableBufferData.size(), 256u);
    const struct {
        size_t offset;
        uint8_t value;
    } entries[] = {{0, 0x10}, {64, 0x20}, {128, 0x30}, {192, 0x40}};
    for (const auto& entry : entries) {
        // Each 64-byte record is a 32-byte handle followed by 32 zero bytes.
        for (size_t i = 0; i < 64; i++) {
            ASSERT_EQ(info.tableBufferData[entry.offset + i], i < 32 ? entry.value : 0) << entry.offset + i;
        }
    }

    // Addresses are base plus offset, so 192 gives 0x1000C0. The empty callable group gets address
    // 0 instead of the base.
    const TraceRegions regions = traceRegions(0x100000, info.groups);
    EXPECT_EQ(regions.rayGen.deviceAddress, 0x100000u);
    EXPECT_EQ(regions.rayGen.size, 64u);
    EXPECT_EQ(regions.miss.deviceAddress, 0x100040u);
    EXPECT_EQ(regions.miss.size, 128u);
    EXPECT_EQ(regions.miss.stride, 64u);
    EXPECT_EQ(regions.hitGroup.deviceAddress, 0x1000C0u);
    EXPECT_EQ(regions.callable.deviceAddress, 0u);
    EXPECT_EQ(regions.callable.size, 0u);
}

TEST(VulkanRaytracingBuild, PrimitiveCountsIndexTypesAndFlags) {
    // Only a non-null value is wanted; this address must never be dereferenced.
    const auto* someBuffer = reinterpret_cast<const RenderBuffer*>(uintptr_t(0x1000));
    RenderBottomLevelASMesh mesh;
    mesh.vertexCount = 10;
    // Without an index buffer the vertices are counted: 10 / 3 gives 3, and the leftover vertex is
    // dropped.
    EXPECT_EQ(primitiveCount(mesh), 3u);
    mesh.indexBuffer = {someBuffer, 0};
    mesh.indexCount = 7;
    // With an index buffer set, indexCount decides and the 10 vertices no longer matter: 7 / 3
    // gives 2.
    EXPECT_EQ(primitiveCount(mesh), 2u);
    EXPECT_EQ(indexType(RenderFormat::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(indexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(indexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_UINT8_EXT);
    // A format that cannot hold indices yields the MAX_ENUM value, which is not a usable index
    // type.
    EXPECT_EQ(indexType(RenderFormat::R32_FLOAT), VK_INDEX_TYPE_MAX_ENUM);
    // In Vulkan 0x8 prefers a fast build and 0x4 a fast trace, two flags that may not be combined.
    EXPECT_EQ(buildFlags(true, false), 0x8u);
    EXPECT_EQ(buildFlags(false, true), 0x4u);
    // Any remainder moves up to the next multiple of 256, while an exact multiple stays unchanged.
    EXPECT_EQ(roundUp(1, SizeAlignment), 256u);
    EXPECT_EQ(roundUp(512, SizeAlignment), 512u);
}

}  // namespace
