#pragma once
// The play clock: the scheduler's retrace count turned into the game's time,
// the retraces the last frame took and a running clock at 60 frames a second.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `PlayClock`: six words in guest memory, zero at boot.
struct PlayClock : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t address = 0x80129370;
    static constexpr uint32_t record_size = 0x18;
    explicit PlayClock(uint8_t* rdram) : GuestRecord(rdram, address) {}
    GUEST_FIELD(uint32_t, total_frames, 0x00)     // sum of all advances; wraps at 2^32
    GUEST_FIELD(int32_t, last_frames, 0x04)       // frames of the last advance
    GUEST_FIELD(int32_t, frame_in_second, 0x08)   // 0-59 after an advance
    GUEST_FIELD(int32_t, seconds, 0x0C)           // 0-59
    GUEST_FIELD(int32_t, minutes, 0x10)           // 0-59
    GUEST_FIELD(int32_t, hours, 0x14)             // 0-23
};

portrt::GuestFunction play_clock_reset;            // the six words := 0
portrt::GuestFunction play_clock_reset_to;         // a0 frames: reset, then total := a0
portrt::GuestFunction play_clock_add;              // a0 frames (s32)
portrt::GuestFunction play_clock_advance;          // a0 retrace count: add(a0 - total)
portrt::GuestFunction play_clock_total_frames;     // -> v0
portrt::GuestFunction play_clock_frames;           // -> v0 frames of the last advance
portrt::GuestFunction play_clock_frame_in_second;  // -> v0
portrt::GuestFunction play_clock_seconds;          // -> v0
portrt::GuestFunction play_clock_minutes;          // -> v0
portrt::GuestFunction play_clock_hours;            // -> v0

}  // namespace game
