// The full sync: what it asks of the GPU and in which order, the frames it
// hands on, the render flags, the blender analysis, the tile analysis, the
// materials and the per-frame settings it puts back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_end_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "shaders/raster_shader.hpp"

using namespace Vidra;
using vidra_test::FrameEndFixture;

namespace {

// The cycle type is one two-bit field at bits 20 and 21 of the other-mode high word, so these are
// values of that field and not flags to be combined. OneCycle is zero and adds no bits; it is
// written out to make the case readable.
constexpr uint32_t OneCycle = 0u << 20;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t FillCycle = 3u << 20;
// Bit 14 belongs to the low word. It lies below the selectors that blender() places in bits 16 to
// 31, so the two can be or-ed without touching each other.
constexpr uint32_t ForceBlend = 1u << 14;

// Blender selectors of both cycles in the other-mode low word.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                 uint32_t b1) {
    // The arguments come cycle by cycle, but the bits interleave: each nibble holds the cycle 0
    // selector in its upper two bits and the cycle 1 selector in its lower two. blender(0, 0, 1,
    // 0, 0, 0, 1, 0) sets m0 at bit 22 and m1 at bit 20, which gives 0x00500000. Nothing is
    // masked, so a selector above 3 would spill into its neighbour.
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t otherMode(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

// The operations on the worker's list and queue, and the uploaders' copies, in order.
std::vector<std::string> gpuOrder(const test_support::RenderCallLog& log) {
    std::vector<std::string> ops;
    for (const auto& call : log.calls()) {
        if (call.op == "begin" || call.op == "end" || call.op == "barriers" || call.op == "copyBufferRegion" ||
            call.op == "executeCommandLists" || call.op == "waitForCommandFence") {
            // Runs of the same operation collapse into one entry, so a test fixes the order and
            // not how many buffers were copied. Calls outside the list above are skipped before
            // this check and therefore do not split a run: copy, other call, copy still yields one
            // copy.
            if (ops.empty() || ops.back() != call.op) ops.push_back(call.op);
        }
    }
    return ops;
}

TEST(FullSync, UploadsRecordsExecutesAndHandsTheFrameOn) {
    FrameEndFixture f;
    f.pair();
    DrawCall base;
    // The two halves differ so that a swap would show: the low 32 bits must arrive in ccL as
    // 0xFFFFFFFF and the high 32 bits in ccH as 0x00FFFFFF.
    base.colorCombiner = 0x00FFFFFF'FFFFFFFFull;
    base.otherModeH = OneCycle;
    f.draw(ProjectionType::Perspective, base);
    DrawCall fill;
    fill.otherModeH = FillCycle;
    f.draw(ProjectionType::Rectangle, fill);
    // Six indices match the two triangles that draw() gives a call whose triangle count was left
    // at zero.
    f.workload().drawData.faceIndices.assign(6, 0);
    f.state->frameCounter = 7;

    f.state->fullSync();

    // The fixture clears the log at the end of its constructor, so what is listed here comes from
    // the sync alone. The copies sit between two groups of barriers, the list is closed before it
    // is executed, and the fence is waited on last.
    EXPECT_EQ(gpuOrder(f.log), (std::vector<std::string>{"begin", "barriers", "copyBufferRegion", "barriers", "end",
                                                        "executeCommandLists", "waitForCommandFence"}));
    EXPECT_EQ(f.workloadQueue.writeCursor, 1);
    // Has to be looked up after the sync: from then on workload() names the next frame's workload,
    // while submitted() finds the one just handed on.
    Workload& w = f.submitted();
    EXPECT_EQ(w.workloadId, 1u);
    EXPECT_EQ(f.state->workloadId, 1u);
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::ProcessedAllDisplayLists));
    // Descriptions, RDP parameters and materials get one entry per draw, the fill draw included,
    // so a draw's index is the same in all three lists. The shader request below is where the two
    // draws part ways.
    ASSERT_EQ(w.drawData.shaderDescriptions.size(), 2u);
    EXPECT_EQ(w.drawData.rdpParams.size(), 2u);
    EXPECT_EQ(w.drawData.drawMaterials.size(), 2u);
    // The fill draw gets no specialised shader.
    ASSERT_EQ(f.shaderCache.requestQueue.size(), 1u);
    EXPECT_EQ(f.shaderCache.requestQueue[0], w.drawData.shaderDescriptions[0]);
    EXPECT_EQ(w.drawData.shaderDescriptions[0].ccL, 0xFFFFFFFFu);
    EXPECT_EQ(w.drawData.shaderDescriptions[0].ccH, 0x00FFFFFFu);
    // Both transform lists went through the transform uploader, 64-byte elements.
    const auto& transforms = f.transformsUploader.submitted();
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0].target, &w.drawBuffers[Workload::BufferViewProjTransforms]);
    EXPECT_EQ(transforms[1].target, &w.drawBuffers[Workload::BufferWorldTransforms]);
    EXPECT_EQ(transforms[0].stride, 64u);
    EXPECT_EQ(transforms[0].end, 1u);
    // The next workload begins with the frame counter before it advances.
    EXPECT_EQ(f.workload().frameCounter, 7u);
    EXPECT_EQ(f.workload().fbPairCount, 0u);
    EXPECT_EQ(f.state->frameCounter, 8u);
}

