// The computer player's placement search: every reachable placement of the
// current piece on the board copy, and the path from each back to the spawn
// position, straight or by a bounded walk of slides, lifts and turns.

#include "game/cpu_player.hpp"
#include "game/piece.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace cs = cpu_steps;
namespace cc = cpu_copy;
namespace cp = cpu_player;

// Column and row are signed because a piece's origin can lie outside the board while its blocks
// are inside. Equality covers all three fields, and the walk uses it to detect revisited positions
// and moves that went nowhere.
struct Placement {
    int8_t column, row;
    uint8_t rotation;
    bool operator==(const Placement&) const = default;
};

Placement piece_at(const PieceRecord& p) { return {p.column(), p.row(), p.rotation()}; }

// Counterpart of piece_at: the search moves the real current piece record about, so functions save
// it first and put it back here.
void put_piece(const PieceRecord& p, Placement at) {
    p.set_column(at.column);
    p.set_row(at.row);
    p.set_rotation(at.rotation);
}

uint32_t step_of(const uint8_t* rdram, uint32_t list, uint32_t k) { return cs::step_address(rdram, list, k); }

Placement step_placement(const uint8_t* rdram, uint32_t list, uint32_t k) {
    const uint32_t step = step_of(rdram, list, k);
    return {read_s8(rdram, step + cs::column), read_s8(rdram, step + cs::row), read_u8(rdram, step + cs::rotation)};
}

// Changes the command alone, so a step's placement can be kept while another way on from it is
// tried.
void set_command(uint8_t* rdram, uint32_t list, uint32_t k, uint8_t command) {
    write_u8(rdram, step_of(rdram, list, k) + cs::command, command);
}

int8_t list_index(const uint8_t* rdram, uint32_t list) { return read_s8(rdram, list + cs::index); }

// Writes at the list's index, so the index must already point at the step to fill.
void set_step(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t list, Placement at, uint8_t command) {
    call(rdram, ctx, cpu_steps_set, list, static_cast<uint8_t>(at.column), at.row, at.rotation, command);
}

// On success the current piece stays moved; on failure it is back where it was. Loops over this
// call therefore slide the piece until something stops it.
bool trial_move(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t dx, int32_t dy, int32_t turn) {
    return call(rdram, ctx, cpu_trial_move, dx, dy, turn).v0 != 0;
}

bool touches_top(uint8_t* rdram, portrt::RegisterContext* ctx, Placement at, uint8_t kind) {
    return call(rdram, ctx, cpu_trial_touches_top, static_cast<uint8_t>(at.row), at.rotation, kind).v0 != 0;
}

// (+1 turns, -1 turns) from `from` to the piece's rotation.
std::pair<uint8_t, uint8_t> distances(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t from) {
    // The callee writes through guest addresses, so the two results need bytes in the guest's
    // stack frame and not host variables.
    GuestFrame frame(ctx, 8);
    call(rdram, ctx, cpu_rotation_distances, static_cast<int8_t>(from), frame.addr(0), frame.addr(1));
    return {read_u8(rdram, frame.addr(0)), read_u8(rdram, frame.addr(1))};
}

uint8_t initial_rotation(const uint8_t* rdram, uint8_t kind) {
    // The const is cast away because PieceShape takes a writable pointer; this function just reads
    // through it.
    return PieceShape{const_cast<uint8_t*>(rdram), PieceShape::of_kind(rdram, kind)}.initial_rotation();
}

uint32_t walk(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t list, uint8_t command, uint8_t spawn,
              uint8_t flag) {
    return call(rdram, ctx, func_8003F7AC, list, command, spawn, flag).v0;
}
}  // namespace

// The target rotation is the current piece's, not an argument. Masking with 3 wraps the
// difference: from 3 to 0 is one +1 turn or three -1 turns. Equal rotations give 0 both ways.
SKF_GAME_FUNCTION(cpu_rotation_distances, 0x800406B0, 0xD4) {
    const uint8_t from = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint8_t to = PieceRecord::current(rdram).rotation();
    write_u8(rdram, arg_u32(ctx, 1), static_cast<uint8_t>((to - from) & 3));
    write_u8(rdram, arg_u32(ctx, 2), static_cast<uint8_t>((from - to) & 3));
}

