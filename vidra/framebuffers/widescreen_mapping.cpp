// How native-framebuffer rectangles land on scaled, widened render targets.

#include <cmath>

#include "framebuffers/framebuffer_renderer.hpp"

namespace Vidra {

namespace {

// Values from NoOrigin upward mean the edge has no anchor. The mapping then scales around the
// screen centre and skips the snapping step, so this test decides both.
bool hasOrigin(uint16_t origin) {
    return origin < FramebufferRenderer::NoOrigin;
}

// The origin in native pixels, in the integer arithmetic the anchors use.
int32_t originPixels(uint16_t origin, int32_t width) {
    // The origin counts in 1024ths of the width, and the division drops the fraction: at width
    // 320, origin 256 gives 80 and origin 1023 gives 319.
    return (int32_t(origin) * width) / 1024;
}

}  // namespace

RenderRect FramebufferRenderer::computeScissorRect(const FixedRect& rect, float4 resolutionScale, int32_t width,
                                                   float ratio, float originRatio, int32_t misalignment,
                                                   uint16_t leftOrigin, uint16_t rightOrigin) {
    // Only inverted rectangles stop here. One with equal edges still goes through the mapping.
    if (rect.lrx < rect.ulx || rect.lry < rect.uly) {
        return {0, 0, 0, 0};
    }
    const int32_t half = width / 2;
    auto anchor = [&](uint16_t origin) -> int32_t {
        if (!hasOrigin(origin)) {
            return half;
        }
        const float o = float(originPixels(origin, width));
        // originRatio blends between the origin itself (1) and the centre (0). At width 320,
        // origin 0 with originRatio 0.75 gives 0.25 * 160 = 40.
        return int32_t(lroundf(o * originRatio + (1.0f - originRatio) * float(half)));
    };
    const int32_t a = anchor(leftOrigin);
    const int32_t b = anchor(rightOrigin);
    // Each edge keeps its distance from its anchor, multiplied by ratio, before the resolution
    // scale applies. With no origins, width 320, ratio 0.75 and scale 3, edges 0 and 320 become 40
    // and 280, then 120 and 840. Rounding left down and right up keeps partly covered target
    // pixels inside the scissor.
    int32_t left = int32_t(floorf((float(rect.left(true) - a) * ratio + float(a)) * resolutionScale.x));
    int32_t right = int32_t(ceilf((float(rect.right(true) - b) * ratio + float(b)) * resolutionScale.x));
    const int32_t top = int32_t(lroundf(float(rect.top(true)) * resolutionScale.y));
    const int32_t bottom = int32_t(lroundf(float(rect.bottom(true)) * resolutionScale.y));

    // Anchored edges snap to whole native columns of the vertical multiplier.
    // A multiplier that rounds to 0 would make the remainder undefined; it
    // snaps as 1 (no snapping) instead.
    int32_t m = int32_t(lroundf(resolutionScale.y));
    if (m == 0) {
        m = 1;
    }
    if (hasOrigin(leftOrigin)) {
        // The remainder must go before misalignment is subtracted, or the offset would be snapped
        // away: 125 with m = 3 and misalignment 1 becomes 123, then 122.
        left = left - (left % m) - misalignment;
    }
    if (hasOrigin(rightOrigin)) {
        right = right - (right % m) - misalignment;
    }
    return {left, top, right, bottom};
}

RenderViewport FramebufferRenderer::computeViewportRect(const FixedRect& rect, float4 resolutionScale, int32_t width,
                                                        float ratio, float originRatio, float misalignment,
                                                        uint16_t leftOrigin, uint16_t rightOrigin) {
    // Unlike the scissor's anchor, this one stays fractional. Without an origin, width 321 gives
    // 160.5, while the anchored blend still uses the integer half, 160.
    auto anchor = [&](uint16_t origin) -> float {
        if (!hasOrigin(origin)) {
            return float(width) * 0.5f;
        }
        return float(originPixels(origin, width)) * originRatio + (1.0f - originRatio) * float(width / 2);
    };
    const float a = anchor(leftOrigin);
    const float b = anchor(rightOrigin);
    float left = roundf(((float(rect.left(true)) - a) * ratio + a) * resolutionScale.x);
    float right = roundf(((float(rect.right(true)) - b) * ratio + b) * resolutionScale.x);
    if (hasOrigin(leftOrigin)) {
        // The remainder is taken against the unrounded vertical scale, so with a fractional scale
        // the snapped edge can differ from the scissor's.
        left = left - fmodf(left, resolutionScale.y) - misalignment;
    }
    if (hasOrigin(rightOrigin)) {
        right = right - fmodf(right, resolutionScale.y) - misalignment;
    }
    const float top = roundf(float(rect.top(true)) * resolutionScale.y);
    const float bottom = roundf(float(rect.bottom(true)) * resolutionScale.y);
    RenderViewport viewport;
    // The size is taken from the edges after snapping, so when both edges are anchored the
    // misalignment shifts the viewport without changing its width.
    viewport.x = left;
    viewport.y = top;
    viewport.width = right - left;
    viewport.height = bottom - top;
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

}  // namespace Vidra
