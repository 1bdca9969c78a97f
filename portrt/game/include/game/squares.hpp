#pragma once
// The 4 x 4 squares of a player's well: the SquareSet of 44 BoardSquares with
// its check after a lock and its scan after a clear, and each square's
// pulsing highlight.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct SquareHighlight : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 14;
    GUEST_FIELD(uint8_t, active, 0x0)
    GUEST_FIELD(uint8_t, frame, 0x1)
    GUEST_FIELD(uint16_t, phase, 0x2)
    GUEST_FIELD(uint16_t, step, 0x4)
    GUEST_FIELD(uint8_t, frames_left, 0x6)
    GUEST_FIELD(int16_t, x, 0x8)
    GUEST_FIELD(int16_t, y, 0xA)
    GUEST_FIELD(uint8_t, alpha_factor, 0xC)
};

struct BoardSquare : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 18;
    static constexpr uint32_t highlight = 4;
    static constexpr uint8_t free = 0, mixed = 1, one_kind = 2;
    GUEST_FIELD(uint8_t, type, 0x0)
    GUEST_FIELD(uint8_t, cells, 0x1)
    GUEST_FIELD(uint8_t, index, 0x2)
    GUEST_FIELD(uint8_t, mark, 0x3)
};

struct SquareSet : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 796;
    static constexpr uint32_t squares = 4, capacity = 44;
    static constexpr uint8_t idle = 0, check_piece = 1, wait_formed = 2, scan_board = 3, wait_scanned = 4;
    static constexpr uint8_t busy = 0, none_formed = 1, formed = 2, scanned = 3;
    static constexpr uint8_t wait_frames = 45;
    GUEST_FIELD(uint8_t, state, 0x0)
    GUEST_FIELD(uint8_t, result, 0x1)
    GUEST_FIELD(uint8_t, wait, 0x2)
    GUEST_FIELD(uint8_t, live, 0x3)
    BoardSquare square(uint32_t i) const { return {rdram(), at(squares + BoardSquare::record_size * i)}; }
};

namespace squares {
inline constexpr uint32_t current_set = 0x8011FBA0, current_piece = 0x8011FB70;
inline constexpr uint32_t current_transform = 0x8011FC10, transform_scale = 2;
inline constexpr uint32_t highlight_image = 0x8011FBB0;
inline constexpr uint32_t mixed_colours = 0x800CFFE4, one_kind_colours = 0x800CFFF0;
inline constexpr uint32_t colour_set_size = 12;
inline constexpr uint32_t piece_kind = 19;
inline constexpr int32_t last_column = 6, last_row = 16, side = 4;
// Display object halfwords the recolouring reads and writes, and its sprite.
inline constexpr uint32_t object_level = 0x48, object_fade = 0x4A, object_sprite = 40;
inline constexpr uint32_t fade_frames = 16;
inline constexpr uint32_t sound_square = 3, sound_one_kind = 4;
// Highlight pulse: 64 frames, half a sine period, peak alpha 196.
inline constexpr uint8_t pulse_frames = 64;
inline constexpr uint16_t pulse_step = 0x8000 / 64;
inline constexpr int32_t pulse_peak = 196;
// Fatal report texts.
inline constexpr uint32_t full_message = 0x800DD670, full_detail = 0x800DD680;
inline constexpr uint32_t colour_message = 0x800DD694, colour_detail = 0x800DD6AC;
inline constexpr uint32_t corner_message = 0x800DD6C8, corner_detail = 0x800DD6E8;
inline constexpr uint32_t size_message = 0x800DD6F0, size_detail = 0x800DD714;
}  // namespace squares

portrt::GuestFunction square_set_step;  // -> v0 result
portrt::GuestFunction square_set_state_check_piece, square_set_state_wait_formed, square_set_state_scan_board,
    square_set_state_wait_scanned, square_set_wait_formed, square_set_wait_scanned;  // a0 SquareSet
portrt::GuestFunction square_test;              // a0 column, a1 row, a2 kind -> v0 0, 1 or 2
portrt::GuestFunction square_test_at_cell;      // a0 BlockCell -> v0 as square_test
portrt::GuestFunction square_create;            // a0 column, a1 row, a2 type -> v0 BoardSquare
portrt::GuestFunction square_highlight_start;   // a0 SquareHighlight, a1 {x, y} quarter pixels, a2 cell size
portrt::GuestFunction square_highlight_step;    // a0 SquareHighlight, a1 frames
portrt::GuestFunction square_highlight_draw;    // a0 SquareHighlight
portrt::GuestFunction square_set_update;        // a0 SquareSet, a1 frames
portrt::GuestFunction square_set_draw;          // a0 SquareSet
portrt::GuestFunction square_set_alpha;         // a0 SquareSet, a1 alpha factor
portrt::GuestFunction square_set_reset;         // a0 SquareSet
portrt::GuestFunction square_free;              // a0 BoardSquare
portrt::GuestFunction square_release_cell;      // a0 BoardSquare, a1 cell display part
portrt::GuestFunction square_colour_set;        // a0 BoardSquare -> v0 colour set
portrt::GuestFunction square_index_valid;       // a0 index -> v0 1 when below 44
portrt::GuestFunction square_marks_clear;
portrt::GuestFunction square_marks_count;       // -> v0

}  // namespace game