SKF_GAME_FUNCTION(cpu_trial_touches_top, 0x800408B0, 0x80) {
    const uint8_t row = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t shape = cpu_score::shape(static_cast<uint8_t>(arg_u32(ctx, 2)), static_cast<uint8_t>(arg_u32(ctx, 1)));
    uint32_t top = 0;
    for (uint32_t b = 0; b < 4; ++b)
        if (static_cast<uint8_t>(row + read_s8(rdram, shape + 4 + b)) == 0) top = 1;
    set_result(ctx, top);
}

SKF_GAME_FUNCTION(cpu_trial_move, 0x8004172C, 0xE4) {
    const int8_t dx = static_cast<int8_t>(arg_u32(ctx, 0)), dy = static_cast<int8_t>(arg_u32(ctx, 1));
    const int8_t turn = static_cast<int8_t>(arg_u32(ctx, 2));
    const PieceRecord p = PieceRecord::current(rdram);
    p.set_column(static_cast<int8_t>(p.column() + dx));
    p.set_row(static_cast<int8_t>(p.row() + dy));
    p.set_rotation(static_cast<uint8_t>((p.rotation() + turn) & 3));
    const Placement at = piece_at(p);
    // Touching the top row is enough to accept a move, with no test for occupied cells or side
    // walls. A piece in rows 0-1 can thus still be lifted once, until its lowest block is in row
    // 0; one further lift touches nothing in row 0, fails the fit and is refused.
    if (touches_top(rdram, ctx, at, p.kind()) ||
        call(rdram, ctx, cpu_trial_fits, static_cast<uint8_t>(at.column), at.row, at.rotation).v0 != 0) {
        set_result(ctx, 1);
        return;
    }
    // The move is undone by the opposite step, and the mask brings the rotation back as well: 0
    // turned by -1 is 3, and 3 minus -1 is 0 again.
    p.set_column(static_cast<int8_t>(p.column() - dx));
    p.set_row(static_cast<int8_t>(p.row() - dy));
    p.set_rotation(static_cast<uint8_t>((p.rotation() - turn) & 3));
    set_result(ctx, 0);
}

// Answers whether a placement has any free neighbour, left, right, up or down. One that has none
// cannot be reached by sliding or lifting.
SKF_GAME_FUNCTION(cpu_trial_can_budge, 0x80041810, 0x10C) {
    const PieceRecord p = PieceRecord::current(rdram);
    const Placement saved = piece_at(p);
    put_piece(p, {static_cast<int8_t>(arg_u32(ctx, 0)), static_cast<int8_t>(arg_u32(ctx, 1)),
                  static_cast<uint8_t>(arg_u32(ctx, 2))});
    const bool moved = trial_move(rdram, ctx, -1, 0, 0) || trial_move(rdram, ctx, 1, 0, 0) ||
                       trial_move(rdram, ctx, 0, -1, 0) || trial_move(rdram, ctx, 0, 1, 0);
    // A successful trial move leaves the piece shifted, so the saved placement has to be restored
    // in either case.
    put_piece(p, saved);
    set_result(ctx, moved ? 1 : 0);
}

// Returns 1 when the given cell and all cells above it in that column are empty. A negative row, a
// column off the board or a missing copy leaves nothing to check and also returns 1.
SKF_GAME_FUNCTION(cpu_column_open_above, 0x8004191C, 0x80) {
    const int32_t column = static_cast<uint8_t>(arg_u32(ctx, 0));
    // Rows below the well would read past the 200 cells.
    const int32_t row = std::min<int32_t>(static_cast<int8_t>(arg_u32(ctx, 1)), cc::rows - 1);
    const uint32_t copy = read_u32(rdram, cp::board_copy_pointer);
    uint32_t open = 1;
    for (int32_t r = row; copy != 0 && column < cc::columns && r >= 0; --r)
        if (read_u8(rdram, copy + cc::cell(r, column) + cc::state) != cc::empty) open = 0;
    set_result(ctx, open);
}

