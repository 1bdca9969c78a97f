// The framebuffer renderer's passes and draw records: squeeze, margins and
// origins, fill clears, the lower-right fix, uber pipeline choice, vertex-test
// batching, the pass buffers and sets, and the per-workload uploads.

#include <gtest/gtest.h>

#include <cstring>

#include "framebuffer_renderer_fixture.hpp"

namespace framebuffer_test {
namespace {

using test_support::RecordedDescriptor;
using test_support::RecordingDescriptorSet;

// Checks the passes and draw records the renderer builds from a small hand-made workload on a
// recording device. In the table-driven tests each case resets the framebuffer pair, gives it a
// scissor union again, resets the renderer, adds one draw through the fixture and inspects the
// single record that build() returns. The other tests add several draws or passes and read the
// renderer's lists, or the memory and descriptors the device recorded. Workload and renderer live
// through all cases of a test, so without the resets a case would also see the draws of the one
// before it.
class FramebufferRendererTest : public FramebufferRendererFixture {
protected:
    // The cast relies on the set having been made by the recording device. at() throws for an
    // index outside the recorded descriptors, so a wrong binding index fails the test instead of
    // reading past the end.
    static const RecordedDescriptor& descriptor(const RenderDescriptorSetBase& set, uint32_t index) {
        return static_cast<const RecordingDescriptorSet*>(set.get())->descriptors.at(index);
    }
    // Turns a struct into 32-bit words so that integer and float fields can be compared in one
    // list, floats by their exact bits through floatBits. Twenty bytes give five words; a tail
    // shorter than four bytes would be dropped.
    template <typename T>
    static std::vector<uint32_t> words(const T* data, size_t bytes) {
        std::vector<uint32_t> out(bytes / 4);
        std::memcpy(out.data(), data, out.size() * 4);
        return out;
    }
};

// Rectangles are in quarter pixels, so 1280 x 960 is 320 x 240 with aspect 4/3, and 4/3 divided by
// 16/9 is 0.75. The second union has aspect 8/3, wider than the target already, and its ratio
// stays at 1 instead of going above it.
TEST_F(FramebufferRendererTest, SqueezeFollowsTheAspectOfThePairsScissorUnion) {
    // The constant is pinned first because the expected rectangles of several tests are computed
    // from it.
    EXPECT_NEAR(Squeeze, 0.75f, 1e-6f);
    struct Case {
        FixedRect unionRect;
        float squeeze;
    } cases[] = {
        {{0, 0, 1280, 960}, Squeeze},  // 4:3 on a 16:9 target
        {{0, 0, 1280, 480}, 1.0f},   // 320 x 120
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.squeeze);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = c.unionRect;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        // Raw RDP triangles are always squeezed.
        DrawCall& d = draw(ProjectionType::Triangle);
        // The bottom edge of 480 fits the shorter union too, so both cases can share one scissor.
        d.scissor = {40, 0, 1200, 480};
        const std::vector<DrawRecord> records = build();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, DrawRecordType::RawTriangles);
        EXPECT_EQ(records[0].viewport, (RenderViewport{0, 0, FullWidth, 480, 0, 1}));
        // The expected rectangle comes from the renderer's own static function. What is tested is
        // the choice of arguments (ratio, misalignment, origins), not the arithmetic inside it.
        EXPECT_EQ(records[0].scissor, FramebufferRenderer::computeScissorRect(d.scissor, PairScale, 320, c.squeeze,
                                                                               1.0f, 0, FramebufferRenderer::NoOrigin,
                                                                               FramebufferRenderer::NoOrigin));
    }
}