// Perspective draws count their starts in faceIndices, while triangle and rectangle draws share a
// second count for raw indices. Each triangle advances its count by three.
TEST(FullSync, IndexStartsCountPerKindOfProjection) {
    FrameEndFixture f;
    f.pair();
    DrawCall three;
    three.triangleCount = 3;
    f.draw(ProjectionType::Perspective, three);
    // Same type as the draw before, so draw() adds it to the existing projection instead of
    // opening a new one. That is why it is found as drawCalls[1] of projections[0] below.
    f.draw(ProjectionType::Perspective);
    f.draw(ProjectionType::Triangle, three);
    f.draw(ProjectionType::Rectangle);
    f.state->fullSync();
    const FramebufferPair& p = f.submitted().fbPairs[0];
    EXPECT_EQ(p.projections[0].drawCalls[0].faceIndicesStart, 0u);
    // Three triangles of the first draw times three indices give 9.
    EXPECT_EQ(p.projections[0].drawCalls[1].faceIndicesStart, 9u);
    EXPECT_EQ(p.projections[1].drawCalls[0].rawIndicesStart, 0u);
    // The rectangle continues after the raw triangle draw's 3 * 3 = 9 indices although it lies in
    // another projection. The perspective draws' indices do not enter this count.
    EXPECT_EQ(p.projections[2].drawCalls[0].rawIndicesStart, 9u);
    EXPECT_TRUE(p.projections[0].drawCalls[0].interpolationEnabled);
}

TEST(FullSync, PairsOnlyForPendingOperations) {
    {
        // pair() is deliberately not called in this test, so a pair in the submitted workload can
        // come from nowhere but the sync.
        FrameEndFixture f;
        f.state->fullSync();
        EXPECT_EQ(f.submitted().fbPairCount, 0u) << "no draw and nothing pending gives no pair";
    }
    {
        FrameEndFixture f;
        // With no draw to take the images from, the pair made for the pending work must describe
        // the colour and depth images currently set in the RDP. Size 3, width 640 and both
        // addresses are checked for that below.
        f.state->rdp->setColorImage(0, 3, 640, 0x200000);
        f.state->rdp->setDepthImage(0x180000);
        FramebufferOperation op;
        op.type = FramebufferOperationType::WriteChanges;
        f.state->pendingFramebufferOperations = {op};
        f.state->pendingDiscardedFramebuffers = {0x1000};
        f.state->fullSync();
        const Workload& w = f.submitted();
        ASSERT_EQ(w.fbPairCount, 1u);
        const FramebufferPair& p = w.fbPairs[0];
        EXPECT_EQ(p.colorAddress, 0x200000u);
        EXPECT_EQ(p.colorSiz, 3);
        EXPECT_EQ(p.colorWidth, 640);
        EXPECT_EQ(p.depthAddress, 0x180000u);
        ASSERT_EQ(p.startOperations.size(), 1u);
        EXPECT_EQ(p.startOperations[0].type, FramebufferOperationType::WriteChanges);
        EXPECT_EQ(p.discardAddresses, std::vector<uint32_t>{0x1000});
        // The list is emptied once its operations have moved to the pair; left filled, they would
        // be attached again in the next frame.
        EXPECT_TRUE(f.state->pendingFramebufferOperations.empty());
    }
}

