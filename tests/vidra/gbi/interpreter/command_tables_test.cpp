// The F3D and F3DEX2 family tables and the extended commands: a hand-made
// F3DEX2 list through a synthetic detection with its golden draws, the
// encodings the families differ in, the mends of out-of-range light
// indices, and how many commands each extended command consumes.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "draw_fixture.hpp"

using namespace Vidra;
using vidra_test::DrawFixture;

namespace {

// Feeds hand-encoded display lists to the interpreter and checks the state, draws and geometry
// that come out. A fixture selects a command family, cmd appends a pair of words, and run or
// runList executes them; lists of the older families carry their own 0xB8 end command and go
// through runList. Draws are read from the workload after a flush, while registers and stacks are
// read directly from the RSP and RDP state. State lasts across several runs of one fixture, so
// later checks in a test can depend on earlier lists.
constexpr uint32_t TextAddress = 0x10000;
constexpr uint32_t DataAddress = 0x20000;
constexpr uint32_t SubList = 0x2800;
constexpr uint32_t SecondColorImage = 0x180000;
constexpr uint32_t TextureImage = 0x60000;

// Goes from microcode detection to finished draws in one list. The fixture starts without a usable
// family and its table is cleared, so a table found after loadUCode can only come from the
// detection.
TEST(CommandTables, HandMadeF3DEX2ListGivesGoldenDraws) {
    DrawFixture f(GBIUcode::Unsupported);
    f.interpreter.activeTable = nullptr;
    for (uint32_t i = 0; i < 0x1000; i++) {
        // The two ranges get different byte patterns so that the text and data hashes differ and
        // each has to match its own segment.
        f.ram.data()[TextAddress + i] = uint8_t(i * 5 + 1);
        f.ram.data()[DataAddress + i] = uint8_t(i * 11 + 7);
    }
    GBI record{"synthetic", GBIUcode::F3DEX2, {}, 0};
    GBISegment text;
    text.size = 0x1000;
    text.hash = vidra_test::xxhsumPrefix(f.ram.data() + TextAddress, 0x1000);
    text.gbis[text.gbiCount++] = &record;
    // The copy is taken after the record was added, so both segments point to the same candidate
    // and only the hash is replaced.
    GBISegment data = text;
    data.hash = vidra_test::xxhsumPrefix(f.ram.data() + DataAddress, 0x1000);
    // The database only views the record and the segments, and the interpreter only points to the
    // database, so these locals must outlive every load that uses them.
    GBIDatabase database{std::span<const GBI>(&record, 1), std::span<const GBISegment>(&text, 1),
                         std::span<const GBISegment>(&data, 1)};
    f.interpreter.database = &database;
    f.interpreter.loadUCode(TextAddress, DataAddress, true);
    ASSERT_NE(f.interpreter.activeTable, nullptr);
    ASSERT_EQ(f.interpreter.activeTable->ucode, uint32_t(GBIUcode::F3DEX2));

    // The images come from a called list.
    f.ram.command(SubList, 0xFF100000 | (320 - 1), DrawFixture::ColorImage);
    f.ram.command(SubList + 8, 0xFE000000, DrawFixture::DepthImage);
    f.ram.command(SubList + 16, 0xFD100000 | (32 - 1), TextureImage);
    // Ends the called list, so execution returns to the command after the 0xDE call below.
    f.ram.command(SubList + 24, 0xDF000000, 0);
    f.cmd(0xDE000000, SubList);
    f.cmd(0xED000000, (320u * 4 << 12) | (240u * 4));
    f.cmd(0xDB060004, DrawFixture::VertexAddress);  // segment 1
    f.cmd(0xDA380007, DrawFixture::MatrixAddress);  // projection, load
    f.cmd(0xDA380003, DrawFixture::MatrixAddress);  // modelview, load
    f.cmd(0xDC080008, DrawFixture::ViewportAddress);
    f.cmd(0xEF000000 | (1u << 20), 0);                // two cycles
    // The field position is stored from the top of the word: the low byte 1 means two bits, and 32
    // - 10 - 2 gives shift 20. Writing 0 there undoes the two-cycle setting, which is why
    // otherModeH is expected to be 0.
    f.cmd(0xE3000A01, 0u << 20);                      // cycle type back to one (bits 20-21)
    f.cmd(0xE200001C, 0x30);                          // depth compare and update
    f.vertex(0, -10, 10, 5);
    f.vertex(1, 10, 10, 5);
    f.vertex(2, 0, -10, 5);
    f.vertex(3, 20, -10, 5);
    // Bits 12 and up hold the count 4, and the low byte holds the end slot doubled, 8 / 2 = 4, so
    // loading starts at slot 4 - 4 = 0.
    f.cmd(0x01004008, 0x01000000);  // four vertices from segment 1
    f.triangle(0, 1, 2);
    // Two triangles in one command, (1, 3, 2) and (3, 2, 0). Slots are stored doubled, hence the
    // shifts of 17, 9 and 1 where the byte fields begin at 16, 8 and 0.
    f.cmd(0x06000000 | (1u << 17) | (3u << 9) | (2u << 1), (3u << 17) | (2u << 9) | (0u << 1));
    // Changing the colour image closes the first framebuffer pair, so the next triangle starts a
    // new pair and a new draw although its vertices and matrices are the same.
    f.cmd(0xFF100000 | (320 - 1), SecondColorImage);
    f.triangle(2, 3, 1);
    f.run();
    f.state->flush();

    Workload& w = f.workload();
    ASSERT_EQ(w.fbPairCount, 2u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, DrawFixture::ColorImage);
    EXPECT_EQ(w.fbPairs[1].colorAddress, SecondColorImage);
    EXPECT_EQ(w.fbPairs[0].depthAddress, DrawFixture::DepthImage);
    // Two pairs exist but only the one left behind by the image change counts as submitted.
    EXPECT_EQ(w.submittedFbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::ColorImageChanged));
    ASSERT_EQ(w.fbPairs[0].projectionCount, 1u);
    ASSERT_EQ(w.fbPairs[1].projectionCount, 1u);
    EXPECT_EQ(w.fbPairs[0].projections[0].type, ProjectionType::Orthographic);
    // The list's own matrices and viewport land at index 1, because each of those arrays already
    // has an entry 0. This is also why their sizes are 2 below.
    EXPECT_EQ(w.fbPairs[1].projections[0].transformsIndex, 1u);
    ASSERT_EQ(w.fbPairs[0].projections[0].drawCount, 1);
    ASSERT_EQ(w.fbPairs[1].projections[0].drawCount, 1);
    const DrawCall& first = w.fbPairs[0].projections[0].drawCalls[0];
    const DrawCall& second = w.fbPairs[1].projections[0].drawCalls[0];
    EXPECT_EQ(first.triangleCount, 3u);
    EXPECT_EQ(second.triangleCount, 1u);
    EXPECT_EQ(first.otherModeL, 0x30u);
    EXPECT_EQ(first.otherModeH, 0u);
    EXPECT_EQ(first.minWorldIndex, 1u);
    EXPECT_EQ(first.maxWorldIndex, 1u);
    EXPECT_EQ(second.instanceIndex, 1u);
    EXPECT_TRUE(w.fbPairs[0].depthRead && w.fbPairs[0].depthWrite);
    EXPECT_EQ(f.state->rdp->textureImage.address, TextureImage);

