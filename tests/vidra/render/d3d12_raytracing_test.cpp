// The Direct3D 12 ray-tracing plans: the state object's subobject list and
// program names, binding-table strides and layout, and the native geometry and
// instance records checked as raw words at their offsets.

#include <gtest/gtest.h>

#include <cstring>

#include "render/d3d12/d3d12_raytracing.hpp"

namespace {

using namespace Vidra;
using namespace Vidra::d3d12rt;

// Hands filled-in pipeline, binding-table and acceleration-structure descriptions to the planning
// and writing functions and compares the results with literal values, creating no device. The
// state-object tests read a list whose associations name other entries by index, so position
// matters as much as content. The table and build tests look at byte vectors filled by the
// functions under test, picking fields out at byte offsets. The word readers copy with memcpy, so
// an offset needs no alignment, but they check no bounds: offset plus 4 or 8 bytes must lie inside
// the vector.
uint32_t word32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

uint64_t word64(const std::vector<uint8_t>& bytes, size_t offset) {
    uint64_t value;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

// The count is one entry per library, one per hit group and eight that depend on neither: 1 + 1 +
// 8 = 10.
TEST(D3D12RaytracingPlan, OneLibraryAndOneHitGroupMakeTenSubobjectsAndThreePrograms) {
    // A non-null third field renames the export: "missMain" is exported as "Miss", while "RayGen"
    // with a null there keeps its own name.
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"RayGen", 1, nullptr, nullptr, 0},
        {"missMain", 2, "Miss", nullptr, 0},
        {"ClosestHit", 3, nullptr, nullptr, 0},
    };
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 3};
    // An intersection name does not change the group's type.
    const RenderRaytracingPipelineHitGroup hitGroup{"HitGroup", "ClosestHit", nullptr, "Sphere"};
    // The description holds plain pointers to the locals above, so they must stay alive until the
    // second planStateObject call at the end of the test.
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = &hitGroup;
    desc.hitGroupsCount = 1;
    desc.maxPayloadSize = 16;
    desc.maxAttributeSize = 8;
    desc.maxRecursionDepth = 2;
    desc.stateUpdateEnabled = true;

    const StateObjectPlan plan = planStateObject(desc);
    // The order is part of what is tested: entry 3 refers to entry 2 and entry 5 to entry 4 by
    // index, so a moved entry would redirect an association.
    const SubobjectType expected[] = {
        SubobjectType::DxilLibrary,         SubobjectType::HitGroup,
        SubobjectType::RaytracingShaderConfig, SubobjectType::SubobjectToExportsAssociation,
        SubobjectType::LocalRootSignature,  SubobjectType::SubobjectToExportsAssociation,
        SubobjectType::GlobalRootSignature, SubobjectType::LocalRootSignature,
        SubobjectType::StateObjectConfig,   SubobjectType::RaytracingPipelineConfig,
    };
    // Fatal on a mismatch, because the loop and the checks below index up to entry 9 without
    // further tests.
    ASSERT_EQ(plan.subobjects.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) EXPECT_EQ(plan.subobjects[i].type, expected[i]) << i;

    // Library programs come first, then hit groups. "ClosestHit" is missing because it is reached
    // through "HitGroup".
    const std::vector<std::string> programs = {"RayGen", "Miss", "HitGroup"};
    EXPECT_EQ(plan.programNames, programs);

    const Subobject& libraryObject = plan.subobjects[0];
    ASSERT_EQ(libraryObject.exports.size(), 3u);
    EXPECT_EQ(libraryObject.exports[1].name, "Miss");
    EXPECT_EQ(libraryObject.exports[1].exportToRename, "missMain");
    EXPECT_EQ(libraryObject.exports[2].name, "ClosestHit");

    const Subobject& group = plan.subobjects[1];
    EXPECT_EQ(group.hitGroupExport, "HitGroup");
    EXPECT_EQ(group.hitGroupType, HitGroupTypeTriangles);
    EXPECT_EQ(group.closestHitImport, "ClosestHit");
    // The null any-hit name in the description turns into an empty string in the plan.
    EXPECT_EQ(group.anyHitImport, "");
    EXPECT_EQ(group.intersectionImport, "Sphere");

    EXPECT_EQ(plan.subobjects[2].maxPayloadSize, 16u);
    EXPECT_EQ(plan.subobjects[2].maxAttributeSize, 8u);
    // The payload and attribute sizes of entry 2 are tied to the program names, so the hit group
    // is listed by its group name here.
    EXPECT_EQ(plan.subobjects[3].associatedSubobject, 2u);
    EXPECT_EQ(plan.subobjects[3].associatedExports, programs);
    EXPECT_EQ(plan.subobjects[4].rootSignature, RootSignatureSource::PipelineLayout);
    // The closest-hit function has no program, but its export keeps the local root signature.
    EXPECT_EQ(plan.subobjects[5].associatedSubobject, 4u);
    EXPECT_EQ(plan.subobjects[5].associatedExports, (std::vector<std::string>{"RayGen", "Miss", "ClosestHit"}));
    // Entries 4 and 7 are both of type LocalRootSignature; only the source tells the pipeline
    // layout's signature from the empty one.
    EXPECT_EQ(plan.subobjects[6].rootSignature, RootSignatureSource::EmptyGlobal);
    EXPECT_EQ(plan.subobjects[7].rootSignature, RootSignatureSource::EmptyLocal);
    EXPECT_EQ(plan.subobjects[8].flags, StateObjectFlagAllowAdditions);
    EXPECT_EQ(plan.subobjects[9].maxTraceRecursionDepth, 2u);

    // Without state updates the config entry stays at index 8 and only its flag goes away.
    desc.stateUpdateEnabled = false;
    EXPECT_EQ(planStateObject(desc).subobjects[8].flags, 0u);
}

