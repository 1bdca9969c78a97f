// The enclosed-piece sweep: whether the locked piece is boxed in, the flashes
// along its rows, the waves from the full ones and the cascade that follows.
// Each handler leaves the state, result and yield the next call runs on.

#include "game/board_anim.hpp"

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/piece.hpp"
#include "game/row_effects.hpp"
#include "game/squares.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {

namespace ba = board_anim;

void play(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, effect);
}

// yield decides whether the loop in func_8006CB10 goes straight on to the new state (0) or returns
// to its caller (1), so the three values are set together.
void finish(const BoardAnim& a, uint8_t state, uint8_t result, uint8_t yield) {
    a.set_state(state);
    a.set_result(result);
    a.set_yield(yield);
}

// The grid's own cell at (c, r); callers keep to the board.
uint32_t grid_cell(const uint8_t* rdram, int32_t c, int32_t r) {
    // The table holds 4-byte cell addresses row by row: column 3 of row 2 is entry 2 * columns +
    // 3. There is no bounds check, so a column of -1 would name the end of the previous row.
    const uint32_t grid = read_u32(rdram, board::current_grid);
    return read_u32(rdram, grid + board::pointers + 4 * static_cast<uint32_t>(r * board::columns + c));
}

void fade(uint8_t* rdram, portrt::RegisterContext* ctx, const BlockCell& cell, uint32_t colours, uint32_t frames) {
    // Only cells that carry a block have a sprite to fade.
    if (cell.display() == 0) return;
    // The sprite is embedded in the display object, hence the added offset. This sets up the fade;
    // the colours move as the sprite is updated.
    call(rdram, ctx, block_sprite_fade_colours, cell.display() + board::object_sprite, colours,
            frames);
}

