#pragma once
// The falling piece: the shapes of the seven kinds and the rotation table, the
// PieceRecord inside each PlayerRecord with its landing shadow, the moves and
// the per-frame control, the spawn and drawing, and each player's PieceBag.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace piece {
// Game data.
inline constexpr uint32_t shape_table = 0x800D0110;     // u32[7]: PieceShape by kind
inline constexpr uint32_t rotation_table = 0x800D0260;  // {s32 s, s32 c}[4]
inline constexpr uint32_t rotation_entry = 8;
inline constexpr uint32_t spawn_offset = 0x800D0520;    // {s16 x, s16 y} in 1/256 cell
inline constexpr uint32_t glow_blend_target = 0x800D0014;
inline constexpr uint32_t glow_blend_amount = 192;
inline constexpr uint32_t kind_count = 7, block_count = 4;
// The PieceRecord the piece code works on (CurrentPlayerContext).
inline constexpr uint32_t current = 0x8011FB70;
// State and result bytes.
inline constexpr uint8_t no_piece = 0, falling = 1, locked_out = 2;
inline constexpr uint8_t nothing = 0, locked = 1;
// Request bits.
inline constexpr uint8_t request_left = 0x01, request_right = 0x02;
inline constexpr uint8_t request_turn_plus = 0x08, request_turn_minus = 0x10;
// Motion of the drawn piece.
inline constexpr int32_t cell = 256, half_cell = 128, slide_step = 64;
inline constexpr uint16_t turn_step = 0x1000, quarter_turn = 0x4000;
inline constexpr uint8_t turn_steps = 4, lock_delay = 20;
inline constexpr uint8_t full_alpha = 255;
// The top row answer of a piece whose cells all lie below the well.
inline constexpr int32_t below_well = 20;
// Sound effects of the play set.
inline constexpr uint32_t sfx_player = 0x801235B0, play_sfx_set = 0x800D3A90;
inline constexpr uint32_t sound_turn = 0, sound_move = 1, sound_lock = 2;
// A board cell's kind byte and the empty kind.
inline constexpr uint32_t cell_kind = 1;
inline constexpr uint8_t empty_kind = 7;

// Two s16 travel in one argument word, the first in the upper half.
constexpr uint32_t pack(int32_t first, int32_t second) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(first)) << 16) | static_cast<uint16_t>(second);
}
}  // namespace piece

// A kind's shape (game data).
struct PieceShape : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x20;
    static constexpr uint32_t block_column_offset = 0x01, block_row_offset = 0x02;
    static constexpr uint32_t pivot_column_offset = 0x0E, pivot_row_offset = 0x0F;
    int8_t block_column(uint32_t b) const { return get<int8_t>(block_column_offset + 2 * b); }
    int8_t block_row(uint32_t b) const { return get<int8_t>(block_row_offset + 2 * b); }
    GUEST_FIELD(int16_t, box_pivot_x, 0x0A)
    GUEST_FIELD(int16_t, box_pivot_y, 0x0C)
    int8_t pivot_column(uint32_t r) const { return get<int8_t>(pivot_column_offset + 2 * r); }
    int8_t pivot_row(uint32_t r) const { return get<int8_t>(pivot_row_offset + 2 * r); }
    GUEST_FIELD(uint32_t, colours, 0x18)
    GUEST_FIELD(int8_t, spawn_column, 0x1C)
    GUEST_FIELD(int8_t, spawn_row, 0x1D)
    GUEST_FIELD(uint8_t, initial_rotation, 0x1E)

    static uint32_t of_kind(const uint8_t* rdram, uint32_t kind) {
        return read_u32(rdram, piece::shape_table + 4 * kind);
    }
};

// A drawn piece (the graphic code owns the rest of its 1272 bytes).
namespace piece_graphic {
inline constexpr uint32_t alpha = 0x00, shape = 0x04, angle = 0x08;
inline constexpr uint32_t pivot_x = 0x0A, pivot_y = 0x0C, x = 0x0E, y = 0x10;
}  // namespace piece_graphic

