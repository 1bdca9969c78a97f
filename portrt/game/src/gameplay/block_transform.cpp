// The player's BlockTransform from grid to screen, the two placement routines
// that fill BlockQuad, and the batch, texture-load and render-state commands
// every block draw emits.

#include <cmath>
#include <cstdint>

#include "game/block_draw.hpp"
#include "game/display_list.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace bd = block_draw;

// The setters, the update and the placements work on whichever transform this pointer names at the
// time of the call.
BlockTransform current(uint8_t* rdram) { return {rdram, read_u32(rdram, bd::current_transform)}; }
DisplayListWriter display_list(uint8_t* rdram) { return {rdram, frame_state::frame_dl_write_ptr}; }

// Grid point to screen: (g * scale >> 14) + screen pivot, kept as s16.
int16_t to_screen(int32_t grid_from_pivot, uint16_t scale, int16_t screen_pivot) {
    // With a scale of 4096, a point 40 grid units from the pivot lands 10 screen units from it (40
    // * 4096 >> 14). The shift rounds down, also for negative distances.
    return static_cast<int16_t>(((grid_from_pivot * static_cast<int32_t>(scale)) >> 14) + screen_pivot);
}

void set_corner_grid(uint8_t* rdram, uint32_t k, int32_t x, int32_t y) {
    write_u16(rdram, bd::corner(k) + bd::corner_grid, static_cast<uint16_t>(x));
    write_u16(rdram, bd::corner(k) + bd::corner_grid + 2, static_cast<uint16_t>(y));
}
void set_corner_screen(uint8_t* rdram, uint32_t k, int32_t x, int32_t y) {
    write_u16(rdram, bd::corner(k) + bd::corner_screen, static_cast<uint16_t>(x));
    write_u16(rdram, bd::corner(k) + bd::corner_screen + 2, static_cast<uint16_t>(y));
}

// The console's truncating float-to-word conversion: out of range gives the
// invalid-operation result instead of undefined host behaviour.
int32_t truncate_word(float value) {
    // The test is written as a negated range so that NaN, which fails both comparisons, also takes
    // the early return.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return 0x7FFFFFFF;
    return static_cast<int32_t>(value);
}

// tile_used keeps the descriptor just loaded for the draw that follows. Starting from 0, the XOR
// alternates 0 and 2, which leaves the odd one after each free for a second texture.
void tile_descriptor_advance(uint8_t* rdram) {
    const uint8_t next = read_u8(rdram, bd::tile_next);
    write_u8(rdram, bd::tile_used, next);
    write_u8(rdram, bd::tile_next, static_cast<uint8_t>(next ^ 2));
}
}  // namespace

// The vertices are written to the transform passed in, but the setters go through the current
// pointer, so that pointer must already name the same transform.
SKF_GAME_FUNCTION(block_transform_init, 0x80070D40, 0x180) {
    const uint32_t t = arg_u32(ctx, 0);
    write_u32(rdram, bd::warp, arg_u32(ctx, 1));
    for (uint32_t v = 0; v < 4; ++v) {
        const uint32_t at = t + BlockTransform::vertices_offset + BlockTransform::vertex_size * v;
        for (uint32_t b = 0; b < BlockTransform::vertex_size; b += 4) write_u32(rdram, at + b, 0);
        // Bit 0 of the index selects the far s and bit 1 the far t. This is the order of the
        // placed corners: upper left, upper right, lower left, lower right.
        write_u16(rdram, at + BlockTransform::vertex_s, (v & 1) ? 0x380 : 0);
        write_u16(rdram, at + BlockTransform::vertex_t, (v & 2) ? 0x380 : 0);
    }
    // Between them these four setters raise the scale, pivot, position and size bits, so the
    // update at the end recomputes the whole set of derived values.
    call(rdram, ctx, block_transform_set_scale, 256u);
    call(rdram, ctx, block_transform_set_origin, 0x500u, 0xA00u);
    call(rdram, ctx, block_transform_set_offset, 0u, 0u);
    call(rdram, ctx, block_transform_set_size, 256u);
    call(rdram, ctx, block_place_mode_set, 0u);
    call(rdram, ctx, block_set_alpha, 255u);
    call(rdram, ctx, block_transform_update);
}