// Serves both as a board position and as a direction to a neighbour.
struct PieceCell {
    int32_t column, row;
};
PieceCell piece_cell(const uint8_t* rdram, uint32_t piece, uint32_t i) {
    // Each cell is a column byte followed by a row byte. They are read as signed, so a cell can
    // lie left of or above the board.
    return {read_s8(rdram, piece + ba::piece_cells + 2 * i), read_s8(rdram, piece + ba::piece_cells + 2 * i + 1)};
}
constexpr PieceCell neighbour_steps[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

// One horizontal run of a row sweep, the left or the right one.
struct Run {
    // Apart from wall, these are byte offsets into a RowSweep, not values, which lets step_run
    // serve both sides. wall is the first column outside the board on that side.
    uint32_t position, step, current, running, at_wall;
    int32_t wall;
};
constexpr Run left_run{RowSweep::left_position_offset, RowSweep::left_step_offset, RowSweep::left_current_offset,
                       RowSweep::left_running_offset, RowSweep::left_at_wall_offset, -1};
constexpr Run right_run{RowSweep::right_position_offset, RowSweep::right_step_offset, RowSweep::right_current_offset,
                        RowSweep::right_running_offset, RowSweep::right_at_wall_offset, board::columns};

// Moves one side of a sweep. It ends with running at 0 and at_wall telling why: 1 for the wall, 0
// for a gap. row_sweep_step relies on this pair.
void step_run(uint8_t* rdram, portrt::RegisterContext* ctx, const RowSweep& s, const Run& run, uint32_t frames) {
    if (read_u8(rdram, s.at(run.running)) == 0) return;
    const int16_t step = read_s16(rdram, s.at(run.step));
    // The column comes from the whole sum: a frame that took hundreds of
    // retraces (a long stall of the host) carries the run farther than the
    // stored 16-bit position holds, and its wrapped value would name a column
    // on the far side of the row, or a word before or after the well's table.
    const int64_t moved = int64_t{read_s16(rdram, s.at(run.position))} + int64_t{static_cast<int32_t>(frames)} * step;
    write_u16(rdram, s.at(run.position), static_cast<uint16_t>(moved));
    // Positions hold 256 units per column, and the shift rounds down. From 8 with a step of -60
    // the run gets to -52, which is column -1 and therefore the left wall.
    const int64_t c = moved >> 8;
    // Staying in the same column changes nothing more, so a cell's fade is not restarted on each
    // frame.
    if (c == read_s8(rdram, s.at(run.current))) return;
    // A run that jumps past the wall in one update also ends at the wall, and
    // no cell outside the row is looked at.
    const bool past_wall = run.wall < 0 ? c <= run.wall : c >= run.wall;
    if (past_wall) {
        write_u8(rdram, s.at(run.current), static_cast<uint8_t>(run.wall));
        write_u8(rdram, s.at(run.at_wall), 1);
        write_u8(rdram, s.at(run.running), 0);
        return;
    }
    write_u8(rdram, s.at(run.current), static_cast<uint8_t>(c));
    const BlockCell cell{rdram, grid_cell(rdram, static_cast<int32_t>(c), s.row())};
    // A gap means that the row is not full; at_wall at 0 makes row_sweep_step cancel the other
    // side as well.
    if (cell.kind() == BlockCell::kind_empty) {
        write_u8(rdram, s.at(run.at_wall), 0);
        write_u8(rdram, s.at(run.running), 0);
    } else {
        fade(rdram, ctx, cell, ba::flash_colours, ba::flash_frames);
    }
}

bool on_board_row(int32_t r) { return r >= 0 && r < board::rows; }

// One wave: the counter runs down by the frames; one row moves per update.
void step_wave(uint8_t* rdram, portrt::RegisterContext* ctx, const WaveSweep& w, bool up, uint32_t frames) {
    // The two directions share this code and differ in their counter, their sign and their end
    // row.
    const uint32_t counter_at = w.at(up ? WaveSweep::up_counter_offset : WaveSweep::down_counter_offset);
    const int32_t left = static_cast<int32_t>(read_u8(rdram, counter_at)) - static_cast<int32_t>(frames);
    if (left > 0) {
        write_u8(rdram, counter_at, static_cast<uint8_t>(left));
        return;
    }
    // Frames beyond the due moment are credited to the next row: a counter of 2 with 3 frames
    // leaves -1, so the next wait is one frame shorter.
    write_u8(rdram, counter_at, static_cast<uint8_t>(left + WaveSweep::frames_per_row));
    if (up) {
        const int32_t row = w.up_row() - 1;
        w.set_up_row(static_cast<int8_t>(row));
        if (row == ba::up_end) {
            w.set_up_running(0);
            return;
        }
        // The wave keeps counting until up_end, so rows above the board are passed without a
        // flash.
        if (row >= 0) call(rdram, ctx, row_flash, w.addr(), row);
        // Colours are restored two rows behind the front, and not beyond the starting row. From
        // start 10, row 9 restores nothing and row 8 restores row 10.
        if (row + 2 <= w.up_start()) call(rdram, ctx, row_unflash, w.addr(), row + 2);
    } else {
        const int32_t row = w.down_row() + 1;
        w.set_down_row(static_cast<int8_t>(row));
        if (row == ba::down_end) {
            w.set_down_running(0);
            return;
        }
        if (row < board::rows) call(rdram, ctx, row_flash, w.addr(), row);
        // Mirror of the upward case: from start 10, the front at row 12 restores row 10.
        if (row - 2 >= w.down_start()) call(rdram, ctx, row_unflash, w.addr(), row - 2);
    }
}

}  // namespace