    const DrawData& d = w.drawData;
    // Four vertices were loaded once, and the second draw reuses them without adding more.
    EXPECT_EQ(d.worldIndices.size(), 4u);
    const std::vector<uint32_t> faces = {0, 1, 2, 1, 3, 2, 3, 2, 0, 2, 3, 1};
    EXPECT_EQ(d.faceIndices, faces);
    EXPECT_EQ(d.viewProjTransforms.size(), 2u);
    EXPECT_EQ(d.worldTransforms.size(), 2u);
    EXPECT_EQ(d.viewports.size(), 2u);
    EXPECT_EQ(d.viewports[1].translate, (float3{160, 120, 0.5f}));
    // Vertex 3 is (20, -10, 5): x is 160 + 20, y is flipped to 120 + 10, and z is scaled and moved
    // by 0.5.
    EXPECT_EQ(d.screenPositions[3], (float4{180, 130, 5 * 0.5f + 0.5f, 0}));
    // In quarter pixels: x runs from 150 to 180 and y from 110 to 130, and each is multiplied by
    // 4.
    EXPECT_EQ(w.fbPairs[0].drawRect, (FixedRect{600, 440, 720, 520}));
}

// Each triangle takes two slots from a byte of w1 and the third from a nibble of w0, lowest first.
// With w0 ending in 0321 and w1 0x00210000 that gives (0, 0, 1), (0, 0, 2) and (1, 2, 3). A
// triangle whose three slots are all 0 counts as unused and is skipped, while (0, 0, 1) is kept.
TEST(CommandTables, FourTriangleCommandOfVariantsAAndB) {
    struct Case {
        uint32_t w0, w1;
        std::vector<uint32_t> faces;
    };
    const Case cases[] = {
        {0xB1000003, 0x00000021, {1, 2, 3}},
        {0xB1000321, 0x00210000, {0, 0, 1, 0, 0, 2, 1, 2, 3}},
        {0xB1000000, 0x00000000, {}},
    };
    for (GBIUcode family : {GBIUcode::F3DVariantA, GBIUcode::F3DVariantB}) {
        for (const Case& c : cases) {
            DrawFixture f(family);
            f.cmd(0xFF100000 | (320 - 1), DrawFixture::ColorImage);
            f.cmd(0x01000003, DrawFixture::MatrixAddress);
            f.cmd(0x04300000, DrawFixture::VertexAddress);  // four vertices into slots 0-3
            f.cmd(c.w0, c.w1);
            f.cmd(0xB8000000, 0);
            f.runList(DrawFixture::ListAddress);
            EXPECT_EQ(f.data().faceIndices, c.faces) << std::hex << c.w0 << " " << c.w1;
        }
    }
}