TEST(FullSync, RenderFlagsByTable) {
    namespace RF = RenderFlags;
    constexpr uint32_t TextureLOD = 1u << 16;
    // Each case compares just the flag bits in its mask, so a flag that another rule sets cannot
    // disturb it. The mask may also name bits expected to be clear, which is how the absence of a
    // flag is tested.
    struct Case {
        const char* name;
        ProjectionType type;
        UserConfiguration::Upscale2D upscale;
        DrawCall draw;
        std::vector<RDPTile> tiles;
        uint32_t mask;
        uint32_t expected;
    };
    // Texture steps are fixed point with ten fraction bits: 0x0400 is 1.0, 0x0800 is 2.0 and
    // 0xFC00 as a signed value is -1.0. The table therefore treats a mirrored rectangle as
    // unscaled too. Bit 0 of the extended flags asks for upscaling even with unit steps.
    auto rect = [](int16_t dsdx, int16_t dtdy, uint32_t extended = 0) {
        DrawCall d;
        d.dsdx = dsdx;
        d.dtdy = dtdy;
        d.extendedFlags = extended;
        return d;
    };
    // The cull and smooth bits are not fixed positions in the geometry mode; the draw carries the
    // masks to test it with. 0x3000 thus sets every bit of the cull mask, and 0x200000 the smooth
    // shading bit.
    auto geometry = [](uint32_t mode) {
        DrawCall d;
        d.geometryMode = mode;
        d.cullBothMask = 0x3000;
        d.shadingSmoothMask = 0x200000;
        return d;
    };
    auto lod = [](uint32_t tiles) {
        DrawCall d;
        d.otherModeH = TextureLOD | TwoCycle;
        d.tileCount = tiles;
        return d;
    };
    RDPTile a;
    a.cms = 1;
    a.cmt = 2;
    a.nativeSampler = 5;
    // b is copied from a and then changed in cmt alone, the smallest difference that must stop two
    // LOD tiles from being treated as alike. c differs from a in all three fields, so swapped or
    // repeated tiles become visible.
    RDPTile b = a;
    b.cmt = 0;
    RDPTile c;
    c.cms = 2;
    c.cmt = 1;
    c.nativeSampler = 9;
    // The fields that bake tile state into the shader flags. Tile 0 has cms at bit 9, cmt at bit
    // 11 and its sampler at bit 19; tile 1 has the same at bits 13, 15 and 23. With dynamicTiles
    // set instead, the cases expect all of these fields to be zero.
    const uint32_t tileBits = 0x3u << 9 | 0x3u << 11 | 0x3u << 13 | 0x3u << 15 | 0xFu << 19 | 0xFu << 23 | RF::dynamicTiles;
    using U = UserConfiguration::Upscale2D;
    // With LOD, tiles that differ force dynamicTiles, while without it two different tiles are
    // written to their own fields. For {a, c} that means 1, 2 and 5 in the fields of tile 0 and 2,
    // 1 and 9 in those of tile 1. A draw with one tile fills both sets from it, so the fields of
    // tile 1 never hold leftovers. Perspective and orthographic draws leave noDepthClip clear,
    // while rectangles and raw triangles set it and ignore the cull bits.
    const Case cases[] = {
        {"scaled-only unit steps", ProjectionType::Rectangle, U::ScaledOnly, rect(0x0400, int16_t(0xFC00)), {},
         RF::upscale2D | RF::rectangle, RF::rectangle},
        {"scaled-only double step", ProjectionType::Rectangle, U::ScaledOnly, rect(0x0800, 0x0400), {},
         RF::upscale2D, RF::upscale2D},
        {"scaled-only extended", ProjectionType::Rectangle, U::ScaledOnly, rect(0x0400, 0x0400, 1), {},
         RF::upscale2D, RF::upscale2D},
        {"original", ProjectionType::Rectangle, U::Original, rect(0x0800, 0x0400), {}, RF::upscale2D, 0},
        {"all", ProjectionType::Rectangle, U::All, rect(0x0400, 0x0400), {}, RF::upscale2D, RF::upscale2D},
        {"3D always upscales", ProjectionType::Perspective, U::Original, DrawCall{}, {}, RF::upscale2D,
         RF::upscale2D},
        {"cull both", ProjectionType::Perspective, U::All, geometry(0x3000), {},
         RF::noDepthClip | RF::culling | RF::smoothShading, RF::culling},
        {"smooth", ProjectionType::Orthographic, U::All, geometry(0x200000), {},
         RF::noDepthClip | RF::culling | RF::smoothShading, RF::smoothShading},
        {"rectangle never culls", ProjectionType::Rectangle, U::All, geometry(0x3000), {},
         RF::noDepthClip | RF::culling | RF::smoothShading, RF::noDepthClip | RF::smoothShading},
        {"raw triangles", ProjectionType::Triangle, U::All, geometry(0x3000), {},
         RF::noDepthClip | RF::culling | RF::smoothShading | RF::rectangle, RF::noDepthClip | RF::smoothShading},
        {"LOD tiles differ in cmt", ProjectionType::Perspective, U::All, lod(2), {a, b}, tileBits,
         RF::dynamicTiles},
        {"LOD tiles alike", ProjectionType::Perspective, U::All, lod(2), {a, a}, tileBits,
         1u << 9 | 2u << 11 | 5u << 19 | 1u << 13 | 2u << 15 | 5u << 23},
        {"two tiles without LOD", ProjectionType::Perspective, U::All, [] { DrawCall d; d.tileCount = 2; return d; }(),
         {a, c}, tileBits, 1u << 9 | 2u << 11 | 5u << 19 | 2u << 13 | 1u << 15 | 9u << 23},
        {"one tile repeats tile 0", ProjectionType::Perspective, U::All, [] { DrawCall d; d.tileCount = 1; return d; }(),
         {c}, tileBits, 2u << 9 | 1u << 11 | 9u << 19 | 2u << 13 | 1u << 15 | 9u << 23},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new fixture for each case keeps the description count at one and stops a setting from
        // carrying over to the next case.
        FrameEndFixture f;
        f.user.upscale2D = k.upscale;
        f.pair();
        DrawCall d = k.draw;
        if (!k.tiles.empty()) {
            // The index is taken before the tiles are appended, so it names the first of them. A
            // draw refers to its tiles as a start index and a count, hence they have to be
            // appended without others in between.
            d.tileIndex = uint32_t(f.workload().drawData.tileReferences.size());
            for (const RDPTile& t : k.tiles) f.tile(DrawCallTile{}, t);
        }
        f.draw(k.type, d);
        f.state->fullSync();
        ASSERT_EQ(f.submitted().drawData.shaderDescriptions.size(), 1u);
        EXPECT_EQ(f.submitted().drawData.shaderDescriptions[0].flags & k.mask, k.expected);
    }
}

// The extended flags hold a two-bit filter choice at bits 1 and 2 and the LOD scaling switch at
// bit 3. Choice 1 follows the draw's own bilinear setting, choice 2 turns linear filtering on
// regardless.
TEST(FullSync, FilteringLODScalingPrecisionAndSampleCountFlags) {
    namespace RF = RenderFlags;
    FrameEndFixture f;
    f.pair();
    DrawCall d;
    d.otherModeH = 0x2000;  // bilinear
    d.extendedFlags = 1u << 1;
    f.draw(ProjectionType::Perspective, d);
    // draw() stores a copy, so d can be changed and reused without altering the draws already laid
    // down.
    d.otherModeH = 0;
    f.draw(ProjectionType::Perspective, d);
    // The bilinear bit is still off from the previous draw, so linear filtering here can come from
    // choice 2 alone.
    d.extendedFlags = 2u << 1;
    f.draw(ProjectionType::Perspective, d);
    d.extendedFlags = 1u << 3;
    d.otherModeH = 1u << 16;
    f.draw(ProjectionType::Perspective, d);
    f.state->sampleCountIndex = 2;
    f.state->fullSync();
    const auto& descriptions = f.submitted().drawData.shaderDescriptions;
    ASSERT_EQ(descriptions.size(), 4u);
    EXPECT_TRUE(descriptions[0].flags & RF::linearFiltering) << "extended 1 with bilinear";
    EXPECT_FALSE(descriptions[1].flags & RF::linearFiltering) << "extended 1 without bilinear";
    EXPECT_TRUE(descriptions[2].flags & RF::linearFiltering) << "extended 2";
    EXPECT_TRUE(descriptions[3].flags & RF::scaleLOD);
    EXPECT_FALSE(descriptions[2].flags & RF::scaleLOD);
    for (const ShaderDescription& s : descriptions) {
        // The sample count index fills the top two bits of the flags: index 2 becomes 2 << 30. It
        // is a setting of the whole frame, so all four descriptions carry it.
        EXPECT_EQ(s.flags >> 30, 2u);
        EXPECT_FALSE(s.flags & RF::highPrecisionColor);
    }
}