// Both libraries export "Shared". Two libraries, no hit group and the eight fixed entries again
// make ten, so merging names removes no subobject.
TEST(D3D12RaytracingPlan, DuplicateProgramNamesAppearOnce) {
    const RenderRaytracingPipelineLibrarySymbol first[] = {{"a", 1, "Shared", nullptr, 0}};
    const RenderRaytracingPipelineLibrarySymbol second[] = {{"b", 2, "Shared", nullptr, 0}, {"c", 2, nullptr, nullptr, 0}};
    const RenderRaytracingPipelineLibrary libraries[] = {{nullptr, first, 1}, {nullptr, second, 2}};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = libraries;
    desc.librariesCount = 2;
    const StateObjectPlan plan = planStateObject(desc);
    EXPECT_EQ(plan.subobjects.size(), 10u);
    // A repeated name keeps the place of its first appearance, so "Shared" comes before "c".
    EXPECT_EQ(plan.programNames, (std::vector<std::string>{"Shared", "c"}));
}

// A record is a 32-byte identifier plus 8 bytes per root parameter, rounded up to 64. Four
// parameters fill 64 exactly, five need 72 and take 128, twelve fill 128 and thirteen need 136 and
// take 192.
TEST(D3D12RaytracingTable, RecordStrideIsIdentifierAndRootArgumentsToSixtyFour) {
    const struct {
        uint32_t parameters;
        uint32_t stride;
    } cases[] = {{0, 64}, {1, 64}, {4, 64}, {5, 128}, {12, 128}, {13, 192}};
    for (const auto& c : cases) EXPECT_EQ(bindingTableStride(c.parameters), c.stride) << c.parameters;
}

