#pragma once
// Vidra::VI: the fourteen video-interface registers of one screen update, as
// the screen update and the present slots carry them, and what the renderer
// derives from them: the shown framebuffer's address and size, the output
// gamma and whether the picture changed. VIHistory keeps the last three
// states and picture-change intervals for the frame-rate estimate.

#include <cstdint>

#include "gbi/draw_records.hpp"

namespace Vidra {

struct VI {
    static constexpr uint32_t RegisterCount = 14;

    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Size {
        uint32_t width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;
    uint32_t vStart = 0;
    uint32_t vBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;

    // Register i in the order above (0 to 13); the port hands them over as a row.
    uint32_t& reg(uint32_t i);
    uint32_t reg(uint32_t i) const;

    Rect outputRect() const;
    float gamma() const;
    bool sameOutputArea(const VI& other) const;
    bool visible() const;
    bool differs(const VI& other) const;
    uint32_t pixelType() const;
    uint32_t framebufferAddress() const;
    Size framebufferSize() const;
    float xScaleFactor() const;
    float yScaleFactor() const;
    float xOffset() const;
    float yOffset() const;

    friend bool operator==(const VI&, const VI&) = default;
};
static_assert(sizeof(VI) == VI::RegisterCount * sizeof(uint32_t));

struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t framebufferWidth = 0;
    };
    Entry entries[3] = {};
    uint32_t updateCounts[3] = {};
    uint32_t viIndex = 0;
    uint32_t countIndex = 0;

    void pushVI(const VI& vi, uint32_t framebufferWidth);
    // The number of screen updates since the picture last changed.
    void pushUpdateCount(uint32_t count);
    uint32_t estimateFrameRate() const;
    const Entry& current() const;
};

float4 rgba16ToFloat4(uint16_t c);
float4 rgba32ToFloat4(uint32_t c);
uint32_t float4ToRgba32(float4 v);
// The console's compressed depth word as a linear 18-bit depth in 0..1.
float depthToFloat(uint16_t z);

}  // namespace Vidra