TEST(FullSync, TileFlagsMarkBeyondTMEMAndSynchronisation) {
    FrameEndFixture f;
    f.pair();
    DrawCallTile beyond;
    beyond.beyondTMEM = true;
    beyond.tile.line = 1;
    DrawCallTile fromFramebuffer;
    fromFramebuffer.fromFramebuffer = true;
    DrawCall d;
    d.tileIndex = f.tile(beyond);
    // The returned index is not needed: this tile directly follows the first, and a tileCount of 2
    // starting at tileIndex covers both. The draw thereby has one tile with each property, and
    // neither property is shared by all its tiles.
    f.tile(fromFramebuffer);
    d.tileCount = 2;
    f.draw(ProjectionType::Perspective, d);
    f.state->fullSync();
    EXPECT_TRUE(f.submitted().drawData.shaderDescriptions[0].flags & RenderFlags::tileBeyondTMEM);
    // Synchronisation is recorded on the framebuffer pair and not in the draw's shader flags.
    EXPECT_TRUE(f.submitted().fbPairs[0].rdramSync);
}

TEST(AnalyzeBlender, Cases) {
    // Selectors for the blender's two colour inputs P and M. The blender computes P * A + M * B,
    // and the same number means something else in each slot: 0 is the pixel colour in P, the
    // pixel's alpha in A and one minus A in B.
    constexpr uint32_t Pixel = 0, Memory = 1, Blend = 2, Fog = 3;
    constexpr uint32_t AlphaPixel = 0, AlphaShade = 2, AlphaZero = 3;
    constexpr uint32_t OneMinusA = 0, MemoryAlpha = 1, One = 2, Zero = 3;
    (void)Blend;
    // A fastPath of 0 means that there is none; it goes with standard blends, which need no
    // shortcut, as well as with odd ones that have no shortcut. The last two fields describe cycle
    // 0 alone.
    struct Case {
        const char* name;
        uint64_t otherMode;
        bool standard;
        int32_t fastPath;
        bool passThrough0;
        bool readsMemory0;
    };
    // Pixel * alpha + memory * (1 - alpha), the usual translucent blend, in both cycles.
    const uint32_t standardTwo = blender(Pixel, AlphaPixel, Memory, OneMinusA, Pixel, AlphaPixel, Memory, OneMinusA);
    // The cases work in contrasts. The first two differ in P0 alone, pixel or fog, and get fast
    // paths 1 and 2. With P0 = M0 the weights a and 1 - a add up to one, so cycle 0 yields memory
    // unchanged and still counts as reading it. The fill case repeats the selectors of the first,
    // yet its cycle type makes it standard without a memory read. In the last two, changing B0
    // from memory alpha to zero turns an odd blend into a pass-through.
    const Case cases[] = {
        {"force-blend two-cycle standard blends", otherMode(TwoCycle, ForceBlend | standardTwo), false, 1, false,
         true},
        {"fog as P0", otherMode(TwoCycle, ForceBlend | blender(Fog, AlphaPixel, Memory, OneMinusA, Pixel, AlphaPixel,
                                                                 Memory, OneMinusA)),
         false, 2, false, true},
        {"P0 = M0 is a pass-through", otherMode(TwoCycle, ForceBlend | blender(Memory, AlphaPixel, Memory, OneMinusA,
                                                                                Pixel, AlphaPixel, Memory, OneMinusA)),
         true, 0, true, true},
        {"P1 from memory has no fast path",
         otherMode(TwoCycle, ForceBlend | blender(Pixel, AlphaShade, Memory, OneMinusA, Memory, AlphaPixel, Memory,
                                                  OneMinusA)),
         false, 0, false, true},
        {"two-cycle, pass-through cycle 0", otherMode(TwoCycle, blender(Pixel, AlphaZero, Memory, MemoryAlpha, Pixel,
                                                                        AlphaPixel, Memory, MemoryAlpha)),
         true, 0, true, true},
        {"one-cycle without force blend", otherMode(OneCycle, blender(Memory, AlphaShade, Memory, One, 0, 0, 0, 0)),
         true, 0, false, false},
        {"copy or fill with force blend", otherMode(FillCycle, ForceBlend | standardTwo), true, 0, false, false},
        {"one-cycle force blend, odd weights on memory",
         otherMode(OneCycle, ForceBlend | blender(Memory, AlphaShade, Pixel, MemoryAlpha, 0, 0, 0, 0)), false, 0,
         false, true},
        {"one-cycle force blend, zero weight", otherMode(OneCycle, ForceBlend | blender(Memory, AlphaShade, Pixel, Zero,
                                                                                        0, 0, 0, 0)),
         true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlenderAnalysis a = analyzeBlender(c.otherMode);
        EXPECT_EQ(a.standard, c.standard);
        EXPECT_EQ(a.fastPath, c.fastPath);
        EXPECT_EQ(a.passThrough0, c.passThrough0);
        EXPECT_EQ(a.readsMemory0, c.readsMemory0);
    }
}

TEST(FullSync, FastPathReachesTheFlagsAndOnlyOddBlendsWarn) {
    FrameEndFixture f;
    // The warnings checked below are debugger messages, which are gathered in developer mode.
    f.user.developerMode = true;
    f.pair();
    DrawCall fast;
    fast.otherModeH = TwoCycle;
    // The same selectors as the standard two-cycle blend in the analysis cases, so fast path 1 is
    // expected.
    fast.otherModeL = ForceBlend | blender(0, 0, 1, 0, 0, 0, 1, 0);
    f.draw(ProjectionType::Perspective, fast);
    DrawCall odd;
    odd.otherModeH = OneCycle;
    // Memory by shade alpha plus pixel by memory alpha: the analysis finds this non-standard and
    // offers no fast path.
    odd.otherModeL = ForceBlend | blender(1, 2, 0, 1, 0, 0, 0, 0);
    f.draw(ProjectionType::Perspective, odd);
    f.state->fullSync();
    const Workload& w = f.submitted();
    // The fast path number occupies bits 5 and 6 of the flags.
    EXPECT_EQ((w.drawData.shaderDescriptions[0].flags >> 5) & 3, 1u);
    // Both draws are non-standard, but the first has a fast path. The warning depends on the
    // missing path, so the single message belongs to draw 1.
    ASSERT_EQ(w.debuggerMessages.size(), 1u);
    EXPECT_EQ(w.debuggerMessages[0].kind, 2u);
    EXPECT_EQ(w.debuggerMessages[0].drawCallIndex, 1u);
    EXPECT_EQ(w.debuggerMessages[0].text,
              "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode "
              "might not be intentional.");
}

TEST(FullSync, TileAnalysisTextsOnlyInDeveloperMode) {
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        FrameEndFixture f;
        f.user.developerMode = developer;
        f.pair();
        DrawCallTile clampS;  // masks 0 clamps even without the clamp bit
        // Tile corners are in quarter texels: the left edge is texel 10 and the right edge texel
        // 2. maskt is non-zero to keep the vertical direction from clamping as well, which could
        // add a second message.
        clampS.tile.uls = 40;
        clampS.tile.lrs = 8;
        clampS.tile.maskt = 4;
        DrawCallTile clampT;
        // Here the clamp bit (value 2) does the work, with a mask present in both directions, so
        // the message cannot stem from a zero mask.
        clampT.tile.cmt = 2;
        clampT.tile.maskt = 4;
        clampT.tile.masks = 4;
        clampT.tile.ult = 40;
        clampT.tile.lrt = 8;
        DrawCallTile beyond;  // wraps in both directions with 2^15 texels: nothing bounds it
        beyond.tile.masks = 15;
        beyond.tile.maskt = 15;
        beyond.tile.line = 8;
        beyond.beyondTMEM = true;
        beyond.sampleWidth = 0xFFFF;
        beyond.sampleHeight = 0xFFFF;
        f.tile(clampS);
        f.tile(clampT);
        f.tile(beyond);
        // No draw refers to the tiles; the analysis runs over the workload's tile list itself.
        f.state->fullSync();
        const Workload& w = f.submitted();
        if (!developer) {
            EXPECT_TRUE(w.debuggerMessages.empty());
            continue;
        }
        ASSERT_EQ(w.debuggerMessages.size(), 3u);
        EXPECT_EQ(w.debuggerMessages[0].text,
                  "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than "
                  "the right coordinate. Only one column of pixels can be used.");
        EXPECT_EQ(w.debuggerMessages[1].text,
                  "Texture tile #1: The tile uses vertical clamp, but the top coordinate is a higher value than the "
                  "bottom coordinate. Only one row of pixels can be used.");
        EXPECT_EQ(w.debuggerMessages[2].text,
                  "Texture tile #2: The tile can sample more bytes than what TMEM can hold due to using a big mask "
                  "or big clamp coordinates. Unable to provide a fast path for texture sampling.");
        for (const auto& m : w.debuggerMessages) EXPECT_EQ(m.kind, 1u);
        EXPECT_EQ(w.debuggerMessages[2].index, 2u);
    }
}

