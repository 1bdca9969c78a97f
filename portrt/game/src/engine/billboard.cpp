// Billboard pools: creation, emitting, the per-frame update and the batched
// camera-facing draw.

#include "engine_internal.hpp"
#include "game/billboard.hpp"
#include "game/colour.hpp"
#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/rect_draw.hpp"

namespace game {
namespace {

using engine_detail::emit;
using engine_detail::float_arg;

Billboard billboard_at(uint8_t* rdram, const BillboardPool& p, int32_t i) {
    return Billboard{rdram, p.array() + Billboard::record_size * static_cast<uint32_t>(i)};
}

// u and t add up to 1, so this blends linearly: from 16 to 8 at t = 0.25 gives 12 + 2 = 14.
float ramp(float birth, float death, float u, float t) { return birth * u + death * t; }

uint8_t colour_byte(float v, double scale) {
    // The test is written as a negated range so that a NaN, for which both comparisons are false,
    // also returns 0.
    const double d = static_cast<double>(v) * scale;
    // A value the console's conversion cannot hold gives its invalid result, whose low byte is 0.
    if (!(d > -1.0 && d < 4294967296.0)) return 0;
    // Only the low byte is kept, so a scaled value of 256 wraps to 0 instead of stopping at 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(d));
}

}  // namespace

// Allocates the pool as one heap block holding the header, the billboards and two 64-byte matrices
// for each of them, which is why freeing the pool takes a single call. If the allocation fails it
// returns 0.
SKF_GAME_FUNCTION(billboard_pool_create, 0x800ACEA0, 0x280) {
    const uint32_t n = arg_u32(ctx, 0);
    uint32_t texture = arg_u32(ctx, 1);
    const uint32_t r = BillboardPool::matrix_offset(n);
    const uint32_t addr = call(rdram, ctx, heap_alloc, r + 128 * n).v0;
    if (addr == 0) {
        set_result(ctx, 0u);
        return;
    }
    const BillboardPool p{rdram, addr};
    p.set_capacity(static_cast<int32_t>(n));
    p.set_array(addr + BillboardPool::billboards);
    // The cursor is kept both as an index and as an address; the two must always change together.
    p.set_cursor_index(0);
    p.set_cursor(p.array());
    p.set_hook(0);
    if (texture == 0) texture = call(rdram, ctx, soft_spot_texture_get).v0;
    p.set_texture(texture);
    p.set_lifetime(60);
    p.set_lightness_birth(1.0f);
    p.set_lightness_death(1.0f);
    p.set_alpha_birth(0.5f);
    p.set_alpha_death(0.5f);
    p.set_hue_birth(0.0f);
    p.set_hue_death(0.0f);
    p.set_saturation_birth(0.0f);
    p.set_saturation_death(0.0f);
    p.set_size_birth(16.0f);
    p.set_size_death(16.0f);
    p.set_flags(0);
    for (uint32_t k = 0; k < 3; ++k) p.set_accel(k, 0.0f);
    p.set_drag(read_f32(rdram, billboard_data::drag));
    // Texture coordinates are the size times 64, so a width of 16 gives 1024. They are stored in
    // 16 bits, and a width of 1024 would wrap to 0.
    const int32_t w = static_cast<int16_t>(read_u16(rdram, texture + 0xA));
    const int32_t hgt = static_cast<int16_t>(read_u16(rdram, texture + 0xC));
    const int32_t vx[4][5] = {{-256, 256, 0, 0, 0},
                              {256, 256, 0, w * 64, 0},
                              {256, -256, 0, w * 64, hgt * 64},
                              {-256, -256, 0, 0, hgt * 64}};
    // All billboards share this one quad. Their size, place and colour come from the matrix and
    // colour emitted for each.
    for (uint32_t v = 0; v < 4; ++v) {
        const uint32_t a = addr + BillboardPool::quad + 16 * v;
        write_u16(rdram, a + 0, static_cast<uint16_t>(vx[v][0]));
        write_u16(rdram, a + 2, static_cast<uint16_t>(vx[v][1]));
        write_u16(rdram, a + 4, static_cast<uint16_t>(vx[v][2]));
        write_u16(rdram, a + 6, 0);
        write_u16(rdram, a + 8, static_cast<uint16_t>(vx[v][3]));
        write_u16(rdram, a + 10, static_cast<uint16_t>(vx[v][4]));
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Billboard b = billboard_at(rdram, p, static_cast<int32_t>(i));
        b.set_size(1.0f);
        // Age -1 marks a free slot, which the update and the renderer pass over.
        b.set_age(-1);
        // The matrices form two banks of n entries. With n = 10, billboard 3 has its first matrix
        // at r + 192 and its second at r + 640 + 192.
        b.set_matrix_a(addr + r + 64 * i);
        b.set_matrix_b(addr + r + 64 * n + 64 * i);
    }
    set_result(ctx, addr);
}

SKF_GAME_FUNCTION(billboard_pool_free, 0x800AD120, 0x20) { call(rdram, ctx, heap_free, arg_u32(ctx, 0)); }

// Takes the slot at the cursor, whether or not it is still live, so a full pool replaces its
// oldest billboard. A position or velocity address of 0 means zeros. The slot's own size is left
// as it was, and the returned address lets the caller change it.
SKF_GAME_FUNCTION(billboard_emit, 0x800AD140, 0xA4) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    const uint32_t position = arg_u32(ctx, 1), velocity = arg_u32(ctx, 2);
    const Billboard b{rdram, p.cursor()};
    for (uint32_t k = 0; k < 3; ++k) {
        b.set_velocity(k, velocity == 0 ? 0.0f : read_f32(rdram, velocity + 4 * k));
        b.set_position(k, position == 0 ? 0.0f : read_f32(rdram, position + 4 * k));
    }
    b.set_age(0);
    const int32_t next = p.cursor_index() + 1;
    // The cursor goes back to the first slot after the last one, so the array works as a ring.
    if (next == p.capacity()) {
        p.set_cursor_index(0);
        p.set_cursor(p.array());
    } else {
        p.set_cursor_index(next);
        p.set_cursor(b.addr() + Billboard::record_size);
    }
    set_result(ctx, b.addr());
}

