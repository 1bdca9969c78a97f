// The stage scene screen's phase machine driven frame by frame with its
// drawers and fades as doubles, its opening and closing hand-overs, its input,
// and the model sets it builds, checked as raw bytes of the records.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/stage_scene.hpp"
#include "screen_fixture.hpp"

// Drives the stage scene's two frame handlers, func_800444A4 for the logic and func_80045968 for
// the drawing, over doubles that record what they call. Opening fills a record whose first byte,
// the phase, decides what each frame does; closing frees the record, clears the current-record
// global and hands over to another screen. Tests force a phase or a global into guest memory, run
// frames and compare phases, globals and the order of calls. The input handler, the model-set
// builders and the release are also called directly, on record fields the test has written.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(font_load)
SCREEN_FAKE(image_free)
SCREEN_FAKE(model_create)
SCREEN_FAKE(model_free)
SCREEN_FAKE(model_anim_off)
SCREEN_FAKE(engine_obj_camera_off)
SCREEN_FAKE(engine_obj_set_flag80)
SCREEN_FAKE(engine_obj_clear_flag80)
SCREEN_FAKE(engine_obj_set_flag04)
SCREEN_FAKE(engine_obj_set_flag10)
SCREEN_FAKE(engine_resource_get)
SCREEN_FAKE(engine_resource_release)
SCREEN_FAKE(engine_instance_attach)
SCREEN_FAKE(fe_scene_open)
SCREEN_FAKE(fe_scene_open_main)
SCREEN_FAKE(session_resume)
SCREEN_FAKE(rand_range)
SCREEN_FAKE(step_stage)
SCREEN_FAKE(step_is_stage_end)
SCREEN_FAKE(stage_end_step)
SCREEN_FAKE(fade_to_white_start)
SCREEN_FAKE(fade_to_white_draw)
SCREEN_FAKE(fade_from_white_start)
SCREEN_FAKE(fade_from_white_draw)
SCREEN_FAKE(fade_to_black_start)
SCREEN_FAKE(fade_to_black_draw)
SCREEN_FAKE(fade_from_black_start)
SCREEN_FAKE(fade_from_black_draw)
SCREEN_FAKE(draw_step)
SCREEN_FAKE(draw_stage)
SCREEN_FAKE(draw_complete)
SCREEN_FAKE(draw_final)
SCREEN_FAKE(text_scroller_setup)
SCREEN_FAKE(stage_gallery_open)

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

// The heap_alloc double returns this address, so the tests know where the record lies and each
// opening uses it again.
constexpr uint32_t record = 0x80500000;
constexpr uint32_t current = 0x800C5E10;
// A seen value trails its index until the scene has shown the change. The stage completion test
// starts with steps 27 and 26 and stages 4 and 3, and ends with the seen values at 27 and 4.
constexpr uint32_t step_index = 0x800CF830, step_seen = 0x800CF834, stage_index = 0x800CF838,
                   stage_seen = 0x800CF83C, stages_complete = 0x800CF840;
constexpr uint32_t screen_state = 0x800CFEE8, screen_return = 0x801109F0, frame_clear = 0x800CFD48,
                   exit_request = 0x800D3CF0, pressed = 0x8011EF30 + 0x24;

