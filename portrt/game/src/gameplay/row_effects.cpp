// The three looks of a cleared row: a sweep from the middle outward and one
// collapse, a slower sweep whose pairs drop their columns at once, and a
// merge into one bar that flashes before it goes. One step per row and frame.

#include "game/row_effects.hpp"

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/random.hpp"

namespace game {

namespace {

namespace re = row_effects;

// Plays the removal of one full row as a small state machine held in a record per row.
// func_800696F4 saves the row's ten cell pointers and picks the first state from the clear code,
// then func_8006952C advances it once per frame and returns whether it has finished. Within one
// call it keeps stepping until a state marks the frame done, which lets an entry or a change of
// state run on into the next. The sweep and the merge both end in the shared collapse, while the
// drop removes its columns as it goes. Later steps use the saved pointers and not the grid.
void play(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, effect);
}

// Each break draws from rand_range, so adding or leaving out a sound also changes what later draws
// return.
void play_break(uint8_t* rdram, portrt::RegisterContext* ctx) {
    play(rdram, ctx, call(rdram, ctx, rand_range, re::break_sound_low, re::break_sound_high).v0);
}

// The pair d empties columns 4 - d and 5 + d.
uint32_t left_of_pair(const RowClearRecord& r, uint32_t d) { return r.cells(4 - d); }
// The pair must be 4 or less: pair 4 is columns 0 and 9, and for 5 the unsigned 4 - d would wrap.
uint32_t right_of_pair(const RowClearRecord& r, uint32_t d) { return r.cells(5 + d); }

}  // namespace

SKF_GAME_FUNCTION(func_800696F4, 0x800696F4, 0x13C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    const int32_t row = arg_s32(ctx, 1);
    const uint8_t code = static_cast<uint8_t>(arg_u32(ctx, 2));
    r.set_code(code);
    const uint32_t grid = read_u32(rdram, board::current_grid);
    // A grid row is ten 4-byte pointers, 40 bytes, so row 3, column 2 lies 128 bytes into the
    // table.
    for (uint32_t c = 0; c < 10; ++c)
        r.set_cells(c, read_u32(rdram, grid + board::pointers + static_cast<uint32_t>(row) * 40 + 4 * c));
    switch (code) {
        case RowClearRecord::code_none: call(rdram, ctx, row_effect_enter_idle, r.addr()); break;
        case RowClearRecord::code_sweep: call(rdram, ctx, row_effect_enter_sweep, r.addr(), row); break;
        case RowClearRecord::code_mixed:
        case RowClearRecord::code_one_kind: call(rdram, ctx, row_effect_enter_merge, r.addr(), row); break;
        case RowClearRecord::code_drop: call(rdram, ctx, row_effect_enter_drop, r.addr(), row); break;
        default: call(rdram, ctx, fatal_error_report, re::code_message, re::code_detail); break;
    }
}

SKF_GAME_FUNCTION(func_8006952C, 0x8006952C, 0x13C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    const uint32_t byte = arg_u32(ctx, 1);
    do {
        switch (r.state()) {
            // States 0 and 1 both count as idle and report finished at once, so updating a row
            // with no effect returns 1.
            case 0:
            case 1:
                r.set_state(RowClearRecord::idle);
                r.set_finished(1);
                r.set_frame_done(1);
                break;
            case RowClearRecord::sweep: call(rdram, ctx, row_effect_sweep_step, r.addr(), byte); break;
            case RowClearRecord::collapse: call(rdram, ctx, row_effect_collapse, r.addr(), byte); break;
            case RowClearRecord::sweep_drop: call(rdram, ctx, row_effect_drop_step, r.addr(), byte); break;
            case RowClearRecord::merge: call(rdram, ctx, row_effect_merge, r.addr(), byte); break;
            case RowClearRecord::flash_wait: call(rdram, ctx, row_effect_fade_wait, r.addr(), byte); break;
            case RowClearRecord::collapse_after_flash: call(rdram, ctx, row_effect_collapse, r.addr(), byte); break;
            default:
                // The report ends the game; should it come back, leave the
                // loop rather than spin on a state nothing handles.
                call(rdram, ctx, fatal_error_report, re::state_message, re::state_detail);
                set_result(ctx, r.finished());
                return;
        }
    } while (r.frame_done() == 0);
    set_result(ctx, r.finished());
}

// Unlike row_effect_enter_idle, which keeps the code just stored, the reset also puts the code
// back to none.
SKF_GAME_FUNCTION(row_effect_reset, 0x80069668, 0x1C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    r.set_state(RowClearRecord::idle);
    r.set_code(RowClearRecord::code_none);
    r.set_finished(1);
    r.set_frame_done(1);
}

SKF_GAME_FUNCTION(row_effect_enter_idle, 0x80069684, 0x18) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    r.set_state(RowClearRecord::idle);
    r.set_finished(1);
    r.set_frame_done(1);
}

SKF_GAME_FUNCTION(row_effect_enter_sweep, 0x8006969C, 0x1C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    r.set_state(RowClearRecord::sweep);
    r.set_finished(0);
    // Zero here leaves the frame open; the step that follows closes it by setting the flag to 1.
    r.set_frame_done(0);
    r.set_pair(0);
}