// Like the other setters, this stores the input and raises a dirty bit; derived values keep their
// old state until block_transform_update runs.
SKF_GAME_FUNCTION(block_transform_set_scale, 0x80070C40, 0x30) {
    BlockTransform t = current(rdram);
    t.set_scale(static_cast<uint16_t>(arg_u32(ctx, 0)));
    t.set_dirty(t.dirty() | BlockTransform::dirty_scale);
}

// The new origin waits in the pending fields. Placements made before the next update thus still
// use a pivot and a screen pivot that belong together.
SKF_GAME_FUNCTION(block_transform_set_origin, 0x80070C70, 0x48) {
    BlockTransform t = current(rdram);
    t.set_pending_pivot_x(static_cast<int16_t>(arg_u32(ctx, 0)));
    t.set_pending_pivot_y(static_cast<int16_t>(arg_u32(ctx, 1)));
    t.set_dirty(t.dirty() | BlockTransform::dirty_pivot);
}

SKF_GAME_FUNCTION(block_transform_set_offset, 0x80070CB8, 0x48) {
    BlockTransform t = current(rdram);
    t.set_position_x(static_cast<int16_t>(arg_u32(ctx, 0)));
    t.set_position_y(static_cast<int16_t>(arg_u32(ctx, 1)));
    t.set_dirty(t.dirty() | BlockTransform::dirty_position);
}

SKF_GAME_FUNCTION(block_transform_set_size, 0x80070D00, 0x30) {
    BlockTransform t = current(rdram);
    t.set_block_size(static_cast<uint16_t>(arg_u32(ctx, 0)));
    t.set_dirty(t.dirty() | BlockTransform::dirty_size);
}

SKF_GAME_FUNCTION(block_transform_update, 0x80070A34, 0x20C) {
    BlockTransform t = current(rdram);
    const uint8_t dirty = t.dirty();
    // The pending pivot has to be taken over before the screen pivot is computed from it below.
    if (dirty & BlockTransform::dirty_pivot) {
        t.set_pivot_x(t.pending_pivot_x());
        t.set_pivot_y(t.pending_pivot_y());
    }
    const int32_t scale = t.scale();
    if (dirty & (BlockTransform::dirty_scale | BlockTransform::dirty_position | BlockTransform::dirty_pivot)) {
        // With scale 256, pivot 0x500 and position 0 this gives 20 + 0 + 2 = 22. The last term
        // equals the half side that block_place_rect subtracts, so a block centred on the pivot
        // has its left edge at 20.
        t.set_screen_pivot_x(static_cast<int16_t>(((scale * t.pivot_x()) >> 14) + t.position_x() + (scale >> 7)));
        t.set_screen_pivot_y(static_cast<int16_t>(((scale * t.pivot_y()) >> 14) + t.position_y() + (scale >> 7)));
    }
    if (dirty & BlockTransform::dirty_scale) {
        // This is 2^24 / scale, rounded to nearest by the added half. It undoes to_screen in
        // screen_to_grid: scale 4096 gives an inverse of 4096.
        const float inverse = 16777216.0f / static_cast<float>(scale) + 0.5f;
        t.set_inverse_scale(static_cast<uint16_t>(truncate_word(inverse)));
    }
    if (dirty & (BlockTransform::dirty_scale | BlockTransform::dirty_size)) {
        t.set_half_size(static_cast<uint16_t>(t.block_size() >> 1));
        // A larger block on screen gets a smaller texture step. Size 256 at scale 256 gives q =
        // 256 and a step of 0x200000 / 256 = 8192; size 256 at scale 512 gives 4096.
        const uint32_t q = (static_cast<uint32_t>(t.block_size()) * static_cast<uint32_t>(scale)) >> 8;
        // q is zero when size times scale is below 256, and the next line divides by it.
        if (q == 0) portrt::do_break(0x80070A34);
        const uint32_t step = 0x200000u / q;
        t.set_step_x(static_cast<int16_t>(step));
        t.set_step_y(static_cast<int16_t>(step));
    }
    // Cleared last, once the blocks above have used the bits; a further update with no setter call
    // in between recomputes nothing.
    t.set_dirty(0);
}