class StageSceneTest : public ScreenTest {
protected:
    StageSceneTest() {
        fake(wait_frame, fake_wait_frame);
        fake(heap_alloc, fake_heap_alloc);
        fake(heap_free, fake_heap_free);
        fake(font_load, fake_font_load);
        fake(image_free, fake_image_free);
        fake(model_create, fake_model_create);
        fake(model_free, fake_model_free);
        fake(model_anim_off, fake_model_anim_off);
        fake(engine_obj_camera_off, fake_engine_obj_camera_off);
        fake(engine_obj_set_flag80, fake_engine_obj_set_flag80);
        fake(engine_obj_clear_flag80, fake_engine_obj_clear_flag80);
        fake(engine_obj_set_flag04, fake_engine_obj_set_flag04);
        fake(engine_obj_set_flag10, fake_engine_obj_set_flag10);
        fake(engine_resource_get, fake_engine_resource_get);
        fake(engine_resource_release, fake_engine_resource_release);
        fake(engine_instance_attach, fake_engine_instance_attach);
        fake(fe_scene_open, fake_fe_scene_open);
        fake(fe_scene_open_main, fake_fe_scene_open_main);
        fake(session_resume, fake_session_resume);
        fake(rand_range, fake_rand_range);
        fake(step_stage, fake_step_stage);
        fake(step_is_stage_end, fake_step_is_stage_end);
        fake(stage_end_step, fake_stage_end_step);
        fake(fade_to_white_start, fake_fade_to_white_start);
        fake(fade_to_white_draw, fake_fade_to_white_draw);
        fake(fade_from_white_start, fake_fade_from_white_start);
        fake(fade_from_white_draw, fake_fade_from_white_draw);
        fake(fade_to_black_start, fake_fade_to_black_start);
        fake(fade_to_black_draw, fake_fade_to_black_draw);
        fake(fade_from_black_start, fake_fade_from_black_start);
        fake(fade_from_black_draw, fake_fade_from_black_draw);
        // The four drawers are replaced at their addresses, so a phase change that a drawer would
        // make has to come from the test, as in the stage completion test.
        fake_at(0x80044748, fake_draw_step);
        fake_at(0x80044ED0, fake_draw_stage);
        fake_at(0x80045190, fake_draw_complete);
        fake_at(0x800455BC, fake_draw_final);
        fake_at(0x800476F0, fake_text_scroller_setup);
        fake_at(0x800472F0, fake_stage_gallery_open);
        actions()["heap_alloc"] = [](uint8_t*, portrt::RegisterContext*) { return record; };
        // Seven steps a stage, the last of each ends it.
        actions()["step_stage"] = [](uint8_t*, portrt::RegisterContext* c) { return portrt::arg_u32(c, 0) / 7; };
        actions()["step_is_stage_end"] = [](uint8_t*, portrt::RegisterContext* c) {
            return portrt::arg_u32(c, 0) % 7 == 6 ? 1u : 0u;
        };
        // This is the inverse of the two rules above: stage 3 gives 3 * 7 + 6 = 27, and 27 % 7 is
        // 6 again.
        actions()["stage_end_step"] = [](uint8_t*, portrt::RegisterContext* c) {
            return portrt::arg_u32(c, 0) * 7 + 6;
        };
        // A result of 1 reports a finished fade, so a fading phase can end on its first draw and
        // no test has to run through a fade's length.
        for (const char* f : {"fade_to_white_draw", "fade_from_white_draw", "fade_to_black_draw", "fade_from_black_draw"})
            actions()[f] = [](uint8_t*, portrt::RegisterContext*) { return 1u; };
        write_u8(rdram(), screen_state, 7);
        // Every scene of the game data starts out with no models.
        write_u32(rdram(), empty_set, 0);
        // A set is a list ended by zero, so a pointer to a single zero word is an empty set. The
        // 49 entries are one per step and end where the next table begins: 0x800CF4D8 + 4 * 49 =
        // 0x800CF59C.
        for (uint32_t i = 0; i < 49; ++i) write_u32(rdram(), 0x800CF4D8 + 4 * i, empty_set);
        // These tables hold seven entries each. The second is indexed by stage for the completed
        // scene, the third by step - 49 for the final scenes.
        for (uint32_t table : {0x800CF59Cu, 0x800CF5B8u, 0x800CF5D4u}) {
            for (uint32_t i = 0; i < 7; ++i) write_u32(rdram(), table + 4 * i, empty_set);
        }
    }
    static constexpr uint32_t empty_set = 0x80510000;
    uint8_t phase() { return read_u8(rdram(), record + 0); }
    // The order matters: the draw handler works with the phase the logic has just chosen, and
    // after a closing it finds the current-record global already zero.
    void frame() {
        h.call(func_800444A4);
        h.call(func_80045968);
    }
};

