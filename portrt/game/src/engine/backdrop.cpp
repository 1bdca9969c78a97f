// The rotating 3D backdrop: its creation, the spot texture and orbits, the
// spiral layout and the per-frame draw.

#include "engine_internal.hpp"
#include "game/backdrop.hpp"
#include "game/billboard.hpp"
#include "game/camera_rig.hpp"
#include "game/colour.hpp"
#include "game/engine.hpp"
#include "game/float_convert.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_grid.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/random.hpp"
#include "game/session.hpp"

namespace game {
namespace {

namespace b = backdrop;
using engine_detail::float_arg;
using engine_detail::float_stack_arg;

float f32_at(const uint8_t* rdram, uint32_t a) { return read_f32(rdram, a); }
double f64_at(const uint8_t* rdram, uint32_t a) { return read_f64(rdram, a); }
// Marks the points where a double result is rounded to single precision. Moving or dropping one
// changes the low bits of everything computed from it.
float narrow(double d) { return static_cast<float>(d); }

BackdropOrbit orbit(uint8_t* rdram, uint32_t k) {
    return BackdropOrbit{rdram, b::orbits + BackdropOrbit::record_size * k};
}

// Caches radius times cosine and sine of the current angle in the record, so it must run again
// after the angle or radius changes.
void place_orbit(uint8_t* rdram, portrt::RegisterContext* ctx, const BackdropOrbit& o) {
    o.set_radius_cos(o.radius() * call(rdram, ctx, cos_float, o.angle()).f0);
    o.set_radius_sin(o.radius() * call(rdram, ctx, sin_float, o.angle()).f0);
}

// A draw of 1 gives 1 and a draw of 2 gives 3, so a step multiplied by this keeps its sign.
float plus_or_triple(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return static_cast<float>(2 * call(rdram, ctx, rand_range, 1, 2).v0 - 1);
}

}  // namespace

// Every orbit gets a random angle, phase and speeds within the limits stored at orbit_ranges. The
// draws share one random sequence, so changing their order would give different orbits from the
// same state.
SKF_GAME_FUNCTION(backdrop_orbits_init, 0x8007C8B0, 0x214) {
    const uint32_t r = b::orbit_ranges;
    for (uint32_t k = 0; k < b::orbit_count; ++k) {
        const BackdropOrbit o = orbit(rdram, k);
        o.set_angle(call(rdram, ctx, rand_float_range, 0.0f, f32_at(rdram, r)).f0);
        const float m = call(rdram, ctx, rand_float_range, f32_at(rdram, r + 4), f32_at(rdram, r + 8)).f0;
        o.set_angle_step(m * plus_or_triple(rdram, ctx));
        o.set_radius(f32_at(rdram, r + 0xC));
        place_orbit(rdram, ctx, o);
        o.set_phase(call(rdram, ctx, rand_float_range, 0.0f, f32_at(rdram, r + 0x10)).f0);
        const float step = call(rdram, ctx, rand_float_range, f32_at(rdram, r + 0x14), f32_at(rdram, r + 0x18)).f0;
        o.set_phase_step(step * plus_or_triple(rdram, ctx));
    }
}

SKF_GAME_FUNCTION(backdrop_orbits_step, 0x8007CAC4, 0x150) {
    const uint32_t wr = b::orbit_wraps;
    for (uint32_t k = 0; k < b::orbit_count; ++k) {
        const BackdropOrbit o = orbit(rdram, k);
        float phase = o.phase() + o.phase_step();
        // Limit and amount to subtract are separate doubles in guest memory. Only the upper end is
        // wrapped, and by a single subtraction, so a step must be smaller than that amount.
        if (static_cast<double>(phase) > f64_at(rdram, wr)) phase = narrow(phase - f64_at(rdram, wr + 8));
        o.set_phase(phase);
        float angle = o.angle() + o.angle_step();
        if (static_cast<double>(angle) > f64_at(rdram, wr + 16)) angle = narrow(angle - f64_at(rdram, wr + 24));
        o.set_angle(angle);
        // Comes after the new angle is stored, because the cached position is computed from it.
        place_orbit(rdram, ctx, o);
    }
}

// Redraws the 16 by 16 spot, one byte per texel, as a brightness that depends on the distance from
// the centre, then advances the orbits by one step.
SKF_GAME_FUNCTION(backdrop_spot_update, 0x8007CC14, 0x32C) {
    const uint32_t c = b::falloff;
    double k[8];
    for (uint32_t i = 0; i < 8; ++i) k[i] = f64_at(rdram, c + 8 * i);
    for (int32_t i = 0; i < 16; ++i) {
        for (int32_t j = 0; j < 16; ++j) {
            // Both coordinates run from -1 at index 0 through 0 at index 8 to 0.875 at index 15,
            // so the centre lies on texel (8, 8) and the distance reaches about 1.41 in the first
            // corner.
            const float x = static_cast<float>(2 * i - 16) / 16.0f, y = static_cast<float>(2 * j - 16) / 16.0f;
            const float d = call(rdram, ctx, sqrt_float, x * x + y * y).f0;
            float v;
            // The falloff is made of two straight pieces that change over at distance k[0], each
            // with its own slope and offset.
            if (static_cast<double>(d) > k[0]) {
                float t = narrow(d - k[1]);
                t = narrow(t * k[2] + k[3]);
                v = narrow(t * k[4]);
            } else {
                const float t = narrow(d * k[5]);
                v = narrow(t + k[6]);
            }
            // Values below zero are cut here, before scaling, so that they end as 0 and do not
            // take the negative branch below.
            if (v < 0.0f) v = 0.0f;
            const double texel = static_cast<double>(v) * k[7];
            uint8_t byte;
            if (texel < 0.0) byte = 0xFF;
            else byte = static_cast<uint8_t>(trunc_to_word(texel));
            write_u8(rdram, b::spot + 16 * static_cast<uint32_t>(i) + static_cast<uint32_t>(j), byte);
        }
    }
    call(rdram, ctx, backdrop_orbits_step);
}

// Replaces any earlier backdrop with a new camera rig, billboard pool and image grid, and builds
// the texture's display list in guest memory. The guest variables hold the only record of these
// objects between calls.
SKF_GAME_FUNCTION(backdrop3d_create, 0x8007CF40, 0x2D4) {
    write_u32(rdram, b::trail_mode, arg_u32(ctx, 0) & 0xFF);
    // An earlier backdrop's objects go once the frames that may still read them are done.
    if (read_u32(rdram, b::rig) != 0 || read_u32(rdram, b::pool) != 0 || read_u32(rdram, b::grid) != 0) {
        call(rdram, ctx, wait_frame);
        if (read_u32(rdram, b::rig) != 0) call(rdram, ctx, camera_rig_free, read_u32(rdram, b::rig));
        if (read_u32(rdram, b::pool) != 0) call(rdram, ctx, billboard_pool_free, read_u32(rdram, b::pool));
        if (read_u32(rdram, b::grid) != 0) call(rdram, ctx, heap_free, read_u32(rdram, b::grid));
        // Cleared at once, so that the variables do not name freed blocks while the new objects
        // are being created.
        write_u32(rdram, b::rig, 0);
        write_u32(rdram, b::pool, 0);
        write_u32(rdram, b::grid, 0);
    }
    const uint32_t rig = call(rdram, ctx, camera_rig_create).v0;
    write_u32(rdram, b::rig, rig);
    call(rdram, ctx, engine_cam_set_fov, rig, 110.0f);
    call(rdram, ctx, engine_cam_set_clip, rig, 0.01f, 64.0f);
    const uint32_t pool = call(rdram, ctx, billboard_pool_create, b::billboard_count, b::texture).v0;
    write_u32(rdram, b::pool, pool);
    const BillboardPool p{rdram, pool};
    p.set_size_birth(2.0f);
    p.set_size_death(0.25f);
    p.set_alpha_birth(f32_at(rdram, b::alpha_birth));
    p.set_alpha_death(f32_at(rdram, b::alpha_death));
    // Starting hues only: backdrop3d_draw sets both again before each draw of the pool.
    p.set_hue_birth(0.0f);
    p.set_hue_death(2.0f);
    p.set_lightness_birth(0.5f);
    p.set_lightness_death(0.5f);
    p.set_saturation_birth(1.0f);
    p.set_saturation_death(1.0f);
    p.set_lifetime(350);
    p.set_drag(1.0f);
    // The texture record is pointed at the generated spot and at the command list written below.
    write_u32(rdram, b::texture + 0x14, b::spot);
    write_u32(rdram, b::texture + 0x10, b::texture_list);
    // The first command carries the spot's address as an offset from texture_segment with 0x0B in
    // the top byte, not as a full guest address.
    const uint32_t list[7][2] = {{0xFD900000, (b::spot - b::texture_segment) | 0x0B000000},
                                 {0xF5900000, 0x07010040},
                                 {0xE6000000, 0},
                                 {0xF3000000, 0x0707F400},
                                 {0xE7000000, 0},
                                 {0xF5880400, 0x00010040},
                                 {0xF2000000, 0x0003C03C}};
    for (uint32_t i = 0; i < 7; ++i) {
        write_u32(rdram, b::texture_list + 8 * i, list[i][0]);
        write_u32(rdram, b::texture_list + 8 * i + 4, list[i][1]);
    }
    call(rdram, ctx, backdrop_orbits_init);
    call(rdram, ctx, backdrop_pool_sizes_init, pool);
    write_u32(rdram, b::grid, call(rdram, ctx, image_grid_create, 400, 300).v0);
}

SKF_GAME_FUNCTION(backdrop_pool_sizes_init, 0x8007D458, 0xB8) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    // With this flag the renderer takes each billboard's own size, so the birth and death sizes
    // set by backdrop3d_create have no effect on this pool.
    p.set_flags(p.flags() | BillboardPool::own_size);
    float v = f32_at(rdram, b::size_start);
    const double add = f64_at(rdram, b::size_add), factor = f64_at(rdram, b::size_factor);
    for (int32_t k = 0; k < p.capacity(); ++k) {
        const Billboard bb{rdram, p.array() + Billboard::record_size * static_cast<uint32_t>(k)};
        // The index serves as the age, which also makes every billboard live. backdrop3d_draw does
        // not run the pool update, so ages stay put and fix each one's place in the colour ramp:
        // with a lifetime of 350, billboard 175 sits halfway.
        bb.set_age(k);
        // Sizes follow a geometric series with a constant added. A start of 1, a factor of 0.5 and
        // an addition of 0.25 would give 1.25, 0.75, 0.5. The addition is left out of v, so it
        // does not build up.
        bb.set_size(narrow(v + add));
        v = narrow(v * factor);
    }
}