// block_sprite_draw calls through the stored address, so the mode applies to later draws without a
// test per block. Values other than 0 and 1 select the third routine.
SKF_GAME_FUNCTION(block_place_mode_set, 0x8007116C, 0x74) {
    const uint8_t mode = static_cast<uint8_t>(arg_u32(ctx, 0));
    current(rdram).set_place_mode(mode);
    write_u32(rdram, bd::place_fn,
              mode == 0   ? bd::place_rect_address
              : mode == 1 ? bd::place_rotated_address
                          : bd::place_none_address);
}

SKF_GAME_FUNCTION(block_set_alpha, 0x80070D30, 0x10) { write_u8(rdram, bd::alpha, static_cast<uint8_t>(arg_u32(ctx, 0))); }

// Places an upright block: the offset is simply added to the position and the pose's angle is not
// read.
SKF_GAME_FUNCTION(block_place_rect, 0x8006F39C, 0x118) {
    const BlockTransform t = current(rdram);
    const BlockPose p{rdram, arg_u32(ctx, 0)};
    write_u8(rdram, bd::quad_mode, bd::quad_rect);
    write_u16(rdram, bd::rect_step_x, static_cast<uint16_t>(t.step_x()));
    write_u16(rdram, bd::rect_step_y, static_cast<uint16_t>(t.step_y()));
    const int32_t gx = p.offset_x() + p.x() - t.pivot_x();
    const int32_t gy = p.offset_y() + p.y() - t.pivot_y();
    const int32_t h = t.half_size();
    // The corner order must match the vertices from block_transform_init and the order in which
    // the warp object takes its corners.
    set_corner_grid(rdram, 0, gx - h, gy - h);
    set_corner_grid(rdram, 1, gx + h, gy - h);
    set_corner_grid(rdram, 2, gx - h, gy + h);
    set_corner_grid(rdram, 3, gx + h, gy + h);
    // Half the side on screen of a 256-unit block, the same as 128 * scale >> 14. It is 2 at scale
    // 256.
    const int32_t u = t.scale() >> 7;
    const int32_t sx = to_screen(gx, t.scale(), t.screen_pivot_x());
    const int32_t sy = to_screen(gy, t.scale(), t.screen_pivot_y());
    // Screen corners 1 and 2 keep whatever they held before, since the rectangle branch of the
    // draw reads 0 and 3.
    set_corner_screen(rdram, 0, sx - u, sy - u);
    set_corner_screen(rdram, 3, sx + u, sy + u);
}

// Turns the block about the pose's (x, y). The offset is where the block's centre sits relative to
// that point, so several blocks sharing a position turn as one body.
SKF_GAME_FUNCTION(block_place_rotated, 0x8006F4B4, 0x334) {
    const BlockTransform t = current(rdram);
    const BlockPose p{rdram, arg_u32(ctx, 0)};
    write_u8(rdram, bd::quad_mode, bd::quad_rotated);
    const int32_t sn = static_cast<int16_t>(call(rdram, ctx, sin_fixed, uint32_t{p.angle()}).v0);
    const int32_t cs = static_cast<int16_t>(call(rdram, ctx, cos_fixed, uint32_t{p.angle()}).v0);
    const int32_t cx = p.x() - t.pivot_x(), cy = p.y() - t.pivot_y();
    const int32_t dx = p.offset_x() - t.half_size(), dy = p.offset_y() - t.half_size();
    const int32_t h = t.block_size();
    // These corners are relative to the turning centre and must be rotated before cx and cy are
    // added.
    const int32_t local[4][2] = {{dx, dy}, {dx + h, dy}, {dx, dy + h}, {dx + h, dy + h}};
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t x = local[k][0], y = local[k][1];
        // Sine and cosine carry 15 fraction bits: x = 100 with cs = 16384 and sn = 0 gives 50.
        const int16_t gx = static_cast<int16_t>(((cs * x - sn * y) >> 15) + cx);
        const int16_t gy = static_cast<int16_t>(((sn * x + cs * y) >> 15) + cy);
        set_corner_grid(rdram, k, gx, gy);
        // The screen position is derived from the stored, rounded grid corner, so the grid and
        // screen quads agree.
        set_corner_screen(rdram, k, to_screen(gx, t.scale(), t.screen_pivot_x()),
                          to_screen(gy, t.scale(), t.screen_pivot_y()));
    }
}