TEST_F(StageSceneTest, OpeningWithoutAStepGoesToTheGalleryOnTheFirstLogicFrame) {
    write_u8(rdram(), frame_clear, 0);
    write_u8(rdram(), exit_request, 1);
    // The argument is -1 as an unsigned word and means that there is no step to show. The record
    // then starts in phase 14, which leads to the gallery, with step 0.
    h.call(stage_scene_open, 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(rdram(), current), record);
    EXPECT_EQ(phase(), 14);
    EXPECT_EQ(read_u8(rdram(), record + 1), 0);
    // No set is attached, so the closing has no models to free. This is why the call list below
    // has no model_free.
    EXPECT_EQ(read_u32(rdram(), record + 8), 0u);
    EXPECT_EQ(read_u8(rdram(), 0x800E1F6E), 255);
    EXPECT_EQ(read_u8(rdram(), 0x800E1F6F), 0);
    const auto fonts = calls_of("font_load");
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].a[0], record + 0xC);
    EXPECT_EQ(fonts[0].a[1], 8u);
    EXPECT_EQ(fonts[1].a[0], record + 0x84);
    EXPECT_EQ(fonts[1].a[1], 9u);
    calls().clear();
    frame();
    // The old screen is taken down completely, record included, before the gallery opens. The list
    // covers both handlers, so it also proves that the draw handler adds no call after the
    // closing.
    EXPECT_EQ(names(), (std::vector<std::string>{"image_free", "image_free", "heap_free", "wait_frame", "step_stage",
                                                 "stage_gallery_open"}));
    const Call gallery = calls_of("stage_gallery_open")[0];
    EXPECT_EQ(gallery.a[0], 0u);
    EXPECT_EQ(gallery.a[1], 1u);
    EXPECT_EQ(gallery.a[2], 0u);
    EXPECT_EQ(read_u32(rdram(), current), 0u);
    EXPECT_EQ(read_u8(rdram(), screen_state), 8);
    EXPECT_EQ(read_u8(rdram(), frame_clear), 0);
    EXPECT_EQ(read_u8(rdram(), exit_request), 0);
    EXPECT_EQ(count("model_create"), 0u);
}

// The byte at screen_return selects the way out once the phase is 15. Values 5 and 6 use the same
// opener with different data, and 0 and 7 both resume the session.
TEST_F(StageSceneTest, LeavingGoesWhereTheOpenerAsked) {
    struct Row {
        uint8_t screen_return;
        const char* call;
        uint32_t a0, a1;
        uint8_t state;
    };
    const Row rows[] = {
        {5, "fe_scene_open", 0x800D5850, 0x800D5808, 4},
        {6, "fe_scene_open", 0x800D5D48, 0x800D5CE8, 4},
        {4, "fe_scene_open_main", 1, 0, 4},
        {0, "session_resume", 0x80110A00, 0, 9},
        {7, "session_resume", 0x80110A00, 0, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.screen_return));
        // Each row needs a new opening, because the previous row's closing frees the record and
        // clears the current-record global.
        h.call(stage_scene_open, 3u);
        write_u8(rdram(), record, 15);
        write_u8(rdram(), screen_return, row.screen_return);
        write_u8(rdram(), frame_clear, 0);
        calls().clear();
        frame();
        ASSERT_EQ(count(row.call), 1u);
        EXPECT_EQ(calls_of(row.call)[0].a[0], row.a0);
        // A zero in a1 means that the row does not check the second argument.
        if (row.a1 != 0) {
            EXPECT_EQ(calls_of(row.call)[0].a[1], row.a1);
        }
        EXPECT_EQ(read_u8(rdram(), screen_state), row.state);
        EXPECT_EQ(read_u8(rdram(), frame_clear), 1);
        EXPECT_EQ(read_u32(rdram(), current), 0u);
        // The draw handler of the closing frame draws nothing.
        EXPECT_EQ(count("draw_step") + count("draw_complete") + count("draw_final") + count("draw_stage"), 0u);
    }
}