// Lists reachable placements for every column and rotation, working upward from the bottom row.
// The slot, 0 or 1, selects which of two candidate lists is rebuilt.
SKF_GAME_FUNCTION(cpu_collect_placements, 0x8003E038, 0x1A8) {
    const uint32_t slot = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t flag = static_cast<uint8_t>(arg_u32(ctx, 1));
    const uint32_t candidates = read_u32(rdram, cp::candidates_pointer);
    if (candidates == 0 || slot > 1) return;
    const uint32_t count_at = candidates + cpu_candidates::counts + slot;
    write_u8(rdram, count_at, 0);
    GuestFrame frame(ctx, 8);
    const uint32_t row_cell = frame.addr(0);
    for (uint32_t column = 0; column < cc::columns; ++column) {
        for (uint32_t rotation = 0; rotation < 4; ++rotation) {
            write_u8(rdram, row_cell, cc::rows - 1);
            for (;;) {
                // The call starts at the row in row_cell and replaces it with the row it found.
                // When nothing is left higher up, this rotation is finished.
                if (call(rdram, ctx, cpu_lowest_reachable_row, column, row_cell, rotation, flag).v0 == 0) break;
                const int8_t row = read_s8(rdram, row_cell);
                // The one-byte count wraps past 255: later candidates overwrite the first.
                const uint8_t count = read_u8(rdram, count_at);
                const uint32_t entry = candidates + cpu_candidates::entry(slot, count);
                write_u8(rdram, entry, static_cast<uint8_t>(column));
                write_u8(rdram, entry + 1, static_cast<uint8_t>(row));
                write_u8(rdram, entry + 2, static_cast<uint8_t>(rotation));
                write_u8(rdram, count_at, static_cast<uint8_t>(count + 1));
                // Once the origin column is open up to the top, higher rows are just positions
                // passed on the way down, so the search stops. Below an overhang it continues from
                // the next row up: after a find at row 17 it resumes at 16.
                if (row == 0 || call(rdram, ctx, cpu_column_open_above, column, row).v0 != 0) break;
                write_u8(rdram, row_cell, static_cast<uint8_t>(row - 1));
            }
        }
    }
}

// Moves upward from the given row to the first one where the piece fits and a path to the spawn
// position exists. If there is none, the row cell keeps its value.
SKF_GAME_FUNCTION(cpu_lowest_reachable_row, 0x8004199C, 0x118) {
    const uint8_t column = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t row_cell = arg_u32(ctx, 1);
    const uint8_t rotation = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint8_t flag = static_cast<uint8_t>(arg_u32(ctx, 3));
    const PieceRecord p = PieceRecord::current(rdram);
    const Placement saved = piece_at(p);
    // The path is built in a temporary list and dropped on return; what matters here is whether
    // one exists.
    GuestFrame frame(ctx, cs::local_size);
    const uint32_t list = frame.addr(0);
    uint32_t found = 0;
    for (int32_t r = read_s8(rdram, row_cell); r >= 0; --r) {
        // Each row starts with a fresh list holding just the target, because cpu_path_plan appends
        // to the list even when it fails.
        call(rdram, ctx, cpu_steps_reset, list, column, r, rotation, cs::descend);
        if (call(rdram, ctx, cpu_trial_fits, column, r, rotation).v0 != 0 &&
            call(rdram, ctx, cpu_path_plan, list, flag).v0 != 0) {
            write_u8(rdram, row_cell, static_cast<uint8_t>(r));
            found = 1;
            break;
        }
    }
    // Path planning leaves the piece wherever its trial moves ended, so one restore after the loop
    // covers success and failure alike.
    put_piece(p, saved);
    set_result(ctx, found);
}