// The colour commands act as probes: one that was swallowed as data leaves its colour at zero, and
// one that ran leaves its low byte in the alpha.
TEST(CommandTables, F3DMoveMemoryAndMoveWord) {
    DrawFixture f(GBIUcode::F3D);
    f.cmd(0x039E0000, DrawFixture::MatrixAddress);  // forced matrix: three data commands follow
    f.cmd(0xFB000000, 0x11);
    f.cmd(0xFB000000, 0x22);
    f.cmd(0xFB000000, 0x33);
    f.cmd(0xF9000000, 0x44);
    f.cmd(0x03960000, DrawFixture::MatrixAddress);  // nothing, one command
    f.cmd(0xF8000000, 0x55);
    f.cmd(0xBC00040A, 0x11223344);  // move word 10, offset 4: nothing
    // Lights are 32 bytes apart in this family's move-word offsets, so 32 / 32 selects light 1.
    // The word lands at byte 4 of the light, as the check below shows.
    f.cmd(0xBC00200A, 0x55667788);  // offset 32: light 1
    f.cmd(0xBD000000, 1);           // pop with w1 not 0: nothing
    f.cmd(0xB8000000, 0);
    f.runList(DrawFixture::ListAddress);
    RSP& rsp = *f.state->rsp;
    EXPECT_TRUE(rsp.modelViewProjForced);
    EXPECT_EQ(f.state->rdp->envColorStack[1], float4{});
    EXPECT_FLOAT_EQ(f.state->rdp->blendColorStack[1].w, 0x44 / 255.0f);
    EXPECT_FLOAT_EQ(f.state->rdp->fogColorStack[1].w, 0x55 / 255.0f);
    uint32_t color;
    std::memcpy(&color, rsp.lights[0], 4);
    EXPECT_EQ(color, 0u);
    std::memcpy(&color, rsp.lights[1] + 4, 4);
    EXPECT_EQ(color, 0x55667788u);
}

