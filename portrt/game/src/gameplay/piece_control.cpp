// Piece control: one frame of the falling piece in steps (requests, the drawn
// slide and turn, gravity, the lock delay), the moves the requests and the
// computer player make, and the lock into the board.

#include "game/game_audio.hpp"
#include "game/piece.hpp"
#include "game/piece_graphic.hpp"

namespace game {

namespace {

// Moves the falling piece on two levels: its column and row jump whole cells as soon as a move is
// allowed, while the drawn position, pivot and angle follow in small steps. piece_update runs a
// number of steps, each taking requests first, then sliding the drawn values, then applying
// gravity and last the lock delay. Requests are bits in the piece record and stay set until a move
// succeeds, so a blocked one is tried again in the next step. Locking writes the piece to the
// board and changes its state, which ends the loop.
void play(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, piece::sfx_player, piece::play_sfx_set, effect);
}

int32_t column_x(const PieceRecord& p) { return p.column() * piece::cell; }
int32_t row_y(const PieceRecord& p) { return p.row() * piece::cell; }

// One drawn coordinate one slide step toward its target, from below.
int32_t up_toward(int32_t value, int32_t target) {
    if (value >= target) return value;
    return target - piece::slide_step > value ? value + piece::slide_step : target;
}
// The same from above.
int32_t down_toward(int32_t value, int32_t target) {
    if (value <= target) return value;
    return target + piece::slide_step < value ? value - piece::slide_step : target;
}

// Both axes rise first, then both fall, as the game orders the four tests.
void slide_pivot(const PieceRecord& p) {
    const int32_t tx = p.pivot_column() * piece::cell + piece::half_cell;
    const int32_t ty = p.pivot_row() * piece::cell + piece::half_cell;
    p.set_drawn_pivot_x(static_cast<int16_t>(up_toward(p.drawn_pivot_x(), tx)));
    p.set_drawn_pivot_y(static_cast<int16_t>(up_toward(p.drawn_pivot_y(), ty)));
    p.set_drawn_pivot_x(static_cast<int16_t>(down_toward(p.drawn_pivot_x(), tx)));
    p.set_drawn_pivot_y(static_cast<int16_t>(down_toward(p.drawn_pivot_y(), ty)));
}

void slide_x(const PieceRecord& p) {
    p.set_drawn_x(static_cast<int16_t>(down_toward(p.drawn_x(), column_x(p))));
    p.set_drawn_x(static_cast<int16_t>(up_toward(p.drawn_x(), column_x(p))));
}

// Sideways move shared by both directions; the request stays when blocked.
void shift(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceRecord& p, int32_t dx, uint8_t request) {
    if ((call(rdram, ctx, piece_can_move, p.addr(), dx, 0, 0).v0 & 0xFF) == 0) return;
    // While falling, the drawn piece lies between its row and the one above, so the new column
    // must be free in both.
    if ((call(rdram, ctx, piece_can_move, p.addr(), dx, -1, 0).v0 & 0xFF) != 1) {
        // The drawn piece still overlaps the row above unless it reaches its row now.
        if (p.reaches() != 1) return;
        p.set_drawn_y(static_cast<int16_t>(row_y(p)));
    }
    p.set_column(static_cast<int8_t>(p.column() + dx));
    // Only this direction's bit is cleared; other requests remain for their own handlers.
    p.set_requests(static_cast<uint8_t>(p.requests() & ~request));
    play(rdram, ctx, piece::sound_move);
}

void one_step(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceRecord& p) {
    p.set_result(piece::nothing);
    // True when one more fall step would meet or pass the row: with row_y 2560 and speed 30, a
    // drawn y of 2530 counts and 2529 does not. It is set before the inputs because a sideways
    // move depends on it.
    p.set_reaches(p.drawn_y() >= row_y(p) - p.fall_speed() ? 1 : 0);
    call(rdram, ctx, piece_apply_inputs, p.addr());
    slide_pivot(p);
    slide_x(p);
    // While this count runs, piece_rotate refuses a new turn, so the drawn angle finishes one turn
    // before the next begins.
    if (p.turn_count() != 0) {
        p.set_drawn_angle(static_cast<uint16_t>(p.drawn_angle() + p.turn_step()));
        p.set_turn_count(static_cast<uint8_t>(p.turn_count() - 1));
    }
    if (p.reaches() == 1) {
        // On reaching its row the piece tries to claim the next one down. If that works the drawn
        // fall goes on without a pause; if not, the drawn y is set exactly to the row, which
        // piece_at_rest needs to see.
        if ((call(rdram, ctx, piece_fall_step, p.addr()).v0 & 0xFF) != 0)
            call(rdram, ctx, piece_fall_advance, p.addr());
        else
            p.set_drawn_y(static_cast<int16_t>(row_y(p)));
    } else {
        call(rdram, ctx, piece_fall_advance, p.addr());
    }
    if ((call(rdram, ctx, piece_at_rest, p.addr()).v0 & 0xFF) != 0) {
        // A delay of 2 is counted down in two resting steps and the third one locks. Any fall in
        // between restores the full delay.
        if (p.lock_delay() != 0)
            p.set_lock_delay(static_cast<uint8_t>(p.lock_delay() - 1));
        else
            call(rdram, ctx, piece_lock);
    }
}

}  // namespace

