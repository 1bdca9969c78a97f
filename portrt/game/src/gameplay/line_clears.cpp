// The line tracker: dirty rows scanned for full ones, the points, garbage
// and row effects of a clear in their fixed order, and the wait for every
// row effect to finish.

#include "game/line_clears.hpp"

#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/game_audio.hpp"
#include "game/player_stats.hpp"
#include "game/squares.hpp"

namespace game {

namespace {

namespace lc = line_clears;
namespace lcc = line_clear_calls;

// Takes rows from marked to cleared over several calls of line_tracker_step. Marking sets one
// dirty byte per row, the scan tests those rows against the current grid and counts the full ones,
// the clear state pays points and starts an effect on each full row, and the effects state polls
// until they have all finished. State, result and row flags live in guest memory at the address
// the current-tracker pointer holds. A reset leaves the tracker idle, where a step only reports
// busy, so the state must be set to scan before rows are looked at.
LineTracker current_tracker(uint8_t* rdram) { return {rdram, read_u32(rdram, lc::current_tracker)}; }

// Cells are reached through a table of four-byte pointers stored row by row, so the result is the
// guest address of a cell and not its content. Neither coordinate is checked; the callers here
// loop within the board.
uint32_t grid_cell(const uint8_t* rdram, int32_t column, int32_t row) {
    const uint32_t grid = read_u32(rdram, lc::current_grid);
    return read_u32(rdram, grid + board::pointers + static_cast<uint32_t>(row * board::columns + column) * 4);
}

void add_points(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t points) {
    call(rdram, ctx, score_add, read_u32(rdram, lc::current_stats) + lc::stats_score, points);
}

void play_sound(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, effect);
}

// The combination sounds of a clear by the number of rows that held squares.
void play_combination(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t rows) {
    // Line n - 1 lists the n sounds for n rows, and the zeros that fill it up are not played.
    // Three rows play 15, 17, 19, while four play 15, 17, 18, 19.
    static constexpr uint32_t sounds[4][4] = {{15}, {15, 17}, {15, 17, 19}, {15, 17, 18, 19}};
    // Zero would index before the table and more than four past its end.
    if (rows == 0 || rows > 4) return;
    for (uint32_t i = 0; i < rows; ++i) play_sound(rdram, ctx, sounds[rows - 1][i]);
}

}  // namespace

// The full flags are left alone because the scan rewrites every one of them before the clear state
// reads them.
SKF_GAME_FUNCTION(line_tracker_reset, 0x80069F68, 0x50) {
    const LineTracker t = current_tracker(rdram);
    t.set_state(LineTracker::idle);
    t.set_result(LineTracker::busy);
    t.set_last_row(lc::default_last_row);
    t.set_total_lines(0);
    t.set_rows_found(0);
    for (int32_t r = 0; r < board::rows; ++r) write_u8(rdram, t.dirty_at(r), 0);
}

SKF_GAME_FUNCTION(line_tracker_set_last_row, 0x80069F10, 0x58) {
    const uint8_t row = static_cast<uint8_t>(arg_u32(ctx, 0));
    // The argument was cut to an unsigned byte, so -1 arrives as 255 and the upper bound alone
    // catches it. A rejected row leaves the old limit in place.
    if (row >= board::rows) {
        call(rdram, ctx, assert_report, lc::last_row_expression, lc::last_row_file, lc::last_row_assert_line);
        return;
    }
    current_tracker(rdram).set_last_row(row);
}

SKF_GAME_FUNCTION(line_tracker_mark_piece_rows, 0x80069EC0, 0x50) {
    const LineTracker t = current_tracker(rdram);
    const uint32_t piece = read_u32(rdram, lc::current_piece);
    for (uint32_t b = 0; b < 4; ++b) {
        // Each block is a column byte followed by a row byte, so block 2 has its row at offset 5.
        // The read is signed so that a row above the board comes out negative.
        const int32_t row = read_s8(rdram, piece + lc::piece_cells + 2 * b + 1);
        // The cells lie on the board whenever this runs; a row outside it
        // would mark a byte outside the tracker, so it marks nothing.
        if (row >= 0 && row < board::rows) write_u8(rdram, t.dirty_at(row), 1);
    }
}

SKF_GAME_FUNCTION(line_tracker_mark_all_rows, 0x80069E84, 0x3C) {
    const LineTracker t = current_tracker(rdram);
    for (int32_t r = 0; r < board::rows; ++r) write_u8(rdram, t.dirty_at(r), 1);
}

SKF_GAME_FUNCTION(line_tracker_step, 0x80069FB8, 0x98) {
    const LineTracker t = current_tracker(rdram);
    t.set_result(LineTracker::busy);
    do {
        // A pass is the last one unless its handler clears this flag. Only the clear state does,
        // so the row effects get their first step in the same call, while full rows found by a
        // scan wait for the next call.
        t.set_pass_done(1);
        switch (t.state()) {
            case LineTracker::scan: call(rdram, ctx, line_tracker_state_scan, t.addr()); break;
            case LineTracker::start_clears: call(rdram, ctx, line_tracker_state_clear, t.addr()); break;
            case LineTracker::run_effects: call(rdram, ctx, line_tracker_state_effects, t.addr()); break;
            default: break;
        }
    } while (t.pass_done() == 0);
}

SKF_GAME_FUNCTION(line_tracker_state_scan, 0x80069E2C, 0x58) {
    const LineTracker t{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, line_tracker_scan, t.addr());
    // With no full row the state stays at scan, so the next step scans again and reports the same
    // until a newly marked row turns out full.
    if (t.rows_found() != 0) t.set_state(LineTracker::start_clears);
    else t.set_result(LineTracker::no_full_row);
}