TEST(CommandTables, F3DEX2EncodingsAndLightIndexMends) {
    DrawFixture f;
    RSP& rsp = *f.state->rsp;
    // Other mode: 0xE2 with length 1 at shift 0.
    f.cmd(0xEF000000, 0xFFFFFFFF);
    // The position byte 0x1F with length 1 gives shift 32 - 31 - 1 = 0, so only bit 0 is cleared
    // and the word becomes 0xFFFFFFFE.
    f.cmd(0xE2001F00, 0);
    // 0xDA: wire push bit 0 pushes.
    f.cmd(0xDA380002, DrawFixture::MatrixAddress);
    f.cmd(0xDA380003, DrawFixture::MatrixAddress);
    // Look-at y from offset 24 (w0 bits 8-15 = 3), light 0 from offset 48 (6).
    f.ram.byte(DrawFixture::LightAddress + 8, 0);
    f.ram.byte(DrawFixture::LightAddress + 9, 0);
    // The direction (0, 0, 100) is normalised when loaded, so the z component is expected to be
    // exactly 1.
    f.ram.byte(DrawFixture::LightAddress + 10, 100);
    f.ram.byte(DrawFixture::LightAddress, 0xAB);
    f.cmd(0xDC08030A, DrawFixture::LightAddress);
    // The offset field counts units of 8 bytes, so 6 means 48. Entries are 24 bytes and the first
    // two are the look-at vectors, which makes entry 2 light 0.
    f.cmd(0xDC08060A, DrawFixture::LightAddress);
    // Light 1 by move word offsets 24 and 28.
    f.cmd(0xDB0A0018, 0x01020304);
    f.cmd(0xDB0A001C, 0x05060708);
    // Out of range: count clamps, indices above 7 are ignored.
    f.cmd(0xDB020000, 24 * 300);
    // Light 257 would become light 1 if its index were cut to eight bits, so light 1 is the one
    // inspected afterwards.
    f.cmd(0xDB0A0000 | (24 * 257), 0xDEADBEEF);
    // 240 / 24 is entry 10, and less the two look-at entries that is light 8, one past the last
    // valid light.
    f.cmd(0xDC081E0A, DrawFixture::LightAddress);  // offset 240: light 8
    f.run();
    EXPECT_EQ(rsp.otherModeStack[0].low, 0xFFFFFFFEu);
    EXPECT_EQ(rsp.modelViewCount, 2);
    EXPECT_EQ(rsp.lookAtY[2], 1.0f);
    // Bytes are stored reversed within each 32-bit word, so the light's byte 0 is found at index
    // 3. That order is what lets whole words be copied out and compared below.
    EXPECT_EQ(rsp.lights[0][0 ^ 3], 0xAB);
    uint32_t color;
    std::memcpy(&color, rsp.lights[1], 4);
    EXPECT_EQ(color, 0x05060708u);
    EXPECT_EQ(rsp.numLights, 7);
    std::memcpy(&color, rsp.lights[1 + 0], 4);
    EXPECT_NE(color, 0xDEADBEEFu);
    // A shift above the word is clamped to 0.
    f.cmd(0xE2002000, 0);
    f.run();
    EXPECT_EQ(rsp.otherModeStack[0].low, 0xFFFFFFFEu);
}

// Loading a matrix marks the combined matrix as changed. The 0xD5 command clears that mark only
// when the table's hVariant flag is set and otherwise has no effect on it.
TEST(CommandTables, CombinedMatrixOnlyForTheHVariants) {
    for (uint8_t hVariant : {0, 1}) {
        DrawFixture f;
        f.table->flags.hVariant = hVariant;
        f.cmd(0xDA380003, DrawFixture::MatrixAddress);
        f.cmd(0xD5000001, 0);
        f.run();
        EXPECT_EQ(f.state->rsp->modelViewProjChanged, hVariant == 0);
    }
}

TEST(CommandTables, F3DZEX2BranchesOnWAndL3DEX2MatchesF3DEX2) {
    DrawFixture f(GBIUcode::F3DZEX2);
    f.setup();
    f.vertex(0, 0, 0, 0);
    f.loadVertices(1);
    f.ram.command(0x3000, 0xFB000000, 0x99);
    f.ram.command(0x3008, 0xDF000000, 0);
    // Stores the branch target; the 0x04 command that follows carries only the vertex and the w
    // limit, so it depends on this one coming first.
    f.cmd(0xE1000000, 0x3000);
    f.cmd(0x04000000, 2);  // w 1 below 2: branches
    f.run();
    EXPECT_FLOAT_EQ(f.state->rdp->envColorStack[1].w, 0x99 / 255.0f);

    GBIManager manager;
    GBITable& l3dex2 = manager.setupTable(GBIUcode::L3DEX2);
    GBITable& f3dex2 = manager.setupTable(GBIUcode::F3DEX2);
    // The two families must share each handler, including the empty entries, so a handler changed
    // for one has to be changed for the other.
    for (uint32_t op = 0; op < 256; op++) {
        EXPECT_EQ(l3dex2.functions[op], f3dex2.functions[op]) << op;
    }
    EXPECT_EQ(f3dex2.constants.at(ConstantCullBoth), 0x600);
    EXPECT_EQ(manager.setupTable(GBIUcode::F3DEX).constants.at(ConstantMtxPush), 4);
}

