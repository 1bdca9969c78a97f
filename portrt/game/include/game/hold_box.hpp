#pragma once
// Each player's hold box: two flying pieces that take turns resting in the
// box and flying to the well, each with a faded copy of itself at the box.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace hold_box_data {
// Box positions by theme: one player {s16 x, s16 y} per theme; two players
// one such pair per player index, two per theme. Screen pixels.
inline constexpr uint32_t one_player_positions = 0x800D04C0, two_player_positions = 0x800D04E0;
inline constexpr uint32_t theme_count = 8;
// With three or four players the box stands here, in 1/256 cell.
inline constexpr int16_t crowded_x = 2048, crowded_y = -576;
// The session globals of the player count and the current player.
inline constexpr uint32_t player_count = 0x8011EF20, player_index = 0x8011EF21;
// Colour sets: the destination image's, and the target the glow highlight is blended toward.
inline constexpr uint32_t destination_colours = 0x800D0008, glow_blend_target = 0x800D0014;
inline constexpr uint32_t glow_blend_amount = 128;
inline constexpr uint32_t flight_frames = 16;
inline constexpr int16_t board_scale = 256, box_scale = 192;
// The destination image's level: alpha x 16, up to 170 x 16.
inline constexpr int16_t level_full = 2720;
inline constexpr uint8_t alpha_factor_full = 255;
// The fatal report of a flying piece in an unknown state.
inline constexpr uint32_t state_message = 0x800DD4C0, state_detail = 0x800DD4D8;
inline constexpr uint8_t idle = 0, in_box = 1, to_board = 2;
}  // namespace hold_box_data

struct DestinationImage : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x510;
    static constexpr uint32_t graphic = 0x10;
    GUEST_FIELD(uint8_t, on, 0x00)
    GUEST_FIELD(uint8_t, alpha_factor, 0x01)
    GUEST_FIELD(int16_t, level, 0x02)
    GUEST_FIELD(int16_t, step, 0x04)
    GUEST_FIELD(int16_t, target, 0x06)
    GUEST_FIELD(int16_t, scale, 0x08)
};

struct FlyingPiece : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 2632;
    static constexpr uint32_t graphic = 0x20, glow = 0x518, destination = 0x538;
    GUEST_FIELD(uint8_t, state, 0x00)
    GUEST_FIELD(uint8_t, kind, 0x01)
    GUEST_FIELD(uint16_t, angle, 0x02)
    GUEST_FIELD(int16_t, angle_step, 0x04)
    GUEST_FIELD(int16_t, scale, 0x06)
    GUEST_FIELD(int16_t, scale_step, 0x08)
    GUEST_FIELD(int16_t, pivot_x, 0x0A)
    GUEST_FIELD(int16_t, pivot_y, 0x0C)
    GUEST_FIELD(int16_t, pivot_dx, 0x0E)
    GUEST_FIELD(int16_t, pivot_dy, 0x10)
    GUEST_FIELD(int16_t, x, 0x12)
    GUEST_FIELD(int16_t, y, 0x14)
    GUEST_FIELD(int16_t, dx, 0x16)
    GUEST_FIELD(int16_t, dy, 0x18)
    GUEST_FIELD(uint8_t, frames_left, 0x1A)
};

struct HoldBox : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x14A0;
    static constexpr uint32_t position = 0x1490, entry = 0x1498;
    GUEST_FIELD(int16_t, x, 0x1490)
    GUEST_FIELD(int16_t, y, 0x1492)
    GUEST_FIELD(uint8_t, boxed, 0x1494)
    GUEST_FIELD(uint8_t, swap_allowed, 0x1495)
    GUEST_FIELD(uint8_t, flight_frames, 0x1496)
    uint32_t flying(uint32_t i) const { return at(FlyingPiece::record_size * (i & 1)); }
};

portrt::GuestFunction hold_box_setup;     // a0 HoldBox, a1 seed word, a2 width, a3 height, +0x10 theme
portrt::GuestFunction hold_box_position;  // a0 out {s16, s16}, a1 player count, a2 player index, a3 theme
portrt::GuestFunction hold_box_swap;      // a0 HoldBox, a1 PieceRecord
portrt::GuestFunction hold_box_lock, hold_box_unlock, hold_box_draw, hold_box_reset;  // a0 HoldBox
portrt::GuestFunction hold_box_update;    // a0 HoldBox, a1 frames
portrt::GuestFunction flying_piece_init;  // a0 FlyingPiece, a1 kind, a2 position, a3 pivot, +0x10 angle, +0x14 scale
portrt::GuestFunction flying_piece_tween_start;  // a0, a1 position, a2 pivot, a3 angle, +0x10 scale, +0x14 frames
portrt::GuestFunction flying_piece_tween_step, flying_piece_update;  // a0 FlyingPiece, a1 frames
portrt::GuestFunction flying_piece_arrive, flying_piece_draw, flying_piece_clear;  // a0 FlyingPiece
portrt::GuestFunction flying_piece_glow_on, flying_piece_glow_off;               // a0 FlyingPiece
portrt::GuestFunction flying_piece_copy_graphic;                                  // a0, a1 FlyingPiece
portrt::GuestFunction destination_image_start;  // a0, a1 kind, a2 position, a3 pivot, +0x10 angle, +0x14 scale, +0x18 frames
portrt::GuestFunction destination_image_fade_out, destination_image_step;  // a0 DestinationImage, a1 frames
portrt::GuestFunction destination_image_draw, destination_image_reset;     // a0 DestinationImage

}  // namespace game
