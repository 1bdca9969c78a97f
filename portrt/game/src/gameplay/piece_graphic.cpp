// A piece as four block sprites: set-up from its shape, the rotated and
// scaled block offsets, the fit test on the board, copies, colours, the
// per-frame step and drawing; and the glow that pulses between two colour sets.

#include "game/piece_graphic.hpp"

#include "game/block_draw.hpp"

#include "game/board.hpp"
#include "game/piece.hpp"
#include "game/random.hpp"

namespace game {

namespace {

namespace pg = piece_graphic_data;

// Follows the global pointer afresh on each call, so a caller gets whichever transform is current
// at that moment.
uint32_t current_transform(const uint8_t* rdram) { return read_u32(rdram, pg::current_transform); }

// A pair is two adjacent s16, x first and y two bytes on. Both are read signed, so a place left of
// or above the origin stays negative in later comparisons.
int16_t pair_x(const uint8_t* rdram, uint32_t at) { return read_s16(rdram, at); }
int16_t pair_y(const uint8_t* rdram, uint32_t at) { return read_s16(rdram, at + 2); }

void graphic_set_colours(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceGraphic& g, uint32_t set) {
    for (uint32_t b = 0; b < pg::block_count; ++b) call(rdram, ctx, block_sprite_set_colours, g.sprite(b), set);
}

// Copies the colours themselves, so the glow holds its own sets and a later change to the source
// does not reach them.
void copy_set(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < pg::colour_set_size; i += 2) write_u16(rdram, to + i, read_u16(rdram, from + i));
}

// A fade of the glow's graphic toward one of its two sets.
void glow_fade(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceGlow& glow, uint32_t set, uint32_t frames) {
    call(rdram, ctx, piece_graphic_fade_to, glow.graphic(), glow.at(set), frames);
}

}  // namespace

// Position and pivot each arrive packed in one word, and the angle and alpha come from the stack.
// The shape is kept as an address, and its colours are given to the four sprites once they are
// initialised.
SKF_GAME_FUNCTION(piece_graphic_init, 0x800653E4, 0xCC) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    const uint32_t shape = arg_u32(ctx, 1), position = arg_u32(ctx, 2), pivot = arg_u32(ctx, 3);
    g.set_shape(shape);
    // The high half is x and the low half y, and the casts bring back the sign: 0xFFFF0080 gives x
    // = -1 and y = 128.
    g.set_x(static_cast<int16_t>(position >> 16));
    g.set_y(static_cast<int16_t>(position));
    g.set_pivot_x(static_cast<int16_t>(pivot >> 16));
    g.set_pivot_y(static_cast<int16_t>(pivot));
    g.set_angle(static_cast<uint16_t>(stack_arg_u32(rdram, ctx, 4)));
    g.set_alpha(static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 5)));
    for (uint32_t b = 0; b < pg::block_count; ++b) call(rdram, ctx, block_sprite_init, g.sprite(b));
    call(rdram, ctx, piece_graphic_set_colours, g.addr(), PieceShape{rdram, shape}.colours());
}

// Gives the distance from the pivot to the centre of block b, scaled by the current block size and
// turned by the graphic's angle. The graphic's own x and y are not added here.
SKF_GAME_FUNCTION(piece_graphic_block_offset, 0x80064CE0, 0x130) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    const uint32_t b = arg_u32(ctx, 1) & 0xFF, out = arg_u32(ctx, 2);
    const int32_t s = static_cast<int16_t>(call(rdram, ctx, sin_table_lookup, uint32_t{g.angle()}).v0);
    const int32_t c = static_cast<int16_t>(call(rdram, ctx, cos_table_lookup, uint32_t{g.angle()}).v0);
    const int32_t k = read_u16(rdram, current_transform(rdram) + pg::transform_block_size);
    const PieceShape shape{rdram, g.shape()};
    // One cell is 256 units, and the 128 moves from the block's corner to its centre. With pivot x
    // 384, column 1 gives 256 - 384 + 128 = 0, on the pivot, and column 2 gives 256, one cell to
    // the right.
    int32_t x = shape.block_column(b) * 256 - g.pivot_x() + 128;
    int32_t y = shape.block_row(b) * 256 - g.pivot_y() + 128;
    // A block size of 256 leaves the offset as it is, and 128 halves it. Scaling comes before the
    // turn, while x and y are still along the shape's own axes.
    x = (k * x) >> 8;
    y = (k * y) >> 8;
    // Sine and cosine carry 14 fraction bits, so 16384 stands for one. With s = 16384 and c = 0,
    // the offset (256, 0) becomes (0, 256).
    write_u16(rdram, out, static_cast<uint16_t>((c * x - s * y) >> 14));
    write_u16(rdram, out + 2, static_cast<uint16_t>((s * x + c * y) >> 14));
}