// Works backwards from the target, the step at the list's index, to the spawn position, appending
// steps on the way. The list thus runs from the target to the spawn. The current piece is left at
// the last trial position, so callers must save and restore it.
SKF_GAME_FUNCTION(cpu_path_plan, 0x800400FC, 0x404) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint8_t flag = static_cast<uint8_t>(arg_u32(ctx, 1));
    const PieceRecord p = PieceRecord::current(rdram);
    const int8_t t = list_index(rdram, list);
    const Placement target = step_placement(rdram, list, static_cast<uint8_t>(t));

    put_piece(p, target);
    if (call(rdram, ctx, cpu_trial_can_budge, static_cast<uint8_t>(target.column), target.row, target.rotation).v0 ==
        0) {
        set_result(ctx, 0);
        return;
    }
    const uint8_t spawn = initial_rotation(rdram, p.kind());

    // Lifts as far as possible. The loop ends either under an obstacle or with the piece's lowest
    // block in row 0.
    while (trial_move(rdram, ctx, 0, -1, 0)) {
    }
    if (!touches_top(rdram, ctx, piece_at(p), p.kind())) {
        // The lift made here is not kept: the walk puts the piece back on the target and repeats
        // it as its first command.
        set_result(ctx, walk(rdram, ctx, list, cs::walk_lift, spawn, flag));
        return;
    }

    // Straight path: rotate at the top, slide, drop.
    const int8_t lifted_row = p.row();
    set_command(rdram, list, static_cast<uint8_t>(t), cs::final_step);
    write_u8(rdram, list + cs::index, static_cast<uint8_t>(t + 1));
    if (target.column <= 4) {
        // The recorded command is the one for play, while the trial runs in reverse: a target left
        // of the spawn is recorded as move_left, and the trial piece moves right to get back.
        set_step(rdram, ctx, list, {target.column, lifted_row, target.rotation}, cs::move_left);
        while (p.column() < cp::spawn_column && trial_move(rdram, ctx, 1, 0, 0)) {
        }
    } else {
        set_step(rdram, ctx, list, {target.column, lifted_row, target.rotation}, cs::move_right);
        while (p.column() > cp::spawn_column && trial_move(rdram, ctx, -1, 0, 0)) {
        }
    }
    if (p.column() != cp::spawn_column) {
        set_result(ctx, 0);
        return;
    }
    const auto [up, down] = distances(rdram, ctx, spawn);
    // With the rotation already right, the list ends at the slide step and no turn step is added.
    if (up == 0 && down == 0) {
        set_result(ctx, 1);
        return;
    }
    write_u8(rdram, list + cs::index, static_cast<uint8_t>(t + 2));
    // The trial piece turns in the direction the command records, from the
    // target toward the spawn rotation; the issuer turns the other way round.
    const bool minus = down < up;
    set_step(rdram, ctx, list, {cp::spawn_column, lifted_row, target.rotation}, minus ? cs::turn_minus : cs::turn_plus);
    while (p.rotation() != spawn && trial_move(rdram, ctx, 0, 0, minus ? -1 : 1)) {
    }
    // Turning can fail even up here: at the lifted row another rotation may have no block in row
    // 0, and then it must pass the normal fit test.
    set_result(ctx, p.rotation() == spawn ? 1 : 0);
}

