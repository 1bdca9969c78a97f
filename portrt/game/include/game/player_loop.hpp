#pragma once
// One player's frame: the eight-phase machine that walks each piece through
// its life, the player's update and draw, and the small countdown word.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct PlayerPhase : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x4C;
    static constexpr uint32_t end_sequence = 0x10;
    GUEST_FIELD(uint8_t, phase, 0x00)
    GUEST_FIELD(uint8_t, finished, 0x01)
    GUEST_FIELD(uint8_t, pass_done, 0x02)
    GUEST_FIELD(uint8_t, topped_out, 0x03)
    GUEST_FIELD(uint32_t, hold_box, 0x04)
    GUEST_FIELD(uint32_t, countdown, 0x08)
    GUEST_FIELD(uint8_t, end_requested, 0x0C)
};

namespace player_record {
inline constexpr uint32_t size = 0x6848;
inline constexpr uint32_t in_play = 0x0, outcome = 0x1, alive = 0x2, paused = 0x3, input_hold_off = 0x4;
inline constexpr uint32_t phase = 0x0008;
inline constexpr uint32_t topped_out = 0x000B;  // PlayerPhase +3
inline constexpr uint32_t end_sequence = 0x0018;
inline constexpr uint32_t line_tracker = 0x0054;
inline constexpr uint32_t lines_cleared = 0x0440;
inline constexpr uint32_t square_set = 0x044C;
inline constexpr uint32_t board_anim = 0x0768;
inline constexpr uint32_t block_transform = 0x07D0;
inline constexpr uint32_t piece = 0x0830;
inline constexpr uint32_t next_queue = 0x12A0;
inline constexpr uint32_t display_pool = 0x3BC0;
inline constexpr uint32_t falling_list = 0x3BCC;
inline constexpr uint32_t block_serial = 0x3BD4;
inline constexpr uint32_t board_grid = 0x3BD8;
inline constexpr uint32_t hold_box = 0x51F0;
inline constexpr uint32_t versus_entry = 0x674C;
inline constexpr uint32_t board_view = 0x6750;
inline constexpr uint32_t stats = 0x6808;
inline constexpr uint32_t frames_played = 0x6818;
inline constexpr uint32_t score = 0x681C;
inline constexpr uint32_t line_goal = 0x6834;
inline constexpr uint32_t board_rect = 0x6838;
inline constexpr uint32_t countdown = 0x6840;
}  // namespace player_record

namespace player_loop {
inline constexpr uint32_t screen_state = 0x800CFEE8;  // u8
inline constexpr uint8_t demo_screen = 12;
inline constexpr uint32_t frame_step = 0x801109F4;    // u32
inline constexpr uint32_t pause_enable = 0x800CFF50;  // u8
inline constexpr uint32_t current_piece = 0x8011FB70, current_next_queue = 0x8011FB80;
inline constexpr uint32_t current_line_tracker = 0x8011FB90, current_square_set = 0x8011FBA0;
inline constexpr uint32_t current_board_anim = 0x8011FBC0, current_stats = 0x8011EF10;
inline constexpr uint32_t queue_fault_message = 0x800DCE3C, queue_fault_detail = 0x800DCE54;
inline constexpr uint32_t versus_assert_line = 253;
}  // namespace player_loop

// Routines by address, for the tests that log them.
namespace player_calls {
inline constexpr uint32_t garbage_phase_start = 0x80072FC4;
inline constexpr uint32_t board_anim_step = 0x8006CB10;
inline constexpr uint32_t garbage_phase_update = 0x80072F1C;
}  // namespace player_calls

portrt::GuestFunction func_80053C70;  // a0 PlayerPhase, a1 frames (unused)
portrt::GuestFunction phase_start, phase_piece, phase_squares, phase_sweep, phase_lines, phase_versus_step,
    phase_next_piece, phase_end_sequence;
portrt::GuestFunction player_request_end;  // a0 PlayerPhase, a1 end code
portrt::GuestFunction player_phase_init;   // a0 PlayerPhase, a1 HoldBox, a2 countdown word, a3 BoardRect
portrt::GuestFunction player_phase_free, player_phase_draw;
portrt::GuestFunction player_update;      // a0 PlayerRecord -> v0 frame outcome
portrt::GuestFunction player_draw;        // a0 PlayerRecord
portrt::GuestFunction player_set_paused;  // a0 PlayerRecord, a1 paused
portrt::GuestFunction countdown_done, countdown_step, countdown_set;

}  // namespace game