// Places the whole pool along a spiral: the radius starts at the given value and is multiplied by
// a fixed factor per billboard while the angle advances evenly. Only positions are written; ages
// and sizes stay as they were.
SKF_GAME_FUNCTION(backdrop_spiral_layout, 0x8007D510, 0x198) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    const float a = float_arg(ctx, 1), start = float_arg(ctx, 2), c = float_arg(ctx, 3);
    const float d = float_stack_arg(rdram, ctx, 4), e = float_stack_arg(rdram, ctx, 5);
    const int32_t n = p.capacity();
    const float inverse = static_cast<float>(1.0 / static_cast<double>(n));
    // Dividing by the capacity makes the total sweep depend on the first argument alone, however
    // many billboards share it.
    const float step = narrow(a * f64_at(rdram, b::spiral_angle) * static_cast<double>(inverse));
    const double radius_factor = f64_at(rdram, b::spiral_radius);
    float t = 0.0f, r = start;
    for (int32_t k = 0; k < n; ++k) {
        const Billboard bb{rdram, p.array() + Billboard::record_size * static_cast<uint32_t>(k)};
        bb.set_position(0, r * call(rdram, ctx, cos_float, t + d).f0);
        bb.set_position(1, r * call(rdram, ctx, sin_float, t + d).f0);
        // Adding 1 to the sine keeps the depth between 0 and twice e; with the 2.0 that
        // backdrop3d_draw passes, between 0 and 4.
        bb.set_position(2, narrow((static_cast<double>(call(rdram, ctx, sin_float, t * c).f0) + 1.0) * e));
        r = narrow(r * radius_factor);
        t = t + step;
    }
}

