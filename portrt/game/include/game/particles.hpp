#pragma once
// Particle systems: rising, fading sparks plotted into two alternating 8-bit
// intensity maps (one per framebuffer) and drawn as one texture rectangle.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `ParticleSystem`: owned by the caller (the theme keeps one at 0x8011FB40).
struct ParticleSystem : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x1A;
    GUEST_FIELD(int16_t, x, 0x00)          // top-left corner of the drawn map
    GUEST_FIELD(int16_t, y, 0x02)
    GUEST_FIELD(uint16_t, count, 0x04)
    GUEST_FIELD(uint32_t, particles, 0x08)
    GUEST_ARRAY(uint32_t, maps, 0x0C, 2)   // map i for framebuffer index i
    GUEST_FIELD(uint8_t, width, 0x14)
    GUEST_FIELD(uint8_t, height, 0x15)     // the parameter height + 3
    GUEST_FIELD(uint16_t, map_size, 0x16)
    GUEST_FIELD(uint16_t, map_bytes, 0x18)
};

// `Particle`: 20 bytes; every value moves by its step once per update.
struct Particle : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint16_t, intensity, 0x00)  // 8.8
    GUEST_FIELD(int16_t, intensity_step, 0x02)
    GUEST_FIELD(int16_t, y, 0x04)           // 8.8, the row is the signed high byte
    GUEST_FIELD(int16_t, y_step, 0x06)
    GUEST_FIELD(uint16_t, phase, 0x08)      // 0x10000 = one turn
    GUEST_FIELD(int16_t, phase_step, 0x0A)
    GUEST_FIELD(int16_t, amplitude, 0x0C)
    GUEST_FIELD(int16_t, amplitude_step, 0x0E)
    GUEST_FIELD(int16_t, spare, 0x10)       // set at spawn, read by nothing
    GUEST_FIELD(uint16_t, life, 0x12)
};

// `ParticleParams`: the creation parameters, built on the caller's stack.
struct ParticleParams : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint8_t, width, 0x0)
    GUEST_FIELD(uint8_t, height, 0x1)  // raised by 3 in place by the create call
    GUEST_FIELD(int16_t, x, 0x2)
    GUEST_FIELD(int16_t, y, 0x4)
    GUEST_FIELD(uint16_t, count, 0x6)
};

namespace particle_data {
inline constexpr uint32_t mode_list = 0x800D0610;  // static display list of the particles' render modes
inline constexpr uint32_t max_map_bytes = 0x1000;  // a map of this size or more is refused
inline constexpr uint32_t hidden_rows = 3;         // the bottom rows: never drawn, the particles' start
}  // namespace particle_data

portrt::GuestFunction particle_system_create;      // a0 system, a1 params -> v0 1 created, 0 refused
portrt::GuestFunction particle_system_free;        // a0 system
portrt::GuestFunction particle_system_set_origin;  // a0 system, a1 x, a2 y: bottom centre of the drawn area
portrt::GuestFunction particle_system_update;      // a0 system
portrt::GuestFunction particle_mode_begin;
portrt::GuestFunction particle_system_draw;        // a0 system
portrt::GuestFunction particle_mode_end;
portrt::GuestFunction particle_spawn;              // a0 particle, a1 map width, a2 map height
portrt::GuestFunction particles_move;              // a0 first, a1 count, a2 width, a3 height
portrt::GuestFunction particles_plot;              // a0 first, a1 count, a2 width, a3 height, stack map
portrt::GuestFunction particle_map_diffuse;        // a0 system
portrt::GuestFunction particle_map_seed;           // a0 system

}  // namespace game
