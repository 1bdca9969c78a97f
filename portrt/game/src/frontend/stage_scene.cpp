// The stage scene screen: opening and closing, the phase machine of its logic
// and draw handlers, its input and the building of its model sets.

#include "game/stage_scene.hpp"

#include <cstdint>

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/kit.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/stage_gallery.hpp"
#include "game/text_scroller.hpp"

namespace game {

namespace {

namespace g = stage_scene_globals;
namespace sd = stage_scene_data;
namespace ph = stage_scene_phase;
namespace pg = progress_globals;

constexpr uint32_t button_a = 0x8000, button_b = 0x4000;
constexpr uint32_t font8_entry = 8, font9_entry = 9;
// The test in func_80045968 is a strict greater-than, so the flash starts at a count of 1490. The
// count runs from the build of the step scene, not from the start of the hold.
constexpr uint16_t hold_step_frames = 1489;
constexpr float flash_frames = 10.0f, white_in_frames = 45.0f, black_frames = 90.0f;
constexpr uint32_t resource_blend = 0x18;  // float of an attached animation resource
constexpr uint8_t model_flag_double_step = 0x04;

StageScene current(uint8_t* rdram) { return StageScene{rdram, read_u32(rdram, g::current)}; }

uint32_t stage_of(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t step) {
    return call(rdram, ctx, step_stage, step).v0;
}

// A model set is an array of 4-byte guest pointers ended by a zero. There is no check for a
// missing set here, so callers must have stored model_set first.
uint32_t model_at(uint8_t* rdram, const StageScene& scene, uint32_t k) {
    return read_u32(rdram, scene.model_set() + 4 * k);
}

void hide(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t instance) {
    call(rdram, ctx, engine_obj_camera_off, instance);
}

// ORs the bit into the flags already there, so whatever model_create or the data set stays in
// force.
void set_model_flag(uint8_t* rdram, uint32_t model, uint8_t flag) {
    const Model m{rdram, model};
    m.set_flags(m.flags() | flag);
}

}  // namespace

// Makes the scene record and leaves the building of models to the next run of func_800444A4. A
// step of -1 asks for the gallery: the phase is to_gallery from the start, so that run closes the
// scene again and passes on the stage of step 0.
SKF_GAME_FUNCTION(stage_scene_open, 0x80045BDC, 0xC0) {
    const int8_t step = static_cast<int8_t>(arg_u32(ctx, 0));
    call(rdram, ctx, wait_frame);
    const uint32_t record = call(rdram, ctx, heap_alloc, StageScene::record_size).v0;
    write_u32(rdram, g::current, record);
    const StageScene scene{rdram, record};
    // Zero means that no models are held. On the -1 route the scene closes without a build, and
    // stage_scene_free_models relies on this value to return at once.
    scene.set_model_set(0);
    call(rdram, ctx, font_load, scene.font8(), font8_entry);
    call(rdram, ctx, font_load, scene.font9(), font9_entry);
    if (step == -1) {
        scene.set_phase(ph::to_gallery);
        scene.set_step(0);
    } else {
        scene.set_phase(ph::opened);
        scene.set_step(step);
    }
    // Full alpha with the falling direction is the state text_alpha_pulse starts from. Captions
    // that do not pulse are drawn with this same byte, so it must begin opaque.
    write_u8(rdram, g::caption_alpha, 255);
    write_u8(rdram, g::caption_rising, 0);
}

// The logic half of the phase machine: it takes input, and frees and builds models. The fade and
// hold phases have no case here because func_80045968 moves them on; it hands back through the two
// rebuild phases and next_final when a set must change.
SKF_GAME_FUNCTION(func_800444A4, 0x800444A4, 0x138) {
    if (read_u32(rdram, g::current) == 0) return;
    const StageScene scene = current(rdram);
    const uint32_t s = scene.addr();
    switch (scene.phase()) {
    case ph::waiting:
    case ph::last_stage: call(rdram, ctx, stage_scene_input, s); break;
    case ph::opened:
        if (scene.step() < sd::first_final) {
            call(rdram, ctx, stage_scene_build, s);
        } else {
            call(rdram, ctx, stage_scene_enter_final, s);
        }
        break;
    // The old set has to go first. The build overwrites model_set, and after that the old models
    // could no longer be reached to free them.
    case ph::rebuild_stage:
        call(rdram, ctx, stage_scene_free_models, s);
        call(rdram, ctx, stage_scene_enter_stage, s);
        break;
    // Runs stage_scene_build a second time for the same visit. The step was marked as seen by the
    // first run, so a new stage index is now noticed and the complete scene follows.
    case ph::rebuild_after_stage:
        call(rdram, ctx, stage_scene_free_models, s);
        call(rdram, ctx, stage_scene_build, s);
        break;
    // Reached from two sides. After the last stage the step still has to move on, 48 to 49, while
    // stage_scene_draw_final has already chosen the next step itself and needs just the rebuild.
    case ph::next_final:
        if (read_u8(rdram, pg::stages_complete) == 0) {
            // The first pass from the last stage: on to the first final scene.
            scene.set_step(static_cast<int8_t>(scene.step() + 1));
            write_u8(rdram, pg::stages_complete, 1);
            call(rdram, ctx, stage_scene_free_models, s);
            call(rdram, ctx, stage_scene_enter_final, s);
            // Must come after stage_scene_enter_final, which sets the phase to waiting. The other
            // branch keeps waiting, so one final scene follows another without a fade.
            scene.set_phase(ph::final_fade_in);
        } else {
            call(rdram, ctx, stage_scene_free_models, s);
            call(rdram, ctx, stage_scene_enter_final, s);
        }
        break;
    case ph::to_gallery:
    // The close frees the record behind scene and s, so neither may be used after this call.
    case ph::leave: call(rdram, ctx, stage_scene_close); break;
    default: break;
    }
}

namespace {

void draw_default(uint8_t* rdram, portrt::RegisterContext* ctx, const StageScene& scene) {
    const int32_t step = scene.step();
    // Chooses a drawer by progress for phases without their own case. While stage_index differs
    // from stage_index_seen, a stage's end step is still drawn as a step scene, so its last
    // animation can play; once stage_scene_build has marked the stage as seen, the same step gets
    // the complete scene.
    if (step >= sd::first_final) {
        call(rdram, ctx, stage_scene_draw_final);
    } else if (read_s8(rdram, pg::stage_index) == read_s8(rdram, pg::stage_index_seen) &&
               call(rdram, ctx, step_is_stage_end, step).v0 != 0) {
        call(rdram, ctx, stage_scene_draw_complete);
    } else {
        call(rdram, ctx, stage_scene_draw_step);
    }
}

// One call advances the running fade and tells by a nonzero result that it has ended. The handler
// makes it after the scene's drawer in each fade phase.
bool fade_done(uint8_t* rdram, portrt::RegisterContext* ctx, portrt::GuestFunction* fade) {
    return call(rdram, ctx, fade).v0 != 0;
}

}  // namespace

// The drawing half of the phase machine. A new stage runs hold_step (later stages), flash_out,
// rebuild_stage, stage_fade_in, stage_text, stage_fade_out, rebuild_after_stage, complete_fade_in
// and waiting. The rebuild phases are carried out by func_800444A4, so models are not replaced in
// the middle of a draw.
SKF_GAME_FUNCTION(func_80045968, 0x80045968, 0x274) {
    if (read_u32(rdram, g::current) == 0) return;
    const StageScene scene = current(rdram);
    switch (scene.phase()) {
    case ph::hold_step:
        call(rdram, ctx, stage_scene_draw_step);
        if (scene.frames() > hold_step_frames) {
            call(rdram, ctx, fade_to_white_start, flash_frames);
            scene.set_phase(ph::flash_out);
        }
        break;
    case ph::flash_out:
        call(rdram, ctx, stage_scene_draw_step);
        if (fade_done(rdram, ctx, fade_to_white_draw)) {
            // The fade back in is started before the models are replaced; stage_fade_in then draws
            // it over the new set.
            call(rdram, ctx, fade_from_white_start, white_in_frames);
            scene.set_phase(ph::rebuild_stage);
        }
        break;
    case ph::stage_fade_in:
        call(rdram, ctx, stage_scene_draw_stage);
        if (fade_done(rdram, ctx, fade_from_white_draw)) {
            scene.set_phase(ph::stage_text);
            // The text phase is timed from the end of the fade. stage_scene_draw_stage times its
            // models by the same counter, so their listed windows are measured from zero again
            // too.
            scene.set_frames(0);
            const uint32_t stage = stage_of(rdram, ctx, scene.step());
            // The length is in frames, eight for each pixel row of text beyond two lines. With 20
            // lines and a cell height of 12 it is 18 * 12 * 8 = 1728.
            const int32_t lines = read_u8(rdram, sd::stage_text_lines + stage);
            const int32_t cell = Font{rdram, scene.font9()}.cell_height();
            // Kept as the game computes it, in 16 bits.
            write_u16(rdram, g::stage_length, static_cast<uint16_t>((lines - 2) * cell * 8));
        }
        break;
    case ph::stage_text:
        call(rdram, ctx, stage_scene_draw_stage);
        // The counter stops at 0xFFFF and the length is a 16-bit value, so this test is met in the
        // end whatever the length is.
        if (read_u16(rdram, g::stage_length) <= scene.frames()) {
            call(rdram, ctx, fade_to_black_start, black_frames);
            scene.set_phase(ph::stage_fade_out);
        }
        break;
    case ph::stage_fade_out:
        call(rdram, ctx, stage_scene_draw_stage);
        if (fade_done(rdram, ctx, fade_to_black_draw)) {
            // stage_scene_build starts this fade afresh when it goes on to the complete scene.
            call(rdram, ctx, fade_from_black_start, black_frames);
            scene.set_phase(ph::rebuild_after_stage);
        }
        break;
    case ph::complete_fade_in:
        call(rdram, ctx, stage_scene_draw_complete);
        if (fade_done(rdram, ctx, fade_from_black_draw)) scene.set_phase(ph::waiting);
        break;
    // Only button A in the last_stage phase leads here. The complete scene stays on show until the
    // screen is black, then next_final swaps the set.
    case ph::to_finals:
        call(rdram, ctx, stage_scene_draw_complete);
        if (fade_done(rdram, ctx, fade_to_black_draw)) {
            call(rdram, ctx, fade_from_black_start, black_frames);
            scene.set_phase(ph::next_final);
        }
        break;
    case ph::final_fade_in:
        call(rdram, ctx, stage_scene_draw_final);
        if (fade_done(rdram, ctx, fade_from_black_draw)) scene.set_phase(ph::waiting);
        break;
    default: draw_default(rdram, ctx, scene); break;
    }
}

SKF_GAME_FUNCTION(stage_scene_input, 0x80043810, 0x98) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    const uint32_t pressed = read_u32(rdram, g::first_pad_new_buttons);
    // A is tested first, so A and B pressed in the same frame count as A.
    if (pressed & button_a) {
        if (scene.phase() == ph::last_stage) {
            call(rdram, ctx, fade_to_black_start, black_frames);
            scene.set_phase(ph::to_finals);
        } else if (scene.phase() == ph::waiting) {
            scene.set_phase(ph::to_gallery);
        }
    } else if (pressed & button_b) {
        scene.set_phase(ph::leave);
    }
}