// Runs state handlers one after another until one asks to yield, then returns the result. An
// enclosed piece goes through check, start_rows and the first step_rows in a single call, because
// the first two leave yield at 0.
SKF_GAME_FUNCTION(func_8006CB10, 0x8006CB10, 0x170) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    for (;;) {
        // The subtraction is unsigned, so a state numbered below check wraps to a large index and
        // also fails the range test.
        const uint32_t index = static_cast<uint32_t>(a.state()) - BoardAnim::check;
        if (index < 7) {
            switch (a.state()) {
                case BoardAnim::check: call(rdram, ctx, board_anim_check, a.addr()); break;
                case BoardAnim::start_rows:
                    call(rdram, ctx, board_anim_start_rows, a.addr());
                    play(rdram, ctx, ba::sound_start);
                    play(rdram, ctx, ba::sound_rows);
                    break;
                case BoardAnim::step_rows: call(rdram, ctx, board_anim_step_rows, a.addr(), frames); break;
                case BoardAnim::start_waves:
                    play(rdram, ctx, ba::sound_start);
                    play(rdram, ctx, ba::sound_waves);
                    call(rdram, ctx, board_anim_start_waves, a.addr());
                    break;
                case BoardAnim::step_waves: call(rdram, ctx, board_anim_step_waves, a.addr(), frames); break;
                case BoardAnim::start_cascade: call(rdram, ctx, board_anim_start_cascade, a.addr()); break;
                case BoardAnim::step_cascade: call(rdram, ctx, board_anim_step_cascade, a.addr(), frames); break;
                default: portrt::switch_error("func_8006CB10", ba::jump_vram, ba::jump_table);
            }
        } else {
            // Nothing handles this state, so nothing would ever set the
            // yield: hand back the result rather than run on for ever.
            break;
        }
        if (a.yield() != 0) break;
    }
    set_result(ctx, a.result());
}

// Decides whether there is anything to animate. A piece that is not enclosed finishes at once with
// finished_still.
SKF_GAME_FUNCTION(board_anim_check, 0x8006CA90, 0x80) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    if (call(rdram, ctx, piece_is_enclosed, a.addr()).v0 == 1) {
        // Cleared once the animation is certain to start; the later handlers do not set it again.
        write_u8(rdram, ba::pause_enable, 0);
        finish(a, BoardAnim::start_rows, BoardAnim::running, 0);
    } else {
        finish(a, BoardAnim::idle, BoardAnim::finished_still, 1);
    }
}

// Enclosed means two things: at least four different neighbouring cells belong to another group,
// and the piece's group cannot shift by one cell in any of the four directions.
SKF_GAME_FUNCTION(piece_is_enclosed, 0x8006C710, 0x380) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    const uint32_t piece = a.piece();
    auto neighbour = [&](uint32_t i, uint32_t n) {
        const PieceCell p = piece_cell(rdram, piece, i);
        return BlockCell{rdram, call(rdram, ctx, board_cell_get, p.column + neighbour_steps[n].column,
                                     p.row + neighbour_steps[n].row)
                                    .v0};
    };
    // The counted flags live in the cells and outlast a call, so they are cleared over the same
    // sixteen lookups before the counting pass. Clearing while counting would forget cells already
    // counted.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t n = 0; n < 4; ++n) {
            const BlockCell c = neighbour(i, n);
            c.set_flags(static_cast<uint8_t>(c.flags() & ~BlockCell::flag_counted));
        }
    const PieceCell first = piece_cell(rdram, piece, 0);
    // The grid's table is read directly at the first piece cell; a cell off
    // the board would index past it, so that one comes from the lookup.
    const uint32_t head = board::on_board(first.column, first.row)
                              ? grid_cell(rdram, first.column, first.row)
                              : call(rdram, ctx, board_cell_get, first.column, first.row).v0;
    // The first piece cell stands for the whole group; the shift tests below also start from it.
    const uint8_t g = BlockCell{rdram, head}.group();
    uint32_t count = 0;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t n = 0; n < 4; ++n) {
            const BlockCell c = neighbour(i, n);
            // A cell in the inner corner of a bent piece touches two piece cells and is looked up
            // twice; the flag makes it count once.
            if (c.group() != g && (c.flags() & BlockCell::flag_counted) == 0) {
                ++count;
                c.set_flags(static_cast<uint8_t>(c.flags() | BlockCell::flag_counted));
            }
        }
    if (count < 4) return set_result(ctx, 0);
    constexpr PieceCell shifts[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // One free direction is enough to answer 0. These tests follow the whole group, which can be
    // larger than the four piece cells.
    for (const PieceCell& d : shifts)
        if (call(rdram, ctx, group_can_shift, head, d.column, d.row).v0 != 0) return set_result(ctx, 0);
    set_result(ctx, 1);
}

