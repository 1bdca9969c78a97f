#pragma once
// The game's random generators, scrambling hash and Q14 sine table.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// GameRandomState: plain words in guest memory.
namespace random_state {
inline constexpr uint32_t lcg_state = 0x80129340;       // u32 per stream, 5 streams
inline constexpr uint32_t lcg_last_value = 0x80129358;  // float per stream
inline constexpr int lcg_streams = 5;
inline constexpr uint32_t bit_state = 0x8011FA70;       // u32
inline constexpr uint32_t quadratic_seed = 0x800DB200;  // u32, initial value from the game image
inline constexpr uint32_t sine_table = 0x8011F270;      // 1024 x s16, Q14
inline constexpr uint32_t sine_table_entries = 1024;
}  // namespace random_state

// Constants of the game image.
namespace random_data {
inline constexpr uint32_t sine_angle_numerator = 0x800DD2C0;  // float K
inline constexpr uint32_t fraction_divisor = 0x800E0910;      // float
inline constexpr uint32_t stream_fraction_divisor = 0x800E0914;  // float
}  // namespace random_data

inline constexpr uint32_t lcg_multiplier = 10001;
inline constexpr uint32_t lcg_increment = 100001;

constexpr uint32_t lcg_step(uint32_t state) { return state * lcg_multiplier + lcg_increment; }

// The 32-step bit mix behind the bit generator and the scrambling hash.
constexpr uint32_t bit_mix(uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        uint32_t e = x >> 29;
        r |= (e & 1u) << i;
        x = ((x << 3) | e) ^ 0x80500000u;
    }
    return r;
}

constexpr uint32_t scramble_bits32_value(uint32_t v) { return bit_mix(v + 1); }

// One step of the quadratic generator from seed s.
constexpr uint32_t quadratic_step(uint32_t s) {
    uint32_t x = 4 * s + 2;
    return (x * (x + 1)) >> 2;
}

portrt::GuestFunction rand_seed_from_time, rand_seed_all_from_time, rand_next, rand_range, rand_symmetric,
    rand_fraction, rand_float_range, rand_stream_next, rand_stream_range, rand_stream_fraction, rand_stream_float_range,
    rand_bits32, rand_bits32_seed, scramble_bits32, rand_quadratic_next, sin_table_build, sin_table_lookup,
    cos_table_lookup, rect_set_point, rect_area, point_rotate_quarter, motion_step_to_target, func_80060654;

}  // namespace game
