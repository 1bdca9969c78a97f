#pragma once
// The game's single-precision matrix and vector library (FloatMatrix4 is
// described in game/math_fixed.hpp).

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// FloatMatrix3: 9 singles, row-major and packed; [r][c] at 12r + 4c.
namespace float_matrix3 {
inline constexpr uint32_t size = 36;
constexpr uint32_t element(int row, int col) { return static_cast<uint32_t>(12 * row + 4 * col); }
}  // namespace float_matrix3

// Game data of the library (ROM data loaded at boot).
namespace math_float_data {
inline constexpr uint32_t min_determinant = 0x800E12B8;         // double
inline constexpr uint32_t normalize_threshold = 0x800E12C0;     // double
inline constexpr uint32_t normalize_sq_threshold = 0x800E12C8;  // double
inline constexpr uint32_t euler_angle_factor = 0x800E12D0;      // double
inline constexpr uint32_t mtx3_print_title = 0x800E1190;
inline constexpr uint32_t mtx3_print_rows[3] = {0x800E1194, 0x800E11B8, 0x800E11DC};
inline constexpr uint32_t mtx_print_title = 0x800E1200;
inline constexpr uint32_t mtx_print_columns[4] = {0x800E1204, 0x800E1230, 0x800E125C, 0x800E1288};
}  // namespace math_float_data

portrt::GuestFunction mtx_invert_affine_orthogonal, mtx3_cofactor, mtx3_determinant, mtx3_invert, mtx_mul_affine,
    mtx_mul_affine_w, mtx_mul_rotation, mtx_mul_full, mtx3_mul_transposed, vec3_transform_point, vec3_mul_rotation,
    mtx3_print, mtx_print, mtx_fixed_to_float_div, vec3_dot, vec3_cross, vec3_length_sq, vec3_length, vec3_distance,
    vec3_normalize, vec3_normalize_sq, mtx_rotation_axis_angle, mtx_rotation_from_vector, mtx_rotation_euler_3x3,
    mtx_rotation_euler, mtx_scale_rows, mtx_normalize_rows, mtx_shadow_projection, mtx3_mul, mtx3_mul_vec3,
    vec3_split, vec3_remove_component, mtx_scale_along_axes, mtx_align_up, mtx_forward_difference, vec4_mul_mtx,
    vec4_dot;

}  // namespace game
