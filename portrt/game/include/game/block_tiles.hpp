#pragma once
// Connected-block tiles: an 8 x 8 cell of 16-bit entries for every valid
// combination of a block's eight neighbours, composed from 4 x 4 quadrant
// shapes, and the 256-entry table from neighbour mask to tile.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace block_tiles {
// Neighbour mask bits, in the tile's own orientation.
inline constexpr uint32_t above = 0x01, right = 0x02, below = 0x04, left = 0x08;
inline constexpr uint32_t above_right = 0x10, below_right = 0x20, below_left = 0x40, above_left = 0x80;

// A corner bit needs one of its two edge bits.
constexpr bool mask_valid(uint32_t m) {
    if ((m & above_left) && !(m & (above | left))) return false;
    if ((m & above_right) && !(m & (above | right))) return false;
    if ((m & below_left) && !(m & (below | left))) return false;
    if ((m & below_right) && !(m & (right | below))) return false;
    return true;
}

inline constexpr uint32_t tile_bytes = 128;        // 8 rows of 8 halfwords
inline constexpr uint32_t tile_row_bytes = 16;
inline constexpr uint32_t table_offset = 0xDC00;   // 256 u32 within the tile area
inline constexpr uint32_t area_size = 0xE000;
inline constexpr uint32_t most_tiles = 200;
inline constexpr uint32_t neighbour_grid = 0x8011FCB8;  // 3 x 3 bytes, row by row from the top

// Game data: the quadrant shapes (13 of 32 bytes) and the pointer table
// after them, 64 bytes per quadrant (column + 2 row), 4 per pattern.
inline constexpr uint32_t shapes_begin = 0x800D0690;
inline constexpr uint32_t shapes_end = 0x800D0830;
inline constexpr uint32_t shape_bytes = 32;
inline constexpr uint32_t quadrant_pointers = 0x800D0830;
constexpr uint32_t quadrant_pointer(uint32_t column, uint32_t row, uint32_t pattern) {
    return quadrant_pointers + (column + 2 * row) * 64 + pattern * 4;
}
// The fatal texts.
inline constexpr uint32_t no_shape_message = 0x800DDB40, no_shape_detail = 0x800DDB60;
inline constexpr uint32_t too_many_message = 0x800DDB6C, too_many_detail = 0x800DDB94;
}  // namespace block_tiles

portrt::GuestFunction block_tile_masks_scale;  // scales the 13 shapes once
portrt::GuestFunction block_shape_scale;       // a0 32 bytes: each byte x 16
portrt::GuestFunction block_tile_table_build;  // a0 tile area (GameSession + 0x80)
portrt::GuestFunction block_tile_compose;      // a0 mask, a1 tile
portrt::GuestFunction block_tile_quadrant;     // a0 column, a1 row, a2 destination

}  // namespace game
