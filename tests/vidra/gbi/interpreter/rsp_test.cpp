// RSP state: matrices read from guest s15.16 records with the projection
// split, stacks and their limits, moveword matrix writes, viewports with
// origins, lights, look-at, matrix groups and address resolution.

#include <gtest/gtest.h>

#include <cmath>

#include "gbi/matrix.hpp"
#include "interpreter_fixture.hpp"

namespace Vidra {
// Matrix groups compared byte for byte, padding included.
bool operator==(const MatrixGroup& a, const MatrixGroup& b) { return std::memcmp(&a, &b, sizeof(MatrixGroup)) == 0; }
}  // namespace Vidra

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Each matrix record takes 64 bytes: sixteen integer halves first, then sixteen fraction halves
// from byte 32. Tests that need several records therefore place them at +64 and +128.
constexpr uint32_t MtxAddress = 0x8000;

struct RSPFixture : Fixture {
    // The base class builds state before this member is initialised, so the reference can be bound
    // here. It refers to the RSP that state owns, so tests reach the same object through f.rsp and
    // f.state->rsp.
    RSP& rsp = *state->rsp;
    RSPFixture() {
        // The F3DEX2 family's matrix bits: projection 4, load 2, push 1.
        rsp.mtxProjection = 4;
        rsp.mtxLoad = 2;
        rsp.mtxPush = 1;
    }
};

TEST(RSP, MatrixRecordIsReadAsFixedPointHalves) {
    RSPFixture f;
    // Element (0, 0) = 1.5: integer half 0x0001, fraction half 0x8000;
    // element (3, 1) = -2.25: 0xFFFD and 0xC000.
    f.ram.half(MtxAddress + 0, 0x0001);
    f.ram.half(MtxAddress + 32, 0x8000);
    // Element (3, 1) is number 13 in row order, so its halves lie at bytes 26 and 58. Joined they
    // read 0xFFFDC000, which is -3 + 0.75 = -2.25; the sign comes from the integer half alone.
    f.ram.half(MtxAddress + (3 * 4 + 1) * 2, 0xFFFD);
    f.ram.half(MtxAddress + 32 + (3 * 4 + 1) * 2, 0xC000);
    // Load without push overwrites the top entry, which is why the result is read from slot 0.
    f.rsp.matrix(MtxAddress, 2);
    EXPECT_FLOAT_EQ(f.rsp.modelViewStack[0].m[0][0], 1.5f);
    EXPECT_FLOAT_EQ(f.rsp.modelViewStack[0].m[3][1], -2.25f);
    EXPECT_EQ(f.rsp.modelViewPhysicalAddress[0], MtxAddress);
    EXPECT_TRUE(f.rsp.modelViewProjChanged);
}