// Without an origin, a perspective draw is squeezed as soon as its scissor misses either side edge
// of the union, while an orthographic one stays wide. Any explicit origin squeezes the draw, even
// when its scissor spans the whole union.
TEST_F(FramebufferRendererTest, ViewportsOfRSPDrawsByProjectionOriginAndScissor) {
    const RenderViewport wide{0, 0, FullWidth, 480, 0, 1};
    // A squeezed viewport keeps the native width whatever the origin; only its left edge moves.
    auto narrow = [](float x) { return RenderViewport{x, 0, NativeWidth, 480, 0, 1}; };
    constexpr uint16_t None = FramebufferRenderer::NoOrigin;
    // From 0 to 1024 the left edge moves linearly with the origin: 0 gives 0, 512 gives one margin
    // and 1024 gives two. An origin ratio of 0 cancels that shift and leaves the viewport centred
    // at one margin, as does an origin above 2048.
    struct Case {
        const char* name;
        ProjectionType type;
        uint16_t origin;
        FixedRect scissor;
        float originRatio;
        RenderViewport viewport;
        bool squeezed;
    } cases[] = {
        {"perspective spanning the union", ProjectionType::Perspective, None, WholePair, 1.0f, wide, false},
        {"perspective 8 pixels in from the left", ProjectionType::Perspective, None, {32, 0, 1280, 960}, 1.0f,
         narrow(Margin), true},
        {"perspective ending 8 pixels early", ProjectionType::Perspective, None, {0, 0, 1248, 960}, 1.0f,
         narrow(Margin), true},
        {"orthographic without origin", ProjectionType::Orthographic, None, {32, 0, 1248, 960}, 1.0f, wide, false},
        {"origin 0", ProjectionType::Perspective, 0, WholePair, 1.0f, narrow(0.0f), true},
        {"origin 512", ProjectionType::Perspective, 512, WholePair, 1.0f, narrow(Margin), true},
        {"origin 1024", ProjectionType::Perspective, 1024, WholePair, 1.0f, narrow(2 * Margin), true},
        {"origin 1024, origin ratio 0", ProjectionType::Orthographic, 1024, WholePair, 0.0f, narrow(Margin), true},
        {"origin past 2048 is centred", ProjectionType::Perspective, 3000, WholePair, 1.0f, narrow(Margin), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        // The index must be the one handed to draw() below, since that is how the draw finds its
        // origin.
        setOrigin(3, c.origin);
        DrawCall& d = draw(c.type, 3);
        d.scissor = c.scissor;
        // An arbitrary non-zero start, so that a record which lost the value could not pass by
        // default.
        d.faceIndicesStart = 27;
        FramebufferPassParams p = params();
        p.extendedOriginRatio = c.originRatio;
        const std::vector<DrawRecord> records = build(p);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, DrawRecordType::RSPTriangles);
        EXPECT_EQ(records[0].start, 27u);
        // The case does not set a triangle count; two is what the fixture's draw() supplies.
        EXPECT_EQ(records[0].triangleCount, 2u);
        EXPECT_EQ(records[0].flags, 0u);
        EXPECT_EQ(records[0].viewport, c.viewport);
        // No origin is passed here even for the cases that have one: the origin moves the
        // viewport, and the scissor follows only the ratio and the origin ratio.
        EXPECT_EQ(records[0].scissor,
                  FramebufferRenderer::computeScissorRect(c.scissor, PairScale, 320, c.squeezed ? Squeeze : 1.0f,
                                                          c.originRatio, 0, None, None));
    }
}

