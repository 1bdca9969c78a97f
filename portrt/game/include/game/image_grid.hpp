#pragma once
// The image grid (a 16-bit image drawn back through a rotation, scale and
// offset as a grid of textured quads) and the unrotated image tiles.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct ImageGrid : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t header_size = 0x148;
    static constexpr uint32_t cell_size = 64;
    static constexpr uint32_t modelview = 0x018;   // two 64-byte fixed-point slots
    static constexpr uint32_t projection = 0x098;  // two 64-byte fixed-point slots
    static constexpr uint32_t viewport = 0x118;
    GUEST_FIELD(int32_t, width, 0x000)
    GUEST_FIELD(int32_t, height, 0x004)
    GUEST_FIELD(int32_t, columns, 0x008)
    GUEST_FIELD(int32_t, rows, 0x00C)
    GUEST_FIELD(int32_t, slot, 0x010)
    GUEST_FIELD(uint32_t, vertices, 0x014)
    GUEST_ARRAY(float, offset, 0x128, 3)
    GUEST_ARRAY(float, scale, 0x134, 3)
    GUEST_FIELD(float, angle, 0x140)
};

portrt::GuestFunction image_tiles_draw, image_grid_create, image_grid_draw, image_grid_set_offset,
    image_grid_set_scale, image_grid_set_angle, image_grid_update_matrix;

}  // namespace game
