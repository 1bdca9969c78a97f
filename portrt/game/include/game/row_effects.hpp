#pragma once
// The look of a cleared row: a small step machine per row of the line
// tracker that empties the row on screen in one of three ways and then takes
// it out of the grid so that the rows above drop.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct RowClearRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 48;
    static constexpr uint8_t idle = 0, sweep = 2, collapse = 3, sweep_drop = 4, merge = 5, flash_wait = 6,
                             collapse_after_flash = 7;
    static constexpr uint8_t code_none = 0, code_sweep = 1, code_mixed = 2, code_one_kind = 3, code_drop = 4;
    GUEST_FIELD(uint8_t, state, 0x0)
    GUEST_FIELD(uint8_t, code, 0x1)
    GUEST_FIELD(uint8_t, finished, 0x2)
    GUEST_FIELD(uint8_t, frame_done, 0x3)
    GUEST_FIELD(uint8_t, counter, 0x4)
    GUEST_FIELD(uint8_t, pair, 0x5)
    GUEST_ARRAY(uint32_t, cells, 0x8, 10)
};

namespace row_effects {
inline constexpr uint32_t pairs = 5;
inline constexpr uint8_t drop_wait = 3, merge_frames = 24;
inline constexpr int32_t break_sound_low = 9, break_sound_high = 12;
inline constexpr uint32_t drop_sound = 8, flash_sound = 16;
inline constexpr uint32_t merge_colours = 0x800D0020;
// Display object halfwords: the level and its per-frame step.
inline constexpr uint32_t object_level = 0x48, object_level_step = 0x4A, object_sprite = 40;
inline constexpr uint32_t code_message = 0x800DD5D4, code_detail = 0x800DD5E4;
inline constexpr uint32_t state_message = 0x800DD5A0, state_detail = 0x800DD5B0;
}  // namespace row_effects

portrt::GuestFunction func_800696F4;  // a0 RowClearRecord, a1 row, a2 effect code
portrt::GuestFunction func_8006952C;  // a0 RowClearRecord, a1 unused -> v0 finished
portrt::GuestFunction row_effect_reset, row_effect_enter_idle, row_effect_enter_sweep, row_effect_enter_drop,
    row_effect_enter_merge, row_effect_sweep_step, row_effect_collapse, row_effect_drop_step, row_effect_merge,
    row_effect_fade_wait;

}  // namespace game
