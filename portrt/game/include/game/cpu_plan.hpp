#pragma once
// The computer player's planning side: the move planner and input issuer,
// square building on the board copy, and the landing-shadow hints that share
// its board tests. Its records are those of cpu_player.hpp.

#include <cstdint>

#include "game/cpu_player.hpp"
#include "game/kit.hpp"

namespace game {

// Square pattern tables (game data).
namespace cpu_square_tables {
inline constexpr uint32_t fill_bonus = 0x800C55A0;      // u8[4]
inline constexpr uint32_t kind_mask = 0x800C55B0;       // u8[5]
inline constexpr uint32_t mixed_mask = 0x800C55B8;      // u8[19]
inline constexpr uint32_t mixed_range = 0x800C55CC;     // {u8 first, u8 last}[19]
inline constexpr uint32_t one_kind = 0x800C55F4;        // s8[5][16]
inline constexpr uint32_t mixed = 0x800C5644;           // s8[..][16]
inline constexpr uint32_t one_kind_count = 5, mixed_count = 19, cells = 16;
// Fatal texts of a ranking that overflows.
inline constexpr uint32_t overflow_message = 0x800DB410, overflow_detail = 0x800DB428;
}  // namespace cpu_square_tables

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
