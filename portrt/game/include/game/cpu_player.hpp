#pragma once
// The computer player: its record and step list, the work areas its planning
// uses (board copy, candidates, ranked placements), the character tables, and
// the routines that create, fill and read them.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace cpu_player {
// The record pointer (0 when the game has no computer player).
inline constexpr uint32_t record_pointer = 0x800C5E04;
// Record layout.
inline constexpr uint32_t record_size = 71;
// Steps 10-16 would run over the site list and past the record; they live
// in 28 bytes after it instead, so the record is allocated with that room.
inline constexpr uint32_t overflow_steps = record_size;
inline constexpr uint32_t allocation_size = record_size + 28;
inline constexpr uint32_t player_index = 0, flags = 1, crowding = 2, input_delay = 3, plan_state = 4;
inline constexpr uint32_t steps = 5, sites = 46;
// Plan states.
inline constexpr uint8_t idle = 0, plan_requested = 1, plan_made = 2;
// Behaviour flags.
inline constexpr uint8_t flag_best = 0x01, flag_second = 0x02, flag_squares = 0x08, flag_hard_drop = 0x10;
inline constexpr uint8_t flag_fast_final = 0x20, flag_fast_descent = 0x40, flag_double_slide = 0x80;
// Globals.
inline constexpr uint32_t candidates_pointer = 0x800E1F20;  // u32: CpuCandidates
inline constexpr uint32_t board_copy_pointer = 0x800E1F30;  // u32: CpuBoardCopy
inline constexpr uint32_t ranked_pointer = 0x800E1F40;      // u32: holder of the CpuRanked array's address
inline constexpr uint32_t use_custom = 0x800E1F50;          // u8
inline constexpr uint32_t delay_frames = 0x800E1F51;        // u8
inline constexpr uint32_t unused_flag = 0x800E1F52;         // u8
inline constexpr uint32_t stack_high = 0x800E1F53;          // u8
inline constexpr uint32_t hurry = 0x800E1F54;               // u8
inline constexpr uint32_t hole_column = 0x800E1F55;         // s8, -1 when none
// Character tables (game data): {flags, crowding threshold, input delay}.
inline constexpr uint32_t level_table = 0x800C5DF0;
inline constexpr uint32_t level_entry = 3, level_count = 5, random_level = 6;
inline constexpr uint32_t custom_triple = 0x800C5E00;
inline constexpr uint32_t level_message = 0x800DB460, level_detail = 0x800DB470;
// Game mode whose players build no squares (line goal).
inline constexpr uint8_t line_goal_mode = 2;
// The planner's model of a new piece.
inline constexpr int8_t spawn_column = 5, spawn_row = 0;
}  // namespace cpu_player

// A step list: s8 index, then 4-byte steps {u8 column, s8 row, u8 rotation, u8 command}.
namespace cpu_steps {
inline constexpr uint32_t index = 0, first = 1, step_size = 4;
inline constexpr uint32_t column = 0, row = 1, rotation = 2, command = 3;
inline constexpr uint32_t local_capacity = 16;     // steps of a search's own list
inline constexpr uint32_t local_size = 1 + 4 * 16;  // bytes of a search's own list
inline constexpr uint32_t record_capacity = 17;    // steps of the computer player's list
inline constexpr uint32_t in_record = 10;          // steps 0-9 lie in the record itself
// Commands.
inline constexpr uint8_t descend = 0, move_right = 1, move_left = 2, turn_plus = 3, turn_minus = 4;
inline constexpr uint8_t swap = 5, final_step = 6;
// Commands as the walk records how it left a position.
inline constexpr uint8_t walk_lift = 0, walk_left = 1, walk_right = 2;

// Guest address of step k of the list at `list`. The computer player's own
// list keeps steps 0-9 in the record and steps 10-16 after it.
inline uint32_t step_address(const uint8_t* rdram, uint32_t list, uint32_t k) {
    const uint32_t record = portrt::read_u32(rdram, cpu_player::record_pointer);
    if (record != 0 && list == record + cpu_player::steps && k >= in_record)
        return record + cpu_player::overflow_steps + step_size * (k - in_record);
    return list + first + step_size * k;
}
}  // namespace cpu_steps

// CpuSquareSites (in the record at +46): count, order[6], six {x, y, used}.
namespace cpu_sites {
inline constexpr uint32_t count = 0, order = 1, slots = 7, slot_size = 3, capacity = 6, size = 25;
inline constexpr uint32_t slot_x = 0, slot_y = 1, slot_used = 2;  // within a slot
inline constexpr uint8_t free_slot = 0xFF;
}  // namespace cpu_sites

// CpuBoardCopy: 200 cells of {state, kind, group}, then a SlotPool.
namespace cpu_copy {
inline constexpr uint32_t size = 612, cell_size = 3, pool = 600, pool_capacity = 1;
inline constexpr uint32_t state = 0, kind = 1, group = 2;
inline constexpr uint8_t empty = 7, trial = 8, block = 9, square_block = 10;
inline constexpr uint8_t place = 8, erase = 7;  // stamp modes
inline constexpr int32_t columns = 10, rows = 20;
inline constexpr uint8_t no_top = 20;
inline constexpr uint32_t square_limit = 44;  // square indexes below it belong to a square
constexpr uint32_t cell(int32_t row, int32_t column) { return cell_size * static_cast<uint32_t>(row * columns + column); }
}  // namespace cpu_copy

