/*
 * Fixes the guest-memory layout of the session record and of the global words used with it, and
 * declares the guest functions that work on them. The field constants are byte offsets to add to
 * session::address, while the globals and the after_game words are already full guest addresses.
 * The result block lies inside the session record, so its address is derived from the session's.
 * Several addresses and limits repeat ones held by the screen-flow and save-data headers, and such
 * pairs have to change together.
 */
#pragma once
// The game session: one static GameSession for a game of one to four
// players, the end-of-game rules and the GameResult it fills.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

namespace session {
inline constexpr uint32_t address = 0x80110A00;
// GameSession offsets.
inline constexpr uint32_t state = 0x0000, outcome = 0x0001, active = 0x0002, paused = 0x0003;
inline constexpr uint32_t pausing_player = 0x0004, player_count = 0x0005, resumed = 0x0006;
inline constexpr uint32_t after_game_countdown = 0x0007;
inline constexpr uint32_t font = 0x0008, tile_area = 0x0080, warp = 0xE080, versus = 0xE0E8;
inline constexpr uint32_t players = 0xE12C;   // u32[4]
// Four profiles of 216 bytes take 0x360, so they run from 0xE13C exactly up to result at 0xE49C; a
// larger profile_size would overlap the result.
inline constexpr uint32_t profiles = 0xE13C;  // PlayerProfile[4]
inline constexpr uint32_t profile_size = 216;
inline constexpr uint32_t result = 0xE49C;
inline constexpr uint32_t play_timer = 0xE4E8, game_mode = 0xE4EC, frame_limit = 0xE4F0, line_goal = 0xE4F4;
// 0x80110A00 + 0xE4F8 = 0x8011EEF8, the same byte as save_globals::theme.
inline constexpr uint32_t theme = 0xE4F8;
inline constexpr uint32_t fade_level = 0xE4FC, fade_step = 0xE500, fade_target = 0xE504, fade_running = 0xE508;
// The order has four bytes, 0xE50B to 0xE50E, before the count; it starts at an odd offset, so it
// can't be read as an aligned word.
inline constexpr uint32_t last_ended = 0xE50A, finish_order = 0xE50B, finish_count = 0xE50F;
// Session states and frame outcomes.
inline constexpr uint8_t playing = 0, over = 1, paused_state = 2, torn_down = 3;
// Outcomes reuse the numbers of the states: 2 is paused_state as a state but game_over as an
// outcome, so the two must not be compared.
inline constexpr uint8_t go_on = 0, pause_requested = 1, game_over = 2;
// Globals.
inline constexpr uint32_t global_player_count = 0x8011EF20;  // u8
inline constexpr uint32_t current_player = 0x8011EF21;       // u8
inline constexpr uint32_t player_count_setting = 0x800CFED4; // s16
inline constexpr uint32_t screen_state = 0x800CFEE8;         // u8
inline constexpr uint8_t pause_screen = 11, after_game_screen = 10, demo_screen = 12;
// End codes.
inline constexpr uint8_t code_won = 0, code_lost = 1, code_ended = 2;
inline constexpr uint32_t time_limit_frames = 10800, line_goal_default = 150;
}  // namespace session

// GameResult (GameSession + 0xE49C).
namespace game_result {
inline constexpr uint32_t address = session::address + session::result;
inline constexpr uint32_t winners = 0x00, flags = 0x01, player_count = 0x05;
// The per-player arrays are four words each, hence the 0x10 spacing; average is a single word
// between lines and profiles.
inline constexpr uint32_t seconds = 0x08, scores = 0x18, lines = 0x28, average = 0x38, profiles = 0x3C;
}  // namespace game_result

namespace after_game {
inline constexpr uint32_t word_14c = 0x800D014C, kind_bits = 0x8011F254, byte_148 = 0x800D0148;
inline constexpr uint32_t quit = 0x800D0144, shown = 0x800D0140, screen_change = 0x800CFD48;
inline constexpr uint32_t profile_list = 0x800D2D80;
inline constexpr uint32_t save_block_pointer = 0x8011FCF0;
}  // namespace after_game

// End of game and results.
portrt::GuestFunction session_apply_rules, session_check_topped_out, session_check_last_alive,
    session_limit_reached, session_end_player, session_player_won, session_count_winners, session_count_in_play,
    session_count_alive, session_best_score_remaining, session_least_frames_remaining, score_value,
    finish_order_add, finish_order_position, finish_order_contains, session_finish;

}  // namespace game

namespace game {

namespace session {
inline constexpr uint32_t frame_step = 0x801109F4;  // u32 `FrameStep`: the play clock's frames of this frame
inline constexpr uint32_t pause_enable = 0x800CFF50;
inline constexpr uint32_t demo_counter = 0x800D0550;
// Equals screen_flow::demo_frames, and demo_counter is the word that header calls
// demo_frame_count.
inline constexpr uint32_t demo_end_count = 4000;
inline constexpr uint32_t pad0_pressed = 0x8011EF54;
inline constexpr uint32_t save_block_pointer = 0x8011FCF0, save_stamp = 0x18F4;
inline constexpr uint32_t font_entry = 9;
inline constexpr uint32_t player_setup_size = 12;  // 11 bytes used
inline constexpr uint32_t line_setup = 991, line_mode = 1049, line_update = 782, line_draw = 850, line_teardown = 1165;
inline constexpr uint8_t countdown_frames = 120;
inline constexpr float fade_full = 255.0f, fade_steps = 16.0f;
// PadRecord repeat set-ups.
inline constexpr uint32_t dpad_mask = 0x0F00, dpad_delay = 8, dpad_rate = 4;
inline constexpr uint32_t ab_mask = 0xC000, ab_delay = 16, ab_rate = 16;
// 0x9000 is Start (0x1000) together with A (0x8000), so B is left out.
inline constexpr uint32_t start_button = 0x1000, dismiss_buttons = 0x9000;
}  // namespace session

portrt::GuestFunction session_setup, session_update, session_draw, session_pause, session_resume, session_teardown,
    session_note_pause, session_check_pause, session_dismiss_end_sequences, session_pads_update,
    session_players_update, session_set_board_alpha, session_any_board_near_top, player_select, pad_select,
    session_shared_create, session_shared_free, noop_store_arg;

}  // namespace game
