/*
 * Runs planning code against fixed areas of guest memory, with the routines around it replaced by
 * host functions. The constructor loads the library, points the game's globals at those areas,
 * empties the board copy and both candidate slots, and only then installs the fakes. Trial stamps
 * and fit checks really change or test the copy, while the recorders just log their arguments in
 * calls_seen, which tests query with of(). That log and next_group are shared by the whole
 * program, so the constructor resets them for each test.
 */
#pragma once
// The computer player's planning in guest memory: a board copy, a candidate
// area, a ranked list and a CpuPlayer at scratch addresses, written as raw
// bytes at their offsets; the board copy's trial routines replaced at their
// addresses by a small model whose every kind is a 2 x 2 block, and the piece
// operations replaced by recorders.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/cpu_plan.hpp"
#include "game/input_ring.hpp"
#include "game/next_queue.hpp"
#include "game/player_setup.hpp"
#include "game/piece.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace cpu_test {

// Guest addresses of the routines the fakes stand for, naming the calls they record.
namespace cc {
// The same constant must be given to recorder when patching and to of() when looking up, because
// it is the only link between a fake and its logged calls.
inline constexpr uint32_t cpu_candidates_create = 0x8003DFA0;
inline constexpr uint32_t cpu_collect_placements = 0x8003E038;
inline constexpr uint32_t cpu_steps_reset = 0x8003F760;
inline constexpr uint32_t cpu_path_plan = 0x800400FC;
inline constexpr uint32_t cpu_trial_bounds = 0x80040784;
inline constexpr uint32_t cpu_rank_placements = 0x80040F9C;
inline constexpr uint32_t cpu_board_copy_take = 0x800412E0;
inline constexpr uint32_t cpu_trial_stamp = 0x800413C0;
inline constexpr uint32_t cpu_trial_fits = 0x800416CC;
inline constexpr uint32_t cpu_trial_can_budge = 0x80041810;
inline constexpr uint32_t cpu_column_open_above = 0x8004191C;
inline constexpr uint32_t cpu_lowest_reachable_row = 0x8004199C;
inline constexpr uint32_t cpu_ranked_clear = 0x80041E88;
inline constexpr uint32_t cpu_ranked_sort = 0x800423F0;
inline constexpr uint32_t cpu_ranked_get = 0x800427B8;
}  // namespace cc
namespace cp = game::cpu_copy;

// The areas must not overlap: two candidate slots take 2 + 2 x 1200 = 2402 bytes, which fits in
// the 4096 between cands_at and holder_at.
inline constexpr uint32_t copy_at = 0x80600000, cands_at = 0x80601000, holder_at = 0x80602000;
inline constexpr uint32_t ranked_at = 0x80602100, record_at = 0x80603000, piece_at = 0x80604000;
inline constexpr uint32_t queue_at = 0x80605000, player_at = 0x80610000;
inline constexpr uint32_t sites_at = record_at + 46;

// Offset of the copy cell at (column, row).
inline uint32_t cell_at(int column, int row) { return cp::cell(row, column); }

// The model's trial shape: a 2 x 2 block with its top-left cell at (column, row).
inline constexpr int square_dx[4] = {0, 1, 0, 1}, square_dy[4] = {0, 0, 1, 1};

struct Recorded {
    uint32_t vram;
    std::vector<uint32_t> args;
};
inline std::vector<Recorded> calls_seen;
// Group id for the next successful trial stamp. Starting at 100 keeps stamped groups apart from
// lower ids a test gives its own blocks; after 156 stamps the byte wraps to 0. Successful fit
// checks use up ids too.
inline uint8_t next_group = 100;

// Works in two passes: all four cells are checked before any is written, so a refused stamp leaves
// the copy untouched. The third argument is not read, so the rotation passed makes no difference
// to the cells covered.
inline void stamp_model(uint8_t* m, portrt::RegisterContext* ctx) {
    const int column = static_cast<int8_t>(portrt::arg_u32(ctx, 0)), row = static_cast<int8_t>(portrt::arg_u32(ctx, 1));
    const uint32_t mode = portrt::arg_u32(ctx, 3) & 0xFF;
    const uint8_t kind = game::PieceRecord::current(m).kind();
    for (int b = 0; b < 4; ++b) {
        const int c = column + square_dx[b], r = row + square_dy[b];
        // Column 9 or row 19 is refused because the block also needs the next one. Occupied cells
        // matter only to a trial; other modes must be able to write over a stamp that is already
        // there.
        if (c < 0 || c > 9 || r < 0 || r > 19 ||
            (mode == cp::trial && portrt::read_u8(m, copy_at + cell_at(c, r)) != cp::empty)) {
            portrt::set_result(ctx, 0);
            return;
        }
    }
    const uint8_t id = mode == cp::trial ? next_group++ : 0;
    for (int b = 0; b < 4; ++b) {
        const uint32_t cell = copy_at + cell_at(column + square_dx[b], row + square_dy[b]);
        portrt::write_u8(m, cell, static_cast<uint8_t>(mode));
        // Erasing with mode empty writes empty, empty and id 0, the same three bytes the
        // constructor gives a blank cell.
        portrt::write_u8(m, cell + 1, mode == cp::trial ? kind : cp::empty);
        portrt::write_u8(m, cell + 2, id);
    }
    portrt::set_result(ctx, 1);
}
inline void fits_model(uint8_t* m, portrt::RegisterContext* ctx) {
    // Working on a copy of the registers keeps the caller's a3 intact; guest memory is still
    // shared, so the trial stamp has to be undone below.
    portrt::RegisterContext trial = *ctx;
    trial.gpr[portrt::reg::a3] = cp::trial;
    stamp_model(m, &trial);
    const bool fits = static_cast<uint32_t>(trial.gpr[portrt::reg::v0]) == 1;
    // Erase only after success. A refused stamp wrote nothing, and erasing there would wipe the
    // blocks that caused the refusal.
    if (fits) {
        trial.gpr[portrt::reg::a3] = cp::empty;
        stamp_model(m, &trial);
    }
    portrt::set_result(ctx, fits ? 1 : 0);
}
inline void answer_one(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 1); }
inline void answer_zero(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 0); }