SKF_GAME_FUNCTION(piece_update, 0x800677B8, 0x408) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    uint32_t steps = arg_u32(ctx, 1);
    // Glow and graphic advance once per call, however many steps the piece makes.
    call(rdram, ctx, piece_glow_step, p.at(PieceRecord::glow));
    call(rdram, ctx, piece_graphic_step, p.at(PieceRecord::graphic));
    // The state is tested before every step because a lock can end the piece with steps still
    // left.
    while (steps != 0 && p.state() == piece::falling) {
        one_step(rdram, ctx, p);
        --steps;
    }
    if (p.state() == piece::falling) call(rdram, ctx, piece_update_ghost, p.addr(), 1u);
    // This is the result of the last step made; with no step it is the value already in the
    // record.
    set_result(ctx, p.result());
}

SKF_GAME_FUNCTION(piece_apply_inputs, 0x80067708, 0xB0) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    // The requests are read again for each test because the handlers clear bits. A turn that
    // succeeds clears both turn bits, so the opposite turn is not tried after it.
    if (p.requests() & piece::request_left) call(rdram, ctx, piece_shift_left, p.addr());
    if (p.requests() & piece::request_right) call(rdram, ctx, piece_shift_right, p.addr());
    if (p.requests() & piece::request_turn_plus) call(rdram, ctx, piece_rotate, p.addr(), int32_t{1});
    if (p.requests() & piece::request_turn_minus) call(rdram, ctx, piece_rotate, p.addr(), int32_t{-1});
}

SKF_GAME_FUNCTION(piece_shift_left, 0x8006715C, 0xF8) {
    shift(rdram, ctx, PieceRecord{rdram, arg_u32(ctx, 0)}, -1, piece::request_left);
}

SKF_GAME_FUNCTION(piece_shift_right, 0x80067254, 0xF8) {
    shift(rdram, ctx, PieceRecord{rdram, arg_u32(ctx, 0)}, +1, piece::request_right);
}

SKF_GAME_FUNCTION(piece_rotate, 0x8006734C, 0x25C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    const int32_t dir = static_cast<int8_t>(arg_u32(ctx, 1));
    // The request is kept, so a turn asked for early happens once the running one ends.
    if (p.turn_count() != 0) return;
    const int32_t d = dir == -1 ? -1 : 1;
    // Tried in this order: in place, one row down, one column toward the turn's sign, one column
    // the other way, one row up. For direction -1 the third try is column -1 and the fourth column
    // +1.
    const int32_t tries[][2] = {{0, 0}, {0, 1}, {d, 0}, {-d, 0}, {0, -1}};
    bool turned = false;
    for (const auto& t : tries) {
        if ((call(rdram, ctx, piece_try_move, p.addr(), t[0], t[1], dir).v0 & 0xFF) != 0) {
            turned = true;
            break;
        }
    }
    if (!turned) return;
    p.set_turn_step(static_cast<int16_t>(dir == -1 ? -piece::turn_step : piece::turn_step));
    p.set_turn_count(piece::turn_steps);
    play(rdram, ctx, piece::sound_turn);
    p.set_requests(static_cast<uint8_t>(p.requests() & ~(piece::request_turn_plus | piece::request_turn_minus)));
}

SKF_GAME_FUNCTION(piece_fall_step, 0x80067078, 0xE4) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    if (p.drawn_x() != column_x(p)) {
        // Sliding sideways: the cell below the column being left must be free too.
        const int32_t side = p.drawn_x() < column_x(p) ? -1 : 1;
        // This looks at the column being left: moving from column 3 to 4, the drawn x is still
        // below column 4, so the side is -1 and column 3 is tested one row down.
        if ((call(rdram, ctx, piece_can_move, p.addr(), side, 1, 0).v0 & 0xFF) != 1) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, call(rdram, ctx, piece_try_move, p.addr(), 0, 1, 0).v0);
}

// Moves only the drawn y and tests nothing, so the row must already allow the fall.
SKF_GAME_FUNCTION(piece_fall_advance, 0x8006705C, 0x1C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    p.set_drawn_y(static_cast<int16_t>(p.drawn_y() + p.fall_speed()));
    p.set_lock_delay(piece::lock_delay);
}

SKF_GAME_FUNCTION(piece_at_rest, 0x80067020, 0x3C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    // Exact comparison works because the slide and the landing both end on the target value
    // itself. Pivot and angle are not considered.
    set_result(ctx, p.drawn_x() == column_x(p) && p.drawn_y() == row_y(p) ? 1 : 0);
}

SKF_GAME_FUNCTION(piece_hard_drop, 0x800676AC, 0x5C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    // Each success moves the piece one row down, so the loop ends at the first blocked row. The
    // side test for a sliding piece applies here too and can stop the drop earlier.
    while ((call(rdram, ctx, piece_fall_step, p.addr()).v0 & 0xFF) != 0) {
    }
    p.set_drawn_y(static_cast<int16_t>(row_y(p)));
}

SKF_GAME_FUNCTION(piece_lock, 0x80067604, 0xA8) {
    const PieceRecord p = PieceRecord::current(rdram);
    play(rdram, ctx, piece::sound_lock);
    // The cells are stored before the board is written and before the rows are tested below, so
    // the test sees the piece's final place.
    call(rdram, ctx, piece_store_cells);
    call(rdram, ctx, piece_write_to_board);
    p.set_result(piece::locked);
    for (uint32_t b = 0; b < piece::block_count; ++b) {
        // A single block above the top row is enough for a lock-out. It replaces the locked result
        // and returns early, so the state does not become no_piece.
        if (p.cell_row(b) < 0) {
            p.set_state(piece::locked_out);
            p.set_result(piece::locked_out);
            return;
        }
    }
    p.set_state(piece::no_piece);
}

}  // namespace game
