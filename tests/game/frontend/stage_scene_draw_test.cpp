// The stage scene's drawers over recording neighbours: the timing rule on raw
// Model bytes, the retirement of decorations, the completion of a stage, the
// completed and final scenes, the caption pulse and the button prompt, with
// every format string of the drawers checked as one table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/play_clock.hpp"
#include "game/save_data.hpp"
#include "game/stage_scene.hpp"
#include "game/text_scroller.hpp"
#include "screen_fixture.hpp"

// Runs the four real drawers and the caption pulse on hand-written guest memory, with the engine,
// text and timing functions around them replaced by doubles that record their calls. The fixture
// lays out one record, a zero-terminated set of models and a table of start and end frames, and
// points the current-record global at that record. A test sets phase, step and frame count, calls
// a drawer once per frame, then checks the bytes left behind and the recorded calls. Order matters
// in the setup: models() resets flags and windows, so a test's own values must be written after
// it.
SCREEN_FAKE(play_clock_frames)
SCREEN_FAKE(step_stage)
SCREEN_FAKE(step_is_stage_end)
SCREEN_FAKE(stage_points_needed)
SCREEN_FAKE(model_anim_on)
SCREEN_FAKE(model_anim_off)
SCREEN_FAKE(model_draw)
SCREEN_FAKE(engine_obj_camera_off)
SCREEN_FAKE(engine_obj_camera_on)
SCREEN_FAKE(engine_instance_create)
SCREEN_FAKE(engine_instance_free)
SCREEN_FAKE(engine_instance_park)
SCREEN_FAKE(engine_resource_release)
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(fade_to_white_start)
SCREEN_FAKE(format_to_buffer)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(text_scroller_draw)