// Runs one extended command followed by an env-colour and a blend-colour
// command; the data it consumes never runs as commands.
uint32_t consumedBy(uint32_t index) {
    // A new fixture for each call keeps both colours at zero until a probe runs, whatever state
    // the tested command leaves behind.
    DrawFixture f;
    // Sub-command 1 in the top four bits turns on extended commands and assigns them opcode 0x30;
    // without it the next command would not be read as one.
    f.cmd(0xE0564944, (1u << 28) | 0x30);
    f.cmd(0x30000000 | index, 0);
    f.cmd(0xFB000000, 0x11);
    f.cmd(0xF9000000, 0x22);
    f.run();
    const RDP& rdp = *f.state->rdp;
    // Reads the entry at the current depth instead of a fixed one, so the probe is found wherever
    // the top of the stack is.
    const bool env = rdp.envColorStack[rdp.envColorDepth].w != 0.0f;
    const bool blend = rdp.blendColorStack[rdp.blendColorDepth].w != 0.0f;
    // The environment probe comes first, so if it ran nothing was swallowed. If neither ran, the
    // command took at least both probes, so 3 really means three or more.
    return env ? 1 : (blend ? 2 : 3);
}

TEST(ExtendedCommands, EachCommandConsumesItsDataWords) {
    // The count includes the command itself, so 3 means two data commands follow. An index with
    // the wrong length would make the interpreter run its data as commands.
    for (uint32_t index = 0; index <= 47; index++) {
        uint32_t expected = 1;
        if (index == 2 || index == 8) {
            expected = 3;
        } else if ((index >= 3 && index <= 7) || index == 12 || index == 19 || index == 20) {
            expected = 2;
        }
        EXPECT_EQ(consumedBy(index), expected) << index;
    }
}

// The top four bits of the second word pick the sub-command and the rest is its argument.
TEST(ExtendedCommands, ControlRequests) {
    DrawFixture f;
    // Another magic: a plain no-op.
    f.cmd(0xE0564945, (1u << 28) | 0x30);
    f.run();
    EXPECT_EQ(f.interpreter.extendedOpcode, 0u);
    f.cmd(0xE0564944, (1u << 28) | 0x30);
    f.run();
    EXPECT_EQ(f.interpreter.extendedOpcode, 0x30u);
    // 0x100 does not fit in an opcode byte, so the request turns extended commands off instead of
    // selecting a cut-off opcode.
    f.cmd(0xE0564944, (1u << 28) | 0x100);
    f.run();
    EXPECT_EQ(f.interpreter.extendedOpcode, 0u);

    // Sub-command 0 writes 1 inside RDRAM and nothing outside it.
    f.cmd(0xE0564944, 0x3000);
    // Has the same form as the request before it but an address beyond RDRAM, and the list must
    // still run to its end.
    f.cmd(0xE0564944, 0x0FFFFFF8);
    f.run();
    EXPECT_EQ(f.ram.word(0x3000), 1u);

    // Sub-command 3 calls; the called list's end returns after the request.
    f.ram.command(0x3800, 0xFB000000, 0x10);
    f.ram.command(0x3808, 0xDF000000, 0);
    f.cmd(0xE0564944, (3u << 28) | 0x3800);
    f.cmd(0xF9000000, 0x20);
    f.run();
    EXPECT_FLOAT_EQ(f.state->rdp->envColorStack[1].w, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(f.state->rdp->blendColorStack[1].w, 0x20 / 255.0f);
}

TEST(ExtendedCommands, OriginsStacksAndSettings) {
    DrawFixture f;
    f.setup();
    f.cmd(0xE0564944, (1u << 28) | 0x30);
    f.cmd(0x30000003, (0x80u << 12) | 0x80u);  // fill rectangle, both origins at half the width
    f.cmd((0u << 16) | 0u, (40u << 16) | 40u);
    f.cmd(0x30000027, 0);                       // push primitive colour
    f.primColor(0xFF);
    f.cmd(0x30000028, 0);                       // pop primitive colour
    f.cmd(0x3000002B, 2048);                    // dither noise 2.0
    f.cmd(0x30000009, 30);
    f.run();
    // An origin of 0x400 stands for the right edge, 1280 quarter pixels, so 0x80 lies at 1280 *
    // 128 / 1024 = 160. The offsets 0 and 40 are added to that, which gives 160 and 200.
    EXPECT_EQ(f.state->drawCall.rect, (FixedRect{160, 0, 200, 40}));
    EXPECT_EQ(f.state->drawCall.rectLeftOrigin, 0x80u);
    // The push and the pop balance, so the depth is back at the single base entry.
    EXPECT_EQ(f.state->rdp->primColorDepth, 1);
    // The strength is fixed point with ten fraction bits: 2048 / 1024 = 2.0.
    EXPECT_EQ(f.state->ditherNoiseStrength, 2.0f);
    EXPECT_EQ(f.state->gameFrameRateOverride, 30u);
}

}  // namespace