TEST_F(StageSceneTest, AStageCompletionRunsThroughConstructionToTheCompletedStage) {
    // Step 27 ends stage 3; the stage's text has 12 lines in 10-pixel cells.
    write_u8(rdram(), step_index, 27);
    write_u8(rdram(), step_seen, 26);
    write_u8(rdram(), stage_index, 4);
    write_u8(rdram(), stage_seen, 3);
    write_u8(rdram(), 0x800CFB60 + 3, 12);
    // The scene opens on step 26, the last one seen, although the index is already 27. Both belong
    // to stage 3, so the run has to pass through the step that ends the stage.
    h.call(stage_scene_open, 26u);
    write_u16(rdram(), record + 0x84 + 0x76, 10);
    // The step drawer sees the completion in phase 0; every drawer adds 1490 frames.
    auto drawer = [](bool completes) {
        // The sum is an int, so it is limited to 0xFFFF before it is narrowed and cannot wrap.
        // Steps of 1490 frames let the phases that wait on the counter pass within the nine frames
        // of the loop.
        return [completes](uint8_t* r, portrt::RegisterContext*) {
            if (completes && read_u8(r, record) == 0) write_u8(r, record, 2);
            write_u16(r, record + 2, static_cast<uint16_t>(std::min(read_u16(r, record + 2) + 1490, 0xFFFF)));
            return 0u;
        };
    };
    actions()["draw_step"] = drawer(true);
    // Only the step drawer reports a completion. The phase 0 at the end of the list therefore
    // stays 0, as the completed scene's drawer leaves the phase alone.
    actions()["draw_stage"] = drawer(false);
    actions()["draw_complete"] = drawer(false);
    std::vector<int> phases{phase()};
    auto note = [&] {
        if (phases.back() != phase()) phases.push_back(phase());
    };
    // The phase is noted after each handler, because both can change it in one frame. The expected
    // list has ten changes in nine frames, so noting once per frame would miss at least one.
    for (int i = 0; i < 9; ++i) {
        h.call(func_800444A4);
        note();
        h.call(func_80045968);
        note();
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 0}));
    // The 12 lines stored for stage 3 and the cell size of 10 at +0x76 of the second font give (12
    // - 2) * 10 * 8 = 800.
    EXPECT_EQ(read_u16(rdram(), 0x800E1F6C), (12 - 2) * 10 * 8);
    EXPECT_EQ(read_u8(rdram(), record + 1), 27);
    EXPECT_EQ(read_u8(rdram(), step_seen), 27);
    EXPECT_EQ(read_u8(rdram(), stage_seen), 4);
    EXPECT_EQ(calls_of("fade_to_white_start").at(0).f12, 10.0f);
    EXPECT_EQ(calls_of("fade_from_white_start").at(0).f12, 45.0f);
    EXPECT_EQ(calls_of("fade_to_black_start").at(0).f12, 90.0f);
    // The stage asked for is 3, the one just completed, and not the 4 in stage_index. The answer,
    // 27, is the step the record ends on.
    EXPECT_EQ(calls_of("stage_end_step").at(0).a[0], 3u);
    const auto scrollers = calls_of("text_scroller_setup");
    ASSERT_EQ(scrollers.size(), 2u);
    EXPECT_EQ(scrollers[0].a[1], 1u);  // the construction's text
    EXPECT_EQ(scrollers[1].a[1], 2u);  // the ranking panel
}

TEST_F(StageSceneTest, InputOfTheWaitingPhases) {
    struct Row {
        uint8_t phase;
        uint32_t buttons;
        uint8_t after;
        bool fades;
    };
    // 0x8000 wins when both buttons are down, so 0xC000 acts like 0x8000 alone. From phase 0 it
    // goes to 14 without a fade, from phase 10 to 11 with a fade to black. 0x4000 leads to 15 from
    // either phase, and another button changes nothing.
    const Row rows[] = {
        {0, 0x8000, 14, false}, {0, 0x4000, 15, false}, {0, 0xC000, 14, false}, {0, 0x0010, 0, false},
        {10, 0x8000, 11, true}, {10, 0x4000, 15, false}, {10, 0xC000, 11, true},
    };
    h.call(stage_scene_open, 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.phase) + " " + std::to_string(row.buttons));
        calls().clear();
        write_u8(rdram(), record, row.phase);
        write_u32(rdram(), pressed, row.buttons);
        h.call(stage_scene_input, record);
        EXPECT_EQ(phase(), row.after);
        EXPECT_EQ(count("fade_to_black_start"), row.fades ? 1u : 0u);
    }
}

