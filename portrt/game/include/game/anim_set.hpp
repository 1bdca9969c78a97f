#pragma once
// Animation sets: flip-book sprites from the animation archive, advanced
// once per draw, with an optional hold per frame, a pause between cycles and
// an alpha pulse over each cycle.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `AnimSet` (156 bytes): a static descriptor of the game's data; the arrays,
// counters, pulse and alpha are written at run time.
struct AnimSet : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 156;
    static constexpr uint32_t most_frames = 30;  // the id tables' length
    GUEST_ARRAY(uint16_t, frame_ids, 0x00, most_frames)
    GUEST_ARRAY(uint16_t, palette_ids, 0x3C, most_frames)  // 0 = none
    GUEST_FIELD(uint8_t, count, 0x78)
    GUEST_FIELD(uint8_t, current, 0x79)
    GUEST_FIELD(uint16_t, x, 0x7A)
    GUEST_FIELD(uint16_t, y, 0x7C)
    GUEST_FIELD(uint32_t, frames, 0x80)    // N words: the loaded ImageHeaders
    GUEST_FIELD(uint32_t, palettes, 0x84)  // N words
    GUEST_FIELD(uint8_t, hold, 0x88)
    GUEST_FIELD(uint8_t, hold_countdown, 0x89)
    GUEST_FIELD(uint8_t, pause, 0x8A)
    GUEST_FIELD(uint8_t, cycle, 0x8B)
    GUEST_FIELD(uint8_t, pulse, 0x8C)
    GUEST_FIELD(float, pulse_step, 0x90)
    GUEST_FIELD(float, pulse_level, 0x94)
    GUEST_FIELD(uint8_t, red, 0x98)
    GUEST_FIELD(uint8_t, green, 0x99)
    GUEST_FIELD(uint8_t, blue, 0x9A)
    GUEST_FIELD(uint8_t, alpha, 0x9B)
};

portrt::GuestFunction anim_set_load;   // a0 set: frames and palettes onto the heap
portrt::GuestFunction anim_set_share;  // a0 set, a1 loaded set: a0 uses a1's frames
portrt::GuestFunction anim_set_draw;   // a0 set: advances the timing, draws in its own sprite-mode bracket
portrt::GuestFunction anim_set_free;   // a0 set

}  // namespace game
