// The engine camera: look-at builders for the instance's camera matrix, the
// lens accessors with their defaults for camera-less models, and the
// viewport setters.

#include <cmath>

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/math_float.hpp"

namespace game {

using engine_detail::float_arg;
using engine_detail::float_stack_arg;

namespace {

// The instance's camera record, or 0 for a model without one.
uint32_t camera_of(uint8_t* rdram, uint32_t instance) {
    return EngineModel{rdram, EngineInstance{rdram, instance}.model()}.camera();
}

// The argument word is stored as it came, with no float conversion, so the bit pattern reaches the
// record unchanged. A model without a camera is left untouched.
void set_camera_float(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t offset) {
    const uint32_t cam = camera_of(rdram, arg_u32(ctx, 0));
    if (cam != 0) write_u32(rdram, cam + offset, arg_u32(ctx, 1));
}
void get_camera_float(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t offset, float fallback) {
    const uint32_t cam = camera_of(rdram, arg_u32(ctx, 0));
    set_result_float(ctx, cam != 0 ? read_f32(rdram, cam + offset) : fallback);
}

// Builds a camera-to-world matrix: rows 0 to 2 are the side, up and backward axes, and row 3 is
// the eye position. With eye (0, 0, 10), target at the origin and up (0, 1, 0), the backward axis
// f is (0, 0, 1) and the side is up x f = (1, 0, 0).
void look_at(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t instance, const float eye[3], const float target[3],
             const float up[3]) {
    // Three vectors of 12 bytes each live in guest memory because the normalize and cross routines
    // take guest addresses, not host arrays.
    GuestFrame frame(ctx, 36);
    const uint32_t f = frame.addr(0), s = frame.addr(12), u = frame.addr(24);
    for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, f + 4 * k, eye[k] - target[k]);
    call(rdram, ctx, vec3_normalize_in_place, f, f + 4, f + 8);
    // These reads have to follow the normalize call, which replaces the three words at f with the
    // unit vector.
    const float fx = read_f32(rdram, f), fy = read_f32(rdram, f + 4), fz = read_f32(rdram, f + 8);
    float side[3] = {up[1] * fz - up[2] * fy, up[2] * fx - up[0] * fz, up[0] * fy - up[1] * fx};
    const float len = call(rdram, ctx, sqrt_float, side[0] * side[0] + side[1] * side[1] + side[2] * side[2]).f0;
    // The length nears 0 when up runs along the view direction, and no side axis can be derived
    // then. The side of the last successful build, kept in one global for all instances, takes its
    // place. The negated >= also sends a NaN length here, since any comparison with NaN is false.
    if (!(static_cast<double>(len) >= engine_look_at_threshold)) {
        for (uint32_t k = 0; k < 3; ++k) side[k] = read_f32(rdram, engine_globals::side_vector + 4 * k);
    } else {
        // The reciprocal is taken in double and rounded to float once, then multiplied in;
        // dividing each component by the length could differ in the last bit.
        const float scale = static_cast<float>(1.0 / static_cast<double>(len));
        for (uint32_t k = 0; k < 3; ++k) {
            side[k] = side[k] * scale;
            write_f32(rdram, engine_globals::side_vector + 4 * k, side[k]);
        }
    }
    for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, s + 4 * k, side[k]);
    // Takes its inputs from guest memory, so the side chosen above must already be stored at s.
    call(rdram, ctx, vec3_cross, u, f, s);
    const uint32_t mat = instance + EngineInstance::camera_matrix;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = static_cast<uint32_t>(k);
        write_f32(rdram, mat + float_matrix4::element(0, k), side[k]);
        // The up and backward rows are copied as raw words, which keeps the exact bits the guest
        // routines left in the frame.
        write_u32(rdram, mat + float_matrix4::element(1, k), read_u32(rdram, u + 4 * c));
        write_u32(rdram, mat + float_matrix4::element(2, k), read_u32(rdram, f + 4 * c));
        write_f32(rdram, mat + float_matrix4::element(3, k), eye[k]);
        write_f32(rdram, mat + float_matrix4::element(k, 3), 0.0f);
    }
    write_f32(rdram, mat + float_matrix4::element(3, 3), 1.0f);
}

}  // namespace

// Returns the address of the model's node array, and so of its first record, but only if the model
// has a camera; otherwise 0.
SKF_GAME_FUNCTION(engine_cam_node, 0x800A40D8, 0x24) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    set_result(ctx, m.camera() != 0 ? m.nodes() : 0u);
}

// The instance and eye arrive in arguments 0 to 3; the target and up vector continue on the stack
// as arguments 4 to 9.
SKF_GAME_FUNCTION(engine_cam_look_at, 0x800A40FC, 0x208) {
    const float eye[3] = {float_arg(ctx, 1), float_arg(ctx, 2), float_arg(ctx, 3)};
    const float target[3] = {float_stack_arg(rdram, ctx, 4), float_stack_arg(rdram, ctx, 5), float_stack_arg(rdram, ctx, 6)};
    const float up[3] = {float_stack_arg(rdram, ctx, 7), float_stack_arg(rdram, ctx, 8), float_stack_arg(rdram, ctx, 9)};
    look_at(rdram, ctx, arg_u32(ctx, 0), eye, target, up);
}