SKF_GAME_FUNCTION(billboard_pool_update, 0x800AD1E4, 0x118) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    for (int32_t i = 0; i < p.capacity(); ++i) {
        const Billboard b = billboard_at(rdram, p, i);
        if (b.age() == -1) continue;
        const int32_t age = b.age() + 1;
        // With a lifetime of 60, a billboard emitted at age 0 moves in 59 updates and is freed in
        // the 60th.
        if (age == p.lifetime()) {
            b.set_age(-1);
            continue;
        }
        b.set_age(age);
        // The position moves by the old velocity; acceleration and drag change the velocity for
        // the next update only.
        for (uint32_t k = 0; k < 3; ++k) b.set_position(k, b.position(k) + b.velocity(k));
        const uint32_t hook = p.hook();
        if (hook == 0) {
            for (uint32_t k = 0; k < 3; ++k) b.set_velocity(k, b.velocity(k) + p.accel(k));
        } else {
            // A hook takes the place of the pool's acceleration and receives the billboard's
            // address. Drag is still applied to whatever velocity it leaves.
            call_at(rdram, ctx, hook, b.addr());
        }
        const float drag = p.drag();
        for (uint32_t k = 0; k < 3; ++k) b.set_velocity(k, b.velocity(k) * drag);
    }
}