// A clear that covers the union is not squeezed and ignores the misalignment; one that leaves a
// side uncovered gets both. The lower-right fix decides which of the two a rectangle ending one
// pixel short counts as.
TEST_F(FramebufferRendererTest, FillRectanglesClearWithTheirColourRectangleAndSqueeze) {
    constexpr uint16_t None = FramebufferRenderer::NoOrigin;
    // In quarter pixels 1276 is 319, one pixel short of the 320 wide union. With the fix, {0, 0,
    // 1276, 958} is widened to the whole scissor and so loses its squeeze. At 1275 the edge is too
    // far away and the rectangle is kept, as 1276 is when the fix is off.
    struct Case {
        const char* name;
        FixedRect rect;
        uint8_t colorSiz;
        uint32_t fillColor;
        uint32_t highlight;
        bool depthOnly;
        bool fixLR;
        FixedRect mapped;  // the rectangle computeScissorRect is given
        bool squeezed;
    } cases[] = {
        {"covering the union, 16-bit", WholePair, 2, 0xF801F801u, 0, false, false, WholePair, false},
        {"covering the union, 32-bit", WholePair, 3, 0x20406080u, 0, false, false, WholePair, false},
        {"starting right of the union", {64, 0, 1280, 960}, 3, 0x20406080u, 0, false, false, {64, 0, 1280, 960},
         true},
        {"highlighted", WholePair, 2, 0xF801F801u, 0xFF00FF80u, false, false, WholePair, false},
        {"depth only", WholePair, 2, 0xFFFC0000u | 0x1234u, 0, true, false, WholePair, false},
        {"lower right 1276 fixed", {0, 0, 1276, 958}, 2, 0, 0, false, true, WholePair, false},
        {"lower right 1275 kept", {0, 0, 1275, 960}, 2, 0, 0, false, true, {0, 0, 1275, 960}, true},
        {"lower right 1276 without the fix", {0, 0, 1276, 960}, 2, 0, 0, false, false, {0, 0, 1276, 960}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        workload.fbPairs[0].colorSiz = c.colorSiz;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        DrawCall& d = draw(ProjectionType::Rectangle);
        // The fill cycle type is what turns the rectangle into a Clear record; without it a
        // rectangle draw becomes a Rectangles record, as the next test shows.
        d.otherModeH = OmHFill;
        d.rect = c.rect;
        d.fillColor = c.fillColor;
        d.highlightColor = c.highlight;
        FramebufferPassParams p = params();
        // The framebuffer entry alone selects a depth clear over a colour clear; the draw call is
        // set up the same way for both.
        p.framebufferEntry = c.depthOnly ? depthOnlyEntry : entry;
        p.rectFixLRWithScissor = c.fixLR;
        // The fraction shows that clear rectangles truncate the misalignment: 2.75 becomes 2
        // below, where rounding would give 3.
        p.misalignment = 2.75f;
        const std::vector<DrawRecord> records = build(p);
        ASSERT_EQ(records.size(), 1u);
        const DrawRecord& r = records[0];
        EXPECT_EQ(r.type, DrawRecordType::Clear);
        EXPECT_EQ(r.clearRect, FramebufferRenderer::computeScissorRect(c.mapped, PairScale, 320,
                                                                        c.squeezed ? Squeeze : 1.0f, 1.0f,
                                                                        c.squeezed ? 2 : 0, None, None));
        if (c.depthOnly) {
            // Depth is taken from the low 16 bits of the fill colour. The upper half of that
            // case's colour differs, so reading the wrong half would fail.
            EXPECT_EQ(r.clearDepth, depthToFloat(0x1234));
        } else {
            // A non-zero highlight replaces the fill colour and is read as 32-bit whatever the
            // target's size. Otherwise size 3 reads the fill colour as one 32-bit value, and the
            // 16-bit cases read its low half.
            const float4 want = c.highlight != 0 ? rgba32ToFloat4(c.highlight)
                                : c.colorSiz == 3 ? rgba32ToFloat4(c.fillColor)
                                                  : rgba16ToFloat4(uint16_t(c.fillColor));
            EXPECT_EQ(r.clearColor.r, want.x);
            EXPECT_EQ(r.clearColor.g, want.y);
            EXPECT_EQ(r.clearColor.b, want.z);
            EXPECT_EQ(r.clearColor.a, want.w);
        }
    }
}

// A rectangle is squeezed when it covers only part of the row or has an origin, unless one of its
// tiles is a framebuffer copy. The noise flags need the option, dither bits 0x80 and no depth
// compare all at once.
TEST_F(FramebufferRendererTest, RectangleViewportsAndPostBlendNoise) {
    constexpr uint16_t None = FramebufferRenderer::NoOrigin;
    struct Case {
        const char* name;
        FixedRect rect;
        uint16_t leftOrigin;
        bool framebufferTile;
        uint32_t omL, omH;
        bool noise, negative;
        bool squeezed;
        uint8_t flags;
    } cases[] = {
        {"whole row", WholePair, None, false, 0, 0, false, false, false, 0},
        {"part of a row", {400, 0, 800, 960}, None, false, 0, 0, false, false, true, 0},
        {"anchored whole row", WholePair, 0, false, 0, 0, false, false, true, 0},
        {"framebuffer tile", {400, 0, 800, 960}, None, true, 0, 0, false, false, false, 0},
        {"noise dither", WholePair, None, false, 0, 0x80, true, false, false, DrawRecord::FlagPostBlendNoise},
        {"noise dither negative", WholePair, None, false, 0, 0x80, true, true, false,
         DrawRecord::FlagPostBlendNoise | DrawRecord::FlagPostBlendNegative},
        {"noise dither with depth compare", WholePair, None, false, 0x10, 0x80, true, false, false, 0},
        {"other dither", WholePair, None, false, 0, 0x40, true, false, false, 0},
        {"noise option off", WholePair, None, false, 0, 0x80, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        workload.drawData.tileReferences.assign(3, DrawCallTile{});
        // Only the second of the draw's two tiles, index 2 of the range 1 to 2, is marked as a
        // copy, so a renderer that looked at the first tile alone would squeeze the draw and fail.
        workload.drawData.tileReferences[2].tileCopyUsable = c.framebufferTile;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        DrawCall& d = draw(ProjectionType::Rectangle);
        d.rect = c.rect;
        d.rectLeftOrigin = c.leftOrigin;
        // Rectangles take their start from the raw indices, unlike RSP triangles, which take it
        // from the face indices.
        d.rawIndicesStart = 18;
        d.tileIndex = 1;
        d.tileCount = 2;
        d.shaderDescription.omL = c.omL;
        d.shaderDescription.omH = c.omH;
        FramebufferPassParams p = params();
        p.ditherNoise = c.noise;
        p.ditherNoiseNegative = c.negative;
        p.misalignment = 1.5f;
        const std::vector<DrawRecord> records = build(p);
        ASSERT_EQ(records.size(), 1u);
        const DrawRecord& r = records[0];
        EXPECT_EQ(r.type, DrawRecordType::Rectangles);
        EXPECT_EQ(r.start, 18u);
        EXPECT_EQ(r.flags, c.flags);
        const float ratio = c.squeezed ? Squeeze : 1.0f;
        // The viewport is built from the draw's own rectangle, keeps the fractional misalignment
        // of 1.5 and honours the left origin.
        EXPECT_EQ(r.viewport, FramebufferRenderer::computeViewportRect(c.rect, PairScale, 320, ratio, 1.0f,
                                                                        c.squeezed ? 1.5f : 0.0f, c.leftOrigin, None));
        // The scissor is whole pixels, so 1.5 is cut to 1, and it ignores the origin. Both
        // rectangles must use the same ratio, or the scissor would cut off part of the squeezed
        // rectangle.
        EXPECT_EQ(r.scissor, FramebufferRenderer::computeScissorRect(WholePair, PairScale, 320, ratio, 1.0f,
                                                                      c.squeezed ? 1 : 0, None, None));
    }
}

// At 2.5x a rectangle's native edges fall between target pixels. Drawn at the
// native resolution its viewport spans them exactly, moved 1/16 pixel right
// and down so that it covers the pixels the rounded edges cover; upscaled, at
// a whole scale, or multisampled it keeps the rounded edges.
TEST_F(FramebufferRendererTest, ANativeRectangleAtAFractionalScaleSpansItsExactEdges) {
    // At 2.5x the left edge is 3 * 2.5 = 7.5 and the right edge 11 * 2.5 = 27.5, which round up to
    // 8 and 28 and keep the width at 20.
    const FixedRect rect{3 * 4, 5 * 4, 11 * 4, 9 * 4};  // pixels (3, 5) to (11, 9)
    const RenderViewport rounded{8, 13, 20, 10, 0, 1};  // 7.5 to 27.5 and 12.5 to 22.5, rounded up
    // One sixteenth is exact in binary floating point, so 7.5625 and 12.5625 can be compared for
    // equality.
    constexpr float Shift = 1.0f / 16.0f;
    struct Case {
        const char* name;
        float scale;
        uint32_t flags;
        RenderViewport viewport;
    } cases[] = {
        {"native", 2.5f, 0, {7.5f + Shift, 12.5f + Shift, 20, 10, 0, 1}},
        {"upscaled", 2.5f, RenderFlags::upscale2D, rounded},
        {"multisampled", 2.5f, 2u << RenderFlags::sampleCountLog2Shift, rounded},
        {"whole scale", 3.0f, 0, {9, 15, 24, 12, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        DrawCall& d = draw(ProjectionType::Rectangle);
        d.rect = rect;
        // The draw's shader flags decide between exact and rounded edges; the pass parameters
        // differ between cases only in their scale.
        d.shaderDescription.flags = RenderFlags::rectangle | c.flags;
        FramebufferPassParams p = params();
        p.resolutionScale = {c.scale, c.scale, 0.0f, 0.0f};
        // Equal aspects switch the squeeze off. This rectangle covers only part of a row and would
        // otherwise be narrowed, hiding the edge positions under test.
        p.targetAspect = p.nativeAspect;
        const std::vector<DrawRecord> records = build(p);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].viewport, c.viewport);
    }
}

// The index is a sum of bits from omL: 0x10 adds 1, 0x20 adds 2 and 0x100 adds 4, so 0x130 gives
// 7. Having both bits of 0xC00 set removes the 1, while 0x400 alone does not. Copy mode drops the
// 1 and the 2 but keeps the 4, so 0x130 gives 4 there.
TEST_F(FramebufferRendererTest, UberPipelineIndexFromTheOtherModes) {
    struct Case {
        uint32_t omL, omH;
        uint32_t index;
    } cases[] = {
        {0x0, 0x0, 0},           {0x10, 0x0, 1},          {0x10 | 0xC00, 0x0, 0}, {0x10 | 0x400, 0x0, 1},
        {0x20, 0x0, 2},          {0x30, 0x0, 3},          {0x100, 0x0, 4},        {0x130, 0x0, 7},
        {0x30, OmHCopy, 0},      {0x130, OmHCopy, 4},     {0x30, 0x100000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.omL << " " << c.omH);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        DrawCall& d = draw(ProjectionType::Orthographic);
        // The other fields hold distinct values so that the comparison below notices any field the
        // record drops or swaps.
        d.shaderDescription = {1, 2, c.omL, c.omH, 5};
        const std::vector<DrawRecord> records = build();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].pipeline, uberPipeline(c.index));
        EXPECT_EQ(records[0].shaderDescription, d.shaderDescription);
    }
}