namespace {

// Starting and ending the test each add a draw of their own, with modes 1 and 2, so two triangles
// turn into four draws. These extra draws also keep the two otherwise identical triangles from
// joining into one.
TEST(ExtendedCommands, VertexDepthTestBracketsDrawsAndVerticesCarryVelocity) {
    DrawFixture f;
    f.setup();
    f.vertex(0, -10, 10, 0);
    f.vertex(1, 10, 10, 0);
    f.vertex(2, 0, -10, 0);
    f.loadVertices(3);
    f.cmd(0xE0564944, (1u << 28) | 0x30);
    f.cmd(0x3000000A, 1);  // test vertex slot 1
    f.triangle(0, 1, 2);
    f.cmd(0x3000000B, 0);  // end of the test
    f.triangle(0, 1, 2);
    f.run();
    // The draws are read from the workload, so the last open one has to be flushed first.
    f.state->flush();
    const Projection& p = f.workload().fbPairs[0].projections[0];
    ASSERT_EQ(p.drawCount, 4);
    EXPECT_EQ(p.drawCalls[0].vertexTestZMode, 1u);
    EXPECT_EQ(p.drawCalls[0].vertexTestZIndex, 1u);
    EXPECT_EQ(p.drawCalls[1].vertexTestZMode, 0u);
    EXPECT_EQ(p.drawCalls[2].vertexTestZMode, 2u);
    EXPECT_EQ(p.drawCalls[3].vertexTestZMode, 0u);
    // The draw between the two is counted for the depth test's index output.
    EXPECT_EQ(f.workload().outputIndexCount, 3u);
    EXPECT_FALSE(f.state->vertexTestZActive);

    // 24-byte vertices: position, then the previous position at 16.
    DrawFixture v;
    v.setup();
    const uint32_t at = 0xA000;
    v.ram.half(at, uint16_t(int16_t(5)));
    v.ram.half(at + 2, uint16_t(int16_t(-7)));
    v.ram.half(at + 4, 100);
    v.ram.half(at + 16, 2);
    v.ram.half(at + 18, 3);
    v.ram.half(at + 20, uint16_t(int16_t(-100)));
    v.cmd(0xE0564944, (1u << 28) | 0x30);
    // The count sits in bits 8 and up and the slot in the low byte; the address follows in the
    // second word of the next command.
    v.cmd(0x30000014, (1u << 8) | 4u);  // one vertex into slot 4
    v.cmd(0, at);
    v.run();
    const DrawData& d = v.data();
    ASSERT_EQ(d.vertexVelocities.size(), 3u);
    // Velocity is the current position minus the previous one: 5 - 2 = 3, -7 - 3 = -10 and 100 +
    // 100 = 200.
    EXPECT_EQ(d.vertexVelocities[0], 3);
    EXPECT_EQ(d.vertexVelocities[1], -10);
    EXPECT_EQ(d.vertexVelocities[2], 200);
    EXPECT_EQ(d.vertexPositions[1], -7);
    // Slot 4 refers to entry 0 of the vertex arrays, since slots hold indices into them and this
    // is the first vertex loaded.
    EXPECT_EQ(v.state->rsp->vertexIndices[4], 0u);
}

TEST(CommandTables, IndexedColourVerticesTakeTheirColourFromTheTable) {
    DrawFixture f(GBIUcode::F3DVariantB);
    const uint32_t records = 0xA004;  // 4-byte aligned is enough
    const uint32_t colors = 0xB000;
    f.ram.half(records, 12);
    f.ram.half(records + 2, uint16_t(int16_t(-3)));
    f.ram.byte(records + 7, 5);  // colour at table + 5
    f.ram.half(records + 8, 64);
    for (uint32_t k = 0; k < 4; k++) {
        // The colour starts at table offset 5, which is not a multiple of 4, so it has to be
        // fetched byte by byte and not as an aligned word.
        f.ram.byte(colors + 5 + k, uint8_t(0xA0 + k));
    }
    // Sets the base of the colour table. It has to come before the vertex load, which resolves the
    // offset in each record against it.
    f.cmd(0x07000000, colors);
    f.cmd(0x04000000, records);  // one vertex into slot 0
    f.cmd(0xB8000000, 0);
    f.runList(DrawFixture::ListAddress);
    const DrawData& d = f.data();
    ASSERT_EQ(d.vertexColors.size(), 4u);
    EXPECT_EQ(d.vertexPositions[0], 12);
    EXPECT_EQ(d.vertexPositions[1], -3);
    EXPECT_EQ(d.vertexColors[0], 0xA0);
    EXPECT_EQ(d.vertexColors[3], 0xA3);
}

}  // namespace