TEST(D3D12RaytracingTable, LaysGroupsOutInOrderAndFillsRecords) {
    // Only a ray-generation group with no root parameters: 64 bytes of records in 256.
    uint8_t rayGenId[32];
    memset(rayGenId, 0x11, sizeof(rayGenId));
    // A program's number is an index into this list, so {0} in the ray-generation group selects
    // rayGenId.
    const std::vector<const void*> identifiers = {rayGenId};
    const RenderPipelineProgram rayGen[] = {{0}};
    RenderShaderBindingGroups only;
    only.rayGen = {rayGen, 1};
    RenderShaderBindingTableInfo info;
    // Starting with 1000 non-zero bytes shows that the call both resizes the vector and clears
    // what was in it.
    info.tableBufferData.assign(1000, 0xEE);
    layOutBindingTable(info, only, 0, identifiers, {});
    EXPECT_EQ(info.tableBufferData.size(), 256u);
    EXPECT_EQ(info.groups.rayGen.offset, 0u);
    EXPECT_EQ(info.groups.rayGen.size, 64u);
    EXPECT_EQ(info.groups.rayGen.stride, 64u);
    for (const RenderShaderBindingGroupInfo* empty : {&info.groups.miss, &info.groups.hitGroup, &info.groups.callable}) {
        EXPECT_EQ(empty->offset, 0u);
        EXPECT_EQ(empty->size, 0u);
        EXPECT_EQ(empty->stride, 0u);
    }
    EXPECT_EQ(memcmp(info.tableBufferData.data(), rayGenId, 32), 0);
    // Bytes 32 to 63 are the unused rest of the record and 64 to 255 the padding of the table.
    for (size_t i = 32; i < 256; i++) ASSERT_EQ(info.tableBufferData[i], 0) << i;

    // Five root parameters: 128-byte records; one ray generation, two misses, one hit group.
    uint8_t ids[4][32];
    // Each identifier repeats its own byte, 0xA0 to 0xA3, so a record shows which program it was
    // filled from.
    for (int i = 0; i < 4; i++) memset(ids[i], 0xA0 + i, 32);
    const std::vector<const void*> four = {ids[0], ids[1], ids[2], ids[3]};
    // The miss programs are listed as 2 then 1, so the records must follow the group's order and
    // not the identifiers' order.
    const RenderPipelineProgram misses[] = {{2}, {1}};
    const RenderPipelineProgram hits[] = {{3}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {misses, 2};
    groups.hitGroup = {hits, 1};
    // One 64-bit value per root parameter, written into every record at 32 + 8 * index: value 1
    // lands at 40 and value 4 at 64.
    const std::vector<uint64_t> arguments = {0, 0x1111222233334444ull, 0, 0, 0x5555ull};
    // The same info is used again, so the offsets and sizes of the first layout must be replaced.
    // Four records of 128 bytes make 512, which needs no padding.
    layOutBindingTable(info, groups, 5, four, arguments);
    EXPECT_EQ(info.groups.miss.offset, 128u);
    EXPECT_EQ(info.groups.miss.size, 256u);
    EXPECT_EQ(info.groups.hitGroup.offset, 384u);
    EXPECT_EQ(info.groups.hitGroup.size, 128u);
    EXPECT_EQ(info.groups.callable.size, 0u);
    EXPECT_EQ(info.tableBufferData.size(), 512u);
    const struct {
        size_t record;
        int id;
    } records[] = {{0, 0}, {128, 2}, {256, 1}, {384, 3}};
    for (const auto& r : records) {
        EXPECT_EQ(info.tableBufferData[r.record], 0xA0 + r.id) << r.record;
        EXPECT_EQ(info.tableBufferData[r.record + 31], 0xA0 + r.id) << r.record;
        EXPECT_EQ(word64(info.tableBufferData, r.record + 32), 0u);
        EXPECT_EQ(word64(info.tableBufferData, r.record + 40), 0x1111222233334444ull);
        EXPECT_EQ(word64(info.tableBufferData, r.record + 64), 0x5555ull);
        // Offset 72 is the first byte after the five arguments, 32 + 5 * 8, and must be zero.
        EXPECT_EQ(word64(info.tableBufferData, r.record + 72), 0u);
    }
}

// Adds the reference's offset to a fixed base, so a written address reveals which offset was used.
// The base is the same for any non-null buffer.
uint64_t fakeAddress(const RenderBufferReference& reference) {
    return reference.buffer == nullptr ? 0 : 0x10000000ull + reference.offset;
}

TEST(D3D12RaytracingBuild, GeometryDescsInRawWords) {
    // Just a non-null pointer value; fakeAddress compares it with null and does not read through
    // it.
    const auto* someBuffer = reinterpret_cast<const RenderBuffer*>(uintptr_t(0x1000));
    RenderBottomLevelASMesh meshes[2];
    meshes[0].indexBuffer = {someBuffer, 0x40};
    meshes[0].vertexBuffer = {someBuffer, 0x100};
    meshes[0].indexFormat = RenderFormat::R32_UINT;
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].indexCount = 36;
    meshes[0].vertexCount = 8;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    meshes[1].vertexBuffer = {someBuffer, 0};
    meshes[1].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[1].vertexCount = 10;
    meshes[1].vertexStride = 16;
    std::vector<uint8_t> data;
    writeGeometryDescs(data, meshes, 2, fakeAddress);
    // Two records of 56 bytes each; the checks on the second mesh therefore add 56 to the same
    // field offsets.
    ASSERT_EQ(data.size(), 112u);
    EXPECT_EQ(word32(data, 0), 0u);   // triangles
    EXPECT_EQ(word32(data, 4), 3u);   // opaque, no duplicate any-hit
    EXPECT_EQ(word64(data, 8), 0u);   // no transform
    EXPECT_EQ(word32(data, 16), 42u);  // DXGI_FORMAT_R32_UINT
    EXPECT_EQ(word32(data, 20), 6u);   // DXGI_FORMAT_R32G32B32_FLOAT
    EXPECT_EQ(word32(data, 24), 36u);
    EXPECT_EQ(word32(data, 28), 8u);
    EXPECT_EQ(word64(data, 32), 0x10000040ull);
    EXPECT_EQ(word64(data, 40), 0x10000100ull);
    EXPECT_EQ(word64(data, 48), 12u);
    EXPECT_EQ(word32(data, 56 + 4), 2u);  // not opaque
    EXPECT_EQ(word32(data, 56 + 16), 0u);  // no index format
    EXPECT_EQ(word64(data, 56 + 32), 0u);  // no index buffer
    EXPECT_EQ(word64(data, 56 + 48), 16u);
    EXPECT_EQ(buildFlags(true, false), 8u);
    EXPECT_EQ(buildFlags(false, true), 4u);
    // Each option sets its own bit and neither overrides the other: 8 | 4 = 12.
    EXPECT_EQ(buildFlags(true, true), 12u);
}

