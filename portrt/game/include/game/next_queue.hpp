#pragma once
// Each player's next-piece queue: a ring of four previews filled from the
// piece bag, their slide paths from the split-screen layout, the slide that
// brings the next piece to the well, and the drawing of every preview with
// its shadow.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

namespace next_queue {
// The current player's NextQueue (CurrentPlayerContext).
inline constexpr uint32_t current = 0x8011FB80;
// Game data: the set-up positions of the two halves, the shadow colours and
// the spawn offset pair the slide aims at.
inline constexpr uint32_t piece_start = 0x800D0534, shadow_start = 0x800D0530;
inline constexpr uint32_t shadow_colours = 0x800D0008;
inline constexpr uint32_t spawn_offset = 0x800D0520;
// The assertion of a position outside the ring.
inline constexpr uint32_t position_expr = 0x800DD580, position_file = 0x800DD588, position_line = 231;
// Trace labels handed to the empty checkpoint routine around each draw.
inline constexpr uint32_t shadow_labels[2][2] = {{0x800DD4F0, 0x800DD50C}, {0x800DD51C, 0x800DD538}};
inline constexpr uint32_t piece_labels[2][2] = {{0x800DD54C, 0x800DD554}, {0x800DD564, 0x800DD56C}};
inline constexpr uint32_t slots = 4, slide_frames = 20;
inline constexpr uint8_t full_alpha = 255;
// The shadow half's opacity is two thirds of the piece half's.
inline constexpr uint32_t shadow_alpha_times = 170;
// What the queue reads of the split-screen layout's PreviewLayout: four rest
// points {s16 x, s16 y}, the far and near alphas (u8) and scales (u16).
namespace layout {
inline constexpr uint32_t points = 0, far_alpha = 16, near_alpha = 17, far_scale = 18, near_scale = 20;
}
}  // namespace next_queue

struct PreviewPath : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 14;
    GUEST_FIELD(int16_t, start_x, 0)
    GUEST_FIELD(int16_t, start_y, 2)
    GUEST_FIELD(int16_t, end_x, 4)
    GUEST_FIELD(int16_t, end_y, 6)
    GUEST_FIELD(uint8_t, start_alpha, 8)
    GUEST_FIELD(uint8_t, end_alpha, 9)
    GUEST_FIELD(uint16_t, start_scale, 10)
    GUEST_FIELD(uint16_t, end_scale, 12)
};

struct PreviewShadow : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 1296;
    static constexpr uint32_t graphic = 24;
    GUEST_FIELD(uint8_t, kind, 0)
    GUEST_FIELD(uint8_t, rotation, 1)
    GUEST_FIELD(int16_t, x, 2)
    GUEST_FIELD(int16_t, y, 4)
    GUEST_FIELD(int16_t, dx, 6)
    GUEST_FIELD(int16_t, dy, 8)
    GUEST_FIELD(int16_t, scale, 10)
    GUEST_FIELD(int16_t, scale_step, 12)
    GUEST_FIELD(int16_t, alpha, 14)
    GUEST_FIELD(int16_t, alpha_step, 16)
};

struct PreviewPiece : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 2600;
    static constexpr uint32_t graphic = 32, shadow = 1304;
    GUEST_FIELD(uint8_t, kind, 0)
    GUEST_FIELD(uint8_t, rotation, 1)
    GUEST_FIELD(int16_t, x, 2)
    GUEST_FIELD(int16_t, y, 4)
    GUEST_FIELD(int16_t, dx, 6)
    GUEST_FIELD(int16_t, dy, 8)
    GUEST_FIELD(int16_t, pivot_x, 10)
    GUEST_FIELD(int16_t, pivot_y, 12)
    GUEST_FIELD(int16_t, pivot_dx, 14)
    GUEST_FIELD(int16_t, pivot_dy, 16)
    GUEST_FIELD(int16_t, scale, 18)
    GUEST_FIELD(int16_t, scale_step, 20)
    GUEST_FIELD(int16_t, alpha, 22)
    GUEST_FIELD(int16_t, alpha_step, 24)
};

struct NextQueue : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x2920;
    static constexpr uint32_t piece_paths = 0x0002, shadow_paths = 0x003A, slot_array = 0x0078;
    GUEST_FIELD(uint8_t, sliding, 0x0000)
    GUEST_FIELD(uint8_t, ready, 0x0001)
    GUEST_FIELD(uint8_t, head, 0x2918)
    GUEST_FIELD(uint8_t, countdown, 0x2919)
    GUEST_FIELD(uint8_t, alpha, 0x291A)
    GUEST_FIELD(uint32_t, bag, 0x291C)
    uint32_t slot(uint32_t i) const { return at(slot_array + PreviewPiece::record_size * (i & 3)); }
    uint32_t piece_path(uint32_t c) const { return at(piece_paths + PreviewPath::record_size * c); }
    uint32_t shadow_path(uint32_t c) const { return at(shadow_paths + PreviewPath::record_size * c); }
    static NextQueue current(uint8_t* rdram) { return {rdram, read_u32(rdram, next_queue::current)}; }
};

portrt::GuestFunction next_queue_fill;           // a0 PieceBag
portrt::GuestFunction next_queue_set_layout;     // a0 PreviewLayout
portrt::GuestFunction next_queue_place;          // a0 NextQueue
portrt::GuestFunction next_queue_slide_start;    //
portrt::GuestFunction next_queue_update;         //
portrt::GuestFunction next_queue_slide_step;     //
portrt::GuestFunction next_queue_take;           // -> v0 kind
portrt::GuestFunction next_queue_refill_head;    //
portrt::GuestFunction next_queue_draw;           //
portrt::GuestFunction preview_set_kind;          // a0 PreviewPiece, a1 kind
portrt::GuestFunction preview_shadow_set_kind;   // a0 PreviewShadow, a1 kind
portrt::GuestFunction preview_start_path;        // a0 PreviewPiece, a1 piece path, a2 shadow path, a3 position
portrt::GuestFunction preview_shadow_start_path; // a0 PreviewShadow, a1 path
portrt::GuestFunction preview_step;              // a0 PreviewPiece
portrt::GuestFunction preview_shadow_step;       // a0 PreviewShadow
portrt::GuestFunction preview_draw;              // a0 PreviewPiece, a1 queue alpha
portrt::GuestFunction preview_shadow_draw;       // a0 PreviewShadow, a1 queue alpha

}  // namespace game
