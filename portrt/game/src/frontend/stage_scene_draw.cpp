// The stage scene's four drawers: each advances the scene's frame counter,
// starts and stops its models' animations by the timing list, draws the
// models, the caption, the button prompt and (two of them) the text panel.

#include <cstdint>

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/play_clock.hpp"
#include "game/save_data.hpp"
#include "game/stage_scene.hpp"
#include "game/text_scroller.hpp"

namespace game {

namespace {

namespace g = stage_scene_globals;
namespace sd = stage_scene_data;
namespace dd = stage_scene_draw_data;
namespace ph = stage_scene_phase;
namespace pg = progress_globals;

constexpr uint32_t dl = frame_state::frame_dl_write_ptr;
constexpr uint32_t model_anim_start = 0x24;  // f32 of a Model: when its animation started
constexpr uint32_t anim_next = 0x0C, anim_blend = 0x18;  // an attached animation resource
// One value with two uses: in a window it means no start or no end, and it is also where the frame
// counter stops.
constexpr uint16_t no_frame = 0xFFFF;
constexpr uint16_t decoration_run = 190;
constexpr uint32_t text_bytes = 128;  // one formatted line
constexpr int32_t caption_x = 200, caption_y = 250, prompt_x = 130, prompt_y = 266;
constexpr int32_t last_step = 48, last_final = 55;
// The two limits are tested differently, the first with greater-than and the second with
// greater-or-equal, so the panel appears at 2749 and at 3999.
constexpr uint16_t stage0_panel_after = 2748, stage6_panel_from = 3999;
constexpr float flash_frames = 10.0f;

StageScene current(uint8_t* rdram) { return StageScene{rdram, read_u32(rdram, g::current)}; }

uint32_t model_at(uint8_t* rdram, const StageScene& scene, uint32_t k) {
    // A missing set reads as an empty one. The drawers can therefore run before the first build
    // and after the models are freed.
    return scene.model_set() == 0 ? 0 : read_u32(rdram, scene.model_set() + 4 * k);
}

bool animating(uint8_t* rdram, uint32_t model) { return (Model{rdram, model}.flags() & model_flag::animate) != 0; }

// Adds the frames of this frame to the scene's counter, saturating.
void count_frames(const StageScene& scene, uint32_t delta) {
    // The sum is made in 32 bits, so 65530 + 10 gives 65540 and is held at 65535. A wrapped
    // counter would bring windows that are over round again.
    const uint32_t sum = uint32_t{scene.frames()} + delta;
    scene.set_frames(sum >= no_frame ? no_frame : static_cast<uint16_t>(sum));
}

// The start is included and the end is not: a window of 100 to 160 covers frames 100 to 159.
struct Window {
    uint16_t start, end;
};

// The timing list runs parallel to the model set: entry k points to two 16-bit values, start then
// end, for model k.
Window listed_window(uint8_t* rdram, const StageScene& scene, uint32_t k) {
    const uint32_t entry = read_u32(rdram, scene.timing_list() + 4 * k);
    return {read_u16(rdram, entry), read_u16(rdram, entry + 2)};
}

// A decoration times itself from its own start value.
Window own_window(uint8_t* rdram, uint32_t model) {
    // A start of 300 gives a window of 300 to 490. A negative start becomes no_frame, which
    // apply_window never starts. Once the animation runs, apply_window has written its real start
    // into this field, so the 190 frames count from there.
    const int32_t start = static_cast<int32_t>(read_f32(rdram, model + model_anim_start));
    const uint16_t s = start < 0 ? no_frame : static_cast<uint16_t>(start);
    return {s, static_cast<uint16_t>(s + decoration_run)};
}

enum class Timed { none, started, stopped };

// The timing rule for one model; the stop test sees a start of this frame.
Timed apply_window(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t model, Window w, uint16_t frames,
                   uint32_t delta) {
    // A start needs the counter below the end and a stop needs it at or past the end, so one call
    // does one or the other. With a window of 100 to 160, a count of 102 starts the model and 160
    // or more stops it. If the counter jumps over the whole window, the model never starts.
    Timed what = Timed::none;
    if (!animating(rdram, model) && w.start != no_frame && w.start <= frames && frames < w.end) {
        call(rdram, ctx, model_anim_on, model);
        // The start is dated back by this frame's delta: a count of 102 with a delta of 2 stores
        // 100.
        write_f32(rdram, model + model_anim_start,
                  static_cast<float>(static_cast<int32_t>(frames) - static_cast<int32_t>(delta)));
        what = Timed::started;
    }
    // An end of no_frame leaves the animation running, even when the counter has reached its
    // limit.
    if (animating(rdram, model) && w.end != no_frame && frames >= w.end) {
        call(rdram, ctx, model_anim_off, model);
        what = Timed::stopped;
    }
    return what;
}

void draw_models(uint8_t* rdram, portrt::RegisterContext* ctx, const StageScene& scene) {
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        call(rdram, ctx, model_draw, model);
    }
}

uint32_t width_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t text) {
    return call(rdram, ctx, text_width, font, text).v0;
}

