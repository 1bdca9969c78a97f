#pragma once
// The game's matrix builders and trigonometry: float 4x4 matrices, their
// 16.16 fixed-point twins as the RSP reads them, sine, cosine and square root.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// FloatMatrix4: 16 singles, row-major, row-vector convention; [r][c] at 16r + 4c.
namespace float_matrix4 {
inline constexpr uint32_t size = 64;
constexpr uint32_t element(int row, int col) { return static_cast<uint32_t>(16 * row + 4 * col); }
}  // namespace float_matrix4

// FixedMatrix4: integer halves of the 16 elements in bytes 0-31, fraction
// halves in bytes 32-63; element k is the halfword at 2k of each block.
namespace fixed_matrix4 {
inline constexpr uint32_t size = 64;
inline constexpr uint32_t integer_block = 0x00;
inline constexpr uint32_t fraction_block = 0x20;
}  // namespace fixed_matrix4

// LookAtRecord: two 16-byte light entries.
namespace look_at_record {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t entry_size = 16;
inline constexpr uint32_t colour = 0x0;       // u8[3], pad
inline constexpr uint32_t colour_copy = 0x4;  // u8[3], pad
inline constexpr uint32_t direction = 0x8;    // s8[3], pad
}  // namespace look_at_record

// Game data the builders read (ROM data loaded at boot).
namespace trig_data {
inline constexpr uint32_t sin_quarter_table = 0x800DA850;  // 1024 x s16
inline constexpr uint32_t sin_poly = 0x800E14E8;           // 4 doubles P1..P4
inline constexpr uint32_t sin_inv_pi = 0x800E1508;         // double
inline constexpr uint32_t sin_pi_high = 0x800E1510;        // double
inline constexpr uint32_t sin_pi_low = 0x800E1518;         // double
inline constexpr uint32_t sin_huge_result = 0x800E1520;    // float
inline constexpr uint32_t cos_poly = 0x800E1538;           // 4 doubles P1..P4
inline constexpr uint32_t cos_inv_pi = 0x800E1558;         // double
inline constexpr uint32_t cos_pi_high = 0x800E1560;        // double
inline constexpr uint32_t cos_pi_low = 0x800E1568;         // double
inline constexpr uint32_t cos_huge_result = 0x800E1570;    // float
inline constexpr uint32_t quiet_nan = 0x800E1790;          // float
inline constexpr uint32_t euler_angle_factor = 0x800E15E0; // float
inline constexpr uint32_t fov_to_radians = 0x800E15F0;     // double
inline constexpr uint32_t twist_angle_factor = 0x800E1600; // float
}  // namespace trig_data

// The library's game functions, for calls through portrt::call.
portrt::GuestFunction mtx_float_to_fixed, mtx_fixed_to_float, mtx_identity_float, mtx_identity_fixed, sin_float,
    cos_float, sin_fixed, cos_fixed, sqrt_float, vec3_normalize_in_place, mtx_translate_float, mtx_translate_fixed,
    mtx_rotate_euler_float, mtx_rotate_euler_fixed, mtx_rotate_axis_float, mtx_rotate_axis_fixed, mtx_look_at_float,
    mtx_look_at_fixed, mtx_look_at_alt_float, mtx_look_at_alt_fixed, mtx_perspective_float, mtx_perspective_fixed,
    mtx_ortho_float, mtx_ortho_fixed, mtx_concat_float, mtx_concat_fixed, mtx_transform_point_float,
    mtx_transform_point_fixed;

// Cores of the leaf routines, for game code that needs the values.
float sin_float_value(const uint8_t* rdram, float x);
float cos_float_value(const uint8_t* rdram, float x);
int16_t sin_fixed_value(const uint8_t* rdram, uint32_t angle);

// One element pair of a FixedMatrix4 from two floats, and back.
struct FixedPair {
    uint32_t integer_word;
    uint32_t fraction_word;
};
FixedPair float_pair_to_fixed(float even, float odd);
void fixed_pair_to_float(FixedPair pair, float& even, float& odd);

}  // namespace game