namespace {

using namespace game;
using namespace screen_test;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_f32;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// The drawers reach everything through `current`: it points at the record, which holds the timing
// table at +4 and the model set at +8. The spacing leaves room for 16 models, since 0x80521000 +
// 16 * 0x100 is where `timing` begins, and for 16 instances before `parked`.
constexpr uint32_t record = 0x80500000, current = 0x800C5E10;
constexpr uint32_t set = 0x80520000, timing = 0x80522000, windows = 0x80523000;
constexpr uint32_t stages_complete = 0x800CF840;
// The caption's alpha and its direction, 0 while falling and 0xFF while rising. Both lie outside
// the record, so scene() does not reset them.
constexpr uint32_t alpha = 0x800E1F6E, rising = 0x800E1F6F;
constexpr uint32_t model_base = 0x80521000, instance_base = 0x80530000;
constexpr uint32_t parked = 0x80540000;
uint32_t model(uint32_t k) { return model_base + 0x100 * k; }
uint32_t instance(uint32_t k) { return instance_base + 0x1000 * k; }

class StageSceneDraw : public ScreenTest {
protected:
    StageSceneDraw() {
        fake(play_clock_frames, fake_play_clock_frames);
        fake(step_stage, fake_step_stage);
        fake(step_is_stage_end, fake_step_is_stage_end);
        fake(stage_points_needed, fake_stage_points_needed);
        fake(model_anim_on, fake_model_anim_on);
        fake(model_anim_off, fake_model_anim_off);
        fake(model_draw, fake_model_draw);
        fake(engine_obj_camera_off, fake_engine_obj_camera_off);
        fake(engine_obj_camera_on, fake_engine_obj_camera_on);
        fake(engine_instance_create, fake_engine_instance_create);
        fake(engine_instance_free, fake_engine_instance_free);
        fake(engine_instance_park, fake_engine_instance_park);
        fake(engine_resource_release, fake_engine_resource_release);
        fake(wait_frame, fake_wait_frame);
        fake(fade_to_white_start, fake_fade_to_white_start);
        fake(format_to_buffer, fake_format_to_buffer);
        fake(text_draw, fake_text_draw);
        fake(text_width, fake_text_width);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(text_scroller_draw, fake_text_scroller_draw);
        actions()["play_clock_frames"] = [this](uint8_t*, portrt::RegisterContext*) { return delta; };
        // Seven steps make a stage: step 13 gives stage 1 and remainder 6, so it ends that stage,
        // while step 33 gives stage 4 and remainder 5, so it does not.
        actions()["step_stage"] = [](uint8_t*, portrt::RegisterContext* c) { return portrt::arg_u32(c, 0) / 7; };
        actions()["step_is_stage_end"] = [](uint8_t*, portrt::RegisterContext* c) {
            return portrt::arg_u32(c, 0) % 7 == 6 ? 1u : 0u;
        };
        actions()["stage_points_needed"] = [this](uint8_t*, portrt::RegisterContext*) { return points_needed; };
        // Bit 0 of the byte at +0x20 is the running flag that animating() reads, so these two
        // doubles have to change it and not just record the call. The other bits are kept.
        actions()["model_anim_on"] = [](uint8_t* r, portrt::RegisterContext* c) {
            write_u8(r, portrt::arg_u32(c, 0) + 0x20, read_u8(r, portrt::arg_u32(c, 0) + 0x20) | 1);
            return 0u;
        };
        actions()["model_anim_off"] = [](uint8_t* r, portrt::RegisterContext* c) {
            write_u8(r, portrt::arg_u32(c, 0) + 0x20, read_u8(r, portrt::arg_u32(c, 0) + 0x20) & ~1);
            return 0u;
        };
        actions()["engine_instance_create"] = [this](uint8_t*, portrt::RegisterContext*) { return created; };
        // The formatter leaves its format's address in the buffer, so a drawn
        // text names the format it came from.
        actions()["format_to_buffer"] = [](uint8_t* r, portrt::RegisterContext* c) {
            write_u32(r, portrt::arg_u32(c, 0), portrt::arg_u32(c, 1));
            return 0u;
        };
        // An odd width shows how the centring rounds: 41 / 2 is 20 in integers, so a caption
        // centred on 200 starts at 180.
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return 41u; };
        // Texts are read when drawn: their buffers are reused afterwards.
        actions()["text_draw"] = [this](uint8_t* r, portrt::RegisterContext* c) {
            // Argument 4 is the first one passed on the stack, the text pointer. It is stack[0] of
            // the recorded call, and the four colour values follow in stack[1] to stack[4].
            drawn.push_back(read_u32(r, portrt::stack_arg_u32(r, c, 4)));
            return 0u;
        };
        write_u32(rdram(), current, record);
        write_u8(rdram(), record + 0, 0);
        write_u16(rdram(), record + 2, 0);
        write_u32(rdram(), record + 4, timing);
        write_u32(rdram(), record + 8, set);
        write_u16(rdram(), record + 0x0C + 0x74, 8);  // font 8 cell width
        write_u16(rdram(), record + 0x84 + 0x74, 8);  // font 9 cell width
        // Full and falling is a start that reveals movement: an untouched caption is drawn with
        // 255, one pulsed for a single frame with 245.
        write_u8(rdram(), alpha, 255);
        write_u8(rdram(), rising, 0);
    }
    // A set of n models, each with an animation, instance and window.
    void models(uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            write_u32(rdram(), set + 4 * k, model(k));
            write_u32(rdram(), model(k) + 0x00, instance(k));
            // The resource value differs per model, so a release can be traced back to the model
            // it belonged to.
            write_u32(rdram(), model(k) + 0x04, 0x80560000 + k);
            write_u8(rdram(), model(k) + 0x20, 0);
            write_f32(rdram(), model(k) + 0x24, 0.0f);
            // The animation number must not be zero here, because a model with zero in this field
            // is left out of the timing.
            write_u32(rdram(), model(k) + 0x2C, 0x100 + k);
            write_u32(rdram(), timing + 4 * k, windows + 4 * k);
            // 0xFFFF means no such time, so until a test sets a window the table neither starts
            // nor stops the model.
            window(k, 0xFFFF, 0xFFFF);
        }
        // The zero pointer ends the set. With n = 0 it is the first entry, which gives a set
        // without models.
        write_u32(rdram(), set + 4 * n, 0);
    }
    // The start is inclusive and the end exclusive, both compared with the counter after this
    // frame's advance: window(0, 10, 20) runs from frame 10 and is stopped on frame 20.
    void window(uint32_t k, uint16_t start, uint16_t end) {
        write_u16(rdram(), windows + 4 * k, start);
        write_u16(rdram(), windows + 4 * k + 2, end);
    }
    // `frames` is the count before the next draw. The drawer adds `delta` first, so scene(0, 8,
    // 99) with a delta of 1 is judged as frame 100.
    void scene(uint8_t phase, int8_t step, uint16_t frames) {
        write_u8(rdram(), record + 0, phase);
        write_u8(rdram(), record + 1, static_cast<uint8_t>(step));
        write_u16(rdram(), record + 2, frames);
    }
    bool animating(uint32_t k) { return (read_u8(rdram(), model(k) + 0x20) & 1) != 0; }
    uint8_t phase() { return read_u8(rdram(), record); }
    uint16_t frames() { return read_u16(rdram(), record + 2); }
    // The formats of the texts drawn, in order.
    std::vector<uint32_t> drawn_formats() { return drawn; }
    // calls().clear() does not empty this list, so a test that compares it row by row has to clear
    // it as well.
    std::vector<uint32_t> drawn;

    // The doubles capture the fixture and read these three at call time, so a test can change them
    // between draws. A zero in `created` plays a failed instance creation.
    uint32_t delta = 1;
    uint32_t points_needed = 5;
    uint32_t created = parked;
};