// Walks the group's ring of next links from the given cell and answers 0 at the first blocked
// member. The ring must lead back to the start, or the loop would not end.
SKF_GAME_FUNCTION(group_can_shift, 0x8006D9D8, 0xB4) {
    const uint32_t start = arg_u32(ctx, 0);
    const int32_t dx = arg_s32(ctx, 1), dy = arg_s32(ctx, 2);
    const uint8_t g = BlockCell{rdram, start}.group();
    uint32_t at = start;
    // The test comes after the body so that a group of one cell, whose link points to itself, is
    // still examined.
    do {
        const BlockCell cell{rdram, at};
        const BlockCell n{rdram, call(rdram, ctx, board_cell_get, cell.column() + dx, cell.row() + dy).v0};
        // Cells of the same group do not block, since they would move along.
        if (n.kind() != BlockCell::kind_empty && n.group() != g) return set_result(ctx, 0);
        at = cell.next();
    } while (at != start);
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(board_anim_start_rows, 0x8006C09C, 0xC4) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    // Sweep i covers the row i below the piece's top. Rows the piece does not reach are marked
    // done by row_sweep_start.
    const int32_t top = static_cast<int32_t>(call(rdram, ctx, piece_top_row, a.piece()).v0);
    a.set_row_count(BoardAnim::row_sweeps);
    for (uint32_t i = 0; i < BoardAnim::row_sweeps; ++i)
        call(rdram, ctx, row_sweep_start, a.row(i).addr(), top + static_cast<int32_t>(i), a.piece());
    finish(a, BoardAnim::step_rows, BoardAnim::running, 0);
}

// Prepares two runs that leave the piece's outermost cells on this row and head for the walls.
SKF_GAME_FUNCTION(row_sweep_start, 0x8006BA24, 0x268) {
    const RowSweep s{rdram, arg_u32(ctx, 0)};
    const int32_t row = static_cast<int16_t>(arg_u32(ctx, 1));
    const uint32_t piece = arg_u32(ctx, 2);
    // Done is assumed until a piece cell is found on the row. A row without one stays done and not
    // full, so it neither delays the animation nor starts a wave.
    s.set_done(1);
    s.set_full(0);
    s.set_row(static_cast<int8_t>(row));
    // Both start beyond the opposite edge, so the first matching cell replaces both. A single cell
    // in column 4 leaves left and right at 4.
    s.set_left_column(board::columns);
    s.set_right_column(-1);
    for (uint32_t i = 0; i < 4; ++i) {
        const PieceCell p = piece_cell(rdram, piece, i);
        if (p.row != row) continue;
        s.set_done(0);
        if (p.column < s.left_column()) s.set_left_column(static_cast<int8_t>(p.column));
        if (p.column > s.right_column()) s.set_right_column(static_cast<int8_t>(p.column));
    }
    if (s.done() != 0) return;
    s.set_full(0);
    // The added 128 puts the run at the middle of its column.
    s.set_left_position(static_cast<int16_t>(s.left_column() * 256 + 128));
    // The step depends on the distance, so rows need about the same time wherever the piece lies.
    // From column 4 the position is 1152, and the step is -1408 / sweep_frames.
    s.set_left_step(static_cast<int16_t>((-256 - s.left_position()) / ba::sweep_frames));
    s.set_left_current(s.left_column());
    s.set_left_running(1);
    s.set_left_at_wall(0);
    s.set_right_position(static_cast<int16_t>(s.right_column() * 256 + 128));
    // The target is the first position whose column counts as the right wall. Truncation can leave
    // the run slightly short after sweep_frames frames, and a later frame then completes it.
    s.set_right_step(static_cast<int16_t>((board::columns * 256 - s.right_position()) / ba::sweep_frames));
    s.set_right_current(s.right_column());
    s.set_right_running(1);
    s.set_right_at_wall(0);
    if (!on_board_row(row)) return;
    // The whole span between the outermost piece cells flashes, including cells in between that
    // belong to other pieces.
    for (int32_t c = s.left_column(); c <= s.right_column(); ++c)
        if (board::on_board(c, row)) fade(rdram, ctx, {rdram, grid_cell(rdram, c, row)}, ba::flash_colours, ba::flash_frames);
}

