#pragma once
// Controller input between the serial manager thread and the game thread: one
// ring of samples per controller, drained once per frame into the
// controller's PadState (buttons, pressed edges, hold counters, stick).

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// Console controller button bits.
namespace button {
inline constexpr uint32_t a = 0x8000, b = 0x4000, z = 0x2000, start = 0x1000;
inline constexpr uint32_t up = 0x0800, down = 0x0400, left = 0x0200, right = 0x0100;
inline constexpr uint32_t l = 0x0020, r = 0x0010;
inline constexpr uint32_t c_up = 0x0008, c_down = 0x0004, c_left = 0x0002, c_right = 0x0001;
}  // namespace button

// One ring slot.
struct InputSample : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, buttons, 0x0)
    GUEST_FIELD(int16_t, stick_x, 0x4)
    GUEST_FIELD(int16_t, stick_y, 0x6)
};

// What the controller read and the pad update take: {u16 buttons, s8 x, s8 y}
// (a controller read record has an error byte after it).
struct ControllerSample : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint16_t, buttons, 0x0)
    GUEST_FIELD(int8_t, stick_x, 0x2)
    GUEST_FIELD(int8_t, stick_y, 0x3)
    GUEST_FIELD(uint8_t, error, 0x4)
};

struct PadState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 84;
    static constexpr uint32_t hold_counters = 15;
    GUEST_FIELD(uint32_t, buttons, 0x00)
    GUEST_FIELD(uint32_t, previous, 0x04)
    GUEST_FIELD(uint32_t, pressed, 0x08)
    GUEST_ARRAY(uint32_t, hold, 0x0C, hold_counters)  // in the order of hold_buttons
    GUEST_FIELD(int16_t, dead_zone_x, 0x48)
    GUEST_FIELD(int16_t, dead_zone_y, 0x4A)
    GUEST_FIELD(int16_t, stick_x, 0x4C)
    GUEST_FIELD(int16_t, stick_y, 0x4E)
    GUEST_FIELD(int16_t, scaled_x, 0x50)
    GUEST_FIELD(int16_t, scaled_y, 0x52)
};

// The button each hold counter follows; START has two counters.
inline constexpr uint32_t hold_buttons[PadState::hold_counters] = {
    button::up,   button::down,   button::right, button::left, button::c_up,  button::c_down,
    button::c_right, button::c_left, button::l,  button::r,    button::z,     button::start,
    button::start, button::a,     button::b,
};
inline constexpr int16_t stick_dead_zone = 8;
inline constexpr int32_t stick_limit = 80;
inline constexpr int32_t stick_scale = 255;

struct InputRing : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    static constexpr int32_t slots = 300;
    GUEST_FIELD(int16_t, write_index, 0x00)
    GUEST_FIELD(int16_t, read_index, 0x02)
    GUEST_FIELD(int16_t, sample_size, 0x04)
    GUEST_FIELD(uint32_t, written, 0x08)
    GUEST_FIELD(uint32_t, read, 0x0C)
    GUEST_FIELD(uint32_t, buffer, 0x10)
    GUEST_FIELD(uint32_t, pad_state, 0x14)
};

// Game data: the push drops a sample when more than this many (as a double)
// and at least 299 are queued.
inline constexpr uint32_t ring_drop_threshold = 0x800E0908;

// The four controllers' PadRecords: the ring at +4 and the PadState pointer
// the pad polling refreshes.
namespace pad_record {
inline constexpr uint32_t base = 0x8011EF30;
inline constexpr uint32_t size = 184;
inline constexpr uint32_t current = 0x8011F210;  // u32: the PadRecord being worked on
inline constexpr uint32_t channel = 0x00;        // s16
inline constexpr uint32_t ring = 0x04;
inline constexpr uint32_t pad_state = 0x1C;      // u32: copy of the ring's PadState pointer
inline constexpr uint32_t last_buttons = 0x20;   // u32: buttons at the end of the previous poll
inline constexpr uint32_t new_buttons = 0x24;    // u32: buttons newly pressed at this poll
inline constexpr uint32_t repeat_set = 0x28;     // the ButtonRepeatSet
constexpr uint32_t of(uint32_t channel_index) { return base + size * channel_index; }
}  // namespace pad_record

// The table of ring pointers the serial manager pushes into.
inline constexpr uint32_t input_ring_table = 0x8010DE30;

portrt::GuestFunction input_ring_create;     // a0 ring
portrt::GuestFunction input_ring_reset;      // a0 ring
portrt::GuestFunction input_ring_push;       // a0 ring, a1 controller read record
portrt::GuestFunction input_ring_count;      // a0 ring -> v0 queued samples (s16)
portrt::GuestFunction input_ring_pop;        // a0 ring
portrt::GuestFunction input_ring_pad_state;  // a0 ring -> v0 its PadState
portrt::GuestFunction pad_state_init;        // a0 PadState
portrt::GuestFunction pad_state_update;      // a0 PadState, a1 sample {u16 buttons, s8 x, s8 y}

}  // namespace game
