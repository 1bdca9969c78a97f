#pragma once
// Billboard pools: rings of camera-facing textured squares with colour,
// alpha and size ramps over each billboard's life, drawn in one batch.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct BillboardPool : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t matrices = 0x000;  // two 64-byte fixed-point slots
    static constexpr uint32_t quad = 0x080;      // four 16-byte vertices
    static constexpr uint32_t billboards = 0x120;
    GUEST_FIELD(int32_t, capacity, 0x0C0)
    GUEST_FIELD(uint32_t, array, 0x0C4)
    GUEST_FIELD(int32_t, cursor_index, 0x0C8)
    GUEST_FIELD(uint32_t, cursor, 0x0CC)
    GUEST_FIELD(uint32_t, texture, 0x0D0)
    GUEST_FIELD(int32_t, lifetime, 0x0D4)
    GUEST_FIELD(float, hue_birth, 0x0D8)
    GUEST_FIELD(float, lightness_birth, 0x0DC)
    GUEST_FIELD(float, saturation_birth, 0x0E0)
    GUEST_FIELD(float, hue_death, 0x0E8)
    GUEST_FIELD(float, lightness_death, 0x0EC)
    GUEST_FIELD(float, saturation_death, 0x0F0)
    GUEST_ARRAY(float, accel, 0x0F8, 3)
    GUEST_FIELD(float, alpha_birth, 0x104)
    GUEST_FIELD(float, alpha_death, 0x108)
    GUEST_FIELD(float, size_birth, 0x10C)
    GUEST_FIELD(float, size_death, 0x110)
    GUEST_FIELD(float, drag, 0x114)
    GUEST_FIELD(uint32_t, flags, 0x118)
    GUEST_FIELD(uint32_t, hook, 0x11C)
    static constexpr uint32_t own_size = 0x1, phase = 0x4;
    // Offset of the billboard matrices; the block is this plus 128 per billboard.
    static constexpr uint32_t matrix_offset(uint32_t n) { return (288 + 40 * n + 15) & ~15u; }
};

struct Billboard : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 40;
    GUEST_FIELD(float, size, 0x00)
    GUEST_ARRAY(float, position, 0x04, 3)
    GUEST_ARRAY(float, velocity, 0x10, 3)
    GUEST_FIELD(int32_t, age, 0x1C)
    GUEST_FIELD(uint32_t, matrix_a, 0x20)
    GUEST_FIELD(uint32_t, matrix_b, 0x24)
};

namespace billboard_data {
inline constexpr uint32_t modelview = 0x800D9110;   // fixed-point matrix of the game data
inline constexpr uint32_t setup_plain = 0x800D9208;  // render set-up display lists
inline constexpr uint32_t setup_alt = 0x800D9248;
inline constexpr uint32_t drag = 0x800E1180;         // f32
inline constexpr uint32_t colour_scale = 0x800E1188;  // f64
}  // namespace billboard_data

portrt::GuestFunction billboard_pool_create, billboard_pool_free, billboard_emit, billboard_pool_update,
    billboard_pool_render, billboard_pool_draw, billboard_pool_draw_placed, billboard_pool_set_size,
    billboard_pool_set_alpha, billboard_pool_set_hue, billboard_pool_set_lightness, billboard_pool_set_saturation,
    billboard_pool_set_lifetime, billboard_pool_set_accel, billboard_pool_set_drag;

}  // namespace game
