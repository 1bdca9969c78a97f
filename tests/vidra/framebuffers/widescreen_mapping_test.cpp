// Scissor and viewport mapping of native rectangles onto widened targets.

#include <gtest/gtest.h>

#include "framebuffers/framebuffer_renderer.hpp"

namespace {

using namespace Vidra;

// Runs tables of rectangles through the renderer's static scissor and viewport calculations and
// compares the resulting edges. Input rectangles are in quarter pixels, so 1280 means 320 pixels,
// which this scale widens to 853.33 target pixels. A ratio below 1 squeezes the result
// horizontally, towards the centre when there is no origin and towards the named side when there
// is one. Both tests share this scale and rectangle, so a change here shifts expected values in
// both.
constexpr float4 Scale{2.6666667f, 2.0f, 0.0f, 0.0f};
constexpr FixedRect Whole{0, 0, 1280, 960};
constexpr uint16_t None = FramebufferRenderer::NoOrigin;

// The input rect is in quarter pixels, while the expected scissor is in whole target pixels.
struct MappingCase {
    const char* name;
    FixedRect rect;
    float4 scale;
    float ratio;
    float originRatio;
    int32_t misalignment;
    uint16_t leftOrigin;
    uint16_t rightOrigin;
    RenderRect scissor;
};

// Left edges are floored and right edges ceiled: around the centre 426.67, a half width of 320
// gives 106.67 and 746.67, hence 106 and 747. An edge with an origin is also cut down to a
// multiple of the rounded vertical scale, here 2, so 213.33 ends at 212. Misalignment comes off
// after that cut, which is how the odd 211 arises.
TEST(WidescreenMappingTest, ScissorRect) {
    const MappingCase cases[] = {
        {"no origins", Whole, Scale, 0.75f, 1.0f, 0, None, None, {106, 0, 747, 480}},
        {"anchored left", Whole, Scale, 0.75f, 1.0f, 0, 0, 0, {0, 0, 640, 480}},
        {"anchored right, left edge snaps", Whole, Scale, 0.75f, 1.0f, 0, 1024, 1024, {212, 0, 854, 480}},
        {"origins ignored but snapped", Whole, Scale, 0.75f, 0.0f, 0, 0, 0, {106, 0, 746, 480}},
        {"no squeeze", Whole, Scale, 1.0f, 1.0f, 0, None, None, {0, 0, 854, 480}},
        {"null rectangle", FixedRect(), Scale, 0.75f, 1.0f, 0, 0, 0, {0, 0, 0, 0}},
        {"misalignment moves snapped edges", Whole, Scale, 0.75f, 1.0f, 1, 1024, 1024, {211, 0, 853, 480}},
        {"misalignment ignored without origin", Whole, Scale, 0.75f, 1.0f, 1, None, None, {106, 0, 747, 480}},
        {"2048 is no origin", {8, 0, 1280, 960}, Scale, 1.0f, 1.0f, 0, 2048, None, {5, 0, 854, 480}},
        {"2047 is an origin", {8, 0, 1280, 960}, Scale, 1.0f, 1.0f, 0, 2047, None, {4, 0, 854, 480}},
        {"quarter pixels round up", {1, 2, 1277, 957}, Scale, 1.0f, 1.0f, 0, None, None, {2, 2, 854, 480}},
        // A vertical scale that rounds to 0 snaps by 1 instead of dividing by zero.
        {"tiny vertical scale", Whole, {2.6666667f, 0.4f, 0, 0}, 0.75f, 1.0f, 0, 0, 0, {0, 0, 640, 96}},
    };
    for (const MappingCase& c : cases) {
        const RenderRect r = FramebufferRenderer::computeScissorRect(c.rect, c.scale, 320, c.ratio, c.originRatio,
                                                                     c.misalignment, c.leftOrigin, c.rightOrigin);
        EXPECT_EQ(r.left, c.scissor.left) << c.name;
        EXPECT_EQ(r.top, c.scissor.top) << c.name;
        EXPECT_EQ(r.right, c.scissor.right) << c.name;
        EXPECT_EQ(r.bottom, c.scissor.bottom) << c.name;
    }
}

// The width is the difference of the two finished edges. With misalignment, the anchored left edge
// is 212 - 0.5 = 211.5 and the right edge, having no origin, stays at 747, so the width is 535.5.
TEST(WidescreenMappingTest, ViewportRoundsBothEdgesAndKeepsFractionalAnchors) {
    const struct {
        const char* name;
        float originRatio;
        float misalignment;
        uint16_t leftOrigin;
        uint16_t rightOrigin;
        float x;
        float width;
    } cases[] = {
        {"no origins", 1.0f, 0.0f, None, None, 107.0f, 640.0f},
        {"anchored left", 1.0f, 0.0f, 0, 0, 0.0f, 640.0f},
        // Rounded, not ceiled: the right edge 853 snaps to 852 where the scissor keeps 854.
        {"anchored right", 1.0f, 0.0f, 1024, 1024, 212.0f, 640.0f},
        {"origins ignored but snapped", 0.0f, 0.0f, 0, 0, 106.0f, 640.0f},
        {"misalignment", 1.0f, 0.5f, 1024, None, 211.5f, 535.5f},
    };
    for (const auto& c : cases) {
        const RenderViewport v = FramebufferRenderer::computeViewportRect(
            Whole, Scale, 320, 0.75f, c.originRatio, c.misalignment, c.leftOrigin, c.rightOrigin);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(v.y, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(v.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(v.height, 480.0f) << c.name;
        EXPECT_EQ(v.minDepth, 0.0f) << c.name;
        EXPECT_EQ(v.maxDepth, 1.0f) << c.name;
    }
    // A fractional anchor is kept: width 321 puts the centre at 160.5.
    const RenderViewport odd =
        FramebufferRenderer::computeViewportRect({0, 0, 1284, 960}, {1, 1, 0, 0}, 321, 0.5f, 1.0f, 0.0f, None, None);
    EXPECT_FLOAT_EQ(odd.x, 80.0f);      // round(80.25)
    EXPECT_FLOAT_EQ(odd.width, 161.0f);  // round(240.75) - 80
}

}  // namespace