// A counter that wrapped would bring old windows round again: 0xFFF0 + 40 is 65560, which 16 bits
// would store as 24. All four drawers must stop at 0xFFFF instead, and the empty set keeps model
// timing out of the check.
TEST_F(StageSceneDraw, TheFrameCounterSaturates) {
    models(0);
    const struct {
        uint16_t before;
        uint32_t delta;
        uint16_t after;
    } rows[] = {{0, 1, 1}, {100, 3, 103}, {0xFFFD, 1, 0xFFFE}, {0xFFFE, 1, 0xFFFF}, {0xFFF0, 40, 0xFFFF},
                {0xFFFF, 0, 0xFFFF}};
    for (auto fn : {stage_scene_draw_step, stage_scene_draw_stage, stage_scene_draw_complete, stage_scene_draw_final}) {
        for (const auto& row : rows) {
            scene(5, 8, row.before);
            delta = row.delta;
            h.call(fn);
            EXPECT_EQ(frames(), row.after) << row.before << " + " << row.delta;
        }
    }
}

TEST_F(StageSceneDraw, ListedModelsStartAndStopByTheirWindows) {
    models(4);
    window(0, 10, 20);
    window(1, 0xFFFF, 30);                   // never starts
    window(2, 5, 0xFFFF);
    write_u32(rdram(), model(2) + 0x2C, 0);  // no animation: not timed at all
    window(3, 0, 0xFFFF);                    // never stops
    write_u8(rdram(), model(3) + 0x20, 1);
    delta = 2;
    scene(6, 20, 6);
    // The counter starts at 6 and gains 2 per draw, so the loop sees frames 8 to 22. Those are
    // eight draws of four models, which gives the 32 model_draw calls counted at the end.
    for (uint16_t f = 8; f <= 22; f += 2) {
        h.call(stage_scene_draw_stage);
        SCOPED_TRACE(f);
        ASSERT_EQ(frames(), f);
        EXPECT_EQ(animating(0), f >= 10 && f < 20);
        EXPECT_FALSE(animating(1));
        EXPECT_FALSE(animating(2));
        EXPECT_TRUE(animating(3));
    }
    // The start time is the frame counter before this frame's frames.
    EXPECT_EQ(read_f32(rdram(), model(0) + 0x24), 8.0f);
    // Every model is drawn every frame, timed or not.
    EXPECT_EQ(count("model_draw"), 32u);
}