TEST(D3D12RaytracingBuild, InstanceDescsPackTheirFieldsAndRoundTo256) {
    const auto* someBuffer = reinterpret_cast<const RenderBuffer*>(uintptr_t(0x1000));
    RenderTopLevelASInstance instances[5];
    instances[0].bottomLevelAS = {someBuffer, 0x200};
    // Only the low 24 bits, 0x234567, fit beside the mask, which takes the top byte: 0xAB234567
    // below. The hit-group index and the flags share a word the same way, giving 0x05DCBA98.
    instances[0].instanceID = 0x1234567;  // wider than 24 bits
    instances[0].instanceMask = 0xAB;
    instances[0].instanceContributionToHitGroupIndex = 0xFEDCBA98;
    instances[0].flags = 0x5;
    for (int r = 0; r < 3; r++) {
        // Numbers the elements 0 to 11 row by row, so the first 48 bytes must read back as a
        // rising sequence.
        for (int c = 0; c < 4; c++) instances[0].transform[r][c] = float(r * 4 + c);
    }
    std::vector<uint8_t> data(7, 0xFF);
    writeInstanceDescs(data, instances, 5, fakeAddress);
    // Five records of 64 bytes take 320 bytes and round up to 512. The seven bytes already in the
    // vector do not push the records along.
    ASSERT_EQ(data.size(), 512u);
    for (int i = 0; i < 12; i++) {
        float value;
        memcpy(&value, data.data() + 4 * i, 4);
        EXPECT_EQ(value, float(i));
    }
    EXPECT_EQ(word32(data, 48), 0xAB234567u);
    EXPECT_EQ(word32(data, 52), 0x05DCBA98u);
    EXPECT_EQ(word64(data, 56), 0x10000200ull);
    EXPECT_EQ(word64(data, 64 + 56), 0u);  // an instance without a structure
    for (size_t i = 5 * 64; i < 512; i++) ASSERT_EQ(data[i], 0) << i;
    // Four records fill 256 bytes exactly, so no padding is added, and the vector shrinks from
    // 512.
    writeInstanceDescs(data, instances, 4, fakeAddress);
    EXPECT_EQ(data.size(), 256u);
}

}  // namespace
