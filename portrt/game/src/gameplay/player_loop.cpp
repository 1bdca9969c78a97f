// The player phase machine and one player's update and draw. The phase
// bodies only dispatch to the owners of the player's sub-records and move the
// machine by their results, in the same frame where a body clears pass-done.

#include "game/player_loop.hpp"

#include "game/block_draw.hpp"
#include "game/cpu_plan.hpp"
#include "game/board.hpp"
#include "game/board_anim.hpp"
#include "game/boot.hpp"
#include "game/error_report.hpp"
#include "game/hold_box.hpp"
#include "game/next_queue.hpp"
#include "game/line_clears.hpp"
#include "game/piece.hpp"
#include "game/player_setup.hpp"
#include "game/player_stats.hpp"
#include "game/squares.hpp"
#include "game/versus.hpp"

namespace game {

namespace {

namespace pl = player_loop;

// The number of steps this update has to cover. Loops run that many times, so 0 runs none.
uint32_t frame_step(const uint8_t* rdram) { return read_u32(rdram, pl::frame_step); }
bool in_demo(const uint8_t* rdram) { return read_u8(rdram, pl::screen_state) == pl::demo_screen; }

// The current player's sub-record a CurrentPlayerContext global points at.
uint32_t current(const uint8_t* rdram, uint32_t global) { return read_u32(rdram, global); }

// Moves the machine; `again` runs the new phase in the same frame.
void go(const PlayerPhase& r, uint8_t phase, bool again) {
    r.set_phase(phase);
    // Clearing the flag makes func_80053C70 go round once more. Without it the new phase waits for
    // the next update.
    if (again) r.set_pass_done(0);
}

}  // namespace

// A usual round runs 2 (piece), 3 (squares), 5 (lines), 6 (versus), 7 (next piece) and back to 2,
// with 4 (sweep) put in before 5 when phase_squares asks for it. Phase 0 matches no case and
// leaves the machine idle.
SKF_GAME_FUNCTION(func_80053C70, 0x80053C70, 0x150) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    do {
        // The finished mark is cleared on each pass, except that in the demo a mark already set
        // stays.
        if (!(in_demo(rdram) && r.finished() == 1)) r.set_finished(0);
        // Must be set before the dispatch, since a body clears it to ask for another pass.
        r.set_pass_done(1);
        switch (r.phase()) {
            case 1: call(rdram, ctx, phase_start, r.addr()); break;
            case 2: call(rdram, ctx, phase_piece, r.addr()); break;
            case 3: call(rdram, ctx, phase_squares, r.addr()); break;
            case 4: call(rdram, ctx, phase_sweep, r.addr()); break;
            case 5: call(rdram, ctx, phase_lines, r.addr()); break;
            case 6: call(rdram, ctx, phase_versus_step, r.addr()); break;
            case 7: call(rdram, ctx, phase_next_piece, r.addr()); break;
            case 8: call(rdram, ctx, phase_end_sequence, r.addr()); break;
            default: break;
        }
    } while (r.pass_done() != 1);
}

// The slide is started before phase 7 first steps the queue, which happens on the next update.
SKF_GAME_FUNCTION(phase_start, 0x80053684, 0x38) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, next_queue_slide_start);
    go(r, 7, false);
}

// Result 1 moves on to the squares in the same frame. Result 2 marks the player topped out but
// leaves the phase alone, and any other value stays here for the next update.
SKF_GAME_FUNCTION(phase_piece, 0x800536BC, 0xA4) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint8_t result = static_cast<uint8_t>(
        call(rdram, ctx, piece_update, current(rdram, pl::current_piece), frame_step(rdram)).v0);
    if (result == 1) {
        // The change is only recorded here, so the speed update and the write to the square set
        // below still happen before phase_squares runs.
        go(r, 3, true);
        call(rdram, ctx, player_fall_speed_update, current(rdram, pl::current_stats));
        write_u8(rdram, current(rdram, pl::current_square_set), 1);
    } else if (result == 2) {
        r.set_topped_out(1);
    }
}

