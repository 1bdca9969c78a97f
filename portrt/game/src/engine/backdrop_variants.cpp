// The backdrop's other routines: the ripple texture, the torus layout, the
// rotating row of a static display list and the close back to the menus.

#include "engine_internal.hpp"
#include "game/backdrop.hpp"
#include "game/billboard.hpp"
#include "game/engine.hpp"
#include "game/fe_scene.hpp"
#include "game/float_convert.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/math_float.hpp"
#include "game/session.hpp"

namespace game {
namespace {

namespace v = backdrop_variants;
using engine_detail::emit;
using engine_detail::float_arg;
using engine_detail::float_stack_arg;

float narrow(double d) { return static_cast<float>(d); }

}  // namespace

// Fills the same spot texture as backdrop_spot_update, here with rings from a cosine of the
// squared distance that fade toward the rim. Whichever of the two ran last determines what the
// texture shows.
SKF_GAME_FUNCTION(backdrop_ripple_update, 0x8007C650, 0x2F0) {
    double k[6];
    for (uint32_t i = 0; i < 6; ++i) k[i] = read_f64(rdram, v::ripple + 8 * i);
    const float phase = read_f32(rdram, v::ripple_phase);
    for (int32_t i = 0; i < 16; ++i) {
        for (int32_t j = 0; j < 16; ++j) {
            const float x = static_cast<float>(2 * i - 16) / 16.0f, y = static_cast<float>(2 * j - 16) / 16.0f;
            const float r2 = x * x + y * y;
            float w = narrow(1.0 - static_cast<double>(r2));
            // Outside the unit circle the fade would turn negative and invert the rings. Texel (0,
            // 0) has r2 = 2 and w = -1, so it is cut to 0.
            if (w < 0.0f) w = 0.0f;
            // Subtracting the phase makes the rings move outward as it grows, since the same
            // cosine value is then found at a larger r2.
            const float c = call(rdram, ctx, cos_float, r2 * 12.0f - phase).f0;
            const float value = narrow((static_cast<double>(c) * k[0] + k[1]) * static_cast<double>(w));
            const double texel = static_cast<double>(value) * k[2];
            const uint8_t byte = texel < 0.0 ? 0xFF : static_cast<uint8_t>(trunc_to_word(texel));
            write_u8(rdram, backdrop::spot + 16 * static_cast<uint32_t>(i) + static_cast<uint32_t>(j), byte);
        }
    }
    // The phase advances only after all texels used the old value, so one image never mixes two
    // phases.
    float next = narrow(static_cast<double>(phase) + k[3]);
    if (static_cast<double>(next) > k[4]) next = narrow(static_cast<double>(next) - k[5]);
    write_f32(rdram, v::ripple_phase, next);
}

// Spreads the pool along a line wound around a torus: u runs around the main ring of radius q and
// vv around the tube of radius r. The height is scaled separately by k[3], which can flatten or
// stretch the shape.
SKF_GAME_FUNCTION(backdrop_torus_layout, 0x8007D25C, 0x1B4) {
    const BillboardPool p{rdram, arg_u32(ctx, 0)};
    const float pp = float_arg(ctx, 1), q = float_arg(ctx, 2), r = float_arg(ctx, 3);
    const float s = float_stack_arg(rdram, ctx, 4);
    const int32_t n = p.capacity();
    // An empty pool must leave here, before the divisions by n.
    if (n == 0) return;
    double k[4];
    for (uint32_t i = 0; i < 4; ++i) k[i] = read_f64(rdram, v::torus + 8 * i);
    float u = narrow(static_cast<double>(s) * k[0]);
    float vv = u;
    const float du = narrow(k[1] / static_cast<double>(n));
    // pp scales how far the tube angle travels while u makes its one sweep, and so sets the number
    // of windings. Both angles start from the same offset, taken from s.
    const float dv = narrow(static_cast<double>(pp) * k[2] / static_cast<double>(n));
    uint16_t counter = static_cast<uint16_t>(n);
    for (int32_t i = 0; i < n; ++i, --counter) {
        const Billboard b{rdram, p.array() + Billboard::record_size * static_cast<uint32_t>(i)};
        const float cu = call(rdram, ctx, cos_float, u).f0, su = call(rdram, ctx, sin_float, u).f0;
        const float kk = r * call(rdram, ctx, cos_float, vv).f0;
        b.set_position(0, kk * cu + q * cu);
        b.set_position(1, narrow(static_cast<double>(r * call(rdram, ctx, sin_float, vv).f0) * k[3]));
        b.set_position(2, kk * su + q * su);
        // Ages count down along the line: with 100 billboards the first gets 100 and the last 1,
        // so the renderer shows the start of the line as the oldest.
        b.set_age(counter);
        u += du;
        vv += dv;
    }
}

// Draws the list at row_list eight times, side by side and turned by a common angle, then advances
// the scroll and the angle for the next frame.
SKF_GAME_FUNCTION(backdrop_rows_draw, 0x8007D6A8, 0x358) {
    uint32_t p = call(rdram, ctx, engine_dl_resource_emit, arg_u32(ctx, 0), backdrop::texture).v0;
    // The mask wraps the scroll from 0xFFF to 0 and keeps it within 12 bits, so the two copies
    // packed into the command below cannot overlap: 5 gives 0xF2005005.
    const uint32_t c = (read_u32(rdram, v::scroll) + 1) & 0xFFF;
    write_u32(rdram, v::scroll, c);
    p = emit(rdram, p, 0xF2000000 | c << 12 | c, 0);
    const uint32_t setup[7][2] = {{0xE3000C00, 0x00080000}, {0xD9D8F9FA, 0},          {0xD9FFFFFF, 0x00200004},
                                  {0xFC119623, 0xFF2FFFFF}, {0xE200001C, 0x00504240}, {0xE3000A01, 0x00100000},
                                  {0xFA000000, 0xFFFFFF80}};
    for (const auto& s : setup) p = emit(rdram, p, s[0], s[1]);
    GuestFrame frame(ctx, 0x90);
    // The guest frame holds two 64-byte matrices followed by the point.
    const uint32_t m = frame.addr(0), copy = frame.addr(0x40), point = frame.addr(0x80);
    const int32_t angle = static_cast<int32_t>(read_u32(rdram, v::row_angle));
    call(rdram, ctx, mtx_rotation_euler, m, 0.0f, 0.0f, static_cast<float>(angle));
    for (uint32_t k = 0; k < 8; ++k) {
        // Each row starts from a fresh copy, and only the copy receives a translation. The
        // rotation in m must stay unchanged because every row's point is turned by it.
        for (uint32_t e = 0; e < 16; ++e) write_u32(rdram, copy + 4 * e, read_u32(rdram, m + 4 * e));
        // The offsets run from -64 to 48 in steps of 16.
        write_f32(rdram, point, static_cast<float>(16 * static_cast<int32_t>(k) - 64));
        write_f32(rdram, point + 4, 0.0f);
        write_f32(rdram, point + 8, -128.0f);
        call(rdram, ctx, vec3_mul_rotation, copy + 48, m, point);
        // Every row needs its own fixed-point matrix, because the display list stores just the
        // address. With a shared one, all eight rows would be drawn with the last row's matrix.
        const uint32_t fixed = v::row_matrices + 64 * k;
        call(rdram, ctx, mtx_float_to_fixed, copy, fixed);
        p = emit(rdram, p, 0xDA380003, fixed);
        p = emit(rdram, p, 0xDE000000, v::row_list);
    }
    int32_t next = angle + 1;
    // The angle wraps by a full turn: 360 is followed by 1, which looks the same as 361.
    if (next >= 361) next -= 360;
    write_u32(rdram, v::row_angle, static_cast<uint32_t>(next));
    set_result(ctx, p);
}

// The wait comes first because a frame still being drawn may read the pool's matrices. The rig and
// the grid are kept; backdrop3d_create frees them when it next runs.
SKF_GAME_FUNCTION(backdrop_close, 0x8007D214, 0x48) {
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, billboard_pool_free, read_u32(rdram, backdrop::pool));
    // Cleared so that a later create or close does not free the pool again.
    write_u32(rdram, backdrop::pool, 0);
    write_u8(rdram, v::menu_action, 0);
    call(rdram, ctx, fe_scene_open_main, 0u);
    write_u8(rdram, session::screen_state, v::menus_screen_state);
}

}  // namespace game