// Large sampling extents are narrowed to what the coordinates of the draw can reach. The first two
// tiles read from a tile copy, which must be big enough, and the third reads TMEM.
TEST(FullSync, TileAnalysisSampledExtents) {
    FrameEndFixture f;
    f.pair();
    DrawCallTile fits;  // a tile copy that covers what is sampled
    fits.tileCopyUsable = true;
    fits.textureHash = 0x5151;  // the copy's id
    fits.beyondTMEM = true;
    // Columns 0 to 31 need a width of 32, exactly the copy's width, so this is the boundary at
    // which a copy is still usable. Rows 0 to 15 leave room to spare.
    fits.copyWidth = 32;
    fits.copyHeight = 32;
    fits.minS = 0;
    fits.maxS = 31;
    fits.minT = 0;
    fits.maxT = 15;
    fits.tile.cms = fits.tile.cmt = 2;
    fits.tile.masks = fits.tile.maskt = 5;
    fits.tile.lrs = fits.tile.lrt = 31 * 4;
    // Copied after every field of the first tile is set, so the halved width is the sole
    // difference: 32 columns no longer fit into 16.
    DrawCallTile tooWide = fits;
    tooWide.copyWidth = 16;
    DrawCallTile wraps;  // mask 5, no clamp, coordinates left of the tile
    wraps.beyondTMEM = true;
    wraps.sampleWidth = 0x2000;
    wraps.sampleHeight = 0x2000;
    wraps.minS = -64;
    wraps.maxS = 10;
    wraps.minT = 0;
    wraps.maxT = 7;
    wraps.tile.masks = 5;
    wraps.tile.maskt = 3;
    wraps.tile.line = 4;
    f.tile(fits);
    f.tile(tooWide);
    f.tile(wraps);
    f.state->fullSync();
    const auto& tiles = f.submitted().drawData.tileReferences;
    EXPECT_TRUE(tiles[0].tileCopyUsable);
    // The flag was set on input. A usable copy takes the place of TMEM as the source, so the limit
    // no longer applies.
    EXPECT_FALSE(tiles[0].beyondTMEM);
    EXPECT_EQ(tiles[0].textureHash, 0x5151u);
    EXPECT_FALSE(tiles[1].tileCopyUsable);
    EXPECT_NE(tiles[1].textureHash, 0x5151u) << "a copy found too small leaves no copy id as the texture's hash";
    EXPECT_EQ(tiles[1].sampleWidth, 0u) << "extents below the limit stay";
    // s runs from -64 to 10, which leaves the tile on the left, and with mask 5 it repeats every
    // 2^5 = 32 texels. The whole period can be touched, so the width is 32 and not the distance
    // between the coordinates.
    EXPECT_EQ(tiles[2].sampleWidth, 32u);
    EXPECT_EQ(tiles[2].sampleHeight, 7u) << "t stays inside the tile: 0 to ceil(7)";
    // A line of 4 is 4 * 8 = 32 bytes per row, so seven rows take 224 bytes, well within the 4096
    // bytes of TMEM.
    EXPECT_FALSE(tiles[2].beyondTMEM);
    EXPECT_EQ(f.submitted().drawData.gpuTiles.size(), 3u);
}

