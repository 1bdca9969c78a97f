#pragma once
// CPU-side images: the ImageBuffer record, the screen-blend texture built from
// a list of column colours and a list of row colours, and image_free, which
// releases the heap buffer of any record that keeps it in its first word.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `ImageBuffer`; a colour list has the same shape, with RGB24 triples as its
// pixels and the number of colours in its height.
struct ImageBuffer : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, pixels, 0x0)
    GUEST_FIELD(uint16_t, width, 0x4)
    GUEST_FIELD(uint16_t, height, 0x6)
    GUEST_FIELD(uint8_t, bytes_per_pixel, 0x9)
};

// a0 destination ImageBuffer, a1 column colours, a2 row colours -> v0 0.
portrt::GuestFunction image_screen_blend_rgba16;
// a0 record whose first word is a heap buffer (also entered at 0x800773D0).
portrt::GuestFunction image_free;

}  // namespace game
