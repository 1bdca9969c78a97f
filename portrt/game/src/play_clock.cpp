// The play clock.

#include "game/play_clock.hpp"

#include "game/kit.hpp"

namespace game {

namespace {

void clear(PlayClock c) {
    c.set_total_frames(0);
    c.set_last_frames(0);
    c.set_frame_in_second(0);
    c.set_seconds(0);
    c.set_minutes(0);
    c.set_hours(0);
}

}  // namespace

SKF_GAME_FUNCTION(play_clock_reset, 0x800A39B0, 0x24) { clear(PlayClock{rdram}); }

// Only the total takes the given value; seconds, minutes and hours stay at zero. It serves as the
// baseline for play_clock_advance, so after a reset to 600 an advance to 630 adds just 30 frames.
SKF_GAME_FUNCTION(play_clock_reset_to, 0x800A39D4, 0x28) {
    const uint32_t frames = arg_u32(ctx, 0);
    call(rdram, ctx, play_clock_reset);
    PlayClock{rdram}.set_total_frames(frames);
}

// Adds n frames and carries upward at 60 frames, 60 seconds and 60 minutes. With 50 frames in the
// current second and n = 75, the sum 125 becomes 2 more seconds and 5 frames.
SKF_GAME_FUNCTION(play_clock_add, 0x800A39FC, 0x90) {
    const int32_t n = arg_s32(ctx, 0);
    PlayClock c{rdram};
    c.set_last_frames(n);
    c.set_total_frames(c.total_frames() + static_cast<uint32_t>(n));
    int32_t frames = static_cast<int32_t>(static_cast<uint32_t>(c.frame_in_second()) + static_cast<uint32_t>(n));
    int32_t seconds = c.seconds(), minutes = c.minutes(), hours = c.hours();
    while (frames >= 60) {
        frames -= 60;
        if (++seconds == 60) {
            seconds = 0;
            if (++minutes == 60) {
                minutes = 0;
                // The hours start over after 23, while the total frame count keeps growing.
                if (++hours == 24) hours = 0;
            }
        }
    }
    c.set_frame_in_second(frames);
    c.set_seconds(seconds);
    c.set_minutes(minutes);
    c.set_hours(hours);
}

// Takes an absolute frame count and adds the difference. The subtraction is unsigned, so it stays
// right when the counter wraps past 32 bits.
SKF_GAME_FUNCTION(play_clock_advance, 0x800A3A8C, 0x28) {
    const uint32_t count = arg_u32(ctx, 0);
    call(rdram, ctx, play_clock_add, count - PlayClock{rdram}.total_frames());
}

SKF_GAME_FUNCTION(play_clock_total_frames, 0x800A3AB4, 0xC) { set_result(ctx, PlayClock{rdram}.total_frames()); }

SKF_GAME_FUNCTION(play_clock_frame_in_second, 0x800A3AC0, 0xC) {
    set_result(ctx, static_cast<uint32_t>(PlayClock{rdram}.frame_in_second()));
}

SKF_GAME_FUNCTION(play_clock_seconds, 0x800A3ACC, 0xC) {
    set_result(ctx, static_cast<uint32_t>(PlayClock{rdram}.seconds()));
}

SKF_GAME_FUNCTION(play_clock_minutes, 0x800A3AD8, 0xC) {
    set_result(ctx, static_cast<uint32_t>(PlayClock{rdram}.minutes()));
}

SKF_GAME_FUNCTION(play_clock_hours, 0x800A3AE4, 0xC) {
    set_result(ctx, static_cast<uint32_t>(PlayClock{rdram}.hours()));
}

// Returns the size of the latest step given to play_clock_add, not a running count.
SKF_GAME_FUNCTION(play_clock_frames, 0x800A3AF0, 0x10) {
    set_result(ctx, static_cast<uint32_t>(PlayClock{rdram}.last_frames()));
}

}  // namespace game