TEST(RSP, ProjectionLoadSplitsOnlyBetweenPerspectiveAndOrthographic) {
    struct Case {
        float m33;
        bool split;
    };
    // An m33 of 0 marks a perspective matrix and 1 an orthographic one. Both stay whole in
    // projStack with an identity view; a value between them makes the load split the matrix.
    for (const Case c : {Case{0.0f, false}, Case{1.0f, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.m33);
        RSPFixture f;
        float m[4][4] = {{2, 0, 0, -0.5f}, {0, 3, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, c.m33}};
        f.ram.matrix(MtxAddress, m);
        f.rsp.matrix(MtxAddress, 4 | 2);
        EXPECT_EQ(f.rsp.viewProjStack[0].m[3][3], c.m33);
        if (c.split) {
            float4x4 view, proj, input;
            // The expected parts come from decomposeProjection itself, so this checks that
            // matrix() stores its results in the right stacks, not the arithmetic of the split.
            std::memcpy(input.m, m, sizeof(m));
            decomposeProjection(input, view, proj);
            EXPECT_EQ(f.rsp.viewStack[0], view);
            EXPECT_EQ(f.rsp.projStack[0], proj);
            EXPECT_FALSE(isIdentity(f.rsp.viewStack[0]));
        } else {
            EXPECT_EQ(f.rsp.projStack[0], f.rsp.viewProjStack[0]);
            EXPECT_TRUE(isIdentity(f.rsp.viewStack[0]));
        }
        EXPECT_TRUE(f.rsp.projectionChanged);
        EXPECT_EQ(f.rsp.modelViewCount, 1) << "the push bit does not apply to projections";
    }
}

// A record sent without the load bit is multiplied into the current projection. The product goes
// to viewProjStack, while the factor itself is credited to the view part or the projection part
// depending on what it looks like.
TEST(RSP, ProjectionMultiplyByTranslationChangesTheViewPart) {
    RSPFixture f;
    float p[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    f.ram.matrix(MtxAddress, p);
    f.rsp.matrix(MtxAddress, 4 | 2);
    const float4x4 proj = f.rsp.projStack[0];
    float t[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    f.ram.matrix(MtxAddress + 64, t);
    f.rsp.matrix(MtxAddress + 64, 4);
    EXPECT_EQ(f.rsp.projStack[0], proj);
    EXPECT_EQ(f.rsp.viewStack[0].m[3][0], 5.0f);
    // Row 3 of the translation, (5, 6, 7, 1), times column 2 of the projection, (0, 0, -1, -2),
    // gives -9. The new matrix is thus applied before the one already there.
    EXPECT_EQ(f.rsp.viewProjStack[0].m[3][2], 7.0f * -1.0f + -2.0f);

    float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    f.ram.matrix(MtxAddress + 128, identity);
    const float4x4 view = f.rsp.viewStack[0];
    f.rsp.matrix(MtxAddress + 128, 4);
    EXPECT_EQ(f.rsp.viewStack[0], view) << "the identity goes to the projection part";
    EXPECT_EQ(f.rsp.projStack[0], proj);
}

TEST(RSP, ModelviewPushAtThirtyTwoReplacesTheTop) {
    RSPFixture f;
    // The stack starts with one entry, so push i lands in slot i + 1 until i = 30 fills slot 31.
    // Pushes 31 to 39 then overwrite that slot, leaving 39 on top and 29 untouched below it.
    for (int i = 0; i < 40; i++) {
        float m[4][4] = {{float(i), 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        f.ram.matrix(MtxAddress, m);
        f.rsp.matrix(MtxAddress, 1 | 2);
    }
    EXPECT_EQ(f.rsp.modelViewCount, 32);
    EXPECT_EQ(f.rsp.modelViewStack[31].m[0][0], 39.0f);
    EXPECT_EQ(f.rsp.modelViewStack[30].m[0][0], 29.0f);
    // The count is set by hand so that the pop asks for more entries than exist. The base entry
    // must survive, because slot 0 is what an unpushed load writes to.
    f.rsp.modelViewCount = 2;
    f.rsp.popMatrix(3);
    EXPECT_EQ(f.rsp.modelViewCount, 1);
}

TEST(RSP, MatrixOutsideGuestMemoryDoesNothing) {
    RSPFixture f;
    // With extended addressing the top bit marks a direct address, so 0x81000000 resolves past the
    // end of the test memory instead of going through a segment.
    f.state->extendedRDRAM = true;
    f.rsp.matrix(0x81000000, 2);
    EXPECT_FALSE(f.rsp.modelViewProjChanged);
    // This record starts inside memory, but only 32 of its 64 bytes fit. It must be refused as a
    // whole, since its fraction halves would be read from beyond the end.
    f.rsp.matrix(uint32_t(vidra_test::TestRDRAMSize - 32), 2);
    EXPECT_FALSE(f.rsp.modelViewProjChanged);
}

TEST(RSP, InsertMatrixWritesHalvesOfOneRow) {
    RSPFixture f;
    f.rsp.modelViewProj.m[0][0] = 1.25f;
    f.rsp.modelViewProj.m[0][1] = -0.5f;
    // One word carries two neighbouring halves: the upper goes to the element at the offset, the
    // lower to the next one. 1.25 is 0x00014000, so a new integer half of 2 gives 0x00024000 =
    // 2.25.
    f.rsp.insertMatrix(0x0000, 0x00020003);
    EXPECT_EQ(f.rsp.modelViewProj.m[0][0], 2.25f);
    // -0.5 is 0xFFFF8000: its fraction half 0x8000 stays under the new integer half 3.
    EXPECT_EQ(f.rsp.modelViewProj.m[0][1], 3.5f);
    EXPECT_TRUE(f.rsp.modelViewProjForced);

    f.rsp.insertMatrix(0x0020 + 6 * 2, 0x40000000);  // fraction halves of (1, 2) and (1, 3)
    EXPECT_EQ(f.rsp.modelViewProj.m[1][2], 0.25f);

    // Offsets from 0xFFC0 address the view-projection matrix and those from 0xFF80 the modelview
    // matrix, while small offsets address the combined one. Each has its own flag or stack to
    // update.
    f.rsp.insertMatrix(0xFFC0, 0x00050000);
    EXPECT_EQ(f.rsp.viewProjStack[0].m[0][0], 5.0f);
    EXPECT_TRUE(f.rsp.projectionChanged);

    // Byte 8 is half number 4, which is element (1, 0).
    f.rsp.insertMatrix(0xFF80 + 8, 0x00070000);
    EXPECT_EQ(f.rsp.modelViewStack[0].m[1][0], 7.0f);

    const RSP before = f.rsp;
    // 0x40 is the first byte after the 64-byte matrix, so the write is dropped rather than
    // spilling into the next field.
    f.rsp.insertMatrix(0x0040, 0x00090009);
    EXPECT_EQ(std::memcmp(&before.modelViewProj, &f.rsp.modelViewProj, sizeof(float4x4)), 0);
    // Elements beyond s15.16 saturate before a half of them is replaced.
    f.rsp.modelViewProj.m[2][0] = 1e12f;
    f.rsp.modelViewProj.m[2][1] = std::nanf("");
    // 1e12 saturates to 0x7FFFFFFF, so its fraction half 0xFFFF remains under the new integer 1.
    // The NaN converts to zero, which leaves exactly 2.
    f.rsp.insertMatrix(0x0010, 0x00010002);
    EXPECT_EQ(f.rsp.modelViewProj.m[2][0], 1.0f + 65535.0f / 65536.0f);
    EXPECT_EQ(f.rsp.modelViewProj.m[2][1], 2.0f);
    // An offset that is not word aligned writes only the element inside the row.
    f.rsp.insertMatrix(0x0006, 0x00010001);
    EXPECT_EQ(f.rsp.modelViewProj.m[0][3], 1.0f);
    EXPECT_EQ(f.rsp.modelViewProj.m[1][0], 0.0f);
}

TEST(RSP, ViewportAppliesOriginAndOffsets) {
    struct Case {
        uint16_t origin;
        float translateX;
    };
    // An origin of 0x400 moves the viewport by the full colour image width, 320, and 0x200 by half
    // of it, 160. Both 0 and 0x800, the value a reset leaves, add nothing.
    for (const Case c : {Case{0x400, 100.0f / 4 + 320}, Case{0x800, 100.0f / 4}, Case{0, 100.0f / 4},
                         Case{0x200, 100.0f / 4 + 160}}) {
        SCOPED_TRACE(c.origin);
        RSPFixture f;
        // The origin shift is derived from the colour image width, so the image has to be set
        // before the viewport is read.
        f.state->rdp->setColorImage(0, 2, 320, 0x100000);
        const uint32_t vp = 0x9000;
        f.ram.half(vp + 0, uint16_t(640));
        f.ram.half(vp + 2, uint16_t(480));
        f.ram.half(vp + 4, uint16_t(511));
        f.ram.half(vp + 8, uint16_t(100));
        f.ram.half(vp + 10, uint16_t(int16_t(-40)));
        f.ram.half(vp + 12, uint16_t(512));
        f.rsp.setViewportAlign(vp, c.origin, 0, 8);
        const RSPViewport& v = f.rsp.viewportStack[0];
        // X and Y are in quarter pixels, so 640 and 480 become 160 and 120; Z is divided by 1024.
        EXPECT_EQ(v.scale, (float3{160.0f, 120.0f, 511.0f / 1024.0f}));
        // The Y offset of 8 is added before the division, in quarter pixels: (8 - 40) / 4 = -8.
        EXPECT_EQ(v.translate, (float3{c.translateX, (8.0f - 40.0f) / 4.0f, 0.5f}));
        EXPECT_EQ(f.rsp.lastViewportOrigin, c.origin);
        EXPECT_TRUE(f.rsp.viewportChanged);
    }
}

TEST(RSP, LightsKeepTheirEightRecords) {
    RSPFixture f;
    const uint32_t light = 0xA000;
    // Sixteen different byte values make a swapped or shifted byte visible in the comparison
    // below.
    for (uint32_t i = 0; i < 16; i++) {
        f.ram.byte(light + i, uint8_t(0x10 + i));
    }
    f.rsp.setLight(2, light);
    EXPECT_EQ(std::memcmp(f.rsp.lights[2], f.ram.data() + light, 16), 0);
    EXPECT_TRUE(f.rsp.lightsChanged);

    f.rsp.setLightColor(2, 0xAABBCC05);
    // Guest bytes 0..7: colour and its copy, the low byte landing on kc and kl.
    const uint8_t* l = f.rsp.lights[2];
    const uint8_t expected[8] = {0xAA, 0xBB, 0xCC, 0x05, 0xAA, 0xBB, 0xCC, 0x05};
    for (uint32_t i = 0; i < 8; i++) {
        // Records are held with the bytes of each 32-bit word reversed, as guest memory is on the
        // host, so guest byte i sits at i ^ 3: byte 0 is at index 3.
        EXPECT_EQ(l[i ^ 3], expected[i]) << i;
    }

    const RSP before = f.rsp;
    // Only indices 0 to 7 name a record, so 8 and 200 must leave all of them as they were. The
    // light count has a lower limit of its own and is clamped to 7.
    f.rsp.setLight(8, light);
    f.rsp.setLightColor(200, 0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(before.lights, f.rsp.lights, sizeof(before.lights)), 0);
    f.rsp.setLightCount(9);
    EXPECT_EQ(f.rsp.numLights, 7);
    f.rsp.setLightCount(3);
    EXPECT_EQ(f.rsp.numLights, 3);
}

TEST(RSP, LookAtIsNormalised) {
    RSPFixture f;
    const uint32_t record = 0xB000;
    // The direction is three signed bytes from offset 8 of the record. (3, 4, 0) has length 5,
    // hence 0.6 and 0.8.
    f.ram.byte(record + 8, 3);
    f.ram.byte(record + 9, 4);
    f.ram.byte(record + 10, 0);
    f.rsp.setLookAt(1, record);
    EXPECT_FLOAT_EQ(f.rsp.lookAtY[0], 0.6f);
    EXPECT_FLOAT_EQ(f.rsp.lookAtY[1], 0.8f);
    EXPECT_EQ(f.rsp.lookAtY[2], 0.0f);
    f.ram.byte(record + 8, 0);
    f.ram.byte(record + 9, 0);
    // The old value shows that a zero direction is really stored as zero: dividing by its length
    // would give NaN, and skipping it would leave 5.
    f.rsp.lookAtX[0] = 5.0f;
    f.rsp.setLookAt(0, record);
    EXPECT_EQ(f.rsp.lookAtX[0], 0.0f);
    f.ram.byte(record + 10, uint8_t(int8_t(-7)));
    f.rsp.setLookAt(0, record);
    EXPECT_FLOAT_EQ(f.rsp.lookAtX[2], -1.0f);
}

TEST(RSP, SegmentsAndExtendedAddressing) {
    RSPFixture f;
    f.rsp.setSegment(6, 0x00200000);
    EXPECT_EQ(f.rsp.getSegmentAddress(0x06001234), 0x00201234u);
    // The RDRAM address also has its low bits cleared, so 0x1234 becomes 0x1230. An extended
    // address below keeps them and loses only bit 31.
    EXPECT_EQ(f.rsp.getRDRAMAddress(0x06001234), 0x00201230u);
    EXPECT_EQ(f.rsp.getSegmentAddress(0x86001234), 0x00201234u) << "bit 31 is a segment bit without extension";
    f.state->extendedRDRAM = true;
    EXPECT_EQ(f.rsp.getSegmentAddress(0x86001234), 0x86001234u);
    EXPECT_EQ(f.rsp.getRDRAMAddress(0x86001234), 0x06001234u);
}

TEST(RSP, ModeStacksAndOtherModeReachTheRDP) {
    RSPFixture f;
    // Pending bits are cleared first, so bit 11 can only come from the geometry mode calls that
    // follow.
    f.state->pendingAttributes.bits = 0;
    f.rsp.setGeometryMode(0x4);
    // Bit 0x00800000 is already set in the initial mode, and setting a mode adds to it instead of
    // replacing it.
    EXPECT_EQ(f.rsp.geometryModeStack[0], 0x00800004u);
    f.rsp.pushGeometryMode();
    f.rsp.clearGeometryMode(0x00800000);
    f.rsp.popGeometryMode();
    EXPECT_EQ(f.rsp.geometryModeStack[0], 0x00800004u);
    EXPECT_NE(f.state->pendingAttributes.bits & (1u << 11), 0u);

    // Two bits from bit 20 are replaced, turning the initial 0x00080CFF into 0x00380CFF; the bits
    // around them stay.
    f.rsp.setOtherModeH(2, 20, 0x00300000);
    EXPECT_EQ(f.state->rdp->otherMode.high, 0x00380CFFu);
    f.rsp.pushOtherMode();
    f.rsp.setOtherModeL(3, 0, 0x5);
    EXPECT_EQ(f.state->rdp->otherMode.low, 0x5u);
    f.rsp.popOtherMode();
    EXPECT_EQ(f.state->rdp->otherMode.low, 0x0u);
    EXPECT_EQ(f.state->rdp->otherMode.high, 0x00380CFFu);
    // Twenty pushes from one entry exceed the sixteen that each stack holds, so the surplus pushes
    // must not raise the counts.
    for (int i = 0; i < 20; i++) {
        f.rsp.pushOtherMode();
        f.rsp.pushViewport();
        f.rsp.pushGeometryMode();
    }
    EXPECT_EQ(f.rsp.otherModeCount, 16);
    EXPECT_EQ(f.rsp.viewportCount, 16);
    EXPECT_EQ(f.rsp.geometryModeCount, 16);
}

TEST(RSP, ResetKeepsTheMicrocodeConstants) {
    RSPFixture f;
    // The cull mask and the matrix bits describe the loaded microcode, so a reset has to keep
    // them, while segments, origin and stacks return to their start values.
    f.rsp.cullBoth = 0x600;
    f.rsp.setSegment(3, 0x1000);
    f.rsp.viewportOrigin = 0x200;
    f.rsp.reset();
    EXPECT_EQ(f.rsp.cullBoth, 0x600u);
    EXPECT_EQ(f.rsp.mtxProjection, 4u);
    EXPECT_EQ(f.rsp.segments[3], 0u);
    EXPECT_EQ(f.rsp.viewportOrigin, 0x800);
    EXPECT_EQ(f.rsp.otherModeStack[0].high, 0x00080CFFu);
    EXPECT_EQ(f.rsp.projectionIndex, -1);
    EXPECT_TRUE(f.rsp.fogChanged);
    EXPECT_TRUE(f.rsp.lookAtChanged);
    EXPECT_FALSE(f.rsp.lightsChanged);
}

TEST(RSP, MatrixGroupsPushSetAndEdit) {
    RSPFixture f;
    f.rsp.setMatrixGroup(7, true, false, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, false);
    EXPECT_EQ(f.rsp.modelViewGroupCount, 2);
    EXPECT_EQ(f.rsp.modelViewGroupStack[1].id, 7u);
    EXPECT_TRUE(f.rsp.modelViewGroupChanged);
    // Popping five from two entries stops at the base record, which must still equal a default
    // one, padding bytes included.
    f.rsp.popMatrixGroup(5, false);
    EXPECT_EQ(f.rsp.modelViewGroupCount, 1);
    EXPECT_EQ(f.rsp.modelViewGroupStack[0], MatrixGroup{}) << "the default group record";

    // Edit: a transform recorded as a world matrix at the resolved address.
    Workload& workload = f.state->currentWorkload();
    DrawData& data = workload.drawData;
    MatrixGroup editable;
    editable.editable = 1;
    data.transformGroups = {MatrixGroup{}, editable};
    data.worldTransformGroups = {0, 1};
    // One guest address can belong to several transforms. Both are visited by the edit, and
    // worldTransformGroups leads from each transform to its group.
    workload.addressTransforms.insert({0x4000, 0});
    workload.addressTransforms.insert({0x4000, 1});
    // Here 0x4000 is an address to look up, not a group id. The vertex mode 3 reaches the editable
    // group, whose id stays NoGroup.
    f.rsp.setMatrixGroup(0x4000, false, true, 0, 0, 0, 0, 0, 0, 3, 0, 0, 1, true);
    EXPECT_EQ(data.transformGroups[0], MatrixGroup{}) << "not editable";
    EXPECT_EQ(data.transformGroups[1].vertexMode, 3);
    EXPECT_EQ(data.transformGroups[1].id, MatrixGroup::NoGroup);
}

}  // namespace