// CpuRanked entries (200 in a 1600-byte array).
namespace cpu_ranked {
inline constexpr uint32_t size = 8, capacity = 200, array_size = 1600;
inline constexpr uint32_t score = 0, column = 2, row = 3, rotation = 4, left = 5, bottom = 6;
inline constexpr int16_t cleared = -32768, square_completion = 32767;
inline constexpr int16_t spoils_site = 50;
inline constexpr uint8_t key_score = 0, key_depth = 1, key_centre = 2, key_turns = 3;
}  // namespace cpu_ranked

// CpuCandidates: two u8 counts, then 400 {column, row, rotation} per slot.
namespace cpu_candidates {
inline constexpr uint32_t size = 2402, counts = 0, entries = 2, slot_size = 1200, entry_size = 3;
constexpr uint32_t entry(uint32_t slot, uint32_t k) { return entries + slot_size * slot + entry_size * k; }
}  // namespace cpu_candidates

// Scoring game data.
namespace cpu_score {
inline constexpr uint32_t trial_shapes = 0x800C5CF0;  // 7 kinds x 4 rotations x {s8 dx[4], s8 dy[4]}
inline constexpr uint32_t window_row_weight = 0x800C5DD0;  // u8[4]
inline constexpr uint32_t full_row_bonus = 0x800C5DD4;     // s8[5]
inline constexpr uint32_t board_row_weight = 0x800C5DDC;   // s8[20]
inline constexpr int32_t danger_row_bonus = 16, no_hole_bonus = 16, below_hole = 12;
constexpr uint32_t shape(uint32_t kind, uint32_t rotation) { return trial_shapes + 32 * kind + 8 * rotation; }
}  // namespace cpu_score

// Record and set-up.
portrt::GuestFunction cpu_players_create;     // a0 u8 player mask, a1 u8 game mode, a2 u8 level (6 random)
portrt::GuestFunction cpu_player_destroy;
portrt::GuestFunction cpu_candidates_create, cpu_candidates_destroy;
portrt::GuestFunction cpu_board_copy_create, cpu_board_copy_destroy;
portrt::GuestFunction cpu_ranked_create, cpu_ranked_destroy;
portrt::GuestFunction cpu_steps_set;       // a0 list, a1 column, a2 row, a3 rotation, sp+0x10 command
portrt::GuestFunction cpu_steps_reset;     // as cpu_steps_set, index := 0 first
portrt::GuestFunction cpu_copy_placement;  // a0 destination, a1 source (3 bytes)
portrt::GuestFunction cpu_ranked_get;      // a0 u8 rank, a1 3-byte destination
portrt::GuestFunction cpu_ranked_top3;     // a0 9-byte destination
portrt::GuestFunction cpu_request_plan, cpu_note_garbage_hole;

// Board copy, scoring and ranking.
portrt::GuestFunction cpu_board_copy_take;   // a0 u8* top row -> v0 occupied cells
portrt::GuestFunction cpu_board_copy_cell;   // a0 destination, a1 cell index -> v0 1 occupied
portrt::GuestFunction cpu_trial_stamp;       // a0 column, a1 row, a2 rotation, a3 mode -> v0 1 done
portrt::GuestFunction cpu_trial_fits;        // a0 column, a1 row, a2 rotation -> v0 1 fits
portrt::GuestFunction cpu_trial_bounds;      // a0 min column, a1 max column, a2 min row, a3 max row (0 = none)
portrt::GuestFunction cpu_placement_score;   // a0 danger, a1 s8 hole column -> v0 s16
portrt::GuestFunction cpu_rank_placements;   // a0 danger, a1 slot, a2 s8 hole column
portrt::GuestFunction cpu_ranked_clear;
portrt::GuestFunction cpu_ranked_sort;       // a0 u8 count
portrt::GuestFunction cpu_ranked_quicksort;  // a0 holder array, a1 low, a2 high, a3 key
portrt::GuestFunction cpu_ranked_partition_random, cpu_ranked_partition;  // as quicksort -> v0 split
portrt::GuestFunction cpu_ranked_key;        // a0 entry, a1 key -> v0
portrt::GuestFunction cpu_ranked_compare;    // a0 value, a1 pivot, a2 key -> v0 -1, 0, 1
portrt::GuestFunction cpu_ranked_swap;       // a0, a1 entries

// Placement search and paths.
portrt::GuestFunction cpu_collect_placements;    // a0 slot, a1 stack-high flag
portrt::GuestFunction cpu_lowest_reachable_row;  // a0 column, a1 s8* row, a2 rotation, a3 flag -> v0 1 found
portrt::GuestFunction cpu_column_open_above;     // a0 column, a1 row -> v0 1 open
portrt::GuestFunction cpu_path_plan;             // a0 list, a1 flag -> v0 1 path found
portrt::GuestFunction func_8003F7AC;             // a0 list, a1 command, a2 spawn rotation, a3 flag -> v0 1
portrt::GuestFunction cpu_trial_move;            // a0 dx, a1 dy, a2 rotation change -> v0 1 stands
portrt::GuestFunction cpu_trial_touches_top;     // a0 row, a1 rotation, a2 kind -> v0 1
portrt::GuestFunction cpu_trial_can_budge;       // a0 column, a1 row, a2 rotation -> v0 1
portrt::GuestFunction cpu_rotation_distances;    // a0 rotation, a1 u8* up, a2 u8* down

}  // namespace game