void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t text,
               uint32_t r, uint32_t gr, uint32_t b, uint32_t a) {
    call(rdram, ctx, text_draw, dl, font, static_cast<int32_t>(static_cast<int16_t>(x)), y, text, r, gr, b, a);
}

void draw_centred(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t text, uint32_t alpha) {
    // The text is centred on caption_x: a width of 90 gives a half of 45 and a left edge of 155.
    const int32_t half = static_cast<int32_t>(width_of(rdram, ctx, font, text)) / 2;
    draw_text(rdram, ctx, font, caption_x - half, caption_y, text, 255, 255, 255, alpha);
}

// The four pieces: a button letter in font 8, its word in font 9, twice;
// each goes through the formatter first, as the captions do.
void draw_prompt(uint8_t* rdram, portrt::RegisterContext* ctx, const StageScene& scene, const uint32_t (&formats)[4],
                 uint32_t second_format) {
    // The four strings share one block of guest stack, piece i at i * 128, so each formatted piece
    // must fit in 128 bytes with its terminator.
    GuestFrame frame(ctx, 4 * text_bytes);
    uint32_t pieces[4];
    for (uint32_t i = 0; i < 4; ++i) {
        pieces[i] = frame.addr(i * text_bytes);
        // The second piece comes from its own argument, so the complete scene can change the first
        // button's word for the last stage.
        call(rdram, ctx, format_to_buffer, pieces[i], i == 1 ? second_format : formats[i]);
    }
    const uint32_t font8 = scene.font8(), font9 = scene.font9();
    const int32_t c8 = Font{rdram, font8}.cell_width() & 0xFFFF;
    const int32_t c9 = Font{rdram, font9}.cell_width();
    const auto x16 = [](int32_t x) { return static_cast<int32_t>(static_cast<int16_t>(x)); };
    // Each piece is placed from the one before, with room for four font 9 cells and one font 8
    // cell between the start of the first word and the second letter. With cells 16 and 8 wide the
    // pieces stand at 130, 146, 194 and 210.
    const int32_t x2 = x16(prompt_x + c8);
    const int32_t x3 = x16(x2 + (4 * c9 + c8));
    const int32_t x4 = x16(x3 + c8);
    draw_text(rdram, ctx, font8, prompt_x, prompt_y, pieces[0], 127, 127, 255, 255);
    draw_text(rdram, ctx, font9, x2, prompt_y, pieces[1], 255, 255, 255, 255);
    draw_text(rdram, ctx, font8, x3, prompt_y, pieces[2], 127, 255, 127, 255);
    draw_text(rdram, ctx, font9, x4, prompt_y, pieces[3], 255, 255, 255, 255);
}

uint32_t stage_of(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t step) {
    return call(rdram, ctx, step_stage, step).v0;
}

// The step scene's decorations are the models after its first three roles.
uint32_t first_decoration(uint32_t stage) { return stage < 3 ? 3 : 4; }