// Compares progress with what the player has seen and shows one new thing per call, the step
// before the stage. If both have moved on, this call builds the step scene and the call from
// rebuild_after_stage builds the complete scene.
SKF_GAME_FUNCTION(stage_scene_build, 0x800442F8, 0x12C) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    const int8_t step_index = read_s8(rdram, pg::step_index);
    const int8_t stage_index = read_s8(rdram, pg::stage_index);
    if (step_index != read_s8(rdram, pg::step_index_seen)) {
        scene.set_step(step_index);
        call(rdram, ctx, stage_scene_build_step, scene.addr());
        write_u8(rdram, pg::step_index_seen, static_cast<uint8_t>(step_index));
        scene.set_phase(ph::waiting);
    } else if (stage_index != read_s8(rdram, pg::stage_index_seen)) {
        // The stage just finished is the one before the current index: with stage_index 3 the
        // scene shows the end step of stage 2.
        scene.set_step(static_cast<int8_t>(call(rdram, ctx, stage_end_step, static_cast<int32_t>(stage_index) - 1).v0));
        call(rdram, ctx, stage_scene_build_complete, scene.addr());
        write_u8(rdram, pg::stage_index_seen, static_cast<uint8_t>(stage_index));
        call(rdram, ctx, fade_from_black_start, black_frames);
        scene.set_phase(ph::complete_fade_in);
    } else {
        // Nothing is new, so the step given to stage_scene_open is shown as it stands, with the
        // complete scene if it ends a stage.
        if (call(rdram, ctx, step_is_stage_end, static_cast<int32_t>(scene.step())).v0 != 0) {
            call(rdram, ctx, stage_scene_build_complete, scene.addr());
        } else {
            call(rdram, ctx, stage_scene_build_step, scene.addr());
        }
        scene.set_phase(ph::waiting);
    }
    // The model windows in the timing list count from the build, whichever branch was taken.
    scene.set_frames(0);
}

