#pragma once
// The rotating 3D backdrop of the title and menus: a spiral of billboards
// seen through a camera rig, with an optional trail drawn from the previous
// frame through an image grid.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace backdrop {
inline constexpr uint32_t trail_mode = 0x800D3040;  // s32
inline constexpr uint32_t rig = 0x8011FE9C;
inline constexpr uint32_t pool = 0x8011FEA8;
inline constexpr uint32_t grid = 0x8011FEAC;
inline constexpr uint32_t texture = 0x800D3044;       // display-list resource record
inline constexpr uint32_t texture_segment = 0x800D304C;
inline constexpr uint32_t texture_list = 0x800D3060;  // 7 commands
inline constexpr uint32_t spot = 0x8011FD10;          // 16 x 16 I8 texels
inline constexpr uint32_t orbits = 0x8011FE10;        // 5 BackdropOrbit
inline constexpr uint32_t orbit_count = 5;
inline constexpr uint32_t billboard_count = 350;
inline constexpr uint32_t s = 0x800D315C, ds = 0x800D3160;
inline constexpr uint32_t theta = 0x800D316C, dtheta = 0x800D3170;
inline constexpr uint32_t w = 0x800D3178, dw = 0x800D317C;
inline constexpr uint32_t hsl = 0x800D3130;
inline constexpr uint32_t rgb = 0x801200B0;
inline constexpr uint32_t trail_scale = 0x800D3150;
inline constexpr uint32_t trail_angle = 0x800D3180;
inline constexpr uint32_t frame_buffers = 0x8038AD00;
inline constexpr uint32_t frame_buffer_size = 240000;
inline constexpr uint32_t start_button = 0x1000;
inline constexpr uint32_t menu_screen_state = 13;
// Constants of the game data.
inline constexpr uint32_t alpha_birth = 0x800DDFA0, alpha_death = 0x800DDFA4;  // f32
inline constexpr uint32_t size_start = 0x800DDFC8;                             // f32
inline constexpr uint32_t size_add = 0x800DDFD0, size_factor = 0x800DDFD8;
inline constexpr uint32_t spiral_angle = 0x800DDFE0, spiral_radius = 0x800DDFE8;
inline constexpr uint32_t ripple_factor = 0x800DDFF0, ripple_offset = 0x800DDFF8;
inline constexpr uint32_t hue_step = 0x800DE000;
inline constexpr uint32_t theta_wrap = 0x800DE018, theta_wrap_amount = 0x800DE020;
inline constexpr uint32_t falloff = 0x800DDF60;      // 8 doubles
inline constexpr uint32_t orbit_ranges = 0x800DDF20;  // 7 f32
inline constexpr uint32_t orbit_wraps = 0x800DDF40;   // 4 doubles
}  // namespace backdrop

struct BackdropOrbit : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 28;
    GUEST_FIELD(float, radius, 0x00)
    GUEST_FIELD(float, angle, 0x04)
    GUEST_FIELD(float, angle_step, 0x08)
    GUEST_FIELD(float, radius_cos, 0x0C)
    GUEST_FIELD(float, radius_sin, 0x10)
    GUEST_FIELD(float, phase, 0x14)
    GUEST_FIELD(float, phase_step, 0x18)
};

portrt::GuestFunction backdrop_orbits_init, backdrop_orbits_step, backdrop_spot_update, backdrop3d_create,
    backdrop_pool_sizes_init, backdrop_spiral_layout, backdrop3d_draw;

}  // namespace game

namespace game {

namespace backdrop_variants {
inline constexpr uint32_t ripple_phase = 0x800D30A8;  // f32
inline constexpr uint32_t row_list = 0x800D3108;      // static display list
inline constexpr uint32_t scroll = 0x800D3128;        // s32, 0-4095
inline constexpr uint32_t row_angle = 0x800D312C;     // s32, 0-360
inline constexpr uint32_t row_matrices = 0x8011FEB0;  // 8 x 64 bytes
inline constexpr uint32_t menu_action = 0x800D3CF0;   // u8
inline constexpr uint32_t ripple = 0x800DDEF0;        // 6 doubles
inline constexpr uint32_t torus = 0x800DDFA8;         // 4 doubles
inline constexpr uint8_t menus_screen_state = 4;
}  // namespace backdrop_variants

portrt::GuestFunction backdrop_ripple_update, backdrop_torus_layout, backdrop_rows_draw, backdrop_close;

}  // namespace game
