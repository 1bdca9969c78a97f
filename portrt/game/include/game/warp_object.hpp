#pragma once
// WarpObject: the guest record of the image warp effect (fields read by the
// per-cell samplers).

#include <cstdint>

namespace game::warp_object {

inline constexpr uint32_t source_image = 0x00;   // u32: 128 x 128 bytes, row-major
inline constexpr uint32_t source_width = 0x04;   // u16
inline constexpr uint32_t source_height = 0x06;  // u16
inline constexpr uint32_t lut16_table = 0x08;    // u32: 256 x 256 u16 (mode 1)
inline constexpr uint32_t displacement = 0x14;   // u32: one pair of s8 per texel
inline constexpr uint32_t output = 0x18;         // u32: output texels
inline constexpr uint32_t lut16_column = 0x1C;   // u32: one byte per texel (mode 1)
inline constexpr uint32_t columns = 0x20;        // u32: texels per row
inline constexpr uint32_t rows = 0x24;           // s32
inline constexpr uint32_t grid_third = 0x28;     // s32: the third grid value (the effect sets 1)
inline constexpr uint32_t cell_texels = 0x2C;    // u32: texels per cell
inline constexpr uint32_t column_factor = 0x30;  // u32: 2^32 / columns
inline constexpr uint32_t row_factor = 0x34;     // u32: 2^32 / rows
inline constexpr uint32_t corners = 0x38;        // P0..P3, two s32 16.16 each
inline constexpr uint32_t cell_routine = 0x58;   // u32: guest address of the per-cell routine
inline constexpr uint32_t mode = 0x5C;           // u8
inline constexpr uint32_t loaded_source = 0x64;  // u32: source image warp_effect_create loaded (owned)

// The warp grid: the sub-record at +0x14 that warp_grid_set is handed.
inline constexpr uint32_t grid = displacement;
namespace grid_field {
inline constexpr uint32_t columns = 0x0C, rows = 0x10, third = 0x14, cells = 0x18;
inline constexpr uint32_t column_step = 0x1C, row_step = 0x20;
}  // namespace grid_field

// Modes and their per-cell routines.
inline constexpr uint8_t mode_none = 0, mode_grid = 1, mode_cell_8x8 = 2;
inline constexpr uint32_t routine_grid = 0x800A30F0;      // warp_fill_cell_lut16
inline constexpr uint32_t routine_cell_8x8 = 0x800A2FB0;  // warp_fill_cell_8x8
// Image archive entry of the board effect's source.
inline constexpr uint32_t effect_source_entry = 6;

constexpr uint32_t corner(int i, int coordinate) { return corners + 8u * i + 4u * coordinate; }

inline constexpr uint32_t source_side = 128;

}  // namespace game::warp_object

#include "portrt/context.hpp"

namespace game {

// a0 WarpObject: the per-cell routines of modes 2 and 1.
portrt::GuestFunction warp_fill_cell_8x8;
portrt::GuestFunction warp_fill_cell_lut16;

portrt::GuestFunction warp_nop;
portrt::GuestFunction warp_grid_set;       // a0 object + 0x14, a1 columns, a2 rows, a3 third value
portrt::GuestFunction warp_set_mode;       // a0 object, a1 mode (low byte)
portrt::GuestFunction warp_set_source;     // a0 object, a1 texels, a2 width, a3 height -> v0 size accepted
portrt::GuestFunction warp_reset;          // a0 object: mode 0, no source
portrt::GuestFunction warp_clear;          // a0 object: as warp_reset
portrt::GuestFunction warp_effect_create;  // a0 object: 8 x 8 grid, mode 2, source from image entry 6
portrt::GuestFunction warp_effect_free;    // a0 object

}  // namespace game