TEST_F(StageSceneDraw, DecorationsTimeThemselvesAndAreRetiredWhenTheyStop) {
    // Step 8 is in stage 1: models 3 and on are decorations.
    models(5);
    // For a decoration this field is first the frame to start on and, once it runs, the time it
    // started. With 100 it starts on frame 100 and the field becomes 99. The window table is left
    // at 0xFFFF, so it plays no part.
    write_f32(rdram(), model(3) + 0x24, 100.0f);
    write_f32(rdram(), model(4) + 0x24, -3.0f);  // never animates
    write_u32(rdram(), model(3) + 0x2C, 0x3EF);
    write_u8(rdram(), 0x800CF5F0 + 8, 9);  // no model finishes step 8
    scene(0, 8, 99);
    h.call(stage_scene_draw_step);
    EXPECT_TRUE(animating(3));
    EXPECT_EQ(read_f32(rdram(), model(3) + 0x24), 99.0f);
    EXPECT_FALSE(animating(4));
    // Its own run is 190 frames from its start.
    scene(0, 8, 287);
    h.call(stage_scene_draw_step);
    EXPECT_TRUE(animating(3));
    calls().clear();
    // The run ends when the counter reaches 99 + 190 = 289. The draw from 287 lands on 288 and
    // keeps it running, this one lands on 289 and retires it.
    scene(0, 8, 288);
    h.call(stage_scene_draw_step);
    EXPECT_FALSE(animating(3));
    EXPECT_FALSE(animating(4));
    EXPECT_EQ(names({"model_draw", "format_to_buffer", "text_draw", "text_width", "sprite_mode_begin",
                     "sprite_mode_end", "play_clock_frames", "step_stage", "stage_points_needed"}),
              (std::vector<std::string>{"model_anim_off", "engine_instance_create", "engine_instance_park",
                                        "engine_resource_release", "engine_instance_free", "wait_frame"}));
    EXPECT_EQ(calls_of("engine_instance_create")[0].a[0], 0x421u);
    EXPECT_EQ(calls_of("engine_instance_park")[0].a[0], parked);
    EXPECT_EQ(calls_of("engine_resource_release")[0].a[0], 0x80560003u);
    EXPECT_EQ(calls_of("engine_instance_free")[0].a[0], instance(3));
    EXPECT_EQ(read_u32(rdram(), model(3) + 0x00), parked);
    EXPECT_EQ(read_u32(rdram(), model(3) + 0x04), 0u);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F60), 0u);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F64), 0u);
    // Its window has passed: it does not start again.
    scene(0, 8, 300);
    h.call(stage_scene_draw_step);
    EXPECT_FALSE(animating(3));
}

TEST_F(StageSceneDraw, ARetiredDecorationKeepsItsInstanceWhenNoStandInLoads) {
    models(4);
    // A start at 10 plus the run of 190 ends at 200, so the first draw, on frame 251, is already
    // late enough to retire the model.
    write_f32(rdram(), model(3) + 0x24, 10.0f);
    write_u8(rdram(), model(3) + 0x20, 1);
    write_u8(rdram(), 0x800CF5F0 + 8, 9);
    created = 0;
    scene(0, 8, 250);
    h.call(stage_scene_draw_step);
    EXPECT_EQ(calls_of("engine_instance_create").at(0).a[0], 0x42Au);
    EXPECT_EQ(calls_of("engine_instance_park").at(0).a[0], instance(3));
    EXPECT_EQ(count("engine_resource_release"), 0u);
    EXPECT_EQ(count("engine_instance_free"), 0u);
    EXPECT_EQ(read_u32(rdram(), model(3) + 0x00), instance(3));
    EXPECT_EQ(read_u32(rdram(), model(3) + 0x04), 0x80560003u);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F60), 0u);
}

