// Animation sets: loading the frames and palettes, sharing them between
// descriptors, the hold / pause / pulse timing and the per-call draw.

#include "game/anim_set.hpp"

#include <algorithm>

#include "game/float_convert.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"

namespace game {

namespace {

// The frames a set has. The game divides by the count and indexes 30-entry
// id tables with it: a count of 0 leaves the set idle, and one above 30 is
// held to 30, so that neither traps nor reads past the descriptor.
uint32_t frame_count(const AnimSet& set) { return std::min<uint32_t>(set.count(), AnimSet::most_frames); }

// The entry's size is asked for first so that the buffer fits it. The buffer then belongs to the
// set that stores the returned address, until anim_set_free releases it.
uint32_t load_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::animations, entry).v0;
    const uint32_t buffer = call(rdram, ctx, heap_alloc, size).v0;
    call(rdram, ctx, archive_load_entry, rom_archive::animations, buffer, entry);
    return buffer;
}

// The pulse level rises over half the frames and falls over the other half: 8 frames give 0.25 per
// update, and so do 9, because the shift drops the odd frame. With fewer than two frames the
// result is infinite, and the clamps in pulse_update turn that into jumps between 0 and 1.
double pulse_unit(uint32_t n) { return 1.0 / static_cast<double>(n >> 1); }

// Needs n above 0. With 8 frames, 7 is followed by 0.
void advance(const AnimSet& set, uint32_t n) {
    set.set_current(static_cast<uint8_t>(((set.current() + 1) & 0xFFFF) % n));
}

// A triangle wave that overwrites the set's alpha. With 8 frames the level goes 0, 0.25, 0.5,
// 0.75, 1 and back down; 0.25 gives alpha 63, as 63.75 is truncated.
void pulse_update(const AnimSet& set, uint32_t n) {
    const double s = pulse_unit(n);
    float level = set.pulse_level() + set.pulse_step();
    // Clamping at the ends absorbs steps that do not add up to exactly 1, and the turn takes its
    // size from the current frame count.
    if (level >= 1.0f) {
        level = 1.0f;
        set.set_pulse_step(static_cast<float>(-s));
    }
    if (level <= 0.0f) {
        level = 0.0f;
        set.set_pulse_step(static_cast<float>(s));
    }
    set.set_pulse_level(level);
    set.set_alpha(static_cast<uint8_t>(trunc_to_word(level * 255.0f)));
}

// One call's timing; false when the set is hidden in this call.
bool step_timing(const AnimSet& set, uint32_t n) {
    const uint32_t hold = set.hold();
    // Without a pause the set is shown on every call, and neither the cycle nor the pulse moves. A
    // hold of 3 keeps each frame for 4 calls: the one that advances and three that count down.
    if (set.pause() == 0) {
        if (hold == 0) {
            advance(set, n);
        } else if (set.hold_countdown() == 0) {
            set.set_hold_countdown(static_cast<uint8_t>(hold));
            advance(set, n);
        } else {
            set.set_hold_countdown(static_cast<uint8_t>(set.hold_countdown() - 1));
        }
        return true;
    }
    const uint32_t pause = set.pause(), cycle = set.cycle();
    // With pause 2, 3 frames and no hold, cycles 0 to 2 are hidden, 3 to 5 are shown, and 6 is
    // hidden while it resets the cycle: 4 hidden calls, then 3 shown.
    if (cycle <= pause) {
        set.set_cycle(static_cast<uint8_t>(cycle + 1));
        return false;
    }
    if (cycle > pause + n) {
        set.set_cycle(0);
        return false;
    }
    if (hold == 0) {
        if (set.pulse() != 0) pulse_update(set, n);
        advance(set, n);
        set.set_cycle(static_cast<uint8_t>(cycle + 1));
    } else if (set.hold_countdown() == 0) {
        // With a hold, the cycle and the pulse move only when the frame does, so a shown pass is
        // measured in frames, not in calls.
        set.set_hold_countdown(static_cast<uint8_t>(hold));
        advance(set, n);
        set.set_cycle(static_cast<uint8_t>(cycle + 1));
        if (set.pulse() != 0) pulse_update(set, n);
    } else {
        set.set_hold_countdown(static_cast<uint8_t>(set.hold_countdown() - 1));
    }
    return true;
}

}  // namespace

