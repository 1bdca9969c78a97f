#pragma once
// The wave field: 24 x 16 points drifting around their rest positions, each
// kicked towards a fresh random target every 32 steps; the board effects
// read displaced points from it as the corners of their warp object.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace wave_field {
inline constexpr uint32_t field_pointer = 0x8011FCD4;  // u32: the WaveField
inline constexpr uint32_t point_pointer = 0x8011FCD0;  // u32: a record of two s16, read by nothing
inline constexpr uint32_t point_size = 4;

// `WaveField` (0x1804 bytes): four arrays of rows x columns s32, then the countdown.
inline constexpr uint32_t rows = 24, columns = 16;
inline constexpr uint32_t x_positions = 0x0000;
inline constexpr uint32_t y_positions = 0x0600;
inline constexpr uint32_t x_velocities = 0x0C00;
inline constexpr uint32_t y_velocities = 0x1200;
inline constexpr uint32_t countdown = 0x1800;          // u8: steps left until the next kick
inline constexpr uint32_t size = 0x1804;
inline constexpr uint32_t kick_period = 32;
constexpr uint32_t element(uint32_t row, uint32_t column) { return row * 64 + column * 4; }

// Rest positions, 2^24 / 24 per grid spacing.
constexpr int32_t x_rest(int32_t row, int32_t column) {
    (void)row;
    return static_cast<int32_t>((static_cast<uint32_t>(column + 7) << 24)) / 24;
}
constexpr int32_t y_rest(int32_t row, int32_t column) {
    (void)column;
    return static_cast<int32_t>((static_cast<uint32_t>(row + 2) << 24)) / 24;
}
}  // namespace wave_field

portrt::GuestFunction wave_field_create;          // allocates both records, all points at rest
portrt::GuestFunction wave_field_free;
portrt::GuestFunction wave_field_step;            // a0 steps
portrt::GuestFunction wave_field_lookup;          // a0 point {s16 x, s16 y}, a1 two s32 out
portrt::GuestFunction wave_field_point_to_fixed;  // a0 point, a1 two s32 out: the undisturbed form
portrt::GuestFunction wave_point_clear;           // a0 4-byte record
portrt::GuestFunction wave_field_init;            // a0 WaveField
portrt::GuestFunction wave_field_kick;            // a0 WaveField
portrt::GuestFunction wave_field_advance;         // a0 WaveField, a1 steps
portrt::GuestFunction wave_field_sample;          // a0 WaveField, a1 x, a2 y, a3 two s32 out

}  // namespace game