// The table at 0x800CF5F0 gives, per step, the index of the model whose stop completes the step.
// Model 1 is running with its end at 50, so the draw on frame 61 stops it in every row, and only
// the step and the table entry decide what follows.
TEST_F(StageSceneDraw, TheFinishingModelCompletesItsStage) {
    struct Row {
        int8_t step;
        uint8_t finishing;
        uint8_t phase_after;
        bool flash;
    };
    const Row rows[] = {
        {13, 1, 3, true},   // stage 1: white flash at once
        {34, 1, 2, false},  // stage 4: the step is held first
        {33, 1, 0, false},  // not a stage's last step
        {13, 2, 0, false},  // another model stopped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.step));
        calls().clear();
        models(3);
        window(1, 0, 50);
        write_u8(rdram(), model(1) + 0x20, 1);
        write_u8(rdram(), 0x800CF5F0 + static_cast<uint32_t>(row.step), row.finishing);
        scene(0, row.step, 60);
        h.call(stage_scene_draw_step);
        EXPECT_EQ(phase(), row.phase_after);
        ASSERT_EQ(count("fade_to_white_start"), row.flash ? 1u : 0u);
        if (row.flash) {
            // f12 carries the first float argument in the MIPS calling convention, here the value
            // passed to the fade.
            EXPECT_EQ(calls_of("fade_to_white_start")[0].f12, 10.0f);
        }
    }
}

// Step 22 is in stage 3 and step 8 in stage 1. Model 1 has no end in its window, so when it stops
// at step 22 the cause is model 0 starting, which also moves the camera from instance 1 to
// instance 0.
TEST_F(StageSceneDraw, ModelZeroTakesOverFromModelOneFromStageThree) {
    for (int8_t step : {22, 8}) {
        SCOPED_TRACE(static_cast<int>(step));
        calls().clear();
        models(2);
        window(0, 5, 100);
        write_u8(rdram(), model(1) + 0x20, 1);
        scene(2, step, 5);
        h.call(stage_scene_draw_step);
        EXPECT_TRUE(animating(0));
        if (step / 7 >= 3) {
            EXPECT_EQ(calls_of("engine_obj_camera_off").at(0).a[0], instance(1));
            EXPECT_EQ(calls_of("engine_obj_camera_on").at(0).a[0], instance(0));
            EXPECT_FALSE(animating(1));
        } else {
            EXPECT_EQ(count("engine_obj_camera_off") + count("engine_obj_camera_on"), 0u);
            EXPECT_TRUE(animating(1));
        }
    }
}

TEST_F(StageSceneDraw, TheStepSceneTimesOnlyWhileWaitingOrHolding) {
    models(1);
    // Frame 11 lies inside this window, so phases 0 and 2 would start the model. In phase 3 it is
    // drawn but stays stopped.
    window(0, 0, 100);
    scene(3, 8, 10);
    h.call(stage_scene_draw_step);
    EXPECT_FALSE(animating(0));
    EXPECT_EQ(count("model_draw"), 1u);
    // The prompt only while waiting: the caption alone is drawn.
    EXPECT_EQ(count("text_draw"), 1u);
}