// A finished decoration gives up its instance and animation for a parked
// stand-in instance.
void retire(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t model) {
    const Model m{rdram, model};
    // The old handles are saved first because stage_scene_swap_model overwrites both fields of the
    // model.
    write_u32(rdram, dd::retired_instance, m.instance());
    write_u32(rdram, dd::retired_anim, m.anim());
    call(rdram, ctx, stage_scene_swap_model, model);
    // The swap keeps the old instance when no stand-in could be made; then
    // nothing is freed.
    if (m.instance() != read_u32(rdram, dd::retired_instance)) {
        call(rdram, ctx, engine_resource_release, read_u32(rdram, dd::retired_anim));
        call(rdram, ctx, engine_instance_free, read_u32(rdram, dd::retired_instance));
    }
    write_u32(rdram, dd::retired_instance, 0);
    write_u32(rdram, dd::retired_anim, 0);
    call(rdram, ctx, wait_frame);
}

// Starts and stops the step scene's models, and moves the phase on when the model that ends a
// stage has finished. The phase is changed while the loop runs, and the models after that one are
// still timed.
void time_step_models(uint8_t* rdram, portrt::RegisterContext* ctx, const StageScene& scene, uint32_t stage,
                      uint32_t delta) {
    const int32_t step = scene.step();
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        // A model without an animation is passed over, but it keeps its place: k indexes the
        // timing list by slot.
        if (Model{rdram, model}.anim_number() == 0) continue;
        const bool decoration = k >= first_decoration(stage);
        const Window w = decoration ? own_window(rdram, model) : listed_window(rdram, scene, k);
        const Timed what = apply_window(rdram, ctx, model, w, scene.frames(), delta);
        if (what == Timed::started && k == 0 && stage >= 3) {
            // Model 0 takes over from model 1, which showed the step so far.
            const uint32_t model1 = model_at(rdram, scene, 1);
            // Model 1 is hidden and model 0 shown in the same pass, before draw_models runs, so
            // the two are not drawn in each other's place for a frame. From stage 3 on the set
            // must therefore have a model 1.
            call(rdram, ctx, engine_obj_camera_off, Model{rdram, model1}.instance());
            call(rdram, ctx, engine_obj_camera_on, Model{rdram, model}.instance());
            call(rdram, ctx, model_anim_off, model1);
        }
        if (what != Timed::stopped) continue;
        if (decoration) retire(rdram, ctx, model);
        // One model per step decides when the scene is over, and it matters only on a step that
        // ends a stage. Before stage 3 the white flash starts at once; later stages go to
        // hold_step, and func_80045968 waits for the frame count.
        if (k == read_u8(rdram, dd::finishing_model + static_cast<uint32_t>(step)) &&
            call(rdram, ctx, step_is_stage_end, step).v0 != 0) {
            if (stage < 3) {
                call(rdram, ctx, fade_to_white_start, flash_frames);
                scene.set_phase(ph::flash_out);
            } else {
                scene.set_phase(ph::hold_step);
            }
        }
    }
}

// The plain form of the timing used by the stage scene: each model goes by its list entry, and
// starts and stops have no further effect.
void time_listed_models(uint8_t* rdram, portrt::RegisterContext* ctx, const StageScene& scene, uint32_t delta) {
    for (uint32_t k = 0;; ++k) {
        const uint32_t model = model_at(rdram, scene, k);
        if (model == 0) break;
        if (Model{rdram, model}.anim_number() == 0) continue;
        apply_window(rdram, ctx, model, listed_window(rdram, scene, k), scene.frames(), delta);
    }
}

uint32_t frames_this_frame(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, play_clock_frames).v0;
}

}  // namespace

SKF_GAME_FUNCTION(text_alpha_pulse, 0x800446AC, 0x9C) {
    // Ten levels of alpha for each elapsed frame. At either end the direction turns without
    // changing alpha: falling from 15 with a step of 20 stays at 15 for this call and goes to 35
    // on the next. This keeps the byte from wrapping.
    const int32_t step = 10 * static_cast<int32_t>(arg_u32(ctx, 0) & 0xFF);
    const int32_t alpha = read_u8(rdram, g::caption_alpha);
    if (read_u8(rdram, g::caption_rising) == 0) {
        if (alpha < step) {
            write_u8(rdram, g::caption_rising, 0xFF);
        } else {
            write_u8(rdram, g::caption_alpha, static_cast<uint8_t>(alpha - step));
        }
    } else if (alpha + step < 256) {
        write_u8(rdram, g::caption_alpha, static_cast<uint8_t>(alpha + step));
    } else {
        write_u8(rdram, g::caption_rising, 0);
    }
}