// The landing shadow inside a PieceRecord.
struct GhostPiece : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x52C;
    static constexpr uint32_t graphic = 0x008, glow = 0x500;
    GUEST_FIELD(uint8_t, enabled, 0x000)
    GUEST_FIELD(uint32_t, shape, 0x520)
    GUEST_FIELD(int16_t, cached_pivot_x, 0x524)
    GUEST_FIELD(int16_t, cached_x, 0x526)
    GUEST_FIELD(uint16_t, cached_angle, 0x528)
    GUEST_FIELD(uint8_t, changed, 0x52A)
    GUEST_FIELD(uint8_t, alpha, graphic + piece_graphic::alpha)
    GUEST_FIELD(uint16_t, angle, graphic + piece_graphic::angle)
    GUEST_FIELD(int16_t, x, graphic + piece_graphic::x)
    GUEST_FIELD(int16_t, y, graphic + piece_graphic::y)
};

// A player's falling piece (PlayerRecord + 0x830).
struct PieceRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t used_size = 0xA6C;
    static constexpr uint32_t cells_offset = 0x15;
    static constexpr uint32_t graphic = 0x020, glow = 0x518, ghost = 0x540;
    GUEST_FIELD(uint8_t, state, 0x00)
    GUEST_FIELD(uint8_t, result, 0x01)
    GUEST_FIELD(uint8_t, requests, 0x02)
    GUEST_FIELD(uint8_t, reaches, 0x03)
    GUEST_FIELD(uint8_t, lock_delay, 0x04)
    GUEST_FIELD(int16_t, fall_speed, 0x06)
    GUEST_FIELD(int16_t, normal_speed, 0x08)
    GUEST_FIELD(uint8_t, rotation, 0x0A)
    GUEST_FIELD(int16_t, turn_step, 0x0C)
    GUEST_FIELD(uint8_t, turn_count, 0x0E)
    GUEST_FIELD(int8_t, pivot_column, 0x0F)
    GUEST_FIELD(int8_t, pivot_row, 0x10)
    GUEST_FIELD(int8_t, column, 0x11)
    GUEST_FIELD(int8_t, row, 0x12)
    GUEST_FIELD(uint8_t, kind, 0x13)
    GUEST_FIELD(uint8_t, alpha, 0x14)
    int8_t cell_column(uint32_t b) const { return get<int8_t>(cells_offset + 2 * b); }
    int8_t cell_row(uint32_t b) const { return get<int8_t>(cells_offset + 1 + 2 * b); }
    // The drawn placement, kept in the piece's graphic.
    GUEST_FIELD(uint8_t, drawn_alpha, graphic + piece_graphic::alpha)
    GUEST_FIELD(uint32_t, shape, graphic + piece_graphic::shape)
    GUEST_FIELD(uint16_t, drawn_angle, graphic + piece_graphic::angle)
    GUEST_FIELD(int16_t, drawn_pivot_x, graphic + piece_graphic::pivot_x)
    GUEST_FIELD(int16_t, drawn_pivot_y, graphic + piece_graphic::pivot_y)
    GUEST_FIELD(int16_t, drawn_x, graphic + piece_graphic::x)
    GUEST_FIELD(int16_t, drawn_y, graphic + piece_graphic::y)
    GUEST_FIELD(uint8_t, ghost_enabled, 0x538)

    static PieceRecord current(uint8_t* rdram) { return {rdram, read_u32(rdram, piece::current)}; }
};

// The rectangle of a piece's stored cells: {x0, y0, x1, y1} as s16.
namespace cell_rect {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t x0 = 0, y0 = 2, x1 = 4, y1 = 6;
}  // namespace cell_rect

// BlockPlacement, built on the stack for the board's placement.
namespace block_placement {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t pairs = 0, kind = 4, count = 5;
}  // namespace block_placement