TEST_F(StageSceneDraw, EveryFormatOfTheDrawers) {
    // The name table is indexed by the step itself: 0x800CF780 + 4 * 52 is 0x800CF850, three
    // entries after 0x800CF844, which belongs to step 49.
    write_u32(rdram(), 0x800CF780 + 4 * 52, 0x80570000);  // stage_names[3]
    struct Row {
        const char* name;
        portrt::GuestFunction* fn;
        uint8_t phase;
        int8_t step;
        uint32_t points;
        std::vector<uint32_t> formats;  // of format_to_buffer, in order
        // Zero means that the row does not check the argument.
        uint32_t argument;              // of the caption's format
    };
    const Row rows[] = {
        {"step, target reached", stage_scene_draw_step, 0, 8, 0,
         {0x800DB4A0, 0x800DB4D0, 0x800DB4D4, 0x800DB4DC, 0x800DB4E0}, 0},
        {"step, one point left", stage_scene_draw_step, 0, 8, 1,
         {0x800DB4B0, 0x800DB4D0, 0x800DB4D4, 0x800DB4DC, 0x800DB4E0}, 0},
        {"step, points left", stage_scene_draw_step, 0, 8, 37,
         {0x800DB4C0, 0x800DB4D0, 0x800DB4D4, 0x800DB4DC, 0x800DB4E0}, 37},
        {"construction", stage_scene_draw_stage, 6, 8, 0, {0x800DB4E8}, 0},
        {"completed", stage_scene_draw_complete, 0, 13, 0, {0x800DB4F8, 0x800DB504, 0x800DB50C, 0x800DB510}, 0},
        {"completed, last stage", stage_scene_draw_complete, 10, 48, 0,
         {0x800DB4F8, 0x800DB4FC, 0x800DB50C, 0x800DB510}, 0},
        {"final", stage_scene_draw_final, 0, 52, 0, {0x800DB518, 0x800DB51C, 0x800DB520, 0x800DB528, 0x800DB52C},
         0x80570000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls().clear();
        drawn.clear();
        models(1);
        // A model that stopped could change the phase during the draw, and in the final scene
        // phase 13 would drop the caption from the expected list.
        write_u8(rdram(), model(0) + 0x20, 1);  // animating, with no end
        scene(row.phase, row.step, 10);
        points_needed = row.points;
        h.call(row.fn);
        std::vector<uint32_t> formats;
        for (const Call& c : calls_of("format_to_buffer")) formats.push_back(c.a[1]);
        EXPECT_EQ(formats, row.formats);
        if (row.argument != 0) {
            EXPECT_EQ(calls_of("format_to_buffer")[0].a[2], row.argument);
        }
        // The same list must come back from the drawing side. It does so only if each text is
        // drawn before the next one is formatted into its buffer.
        EXPECT_EQ(drawn_formats(), row.formats);
        EXPECT_EQ(count("sprite_mode_begin"), 1u);
        EXPECT_EQ(count("sprite_mode_end"), 1u);
    }
}

TEST_F(StageSceneDraw, TheButtonPromptAndTheCaptionPlaces) {
    models(0);
    scene(0, 8, 0);
    h.call(stage_scene_draw_step);
    const auto draws = calls_of("text_draw");
    ASSERT_EQ(draws.size(), 5u);
    struct Expect {
        uint32_t font;
        int32_t x, y;
        uint32_t rgba[4];
    };
    // Five points are still needed, so the caption does not pulse and keeps alpha 255. The prompt
    // has two tinted pieces in font 8, each followed by a white one in font 9.
    const Expect expect[] = {
        {record + 0x0C, 200 - 20, 250, {255, 255, 255, 255}},  // caption, width 41
        {record + 0x0C, 130, 266, {127, 127, 255, 255}},
        {record + 0x84, 138, 266, {255, 255, 255, 255}},
        {record + 0x0C, 178, 266, {127, 255, 127, 255}},
        {record + 0x84, 186, 266, {255, 255, 255, 255}},
    };
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(draws[i].a[1], expect[i].font);
        EXPECT_EQ(static_cast<int32_t>(draws[i].a[2]), expect[i].x);
        EXPECT_EQ(static_cast<int32_t>(draws[i].a[3]), expect[i].y);
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(draws[i].stack[1 + c], expect[i].rgba[c]);
    }
    // Other cell widths: 130, 130 + c8, 130 + c8 + 4 c9 + c8, then + c8.
    calls().clear();
    write_u16(rdram(), record + 0x0C + 0x74, 10);
    write_u16(rdram(), record + 0x84 + 0x74, 6);
    h.call(stage_scene_draw_step);
    const auto again = calls_of("text_draw");
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[1].a[2], 130u);
    // 130 + 10 is 140, then 140 + 4 * 6 + 10 is 174, and 174 + 10 is 184.
    EXPECT_EQ(again[2].a[2], 140u);
    EXPECT_EQ(again[3].a[2], 174u);
    EXPECT_EQ(again[4].a[2], 184u);
}

