#pragma once
// The four controller PadRecords (layout in input_ring.hpp) and the one-time
// gameplay start-up that system start-up runs before any game.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

namespace pad_records {
inline constexpr uint32_t count = 4;
// u16: players of the next game; the start-up sets one.
inline constexpr uint32_t player_count_setting = 0x800CFED4;
// Current player's PlayerPhase pointer, set when a player is selected.
inline constexpr uint32_t current_player_phase = 0x8011F220;
// Texts of the corrupt-pointer report.
inline constexpr uint32_t bad_pad_message = 0x800DCDE0, bad_pad_detail = 0x800DCE10;
}  // namespace pad_records

portrt::GuestFunction gameplay_static_init;  // once at start-up
portrt::GuestFunction pads_clear;            // zeroes the four PadRecords
portrt::GuestFunction pad_set_id;            // a0 port index -> current PadRecord +0
portrt::GuestFunction pad_input_reset;       // a0 PadRecord
portrt::GuestFunction pad_current_check;     // fatal unless the current pointer is a PadRecord
portrt::GuestFunction player_phase_set;      // a0 phase of the current player

}  // namespace game