namespace {

// An opcode counts as handled when its table entry is not null, so a handler that does nothing is
// still included.
std::set<uint32_t> handledOpcodes(const GBITable& table) {
    std::set<uint32_t> opcodes;
    for (uint32_t op = 0; op < 256; op++) {
        if (table.functions[op] != nullptr) {
            opcodes.insert(op);
        }
    }
    return opcodes;
}

// Compares complete sets, so an opcode added to a family by accident fails just like a missing
// one. Adding a handler on purpose means updating the lists here.
TEST(CommandTables, EveryFamilyHasExactlyItsOpcodesAndConstants) {
    const std::set<uint32_t> rdp = {0x00, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    // Works on a copy of the shared RDP opcodes, adding first and then removing, so the shared set
    // stays the same for the next family.
    auto with = [&](std::initializer_list<uint32_t> added, std::initializer_list<uint32_t> removed = {}) {
        std::set<uint32_t> s = rdp;
        s.insert(added);
        for (uint32_t op : removed) {
            s.erase(op);
        }
        return s;
    };
    const std::initializer_list<uint32_t> f3d = {0x01, 0x03, 0x04, 0x06, 0x09, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                                                 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0};
    const std::initializer_list<uint32_t> f3dex2 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xD5, 0xD6, 0xD7,
                                                    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2,
                                                    0xE3, 0xF1};
    // Variant C is the only family that loses an opcode from the common list: it has no 0xB4.
    std::set<uint32_t> variantA = with(f3d), variantB = with(f3d), variantC = with(f3d, {0xB4}), ex = with(f3d);
    variantA.insert(0xB1);
    variantB.insert({0x07, 0xB1});
    variantC.insert({0xB1, 0xB2});
    ex.insert({0xAF, 0xB0, 0xB1, 0xB2});
    struct Case {
        GBIUcode family;
        std::set<uint32_t> opcodes;
        bool f3dConstants;
    };
    const Case cases[] = {
        {GBIUcode::F3D, with(f3d), true},          {GBIUcode::F3DVariantA, variantA, true},
        {GBIUcode::F3DVariantB, variantB, true},   {GBIUcode::F3DVariantC, variantC, true},
        {GBIUcode::F3DEX, ex, true},               {GBIUcode::F3DEX2, with(f3dex2), false},
        {GBIUcode::F3DZEX2, with(f3dex2), false},  {GBIUcode::L3DEX2, with(f3dex2), false},
    };
    // The keys are constant identifiers and the values what the family uses on the wire. The same
    // key can differ widely: key 10 is 0x3000 here and 0x600 in the newer families.
    const std::map<int, int> f3dValues = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 4},
                                          {6, 2}, {7, 0x200}, {8, 0x1000}, {9, 0x2000}, {10, 0x3000}};
    const std::map<int, int> f3dex2Values = {{0, 0}, {1, 4}, {2, 0}, {3, 2}, {4, 0}, {5, 1},
                                             {6, 0}, {7, 0x200000}, {8, 0x200}, {9, 0x400}, {10, 0x600}};
    for (const Case& c : cases) {
        // A new manager for each family keeps entries of one table from showing up in the next.
        GBIManager manager;
        const GBITable& table = manager.setupTable(c.family);
        EXPECT_EQ(handledOpcodes(table), c.opcodes) << uint32_t(c.family);
        // Copied into an ordered map so that the comparison does not depend on how the table
        // stores its constants.
        const std::map<int, int> constants(table.constants.begin(), table.constants.end());
        EXPECT_EQ(constants, c.f3dConstants ? f3dValues : f3dex2Values) << uint32_t(c.family);
        const bool f3dReset = c.family != GBIUcode::F3DEX2 && c.family != GBIUcode::F3DZEX2 &&
                              c.family != GBIUcode::L3DEX2;
        EXPECT_EQ(table.resetFunction != nullptr, f3dReset) << uint32_t(c.family);
        EXPECT_EQ(table.loadFunction != nullptr, c.family == GBIUcode::F3DEX) << uint32_t(c.family);
    }
}

}  // namespace