// Draws one frame of the backdrop and then advances its animation. The display list position is
// passed through every drawing call and returned, so each call must continue from the previous
// one's result.
SKF_GAME_FUNCTION(backdrop3d_draw, 0x8007DA00, 0x5C0) {
    uint32_t p = arg_u32(ctx, 0);
    const uint32_t rig = read_u32(rdram, b::rig), pool = read_u32(rdram, b::pool), grid = read_u32(rdram, b::grid);
    if (read_u32(rdram, b::trail_mode) != 0) {
        GuestFrame frame(ctx, 0x10);
        // The scale vector is copied to the guest stack because the callee takes it by guest
        // address.
        for (uint32_t k = 0; k < 3; ++k) write_u32(rdram, frame.addr(4 * k), read_u32(rdram, b::trail_scale + 4 * k));
        call(rdram, ctx, image_grid_set_scale, grid, frame.addr(0));
        call(rdram, ctx, image_grid_set_angle, grid, f32_at(rdram, b::trail_angle));
        const uint32_t i = read_u16(rdram, frame_state::frame_index);
        // The index is 0 or 1, and flipping its low bit selects the other frame buffer, which is
        // then drawn as an image beneath the new frame.
        const uint32_t previous = b::frame_buffers + (i ^ 1) * b::frame_buffer_size;
        p = call(rdram, ctx, image_grid_draw, grid, p, previous, 250, 250, 250, 192).v0;
    }
    if (read_u8(rdram, session::screen_state) == b::menu_screen_state) {
        const uint32_t pad = read_u32(rdram, pad_record::of(0) + pad_record::pad_state);
        // The button must be set in the first pad word and clear in the second. The trail was
        // already handled above, so a switch shows from the next frame on.
        if ((read_u32(rdram, pad) & b::start_button) != 0 && (read_u32(rdram, pad + 4) & b::start_button) == 0)
            write_u32(rdram, b::trail_mode, read_u32(rdram, b::trail_mode) ^ 1);
    }
    // The rig is aimed and drawn before the pool, because the pool's renderer reads the camera
    // matrix from it.
    call(rdram, ctx, engine_cam_look_at_y_up, rig, 0.0f, 0.0f, -5.0f, 0.0f, 0.0f, 0.0f);
    p = call(rdram, ctx, engine_instance_draw, p, rig).v0;

    const float s = f32_at(rdram, b::s);
    const float theta = f32_at(rdram, b::theta);
    const float sin_theta = call(rdram, ctx, sin_float, theta).f0;
    // While s moves between -1 and 1 the span runs from 30 to 70 and the phase from -120 to 120; s
    // = 0.5 gives 60 for both.
    const float span = narrow(static_cast<double>(s) * 20.0 + 50.0);
    const float ripple =
        narrow(static_cast<double>(sin_theta) * f64_at(rdram, b::ripple_factor) + f64_at(rdram, b::ripple_offset));
    const float phase = narrow(static_cast<double>(s) * 120.0);
    call(rdram, ctx, backdrop_spiral_layout, pool, span, 7.0f, ripple, phase, 2.0f);

    call(rdram, ctx, color_from_hsl, b::hsl, b::rgb);
    double hue = static_cast<double>(f32_at(rdram, b::hsl)) + f64_at(rdram, b::hue_step);
    // The hue stays in a range of length 1: 0.99 plus a step of 0.02 continues at 0.01.
    if (hue > 1.0) hue -= 1.0;
    write_f32(rdram, b::hsl, narrow(hue));

    const BillboardPool bp{rdram, pool};
    const float w = f32_at(rdram, b::w);
    bp.set_hue_birth(w);
    // The pool's colours always cover one and a half hue turns, starting at w. As w advances, the
    // colours travel along the spiral.
    bp.set_hue_death(w + 1.5f);
    p = call(rdram, ctx, billboard_pool_draw, p, pool, rig).v0;

    const float ds = f32_at(rdram, b::ds);
    float next_s = s + ds;
    // At either end the step is taken back and its direction reversed. With s = 0.99 and ds =
    // 0.02, s stays at about 0.99 for this frame and goes to 0.97 in the next.
    if (next_s >= 1.0f || next_s < -1.0f) {
        next_s -= ds;
        write_f32(rdram, b::ds, -ds);
    }
    write_f32(rdram, b::s, next_s);
    float next_theta = theta + f32_at(rdram, b::dtheta);
    if (static_cast<double>(next_theta) > f64_at(rdram, b::theta_wrap))
        next_theta = narrow(next_theta - f64_at(rdram, b::theta_wrap_amount));
    write_f32(rdram, b::theta, next_theta);
    float next_w = w + f32_at(rdram, b::dw);
    if (next_w > 1.0f) next_w -= 1.0f;
    write_f32(rdram, b::w, next_w);

    call(rdram, ctx, backdrop_spot_update);
    set_result(ctx, p);
}

}  // namespace game