// Result 1 leads to the sweep, 2 straight to the lines, and 3 to the versus step or the end
// sequence. Any other value keeps the machine here.
SKF_GAME_FUNCTION(phase_squares, 0x80053760, 0x108) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint8_t result = static_cast<uint8_t>(call(rdram, ctx, square_set_step).v0);
    switch (result) {
        case 1: {
            go(r, 4, true);
            const uint32_t anim = current(rdram, pl::current_board_anim);
            // The animation needs its piece and its start value in place now, because phase_sweep
            // steps it in the next pass of the same frame.
            write_u32(rdram, anim + 4, current(rdram, pl::current_piece));
            write_u8(rdram, anim, 2);
            break;
        }
        case 2:
            go(r, 5, true);
            call(rdram, ctx, line_tracker_mark_piece_rows);
            write_u8(rdram, current(rdram, pl::current_line_tracker), 1);
            break;
        case 3:
            // player_request_end sets phase 8 at once, but a body still running can replace that
            // with its own next phase. This check brings the machine back to 8.
            if (r.end_requested() != 0) {
                go(r, 8, false);
            } else {
                go(r, 6, false);
                call(rdram, ctx, garbage_phase_start);
            }
            break;
        default: break;
    }
}

// Both end results go on to the lines in the same frame; they differ in whether only the piece's
// rows or all rows are marked. Until then the sweep is stepped once per update.
SKF_GAME_FUNCTION(phase_sweep, 0x80053868, 0xCC) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint8_t result = static_cast<uint8_t>(
        call(rdram, ctx, func_8006CB10, current(rdram, pl::current_board_anim), frame_step(rdram)).v0);
    if (result == 1 || result == 2) {
        go(r, 5, true);
        if (result == 1) call(rdram, ctx, line_tracker_mark_piece_rows);
        else call(rdram, ctx, line_tracker_mark_all_rows);
        write_u8(rdram, current(rdram, pl::current_line_tracker), 1);
        write_u8(rdram, pl::pause_enable, 1);
    }
}

SKF_GAME_FUNCTION(phase_lines, 0x80053934, 0xB0) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, line_tracker_step);
    // The result is read from the tracker's second byte, not from the step's return value.
    const uint8_t result = read_u8(rdram, current(rdram, pl::current_line_tracker) + 1);
    if (result == 2) {
        // A result of 2 returns to the squares on the next update, so one round can pass through
        // phases 3 and 5 more than once.
        go(r, 3, false);
        write_u8(rdram, current(rdram, pl::current_square_set), 3);
    } else if (result == 1) {
        if (r.end_requested() != 0) {
            go(r, 8, false);
        } else {
            // This path runs the versus step in the same frame, while the one from phase_squares
            // waits. Either way garbage_phase_start comes before the first update.
            go(r, 6, true);
            call(rdram, ctx, garbage_phase_start);
        }
    }
}

// Result 0 keeps waiting, 1 and 2 go on to the next piece, and 3 tops the player out. Results 1
// and 2 both start the queue's slide, but 2 also tells the CPU side about the hole and waits a
// frame.
SKF_GAME_FUNCTION(phase_versus_step, 0x800539E4, 0xCC) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint32_t result = call(rdram, ctx, garbage_phase_update, frame_step(rdram)).v0 & 0xFF;
    switch (result) {
        case 0: break;
        case 1:
            go(r, 7, true);
            call(rdram, ctx, next_queue_slide_start);
            break;
        case 2:
            call(rdram, ctx, cpu_note_garbage_hole);
            go(r, 7, false);
            call(rdram, ctx, next_queue_slide_start);
            break;
        case 3: r.set_topped_out(1); break;
        default: assert_report_with_texts(rdram, ctx, "versus result <= 3", "player.c", pl::versus_assert_line); break;
    }
}