SKF_GAME_FUNCTION(stage_scene_swap_model, 0x80044628, 0x84) {
    const Model m{rdram, arg_u32(ctx, 0)};
    // Kept so that a failed create can put them back, since both fields are cleared before the
    // call.
    const uint32_t old_instance = m.instance(), old_anim = m.anim();
    m.set_anim(0);
    m.set_instance(0);
    const uint32_t resource =
        m.anim_number() == static_cast<int32_t>(dd::decoration_anim) ? dd::parked_for_decoration : dd::parked_other;
    uint32_t instance = call(rdram, ctx, engine_instance_create, resource).v0;
    if (instance == 0) {
        // No stand-in could be loaded: the model keeps what it had, parked.
        m.set_anim(old_anim);
        instance = old_instance;
    }
    // On success the model has the new instance and an animation of zero, and the caller still has
    // to free the old pair. On failure the instance is unchanged, which is how retire tells the
    // two apart.
    m.set_instance(instance);
    if (instance != 0) call(rdram, ctx, engine_instance_park, instance);
}

// The counter moves first, then the timing, then the drawing, so an animation that starts or stops
// in this frame is drawn in its new state.
SKF_GAME_FUNCTION(stage_scene_draw_step, 0x80044748, 0x788) {
    const StageScene scene = current(rdram);
    const uint32_t delta = frames_this_frame(rdram, ctx);
    const uint32_t stage = stage_of(rdram, ctx, scene.step());
    count_frames(scene, delta);
    // In the other phases, such as flash_out, the counter runs on but no model is started or
    // stopped. This also keeps the flash from being started twice.
    if (scene.phase() == ph::waiting || scene.phase() == ph::hold_step) time_step_models(rdram, ctx, scene, stage, delta);
    draw_models(rdram, ctx, scene);

    GuestFrame frame(ctx, text_bytes);
    const uint32_t caption = frame.addr(0);
    // The caption pulses only when no points are missing. One point has its own wording, and other
    // counts are put into the text; those captions use the alpha as it was last left.
    const uint32_t remaining = call(rdram, ctx, stage_points_needed, stage).v0;
    if (remaining == 0) {
        call(rdram, ctx, format_to_buffer, caption, dd::step_reached);
        call(rdram, ctx, text_alpha_pulse, delta & 0xFF);
    } else if (remaining == 1) {
        call(rdram, ctx, format_to_buffer, caption, dd::step_one_left);
    } else {
        call(rdram, ctx, format_to_buffer, caption, dd::step_points_left, remaining);
    }
    call(rdram, ctx, sprite_mode_begin, dl);
    draw_centred(rdram, ctx, scene.font8(), caption, read_u8(rdram, g::caption_alpha));
    // The prompt is left out during the hold and the flash, when stage_scene_input is not called.
    if (scene.phase() == ph::waiting) draw_prompt(rdram, ctx, scene, dd::step_prompt, dd::step_prompt[1]);
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(stage_scene_draw_stage, 0x80044ED0, 0x2C0) {
    const StageScene scene = current(rdram);
    const uint32_t delta = frames_this_frame(rdram, ctx);
    count_frames(scene, delta);
    // There is no phase test here, so the models are timed through both fades as well as the text
    // phase.
    time_listed_models(rdram, ctx, scene, delta);
    draw_models(rdram, ctx, scene);

    GuestFrame frame(ctx, text_bytes);
    const uint32_t caption = frame.addr(0);
    call(rdram, ctx, format_to_buffer, caption, dd::stage_caption);
    call(rdram, ctx, text_alpha_pulse, delta & 0xFF);
    call(rdram, ctx, sprite_mode_begin, dl);
    draw_centred(rdram, ctx, scene.font8(), caption, read_u8(rdram, g::caption_alpha));
    // The text was set up by stage_scene_build_stage, and func_80045968 ends the phase by its
    // length.
    call(rdram, ctx, text_scroller_draw, scene.font9());
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(stage_scene_draw_complete, 0x80045190, 0x42C) {
    const StageScene scene = current(rdram);
    const uint32_t delta = frames_this_frame(rdram, ctx);
    const uint32_t stage = stage_of(rdram, ctx, scene.step());
    const uint32_t model = model_at(rdram, scene, 0);
    // The animation starts on reaching waiting, so the fade-in shows the model at rest, and the
    // listed start is not used. The counter is not reset, so an animation turned on again past its
    // end is stopped by the test below in the same call.
    if (model != 0 && scene.phase() == ph::waiting && !animating(rdram, model)) call(rdram, ctx, model_anim_on, model);
    count_frames(scene, delta);
    const bool blended = stage == 0 || stage == 6;
    if (model != 0 && animating(rdram, model) && scene.frames() >= listed_window(rdram, scene, 0).end) {
        if (blended) {
            // Switch to the second animation once; it keeps running.
            const uint32_t first = EngineInstance{rdram, Model{rdram, model}.instance()}.anims();
            // Zero at the head means that the switch has not been made. Setting it to 1 and its
            // neighbour to 0 changes over, and also makes this test fail from then on.
            if (read_f32(rdram, first + anim_blend) == 0.0f) {
                write_f32(rdram, first + anim_blend, 1.0f);
                write_f32(rdram, read_u32(rdram, first + anim_next) + anim_blend, 0.0f);
            }
        } else {
            call(rdram, ctx, model_anim_off, model);
        }
        // The way to the final scenes opens after the animation's end and only while
        // stages_complete is 0. In this new phase button A starts the fade to the finals instead
        // of opening the gallery.
        if (scene.phase() == ph::waiting && scene.step() == last_step && read_u8(rdram, pg::stages_complete) == 0)
            scene.set_phase(ph::last_stage);
    }
    if (model != 0) call(rdram, ctx, model_draw, model);
    // During the fades the model is drawn alone, without text or prompt.
    if (scene.phase() != ph::waiting && scene.phase() != ph::last_stage) return;

    call(rdram, ctx, sprite_mode_begin, dl);
    // The panel normally waits until the model has stopped. Stages 0 and 6 keep their second
    // animation running, so they need a frame count instead.
    const bool still = model == 0 || !animating(rdram, model);
    if (still || (stage == 0 && scene.frames() > stage0_panel_after) ||
        (stage == 6 && scene.frames() >= stage6_panel_from))
        call(rdram, ctx, text_scroller_draw, scene.font8());
    draw_prompt(rdram, ctx, scene, dd::complete_prompt,
                scene.phase() == ph::last_stage ? dd::complete_prompt_last_stage : dd::complete_prompt[1]);
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(stage_scene_draw_final, 0x800455BC, 0x3AC) {
    const StageScene scene = current(rdram);
    const uint32_t delta = frames_this_frame(rdram, ctx);
    const uint32_t model = model_at(rdram, scene, 0);
    if (model != 0 && scene.phase() == ph::waiting && !animating(rdram, model)) call(rdram, ctx, model_anim_on, model);
    count_frames(scene, delta);
    if (model != 0 && animating(rdram, model) && scene.frames() >= listed_window(rdram, scene, 0).end) {
        call(rdram, ctx, model_anim_off, model);
        // The final scenes follow each other round and round.
        scene.set_step(static_cast<int8_t>(scene.step() < last_final ? scene.step() + 1 : sd::first_final));
        scene.set_phase(ph::next_final);
    }
    // The finished model is drawn once more here, as the set is not replaced until func_800444A4
    // runs.
    if (model != 0) call(rdram, ctx, model_draw, model);

    call(rdram, ctx, sprite_mode_begin, dl);
    // When the phase has just become next_final the step is already the next one, so a caption
    // drawn then would name the wrong scene for the model on show.
    if (scene.phase() == ph::waiting) {
        GuestFrame frame(ctx, text_bytes);
        const uint32_t caption = frame.addr(0);
        // The names are indexed by the step itself, unlike the final model sets, which are indexed
        // from first_final.
        const uint32_t name = read_u32(rdram, dd::final_names + 4 * static_cast<uint32_t>(scene.step()));
        call(rdram, ctx, format_to_buffer, caption, dd::final_caption, name);
        draw_centred(rdram, ctx, scene.font8(), caption, 255);
    }
    draw_prompt(rdram, ctx, scene, dd::final_prompt, dd::final_prompt[1]);
    call(rdram, ctx, sprite_mode_end, dl);
}

}  // namespace game