// A player's bag of kinds (PlayerRecord + 0x6690).
struct PieceBag : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 188;
    static constexpr uint32_t ring_size = 25, pool_size = 63;
    GUEST_FIELD(uint32_t, read, 0x00)
    GUEST_FIELD(uint32_t, write, 0x04)
    GUEST_ARRAY(uint32_t, ring, 0x08, ring_size)
    GUEST_FIELD(uint16_t, count, 0x74)
    GUEST_ARRAY(uint8_t, pool, 0x76, pool_size)
    GUEST_FIELD(uint32_t, state, 0xB8)
};

// Shapes, rotation and collision (the current piece at 0x8011FB70).
portrt::GuestFunction piece_block_cell;      // a0 block, a1 out {s8 column, s8 row}
portrt::GuestFunction piece_fits;            // a0 (the current piece is tested) -> v0 1 or 0
portrt::GuestFunction piece_can_move;        // a0 PieceRecord, a1 dx, a2 dy, a3 dr -> v0, piece unchanged
portrt::GuestFunction piece_try_move;        // as piece_can_move; keeps the move that fits
portrt::GuestFunction piece_store_cells;     // the four cells at +0x15
portrt::GuestFunction piece_write_to_board;  // the stored cells with the kind
portrt::GuestFunction piece_top_row;         // a0 PieceRecord -> v0 smallest stored row, at most 20
portrt::GuestFunction piece_cell_bounds;     // a0 PieceRecord, a1 out s16[4]
portrt::GuestFunction piece_cell_height;     // a0 PieceRecord -> v0 rows spanned

// Control.
portrt::GuestFunction piece_update;        // a0 PieceRecord, a1 steps -> v0 result
portrt::GuestFunction piece_apply_inputs;  // a0 PieceRecord
portrt::GuestFunction piece_shift_left, piece_shift_right;  // a0 PieceRecord
portrt::GuestFunction piece_rotate;        // a0 PieceRecord, a1 s8 direction
portrt::GuestFunction piece_fall_step;     // a0 PieceRecord -> v0 1 moved
portrt::GuestFunction piece_fall_advance;  // a0 PieceRecord
portrt::GuestFunction piece_at_rest;       // a0 PieceRecord -> v0
portrt::GuestFunction piece_hard_drop;     // a0 PieceRecord
portrt::GuestFunction piece_lock;          // the current piece

// Spawn, shadow and drawing.
portrt::GuestFunction piece_spawn;           // a0 kind
portrt::GuestFunction piece_spawn_position;  // a0 out {s16, s16}, a1 kind -> v0 a0
portrt::GuestFunction piece_spawn_pivot;     // a0 out {s16, s16}, a1 kind -> v0 a0
portrt::GuestFunction piece_spawn_angle;     // a0 kind -> v0 u16
portrt::GuestFunction piece_spawn_rotation;  // a0 kind -> v0 u8
portrt::GuestFunction piece_update_ghost;    // a0 PieceRecord, a1 frames
portrt::GuestFunction ghost_piece_init;      // a0 GhostPiece, a1 PieceShape, a2 enabled
portrt::GuestFunction ghost_piece_place;     // a0 GhostPiece, a1 position, a2 pivot (packed), a3 angle
portrt::GuestFunction ghost_piece_drop;      // a0 GhostPiece
portrt::GuestFunction ghost_piece_step;      // a0 GhostPiece, a1 frames
portrt::GuestFunction ghost_piece_draw;      // a0 GhostPiece
portrt::GuestFunction piece_draw;            // a0 PieceRecord

// Bag.
portrt::GuestFunction piece_bag_refill_pool;  // a0 PieceBag
portrt::GuestFunction piece_bag_top_up;       // a0 PieceBag
portrt::GuestFunction piece_bag_next;         // a0 PieceBag -> v0 kind
portrt::GuestFunction piece_bag_init;         // a0 PieceBag, a1 seed word (advanced in place)

}  // namespace game
