// The model holder: a small record that names a model and an animation,
// keeps position, rotation and switches, and is turned into an engine
// instance that screens create, draw each frame and free.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/play_clock.hpp"

namespace game {

using engine_detail::emit;

SKF_GAME_FUNCTION(model_holder_noop, 0x80076EA8, 0x18) {}

// Only the low byte of the second argument is tested. The two flags go on the instance, so
// model_init has to run first.
SKF_GAME_FUNCTION(model_create, 0x80076EC0, 0x60) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    const uint8_t place_by_model_matrix = static_cast<uint8_t>(arg_u32(ctx, 1));
    call(rdram, ctx, model_init, holder.addr());
    if (place_by_model_matrix != 0) {
        call(rdram, ctx, engine_obj_set_flag04, holder.instance());
        call(rdram, ctx, engine_obj_set_flag10, holder.instance());
    }
}

// Fills the holder from its two numbers, where 0 means none. With only an animation number, the
// instance is created from the model that the animation names. An animation that cannot be fetched
// is not attached. A number of 0 does not clear its field, so the instance and anim fields must be
// zero on entry when nothing here sets them.
SKF_GAME_FUNCTION(model_init, 0x80076F20, 0x108) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    if (holder.model_number() != 0)
        holder.set_instance(call(rdram, ctx, engine_instance_create, holder.model_number()).v0);
    if (holder.anim_number() != 0) {
        holder.set_anim(call(rdram, ctx, engine_resource_get, holder.anim_number()).v0);
        if (holder.model_number() == 0 && holder.anim() != 0)
            holder.set_instance(call(rdram, ctx, engine_instance_create, EngineAnim{rdram, holder.anim()}.model()).v0);
        if (holder.instance() != 0 && holder.anim() != 0)
            call(rdram, ctx, engine_instance_attach, holder.instance(), holder.anim());
    }
    // Switches set before the call survive; only a holder with none gets the defaults.
    if (holder.flags() == 0) holder.set_flags(model_flag::defaults);
    if (holder.instance() != 0) {
        call(rdram, ctx, mtx_identity_float, holder.instance() + EngineInstance::model_matrix);
        call(rdram, ctx, mtx_identity_float, holder.instance() + EngineInstance::camera_matrix);
    }
}

// Clearing both fields makes a second call do nothing and makes model_draw return at once.
SKF_GAME_FUNCTION(model_free, 0x80077028, 0x70) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    if (holder.anim() != 0) {
        call(rdram, ctx, engine_resource_release, holder.anim());
        holder.set_anim(0);
    }
    if (holder.instance() != 0) {
        call(rdram, ctx, engine_instance_free, holder.instance());
        holder.set_instance(0);
    }
}

// Sets the animation step, applies the placement switches and appends the instance to the frame's
// display list. Rewind and double step are one-shot requests kept in the flags, and only a holder
// with an animation number uses them up.
SKF_GAME_FUNCTION(model_draw, 0x80077098, 0x30C) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    const uint32_t inst = holder.instance();
    if (inst == 0) return;
    const bool animated = holder.anim_number() != 0;
    if (animated) {
        if (holder.flags() & model_flag::rewind) {
            call(rdram, ctx, engine_anim_rewind, inst);
            call(rdram, ctx, engine_anim_set_step, inst, 0u);
            holder.set_flags(holder.flags() & ~model_flag::rewind);
        }
        // A double step turns animation on for this draw and replaces the clock's count with 2.
        // Both flags are dropped after the draw, so the next one passes a step of 0 unless
        // animation is switched on again.
        if (holder.flags() & model_flag::double_step) holder.set_flags(holder.flags() | model_flag::animate);
        uint32_t step = (holder.flags() & model_flag::animate) ? call(rdram, ctx, play_clock_frames).v0 & 0xFF : 0u;
        if (holder.flags() & model_flag::double_step) step = 2;
        call(rdram, ctx, engine_anim_set_step, inst, step);
    }
    if (holder.flags() & model_flag::apply_rotation)
        call(rdram, ctx, engine_obj_set_rotation, inst, holder.rotation(0), holder.rotation(1), holder.rotation(2));
    if (holder.flags() & model_flag::apply_position)
        call(rdram, ctx, engine_obj_set_position, inst, holder.position(0), holder.position(1), holder.position(2));
    uint32_t dl = read_u32(rdram, frame_state::frame_dl_write_ptr);
    constexpr uint32_t prologue[][2] = {
        {0xE7000000, 0},      {0xED000000, 0x0063C4AC}, {0xDB040004, 1},
        {0xDB04000C, 1},      {0xDB040014, 0xFFFF},     {0xDB04001C, 0xFFFF},
    };
    for (const auto& c : prologue) {
        dl = emit(rdram, dl, c[0], c[1]);
        // The write pointer is stored back after each command, and again with what
        // engine_instance_draw returns, so that whoever appends next continues behind this model.
        write_u32(rdram, frame_state::frame_dl_write_ptr, dl);
    }
    write_u32(rdram, frame_state::frame_dl_write_ptr, call(rdram, ctx, engine_instance_draw, dl, inst).v0);
    if (animated && (holder.flags() & model_flag::double_step)) {
        holder.set_flags(holder.flags() & ~model_flag::animate);
        holder.set_flags(holder.flags() & ~model_flag::double_step);
    }
}

SKF_GAME_FUNCTION(model_anim_on, 0x800773A4, 0x14) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    holder.set_flags(holder.flags() | model_flag::animate);
}

// Takes effect at the next model_draw. It does not cancel a pending double step, which sets the
// flag again.
SKF_GAME_FUNCTION(model_anim_off, 0x800773B8, 0x18) {
    const Model holder{rdram, arg_u32(ctx, 0)};
    holder.set_flags(holder.flags() & ~model_flag::animate);
}

}  // namespace game