// Loads the step's models with their animations off; time_step_models starts them later. Up to
// stage 2 the slots 0, 1 and 2 hold the three roles and decorations follow from 3. From stage 3 on
// there is one more slot in front, so slot 2 has role 1, slot 3 has role 2 and decorations begin
// at 4.
SKF_GAME_FUNCTION(stage_scene_build_step, 0x800438A8, 0x3D4) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    const int32_t step = scene.step();
    scene.set_model_set(read_u32(rdram, sd::step_sets + 4 * static_cast<uint32_t>(step)));
    scene.set_timing_list(read_u32(rdram, sd::step_timings + 4 * static_cast<uint32_t>(step)));
    const bool late_stage = stage_of(rdram, ctx, step) >= 3;
    for (uint8_t k = 0;; ++k) {
        write_u8(rdram, g::build_index, k);
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_create, model, 1u);
        // The instance can be read only after model_create has made it.
        const uint32_t instance = Model{rdram, model}.instance();
        // Stages 3 on show model 1 first; model 0 replaces it when it starts.
        const uint32_t role = late_stage && k > 0 ? k - 1u : k;
        const bool shown = late_stage ? k == 1 : k == 0;
        const bool decoration = role >= 3;
        if (!shown) hide(rdram, ctx, instance);
        if (role == 1) {
            call(rdram, ctx, engine_obj_clear_flag80, instance);
        } else {
            call(rdram, ctx, engine_obj_set_flag80, instance);
        }
        if (role == 2) set_model_flag(rdram, model, model_flag_double_step);
        if (decoration) {
            // Turns each decoration by a random number of quarter turns, added to the angle it
            // already has: a draw of 2 adds 180 degrees.
            const int32_t r = static_cast<int32_t>(call(rdram, ctx, rand_range, 0, 3).v0);
            const uint32_t angle = model + 0x14;
            write_f32(rdram, angle, read_f32(rdram, angle) + static_cast<float>(90 * r));
        }
        call(rdram, ctx, model_anim_off, model);
    }
}