SKF_GAME_FUNCTION(board_anim_step_rows, 0x8006C160, 0x1B8) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    // Caps the stored count so that the loops stay within the array of sweeps.
    const uint32_t count = a.row_count() < BoardAnim::row_sweeps ? a.row_count() : BoardAnim::row_sweeps;
    for (uint32_t i = 0; i < count; ++i) call(rdram, ctx, row_sweep_step, a.row(i).addr(), frames);
    bool all_done = true, any_full = false;
    // Evaluated after the sweeps have moved, so a row that ends in this frame is counted at once.
    for (uint32_t i = 0; i < count; ++i) {
        if (a.row(i).done() == 0) all_done = false;
        if (a.row(i).full() != 0) any_full = true;
    }
    if (!all_done) finish(a, BoardAnim::step_rows, BoardAnim::running, 1);
    else if (any_full) finish(a, BoardAnim::start_waves, BoardAnim::running, 1);
    else finish(a, BoardAnim::idle, BoardAnim::finished_still, 1);
}

// Advances both sides, then judges the row: one side stopped short of its wall cancels the row,
// and both sides at their walls make it full.
SKF_GAME_FUNCTION(row_sweep_step, 0x8006BF90, 0x10C) {
    const RowSweep s{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    if (s.done() != 0) return;
    call(rdram, ctx, row_sweep_step_left, s.addr(), frames);
    call(rdram, ctx, row_sweep_step_right, s.addr(), frames);
    if ((s.left_running() == 0 && s.left_at_wall() == 0) || (s.right_running() == 0 && s.right_at_wall() == 0))
        call(rdram, ctx, row_sweep_cancel, s.addr());
    // A cancelled row cannot pass this test, because row_sweep_cancel sets both at_wall fields to
    // 0.
    if (s.left_running() == 0 && s.left_at_wall() == 1 && s.right_running() == 0 && s.right_at_wall() == 1) {
        s.set_done(1);
        s.set_full(1);
    }
}

SKF_GAME_FUNCTION(row_sweep_step_left, 0x8006BC8C, 0x108) {
    step_run(rdram, ctx, {rdram, arg_u32(ctx, 0)}, left_run, arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(row_sweep_step_right, 0x8006BD94, 0x108) {
    step_run(rdram, ctx, {rdram, arg_u32(ctx, 0)}, right_run, arg_u32(ctx, 1));
}

// Ends the row as not full, whatever the other side was doing, and fades it back to its resting
// colours.
SKF_GAME_FUNCTION(row_sweep_cancel, 0x8006BE9C, 0xF4) {
    const RowSweep s{rdram, arg_u32(ctx, 0)};
    s.set_done(1);
    s.set_full(0);
    s.set_left_running(0);
    s.set_left_at_wall(0);
    s.set_right_running(0);
    s.set_right_at_wall(0);
    if (!on_board_row(s.row())) return;
    // The whole row is covered, not just the part the runs reached, so the swept extent need not
    // be known.
    for (int32_t c = 0; c < board::columns; ++c) {
        const BlockCell cell{rdram, grid_cell(rdram, c, s.row())};
        if (cell.kind() == BlockCell::kind_empty) continue;
        fade(rdram, ctx, cell, call(rdram, ctx, cell_rest_colours, cell.addr()).v0, ba::rest_frames);
    }
}

// Returns the address of the colour set a cell has when it is not flashing. Membership in a square
// takes precedence over the shape's own colours.
SKF_GAME_FUNCTION(cell_rest_colours, 0x8006D3C0, 0x90) {
    const BlockCell cell{rdram, arg_u32(ctx, 0)};
    if (cell.square() < board::square_count) {
        const uint32_t square =
            read_u32(rdram, board::current_squares) + board::square_array + board::square_record * cell.square();
        set_result(ctx, call(rdram, ctx, square_colour_set, square).v0);
        return;
    }
    // kind is used directly as an index; the callers here skip empty cells before asking.
    const uint32_t shape = read_u32(rdram, board::shape_table + 4 * cell.kind());
    set_result(ctx, read_u32(rdram, shape + board::shape_colours));
}

// Chooses where the waves start, from which of the piece's rows came out full, and fixes the range
// of the cascade that follows the waves.
SKF_GAME_FUNCTION(board_anim_start_waves, 0x8006C318, 0x2AC) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    const uint32_t height = call(rdram, ctx, piece_cell_height, a.piece()).v0;
    const int32_t top = static_cast<int32_t>(call(rdram, ctx, piece_top_row, a.piece()).v0);
    auto full = [&](uint32_t i) { return a.row(i).full() != 0; };
    bool up_on = false, down_on = false;
    int32_t up_row = top, down_row = top;
    switch (height) {
        // This state is reached only if some row was full, and a piece of height 1 has just one
        // row to offer, so no test is needed.
        case 1: down_on = true; break;
        case 2:
            up_on = full(0);
            down_on = full(1);
            down_row = top + 1;
            break;
        case 3:
            up_on = full(0);
            down_on = full(2) || full(1);
            // If the middle row is full the downward wave starts there, even when the third is
            // full too. With top 10 and the first two rows full, the waves start at 10 and 11.
            down_row = full(1) ? top + 1 : top + 2;
            break;
        case 4:
            up_on = full(0) || full(1);
            // The upper two rows feed the upward wave and the lower two the downward one, each
            // starting at the full row nearest the middle. With top 10 and the two middle rows
            // full they start at 11 and 12.
            up_row = full(1) ? top + 1 : top;
            down_on = full(3) || full(2);
            down_row = full(2) ? top + 2 : top + 3;
            break;
        default: call(rdram, ctx, fatal_error_report, ba::height_message, ba::height_detail); return;
    }
    // Rows are passed as bytes; wave_sweep_start restores the sign for the current rows.
    call(rdram, ctx, wave_sweep_start, a.waves().addr(), uint32_t{up_on}, static_cast<uint32_t>(up_row) & 0xFF,
         uint32_t{down_on}, static_cast<uint32_t>(down_row) & 0xFF);
    const CascadeStep cascade = a.cascade();
    // The cascade climbs from start_row to last_row. A direction with a wave extends to the
    // outermost occupied row; one without stops at the other wave's start. With a downward wave
    // alone from row 12, the cascade ends at 12.
    cascade.set_last_row(static_cast<int8_t>(up_on ? call(rdram, ctx, board_top_occupied_row).v0 : down_row));
    cascade.set_start_row(static_cast<int8_t>(down_on ? call(rdram, ctx, board_bottom_occupied_row).v0 : up_row));
    finish(a, BoardAnim::step_waves, BoardAnim::running, 0);
}

// The last row is accepted without a test, so an empty board gives rows - 1.
SKF_GAME_FUNCTION(board_top_occupied_row, 0x8006DCD0, 0x4C) {
    int32_t r = 0;
    while (r < board::rows - 1 && call(rdram, ctx, board_row_has_blocks, r).v0 == 0) ++r;
    set_result(ctx, static_cast<uint32_t>(r));
}

// Row 0 is accepted without a test, so an empty board gives 0.
SKF_GAME_FUNCTION(board_bottom_occupied_row, 0x8006DD1C, 0x48) {
    int32_t r = board::rows - 1;
    while (r > 0 && call(rdram, ctx, board_row_has_blocks, r).v0 == 0) --r;
    set_result(ctx, static_cast<uint32_t>(r));
}

SKF_GAME_FUNCTION(wave_sweep_start, 0x8006B938, 0xEC) {
    const WaveSweep w{rdram, arg_u32(ctx, 0)};
    const uint8_t up_on = static_cast<uint8_t>(arg_u32(ctx, 1)), down_on = static_cast<uint8_t>(arg_u32(ctx, 3));
    const uint8_t up_row = static_cast<uint8_t>(arg_u32(ctx, 2));
    // The fifth argument travels on the stack, the first four in registers.
    const uint8_t down_row = static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 4));
    w.set_running(1);
    w.set_up_running(up_on);
    w.set_up_row(static_cast<int8_t>(up_row));
    // The start is kept apart from the moving row because step_wave uses it to limit which rows it
    // restores.
    w.set_up_start(up_row);
    w.set_up_counter(WaveSweep::frames_per_row);
    w.set_down_running(down_on);
    w.set_down_row(static_cast<int8_t>(down_row));
    w.set_down_start(down_row);
    w.set_down_counter(WaveSweep::frames_per_row);
    // The starting row is flashed here because step_wave moves on before it flashes.
    if (up_on != 0) call(rdram, ctx, row_flash, w.addr(), int32_t{w.up_row()});
    if (down_on != 0) call(rdram, ctx, row_flash, w.addr(), int32_t{w.down_row()});
}

