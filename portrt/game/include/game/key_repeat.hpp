#pragma once
// Key repeat: a held button fires on its first frame, again once a delay has
// passed, then at a fixed rate while it stays down.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// One button's counter, four bytes.
struct RepeatCounter : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 4;
    GUEST_FIELD(uint8_t, held, 0x0)    // frames held, 0 while released; stops growing past the delay
    GUEST_FIELD(uint8_t, since, 0x1)   // frames since the last repeat, once the delay has passed
    GUEST_FIELD(uint8_t, delay, 0x2)
    GUEST_FIELD(uint8_t, rate, 0x3)
};

struct ButtonRepeatSet : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 144;
    static constexpr uint32_t buttons = 32;
    uint32_t counter(uint32_t bit) const { return at(RepeatCounter::record_size * bit); }
    GUEST_FIELD(uint32_t, enabled, 0x80)
    GUEST_FIELD(uint32_t, fired, 0x84)
    GUEST_FIELD(uint32_t, held_word, 0x88)  // copied in by the callers before each update
    GUEST_FIELD(uint32_t, pad_word, 0x8C)   // the PadRecord's newly pressed word, likewise
};

portrt::GuestFunction button_repeat_counter_init;   // a0 counter, a1 delay, a2 rate
portrt::GuestFunction button_repeat_counter_clear;  // a0 counter
portrt::GuestFunction button_repeat_counter_step;   // a0 counter, a1 elapsed frames -> v0 1 when it fires
portrt::GuestFunction button_repeat_reset_all;      // a0 set
portrt::GuestFunction button_repeat_configure;      // a0 set, a1 mask, a2 delay, a3 rate
portrt::GuestFunction button_repeat_update;         // a0 set, a1 held buttons, a2 elapsed frames
portrt::GuestFunction button_repeat_clear;          // a0 set

}  // namespace game
