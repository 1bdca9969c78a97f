// The next-piece queue: four previews in a ring, filled and refilled from the
// player's bag, each sliding along its path toward the place in front of it
// (the head toward the falling piece's start), and drawn with a shadow.

#include "game/next_queue.hpp"

#include "game/block_draw.hpp"
#include "game/boot.hpp"
#include "game/piece.hpp"
#include "game/piece_graphic.hpp"
#include "game/screen_flow.hpp"

namespace game {

namespace {

namespace nq = next_queue;

// Runs the queue of upcoming pieces as a ring of four slots with a movable head. A layout is
// turned into one path per position for pieces and shadows, next_queue_place puts every slot at
// the start of its path and works out its steps, and the slide then adds those steps once per
// update. Taking a piece refills the head slot from the bag, moves the head on and places all
// slots again. So the layout must be set before the first fill, and a slide should finish before
// the next take, or the pieces jump. This constant is signed so that steps toward smaller values
// divide correctly.
constexpr int32_t slide = static_cast<int32_t>(nq::slide_frames);

// Two s16 that lie next to each other in guest memory, as one argument word.
uint32_t pair_word(const uint8_t* rdram, uint32_t at) { return piece::pack(read_s16(rdram, at), read_s16(rdram, at + 2)); }

uint32_t shape_of(const uint8_t* rdram, uint32_t kind) { return PieceShape::of_kind(rdram, kind); }

// The per-frame step of a path, truncated toward zero.
int16_t step_of(int32_t from, int32_t to) { return static_cast<int16_t>((to - from) / slide); }

// Opacity of a half: its own (12.4) when the queue is opaque, else scaled.
uint8_t drawn_alpha(uint32_t queue_alpha, int16_t alpha) {
    // Dropping four bits turns 4080 into 255. The scaled form below divides by 4096, so 255 times
    // 4080 would give only 254; the separate branch keeps an opaque queue fully opaque.
    if (queue_alpha == nq::full_alpha) return static_cast<uint8_t>(alpha >> 4);
    return static_cast<uint8_t>((static_cast<int32_t>(queue_alpha) * alpha) >> 12);
}

// Only the two ends of a path are stored. The steps are derived when a slot is placed on it, so a
// changed path has no effect on a slot until the next next_queue_place.
void write_path(const PreviewPath& path, int16_t sx, int16_t sy, int16_t ex, int16_t ey, uint32_t start_alpha,
                uint32_t end_alpha, uint32_t start_scale, uint32_t end_scale) {
    path.set_start_x(sx);
    path.set_start_y(sy);
    path.set_end_x(ex);
    path.set_end_y(ey);
    path.set_start_alpha(static_cast<uint8_t>(start_alpha));
    path.set_end_alpha(static_cast<uint8_t>(end_alpha));
    path.set_start_scale(static_cast<uint16_t>(start_scale));
    path.set_end_scale(static_cast<uint16_t>(end_scale));
}

}  // namespace

SKF_GAME_FUNCTION(next_queue_fill, 0x80068F10, 0xCC) {
    const NextQueue q = NextQueue::current(rdram);
    const uint32_t bag = arg_u32(ctx, 0);
    q.set_head(0);
    // The bag's address is kept because later refills get no argument and draw from it.
    q.set_bag(bag);
    for (uint32_t i = 0; i < nq::slots; ++i) {
        const uint32_t kind = call(rdram, ctx, piece_bag_next, bag).v0 & 0xFF;
        call(rdram, ctx, preview_set_kind, q.slot(q.head()), kind);
        // The head walks 0, 1, 2, 3 and back to 0, so the first piece drawn ends up at the head.
        // Placing has to wait until then, since it needs both the final head and the kind in every
        // slot.
        q.set_head(static_cast<uint8_t>((q.head() + 1) & 3));
    }
    call(rdram, ctx, next_queue_place, q.addr());
    q.set_alpha(nq::full_alpha);
}

SKF_GAME_FUNCTION(next_queue_set_layout, 0x80068B7C, 0x394) {
    namespace ly = nq::layout;
    const NextQueue q = NextQueue::current(rdram);
    const uint32_t l = arg_u32(ctx, 0);
    int16_t px[4], py[4];
    for (uint32_t k = 0; k < 4; ++k) {
        // The points are pairs of s16 four bytes apart, so point 2 is read at offsets 8 and 10.
        // Point 0 belongs to the head and point 3 to the last position.
        px[k] = read_s16(rdram, l + ly::points + 4 * k);
        py[k] = read_s16(rdram, l + ly::points + 4 * k + 2);
    }
    const uint32_t a2 = read_u8(rdram, l + ly::far_alpha), a0 = read_u8(rdram, l + ly::near_alpha);
    const uint32_t s2 = read_u16(rdram, l + ly::far_scale), s0 = read_u16(rdram, l + ly::near_scale);
    // The middle position lies halfway between near and far, rounded down: alphas 255 and 100 give
    // 177.
    const uint32_t a1 = (a0 + a2) >> 1, s1 = (s0 + s2) >> 1;
    auto shade = [](uint32_t a) { return (a * nq::shadow_alpha_times) >> 8; };

    // The head's piece path keeps its end: the slide aims at the well instead.
    const PreviewPath head{rdram, q.piece_path(0)};
    // The end position is written back unchanged. During the slide the head grows to 256, the size
    // next_queue_draw restores for ordinary blocks.
    write_path(head, px[0], py[0], head.end_x(), head.end_y(), a0, nq::full_alpha, s0, 256);
    // Each path ends with the point, alpha and scale at which the path in front of it starts. A
    // finished slide therefore meets the next placement without a visible jump.
    write_path({rdram, q.piece_path(1)}, px[1], py[1], px[0], py[0], a1, a0, s1, s0);
    write_path({rdram, q.piece_path(2)}, px[2], py[2], px[1], py[1], a2, a1, s2, s1);
    // The last position fades in from nothing at constant size, which hides a newly drawn piece
    // appearing there.
    write_path({rdram, q.piece_path(3)}, px[3], py[3], px[2], py[2], 0, a2, s2, s2);
    // The head's shadow stays where it is and fades out while its piece leaves for the well.
    write_path({rdram, q.shadow_path(0)}, px[0], py[0], px[0], py[0], shade(a0), 0, s0, s0);
    write_path({rdram, q.shadow_path(1)}, px[1], py[1], px[0], py[0], shade(a1), shade(a0), s1, s0);
    write_path({rdram, q.shadow_path(2)}, px[2], py[2], px[1], py[1], shade(a2), shade(a1), s2, s1);
    write_path({rdram, q.shadow_path(3)}, px[3], py[3], px[2], py[2], 0, shade(a2), s2, s2);
}

SKF_GAME_FUNCTION(next_queue_place, 0x800689C4, 0xC0) {
    const NextQueue q{rdram, arg_u32(ctx, 0)};
    // Paths go by distance from the head and not by slot index, so a slot changes path each time
    // the head moves.
    for (uint32_t c = 0; c < nq::slots; ++c)
        call(rdram, ctx, preview_start_path, q.slot(q.head() + c), q.piece_path(c), q.shadow_path(c), c);
}

// Only starts the countdown. The steps used are those of the last next_queue_place, and the ready
// flag keeps its old value until the first slide step.
SKF_GAME_FUNCTION(next_queue_slide_start, 0x800688E0, 0x24) {
    const NextQueue q = NextQueue::current(rdram);
    q.set_sliding(1);
    q.set_countdown(static_cast<uint8_t>(nq::slide_frames));
}

SKF_GAME_FUNCTION(next_queue_update, 0x80068904, 0x3C) {
    if (NextQueue::current(rdram).sliding() == 1) call(rdram, ctx, next_queue_slide_step);
}

SKF_GAME_FUNCTION(next_queue_slide_step, 0x8006883C, 0xA4) {
    const NextQueue q = NextQueue::current(rdram);
    for (uint32_t i = 0; i < nq::slots; ++i) call(rdram, ctx, preview_step, q.slot(i));
    q.set_countdown(static_cast<uint8_t>(q.countdown() - 1));
    // The queue becomes ready in the same step that makes the last move, so the slots are stepped
    // exactly slide_frames times.
    if (q.countdown() == 0) {
        q.set_ready(1);
        q.set_sliding(0);
    } else {
        q.set_ready(0);
    }
}

SKF_GAME_FUNCTION(next_queue_take, 0x80068B18, 0x64) {
    const NextQueue q = NextQueue::current(rdram);
    // The kind must be read before the refill, which overwrites this slot with a new piece.
    const uint8_t kind = PreviewPiece{rdram, q.slot(q.head())}.kind();
    call(rdram, ctx, next_queue_refill_head);
    set_result(ctx, kind);
}

SKF_GAME_FUNCTION(next_queue_refill_head, 0x80068A84, 0x94) {
    const NextQueue q = NextQueue::current(rdram);
    const uint32_t kind = call(rdram, ctx, piece_bag_next, q.bag()).v0 & 0xFF;
    call(rdram, ctx, preview_set_kind, q.slot(q.head()), kind);
    // Moving the head on makes the slot just refilled the last in line: with the head at 1, slot 1
    // gets the new piece, the head becomes 2 and slot 1 is now at position 3. Placing before this
    // would give every slot the wrong path.
    q.set_head(static_cast<uint8_t>((q.head() + 1) & 3));
    call(rdram, ctx, next_queue_place, q.addr());
}

SKF_GAME_FUNCTION(next_queue_draw, 0x80068940, 0x84) {
    const NextQueue q = NextQueue::current(rdram);
    for (uint32_t i = 0; i < nq::slots; ++i) call(rdram, ctx, preview_draw, q.slot(i), uint32_t{q.alpha()});
    // The previews leave their own size and alpha in the shared block drawing state, so both are
    // put back for whatever is drawn next.
    call(rdram, ctx, block_transform_set_size, 256u);
    call(rdram, ctx, block_set_alpha, uint32_t{nq::full_alpha});
}

SKF_GAME_FUNCTION(preview_set_kind, 0x8006832C, 0xB8) {
    const PreviewPiece slot{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1) & 0xFF;
    const PieceShape shape{rdram, shape_of(rdram, kind)};
    slot.set_kind(static_cast<uint8_t>(kind));
    slot.set_rotation(shape.initial_rotation());
    // The rotation becomes a 16-bit angle by a shift of 14, so rotation 3 gives 49152, three
    // quarters of 65536. The start position passed here does not last, because preview_draw writes
    // position and pivot before each drawing.
    call(rdram, ctx, piece_graphic_init, slot.at(PreviewPiece::graphic), shape.addr(), pair_word(rdram, nq::piece_start),
         pair_word(rdram, shape.at(PieceShape::box_pivot_x_offset)),
         static_cast<uint32_t>(static_cast<uint16_t>(shape.initial_rotation() << 14)), 0u);
    call(rdram, ctx, preview_shadow_set_kind, slot.at(PreviewPiece::shadow), kind);
}

SKF_GAME_FUNCTION(preview_shadow_set_kind, 0x800680A0, 0xB8) {
    const PreviewShadow shadow{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1) & 0xFF;
    const PieceShape shape{rdram, shape_of(rdram, kind)};
    shadow.set_kind(static_cast<uint8_t>(kind));
    shadow.set_rotation(shape.initial_rotation());
    const uint32_t graphic = shadow.at(PreviewShadow::graphic);
    // Unlike the piece half, the shadow keeps the pivot given here, as its drawing code sets only
    // position and alpha.
    call(rdram, ctx, piece_graphic_init, graphic, shape.addr(), pair_word(rdram, nq::shadow_start),
         pair_word(rdram, shape.at(PieceShape::box_pivot_x_offset)),
         static_cast<uint32_t>(static_cast<uint16_t>(shape.initial_rotation() << 14)), 0u);
    // Comes after the init so that the shadow colours are the ones left in the graphic.
    call(rdram, ctx, piece_graphic_set_colours, graphic, nq::shadow_colours);
}

// Needs the slot's kind to be set already, because the shape supplies the pivot and, for the head,
// the target. A position above 3 is reported and leaves the slot as it was.
SKF_GAME_FUNCTION(preview_start_path, 0x800685AC, 0x290) {
    const PreviewPiece slot{rdram, arg_u32(ctx, 0)};
    const PreviewPath path{rdram, arg_u32(ctx, 1)};
    const uint32_t shadow_path = arg_u32(ctx, 2), position = arg_u32(ctx, 3) & 0xFF;
    const PieceShape shape{rdram, shape_of(rdram, slot.kind())};
    if (position > 3) {
        call(rdram, ctx, assert_report, nq::position_expr, nq::position_file, nq::position_line);
        return;
    }
    slot.set_x(path.start_x());
    slot.set_y(path.start_y());
    slot.set_pivot_x(shape.box_pivot_x());
    slot.set_pivot_y(shape.box_pivot_y());
    if (position == 0) {
        // The head slides to where the falling piece of its kind starts, its
        // pivot to the pivot that piece is drawn with.
        const int32_t tx = shape.spawn_column() * 256 + read_s16(rdram, nq::spawn_offset);
        const int32_t ty = shape.spawn_row() * 256 + read_s16(rdram, nq::spawn_offset + 2);
        const uint32_t r = shape.initial_rotation();
        // A cell is 256 units and the added 128 points at its centre, so pivot column 1 gives 384.
        const int32_t qx = shape.pivot_column(r) * 256 + 128, qy = shape.pivot_row(r) * 256 + 128;
        // Division drops the remainder, so a slide can end short of its target by less than
        // slide_frames units. The error does not build up, since the next placement starts from
        // the exact point.
        slot.set_dx(step_of(slot.x(), tx));
        slot.set_dy(step_of(slot.y(), ty));
        slot.set_pivot_dx(step_of(slot.pivot_x(), qx));
        slot.set_pivot_dy(step_of(slot.pivot_y(), qy));
    } else {
        slot.set_dx(step_of(path.start_x(), path.end_x()));
        slot.set_dy(step_of(path.start_y(), path.end_y()));
        // Behind the head a piece only travels, so its pivot stays at the box pivot set above.
        slot.set_pivot_dx(0);
        slot.set_pivot_dy(0);
    }
    // Alpha carries four fraction bits, so 255 is held as 4080. Without them a change smaller than
    // slide_frames would give a step of zero and no fade at all.
    slot.set_alpha(static_cast<int16_t>(path.start_alpha() << 4));
    slot.set_alpha_step(step_of(path.start_alpha() * 16, path.end_alpha() * 16));
    slot.set_scale(static_cast<int16_t>(path.start_scale()));
    slot.set_scale_step(step_of(path.start_scale(), path.end_scale()));
    call(rdram, ctx, preview_shadow_start_path, slot.at(PreviewPiece::shadow), shadow_path);
}

// The shadow follows its own path at every position, the head included, and has no pivot movement.
SKF_GAME_FUNCTION(preview_shadow_start_path, 0x80068158, 0xAC) {
    const PreviewShadow shadow{rdram, arg_u32(ctx, 0)};
    const PreviewPath path{rdram, arg_u32(ctx, 1)};
    shadow.set_x(path.start_x());
    shadow.set_y(path.start_y());
    shadow.set_dx(step_of(path.start_x(), path.end_x()));
    shadow.set_dy(step_of(path.start_y(), path.end_y()));
    shadow.set_alpha(static_cast<int16_t>(path.start_alpha() << 4));
    shadow.set_alpha_step(step_of(path.start_alpha() * 16, path.end_alpha() * 16));
    shadow.set_scale(static_cast<int16_t>(path.start_scale()));
    shadow.set_scale_step(step_of(path.start_scale(), path.end_scale()));
}

// Nothing stops at the target here; the queue's countdown alone limits how often the steps are
// added.
SKF_GAME_FUNCTION(preview_step, 0x800684E0, 0xCC) {
    const PreviewPiece slot{rdram, arg_u32(ctx, 0)};
    slot.set_x(static_cast<int16_t>(slot.x() + slot.dx()));
    slot.set_y(static_cast<int16_t>(slot.y() + slot.dy()));
    slot.set_pivot_x(static_cast<int16_t>(slot.pivot_x() + slot.pivot_dx()));
    slot.set_pivot_y(static_cast<int16_t>(slot.pivot_y() + slot.pivot_dy()));
    slot.set_alpha(static_cast<int16_t>(slot.alpha() + slot.alpha_step()));
    slot.set_scale(static_cast<int16_t>(slot.scale() + slot.scale_step()));
    call(rdram, ctx, preview_shadow_step, slot.at(PreviewPiece::shadow));
}

SKF_GAME_FUNCTION(preview_shadow_step, 0x80068204, 0x44) {
    const PreviewShadow shadow{rdram, arg_u32(ctx, 0)};
    shadow.set_x(static_cast<int16_t>(shadow.x() + shadow.dx()));
    shadow.set_y(static_cast<int16_t>(shadow.y() + shadow.dy()));
    shadow.set_scale(static_cast<int16_t>(shadow.scale() + shadow.scale_step()));
    shadow.set_alpha(static_cast<int16_t>(shadow.alpha() + shadow.alpha_step()));
}

SKF_GAME_FUNCTION(preview_draw, 0x800683E4, 0xFC) {
    const PreviewPiece slot{rdram, arg_u32(ctx, 0)};
    const uint32_t queue_alpha = arg_u32(ctx, 1) & 0xFF;
    // The shadow is drawn first so that the piece covers it.
    call(rdram, ctx, preview_shadow_draw, slot.at(PreviewPiece::shadow), queue_alpha);
    const PieceGraphic g{rdram, slot.at(PreviewPiece::graphic)};
    // Stepping changes only the slot, so its values have to be copied into the graphic before each
    // drawing.
    g.set_x(slot.x());
    g.set_y(slot.y());
    g.set_pivot_x(slot.pivot_x());
    g.set_pivot_y(slot.pivot_y());
    g.set_alpha(drawn_alpha(queue_alpha, slot.alpha()));
    // Must follow the shadow's drawing, which sets its own size in the same shared state. The cast
    // to 16 unsigned bits keeps a sign from spreading into the argument word.
    call(rdram, ctx, block_transform_set_size, static_cast<uint32_t>(static_cast<uint16_t>(slot.scale())));
    call(rdram, ctx, debug_checkpoint, nq::piece_labels[0][0], nq::piece_labels[0][1]);
    call(rdram, ctx, piece_graphic_draw, g.addr());
    call(rdram, ctx, debug_checkpoint, nq::piece_labels[1][0], nq::piece_labels[1][1]);
}

SKF_GAME_FUNCTION(preview_shadow_draw, 0x80068248, 0xE4) {
    const PreviewShadow shadow{rdram, arg_u32(ctx, 0)};
    const uint32_t queue_alpha = arg_u32(ctx, 1) & 0xFF;
    const PieceGraphic g{rdram, shadow.at(PreviewShadow::graphic)};
    // Half a block down and to the right of the piece half.
    g.set_x(static_cast<int16_t>(shadow.x() + 128));
    g.set_y(static_cast<int16_t>(shadow.y() + 128));
    // The shadow's alpha was already reduced when its path was made, so the queue's alpha applies
    // on top of that.
    g.set_alpha(drawn_alpha(queue_alpha, shadow.alpha()));
    call(rdram, ctx, block_transform_set_size, static_cast<uint32_t>(static_cast<uint16_t>(shadow.scale())));
    call(rdram, ctx, debug_checkpoint, nq::shadow_labels[0][0], nq::shadow_labels[0][1]);
    call(rdram, ctx, piece_graphic_draw, g.addr());
    call(rdram, ctx, debug_checkpoint, nq::shadow_labels[1][0], nq::shadow_labels[1][1]);
}

}  // namespace game
