#pragma once
// A player's set-up from its PlayerSetup, its tear-down, the handicap that
// fills bottom rows or sets a line goal, and the human control scheme.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

// PlayerSetup, filled by the session for each player.
namespace player_setup_record {
inline constexpr uint32_t seed = 0x0, warp = 0x4, theme = 0x8, handicap = 0x9, game_mode = 0xA;
}  // namespace player_setup_record

namespace player_setup_data {
inline constexpr uint32_t handicap_rows = 0x800CFF00;  // u8[10]
inline constexpr uint32_t goal_base = 150, goal_per_handicap = 10;
inline constexpr uint8_t handicap_kind = 6;
inline constexpr uint32_t versus_rule_assert_line = 504;
// The current player's record, index and the player count.
inline constexpr uint32_t current_player_record = 0x8011F230;
inline constexpr uint32_t current_player_index = 0x8011EF21, player_count = 0x8011EF20;
inline constexpr uint32_t versus_state = 0x8011FC70, current_versus_entry = 0x8011FC80;
inline constexpr uint32_t versus_rule = 0x05, versus_common_target = 0x30;
// The modulo by the player count that picks the next target traps on 0.
inline constexpr uint32_t target_modulo_trap = 0x80054A40;
// The PlayerRecord's piece bag.
inline constexpr uint32_t piece_bag = 0x6690;
}  // namespace player_setup_data

// Controller bits and the falling piece's request bits the controls use.
namespace player_controls {
inline constexpr uint32_t repeat_set = 0x28;  // in the PadRecord
inline constexpr uint32_t fired = repeat_set + 0x84, held = repeat_set + 0x88, pressed = repeat_set + 0x8C;
inline constexpr uint32_t button_a = 0x8000, button_b = 0x4000, dpad_up = 0x0800, dpad_down = 0x0400;
inline constexpr uint32_t dpad_left = 0x0200, dpad_right = 0x0100, button_l = 0x0020;
inline constexpr uint32_t c_left = 0x0002, c_right = 0x0001;
inline constexpr uint8_t move_left = 0x01, move_right = 0x02, rotate_one = 0x08, rotate_other = 0x10;
inline constexpr uint32_t piece_requests = 2, piece_fall_speed = 6, piece_normal_speed = 8;
inline constexpr int16_t fast_fall = 256;
inline constexpr uint32_t hold_sound = 1, drop_sound = 14;
}  // namespace player_controls

// Routines by address, for the tests that replace them.
namespace player_setup_calls {
inline constexpr uint32_t piece_bag_init = 0x800713F0, block_transform_init = 0x80070D40;
inline constexpr uint32_t player_layout_setup = 0x80060598;
// The hold box's routines.
inline constexpr uint32_t hold_box_setup = 0x80066518, hold_box_swap = 0x800661D4, hold_box_reset = 0x800666A8;
inline constexpr uint32_t board_view_origin = 0x8005FE68, piece_hard_drop = 0x800676AC;
inline constexpr uint32_t versus_entry_alloc = 0x8007283C, versus_entry_init = 0x80072D38;
inline constexpr uint32_t versus_entry_set_active = 0x80072E2C, versus_set_target = 0x8007240C;
inline constexpr uint32_t versus_set_may_target = 0x800723A0, versus_entry_end_garbage = 0x80072E24;
inline constexpr uint32_t versus_target_prev = 0x80072508, versus_target_next = 0x8007257C;
// Releases of records that own nothing.
inline constexpr uint32_t countdown_release = 0x80053F48, transform_release = 0x80070EC0;
inline constexpr uint32_t bag_release = 0x80071470, stats_release = 0x80052A90, shared_empty = 0x800480D8;
}  // namespace player_setup_calls

portrt::GuestFunction player_setup;            // a0 PlayerRecord, a1 PlayerSetup
portrt::GuestFunction player_teardown;         // a0 PlayerRecord
portrt::GuestFunction player_apply_handicap;   // a0 PlayerRecord, a1 PlayerSetup
portrt::GuestFunction player_handicap_rows;    // a0 PlayerRecord, a1 PlayerSetup (two addresses)
portrt::GuestFunction player_handicap_goal;    // a0 PlayerRecord, a1 PlayerSetup
portrt::GuestFunction player_controls_update;  // the current player's pad for one frame

}  // namespace game