TEST_F(StageSceneTest, TheLastStageLeadsIntoTheFinalScenesOnce) {
    h.call(stage_scene_open, 48u);
    write_u8(rdram(), record, 10);
    write_u8(rdram(), stages_complete, 0);
    write_u32(rdram(), pressed, 0x8000);
    const uint32_t set = 0x80520000, model = 0x80521000;
    // Step 49 is the first final scene, so it uses entry 0 of the set table at 0x800CF5D4 and of
    // the timing table at 0x800CF808.
    write_u32(rdram(), 0x800CF5D4, set);
    write_u32(rdram(), 0x800CF808, 0x80522000);
    write_u32(rdram(), set, model);
    write_u32(rdram(), set + 4, 0);
    write_u32(rdram(), model, 0x80530000);
    std::vector<int> phases;
    for (int i = 0; i < 3; ++i) {
        frame();
        phases.push_back(phase());
        // The press must last one frame only. Phase 0 would take the same button as a request for
        // the gallery and go to 14.
        write_u32(rdram(), pressed, 0);
    }
    // The press, the fade that reports its end at once and the advance to phase 13 all fit into
    // the first frame. The second frame builds the scene and returns to phase 0.
    EXPECT_EQ(phases, (std::vector<int>{13, 0, 0}));
    EXPECT_EQ(read_u8(rdram(), record + 1), 49);
    EXPECT_EQ(read_u8(rdram(), stages_complete), 1);
    EXPECT_EQ(read_u32(rdram(), record + 8), set);
    EXPECT_EQ(read_u32(rdram(), record + 4), 0x80522000u);
    EXPECT_EQ(calls_of("engine_obj_clear_flag80").at(0).a[0], 0x80530000u);
    EXPECT_GE(count("draw_final"), 2u);
    // Once the finals are known, phase 13 rebuilds without moving on.
    write_u8(rdram(), record, 13);
    write_u8(rdram(), record + 1, 50);
    // Step 50 uses the next entry, 50 - 49 = 1.
    write_u32(rdram(), 0x800CF5D4 + 4, set);
    // On the first entry into phase 13 stages_complete was 0, so the step moved from 48 to 49 and
    // the byte became 1. With the byte set, the step in the record is taken as it stands; moving
    // it again would skip a scene.
    h.call(func_800444A4);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(read_u8(rdram(), record + 1), 50);
}