// One step of a recursive search from the list's last position back to the spawn. It carries out
// the command as far as it goes, records the position reached as the next step and calls itself
// with a new command from there. It returns 1 once the spawn placement is reached.
SKF_GAME_FUNCTION(func_8003F7AC, 0x8003F7AC, 0x950) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint8_t command = static_cast<uint8_t>(arg_u32(ctx, 1));
    const uint8_t spawn = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint8_t flag = static_cast<uint8_t>(arg_u32(ctx, 3));
    const PieceRecord p = PieceRecord::current(rdram);
    const int32_t t = list_index(rdram, list);
    set_result(ctx, 0);

    // 1-3: the walk is bounded by its 16 positions and never revisits one.
    if (t > 15) return;
    const Placement start = step_placement(rdram, list, static_cast<uint32_t>(t));
    // The start comes from the list and not from where the piece happens to be, since callers may
    // have moved it.
    put_piece(p, start);
    // Meeting an earlier step again would make the walk go in circles. Rotation is part of the
    // comparison, so the same cell in another rotation is a new position.
    for (int32_t k = 0; k < t; ++k)
        if (step_placement(rdram, list, static_cast<uint32_t>(k)) == start) return;
    const bool top = touches_top(rdram, ctx, start, p.kind());

    // 5: carry out the command.
    switch (command) {
    case cs::walk_lift:
        while (trial_move(rdram, ctx, 0, -1, 0)) {
        }
        break;
    case cs::walk_left:
    case cs::walk_right: {
        const int32_t dx = command == cs::walk_left ? -1 : 1;
        // The stop at the spawn column applies when the walk started in the open top zone. Lower
        // down the piece slides until it is blocked.
        while (!(top && p.column() == cp::spawn_column) && trial_move(rdram, ctx, dx, 0, 0)) {
        }
        break;
    }
    case cs::turn_plus:
    case cs::turn_minus: {
        const int32_t turn = command == cs::turn_plus ? 1 : -1;
        while (!(top && p.rotation() == spawn)) {
            // Four turns lead back to the starting rotation, and stopping there keeps an
            // unhindered piece from turning forever.
            if (!trial_move(rdram, ctx, 0, 0, turn) || p.rotation() == start.rotation) break;
        }
        break;
    }
    default:
        break;
    }

    // 6-7: home, or no move at all.
    const Placement now = piece_at(p);
    if (now == Placement{cp::spawn_column, cp::spawn_row, spawn}) {
        set_result(ctx, 1);
        return;
    }
    if (now == start) {
        // A command that moved nothing is replaced on the same step: lift falls back to left, and
        // left to right. A failed right slide or turn gives up. The retry passes the revisit test
        // because that test looks only at steps before t.
        if (command == cs::walk_left) {
            set_command(rdram, list, static_cast<uint32_t>(t), cs::walk_right);
            set_result(ctx, walk(rdram, ctx, list, cs::walk_right, spawn, flag));
        } else if (command == cs::walk_lift) {
            set_command(rdram, list, static_cast<uint32_t>(t), cs::walk_left);
            set_result(ctx, walk(rdram, ctx, list, cs::walk_left, spawn, flag));
        }
        return;
    }

    // 8: record the new position Q.
    const uint32_t q = static_cast<uint32_t>(t + 1);
    // The index must advance before set_step, which writes at the index.
    write_u8(rdram, list + cs::index, static_cast<uint8_t>(q));
    if (q > 15) return;
    set_step(rdram, ctx, list, now, command);
    const auto [up, down] = distances(rdram, ctx, spawn);
    const uint8_t turn_command = down < up ? cs::turn_minus : cs::turn_plus;

    // 9: in the open zone, head straight for the spawn position.
    if (touches_top(rdram, ctx, now, p.kind())) {
        uint8_t next;
        const uint8_t slide = now.column < cp::spawn_column ? cs::walk_right : cs::walk_left;
        // The flag decides the order of moves in the open zone. At column 2 with the wrong
        // rotation, a nonzero flag turns first and zero slides first. The lift comes last either
        // way, once column and rotation both match.
        if (flag != 0) {
            if (up != 0 || down != 0) next = turn_command;
            else next = now.column == cp::spawn_column ? cs::walk_lift : slide;
        } else if (now.column != cp::spawn_column) {
            next = slide;
        } else {
            next = now.rotation != spawn ? turn_command : cs::walk_lift;
        }
        set_command(rdram, list, q, next);
        set_result(ctx, walk(rdram, ctx, list, next, spawn, flag));
        return;
    }

    // 10: try each way on from Q; a failed try keeps what it recorded.
    auto attempt = [&](uint8_t next) {
        set_command(rdram, list, q, next);
        const Placement saved = piece_at(p);
        // The walk starts from the list's index, which a failed try may have left beyond q. The
        // next try then continues from that later step, and all tries draw on the same 16
        // positions.
        if (walk(rdram, ctx, list, next, spawn, flag) != 0) return true;
        put_piece(p, saved);
        return false;
    };
    // The tries depend on the last command. After a lift they are left, right, turn; after a
    // slide, lift and turn; after a turn, lift, left and right. Repeating the same kind of move
    // would just lead back.
    if (command != cs::walk_lift && attempt(cs::walk_lift)) {
        set_result(ctx, 1);
        return;
    }
    const bool turned = command == cs::turn_plus || command == cs::turn_minus;
    if (command == cs::walk_lift || turned) {
        if (attempt(cs::walk_left) || attempt(cs::walk_right)) {
            set_result(ctx, 1);
            return;
        }
    }
    if (turned) return;
    if (attempt(turn_command)) set_result(ctx, 1);
}

}  // namespace game