SKF_GAME_FUNCTION(row_effect_enter_drop, 0x800696B8, 0x20) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    r.set_state(RowClearRecord::sweep_drop);
    r.set_finished(0);
    r.set_frame_done(0);
    r.set_pair(0);
    // Starting from zero makes the whole first wait run inside the first update, where frame-done
    // is still 0.
    r.set_counter(0);
}

SKF_GAME_FUNCTION(row_effect_enter_merge, 0x800696D8, 0x1C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    r.set_state(RowClearRecord::merge);
    r.set_finished(0);
    r.set_frame_done(0);
    r.set_counter(0);
}

SKF_GAME_FUNCTION(row_effect_sweep_step, 0x80068FF0, 0xF4) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    const uint32_t d = r.pair();
    // Switching to the collapse takes an update of its own. With five pairs, updates 1 to 5 clear
    // them, the sixth changes state and the seventh removes the cells.
    if (d >= re::pairs) {
        r.set_state(RowClearRecord::collapse);
        r.set_frame_done(1);
    } else {
        call(rdram, ctx, cell_clear, left_of_pair(r, d));
        call(rdram, ctx, cell_clear, right_of_pair(r, d));
        play_break(rdram, ctx);
        r.set_pair(static_cast<uint8_t>(d + 1));
        r.set_frame_done(1);
    }
    r.set_finished(0);
}

// States 3 and 7 share this body under two addresses.
SKF_GAME_FUNCTION(row_effect_collapse, 0x800690E4, 0x7C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    // Cells are removed only after the look has run its course, so the columns above come down
    // together and not pair by pair.
    for (uint32_t c = 0; c < 10; ++c) call(rdram, ctx, board_cell_remove, r.cells(c));
    r.set_finished(1);
    r.set_state(RowClearRecord::idle);
    r.set_frame_done(1);
}
SKF_TABLE_ENTRY(0x800694B0, 0x7C, row_effect_collapse);

SKF_GAME_FUNCTION(row_effect_drop_step, 0x80069160, 0x19C) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    const uint8_t c = r.counter();
    const uint32_t d = r.pair();
    // frame-done is left alone here: 0 on entry, so the first pair comes in
    // the entry frame; 1 afterwards, so one count passes per frame.
    if (c <= re::drop_wait - 1) {
        r.set_counter(static_cast<uint8_t>(c + 1));
        return;
    }
    r.set_counter(0);
    // Reached after one more full wait, so the row is reported finished some frames after its last
    // pair has gone.
    if (d >= re::pairs) {
        r.set_finished(1);
        r.set_state(RowClearRecord::idle);
        r.set_frame_done(1);
        return;
    }
    play_break(rdram, ctx);
    play(rdram, ctx, re::drop_sound);
    // Both cells are cleared before either is removed, and both calls use the pointers saved at
    // the start.
    call(rdram, ctx, cell_clear, left_of_pair(r, d));
    call(rdram, ctx, cell_clear, right_of_pair(r, d));
    call(rdram, ctx, board_cell_remove, left_of_pair(r, d));
    call(rdram, ctx, board_cell_remove, right_of_pair(r, d));
    r.set_pair(static_cast<uint8_t>(d + 1));
    r.set_frame_done(1);
    r.set_finished(0);
}

SKF_GAME_FUNCTION(row_effect_merge, 0x800692FC, 0x130) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    // Loaded here for row_effect_fade_wait, which counts it down.
    r.set_counter(re::merge_frames);
    call(rdram, ctx, cell_detach, r.cells(0));
    // Cell 0 is the anchor: it is detached first, then each other cell is detached and merged into
    // its group, which leaves the row as one bar.
    for (uint32_t c = 1; c < 10; ++c) {
        call(rdram, ctx, cell_detach, r.cells(c));
        call(rdram, ctx, group_merge, r.cells(c), r.cells(0));
    }
    for (uint32_t c = 0; c < 10; ++c) {
        const uint32_t o = BlockCell{rdram, r.cells(c)}.display();
        if (o == 0) continue;  // a full row's cells all carry blocks; never write through a missing one
        const int32_t level = read_s16(rdram, o + re::object_level);
        // Spreads the rise to 255 over 24 steps in whole numbers: level 15 gives a step of 10,
        // while level 250 gives 0 and stays where it is.
        write_u16(rdram, o + re::object_level_step, static_cast<uint16_t>((255 - level) / 24));
        call(rdram, ctx, block_sprite_fade_colours, o + re::object_sprite, re::merge_colours,
                uint32_t{re::merge_frames});
    }
    r.set_state(RowClearRecord::flash_wait);
    // Leaving the frame open runs the first countdown step in this same update. With 24 merge
    // frames the count reaches zero in the 24th update and the collapse comes in the 25th.
    r.set_frame_done(0);
    r.set_finished(0);
}

SKF_GAME_FUNCTION(row_effect_fade_wait, 0x8006942C, 0x84) {
    const RowClearRecord r{rdram, arg_u32(ctx, 0)};
    // Counts before testing, so merge_frames must be at least 1; a zero would wrap to 255.
    r.set_counter(static_cast<uint8_t>(r.counter() - 1));
    if (r.counter() == 0) {
        r.set_state(RowClearRecord::collapse_after_flash);
        play(rdram, ctx, re::flash_sound);
    }
    // Set even when the state has just changed, so the flash sound plays one frame before the
    // cells are removed.
    r.set_frame_done(1);
    r.set_finished(0);
}

}  // namespace game