// Copies only the two table addresses, so both sets then use the same buffers and just one of them
// may be passed to anim_set_free. The loaded set must be loaded first; pulse step and level are
// not set up here.
SKF_GAME_FUNCTION(anim_set_share, 0x800764A0, 0x18) {
    const AnimSet set{rdram, arg_u32(ctx, 0)}, loaded{rdram, arg_u32(ctx, 1)};
    set.set_frames(loaded.frames());
    set.set_palettes(loaded.palettes());
}

SKF_GAME_FUNCTION(anim_set_load, 0x800764B8, 0x210) {
    const AnimSet set{rdram, arg_u32(ctx, 0)};
    const uint32_t n = frame_count(set);
    call(rdram, ctx, wait_frame);
    set.set_frames(call(rdram, ctx, heap_alloc, n * 4).v0);
    set.set_palettes(call(rdram, ctx, heap_alloc, n * 4).v0);
    for (uint32_t i = 0; i < n; ++i) {
        write_u32(rdram, set.frames() + 4 * i, load_entry(rdram, ctx, set.frame_ids(i)));
        // Palette id 0 means the frame has none; the stored 0 tells drawing and freeing the same.
        const uint32_t palette_id = set.palette_ids(i);
        write_u32(rdram, set.palettes() + 4 * i, palette_id != 0 ? load_entry(rdram, ctx, palette_id) : 0);
    }
    if (set.pulse() != 0) {
        set.set_pulse_step(static_cast<float>(pulse_unit(n)));
        set.set_pulse_level(0.0f);
    }
}

// Frees the images before the tables, because their addresses are read from the tables. The set
// keeps its old addresses, so it must be loaded again before any further draw or free.
SKF_GAME_FUNCTION(anim_set_free, 0x800766C8, 0xF8) {
    const AnimSet set{rdram, arg_u32(ctx, 0)};
    for (uint32_t i = frame_count(set); i-- > 0;) {
        const uint32_t frame = read_u32(rdram, set.frames() + 4 * i);
        if (frame != 0) call(rdram, ctx, heap_free, frame);
        const uint32_t palette = read_u32(rdram, set.palettes() + 4 * i);
        if (set.palette_ids(i) != 0 && palette != 0) call(rdram, ctx, heap_free, palette);
    }
    if (set.frames() != 0) call(rdram, ctx, heap_free, set.frames());
    if (set.palettes() != 0) call(rdram, ctx, heap_free, set.palettes());
}

SKF_GAME_FUNCTION(anim_set_draw, 0x800767C0, 0x6E0) {
    const AnimSet set{rdram, arg_u32(ctx, 0)};
    const uint32_t n = frame_count(set);
    // Must come before the timing, which takes a remainder by n.
    if (n == 0) return;
    // Timing runs once per draw, so drawing a set twice in a frame doubles its speed. The current
    // frame and alpha are read afterwards and already include this call's step.
    if (!step_timing(set, n)) return;

    const uint32_t current = set.current();
    const uint32_t frame = read_u32(rdram, set.frames() + 4 * current);
    const uint32_t palette = read_u32(rdram, set.palettes() + 4 * current);
    call(rdram, ctx, sprite_mode_begin, frame_state::frame_dl_write_ptr);
    call(rdram, ctx, image_draw, frame_state::frame_dl_write_ptr, frame, palette, static_cast<uint32_t>(set.x()),
         static_cast<uint32_t>(set.y()), static_cast<uint32_t>(set.red()), static_cast<uint32_t>(set.green()),
         static_cast<uint32_t>(set.blue()), static_cast<uint32_t>(set.alpha()));
    call(rdram, ctx, sprite_mode_end, frame_state::frame_dl_write_ptr);
}

}  // namespace game
