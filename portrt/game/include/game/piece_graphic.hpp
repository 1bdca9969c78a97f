#pragma once
// A drawn piece: the PieceGraphic (four block sprites placed by the shape,
// turned about a pivot and put at a position) and the PieceGlow that swings
// a graphic's blocks between a highlight and its base colours.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace piece_graphic_data {
// The default highlight of a glow (12 bytes of game data).
inline constexpr uint32_t default_highlight = 0x800CFFFC;
inline constexpr uint32_t colour_set_size = 12;
inline constexpr uint32_t block_count = 4;
// The current player's BlockTransform (CurrentPlayerContext) and its block size.
inline constexpr uint32_t current_transform = 0x8011FC10;
inline constexpr uint32_t transform_block_size = 0x06;
// A sprite's byte of colour-fade frames left and its flags byte (bit 0: rebuild).
inline constexpr uint32_t sprite_flags = 0x01, sprite_fade_frames = 0x02;
inline constexpr uint8_t sprite_rebuild = 0x01;
// Placement modes of a batch.
inline constexpr uint32_t place_rotated = 1;
// Glow fades, in frames.
inline constexpr uint32_t glow_swing_frames = 12, glow_off_frames = 4;
}  // namespace piece_graphic_data

struct PieceGraphic : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 1272;
    static constexpr uint32_t sprites = 24, sprite_size = 312;
    GUEST_FIELD(uint8_t, alpha, 0x00)
    GUEST_FIELD(uint32_t, shape, 0x04)
    GUEST_FIELD(uint16_t, angle, 0x08)
    GUEST_FIELD(int16_t, pivot_x, 0x0A)
    GUEST_FIELD(int16_t, pivot_y, 0x0C)
    GUEST_FIELD(int16_t, x, 0x0E)
    GUEST_FIELD(int16_t, y, 0x10)
    uint32_t sprite(uint32_t b) const { return at(sprites + sprite_size * b); }
};

struct PieceGlow : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 32;
    static constexpr uint32_t highlight = 0x02, base = 0x0E;
    GUEST_FIELD(uint8_t, on, 0x00)
    GUEST_FIELD(uint8_t, phase, 0x01)
    GUEST_FIELD(uint32_t, graphic, 0x1C)
};

// The pose handed to block_sprite_draw, filled on the guest stack.
namespace block_pose {
inline constexpr uint32_t size = 18;
inline constexpr uint32_t offset_x = 0, offset_y = 2, unused = 4, x = 6, y = 8, angle = 16;
}  // namespace block_pose

portrt::GuestFunction piece_graphic_init;             // a0 graphic, a1 shape, a2 position, a3 pivot, +0x10 angle, +0x14 alpha
portrt::GuestFunction piece_graphic_block_offset;     // a0 graphic, a1 block, a2 out {s16, s16}
portrt::GuestFunction piece_graphic_block_position;   // a0 graphic, a1 block, a2 out {s16, s16}
portrt::GuestFunction piece_graphic_any_block_above;  // a0 graphic, a1 y -> v0
portrt::GuestFunction piece_graphic_fits;             // a0 graphic -> v0
portrt::GuestFunction piece_graphic_step;             // a0 graphic
portrt::GuestFunction piece_graphic_draw;             // a0 graphic
portrt::GuestFunction piece_graphic_copy;             // a0 destination, a1 source
portrt::GuestFunction piece_graphic_copy_placement;   // a0 destination, a1 source
portrt::GuestFunction piece_graphic_set_colours;      // a0 graphic, a1 colour set
portrt::GuestFunction piece_graphic_fade_to;          // a0 graphic, a1 colour set, a2 frames
portrt::GuestFunction piece_glow_init;                // a0 glow, a1 graphic
portrt::GuestFunction piece_glow_set_highlight;       // a0 glow, a1 colour set
portrt::GuestFunction piece_glow_on, piece_glow_off, piece_glow_toggle, piece_glow_step;  // a0 glow

}  // namespace game