// The draw with mode 1 becomes the test itself, the draws up to mode 2 read the indices it writes,
// and the draw with mode 2 leaves an empty record. There is still one record per draw, so the
// positions of records and draws agree.
TEST_F(FramebufferRendererTest, AVertexTestBatchesTheRSPDrawsUntilItsEnd) {
    DrawCall& begin = draw(ProjectionType::Perspective);
    begin.vertexTestZMode = 1;
    begin.vertexTestZIndex = 41;
    begin.faceIndicesStart = 9;
    for (uint32_t triangles : {4u, 6u}) {
        DrawCall& d = draw(ProjectionType::Perspective);
        d.triangleCount = triangles;
        // Starts of 104 and 106 must not show up in the records: batched draws are addressed by
        // their place in the test's output instead.
        d.faceIndicesStart = 100 + triangles;
    }
    draw(ProjectionType::Perspective).vertexTestZMode = 2;
    draw(ProjectionType::Perspective).faceIndicesStart = 60;

    const std::vector<DrawRecord> records = build();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].type, DrawRecordType::VertexTestZ);
    // resolutionScale, vertexIndex, srcIndexStart, dstIndexStart, indexCount.
    EXPECT_EQ(words(&records[0].testZ, sizeof(RSPVertexTestZCB)),
              (std::vector<uint32_t>{floatBits(3.0f), floatBits(2.0f), 41, 12, 0, 30}));
    EXPECT_EQ(records[1].type, DrawRecordType::RSPTriangles);
    EXPECT_EQ(records[1].start, 0u);
    EXPECT_EQ(records[1].flags, DrawRecord::FlagTestZIndices);
    // The first batched draw has 4 triangles, or 12 indices, so the second one starts at 12 in the
    // output.
    EXPECT_EQ(records[2].start, 12u);
    EXPECT_EQ(records[2].flags, DrawRecord::FlagTestZIndices);
    EXPECT_EQ(records[3].type, DrawRecordType::None);
    EXPECT_EQ(records[4].type, DrawRecordType::RSPTriangles);
    EXPECT_EQ(records[4].start, 60u);
    // After the end of the test a draw reads its own face indices again, without the flag.
    EXPECT_EQ(records[4].flags, 0u);
}