namespace {
// Reverses to_screen. With scale and inverse both 4096, a point 10 screen units from the pivot
// gives 10 * 4096 >> 10 = 40 grid units. A signed 16-bit distance times a 16-bit inverse still
// fits in 32 bits.
void screen_to_grid(uint8_t* rdram, uint32_t out, int32_t x, int32_t y) {
    const BlockTransform t = current(rdram);
    const int32_t inverse = t.inverse_scale();
    const int32_t dx = static_cast<int16_t>(x - t.screen_pivot_x());
    const int32_t dy = static_cast<int16_t>(y - t.screen_pivot_y());
    write_u16(rdram, out, static_cast<uint16_t>(static_cast<int16_t>((dx * inverse) >> 10) + t.pivot_x()));
    write_u16(rdram, out + 2, static_cast<uint16_t>(static_cast<int16_t>((dy * inverse) >> 10) + t.pivot_y()));
}
}  // namespace

SKF_GAME_FUNCTION(block_screen_to_grid, 0x80070FD8, 0x74) {
    const uint32_t out = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    screen_to_grid(rdram, out, read_s16(rdram, point), read_s16(rdram, point + 2));
    // This variant also clears a third halfword, so out needs six bytes; block_screen_xy_to_grid
    // writes four.
    write_u16(rdram, out + 4, 0);
}

SKF_GAME_FUNCTION(block_screen_xy_to_grid, 0x8007104C, 0xB4) {
    screen_to_grid(rdram, arg_u32(ctx, 0), static_cast<int16_t>(arg_u32(ctx, 1)),
                   static_cast<int16_t>(arg_u32(ctx, 2)));
}

// out may equal point: x is read before it is overwritten, and y is read from its own halfword.
SKF_GAME_FUNCTION(block_grid_to_screen, 0x80071100, 0x6C) {
    const BlockTransform t = current(rdram);
    const uint32_t out = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    write_u16(rdram, out, static_cast<uint16_t>(
                              to_screen(read_s16(rdram, point) - t.pivot_x(), t.scale(), t.screen_pivot_x())));
    write_u16(rdram, out + 2, static_cast<uint16_t>(to_screen(read_s16(rdram, point + 2) - t.pivot_y(), t.scale(),
                                                              t.screen_pivot_y())));
}

SKF_GAME_FUNCTION(block_batch_begin, 0x80070EC8, 0xA8) {
    const uint32_t t = arg_u32(ctx, 0);
    const DisplayListWriter dl = display_list(rdram);
    dl.append(0xDE000000, bd::setup_list);
    dl.append(0x01004008, t + BlockTransform::vertices_offset);
    // A state that matches neither wanted value, so the batch always starts
    // with the one-texture combiner and the opaque mode.
    write_u8(rdram, bd::state_textures, 2);
    write_u8(rdram, bd::state_blend, 1);
    call(rdram, ctx, block_render_state_set, 1u, 0u);
    // Each batch begins again at descriptor 0, so the alternation does not depend on how the
    // previous batch ended.
    write_u8(rdram, bd::tile_next, 0);
}

SKF_GAME_FUNCTION(block_batch_end, 0x80070F70, 0x68) {
    const DisplayListWriter dl = display_list(rdram);
    dl.append(0xE7000000, 0);
    // Sends the same word that block_render_state_set uses for one texture. The remembered state
    // is not updated here, which is harmless because block_batch_begin overwrites it.
    dl.append(0xE3000A01, 0);
}

