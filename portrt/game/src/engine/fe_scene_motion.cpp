// The front-end scene's part motion: the launch, the arrive and depart
// layouts and the per-frame step with its landing sound.

#include <cmath>

#include "engine_internal.hpp"
#include "game/fe_scene.hpp"
#include "game/game_audio.hpp"
#include "game/kit.hpp"

namespace game {
namespace {

namespace fm = fe_motion;
using engine_detail::float_arg;
using engine_detail::float_stack_arg;

FrontEndPart part_of(uint8_t* rdram, uint32_t scene, uint32_t p) {
    return FrontEndPart{rdram, FrontEndScene{rdram, scene}.parts() + FrontEndPart::record_size * p};
}

// Each row is a part and its delay, and no part is given a spin. Only part 9 can have a speed of
// its own.
void launch_all(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t scene, const uint8_t (&order)[16][2],
                float target, float start, float speed, float part9_speed, uint8_t axis) {
    for (const auto& [p, delay] : order)
        call(rdram, ctx, fe_scene_part_launch, scene, uint32_t{p}, uint32_t{delay}, 0.0f, 0.0f, 0.0f, target, start,
             p == 9 ? part9_speed : speed, uint32_t{axis});
}

// Truncation toward zero whatever the rounding mode; values no word holds stop nothing.
bool whole_turn(float angle) {
    // Written as a negated test so that NaN fails too; the limit keeps the conversion to int32_t
    // defined. The fraction is dropped, so 720.9 counts as a whole turn and 359.9 does not.
    if (!(std::fabs(angle) < 2147483648.0f)) return false;
    return static_cast<int32_t>(angle) % 360 == 0;
}

}  // namespace

SKF_GAME_FUNCTION(fe_scene_part_launch, 0x8009F3A8, 0x19C) {
    const uint32_t scene = arg_u32(ctx, 0);
    const FrontEndPart part = part_of(rdram, scene, arg_u32(ctx, 1));
    part.set_delay(arg_s32(ctx, 2));
    part.set_spin(0, float_arg(ctx, 3));
    part.set_spin(1, float_stack_arg(rdram, ctx, 4));
    part.set_spin(2, float_stack_arg(rdram, ctx, 5));
    part.set_offset(float_stack_arg(rdram, ctx, 7));
    part.set_speed(float_stack_arg(rdram, ctx, 8));
    part.set_axis(static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 9)));
    for (uint32_t k = 0; k < 3; ++k) part.set_angles(k, 0.0f);
    const FrontEndScene s{rdram, scene};
    // State and target belong to the whole scene: each launch marks it as moving, and the last
    // target written holds for all parts.
    s.set_state(0);
    s.set_target(float_stack_arg(rdram, ctx, 6));
    part.set_done(0);
}

// Arrival: the parts start at -900 on y and move to offset 0. A delay of n lets n steps pass
// first, so part 10 leads and part 4 comes last.
SKF_GAME_FUNCTION(fe_scene_layout, 0x8009FA2C, 0x4DC) {
    static constexpr uint8_t order[16][2] = {{10, 1}, {8, 3},   {13, 2},  {12, 5},  {11, 8}, {15, 10},
                                             {14, 11}, {9, 11}, {2, 13},  {7, 14},  {3, 16}, {6, 17},
                                             {0, 17},  {5, 19}, {1, 20},  {4, 21}};
    const float speed = read_f32(rdram, fm::arrive_speed);
    launch_all(rdram, ctx, arg_u32(ctx, 0), order, 0.0f, -900.0f, speed, speed, fm::axis_y);
}

// Departure: the parts leave along z from offset 0, part 9 slower by 5. No landing sound follows,
// since fe_scene_part_step plays it only for the other axes.
SKF_GAME_FUNCTION(fe_scene_layout_depart, 0x8009F544, 0x4E8) {
    static constexpr uint8_t order[16][2] = {{14, 1}, {15, 2}, {10, 3}, {11, 4}, {12, 5},  {13, 6},  {8, 7},  {9, 8},
                                             {6, 9},  {7, 10}, {1, 11}, {0, 12}, {2, 13},  {3, 14},  {4, 15}, {5, 16}};
    const float speed = read_f32(rdram, fm::depart_speed);
    launch_all(rdram, ctx, arg_u32(ctx, 0), order, read_f32(rdram, fm::depart_target), 0.0f, speed, speed - 5.0f,
               fm::axis_z);
}

SKF_GAME_FUNCTION(fe_scene_part_step, 0x8009FF08, 0x320) {
    const uint32_t scene = arg_u32(ctx, 0);
    const FrontEndPart part = part_of(rdram, scene, arg_u32(ctx, 1) & 0xFF);
    const float d = part.offset(), target = FrontEndScene{rdram, scene}.target();
    // Zero speed marks a part at rest, so the landing and its sound happen once per launch.
    if (part.speed() == 0.0f) return;
    if (part.delay() != 0) {
        part.set_delay(part.delay() - 1);
        return;
    }
    if (part.axis() == fm::axis_z) {
        // Sizes are compared, so the target may have either sign. An overshoot is kept.
        if (std::fabs(d) >= std::fabs(target)) {
            part.set_done(1);
            part.set_speed(0.0f);
        }
    } else {
        // Shortens the last step to end on the target: at -10 with speed 30 and target 0, the
        // speed becomes 10. The next step finds the part there and marks it done.
        if (part.speed() + d >= target) part.set_speed(target - d);
        if (d >= target) {
            part.set_done(1);
            part.set_speed(0.0f);
            part.set_offset(target);
            call(rdram, ctx, sfx_play, fm::effect_player, fm::menu_effects, 0u);
        }
    }
    part.set_offset(part.offset() + part.speed());
    if (part.spin(0) == 0.0f && part.spin(1) == 0.0f && part.spin(2) == 0.0f) return;
    for (uint32_t k = 0; k < 3; ++k) part.set_angles(k, part.angles(k) + part.spin(k));
    // Each axis stops by itself. A spin also ends with the travel, as a resting part returns
    // above.
    for (uint32_t k = 0; k < 3; ++k)
        if (whole_turn(part.angles(k))) part.set_spin(k, 0.0f);
}

}  // namespace game
