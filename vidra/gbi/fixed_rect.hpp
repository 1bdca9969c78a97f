#pragma once
// Vidra::FixedRect: the integer rectangle in quarter pixels (10.2 fixed point)
// used for scissors, draw bounds, framebuffer areas and render targets.

#include <cstdint>

namespace Vidra {

struct FixedRect {
    static constexpr int32_t NullMin = INT32_MAX;
    static constexpr int32_t NullMax = INT32_MIN;

    int32_t ulx = NullMin;
    int32_t uly = NullMin;
    int32_t lrx = NullMax;
    int32_t lry = NullMax;

    constexpr FixedRect() = default;
    constexpr FixedRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) : ulx(ulx), uly(uly), lrx(lrx), lry(lry) {}

    // Makes this the null rectangle, which merging anything into yields that thing.
    FixedRect& reset();
    bool isEmpty() const;
    bool isNull() const;
    // No null test: merging the null rectangle changes nothing, merging into it copies.
    void merge(const FixedRect& r);
    FixedRect intersection(const FixedRect& r) const;
    // Inclusive on all four edges.
    bool contains(int32_t x, int32_t y) const;
    bool fullyContains(const FixedRect& r) const;
    // Edges in pixels: (coordinate + 3 * roundUp) >> 2, an arithmetic shift.
    int32_t left(bool roundUp) const;
    int32_t top(bool roundUp) const;
    int32_t right(bool roundUp) const;
    int32_t bottom(bool roundUp) const;
    int32_t width(bool roundLeft, bool roundRight) const;
    int32_t height(bool roundTop, bool roundBottom) const;
    FixedRect scaled(float scaleX, float scaleY) const;

    friend bool operator==(const FixedRect&, const FixedRect&) = default;
};
static_assert(sizeof(FixedRect) == 16);

}  // namespace Vidra
