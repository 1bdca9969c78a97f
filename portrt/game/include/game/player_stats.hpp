#pragma once
// A player's stats (score, frames played, fall speed of new pieces), the
// score's split storage and text, and the end sequence with its banner.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct PlayerStats : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x2C;
    static constexpr uint32_t score = 0x14;
    GUEST_FIELD(float, base_speed, 0x00)
    GUEST_FIELD(float, max_speed, 0x04)
    GUEST_FIELD(float, speed_gain, 0x08)
    GUEST_FIELD(uint32_t, frames, 0x10)
};

struct ScoreRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    static constexpr uint32_t odd_mask = 0xAAAAAAAA, even_mask = 0x55555555;
    GUEST_FIELD(int16_t, x, 0x00)
    GUEST_FIELD(int16_t, y, 0x02)
    GUEST_FIELD(uint32_t, odd_bits, 0x04)
    GUEST_FIELD(uint32_t, even_bits, 0x08)
    GUEST_FIELD(uint32_t, pending, 0x0C)
    GUEST_FIELD(uint32_t, multiplier, 0x10)
    GUEST_FIELD(uint32_t, spare, 0x14)
};

struct EndBanner : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    GUEST_FIELD(uint32_t, image, 0x00)
    GUEST_FIELD(int16_t, x, 0x04)
    GUEST_FIELD(int16_t, y, 0x06)
    GUEST_FIELD(int16_t, centre_x, 0x08)
    GUEST_FIELD(int16_t, centre_y, 0x0A)
    GUEST_FIELD(uint16_t, angle, 0x0C)
    GUEST_FIELD(int16_t, angle_step, 0x0E)
    GUEST_FIELD(int16_t, amplitude, 0x10)
    GUEST_FIELD(int16_t, amplitude_step, 0x12)
    GUEST_FIELD(int16_t, alpha, 0x14)
    GUEST_FIELD(int16_t, alpha_step, 0x16)
};

struct EndSequence : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x3C;
    static constexpr uint32_t fade = 0x0C, banner = 0x20;
    static constexpr uint8_t wait = 1, sweep = 2, hold = 3, done = 4, stopped = 5;
    GUEST_FIELD(uint8_t, state, 0x00)
    GUEST_FIELD(uint8_t, result, 0x01)
    GUEST_FIELD(int32_t, row, 0x04)
    GUEST_FIELD(int32_t, counter, 0x08)
    GUEST_FIELD(float, level, 0x0C)
    GUEST_FIELD(float, step, 0x10)
    GUEST_FIELD(float, target, 0x14)
    GUEST_FIELD(uint8_t, running, 0x18)
    GUEST_FIELD(uint32_t, kind, 0x1C)
    GUEST_FIELD(uint8_t, hold_forever, 0x38)
};

namespace player_stats {
inline constexpr uint32_t base_speed_word = 0x800DCD94, speed_gain_word = 0x800CFF60;
inline constexpr uint32_t play_timer = 0x8011EEE8;
inline constexpr uint32_t current_piece = 0x8011FB70, piece_normal_speed = 8;
inline constexpr uint32_t score_format = 0x800DCD90;
inline constexpr uint32_t session_font = 0x80110A08;
}  // namespace player_stats

namespace end_sequence {
// Banner images by kind, their archive entries and the count given at load.
inline constexpr uint32_t banner_images = 0x800CFF80;  // u32[3]
inline constexpr uint32_t banner_entries[3] = {150, 151, 152};
inline constexpr uint32_t banner_player_count = 0x800CFF7C;
inline constexpr uint32_t sweep_colours = 0x800CFF70;
inline constexpr int32_t sweep_first_row = 19, sweep_fade_lag = 5, sweep_period = 3;
inline constexpr int32_t wait_frames = 60, hold_frames = 180;
inline constexpr float level_full = 255.0f, level_steps = 0.03125f;
inline constexpr uint32_t fade_frames = 16;
// Where the fading alpha goes besides the falling piece.
inline constexpr uint32_t current_player = 0x8011F230, current_next_queue = 0x8011FB80;
inline constexpr uint32_t current_falling = 0x8011FC00, current_grid = 0x8011FBD0;
inline constexpr uint32_t piece_alpha = 20, queue_alpha = 0x291A;
inline constexpr uint32_t flying_alpha[2] = {0x5210, 0x5C58}, destination_alpha[2] = {0x5729, 0x6171};
// Banner motion.
inline constexpr int16_t amplitude_start = 15360, amplitude_floor = 1280, amplitude_step = -15360 / 150;
inline constexpr int16_t angle_step = 819, alpha_step = 204, alpha_full = 4080;
// Assertion texts.
inline constexpr uint32_t state_assert_line = 383, state_expression = 0x800DCDC0, state_file = 0x800DCDD0;
inline constexpr uint32_t kind_assert_line = 127, kind_expression = 0x800DCDA0, kind_file = 0x800DCDB0;
}  // namespace end_sequence

portrt::GuestFunction player_stats_init;         // a0 PlayerStats
portrt::GuestFunction player_stats_update;       // a0 PlayerStats, a1 frames
portrt::GuestFunction player_stats_draw;         // a0 PlayerStats
portrt::GuestFunction player_fall_speed_update;  // a0 PlayerStats
portrt::GuestFunction score_reset, score_settle, score_draw;  // a0 ScoreRecord
portrt::GuestFunction score_add, score_store;                 // a0 ScoreRecord, a1 points / value
portrt::GuestFunction end_sequence_start;   // a0 EndSequence, a1 banner kind, a2 hold forever
portrt::GuestFunction end_sequence_update;  // a0 EndSequence, a1 frames -> v0 result
portrt::GuestFunction end_sequence_draw, end_sequence_stop, end_sequence_enter_wait, end_sequence_enter_sweep,
    end_sequence_enter_hold, end_sequence_enter_done, end_sequence_sweep_row, end_sequence_clear_hold;
portrt::GuestFunction end_sequence_init;  // a0 EndSequence, a1 BoardRect
portrt::GuestFunction end_sequence_state_wait, end_sequence_state_sweep, end_sequence_state_hold;  // a0, a1 frames
portrt::GuestFunction end_banner_start;       // a0 EndBanner, a1 kind
portrt::GuestFunction end_banner_step;        // a0 EndBanner, a1 frames
portrt::GuestFunction end_banner_draw;        // a0 EndBanner, a1 display-list pointer address
portrt::GuestFunction end_banner_set_centre;  // a0 EndBanner, a1 {x, y}
portrt::GuestFunction end_banner_images_load;  // a0 player count
portrt::GuestFunction end_banner_images_free;

}  // namespace game