SKF_GAME_FUNCTION(board_anim_step_waves, 0x8006C5C4, 0x80) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, wave_sweep_step, a.waves().addr(), arg_u32(ctx, 1));
    // Either way the call yields, so the cascade begins in the next call, after the waves' last
    // frame.
    if (a.waves().running() != 0) finish(a, BoardAnim::step_waves, BoardAnim::running, 1);
    else finish(a, BoardAnim::start_cascade, BoardAnim::running, 1);
}

SKF_GAME_FUNCTION(wave_sweep_step, 0x8006B8B8, 0x80) {
    const WaveSweep w{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    if (w.running() == 0) return;
    call(rdram, ctx, wave_sweep_step_up, w.addr(), frames);
    call(rdram, ctx, wave_sweep_step_down, w.addr(), frames);
    // A direction that was not started already has its flag at 0, so a single wave can end the
    // whole sweep.
    if (w.up_running() == 0 && w.down_running() == 0) w.set_running(0);
}

SKF_GAME_FUNCTION(wave_sweep_step_up, 0x8006B6B4, 0x100) {
    const WaveSweep w{rdram, arg_u32(ctx, 0)};
    if (w.up_running() != 0) step_wave(rdram, ctx, w, true, arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(wave_sweep_step_down, 0x8006B7B4, 0x104) {
    const WaveSweep w{rdram, arg_u32(ctx, 0)};
    if (w.down_running() != 0) step_wave(rdram, ctx, w, false, arg_u32(ctx, 1));
}

// Lights up the occupied cells of one row, detaches them and starts the change of their level.
// Rows off the board are ignored, so a wave may call it beyond the edges.
SKF_GAME_FUNCTION(row_flash, 0x8006B53C, 0xCC) {
    const int32_t row = arg_s32(ctx, 1);
    if (!on_board_row(row)) return;
    for (int32_t c = 0; c < board::columns; ++c) {
        const BlockCell cell{rdram, grid_cell(rdram, c, row)};
        if (cell.kind() == BlockCell::kind_empty) continue;
        call(rdram, ctx, cell_detach, cell.addr());
        fade(rdram, ctx, cell, ba::flash_colours, ba::flash_frames);
        // fade checks for a missing display object too, but it returns only from itself; the level
        // fields below need their own check.
        if (cell.display() == 0) continue;
        const int32_t level = read_s16(rdram, cell.display() + row_effects::object_level);
        // The step is an eighth of the level, downward: a level of 256 gets -32 and would reach 0
        // after eight steps.
        write_u16(rdram, cell.display() + row_effects::object_level_step, static_cast<uint16_t>(-(level / 8)));
    }
}

// Counterpart of row_flash for the colours alone: each occupied cell fades back to the set
// cell_rest_colours picks for it.
SKF_GAME_FUNCTION(row_unflash, 0x8006B608, 0xAC) {
    const int32_t row = arg_s32(ctx, 1);
    if (!on_board_row(row)) return;
    for (int32_t c = 0; c < board::columns; ++c) {
        const BlockCell cell{rdram, grid_cell(rdram, c, row)};
        if (cell.kind() == BlockCell::kind_empty) continue;
        fade(rdram, ctx, cell, call(rdram, ctx, cell_rest_colours, cell.addr()).v0, ba::unflash_frames);
    }
}

SKF_GAME_FUNCTION(board_anim_start_cascade, 0x8006C644, 0x4C) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, cascade_start, a.cascade().addr());
    // Yield is 0, so the first cascade step runs in the same call with the same frame count.
    finish(a, BoardAnim::step_cascade, BoardAnim::running, 0);
}

SKF_GAME_FUNCTION(cascade_start, 0x8006B454, 0x24) {
    const CascadeStep c{rdram, arg_u32(ctx, 0)};
    c.set_running(1);
    c.set_counter(CascadeStep::frames_per_row);
    // cascade_step moves up before it drops anything, so the first row handled is the one above
    // start_row.
    c.set_current_row(c.start_row());
    c.set_start_copy(c.start_row());
}

SKF_GAME_FUNCTION(board_anim_step_cascade, 0x8006C690, 0x80) {
    const BoardAnim a{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, cascade_step, a.cascade().addr(), arg_u32(ctx, 1));
    if (a.cascade().running() != 0) finish(a, BoardAnim::step_cascade, BoardAnim::running, 1);
    else finish(a, BoardAnim::idle, BoardAnim::finished_moved, 1);
}

SKF_GAME_FUNCTION(cascade_step, 0x8006B478, 0xC4) {
    const CascadeStep c{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    if (c.running() == 0) return;
    const int32_t left = static_cast<int32_t>(c.counter()) - static_cast<int32_t>(frames);
    if (left > 0) {
        c.set_counter(static_cast<uint8_t>(left));
        return;
    }
    // As in step_wave, surplus frames shorten the next wait, and at most one row is handled per
    // update.
    c.set_counter(static_cast<uint8_t>(left + CascadeStep::frames_per_row));
    c.set_current_row(static_cast<int8_t>(c.current_row() - 1));
    // last_row is still handled. With start 19 and last 17, the drops happen at rows 18 and 17,
    // and reaching 16 ends the cascade.
    if (c.current_row() < c.last_row()) c.set_running(0);
    else call(rdram, ctx, row_drop_blocks, c.addr());
}

// Lets the blocks of one row fall within their columns. The cascade works from the bottom up, so
// the rows below have already had their turn.
SKF_GAME_FUNCTION(row_drop_blocks, 0x8006B3B0, 0xA4) {
    const CascadeStep cascade{rdram, arg_u32(ctx, 0)};
    const int32_t current = cascade.current_row();
    for (int32_t column = 0; column < board::columns; ++column) {
        // The scan ends when board_cell_is_empty answers 0, which it must also do below the last
        // row. With current 10, rows 11 to 13 empty and 14 occupied, r stops at 13 and the cells
        // of 10 and 13 are swapped.
        int32_t r = current;
        while (call(rdram, ctx, board_cell_is_empty, column, r + 1).v0 != 0) ++r;
        // The cell at the current row moves even when it is itself empty.
        if (r != current) call(rdram, ctx, board_cells_swap, column, current, column, r);
    }
}

}  // namespace game
