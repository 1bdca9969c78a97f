// The computer player's move planner and input issuer: at each new piece the
// planner sizes up the board, picks a placement for the falling or the held
// piece and writes the step list; every few frames the issuer carries out one
// step through the piece operations that serve human input.

#include "game/cpu_plan.hpp"

#include "game/hold_box.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/piece.hpp"
#include "game/play_clock.hpp"
#include "game/player_loop.hpp"
#include "game/player_setup.hpp"

namespace game {

namespace {

namespace cpl = cpu_player;
namespace cs = cpu_steps;

// Offsets into a controller's repeat set. The input issuer compares the whole words there with
// start_button before it decides whether to clear the set.
constexpr uint32_t repeat_held = 0x88, repeat_second = 0x8C;
constexpr uint32_t start_button = 0x1000;
// Rows count from the top, so a smaller top row means a taller stack. Top row 6 is danger but not
// yet high; top row 3 is both, and also sets hurry.
constexpr uint8_t danger_top_row = 7, high_top_row = 4, hurry_cells = 90;
// A normal speed below slow_speed counts as slow, and the issuer raises a piece's speed only in
// that case. A piece already at 60 or more keeps its own speed.
constexpr int16_t slow_speed = 60, fast_speed = 64, final_fast_speed = 256;
constexpr uint32_t last_step = cs::record_capacity - 1;
constexpr uint32_t final_row = 0xFF, final_rotation = 4;  // step 0: row -1, no rotation

uint32_t cpu_record(const uint8_t* rdram) { return read_u32(rdram, cpl::record_pointer); }
uint32_t list_of(uint32_t record) { return record + cpl::steps; }

// Step k's byte `field` in the computer player's list.
uint32_t step_byte(const uint8_t* rdram, uint32_t list, uint32_t k, uint32_t field) {
    return cs::step_address(rdram, list, k) + field;
}

// The row goes in as an unsigned byte and is read back signed, so -1 is stored as 0xFF and comes
// back as -1.
void write_step(uint8_t* rdram, uint32_t list, uint32_t k, uint8_t column, int8_t row, uint8_t rotation,
                uint8_t command) {
    write_u8(rdram, step_byte(rdram, list, k, cs::column), column);
    write_u8(rdram, step_byte(rdram, list, k, cs::row), static_cast<uint8_t>(row));
    write_u8(rdram, step_byte(rdram, list, k, cs::rotation), rotation);
    write_u8(rdram, step_byte(rdram, list, k, cs::command), command);
}

struct Placement {
    uint8_t column = 0;
    int8_t row = 0;
    uint8_t rotation = 0;
};

// The ranked table is reached through two pointers. If either is null the score reads as 0, the
// same as an entry worth nothing.
int16_t ranked_score(const uint8_t* rdram, uint32_t rank) {
    const uint32_t holder = read_u32(rdram, cpl::ranked_pointer);
    if (holder == 0 || read_u32(rdram, holder) == 0) return 0;
    return read_s16(rdram, read_u32(rdram, holder) + cpu_ranked::size * rank + cpu_ranked::score);
}

Placement ranked_placement(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t rank) {
    GuestFrame frame(ctx, 8);
    // The bytes are cleared first, so a lookup that leaves them alone yields column 0, row 0,
    // rotation 0 and not leftover stack contents.
    for (uint32_t i = 0; i < 3; ++i) write_u8(rdram, frame.addr(i), 0);
    call(rdram, ctx, cpu_ranked_get, rank, frame.addr(0));
    return {read_u8(rdram, frame.addr(0)), read_s8(rdram, frame.addr(1)), read_u8(rdram, frame.addr(2))};
}

uint8_t held_kind(const uint8_t* rdram, uint32_t player) {
    const HoldBox box{const_cast<uint8_t*>(rdram), player + player_record::hold_box};
    return FlyingPiece{const_cast<uint8_t*>(rdram), box.flying(box.boxed())}.kind();
}

// Moves every site lying wholly above a row the chosen placement fills.
void shift_sites_over_filled_rows(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t record, const Placement& c) {
    namespace cp = cpu_copy;
    // The row is narrowed to its unsigned byte, so a row of -1 is passed as 255 and not as
    // 0xFFFFFFFF.
    const uint32_t column = c.column, row = static_cast<uint32_t>(c.row) & 0xFF, rotation = c.rotation;
    // Stamping the placement into the board copy makes the scan below see the rows as they will be
    // once the piece has landed.
    const bool stamped = call(rdram, ctx, cpu_trial_stamp, column, row, rotation, uint32_t{cp::trial}).v0 != 0;
    const uint32_t copy = read_u32(rdram, cpl::board_copy_pointer);
    // Rows must be taken from the top down. With rows 18 and 19 full, a site at y 14 (bottom row
    // 17) moves to 15 for row 18, and its bottom row 18 then lets row 19 move it to 16. Taken from
    // the bottom up, row 18 would no longer move it and it would end one row short.
    for (int32_t r = 0; r < cp::rows; ++r) {
        bool full = true;
        for (int32_t x = 0; x < cp::columns && full; ++x)
            full = read_u8(rdram, copy + cp::cell(r, x) + cp::state) != cp::empty;
        if (full) call(rdram, ctx, square_sites_shift_down, record + cpl::sites, static_cast<uint32_t>(r));
    }
    // An erase without its stamp would empty cells that hold blocks.
    if (stamped) call(rdram, ctx, cpu_trial_stamp, column, row, rotation, uint32_t{cp::empty});
}

}  // namespace

// Placements for the held kind are tried by respawning the falling piece as that kind, so each
// path through here has to spawn kind0 again before returning. The list is written to run
// backwards: the issuer starts at the index and counts down to step 0, so a step added later at a
// higher index is carried out earlier.
SKF_GAME_FUNCTION(cpu_plan_move, 0x80042B88, 0x594) {
    const uint32_t record = cpu_record(rdram);
    if (record == 0) return;
    const uint32_t player = read_u32(rdram, player_setup_data::current_player_record);
    const PieceRecord p = PieceRecord::current(rdram);

    uint32_t occupied = 0;
    uint8_t top = 0;
    {
        GuestFrame frame(ctx, 8);
        // 20 lies above both row limits, so if the copy routine leaves the cell alone the stack
        // counts as low.
        write_u8(rdram, frame.addr(0), 20);
        occupied = call(rdram, ctx, cpu_board_copy_take, frame.addr(0)).v0 & 0xFF;
        top = read_u8(rdram, frame.addr(0));
    }
    const int8_t hole = read_s8(rdram, cpl::hole_column);
    // Any one of three signs is enough: more occupied cells than this player's own crowding limit,
    // a stack reaching above row 7, or a reported hole column. With a limit of 50, the 51st cell
    // brings danger.
    const bool danger = occupied > read_u8(rdram, record + cpl::crowding) || top < danger_top_row || hole != -1;
    const uint8_t high = top < high_top_row ? 1 : 0;
    write_u8(rdram, cpl::stack_high, high);
    write_u8(rdram, cpl::hurry, (occupied > hurry_cells || top < high_top_row) ? 1 : 0);
    const uint8_t flags = read_u8(rdram, record + cpl::flags);
    // Danger overrides the skill flags and takes rank 0. Otherwise flag_best gives rank 0,
    // flag_second gives rank 1, and a player with neither flag settles for rank 2.
    const uint32_t pick = (danger || (flags & cpl::flag_best) != 0) ? 0 : (flags & cpl::flag_second) != 0 ? 1 : 2;

    // Both kinds are read before the first spawn, because spawning replaces the kind of the
    // falling piece.
    const uint32_t kind0 = p.kind(), held = held_kind(rdram, player);
    call(rdram, ctx, cpu_collect_placements, 0u, uint32_t{high});
    call(rdram, ctx, piece_spawn, held);
    call(rdram, ctx, cpu_collect_placements, 1u, uint32_t{high});
    call(rdram, ctx, piece_spawn, kind0);

    bool swap = false, chosen = false;
    Placement choice;
    const bool squares = (flags & cpl::flag_squares) != 0;
    if (squares && !danger) {
        int32_t best = 0;
        // The ranking returns 1 only if it ranked something; otherwise best stays 0 and the held
        // kind needs just a positive score to win.
        if (call(rdram, ctx, square_mode_rank, 0u, uint32_t{high}).v0 == 1) {
            choice = ranked_placement(rdram, ctx, 0);
            best = ranked_score(rdram, 0);
            chosen = true;
        }
        // A completed square cannot be bettered, so the held kind is then not tried. Nor is it
        // when both kinds are the same, since a swap would change nothing.
        if (best != cpu_ranked::square_completion && held != kind0) {
            call(rdram, ctx, piece_spawn, held);
            // A swap leaves the falling piece of the held kind for now.
            if (call(rdram, ctx, square_mode_rank, 1u, uint32_t{high}).v0 == 1 && ranked_score(rdram, 0) > best) {
                choice = ranked_placement(rdram, ctx, 0);
                chosen = true;
                swap = true;
            } else {
                call(rdram, ctx, piece_spawn, kind0);
            }
        }
    }
    // This is the ordinary ranking, used in danger, without the squares flag, or when no site gave
    // a placement. The falling piece is of kind0 again here, because a failed try with the held
    // kind restored it.
    if (danger || !chosen) {
        const auto hole_arg = static_cast<uint32_t>(static_cast<int32_t>(hole));
        call(rdram, ctx, cpu_rank_placements, uint32_t{danger}, 0u, hole_arg);
        choice = ranked_placement(rdram, ctx, pick);
        // Choice and score are copied out before the held kind is ranked, because both rankings
        // are read from the same table. The comparison is strict, so a tie keeps the falling
        // piece.
        const int16_t best = ranked_score(rdram, pick);
        if (held != kind0) {
            call(rdram, ctx, piece_spawn, held);
            call(rdram, ctx, cpu_rank_placements, uint32_t{danger}, 1u, hole_arg);
            if (ranked_score(rdram, pick) > best) {
                choice = ranked_placement(rdram, ctx, pick);
                swap = true;
            } else {
                call(rdram, ctx, piece_spawn, kind0);
            }
        }
    }

    const uint32_t list = list_of(record);
    call(rdram, ctx, cpu_steps_reset, list, 0u, final_row, final_rotation, uint32_t{cs::final_step});
    // Step 0 is the final step and step 1 the descent to the chosen placement. The index names the
    // first step to carry out.
    write_u8(rdram, list + cs::index, 1);
    write_step(rdram, list, 1, choice.column, choice.row, choice.rotation, cs::descend);

    // Sites have to follow the board whichever ranking chose the placement, so this also runs when
    // danger skipped the square ranking.
    if (squares) shift_sites_over_filled_rows(rdram, ctx, record, choice);

    // The chosen placement was reached by the same search, so the path's
    // result is not looked at.
    const int8_t column = p.column(), row = p.row();
    const uint8_t rotation = p.rotation();
    call(rdram, ctx, cpu_path_plan, list, uint32_t{high});
    p.set_column(column);
    p.set_row(row);
    p.set_rotation(rotation);

    if (swap) {
        call(rdram, ctx, piece_spawn, kind0);
        const int32_t index = read_s8(rdram, list + cs::index) + 1;
        write_u8(rdram, list + cs::index, static_cast<uint8_t>(index));
        // A path that used every step leaves no room for the swap: the plan
        // then runs without it rather than writing past the list.
        if (index >= 0 && static_cast<uint32_t>(index) <= last_step) {
            // The column byte of a swap step carries the kind to be swapped away, which is how the
            // issuer tells whether the swap has happened. Row and rotation are not written because
            // the swap command does not use them.
            write_u8(rdram, step_byte(rdram, list, static_cast<uint32_t>(index), cs::column), static_cast<uint8_t>(kind0));
            write_u8(rdram, step_byte(rdram, list, static_cast<uint32_t>(index), cs::command), cs::swap);
        }
    }
}

// Carries out at most one step per call, and only for a living player whose controller is the
// current one. A requested plan is made in the same call, before the input delay is looked at.
SKF_GAME_FUNCTION(func_8004311C, 0x8004311C, 0x5F0) {
    const uint32_t record = cpu_record(rdram);
    if (record == 0) return;
    const uint32_t pad = pad_record::of(read_u8(rdram, record + cpl::player_index));
    if (read_u32(rdram, pad_record::current) != pad) return;
    const uint32_t player = read_u32(rdram, player_setup_data::current_player_record);
    if (read_u8(rdram, player + player_record::alive) == 0) return;
    const uint8_t state = read_u8(rdram, record + cpl::plan_state);
    if (state == cpl::idle) return;
    if (state == cpl::plan_requested) {
        call(rdram, ctx, cpu_plan_move);
        write_u8(rdram, record + cpl::plan_state, cpl::plan_made);
    }

    // The computer's controller drives nothing but the start button.
    const uint32_t set = pad + pad_record::repeat_set;
    // The whole word is compared, so start pressed together with another button does not count as
    // start and the set is cleared.
    if (read_u32(rdram, set + repeat_held) != start_button && read_u32(rdram, set + repeat_second) != start_button)
        call(rdram, ctx, button_repeat_clear, set);

    const uint8_t waited = read_u8(rdram, cpl::delay_frames);
    // The wait is counted in elapsed frames, not calls. With a delay of 4 and 2 frames per call,
    // the counter goes 0, 2, 4, and the third call resets it and issues a step.
    if (waited < read_u8(rdram, record + cpl::input_delay)) {
        const uint32_t frames = call(rdram, ctx, play_clock_frames).v0;
        write_u8(rdram, cpl::delay_frames, static_cast<uint8_t>(waited + frames));
        return;
    }
    write_u8(rdram, cpl::delay_frames, 0);

    const uint32_t list = list_of(record);
    const int8_t index = read_s8(rdram, list + cs::index);
    // An index outside the list names no step.
    if (index < 0 || static_cast<uint32_t>(index) > last_step) return;
    const auto k = static_cast<uint32_t>(index);
    const uint8_t target_column = read_u8(rdram, step_byte(rdram, list, k, cs::column));
    const int8_t target_row = read_s8(rdram, step_byte(rdram, list, k, cs::row));
    const uint8_t target_rotation = read_u8(rdram, step_byte(rdram, list, k, cs::rotation));
    const uint8_t command = read_u8(rdram, step_byte(rdram, list, k, cs::command));

    const PieceRecord p = PieceRecord::current(rdram);
    const bool slow = p.normal_speed() < slow_speed;
    const bool hurry = read_u8(rdram, cpl::hurry) != 0;
    const uint8_t flags = read_u8(rdram, record + cpl::flags);
    // A step is finished by checking the piece's actual state on a later issue, not by assuming
    // that the last move worked. A blocked move is therefore tried again.
    const auto done = [&] { write_u8(rdram, list + cs::index, static_cast<uint8_t>(index - 1)); };
    // Distance is the number of columns still to go, and a second move is made only when two or
    // more remain, so doubling cannot overshoot. From distance 3, doubling leaves 1, then 0, and
    // the next issue ends the step.
    const auto shift = [&](portrt::GuestFunction& move, int8_t distance, bool doubled) {
        if (distance <= 0) {
            done();
            return;
        }
        call(rdram, ctx, move, p.addr());
        if (distance >= 2 && doubled) call(rdram, ctx, move, p.addr());
    };

    switch (command) {
    case cs::descend:
        // Raising the normal speed to 64 makes slow false on later issues, so the speed is set
        // once and the step then waits until the target row is reached.
        if (slow && (hurry || (flags & cpl::flag_fast_descent) != 0) && target_row > p.row()) {
            p.set_normal_speed(fast_speed);
            p.set_fall_speed(fast_speed);
        } else if (p.row() >= target_row) {
            done();
        }
        break;
    case cs::move_right:
        shift(piece_shift_right, static_cast<int8_t>(target_column - p.column()),
              hurry || (flags & cpl::flag_double_slide) != 0);
        break;
    case cs::move_left:
        shift(piece_shift_left, static_cast<int8_t>(p.column() - target_column),
              hurry || (flags & cpl::flag_double_slide) != 0);
        break;
    case cs::turn_plus:
    case cs::turn_minus:
        // The command gives only the direction; the step ends when the rotation equals the target,
        // after one turn per issue.
        if (p.rotation() == target_rotation)
            done();
        else
            call(rdram, ctx, piece_rotate, p.addr(), command == cs::turn_plus ? 1 : -1);
        break;
    case cs::swap:
        // Outside the falling state the step waits without advancing. While falling, the piece is
        // swapped if it still has the planned kind, and the next issue sees another kind and ends
        // the step.
        if (p.state() == piece::falling) {
            if (p.kind() == target_column)
                call(rdram, ctx, hold_box_swap, player + player_record::hold_box, p.addr());
            else
                done();
        }
        break;
    // This step never lowers the index, so it stays at 0 and the same action is repeated on later
    // issues until a new plan resets the list.
    case cs::final_step:
        if (hurry || (flags & cpl::flag_hard_drop) != 0) {
            call(rdram, ctx, piece_hard_drop, p.addr());
        } else if (slow && target_row > p.row()) {
            if ((flags & cpl::flag_fast_final) != 0) {
                p.set_fall_speed(final_fast_speed);
            } else if ((flags & cpl::flag_fast_descent) != 0) {
                p.set_normal_speed(fast_speed);
                p.set_fall_speed(fast_speed);
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace game