namespace {

// The 0xB4 command supplies the data address and 0xAF then starts the load, so their order
// matters. Nothing at these addresses matches a known microcode, which leaves no active table to
// decode the commands after it.
TEST(CommandTables, AMidListLoadOfAnUnknownMicrocodeEndsTheList) {
    DrawFixture f(GBIUcode::F3DEX);
    f.cmd(0xB4000000, 0x30000);  // data segment of the unknown microcode
    f.cmd(0xAF000000, 0x31000);
    f.cmd(0xFB000000, 0x11);
    f.cmd(0xB8000000, 0);
    // Keeps whatever the failed load prints out of the test output; the captured text is dropped.
    testing::internal::CaptureStderr();
    f.runList(DrawFixture::ListAddress);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.interpreter.activeTable, nullptr);
    EXPECT_EQ(f.state->rdp->envColorStack[1], float4{});
}

}  // namespace

namespace {

TEST(ExtendedCommands, TextureRectangleAndScissorWithOrigins) {
    DrawFixture f;
    f.setup();
    f.cmd(0xE0564944, (1u << 28) | 0x30);
    // Scissor origin: offsets 0, bounds (0, 0)-(100, 100); then a plain scissor.
    f.cmd(0x30000008, (0x800u << 12) | 0x800u);
    f.cmd(0, 0);
    f.cmd(0, (100u << 16) | 100u);
    // Asks for the full 320 x 240 area, yet the scissor is expected to stay at 100, so the bounds
    // set before it still limit later plain scissors.
    f.cmd(0xED000000, (320u * 4 << 12) | (240u * 4));
    // Texture rectangle 16 x 8 anchored at the right edge (origin 0x400), flipped.
    const uint32_t flip = 1u << 27;
    // The flip flag is bit 27, the left and right origins start at bits 15 and 3, and the tile
    // number is in the low bits.
    f.cmd(0x30000002, flip | (0x400u << 15) | (0x400u << 3) | 1u);
    // Each word holds x in its upper half and y in its lower. The left offset -64 from the right
    // edge gives 1280 - 64 = 1216, and the right offset 0 gives 1280.
    f.cmd((uint32_t(uint16_t(-64)) << 16) | 0u, (0u << 16) | 32u);
    f.cmd(0, 0x04000400);
    f.run();
    EXPECT_EQ(f.state->rdp->scissorStack[1], (FixedRect{0, 0, 100, 100}));
    const DrawCall& d = f.state->drawCall;
    EXPECT_EQ(d.rect, (FixedRect{1216, 0, 1280, 32}));
    EXPECT_EQ(d.rectLeftOrigin, 0x400u);
    EXPECT_EQ(d.textureTile, 1u);
    const std::vector<float>& tc = f.data().rdpTriangleTexcoords;
    ASSERT_EQ(tc.size(), 12u);
    // Flipping swaps the axes: s advances along the 8-pixel height and t along the 16-pixel width,
    // so the fourth vertex has (8, 16) where an unflipped rectangle would have (16, 8).
    EXPECT_FLOAT_EQ(tc[6], 8.0f);
    EXPECT_FLOAT_EQ(tc[7], 16.0f);
}

}  // namespace