// A move of 10 * frames is made whole or not at all. If it would leave 0 to 255, alpha stays and
// only the direction flips: 200 + 60 = 260 is refused, 200 + 50 = 250 is taken. Landing exactly on
// 0 or 255 is allowed, and the flip then waits for the next call.
TEST_F(StageSceneDraw, TheCaptionPulsesByTenPerFrame) {
    struct Row {
        uint8_t alpha, rising, frames, alpha_after, rising_after;
    };
    const Row rows[] = {
        {255, 0, 1, 245, 0},    {10, 0, 1, 0, 0},     {9, 0, 1, 9, 0xFF},     {40, 0, 3, 10, 0},
        {0, 0xFF, 1, 10, 0xFF}, {245, 0xFF, 1, 255, 0xFF}, {246, 0xFF, 1, 246, 0}, {200, 0xFF, 6, 200, 0},
        {200, 0xFF, 5, 250, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.alpha) + "/" + std::to_string(row.rising) + "/" + std::to_string(row.frames));
        write_u8(rdram(), alpha, row.alpha);
        write_u8(rdram(), rising, row.rising);
        h.call(text_alpha_pulse, uint32_t{row.frames});
        EXPECT_EQ(read_u8(rdram(), alpha), row.alpha_after);
        EXPECT_EQ(read_u8(rdram(), rising), row.rising_after);
    }
}

TEST_F(StageSceneDraw, TheCaptionMovesOnlyWhenTheTargetIsReachedOrInTheConstruction) {
    models(0);
    for (uint32_t needed : {0u, 1u, 20u}) {
        // Alpha is set again in each round because the round with no points needed moves it to
        // 190.
        write_u8(rdram(), alpha, 200);
        points_needed = needed;
        scene(0, 8, 0);
        h.call(stage_scene_draw_step);
        EXPECT_EQ(read_u8(rdram(), alpha), needed == 0 ? 190 : 200) << needed;
        // The caption is drawn with the alpha of this frame.
        EXPECT_EQ(calls_of("text_draw").back().stack[4], 255u);  // the prompt's last piece
    }
    write_u8(rdram(), alpha, 200);
    scene(6, 8, 0);
    h.call(stage_scene_draw_stage);
    EXPECT_EQ(read_u8(rdram(), alpha), 190);
    // The construction has no prompt, so the last text drawn is the caption itself. Its 190 shows
    // that the pulse comes before the drawing.
    EXPECT_EQ(calls_of("text_draw").back().stack[4], 190u);
    EXPECT_EQ(calls_of("text_scroller_draw").back().a[0], record + 0x84);
}