// The out pair first receives the offset and is then raised in place by the graphic's position.
// The result depends on the current transform's block size as well as on the graphic.
SKF_GAME_FUNCTION(piece_graphic_block_position, 0x80064E10, 0x144) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    const uint32_t b = arg_u32(ctx, 1) & 0xFF, out = arg_u32(ctx, 2);
    call(rdram, ctx, piece_graphic_block_offset, g.addr(), b, out);
    write_u16(rdram, out, static_cast<uint16_t>(pair_x(rdram, out) + g.x()));
    write_u16(rdram, out + 2, static_cast<uint16_t>(pair_y(rdram, out) + g.y()));
}

SKF_GAME_FUNCTION(piece_graphic_any_block_above, 0x80065154, 0x74) {
    const uint32_t g = arg_u32(ctx, 0);
    const int32_t line = static_cast<int16_t>(arg_u32(ctx, 1));
    GuestFrame frame(ctx, 8);
    for (uint32_t b = 0; b < pg::block_count; ++b) {
        call(rdram, ctx, piece_graphic_block_position, g, b, frame.addr(0));
        if (pair_y(rdram, frame.addr(0)) < line) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

// Tests the drawn position and angle, not the whole cells that piece_fits uses. The first block on
// an occupied area settles the answer as 0; ghost_piece_drop keeps falling only while it is
// exactly 1.
SKF_GAME_FUNCTION(piece_graphic_fits, 0x800651C8, 0x70) {
    const uint32_t g = arg_u32(ctx, 0);
    GuestFrame frame(ctx, 8);
    for (uint32_t b = 0; b < pg::block_count; ++b) {
        call(rdram, ctx, piece_graphic_block_position, g, b, frame.addr(0));
        const int32_t x = pair_x(rdram, frame.addr(0)), y = pair_y(rdram, frame.addr(0));
        if (call(rdram, ctx, board_area_is_free, x, y).v0 == 0) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 1);
}

// Advances each sprite by one update and takes no frame count, so a caller with several frames to
// cover must repeat it, as ghost_piece_step does.
SKF_GAME_FUNCTION(piece_graphic_step, 0x80064F54, 0x5C) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    for (uint32_t b = 0; b < pg::block_count; ++b) call(rdram, ctx, block_sprite_update, g.sprite(b));
}

// The game also hands pairs of trace labels to the empty checkpoint routine
// between these steps; they change nothing and are left out.
SKF_GAME_FUNCTION(piece_graphic_draw, 0x80064FB0, 0x1A4) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    const uint32_t transform = current_transform(rdram);
    GuestFrame frame(ctx, 0x18);
    const uint32_t pose = frame.addr(0);
    call(rdram, ctx, block_set_alpha, uint32_t{g.alpha()});
    call(rdram, ctx, block_batch_begin, transform);
    call(rdram, ctx, block_place_mode_set, pg::place_rotated);

    // The pose is scratch memory, so every halfword is cleared before the few fields used here are
    // filled in.
    for (uint32_t off = 0; off < block_pose::size; off += 2) write_u16(rdram, pose + off, 0);
    write_u16(rdram, pose + block_pose::x, static_cast<uint16_t>(g.x()));
    write_u16(rdram, pose + block_pose::y, static_cast<uint16_t>(g.y()));
    const uint16_t angle = g.angle();
    // A quarter turn is 0x4000. An angle of 0x5000 puts 0x1000 in the pose and leaves 0x4000 in
    // the graphic for the offsets.
    write_u16(rdram, pose + block_pose::angle, static_cast<uint16_t>(angle & 0x3FFF));
    // The offsets turn by whole quarter turns; the quad turns by the rest.
    g.set_angle(static_cast<uint16_t>(angle & 0xC000));
    for (uint32_t b = 0; b < pg::block_count; ++b) {
        // The offset routine reads the angle from the graphic itself, which is why the stored
        // angle was cut down first. It writes both halves of the pair straight into the pose.
        call(rdram, ctx, piece_graphic_block_offset, g.addr(), b, pose + block_pose::offset_x);
        const uint32_t sprite = g.sprite(b);
        // The bit is set again for each block on every draw, as nothing here tracks whether the
        // pose has changed. The other flags are kept.
        write_u8(rdram, sprite + pg::sprite_flags,
                 static_cast<uint8_t>(read_u8(rdram, sprite + pg::sprite_flags) | pg::sprite_rebuild));
        call(rdram, ctx, block_sprite_draw, sprite, pose);
    }
    // Without this the part of the turn below a quarter would be lost to the next draw and to the
    // fit test.
    g.set_angle(angle);
    call(rdram, ctx, block_batch_end, transform);
}

