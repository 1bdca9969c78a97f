#pragma once
// WarpObject: the guest record of the image warp effect (fields read by the
// per-cell samplers).

#include <cstdint>

namespace game::warp_object {

inline constexpr uint32_t source_image = 0x00;   // u32: 128 x 128 bytes, row-major
inline constexpr uint32_t lut16_table = 0x08;    // u32: 256 x 256 u16 (mode 1)
inline constexpr uint32_t displacement = 0x14;   // u32: one pair of s8 per texel
inline constexpr uint32_t output = 0x18;         // u32: output texels
inline constexpr uint32_t lut16_column = 0x1C;   // u32: one byte per texel (mode 1)
inline constexpr uint32_t columns = 0x20;        // u32: texels per row
inline constexpr uint32_t cell_texels = 0x2C;    // u32: texels per cell
inline constexpr uint32_t column_factor = 0x30;  // u32: 2^32 / columns
inline constexpr uint32_t row_factor = 0x34;     // u32: 2^32 / rows
inline constexpr uint32_t corners = 0x38;        // P0..P3, two s32 16.16 each
inline constexpr uint32_t cell_routine = 0x58;   // u32: guest address of the per-cell routine
inline constexpr uint32_t mode = 0x5C;           // u8

constexpr uint32_t corner(int i, int coordinate) { return corners + 8u * i + 4u * coordinate; }

inline constexpr uint32_t source_side = 128;

}  // namespace game::warp_object

#include "portrt/context.hpp"

namespace game {

// a0 WarpObject: the per-cell routines of modes 2 and 1.
portrt::GuestFunction warp_fill_cell_8x8;
portrt::GuestFunction warp_fill_cell_lut16;

}  // namespace game