// Passes the caller's words through unconverted and adds the up vector (0, 1, 0). The constants go
// through float_bits because the callee reinterprets each argument word as a float.
SKF_GAME_FUNCTION(engine_cam_look_at_y_up, 0x800A4304, 0x60) {
    call(rdram, ctx, engine_cam_look_at, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3),
         stack_arg_u32(rdram, ctx, 4), stack_arg_u32(rdram, ctx, 5), stack_arg_u32(rdram, ctx, 6), float_bits(0.0f),
         float_bits(1.0f), float_bits(0.0f));
}

SKF_GAME_FUNCTION(engine_cam_set_fov, 0x800A4364, 0x20) { set_camera_float(rdram, ctx, EngineCamera::fov_offset); }
SKF_GAME_FUNCTION(engine_cam_get_fov, 0x800A4384, 0x2C) { get_camera_float(rdram, ctx, EngineCamera::fov_offset, 75.0f); }

SKF_GAME_FUNCTION(engine_cam_set_clip, 0x800A43B0, 0x30) {
    const uint32_t cam = camera_of(rdram, arg_u32(ctx, 0));
    if (cam == 0) return;
    write_u32(rdram, cam + EngineCamera::near_offset, arg_u32(ctx, 1));
    write_u32(rdram, cam + EngineCamera::far_offset, arg_u32(ctx, 2));
}

SKF_GAME_FUNCTION(engine_cam_get_near, 0x800A440C, 0x2C) { get_camera_float(rdram, ctx, EngineCamera::near_offset, 16.0f); }
SKF_GAME_FUNCTION(engine_cam_get_far, 0x800A43E0, 0x2C) { get_camera_float(rdram, ctx, EngineCamera::far_offset, 16000.0f); }
SKF_GAME_FUNCTION(engine_cam_set_extra, 0x800A4438, 0x20) { set_camera_float(rdram, ctx, EngineCamera::extra_offset); }
SKF_GAME_FUNCTION(engine_cam_get_extra, 0x800A4458, 0x28) { get_camera_float(rdram, ctx, EngineCamera::extra_offset, 0.0f); }
SKF_GAME_FUNCTION(engine_cam_set_extra2, 0x800A4570, 0x20) { set_camera_float(rdram, ctx, EngineCamera::extra2_offset); }
SKF_GAME_FUNCTION(engine_cam_set_aspect, 0x800A4480, 0x20) { set_camera_float(rdram, ctx, EngineCamera::aspect_offset); }
SKF_GAME_FUNCTION(engine_cam_get_aspect, 0x800A44A0, 0x28) {
    get_camera_float(rdram, ctx, EngineCamera::aspect_offset, engine_default_aspect);
}

// Turns pixel edges into the viewport's quarter-pixel units. Half the width in quarters is twice
// the width, and the midpoint in quarters is twice the sum of the edges: 0, 0, 320, 240 gives
// scale and translation of 640 and 480.
SKF_GAME_FUNCTION(engine_cam_set_viewport_rect, 0x800A44C8, 0xA8) {
    const uint32_t cam = camera_of(rdram, arg_u32(ctx, 0));
    if (cam == 0) return;
    const float left = float_arg(ctx, 1), top = float_arg(ctx, 2), right = float_arg(ctx, 3);
    const float bottom = float_stack_arg(rdram, ctx, 4);
    // The result is narrowed to 16 bits, so an edge sum or difference has to stay below 16384 to
    // keep its value.
    auto quarter = [](float v) { return static_cast<int16_t>(trunc_to_word(2.0 * static_cast<double>(v))); };
    const Viewport vp{rdram, EngineCamera{rdram, cam}.viewport()};
    vp.set_x_scale(quarter(right - left));
    vp.set_y_scale(quarter(bottom - top));
    vp.set_x_translation(quarter(left + right));
    vp.set_y_translation(quarter(top + bottom));
}

// Argument 0 is the model itself here, not an instance. The edges are integers already in viewport
// units, so they are only halved: 0, 0, 1280, 960 gives 640 and 480, the same as pixel edges 320
// by 240 in engine_cam_set_viewport_rect.
SKF_GAME_FUNCTION(engine_cam_set_viewport_half, 0x800A689C, 0xD8) {
    const uint32_t cam = EngineModel{rdram, arg_u32(ctx, 0)}.camera();
    if (cam == 0) return;
    const int32_t x0 = arg_s32(ctx, 1), y0 = arg_s32(ctx, 2), x1 = arg_s32(ctx, 3);
    const int32_t y1 = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4));
    const Viewport vp{rdram, EngineCamera{rdram, cam}.viewport()};
    // Sums and differences wrap as the guest's 32-bit arithmetic does.
    auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    // Swapped edges still give a positive scale. The negation is done unsigned because negating
    // the lowest int32_t directly would overflow.
    auto magnitude = [](int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; };
    vp.set_x_translation(static_cast<int16_t>(add(x0, x1) / 2));
    vp.set_y_translation(static_cast<int16_t>(add(y0, y1) / 2));
    auto sub = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };
    vp.set_x_scale(static_cast<int16_t>(magnitude(sub(x1, x0)) / 2));
    vp.set_y_scale(static_cast<int16_t>(magnitude(sub(y1, y0)) / 2));
}

// Points the camera at another viewport record instead of changing the present one. Later calls to
// the two setters above write into that record, so it has to outlive its use by the camera.
SKF_GAME_FUNCTION(engine_cam_set_viewport, 0x800A6974, 0x1C) {
    const uint32_t cam = camera_of(rdram, arg_u32(ctx, 0));
    if (cam != 0) EngineCamera{rdram, cam}.set_viewport(arg_u32(ctx, 1));
}

}  // namespace game