// Emits a matrix, a colour and the shared quad for each live billboard, going from the newest to
// the oldest, and returns the new end of the display list. Ages and positions are only read here.
SKF_GAME_FUNCTION(billboard_pool_render, 0x800AD2FC, 0x674) {
    uint32_t dl = arg_u32(ctx, 0);
    const BillboardPool p{rdram, arg_u32(ctx, 1)};
    const EngineInstance inst{rdram, arg_u32(ctx, 2)};
    // The phase bit alternates between the two matrix banks, so the matrices written now do not
    // overwrite those of the previously built display list, which may still be in use.
    const bool sel_b = (p.flags() & BillboardPool::phase) == 0;
    dl = call(rdram, ctx, engine_dl_resource_emit, dl, p.texture()).v0;
    dl = emit(rdram, dl, 0xDE000000,
              (inst.flags() & instance_flag::billboard_alt) ? billboard_data::setup_alt : billboard_data::setup_plain);
    const int32_t n = p.capacity();
    if (n != 0) {
        GuestFrame frame(ctx, 0x70);
        const uint32_t m = frame.addr(0), hsl = frame.addr(0x40), rgb = frame.addr(0x50);
        const double scale = read_f64(rdram, billboard_data::colour_scale);
        int32_t i = p.cursor_index();
        for (int32_t visited = 0; visited < n; ++visited) {
            // The cursor names the next slot to fill, so stepping back before the first use starts
            // at the newest billboard. With the cursor at 0 and n = 10 the order is 9, 8, down to
            // 0.
            i = i == 0 ? n - 1 : i - 1;
            const Billboard b = billboard_at(rdram, p, i);
            if (b.age() == -1) continue;
            const float t = static_cast<float>(b.age()) / static_cast<float>(p.lifetime());
            const float u = static_cast<float>(1.0 - static_cast<double>(t));
            // Starting from the camera matrix gives the quad the camera's orientation, which turns
            // it to face the viewer.
            for (uint32_t e = 0; e < 16; ++e)
                write_u32(rdram, m + 4 * e, read_u32(rdram, inst.at(EngineInstance::camera_matrix) + 4 * e));
            for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, m + 4 * (12 + k), b.position(k) * 16.0f);
            const float size = (p.flags() & BillboardPool::own_size) ? b.size()
                                                                       : ramp(p.size_birth(), p.size_death(), u, t);
            // Positions are scaled by 16 and the quad's corners lie at 256, so size is half the
            // quad's width in position units: size 2 gives f = 0.125 and corners at 32, which is 2
            // times 16.
            const float f = static_cast<float>(static_cast<double>(size) * 0.0625);
            // Only the nine rotation elements are scaled; touching elements 12 to 14 would move
            // the billboard as well.
            for (uint32_t e : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u}) write_f32(rdram, m + 4 * e, read_f32(rdram, m + 4 * e) * f);
            const uint32_t target = sel_b ? b.matrix_b() : b.matrix_a();
            call(rdram, ctx, mtx_float_to_fixed, m, target);
            // The colour triple is stored as hue, lightness, saturation, in that order.
            write_f32(rdram, hsl + 0, ramp(p.hue_birth(), p.hue_death(), u, t));
            write_f32(rdram, hsl + 4, ramp(p.lightness_birth(), p.lightness_death(), u, t));
            write_f32(rdram, hsl + 8, ramp(p.saturation_birth(), p.saturation_death(), u, t));
            call(rdram, ctx, color_from_hsl, hsl, rgb);
            const float alpha = ramp(p.alpha_birth(), p.alpha_death(), u, t);
            const uint32_t colour = uint32_t{colour_byte(read_f32(rdram, rgb + 0), scale)} << 24 |
                                    uint32_t{colour_byte(read_f32(rdram, rgb + 4), scale)} << 16 |
                                    uint32_t{colour_byte(read_f32(rdram, rgb + 8), scale)} << 8 |
                                    colour_byte(alpha, scale);
            dl = emit(rdram, dl, 0xDA380000, target);
            dl = emit(rdram, dl, 0xE7000000, 0);
            dl = emit(rdram, dl, 0xFA000000, colour);
            dl = emit(rdram, dl, 0x01004008, p.addr() + BillboardPool::quad);
            dl = emit(rdram, dl, 0x05000204, 0);
            dl = emit(rdram, dl, 0x05040600, 0);
            dl = emit(rdram, dl, 0xD8380002, 0x40);
        }
    }
    // Flipped once per render, even for an empty pool, and only after the last use of the bit.
    p.set_flags(p.flags() ^ BillboardPool::phase);
    set_result(ctx, dl);
}