TEST_F(StageSceneTest, StepModelSetsByStage) {
    const uint32_t set = 0x80520000;
    const uint32_t models[5] = {0x80521000, 0x80521100, 0x80521200, 0x80521300, 0x80521400};
    // A fixed 2 makes the random turn predictable: an angle of 10.0 becomes 190.0, which is 180
    // more.
    actions()["rand_range"] = [](uint8_t*, portrt::RegisterContext*) { return 2u; };
    struct Row {
        int8_t step;
        std::vector<std::string> per_model[5];
        uint8_t double_step[5];
        bool turned[5];
    };
    // The roles shift by one model between the stages. In stage 1 model 0 keeps its camera, model
    // 1 has flag 80 cleared and decorations begin at 3; in stage 4, the stage of step 30, these
    // are models 1, 2 and 4. Only decorations draw a random turn.
    const Row rows[] = {
        {8,
         {{"engine_obj_set_flag80"},
          {"engine_obj_camera_off", "engine_obj_clear_flag80"},
          {"engine_obj_camera_off", "engine_obj_set_flag80"},
          {"engine_obj_camera_off", "engine_obj_set_flag80", "rand_range"},
          {"engine_obj_camera_off", "engine_obj_set_flag80", "rand_range"}},
         {0, 0, 4, 0, 0},
         {false, false, false, true, true}},
        {30,
         {{"engine_obj_camera_off", "engine_obj_set_flag80"},
          {"engine_obj_set_flag80"},
          {"engine_obj_camera_off", "engine_obj_clear_flag80"},
          {"engine_obj_camera_off", "engine_obj_set_flag80"},
          {"engine_obj_camera_off", "engine_obj_set_flag80", "rand_range"}},
         {0, 0, 0, 4, 0},
         {false, false, false, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.step));
        write_u32(rdram(), 0x800CF4D8 + 4 * row.step, set);
        write_u32(rdram(), 0x800CF70C + 4 * row.step, 0x80522000);
        for (uint32_t k = 0; k < 5; ++k) {
            write_u32(rdram(), set + 4 * k, models[k]);
            write_u32(rdram(), models[k], 0x80530000 + 0x100 * k);  // its instance
            write_u8(rdram(), models[k] + 0x20, 0);
            // All models start from the same angle, so a changed value marks exactly those that
            // were turned.
            write_f32(rdram(), models[k] + 0x14, 10.0f);
        }
        write_u32(rdram(), set + 20, 0);
        // The builder takes the step from the record and uses it to index both tables, so no
        // opening is needed here.
        write_u8(rdram(), record + 1, static_cast<uint8_t>(row.step));
        calls().clear();
        h.call(stage_scene_build_step, record);
        EXPECT_EQ(read_u32(rdram(), record + 8), set);
        EXPECT_EQ(read_u32(rdram(), record + 4), 0x80522000u);
        // Split the calls per model: each begins with model_create and ends with model_anim_off.
        std::vector<std::vector<std::string>> per;
        for (const Call& c : calls()) {
            if (c.name == "step_stage") continue;
            if (c.name == "model_create") {
                EXPECT_EQ(c.a[1], 1u);
                per.emplace_back();
                continue;
            }
            if (c.name == "model_anim_off") continue;
            // A call before the first model_create would have no group to go to, and back() on an
            // empty vector is undefined, so the test stops here instead.
            ASSERT_FALSE(per.empty());
            per.back().push_back(c.name);
        }
        ASSERT_EQ(per.size(), 5u);
        EXPECT_EQ(count("model_anim_off"), 5u);
        for (uint32_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(per[k], row.per_model[k]);
            // The whole byte is compared, so this also checks that the running bit is clear after
            // the build. The 4 belongs to model 2 in stage 1 and to model 3 in stage 4.
            EXPECT_EQ(read_u8(rdram(), models[k] + 0x20), row.double_step[k]);
            EXPECT_EQ(read_f32(rdram(), models[k] + 0x14), row.turned[k] ? 190.0f : 10.0f);
        }
        for (const Call& c : calls_of("engine_obj_camera_off")) {
            // The mask drops the byte that holds the model's index, so any of the five instances
            // passes while a model's own address would fail.
            EXPECT_EQ(c.a[0] & 0xFFFF00FFu, 0x80530000u);
        }
    }
}