// Steps the queue once per frame step and then reads its ready byte: 0 waits, 1 takes a piece, and
// anything else is reported as a fatal error.
SKF_GAME_FUNCTION(phase_next_piece, 0x80053AB0, 0xD4) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint32_t steps = frame_step(rdram);
    for (uint32_t i = 0; i < steps; ++i) call(rdram, ctx, next_queue_update);
    const uint8_t ready = read_u8(rdram, current(rdram, pl::current_next_queue) + 1);
    if (ready == 0) return;
    if (ready != 1) {
        call(rdram, ctx, fatal_error_report, pl::queue_fault_message, pl::queue_fault_detail);
        return;
    }
    // The loop comes back only after this body returns, so the piece is spawned and the hold box
    // unlocked before phase_piece runs in the same frame. The plan is requested last, when the new
    // piece is already current.
    go(r, 2, true);
    r.set_finished(0);
    const uint32_t kind = call(rdram, ctx, next_queue_take).v0 & 0xFF;
    call(rdram, ctx, piece_spawn, kind);
    call(rdram, ctx, hold_box_unlock, r.hold_box());
    call(rdram, ctx, cpu_request_plan);
}

SKF_GAME_FUNCTION(phase_end_sequence, 0x80053C14, 0x5C) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint32_t result =
        call(rdram, ctx, end_sequence_update, r.at(PlayerPhase::end_sequence), frame_step(rdram)).v0;
    if (result == 1) {
        // Phase 0 leaves the machine idle once the sequence has reported its end.
        r.set_phase(0);
        r.set_finished(1);
    }
}

// Only the first request counts: a later one returns at once, so its code is dropped and the
// sequence does not restart. The last argument is 0 in the demo and 1 otherwise.
SKF_GAME_FUNCTION(player_request_end, 0x80053B84, 0x90) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint32_t code = arg_u32(ctx, 1) & 0xFF;
    if (r.end_requested() != 0) return;
    r.set_end_requested(1);
    r.set_phase(8);
    call(rdram, ctx, end_sequence_start, r.at(PlayerPhase::end_sequence), code, in_demo(rdram) ? 0u : 1u);
}

// Leaves the machine idle in phase 0. The pass-done flag needs no value here, as each pass sets it
// before dispatching.
SKF_GAME_FUNCTION(player_phase_init, 0x80053DF8, 0x78) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    const uint32_t hold = arg_u32(ctx, 1), countdown = arg_u32(ctx, 2), rect = arg_u32(ctx, 3);
    r.set_phase(0);
    r.set_topped_out(0);
    r.set_end_requested(0);
    r.set_hold_box(hold);
    r.set_countdown(countdown);
    call(rdram, ctx, end_sequence_init, r.at(PlayerPhase::end_sequence), rect);
}

SKF_GAME_FUNCTION(player_phase_free, 0x80053E70, 0x30) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    r.set_phase(0);
    call(rdram, ctx, end_sequence_stop, r.at(PlayerPhase::end_sequence));
}

SKF_GAME_FUNCTION(player_phase_draw, 0x80053DC0, 0x38) {
    const PlayerPhase r{rdram, arg_u32(ctx, 0)};
    // Before a request the sequence has not been started, so there is nothing to draw.
    if (r.end_requested() != 0) call(rdram, ctx, end_sequence_draw, r.at(PlayerPhase::end_sequence));
}