SKF_GAME_FUNCTION(stage_scene_build_stage, 0x80043C7C, 0x25C) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, wait_frame);
    const uint32_t stage = stage_of(rdram, ctx, scene.step());
    scene.set_model_set(read_u32(rdram, sd::stage_sets + 4 * stage));
    scene.set_timing_list(read_u32(rdram, sd::stage_timings + 4 * stage));
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_create, model, 1u);
        const uint32_t instance = Model{rdram, model}.instance();
        // Model 0 alone is visible at first. The others are created hidden, and model 1 is the one
        // with flag80 cleared.
        if (k == 0) {
            call(rdram, ctx, engine_obj_set_flag80, instance);
        } else {
            hide(rdram, ctx, instance);
            if (k == 1) {
                call(rdram, ctx, engine_obj_clear_flag80, instance);
            } else {
                call(rdram, ctx, engine_obj_set_flag80, instance);
            }
        }
        if (k == 2) {
            set_model_flag(rdram, model, model_flag_double_step);
            write_u32(rdram, EngineInstance{rdram, instance}.model() + 0x30, 0);
        }
        call(rdram, ctx, model_anim_off, model);
    }
    // The last argument picks the text: 1 here for the stage scene, 2 in
    // stage_scene_build_complete. stage_scene_draw_stage draws what is set up here.
    call(rdram, ctx, text_scroller_setup, stage, 1u);
}

SKF_GAME_FUNCTION(stage_scene_build_complete, 0x80043ED8, 0x244) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    const uint32_t stage = stage_of(rdram, ctx, scene.step());
    scene.set_model_set(read_u32(rdram, sd::complete_sets + 4 * stage));
    scene.set_timing_list(read_u32(rdram, sd::complete_timings + 4 * stage));
    const bool blended = stage == 0 || stage == 6;
    // stage_scene_free_models releases whatever nonzero value it finds here, so a stage without a
    // second animation must leave zero.
    if (!blended) write_u32(rdram, g::extra_resource, 0);
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_create, model, 1u);
        const EngineInstance instance{rdram, Model{rdram, model}.instance()};
        call(rdram, ctx, engine_obj_clear_flag80, instance.addr());
        if (blended) {
            // A second animation to blend into once the first has played.
            write_f32(rdram, instance.anims() + resource_blend, 1.0f);
            const uint32_t extra =
                call(rdram, ctx, engine_resource_get, stage == 0 ? sd::stage0_blend : sd::stage6_blend).v0;
            write_u32(rdram, g::extra_resource, extra);
            call(rdram, ctx, engine_instance_attach, instance.addr(), extra);
            // anims() is asked again after the attach, and the resource now at the head gets 0.
            // stage_scene_draw_complete takes a head value of 0 as the sign that the switch is
            // still to be made.
            write_f32(rdram, instance.anims() + resource_blend, 0.0f);
        }
    }
    call(rdram, ctx, text_scroller_setup, stage, 2u);
}