// The address is a template parameter so that each patched routine gets its own plain function,
// which needs no captured state to know which call it logs. Four argument registers are logged
// whatever the routine really takes.
template <uint32_t Vram>
void recorder(uint8_t*, portrt::RegisterContext* ctx) {
    calls_seen.push_back({Vram, {portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2),
                          portrt::arg_u32(ctx, 3)}});
    portrt::set_result(ctx, 0);
}
inline std::vector<Recorded> of(uint32_t vram) {
    std::vector<Recorded> out;
    for (const Recorded& r : calls_seen)
        if (r.vram == vram) out.push_back(r);
    return out;
}

// Kinds spawned; the fake spawn makes the kind the current piece's.
inline void spawn_model(uint8_t* m, portrt::RegisterContext* ctx) {
    calls_seen.push_back({0x80067DD8, {portrt::arg_u32(ctx, 0)}});
    // Only the kind changes; the piece keeps its column, row and rotation.
    game::PieceRecord::current(m).set_kind(static_cast<uint8_t>(portrt::arg_u32(ctx, 0)));
}

class CpuPlan : public gamelib_test::GameLibrary {
public:
    CpuPlan() {
        load();
        uint8_t* m = h.rdram();
        portrt::write_u32(m, game::cpu_player::board_copy_pointer, copy_at);
        portrt::write_u32(m, game::cpu_player::candidates_pointer, cands_at);
        portrt::write_u32(m, game::cpu_player::ranked_pointer, holder_at);
        portrt::write_u32(m, holder_at, ranked_at);
        portrt::write_u32(m, game::cpu_player::record_pointer, record_at);
        portrt::write_u32(m, game::piece::current, piece_at);
        portrt::write_u32(m, game::next_queue::current, queue_at);
        portrt::write_u32(m, game::player_setup_data::current_player_record, player_at);
        for (uint32_t c = 0; c < 200; ++c) set_cell(c % 10, c / 10, cp::empty, cp::empty, 0);
        portrt::write_u8(m, cands_at, 0);
        portrt::write_u8(m, cands_at + 1, 0);
        patches.add(game::cpu_trial_stamp, stamp_model);
        patches.add(game::cpu_trial_fits, fits_model);
        patches.add(game::cpu_trial_can_budge, answer_one);
        // Taking the copy is replaced by a bare answer, so the cells a test has set stay as
        // written.
        patches.add(game::cpu_board_copy_take, answer_zero);
        patches.add(game::cpu_trial_bounds, recorder<cc::cpu_trial_bounds>);
        patches.add(game::cpu_ranked_clear, recorder<cc::cpu_ranked_clear>);
        patches.add(game::cpu_ranked_sort, recorder<cc::cpu_ranked_sort>);
        patches.add(game::piece_spawn, spawn_model);
        calls_seen.clear();
        next_group = 100;
    }
    uint8_t* m() { return h.rdram(); }
    void set_cell(uint32_t column, uint32_t row, uint8_t state, uint8_t kind, uint8_t group) {
        const uint32_t cell = copy_at + cell_at(column, row);
        portrt::write_u8(m(), cell, state);
        portrt::write_u8(m(), cell + 1, kind);
        portrt::write_u8(m(), cell + 2, group);
    }
    // A whole 2 x 2 piece of the board (state 9) with its top-left cell at (column, row).
    void block2(uint32_t column, uint32_t row, uint8_t kind, uint8_t group, uint8_t state = cp::block) {
        // Keep column within 0 to 8 and row within 0 to 18, since nothing here checks the edges.
        for (int b = 0; b < 4; ++b) set_cell(column + square_dx[b], row + square_dy[b], state, kind, group);
    }
    struct Window {
        uint32_t v0;
        uint8_t mixed, count, mask;
        bool operator==(const Window&) const = default;
    };
    Window window(uint32_t x, uint32_t y) {
        game::GuestFrame frame(h.ctx(), 8);
        // The filler shows up in the result as 0xEE wherever the routine leaves an output byte
        // unwritten.
        for (uint32_t i = 0; i < 3; ++i) portrt::write_u8(m(), frame.addr(i), 0xEE);
        const uint32_t v0 = h.call(game::square_window_check, x, y, frame.addr(0), frame.addr(1), frame.addr(2)).v0;
        return {v0, portrt::read_u8(m(), frame.addr(0)), portrt::read_u8(m(), frame.addr(1)),
                portrt::read_u8(m(), frame.addr(2))};
    }
    void add_candidate(uint32_t slot, uint8_t column, int8_t row, uint8_t rotation) {
        const uint8_t n = portrt::read_u8(m(), cands_at + slot);
        // Two count bytes come first, then 1200 bytes per slot of 3-byte entries. With two entries
        // already in slot 1, the next goes to offset 2 + 1200 + 6 = 1208. The count is one byte,
        // so a slot can hold at most 255 entries.
        const uint32_t at = cands_at + 2 + 1200 * slot + 3 * n;
        portrt::write_u8(m(), at, column);
        portrt::write_u8(m(), at + 1, static_cast<uint8_t>(row));
        portrt::write_u8(m(), at + 2, rotation);
        portrt::write_u8(m(), cands_at + slot, static_cast<uint8_t>(n + 1));
    }

    test_support::FunctionPatches patches;
};

}  // namespace cpu_test
