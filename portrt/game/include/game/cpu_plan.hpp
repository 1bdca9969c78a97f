#pragma once
// The computer player's planning side: the move planner and input issuer,
// square building on the board copy, and the landing-shadow hints that share
// its board tests. The records are read here through named offsets; the board
// copy, candidate and ranking routines are reached through their addresses.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

namespace cpu {
// Globals.
inline constexpr uint32_t player_ptr = 0x800C5E04;      // u32 CpuPlayer
inline constexpr uint32_t candidates_ptr = 0x800E1F20;  // u32 CpuCandidates
inline constexpr uint32_t board_copy_ptr = 0x800E1F30;  // u32 CpuBoardCopy
inline constexpr uint32_t ranked_ptr = 0x800E1F40;      // u32 holder of the CpuRanked array
inline constexpr uint32_t delay_frames = 0x800E1F51;    // u8 frames accumulated toward the delay
inline constexpr uint32_t stack_high = 0x800E1F53;      // u8
inline constexpr uint32_t hurry = 0x800E1F54;           // u8
inline constexpr uint32_t hole_column = 0x800E1F55;     // s8, -1 when none
inline constexpr uint32_t pads = 0x8011EF30, pad_size = 184;
inline constexpr uint32_t current_pad = 0x8011F210;     // u32 PadRecord of the current player
inline constexpr uint32_t current_player = 0x8011F230;  // u32 PlayerRecord of the current player

// CpuPlayer.
namespace player {
inline constexpr uint32_t index = 0, flags = 1, threshold = 2, delay = 3, plan_state = 4;
inline constexpr uint32_t steps = 5, sites = 46;
inline constexpr uint8_t flag_best = 0x01, flag_second = 0x02, flag_squares = 0x08, flag_hard_drop = 0x10;
inline constexpr uint8_t flag_fast_final = 0x20, flag_fast = 0x40, flag_double_shift = 0x80;
inline constexpr uint8_t idle = 0, requested = 1, planned = 2;
}  // namespace player

// CpuStepList: count byte, then four-byte steps. A plan may run to step 16;
// steps 10 and above would lie over the site list and past the record, so
// they live in the extra room after it (the record is allocated with it).
namespace steps {
inline constexpr uint32_t index = 0, step_size = 4;
inline constexpr uint32_t column = 1, row = 2, rotation = 3, command = 4;
inline constexpr uint32_t in_record = 10;           // steps 0-9 keep their offsets
inline constexpr uint32_t spill = 25;  // step 10 at record + 71, just past the record
inline constexpr uint32_t record_room = 99;
inline constexpr uint8_t descend = 0, right = 1, left = 2, turn_plus = 3, turn_minus = 4, swap = 5, final_step = 6;
// Offset within the list of step k's first byte (column) minus one.
constexpr uint32_t step_base(uint32_t k) {
    return k < in_record ? step_size * k : spill + step_size * k;
}
}  // namespace steps

// CpuSquareSites.
namespace sites {
inline constexpr uint32_t count = 0, order = 1, slots = 7, slot_size = 3;
inline constexpr uint32_t slot_x = 0, slot_y = 1, slot_used = 2;
inline constexpr uint8_t max_sites = 6, free_order = 0xFF;
inline constexpr uint32_t size = 25;
}  // namespace sites

// CpuBoardCopy: three bytes a cell, then the copy of the group-id pool.
namespace copy {
inline constexpr uint32_t cell_size = 3, state = 0, kind = 1, group = 2, pool = 600;
inline constexpr uint8_t empty = 7, trial = 8, block = 9, square_block = 10;
inline constexpr uint32_t columns = 10, rows = 20;
constexpr uint32_t cell(uint32_t column, uint32_t row) { return cell_size * (row * columns + column); }
}  // namespace copy

// CpuCandidates: two counts, then per slot 400 {column, row, rotation}.
namespace candidates {
inline constexpr uint32_t count = 0, list = 2, slot_size = 1200, entry = 3;
}  // namespace candidates

// CpuRanked entries (8 bytes).
namespace ranked {
inline constexpr uint32_t score = 0, column = 2, row = 3, rotation = 4, min_column = 5, max_row = 6;
inline constexpr uint32_t entry_size = 8, capacity = 200;
inline constexpr int16_t completion = 32767;
}  // namespace ranked

// Square pattern tables (game data).
namespace square_tables {
inline constexpr uint32_t fill_bonus = 0x800C55A0;      // u8[4]
inline constexpr uint32_t kind_mask = 0x800C55B0;       // u8[5]
inline constexpr uint32_t mixed_mask = 0x800C55B8;      // u8[19]
inline constexpr uint32_t mixed_range = 0x800C55CC;     // {u8 first, u8 last}[19]
inline constexpr uint32_t one_kind = 0x800C55F4;        // s8[5][16]
inline constexpr uint32_t mixed = 0x800C5644;           // s8[..][16]
inline constexpr uint32_t one_kind_count = 5, mixed_count = 19, cells = 16;
// Fatal texts of a ranking that overflows.
inline constexpr uint32_t overflow_message = 0x800DB410, overflow_detail = 0x800DB428;
}  // namespace square_tables

// The next queue's slots as square building reads them.
namespace queue_kinds {
inline constexpr uint32_t current = 0x8011FB80;  // u32 NextQueue of the current player
inline constexpr uint32_t first = 0x78, stride = 2600, count = 4;
}  // namespace queue_kinds

// The board copy and search routines, reached through their addresses.
namespace cpu_calls {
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
}  // namespace cpu_calls
}  // namespace cpu

// Landing-shadow hints.
portrt::GuestFunction hint_square_completion;  // a0 column, a1 s8 landing row, a2 rotation -> v0 1
portrt::GuestFunction hint_tight_rotation;     // a1 s8 landing row -> v0 1

// Square building.
portrt::GuestFunction square_window_check;       // a0 x, a1 y, a2 u8* mixed, a3 u8* count, sp+0x10 u8* mask -> v0
portrt::GuestFunction square_sites_init;         // a0 list
portrt::GuestFunction square_sites_add;          // a0 list, a1 x, a2 y
portrt::GuestFunction square_sites_remove;       // a0 list, a1 order index
portrt::GuestFunction square_sites_overlap;      // a0 list, a1 x, a2 y -> v0
portrt::GuestFunction square_sites_all_viable;   // a0 list -> v0
portrt::GuestFunction square_sites_shift_down;   // a0 list, a1 row
portrt::GuestFunction square_site_find_new;      // a0 list, a1 u8* x, a2 u8* y -> v0
portrt::GuestFunction cpu_row_floor_under;       // a0 x, a1 row -> v0
portrt::GuestFunction square_empty_region_size;  // a0 visited[16], a1 x, a2 y, a3 window x, sp+0x10 window y -> v0
portrt::GuestFunction square_pattern_match;      // a0 kind grid, a1 table, a2 mask, a3 pattern -> v0
portrt::GuestFunction square_fill_possible;      // a0 site, a1 table, a2 count, a3 mask, sp+0x10 s16* score, sp+0x14 flag
portrt::GuestFunction square_site_score;         // a0 list, a1 order index, a2 u8* n, a3 slot, sp+0x10 flag -> v0
portrt::GuestFunction square_mode_rank;          // a0 slot, a1 flag -> v0

// Planner and issuer.
portrt::GuestFunction cpu_plan_move;
portrt::GuestFunction func_8004311C;

}  // namespace game
