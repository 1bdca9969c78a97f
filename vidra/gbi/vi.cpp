/*
 * Decodes video interface registers into the picture's visibility, address, size and scaling, and
 * converts packed colours and depth values to and from floats. The register queries work from the
 * raw fields on each call and keep no derived state. The history keeps two separate rings of
 * three, one of register sets and one of update counts, from which the frame rate is estimated.
 */
#include "gbi/vi.hpp"

#include <algorithm>
#include <cmath>

namespace Vidra {

namespace {

constexpr uint32_t StatusTypeMask = 0x3;
constexpr uint32_t StatusGamma = 1u << 3;
constexpr uint32_t StatusSerrate = 1u << 6;
constexpr uint32_t StartEndMask = 0x3FF03FF;
constexpr uint32_t ScaleOffsetMask = 0xFFF0FFF;

uint32_t startOf(uint32_t v) { return (v >> 16) & 0x3FF; }
uint32_t endOf(uint32_t v) { return v & 0x3FF; }

}  // namespace

// Indexes the registers as an array starting at status, so they must stay consecutive 32-bit
// fields. An index past the end lands on the last register.
uint32_t& VI::reg(uint32_t i) { return (&status)[std::min(i, RegisterCount - 1)]; }
uint32_t VI::reg(uint32_t i) const { return (&status)[std::min(i, RegisterCount - 1)]; }

VI::Rect VI::outputRect() const { return {0, 0, 640, 480}; }

float VI::gamma() const { return (status & StatusGamma) ? 0.45454544f : 1.0f; }

// origin is left out, so switching between buffers of the same layout still counts as the same
// area.
bool VI::sameOutputArea(const VI& o) const {
    return width == o.width && (hStart & StartEndMask) == (o.hStart & StartEndMask) &&
           (vStart & StartEndMask) == (o.vStart & StartEndMask) &&
           (xScale & ScaleOffsetMask) == (o.xScale & ScaleOffsetMask) &&
           (yScale & ScaleOffsetMask) == (o.yScale & ScaleOffsetMask);
}

bool VI::visible() const { return startOf(hStart) != 0 && (status & StatusTypeMask) != 0; }

bool VI::differs(const VI& other) const { return !(*this == other); }

uint32_t VI::pixelType() const {
    uint32_t t = status & StatusTypeMask;
    return t >= 2 ? t : 0;
}

// Steps back one row from origin, or two on an odd serrated field. At width 320 and type 2 a row
// is 640 bytes, so 0x100280 becomes 0x100000. An origin smaller than the step is returned as is,
// to avoid wrapping.
uint32_t VI::framebufferAddress() const {
    if ((status & 0x2) == 0) return origin;
    uint32_t rowBytes = (pixelType() == 2) ? (width << 1) : (width << 2);
    if ((status & StatusSerrate) && (current & 1)) rowBytes <<= 1;
    return origin < rowBytes ? origin : origin - rowBytes;
}

VI::Size VI::framebufferSize() const {
    // A blank mode (no width or no scale) has no picture; the divisions below
    // would otherwise give infinities that the conversions cannot hold.
    if (width == 0 || (xScale & 0xFFF) == 0 || (yScale & 0xFFF) == 0) return {0, 0};
    uint32_t w = width;
    if (status & StatusSerrate) {
        float hVisible = float(int32_t(endOf(hStart)) - int32_t(startOf(hStart)));
        float shown = hVisible / (1024.0f / float(xScale & 0xFFF));
        // A width well beyond the pixels shown means the stride spans two lines; halving w doubles
        // the height computed below.
        if (float(w) / 1.875f > shown) w >>= 1;
    }
    float vVisible = float(int32_t(endOf(vStart)) - int32_t(startOf(vStart)));
    // A vertical range of 37 to 511 at scale 1024 gives 474 / 2 = 237; adding 2 and rounding to a
    // multiple of 4 gives 240.
    long h0 = std::lroundf(vVisible / (2.0f * (1024.0f / float(yScale & 0xFFF)) * (float(w) / float(width))));
    long height = 4 * std::lroundf(float(h0 + 2) * 0.25f);
    return {w, height < 0 ? 0u : uint32_t(height)};
}

float VI::xScaleFactor() const { return 1024.0f / float(xScale & 0xFFF); }
float VI::yScaleFactor() const { return 1024.0f / float(yScale & 0xFFF); }
float VI::xOffset() const { return float((xScale >> 16) & 0xFFF) / 1024.0f; }
float VI::yOffset() const { return float((yScale >> 16) & 0xFFF) / 1024.0f; }

void VIHistory::pushVI(const VI& vi, uint32_t framebufferWidth) {
    viIndex = (viIndex + 1) % 3;
    entries[viIndex] = {vi, framebufferWidth};
}

// The index moves before the write, so it points at the newest entry.
void VIHistory::pushUpdateCount(uint32_t count) {
    countIndex = (countIndex + 1) % 3;
    updateCounts[countIndex] = count;
}

// Needs three equal nonzero counts: 2, 2, 2 gives 30, while 2, 3, 2 gives 0 for unknown.
uint32_t VIHistory::estimateFrameRate() const {
    if (updateCounts[0] != 0 && updateCounts[0] == updateCounts[1] && updateCounts[1] == updateCounts[2]) {
        return 60 / updateCounts[0];
    }
    return 0;
}

const VIHistory::Entry& VIHistory::current() const { return entries[viIndex % 3]; }

float4 rgba16ToFloat4(uint16_t c) {
    // Repeats the top bits at the bottom so that 31 reaches 255 exactly; 16 becomes 132.
    auto widen = [](uint32_t x) { return float((x << 3) | (x >> 2)) / 255.0f; };
    return {widen(c >> 11), widen((c >> 6) & 31), widen((c >> 1) & 31), (c & 1) ? 1.0f : 0.0f};
}

float4 rgba32ToFloat4(uint32_t c) {
    return {float(c >> 24) / 255.0f, float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f,
            float(c & 255) / 255.0f};
}

uint32_t float4ToRgba32(float4 v) {
    auto channel = [](float f) -> uint32_t {
        float x = f * 255.0f;
        // NaN compares false both ways; it ends as 0 like a negative value.
        x = (x > 0.0f) ? std::min(x, 255.0f) : 0.0f;
        float i = std::trunc(x);
        // The factor just under 2 rounds fractions above one half up and an exact half down.
        return uint32_t(i) + uint32_t(std::trunc((x - i) * 1.99999988f));
    };
    return channel(v.x) << 24 | channel(v.y) << 16 | channel(v.z) << 8 | channel(v.w);
}

float depthToFloat(uint16_t z) {
    int32_t e = (z >> 13) & 7;
    int32_t m = (z >> 2) & 0x7FF;
    // Each exponent starts where the previous range ends, with finer steps toward the far end.
    // Exponent 7 with a full mantissa gives 262143, hence 1.0; max keeps its shift from going
    // negative.
    int32_t value = (m << std::max(6 - e, 0)) - (0x40000 >> e) + 0x40000;
    return float(value) / 262143.0f;
}

}  // namespace Vidra