// Uses the fixed matrix at billboard_data::modelview, so positions are not moved by a placement of
// their own.
SKF_GAME_FUNCTION(billboard_pool_draw, 0x800AD970, 0x3C) {
    const uint32_t dl = emit(rdram, arg_u32(ctx, 0), 0xDA380003, billboard_data::modelview);
    set_result(ctx, call(rdram, ctx, billboard_pool_render, dl, arg_u32(ctx, 1), arg_u32(ctx, 2)).v0);
}

SKF_GAME_FUNCTION(billboard_pool_draw_placed, 0x800AD9AC, 0x88) {
    const uint32_t dl = arg_u32(ctx, 0), pool = arg_u32(ctx, 1), inst = arg_u32(ctx, 2), matrix = arg_u32(ctx, 3);
    // The phase must be read before the render call, which flips it. The placement matrix
    // alternates between two slots for the same reason as the billboard matrices.
    const uint32_t slot = (BillboardPool{rdram, pool}.flags() & BillboardPool::phase) ? 1 : 0;
    const uint32_t fixed = pool + BillboardPool::matrices + 64 * slot;
    call(rdram, ctx, mtx_float_to_fixed, matrix, fixed);
    const uint32_t next = emit(rdram, dl, 0xDA380003, fixed);
    set_result(ctx, call(rdram, ctx, billboard_pool_render, next, pool, inst).v0);
}

// Birth comes first, then death, as in the four setters after it. The renderer reads these values
// for every draw, so a change also shows on billboards already in flight.
SKF_GAME_FUNCTION(billboard_pool_set_size, 0x800ADA34, 0x14) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    p.set_size_birth(float_arg(ctx, 1));
    p.set_size_death(float_arg(ctx, 2));
}
SKF_GAME_FUNCTION(billboard_pool_set_alpha, 0x800ADA48, 0x14) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    p.set_alpha_birth(float_arg(ctx, 1));
    p.set_alpha_death(float_arg(ctx, 2));
}
SKF_GAME_FUNCTION(billboard_pool_set_hue, 0x800ADA5C, 0x14) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    p.set_hue_birth(float_arg(ctx, 1));
    p.set_hue_death(float_arg(ctx, 2));
}
SKF_GAME_FUNCTION(billboard_pool_set_lightness, 0x800ADA70, 0x14) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    p.set_lightness_birth(float_arg(ctx, 1));
    p.set_lightness_death(float_arg(ctx, 2));
}
SKF_GAME_FUNCTION(billboard_pool_set_saturation, 0x800ADA84, 0x14) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    p.set_saturation_birth(float_arg(ctx, 1));
    p.set_saturation_death(float_arg(ctx, 2));
}
SKF_GAME_FUNCTION(billboard_pool_set_lifetime, 0x800ADA98, 0x8) {
    // The renderer divides the age by this value, so it must not be 0 while billboards are live.
    BillboardPool{rdram, arg_u32(ctx, 0)}.set_lifetime(arg_s32(ctx, 1));
}
SKF_GAME_FUNCTION(billboard_pool_set_accel, 0x800ADAA0, 0x20) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    // These values have an effect only while the pool has no hook.
    for (uint32_t k = 0; k < 3; ++k) p.set_accel(k, float_arg(ctx, 1 + static_cast<int>(k)));
}
SKF_GAME_FUNCTION(billboard_pool_set_drag, 0x800ADAC0, 0x10) {
    // A factor applied to the velocity in every update: 1 keeps the speed, and 0.5 halves it each
    // time.
    BillboardPool{rdram, arg_u32(ctx, 0)}.set_drag(float_arg(ctx, 1));
}

}  // namespace game