// An instance keeps a list of animations: its head at +0x1D0, the next one at +0x0C of an entry
// and the blend weight at +0x18. When the window ends, stage 1 stops its model, while the stage 0
// and stage 6 rows keep theirs running.
TEST_F(StageSceneDraw, TheCompletedSceneBlendsOrStopsAndShowsThePanel) {
    const uint32_t first = 0x80580000, next = 0x80581000;
    struct Row {
        int8_t step;
        uint8_t phase;
        uint16_t frames;
        float blend_before;
        bool animating_after;
        float blend_after, next_after;
        uint8_t phase_after;
        bool panel;
    };
    // The 0.5 in the second entry is a marker. It turns to 0.0 in the row that switches the blend
    // and survives when the head already has weight 1.0, so a repeated switch would show.
    const Row rows[] = {
        {13, 0, 100, 0.0f, false, 0.0f, 0.5f, 0, true},     // ends: stops, panel shown
        {13, 0, 40, 0.0f, true, 0.0f, 0.5f, 0, false},      // still running: no panel
        {6, 0, 100, 0.0f, true, 1.0f, 0.0f, 0, false},      // stage 0 switches its blend once
        {6, 0, 100, 1.0f, true, 1.0f, 0.5f, 0, false},      // and only once
        {6, 0, 2749, 1.0f, true, 1.0f, 0.5f, 0, true},      // panel after frame 2748
        {48, 0, 3998, 1.0f, true, 1.0f, 0.5f, 10, false},   // the last step: phase 10
        {48, 10, 3999, 1.0f, true, 1.0f, 0.5f, 10, true},   // panel from frame 3999
        {48, 8, 100, 1.0f, true, 1.0f, 0.5f, 8, false},     // no 2D outside phases 0 and 10
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.step) + " frame " + std::to_string(row.frames));
        calls().clear();
        models(1);
        window(0, 0, 50);
        write_u8(rdram(), model(0) + 0x20, row.phase == 0 ? 0 : 1);  // phase 0 switches it on
        write_u32(rdram(), instance(0) + 0x1D0, first);
        write_u32(rdram(), first + 0x0C, next);
        write_f32(rdram(), first + 0x18, row.blend_before);
        write_f32(rdram(), next + 0x18, 0.5f);
        write_u8(rdram(), stages_complete, 0);
        // The drawer adds one frame before it decides, so the row's frame is the one that gets
        // judged.
        scene(row.phase, row.step, static_cast<uint16_t>(row.frames - 1));
        h.call(stage_scene_draw_complete);
        EXPECT_EQ(animating(0), row.animating_after);
        EXPECT_EQ(read_f32(rdram(), first + 0x18), row.blend_after);
        EXPECT_EQ(read_f32(rdram(), next + 0x18), row.next_after);
        EXPECT_EQ(phase(), row.phase_after);
        EXPECT_EQ(count("text_scroller_draw"), row.panel ? 1u : 0u);
        if (row.panel) {
            EXPECT_EQ(calls_of("text_scroller_draw")[0].a[0], record + 0x0C);
        }
        EXPECT_EQ(count("model_draw"), 1u);
    }
}

TEST_F(StageSceneDraw, TheFinalScenesFollowEachOtherRound) {
    for (int8_t step : {49, 54, 55}) {
        SCOPED_TRACE(static_cast<int>(step));
        calls().clear();
        models(1);
        window(0, 0, 30);
        // 29 + 1 reaches the end at 30, so this draw stops the model. The drawer then picks the
        // next step itself, going from 55 back to 49, and leaves phase 13 for the logic to build
        // it.
        scene(0, step, 29);
        h.call(stage_scene_draw_final);
        EXPECT_FALSE(animating(0));
        EXPECT_EQ(phase(), 13);
        EXPECT_EQ(read_u8(rdram(), record + 1), step == 55 ? 49 : step + 1);
        // Phase 13 has no caption, only the prompt.
        EXPECT_EQ(count("text_draw"), 4u);
    }
    // Phase 0 switches a stopped model back on and captions the scene.
    calls().clear();
    scene(0, 50, 0);
    h.call(stage_scene_draw_final);
    EXPECT_TRUE(animating(0));
    EXPECT_EQ(phase(), 0);
    // Step 50 takes the second name, index 50 - 49 = 1. The alpha of 255 below shows that this
    // caption does not pulse, as one pulse would leave 245.
    EXPECT_EQ(calls_of("format_to_buffer").at(0).a[2], read_u32(rdram(), 0x800CF844 + 4));
    EXPECT_EQ(calls_of("text_draw").at(0).stack[4], 255u);
}

}  // namespace