SKF_GAME_FUNCTION(block_texture_load_one, 0x8006F7F0, 0x1A4) {
    const uint32_t texture = arg_u32(ctx, 0);
    // The descriptor number must be read before tile_descriptor_advance, which replaces tile_next
    // with the other one.
    const uint32_t t = read_u8(rdram, bd::tile_next) & 7;
    const DisplayListWriter dl = display_list(rdram);
    dl.append(0xE8000000, 0);
    dl.append(0xF5900000, 0x07000000);
    dl.append(0xE6000000, 0);
    dl.append(0xFD900FFF, texture);
    dl.append(0xF3000000, 0x0701F800);
    dl.append(0xD7000002 | t << 8, 0x80008000);
    dl.append(0xE8000000, 0);
    dl.append(0xF5880200, t << 24 | 0x00080200);
    dl.append(0xF2000000, t << 24 | 0x0001C01C);
    tile_descriptor_advance(rdram);
}

SKF_GAME_FUNCTION(block_texture_load_two, 0x8006F994, 0x2F8) {
    const uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    const uint32_t t = read_u8(rdram, bd::tile_next) & 7;
    // tile_next is 0 or 2 within a batch, so the pair is 0 and 1 or 2 and 3; one advance steps
    // over both.
    const uint32_t t2 = (read_u8(rdram, bd::tile_next) + 1u) & 7;
    const DisplayListWriter dl = display_list(rdram);
    dl.append(0xE6000000, 0);
    dl.append(0xE8000000, 0);
    dl.append(0xF5900000, 0x07000000);
    dl.append(0xE6000000, 0);
    dl.append(0xFD900FFF, a);
    dl.append(0xF3000000, 0x0701F800);
    dl.append(0xE8000000, 0);
    // The 8 at the end of this word recurs in 0xF5880208 below, where the second texture is
    // described; the two must change together.
    dl.append(0xF5900008, 0x07000000);
    dl.append(0xE6000000, 0);
    dl.append(0xFD900FFF, b);
    dl.append(0xF3000000, 0x0701F800);
    dl.append(0xD7000002 | t << 8, 0x80008000);
    dl.append(0xE8000000, 0);
    dl.append(0xF5880200, t << 24 | 0x00080200);
    dl.append(0xF2000000, t << 24 | 0x0001C01C);
    dl.append(0xE8000000, 0);
    dl.append(0xF5880208, t2 << 24 | 0x00080200);
    dl.append(0xF2000000, t2 << 24 | 0x0001C01C);
    tile_descriptor_advance(rdram);
}

// Emits commands only for what differs from the remembered state, so consecutive blocks of the
// same kind add nothing. Code that changes these modes by other means has to reset the remembered
// bytes, as block_batch_begin does.
SKF_GAME_FUNCTION(block_render_state_set, 0x8006FC8C, 0x1AC) {
    const uint8_t textures = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint8_t blend = static_cast<uint8_t>(arg_u32(ctx, 1));
    const uint8_t had_textures = read_u8(rdram, bd::state_textures), had_blend = read_u8(rdram, bd::state_blend);
    if (textures == had_textures && blend == had_blend) return;
    const DisplayListWriter dl = display_list(rdram);
    dl.append(0xE7000000, 0);
    if (textures != had_textures) {
        // Callers pass 1 or 2; those are the values that have a combiner here.
        if (textures == 2) {
            dl.append(0xE3000A01, 0x00100000);
            dl.append(0xFC267EA0, 0x13FCF8FB);
        } else if (textures == 1) {
            dl.append(0xE3000A01, 0);
            dl.append(0xFC50FEA1, 0x33FDF6FB);
        }
        write_u8(rdram, bd::state_textures, textures);
    }
    if (blend != had_blend) {
        dl.append(0xE200001C, blend == 0 ? 0x00552048u : 0x005041C8u);
        write_u8(rdram, bd::state_blend, blend);
    }
}

}  // namespace game