// The outcome is both stored and returned: 0 while play goes on, 1 when the player is topped out
// or out of play, 2 while paused.
SKF_GAME_FUNCTION(player_update, 0x8005423C, 0x240) {
    namespace pr = player_record;
    const uint32_t p = arg_u32(ctx, 0);
    write_u8(rdram, p + pr::outcome, 0);
    if (read_u8(rdram, p + pr::in_play) == 0) {
        write_u8(rdram, p + pr::outcome, 1);
        set_result(ctx, 1);
        return;
    }
    // Controls are read before the machine runs, so a press can act in the same update. The demo
    // skips them.
    if (read_u8(rdram, p + pr::alive) != 0 && !in_demo(rdram)) call(rdram, ctx, player_controls_update);
    call(rdram, ctx, func_80053C70, p + pr::phase, frame_step(rdram));
    // This does not cut the update short. The rest still runs, and the early return above gives
    // outcome 1 from the next call on.
    if (read_u8(rdram, p + pr::phase + 1) == 1) write_u8(rdram, p + pr::in_play, 0);
    // A pause holds back only this block; the phase machine above has already run.
    if (read_u8(rdram, p + pr::alive) != 0 && read_u8(rdram, p + pr::paused) == 0) {
        call(rdram, ctx, hold_box_update, p + pr::hold_box, frame_step(rdram));
        call(rdram, ctx, player_board_refresh, p + pr::piece, frame_step(rdram));
        call(rdram, ctx, player_stats_update, p + pr::stats, frame_step(rdram));
        const uint32_t steps = frame_step(rdram);
        // The two calls alternate within each step, so the objects follow every step of the
        // falling blocks and not just the last.
        for (uint32_t i = 0; i < steps; ++i) {
            call(rdram, ctx, falling_blocks_step_all);
            call(rdram, ctx, block_objects_follow_all);
        }
        call(rdram, ctx, square_set_update, p + pr::square_set, frame_step(rdram));
    }
    if (read_u8(rdram, p + pr::paused) != 0) write_u8(rdram, p + pr::outcome, 2);
    // Comes after the pause test so that topping out wins when both are set.
    if (read_u8(rdram, p + pr::topped_out) != 0) write_u8(rdram, p + pr::outcome, 1);
    set_result(ctx, read_u8(rdram, p + pr::outcome));
}

// The board view is applied before anything is drawn, and the end sequence, if one was requested,
// is drawn last.
SKF_GAME_FUNCTION(player_draw, 0x8005447C, 0x10C) {
    namespace pr = player_record;
    const uint32_t p = arg_u32(ctx, 0);
    call(rdram, ctx, board_view_apply);
    call(rdram, ctx, block_objects_draw_all);
    call(rdram, ctx, piece_draw, p + pr::piece);
    call(rdram, ctx, hold_box_draw, p + pr::hold_box);
    call(rdram, ctx, next_queue_draw);
    call(rdram, ctx, player_stats_draw, p + pr::stats);
    call(rdram, ctx, square_set_draw, p + pr::square_set);
    call(rdram, ctx, player_phase_draw, p + pr::phase);
}

SKF_GAME_FUNCTION(player_set_paused, 0x80054220, 0x1C) {
    const uint32_t p = arg_u32(ctx, 0);
    const uint8_t value = static_cast<uint8_t>(arg_u32(ctx, 1));
    write_u8(rdram, p + player_record::paused, value);
    // Written whenever the value is 0, even if the player was not paused before.
    if (value == 0) write_u8(rdram, p + player_record::input_hold_off, 1);
}

SKF_GAME_FUNCTION(countdown_done, 0x80053EA0, 0x24) {
    set_result(ctx, read_u32(rdram, arg_u32(ctx, 0)) == 0 ? 1 : 0);
}

// Takes n off the count, stops at zero and returns 1 once it is there. Further calls on a finished
// count return 1 again.
SKF_GAME_FUNCTION(countdown_step, 0x80053EC4, 0x7C) {
    const uint32_t word = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    const uint32_t v = read_u32(rdram, word);
    // Testing before subtracting keeps the count from wrapping: 2 less 5 gives 0, and 5 less 2
    // gives 3.
    write_u32(rdram, word, static_cast<int32_t>(v) < static_cast<int32_t>(n) ? 0u : v - n);
    set_result(ctx, call(rdram, ctx, countdown_done, word).v0);
}

// A count set to 0 is done at once, without a step.
SKF_GAME_FUNCTION(countdown_set, 0x80053F40, 0x8) { write_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

}  // namespace game