// The budget counts draws from the front of the pair. With ten draws and a budget of 3, the
// records, render indices and draw list must all stop after draw 2, or a record would point at
// render indices that do not exist.
TEST_F(FramebufferRendererTest, TheDrawBudgetLimitsTheRecordsAndTheirRenderIndices) {
    for (uint32_t i = 0; i < 10; i++) {
        DrawCall& d = draw(i < 4 ? ProjectionType::Orthographic : ProjectionType::Triangle);
        d.instanceIndex = 70 + i;
        d.faceIndicesStart = 3 * i;
        d.tileIndex = i;
        d.tileCount = 1;
        d.highlightColor = i == 1 ? 0xFF0000FFu : 0;
    }
    FramebufferPassParams p = params();
    p.drawBudget = 3;
    renderer->addFramebuffer(p);
    const FramebufferPass& pass = renderer->passes[0];
    ASSERT_EQ(pass.drawLists.size(), 1u);
    EXPECT_EQ(pass.drawLists[0], (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(pass.listOrder.size(), 1u);
    EXPECT_EQ(pass.listOrder[0].listIndex, 0u);
    EXPECT_EQ(pass.listOrder[0].flag, 0u);
    ASSERT_EQ(renderer->drawRecords.size(), 3u);
    ASSERT_EQ(renderer->renderIndices.size(), 3u);
    // instanceIndex, faceIndicesStart, rdpTileIndex, rdpTileCount, highlightColor.
    EXPECT_EQ(words(renderer->renderIndices.data(), 3 * sizeof(RenderIndices)),
              (std::vector<uint32_t>{70, 0, 0, 1, 0, 71, 3, 1, 1, 0xFF0000FF, 72, 6, 2, 1, 0}));
}

// Each pass owns a constant buffer and two descriptor sets. They outlive the workload, so the pass
// at the same position in the next one must overwrite all that it left in them.
TEST_F(FramebufferRendererTest, PassBuffersAndSetsAreFilledAndReusedAcrossWorkloads) {
    draw(ProjectionType::Orthographic);
    FramebufferPassParams p = params();
    p.misalignment = 1.5f;
    // Several passes are added so that the checks cover one that is not the first.
    for (int i = 0; i < 3; i++) {
        renderer->addFramebuffer(p);
    }
    ASSERT_EQ(renderer->passes.size(), 3u);
    const FramebufferPass& third = renderer->passes[2];
    const RecordingBuffer* fbParams = recorded(third.paramsBuffer.get());
    EXPECT_EQ(fbParams->desc.size, 256u);
    EXPECT_EQ(fbParams->desc.heapType, RenderHeapType::UPLOAD);
    EXPECT_EQ(fbParams->desc.flags, RenderBufferFlag::CONSTANT);
    // resolution (960 / 3, 480 / 2), resolutionScale, horizontalMisalignment.
    EXPECT_EQ(words(fbParams->memory.data(), 20),
              (std::vector<uint32_t>{floatBits(320.0f), floatBits(240.0f), floatBits(3.0f), floatBits(2.0f),
                                     floatBits(1.5f)}));

    // UNKNOWN as the layout marks a row that binds the constant buffer; those rows are checked for
    // the bound size of 20 bytes, not the 256 allocated.
    struct Binding {
        const RasterFramebufferDescriptorSet* set;
        uint32_t index;
        const void* resource;
        RenderTextureLayout layout;
    };
    const RasterFramebufferDescriptorSet& r = *third.depthReadSet;
    // While depth is being written the same texture cannot also be sampled, so this set binds the
    // depth dummy where the read set binds the real depth texture.
    const RasterFramebufferDescriptorSet& w = *third.depthWriteSet;
    const Binding bindings[] = {
        {&r, r.FbParams, third.paramsBuffer.get(), RenderTextureLayout::UNKNOWN},
        {&r, r.binding1, color.getResolvedTexture(), RenderTextureLayout::SHADER_READ},
        {&r, r.gBackgroundDepth, depth.texture.get(), RenderTextureLayout::DEPTH_READ},
        {&w, w.FbParams, third.paramsBuffer.get(), RenderTextureLayout::UNKNOWN},
        {&w, w.binding1, color.getResolvedTexture(), RenderTextureLayout::SHADER_READ},
        {&w, w.gBackgroundDepth, renderer->depthDummy.get(), RenderTextureLayout::DEPTH_READ},
    };
    for (const Binding& b : bindings) {
        const RecordedDescriptor& got = descriptor(*b.set, b.index);
        EXPECT_EQ(got.resource, b.resource) << b.index;
        if (b.layout == RenderTextureLayout::UNKNOWN) {
            EXPECT_EQ(got.bufferSize, 20u);
        } else {
            EXPECT_EQ(got.textureLayout, b.layout) << b.index;
        }
    }

    // The next workload's third pass is the same record, rewritten.
    const RenderBuffer* buffer = third.paramsBuffer.get();
    // Taken before the reset, to prove by address that the later pass uses the same objects. The
    // earlier fbParams and r remain usable after the reset for the same reason.
    const RenderDescriptorSetBase* set = third.depthReadSet.get();
    renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
    EXPECT_EQ(renderer->drawRecords.size(), 0u);
    p.framebufferEntry = depthOnlyEntry;
    p.misalignment = 0.5f;
    for (int i = 0; i < 3; i++) {
        renderer->addFramebuffer(p);
    }
    EXPECT_EQ(renderer->passes.size(), 3u);
    EXPECT_EQ(renderer->passes[2].paramsBuffer.get(), buffer);
    EXPECT_EQ(renderer->passes[2].depthReadSet.get(), set);
    EXPECT_EQ(renderer->passes[2].framebufferEntry, depthOnlyEntry);
    // A reused pass must start with its old draw lists gone, or the previous workload's list would
    // be drawn as well.
    EXPECT_EQ(renderer->passes[2].drawLists.size(), 1u);
    // Byte 16 is the fifth float, the misalignment, which must now be 0.5 instead of 1.5.
    EXPECT_EQ(words(fbParams->memory.data() + 16, 4), (std::vector<uint32_t>{floatBits(0.5f)}));
    // Without a colour target the colour dummy stands in.
    EXPECT_EQ(descriptor(r, r.binding1).resource, renderer->colorDummy.get());
}

// A reset makes the dummies only when there are none, so a change of sample count has to release
// them first.
TEST_F(FramebufferRendererTest, DummiesAreMadeOnceAndAgainWithTheNewSampleCount) {
    ASSERT_NE(renderer->colorDummy, nullptr);
    const RecordingTexture* colorDummy = recorded(renderer->colorDummy.get());
    const RecordingTexture* depthDummy = recorded(renderer->depthDummy.get());
    EXPECT_EQ(colorDummy->name, "Framebuffer Renderer Color Dummy");
    EXPECT_EQ(colorDummy->desc.width, 4u);
    EXPECT_EQ(colorDummy->desc.height, 4u);
    EXPECT_EQ(colorDummy->desc.format, RenderTarget::colorBufferFormat(false));
    EXPECT_EQ(colorDummy->desc.flags, RenderTextureFlag::RENDER_TARGET);
    EXPECT_EQ(depthDummy->name, "Framebuffer Renderer Depth Dummy");
    EXPECT_EQ(depthDummy->desc.format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(depthDummy->desc.flags, RenderTextureFlag::DEPTH_TARGET);
    EXPECT_NE(renderer->colorDummyView, nullptr);
    EXPECT_NE(renderer->depthDummyView, nullptr);

    renderer->resetFramebuffers(&worker, true, 0.5f, RenderMultisampling());
    EXPECT_EQ(renderer->colorDummy.get(), colorDummy);
    EXPECT_EQ(renderer->frameParams.viewUbershaders, 1u);
    EXPECT_EQ(renderer->frameParams.ditherNoiseStrength, 0.5f);

    renderer->releaseDummyTargets();
    RenderMultisampling four;
    four.sampleCount = 4;
    // The dummies have to match the sample count of the targets they are used beside. Both are
    // fetched from the renderer again below, as the earlier pointers belong to the released pair.
    renderer->resetFramebuffers(&worker, false, 1.0f, four);
    EXPECT_EQ(recorded(renderer->colorDummy.get())->desc.multisampling.sampleCount, 4u);
    EXPECT_EQ(recorded(renderer->depthDummy.get())->desc.multisampling.sampleCount, 4u);
    EXPECT_FALSE(renderer->colorDummyReady);
}

// Follows the per-workload data to its upload buffers: two draws give ten words of render indices,
// and the frame parameters hold the frame count, the ubershader view flag and the noise strength.
TEST_F(FramebufferRendererTest, EndFramebuffersUploadsRenderIndicesAndFrameParams) {
    for (uint32_t i = 0; i < 2; i++) {
        draw(ProjectionType::Orthographic).instanceIndex = 5 + i;
    }
    // Two advances make the frame count 2, a value neither the start nor a single step would give.
    renderer->advanceFrame();
    renderer->advanceFrame();
    renderer->resetFramebuffers(&worker, true, 0.25f, RenderMultisampling());
    renderer->addFramebuffer(params());
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    // The uploads must have finished before the recorded memory is read.
    renderer->waitForUploads();
    const RecordingBuffer* indices = recorded(renderer->renderIndicesBuffers.uploadBuffer.get());
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(words(indices->memory.data(), 40), (std::vector<uint32_t>{5, 0, 0, 0, 0, 6, 0, 0, 0, 0}));
    EXPECT_EQ(recorded(renderer->renderIndicesBuffers.gpuBuffer.get())->desc.flags, RenderBufferFlag::STORAGE);
    const RecordingBuffer* frame = recorded(renderer->frameParamsBuffers.uploadBuffer.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(words(frame->memory.data(), 12), (std::vector<uint32_t>{2, 1, floatBits(0.25f)}));
    EXPECT_EQ(recorded(renderer->frameParamsBuffers.gpuBuffer.get())->desc.flags, RenderBufferFlag::CONSTANT);
}

}  // namespace
}  // namespace framebuffer_test