TEST(FullSync, MaterialsStartValuesAndDepthModes) {
    FrameEndFixture f;
    f.pair();
    DrawCall decal;
    // 3 << 10 selects the decal depth mode, and 0x30 turns on depth compare (0x10) and depth
    // update (0x20).
    decal.otherModeL = 3u << 10 | 0x30;
    f.draw(ProjectionType::Perspective, decal);
    DrawCall noDepth;
    f.draw(ProjectionType::Perspective, noDepth);
    DrawCall depth;
    depth.otherModeL = 0x10;
    f.draw(ProjectionType::Perspective, depth);
    f.state->fullSync();
    const auto& materials = f.submitted().drawData.drawMaterials;
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials[0].depthOrderBias, 0.02f);
    EXPECT_EQ(materials[0].depthDecalBias, 0.02f);
    EXPECT_EQ(materials[0].selfLight, (float3{0, 0, 0}));
    // A draw without depth bits lights itself fully and belongs to no light group, so scene lights
    // leave its colour alone. The draws with depth have it the other way round: no self light and
    // all group bits set.
    EXPECT_EQ(materials[1].selfLight, (float3{1, 1, 1}));
    EXPECT_EQ(materials[1].lightGroupMaskBits, 0u);
    EXPECT_EQ(materials[1].depthOrderBias, 0.0f);
    // The third draw uses depth without the decal mode, so its material shows the start values
    // with neither special case applied.
    const Material& m = materials[2];
    EXPECT_EQ(m.uvDetailScale, 1.0f);
    EXPECT_EQ(m.reflectionFresnelFactor, 1.0f);
    EXPECT_EQ(m.specularColor, (float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(m.specularExponent, 5.0f);
    EXPECT_EQ(m.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(m.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(m.shadowRayBias, 1.0f);
    EXPECT_EQ(m.lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(m.selfLight, (float3{0, 0, 0}));
}

TEST(FullSync, EnabledLightsOfEnabledPresetsInNameOrder) {
    FrameEndFixture f;
    auto preset = [](bool enabled, std::initializer_list<std::pair<float, bool>> lights) {
        PresetLights p;
        p.enabled = enabled;
        for (const auto& [x, on] : lights) {
            PresetLights::Light& l = p.lights["light " + std::to_string(int(x))];
            l.description.position = {x, 0, 0};
            l.enabled = on;
        }
        return p;
    };
    // The presets are inserted as b, a, c so that the expected order can come from their names and
    // not from insertion. The x position serves as each light's identity.
    f.state->lightPresets["b"] = preset(true, {{3.0f, true}});
    f.state->lightPresets["a"] = preset(true, {{1.0f, true}, {2.0f, false}});
    f.state->lightPresets["c"] = preset(false, {{4.0f, true}});
    f.state->fullSync();
    const auto& lights = f.submitted().sceneLights;
    // Two of four lights pass: light 2 is switched off inside an enabled preset, and light 4 is on
    // but its preset is disabled.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].position.x, 1.0f);
    EXPECT_EQ(lights[1].position.x, 3.0f);
}

TEST(FullSync, PerFrameSettingsGoBack) {
    FrameEndFixture f;
    f.interpreter.extendedOpcode = 0x64;
    f.state->setGameFrameRate(20);
    // Zero is a real choice here, namely not rendering to RAM, which is why the state without an
    // override is 0xFF and not 0.
    f.state->setRenderToRAM(0);
    f.state->setDitherNoiseStrength(0.5f);
    f.state->setExtendedRDRAM(true);
    f.state->vertexTestZActive = true;
    f.state->fullSync();
    EXPECT_EQ(f.submitted().gameFrameRate, 20u);
    // The submitted workload keeps the frame's value although the State has gone back to 1.0, so
    // the settings must be copied over before they are reset.
    EXPECT_EQ(f.submitted().ditherNoiseStrength, 0.5f);
    EXPECT_EQ(f.interpreter.extendedOpcode, 0);
    EXPECT_EQ(f.state->gameFrameRateOverride, 0xFFFF);
    EXPECT_EQ(f.state->renderToRAMOverride, 0xFF);
    EXPECT_EQ(f.state->ditherNoiseStrength, 1.0f);
    EXPECT_FALSE(f.state->extendedRDRAM);
    EXPECT_FALSE(f.state->vertexTestZActive);

    // Without an override the rate comes from the VI history: three equal counts of 2 give 30.
    for (int i = 0; i < 3; i++) f.state->viHistory.pushUpdateCount(2);
    // A second frame, needed because the first sync cleared the override of 20. A count of 2 means
    // a new image every second VI, and 60 / 2 = 30.
    f.state->fullSync();
    EXPECT_EQ(f.submitted().gameFrameRate, 30u);
}

TEST(FullSync, ReplaysLoadsInDrawOrderAndRequestsTextures) {
    FrameEndFixture f;
    f.pair();
    DrawData& data = f.workload().drawData;
    LoadOperation load;
    load.type = LoadOperationType::Block;
    load.texture = {0x3000, 0, 2, 16};
    load.tile.siz = 2;
    load.tile.line = 0;
    load.tile.tmem = 0;
    load.uls = load.ult = 0;
    // For a block load the lower right s is the last texel, so 16 texels of 16 bits are loaded: 32
    // bytes, or four 64-bit words. The lower right t is the line step with eleven fraction bits,
    // and 0x800 is 1.0, so every word begins a new row.
    load.lrs = 15;
    load.lrt = 0x800;
    load.tile.uls = 0;
    load.tile.ult = 0;
    load.tile.lrs = 15;
    load.tile.lrt = 0x800;
    data.loadOperations.push_back(load);
    // No texel is zero, so data in TMEM can be told from memory that was never written.
    for (uint32_t i = 0; i < 16; i++) f.ram.half(0x3000 + 2 * i, uint16_t(0x1000 + i));
    DrawCallTile t;
    t.tile.siz = 2;
    // One 64-bit word per row holds four 16-bit texels. Together with corners at texel 3 this
    // reads back the 4 by 4 texels that the block load puts down as four rows.
    t.tile.line = 1;
    t.tile.lrs = 3 * 4;
    t.tile.lrt = 3 * 4;
    t.tile.cms = t.tile.cmt = 2;
    t.sampleWidth = 4;
    t.sampleHeight = 4;
    DrawCall d;
    // The load is replayed because the draw names it by start index and count. The TMEM contents
    // the tile is hashed from depend on the replay coming first.
    d.loadOperationIndex = 0;
    d.loadOperationCount = 1;
    d.tileIndex = f.tile(t);
    d.tileCount = 1;
    f.draw(ProjectionType::Rectangle, d);
    f.state->fullSync();
    const DrawCallTile& resolved = f.submitted().drawData.tileReferences[0];
    EXPECT_NE(resolved.textureHash, 0u);
    EXPECT_EQ(f.state->rdp->tmemLoadOperations[0].texture.address, 0x3000u);
    EXPECT_NE(f.state->rdp->tmem[0] | f.state->rdp->tmem[1], 0) << "the block load reached TMEM";
    ASSERT_EQ(f.textureCache.uploadQueue.size(), 1u);
    // The queued upload and the tile carry the same hash, which is how the draw finds its texture
    // later.
    EXPECT_EQ(f.textureCache.uploadQueue[0].hash, resolved.textureHash);
}

TEST(FullSync, GivesPerspectiveProjectionsTheirSunOnlyWithTheSwitchOn) {
    // Two perspective projections with other kinds between them show that the sun is given to each
    // one and not just to the first.
    const ProjectionType types[4] = {ProjectionType::Perspective, ProjectionType::Orthographic,
                                     ProjectionType::Rectangle, ProjectionType::Perspective};
    auto frame = [&](FrameEndFixture& f) -> FramebufferPair& {
        FramebufferPair& pair = f.pair();
        for (ProjectionType type : types) {
            pair.addProjection(0, type);
        }
        f.state->fullSync();
        // The returned reference points into the fixture's queue, so the fixture must outlive it.
        return f.submitted().fbPairs[0];
    };
    {
        FrameEndFixture f;
        EXPECT_FALSE(f.state->sunLightEnabled);
        EXPECT_EQ(f.state->sunLightIntensity, 1.5f);
        EXPECT_EQ(f.state->sunLightDistance, 25000.0f);
        FramebufferPair& pair = frame(f);
        ASSERT_EQ(pair.projectionCount, 4u);
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(pair.projections[k].lightCount, 0u) << "switched off: " << k;
        }
    }

    FrameEndFixture f;
    f.state->sunLightEnabled = true;
    f.state->sunLightIntensity = 2.0f;
    f.state->sunLightDistance = 1000.0f;
    FramebufferPair& pair = frame(f);
    ASSERT_EQ(pair.projectionCount, 4u);
    const uint32_t expected[4] = {1, 0, 0, 1};
    for (uint32_t k = 0; k < 4; k++) {
        ASSERT_EQ(pair.projections[k].lightCount, expected[k]) << k;
    }
    // No samples: the default sun, its colour scaled by the intensity.
    const SceneLight& sun = pair.projections[3].lights[0];
    // An intensity of 2.0 applied to a default colour of 0.8 gives 1.6.
    EXPECT_FLOAT_EQ(sun.diffuseColor.x, 1.6f);
    EXPECT_FLOAT_EQ(sun.pointRadius, 10.0f);
    // 447.21359 is 1000 / √5, the set distance times an x component of 1 / √5.
    EXPECT_NEAR(sun.position.x, 447.21359f, 1e-3f);
}

}  // namespace

namespace {

TEST(FullSync, ATileCopyToReinterpretBecomesAnOperationOfItsPair) {
    // shift is the lowest bit of the start texel: 9 and 1 give 1, while 8 gives 0. Start texel 1
    // appears with the switch on and off, and the expected ulScaleS changes from 0 to 1 between
    // the two; texel 9 keeps 1 even with the switch on.
    struct Case {
        bool fixULS;
        uint16_t uls;
        uint32_t shift;
        uint8_t fix;
    };
    // dsdx 2.0 on a 16-bit tile read from a 32-bit copy: the start texel picks the shift.
    const Case cases[] = {{true, 9 * 4, 1, 1}, {true, 1 * 4, 1, 0}, {false, 1 * 4, 1, 1}, {true, 8 * 4, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uls);
        FrameEndFixture f;
        f.enhancement.framebufferReinterpretationFixULS = c.fixULS;
        f.pair();
        DrawCallTile t;
        t.tileCopyUsable = true;
        t.needsReinterpretation = true;
        t.textureHash = 7;
        // The copy holds 32-bit pixels and the tile reads 16-bit texels, so one pixel of the copy
        // covers two texels of the tile.
        t.copySiz = 3;
        t.copyWidth = t.copyHeight = 32;
        t.tile.siz = 2;
        t.tile.line = 1;
        t.tile.cms = t.tile.cmt = 2;
        t.tile.uls = c.uls;
        t.tile.lrs = t.tile.lrt = 31 * 4;
        t.minS = t.minT = 0;
        t.maxS = t.maxT = 31;
        DrawCall d;
        d.dsdx = 0x0800;
        d.tileIndex = f.tile(t);
        d.tileCount = 1;
        f.draw(ProjectionType::Rectangle, d);
        f.state->fullSync();
        const Workload& w = f.submitted();
        ASSERT_EQ(w.fbPairs[0].startOperations.size(), 1u);
        const FramebufferOperation& op = w.fbPairs[0].startOperations[0];
        EXPECT_EQ(op.type, FramebufferOperationType::ReinterpretTile);
        EXPECT_EQ(op.reinterpretTile.srcTileCopyId, 7u);
        EXPECT_EQ(op.reinterpretTile.srcSiz, 3);
        EXPECT_EQ(op.reinterpretTile.dstSiz, 2);
        // The tile's hash is replaced by the id of the converted copy, so the draw samples the
        // result and not the source copy 7.
        EXPECT_EQ(op.reinterpretTile.dstTileCopyId, w.drawData.tileReferences[0].textureHash);
        EXPECT_NE(op.reinterpretTile.dstTileCopyId, 7u);
        EXPECT_EQ(op.reinterpretTile.ulScaleS, c.fix);
        EXPECT_EQ(op.reinterpretTile.ulScaleT, 1);
        EXPECT_EQ(op.reinterpretTile.texelShift, (uint2{c.shift, 0}));
        // A step of 2.0 in s visits every second texel, so the mask drops the lowest bit and the
        // shift restores the odd or even start. The t direction keeps its full mask and no shift.
        EXPECT_EQ(op.reinterpretTile.texelMask, (uint2{0xFFFFFFFE, 0xFFFFFFFF}));
        EXPECT_EQ(op.reinterpretTile.tlutHash, 0u);
    }
}


TEST(FullSync, AColourIndexedReinterpretationCarriesItsPaletteButDumpsNone) {
    // A CI4 palette has 16 entries, each taking 8 bytes in TMEM, which makes 128 bytes: palette 3
    // starts at 2048 + 384 = 2432. CI8 needs 256 entries, the full 2048 bytes, so its palette
    // number 5 must have no effect on the start.
    const struct {
        const char* name;
        uint8_t siz;
        uint8_t palette;
        uint32_t tlutStart;
    } cases[] = {
        {"CI4, palette 3", 0, 3, 2048 + 128 * 3},
        {"CI8 uses the whole upper half", 1, 5, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture and therefore destroyed after it, so the folder outlasts the
        // State that was given its path.
        test_support::ScratchDir dumps;
        FrameEndFixture f;
        f.state->dumpTexturesPath = dumps.path().string();
        f.pair();
        DrawCallTile t;
        t.tileCopyUsable = true;
        t.needsReinterpretation = true;
        t.textureHash = 7;
        t.copySiz = 2;
        t.copyWidth = t.copyHeight = 32;
        t.tlut = 0x8000;
        t.sampleWidth = t.sampleHeight = 32;
        t.tile.fmt = 2;
        t.tile.siz = c.siz;
        t.tile.palette = c.palette;
        t.tile.line = 2;
        t.tile.cms = t.tile.cmt = 2;
        t.tile.lrs = t.tile.lrt = 31 * 4;
        t.minS = t.minT = 0;
        t.maxS = t.maxT = 31;
        DrawCall d;
        d.dsdx = 0x0400;
        d.tileIndex = f.tile(t);
        d.tileCount = 1;
        f.draw(ProjectionType::Rectangle, d);
        f.state->fullSync();
        const Workload& w = f.submitted();
        ASSERT_EQ(w.fbPairs[0].startOperations.size(), 1u);
        const FramebufferOperation::ReinterpretTile& r = w.fbPairs[0].startOperations[0].reinterpretTile;
        // Unlike the 16-bit tile of the test before, which expects a palette hash of 0, a
        // colour-indexed tile cannot be converted without its palette. Hash, type and start all
        // travel with the operation.
        EXPECT_NE(r.tlutHash, 0u);
        EXPECT_EQ(r.tlutType, 0x8000u);
        EXPECT_EQ(r.tlutStart, c.tlutStart);
        // The palette's range is no texture: nothing of it goes to the dump folder.
        EXPECT_TRUE(std::filesystem::is_empty(dumps.path()));
    }
}

}  // namespace