SKF_GAME_FUNCTION(stage_scene_build_final, 0x8004411C, 0xFC) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    // The final tables start at zero, so the step must not be below first_final: first_final + 2
    // reads entry 2, at byte offset 8.
    const uint32_t final_index = static_cast<uint32_t>(scene.step() - sd::first_final);
    scene.set_model_set(read_u32(rdram, sd::final_sets + 4 * final_index));
    scene.set_timing_list(read_u32(rdram, sd::final_timings + 4 * final_index));
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_create, model, 1u);
        call(rdram, ctx, engine_obj_clear_flag80, Model{rdram, model}.instance());
    }
}

// Can be called with nothing built, and twice in a row, because model_set is zero in both cases
// and it returns at once.
SKF_GAME_FUNCTION(stage_scene_free_models, 0x80044218, 0xE0) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    if (scene.model_set() == 0) return;
    if (const uint32_t extra = read_u32(rdram, g::extra_resource); extra != 0) {
        call(rdram, ctx, engine_resource_release, extra);
        write_u32(rdram, g::extra_resource, 0);
    }
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_free, model);
    }
    // The drawers' model_at treats zero as an empty set, so nothing reaches the freed models
    // between this point and the next build.
    scene.set_model_set(0);
    call(rdram, ctx, wait_frame);
}

SKF_GAME_FUNCTION(stage_scene_enter_stage, 0x80044424, 0x40) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, stage_scene_build_stage, scene.addr());
    scene.set_frames(0);
    scene.set_phase(ph::stage_fade_in);
}

// Leaves the phase at waiting, which starts the animation on the next draw. A caller that wants a
// fade first sets its own phase afterwards.
SKF_GAME_FUNCTION(stage_scene_enter_final, 0x80044464, 0x40) {
    const StageScene scene{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, stage_scene_build_final, scene.addr());
    scene.set_frames(0);
    scene.set_phase(ph::waiting);
}

SKF_GAME_FUNCTION(engine_instance_park, 0x800445DC, 0x4C) {
    const uint32_t instance = arg_u32(ctx, 0);
    call(rdram, ctx, engine_obj_set_flag04, instance);
    call(rdram, ctx, engine_obj_set_flag10, instance);
    hide(rdram, ctx, instance);
    call(rdram, ctx, engine_obj_set_flag80, instance);
}

SKF_GAME_FUNCTION(stage_scene_close, 0x80045C9C, 0x1B4) {
    const StageScene scene = current(rdram);
    call(rdram, ctx, image_free, scene.font8());
    call(rdram, ctx, image_free, scene.font9());
    call(rdram, ctx, stage_scene_free_models, scene.addr());
    // Phase and step are copied out because the record is freed just below, and both are needed to
    // choose the next screen.
    const uint8_t phase = scene.phase();
    const int32_t step = scene.step();
    call(rdram, ctx, heap_free, scene.addr());
    // With no current scene both handlers return at once.
    write_u32(rdram, g::current, 0);
    call(rdram, ctx, wait_frame);
    write_u8(rdram, g::menu_exit_request, 0);
    // The gallery opens at the stage of the step that was on show. This route returns early and so
    // does not set frame_clear_flag.
    if (phase == ph::to_gallery) {
        write_u8(rdram, g::screen_state, 8);
        call(rdram, ctx, stage_gallery_open, stage_of(rdram, ctx, step), 1u, 0u);
        return;
    }
    switch (read_u8(rdram, g::screen_return)) {
    case 5:
        call(rdram, ctx, fe_scene_open, sd::single_page, sd::single_list);
        write_u8(rdram, g::screen_state, 4);
        break;
    case 6:
        call(rdram, ctx, fe_scene_open, sd::multi_page, sd::multi_list);
        write_u8(rdram, g::screen_state, 4);
        break;
    case 4:
        call(rdram, ctx, fe_scene_open_main, 1u);
        write_u8(rdram, g::screen_state, 4);
        break;
    // Any other return value goes back to the session instead of a menu scene.
    default:
        call(rdram, ctx, session_resume, g::session);
        write_u8(rdram, g::screen_state, 9);
        break;
    }
    write_u8(rdram, g::frame_clear_flag, 1);
}

}  // namespace game