TEST_F(StageSceneTest, CompletedStagesZeroAndSixBlendInASecondAnimation) {
    const uint32_t set = 0x80520000, model = 0x80521000, instance = 0x80530000;
    const uint32_t first = 0x80540000, extra = 0x80541000;
    actions()["engine_resource_get"] = [](uint8_t*, portrt::RegisterContext*) { return extra; };
    // Attaching puts the new resource at the head of the instance's list.
    actions()["engine_instance_attach"] = [](uint8_t* r, portrt::RegisterContext* c) {
        // The builder finds its second animation through the instance's list, so the double has to
        // link it in at +0x1D0 and not just record the call.
        write_u32(r, portrt::arg_u32(c, 0) + 0x1D0, portrt::arg_u32(c, 1));
        return 0u;
    };
    struct Row {
        int8_t step;
        uint32_t resource;
    };
    // A zero resource marks a stage without a second animation. Steps 6 and 48 end stages 0 and 6,
    // step 13 ends stage 1.
    const Row rows[] = {{6, 0x574}, {48, 0x578}, {13, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.step));
        const uint32_t stage = static_cast<uint32_t>(row.step) / 7;
        write_u32(rdram(), 0x800CF5B8 + 4 * stage, set);
        write_u32(rdram(), 0x800CF7EC + 4 * stage, 0x80522000);
        write_u32(rdram(), set, model);
        write_u32(rdram(), set + 4, 0);
        write_u32(rdram(), model, instance);
        write_u32(rdram(), instance + 0x1D0, first);
        write_f32(rdram(), first + 0x18, 0.5f);
        write_f32(rdram(), extra + 0x18, 0.5f);
        // The old value is there to be replaced. Stage 1 must write zero over it, or the release
        // would later pass on a resource that this scene does not own.
        write_u32(rdram(), 0x800E1F68, 0x1234);
        write_u8(rdram(), record + 1, static_cast<uint8_t>(row.step));
        calls().clear();
        h.call(stage_scene_build_complete, record);
        EXPECT_EQ(calls_of("engine_obj_clear_flag80").at(0).a[0], instance);
        EXPECT_EQ(calls_of("text_scroller_setup").at(0).a[0], stage);
        EXPECT_EQ(calls_of("text_scroller_setup").at(0).a[1], 2u);
        if (row.resource != 0) {
            EXPECT_EQ(calls_of("engine_resource_get").at(0).a[0], row.resource);
            EXPECT_EQ(calls_of("engine_instance_attach").at(0).a[1], extra);
            EXPECT_EQ(read_u32(rdram(), 0x800E1F68), extra);
            // The scene begins with the original animation at full weight and the added one at
            // zero. The 0.5 set above shows that both weights are written, and that stage 1 leaves
            // its weight alone.
            EXPECT_EQ(read_f32(rdram(), first + 0x18), 1.0f);
            EXPECT_EQ(read_f32(rdram(), extra + 0x18), 0.0f);
        } else {
            EXPECT_EQ(count("engine_resource_get"), 0u);
            EXPECT_EQ(read_u32(rdram(), 0x800E1F68), 0u);
            EXPECT_EQ(read_f32(rdram(), first + 0x18), 0.5f);
        }
    }
}

TEST_F(StageSceneTest, FreeingReleasesTheExtraResourceAndEveryModelOnce) {
    const uint32_t set = 0x80520000;
    write_u32(rdram(), record + 8, set);
    write_u32(rdram(), set, 0x80521000);
    write_u32(rdram(), set + 4, 0x80521100);
    write_u32(rdram(), set + 8, 0);
    write_u32(rdram(), 0x800E1F68, 0x80541000);
    h.call(stage_scene_free_models, record);
    // The extra resource goes first, then the models in the order of the set up to its zero entry,
    // and the wait for a frame comes last.
    EXPECT_EQ(names(), (std::vector<std::string>{"engine_resource_release", "model_free", "model_free", "wait_frame"}));
    EXPECT_EQ(calls()[0].a[0], 0x80541000u);
    EXPECT_EQ(calls()[2].a[0], 0x80521100u);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F68), 0u);
    EXPECT_EQ(read_u32(rdram(), record + 8), 0u);
    calls().clear();
    // The first call cleared both pointers, so a second one does nothing at all and does not even
    // wait for a frame.
    h.call(stage_scene_free_models, record);
    EXPECT_TRUE(calls().empty());
}

// The real function runs here, while the drawer tests replace it with a double. It makes four
// calls in a fixed order, all on the instance it was given, and frees nothing.
TEST_F(StageSceneTest, ParkingAnInstanceHidesIt) {
    h.call(engine_instance_park, 0x80530000u);
    EXPECT_EQ(names(), (std::vector<std::string>{"engine_obj_set_flag04", "engine_obj_set_flag10",
                                                 "engine_obj_camera_off", "engine_obj_set_flag80"}));
    for (const Call& c : calls()) EXPECT_EQ(c.a[0], 0x80530000u);
}

}  // namespace
