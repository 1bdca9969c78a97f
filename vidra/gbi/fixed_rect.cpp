// Quarter-pixel rectangle operations.

#include "gbi/fixed_rect.hpp"

#include <algorithm>
#include <cmath>

namespace Vidra {

namespace {

// Widened so that rounding up the largest coordinates cannot overflow.
int32_t pixelEdge(int32_t coordinate, bool roundUp) {
    // The shift rounds toward minus infinity, and adding 3 first turns that into rounding up.
    // Coordinate 5 gives 1 or 2, and -5 gives -2 or -1.
    return int32_t((int64_t(coordinate) + (roundUp ? 3 : 0)) >> 2);
}

// A float truncated to i32 the way the host's conversion instruction does:
// NaN and out-of-range values give the minimum i32.
int32_t truncateToInt32(float value) {
    // Written as a negated range test so that NaN, which fails every comparison, takes this branch
    // too. The upper bound is exclusive because 2^31 is a float but the largest int32_t is not.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return int32_t(value);
}

// Shifting as unsigned makes large values wrap instead of overflowing; the minimum that
// truncateToInt32 returns for bad input becomes 0.
int32_t quarterPixels(int32_t pixels) { return int32_t(uint32_t(pixels) << 2); }

}  // namespace

FixedRect& FixedRect::reset() {
    *this = FixedRect();
    return *this;
}

// Equal edges count as empty but not as null, so a zero-width rectangle passes the null checks in
// intersection and contains.
bool FixedRect::isEmpty() const { return !(ulx < lrx && uly < lry); }

bool FixedRect::isNull() const { return lrx < ulx || lry < uly; }

// Gives the bounding box, including any gap between the two. Neither side is checked for null, so
// inverted edges take part as they are.
void FixedRect::merge(const FixedRect& r) {
    ulx = std::min(ulx, r.ulx);
    uly = std::min(uly, r.uly);
    lrx = std::max(lrx, r.lrx);
    lry = std::max(lry, r.lry);
}

FixedRect FixedRect::intersection(const FixedRect& r) const {
    if (isNull() || r.isNull()) {
        return FixedRect();
    }
    // Rectangles that do not meet give inverted edges: x ranges 0 to 40 and 60 to 80 yield 60 to
    // 40, which isNull reports.
    return {std::max(ulx, r.ulx), std::max(uly, r.uly), std::min(lrx, r.lrx), std::min(lry, r.lry)};
}

bool FixedRect::contains(int32_t x, int32_t y) const {
    if (isNull()) {
        return false;
    }
    // The point is in quarter pixels, and the lower-right edges are inclusive.
    return ulx <= x && x <= lrx && uly <= y && y <= lry;
}

bool FixedRect::fullyContains(const FixedRect& r) const {
    return r.ulx >= ulx && r.uly >= uly && r.lrx <= lrx && r.lry <= lry;
}

int32_t FixedRect::left(bool roundUp) const { return pixelEdge(ulx, roundUp); }
int32_t FixedRect::top(bool roundUp) const { return pixelEdge(uly, roundUp); }
int32_t FixedRect::right(bool roundUp) const { return pixelEdge(lrx, roundUp); }
int32_t FixedRect::bottom(bool roundUp) const { return pixelEdge(lry, roundUp); }

int32_t FixedRect::width(bool roundLeft, bool roundRight) const {
    // The subtraction is done in 64 bits because two far-apart edges can differ by more than an
    // int32_t holds. Edges 2 and 10 give 3 when only the right rounds up, but 1 when only the left
    // does.
    return int32_t(int64_t(right(roundRight)) - left(roundLeft));
}

int32_t FixedRect::height(bool roundTop, bool roundBottom) const {
    return int32_t(int64_t(bottom(roundBottom)) - top(roundTop));
}

FixedRect FixedRect::scaled(float scaleX, float scaleY) const {
    // Rounds outward to whole pixels both before and after scaling, so the result is a multiple of
    // 4. At scale 1.5, ulx 6 goes to pixel 1, then 1.5, 1 and finally 4; lrx 10 goes to pixel 3,
    // then 4.5, 5 and finally 20.
    return {quarterPixels(truncateToInt32(std::floor(float(ulx >> 2) * scaleX))),
            quarterPixels(truncateToInt32(std::floor(float(uly >> 2) * scaleY))),
            quarterPixels(truncateToInt32(std::ceil(float(pixelEdge(lrx, true)) * scaleX))),
            quarterPixels(truncateToInt32(std::ceil(float(pixelEdge(lry, true)) * scaleY)))};
}

}  // namespace Vidra