SKF_GAME_FUNCTION(line_tracker_scan, 0x80069D60, 0xCC) {
    const LineTracker t{rdram, arg_u32(ctx, 0)};
    uint32_t count = 0;
    for (int32_t r = 0; r < board::rows; ++r) {
        // Every row's flag is rewritten, dirty or not, so rows from an earlier clear cannot be
        // paid twice.
        write_u8(rdram, t.full_at(r), 0);
        // A dirty row below the limit row is skipped with its mark kept, and is tested once the
        // limit is raised.
        if (read_u8(rdram, t.dirty_at(r)) != 0 && r <= t.last_row()) {
            if (call(rdram, ctx, board_row_is_full, 0u, r).v0 != 0) {
                write_u8(rdram, t.full_at(r), 1);
                ++count;
            }
            write_u8(rdram, t.dirty_at(r), 0);
        }
    }
    t.set_rows_found(count);
    t.set_total_lines(t.total_lines() + count);
}

SKF_GAME_FUNCTION(board_row_is_full, 0x80069CF0, 0x70) {
    const int32_t row = arg_s32(ctx, 1);
    for (int32_t c = 0; c < board::columns; ++c) {
        if (BlockCell{rdram, grid_cell(rdram, c, row)}.kind() == BlockCell::kind_empty) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(line_tracker_state_clear, 0x800698E0, 0x410) {
    const LineTracker t{rdram, arg_u32(ctx, 0)};
    const uint32_t found = t.rows_found();
    bool bonus = false;
    // Four rows at once with a piece of the bonus kind earn one extra point, so four rows without
    // squares give 5 instead of 4. The flag also picks the effect of those rows further down.
    if (found == 4 && read_u8(rdram, read_u32(rdram, lc::current_piece) + lc::piece_kind) == lc::bonus_kind) {
        add_points(rdram, ctx, 1);
        bonus = true;
    }
    // The attack is 0 for one row, 1 for two, 2 for three and 4 for four. Rows holding squares add
    // 1 each in the loop.
    if (found >= 4) call_at(rdram, ctx, lcc::versus_attack, found);
    else if (found >= 2) call_at(rdram, ctx, lcc::versus_attack, found - 1);
    for (int32_t r = 0; r < board::rows; ++r) {
        // Reset runs for rows that are not full as well, because the effects state later steps the
        // effect of every row.
        call_at(rdram, ctx, lcc::row_effect_reset, t.row_effect(r));
        if (read_u8(rdram, t.full_at(r)) == 0) continue;
        add_points(rdram, ctx, 1);
        const uint32_t mixed = call(rdram, ctx, row_count_squares, r, BoardSquare::mixed).v0;
        add_points(rdram, ctx, lc::mixed_points * mixed);
        const uint32_t one_kind = call(rdram, ctx, row_count_squares, r, BoardSquare::one_kind).v0;
        add_points(rdram, ctx, lc::one_kind_points * one_kind);
        uint8_t effect;
        if (mixed > 0 || one_kind > 0) {
            // The counter lives in guest memory and has to be zero on entry; it is zeroed again
            // once the sounds have been chosen from it.
            write_u8(rdram, lc::square_rows, static_cast<uint8_t>(read_u8(rdram, lc::square_rows) + 1));
            call_at(rdram, ctx, lcc::versus_attack, 1u);
            // A one-kind square outranks a mixed one, and the bonus effect shows only on rows
            // without squares.
            effect = one_kind > 0 ? lc::effect_one_kind : lc::effect_mixed;
        } else {
            effect = bonus ? lc::effect_bonus : lc::effect_plain;
        }
        call_at(rdram, ctx, lcc::row_effect_start, t.row_effect(r), r, effect);
    }
    play_combination(rdram, ctx, read_u8(rdram, lc::square_rows));
    write_u8(rdram, lc::square_rows, 0);
    call_at(rdram, ctx, lcc::versus_note_line_clear, read_u8(rdram, lc::current_player_index));
    t.set_state(LineTracker::run_effects);
    t.set_pass_done(0);
}

SKF_GAME_FUNCTION(line_tracker_state_effects, 0x80069830, 0xB0) {
    const LineTracker t{rdram, arg_u32(ctx, 0)};
    // The loop does not stop at an unfinished row, since each effect must advance once per call
    // whatever the others report.
    bool all_done = true;
    for (int32_t r = 0; r < board::rows; ++r)
        if (call_at(rdram, ctx, lcc::row_effect_step, t.row_effect(r), 1u).v0 != 1) all_done = false;
    if (!all_done) return;
    t.set_state(LineTracker::idle);
    t.set_result(LineTracker::rows_cleared);
    t.set_pass_done(1);
}

// Counts squares, not cells: every matching cell marks its square and the marks are counted
// afterwards. Four cells of one square in the row therefore count as 1. Old marks must be cleared
// first or they would be counted too.
SKF_GAME_FUNCTION(row_count_squares, 0x8006AC2C, 0xE0) {
    const int32_t row = arg_s32(ctx, 0);
    const uint8_t type = static_cast<uint8_t>(arg_u32(ctx, 1));
    const SquareSet set{rdram, read_u32(rdram, squares::current_set)};
    call(rdram, ctx, square_marks_clear);
    for (int32_t c = 0; c < board::columns; ++c) {
        const uint8_t index = BlockCell{rdram, grid_cell(rdram, c, row)}.square();
        // An index at or beyond the capacity names no square, so it is tested before the set is
        // read.
        if (index < SquareSet::capacity && set.square(index).type() == type) set.square(index).set_mark(1);
    }
    set_result(ctx, call(rdram, ctx, square_marks_count).v0);
}

}  // namespace game