SKF_GAME_FUNCTION(piece_graphic_copy, 0x80065238, 0xAC) {
    const PieceGraphic to{rdram, arg_u32(ctx, 0)}, from{rdram, arg_u32(ctx, 1)};
    call(rdram, ctx, piece_graphic_copy_placement, to.addr(), from.addr());
    to.set_shape(from.shape());
    to.set_alpha(from.alpha());
    for (uint32_t b = 0; b < pg::block_count; ++b)
        call(rdram, ctx, block_sprite_copy, to.sprite(b), from.sprite(b));
}

// Shape, alpha and sprites are left alone, so the target keeps its own look and only moves to the
// other's place.
SKF_GAME_FUNCTION(piece_graphic_copy_placement, 0x800652E4, 0x38) {
    const PieceGraphic to{rdram, arg_u32(ctx, 0)}, from{rdram, arg_u32(ctx, 1)};
    to.set_angle(from.angle());
    to.set_pivot_x(from.pivot_x());
    to.set_pivot_y(from.pivot_y());
    to.set_x(from.x());
    to.set_y(from.y());
}

SKF_GAME_FUNCTION(piece_graphic_set_colours, 0x8006531C, 0x60) {
    graphic_set_colours(rdram, ctx, PieceGraphic{rdram, arg_u32(ctx, 0)}, arg_u32(ctx, 1));
}

// All four sprites get the same set and frame count, so they fade in step; piece_glow_step relies
// on that when it looks at sprite 0 alone.
SKF_GAME_FUNCTION(piece_graphic_fade_to, 0x8006537C, 0x68) {
    const PieceGraphic g{rdram, arg_u32(ctx, 0)};
    const uint32_t set = arg_u32(ctx, 1), frames = arg_u32(ctx, 2);
    for (uint32_t b = 0; b < pg::block_count; ++b)
        call(rdram, ctx, block_sprite_fade_colours, g.sprite(b), set, frames);
}

// The graphic must already have its shape, because the base colours are read through it. The phase
// is not set here: piece_glow_step does nothing until piece_glow_on has set it.
SKF_GAME_FUNCTION(piece_glow_init, 0x8006553C, 0x88) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    const PieceGraphic g{rdram, arg_u32(ctx, 1)};
    glow.set_on(0);
    glow.set_graphic(g.addr());
    copy_set(rdram, glow.at(PieceGlow::highlight), pg::default_highlight);
    copy_set(rdram, glow.at(PieceGlow::base), PieceShape{rdram, g.shape()}.colours());
}

// Must follow piece_glow_init, which would otherwise put the default highlight back over this one.
SKF_GAME_FUNCTION(piece_glow_set_highlight, 0x800656CC, 0x44) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    copy_set(rdram, glow.at(PieceGlow::highlight), arg_u32(ctx, 1));
}

// Does nothing when already on, so piece_update_ghost can ask for it on each update without
// restarting the fade.
SKF_GAME_FUNCTION(piece_glow_on, 0x80065620, 0x5C) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    if (glow.on() != 0) return;
    glow.set_on(1);
    glow.set_phase(1);
    glow_fade(rdram, ctx, glow, PieceGlow::highlight, pg::glow_swing_frames);
}

SKF_GAME_FUNCTION(piece_glow_off, 0x8006567C, 0x50) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    if (glow.on() == 0) return;
    glow.set_on(0);
    glow_fade(rdram, ctx, glow, PieceGlow::base, pg::glow_off_frames);
}

// The phase names the set the graphic is fading toward: 1 for the highlight, 0 for the base. Each
// call turns the fade around.
SKF_GAME_FUNCTION(piece_glow_toggle, 0x800654B0, 0x8C) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    switch (glow.phase()) {
        case 1:
            glow.set_phase(0);
            glow_fade(rdram, ctx, glow, PieceGlow::base, pg::glow_swing_frames);
            break;
        case 0:
            glow.set_phase(1);
            glow_fade(rdram, ctx, glow, PieceGlow::highlight, pg::glow_swing_frames);
            break;
        default: break;
    }
}

SKF_GAME_FUNCTION(piece_glow_step, 0x800655C4, 0x5C) {
    const PieceGlow glow{rdram, arg_u32(ctx, 0)};
    if (glow.on() == 0) return;
    const PieceGraphic g{rdram, glow.graphic()};
    // A swing still in progress is left to finish; the glow turns around only once the fade count
    // has run out.
    if (read_u8(rdram, g.sprite(0) + pg::sprite_fade_frames) != 0) return;
    call(rdram, ctx, piece_glow_toggle, glow.addr());
}

}  // namespace game
