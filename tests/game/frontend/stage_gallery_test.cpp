// The stage gallery screen over recording neighbours: opening and its raw
// record, the phases up to the page, browsing input, the model of each entry,
// the page's picture, points and prompt, the intro's display list word for
// word, and every hand-over of its close.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
#include "game/engine.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/rom_archive.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/sprite.hpp"
#include "game/stage_gallery.hpp"
#include "game/stage_scene.hpp"
#include "screen_fixture.hpp"
#include "support/display_list.hpp"

// Runs the stage gallery screen in a guest-memory harness and checks what it does to its
// neighbours and its own record. Every neighbour listed here becomes a recording double, the
// fixture patches them in, and a few get scripted answers so that expected values can be worked
// out by hand. A test either opens the gallery or writes its record at a chosen phase, calls the
// update, input or draw entry points, then compares the call log with guest memory. The log and
// the memory both outlive a single call, so table-driven tests clear the log and rewrite the
// record for each row.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(fill_halfwords)
SCREEN_FAKE(fe_scene_create)
SCREEN_FAKE(fe_scene_layout)
SCREEN_FAKE(fe_scene_view_free)
SCREEN_FAKE(fe_scene_draw)
SCREEN_FAKE(fe_scene_open)
SCREEN_FAKE(fe_scene_open_main)
SCREEN_FAKE(archive_entry_size)
SCREEN_FAKE(archive_load_entry)
SCREEN_FAKE(font_load)
SCREEN_FAKE(image_free)
SCREEN_FAKE(paletted_sprite_load)
SCREEN_FAKE(paletted_sprite_free)
SCREEN_FAKE(paletted_sprite_draw)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(format_to_buffer)
SCREEN_FAKE(model_create)
SCREEN_FAKE(model_free)
SCREEN_FAKE(model_draw)
SCREEN_FAKE(model_anim_on)
SCREEN_FAKE(engine_obj_clear_flag80)
SCREEN_FAKE(step_stage)
SCREEN_FAKE(stage_end_step)
SCREEN_FAKE(stage_points_needed)
SCREEN_FAKE(stage_scene_open)
SCREEN_FAKE(session_resume)
SCREEN_FAKE(sfx_set_load)
SCREEN_FAKE(sfx_set_unload)

namespace {

using namespace game;
using namespace screen_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// Guest addresses that the scripted heap_alloc hands out, so tests know in advance where the
// blocks land. The constant record hides the logging function of the same name from screen_test in
// this namespace; the doubles are defined in screen_test and still reach the function.
constexpr uint32_t record = 0x80500000, background = 0x80600000;
// Word through which the screen finds its record: set by opening, zeroed by closing.
constexpr uint32_t current = 0x800CFB5C;
// Progress bytes read by the screen. The step and stage are signed, and a step of -1 means that no
// step has been reached.
constexpr uint32_t step_index = 0x800CF830, stage_index = 0x800CF838, stages_complete = 0x800CF840;
// Single bytes that matter at closing: screen_return selects where a backward close goes, and the
// other three are written by the close.
constexpr uint32_t screen_state = 0x800CFEE8, screen_return = 0x801109F0, frame_clear = 0x800CFD48,
                   exit_request = 0x800D3CF0;
// Third and fourth heap blocks. They receive archive entries 3 and 4, and the screen keeps their
// addresses in the words at 0x800E1F80 and 0x800E1F84.
constexpr uint32_t image3 = 0x80640000, palette4 = 0x80650000;

// Sets up the neighbours and writes guest state directly, so a test can start in any phase without
// playing through the ones before it. Phase 1 is the intro, 2 to 4 lead to the page, 0 is the page
// at rest, 5 a change of entry, 6 a close into a stage and 7 a close backwards.
class StageGalleryTest : public ScreenTest {
protected:
    // Patches come first, then the scripted actions, which are looked up by the double's name when
    // it is called. A double without an action returns 0, so archive_entry_size reports 0 and the
    // model and sprite calls do nothing beyond being logged.
    StageGalleryTest() {
        fake(wait_frame, fake_wait_frame);
        fake(heap_alloc, fake_heap_alloc);
        fake(heap_free, fake_heap_free);
        fake(fill_halfwords, fake_fill_halfwords);
        fake(fe_scene_create, fake_fe_scene_create);
        fake(fe_scene_layout, fake_fe_scene_layout);
        fake(fe_scene_view_free, fake_fe_scene_view_free);
        fake(fe_scene_draw, fake_fe_scene_draw);
        fake(fe_scene_open, fake_fe_scene_open);
        fake(fe_scene_open_main, fake_fe_scene_open_main);
        fake(archive_entry_size, fake_archive_entry_size);
        fake(archive_load_entry, fake_archive_load_entry);
        fake(font_load, fake_font_load);
        fake(image_free, fake_image_free);
        fake(paletted_sprite_load, fake_paletted_sprite_load);
        fake(paletted_sprite_free, fake_paletted_sprite_free);
        fake(paletted_sprite_draw, fake_paletted_sprite_draw);
        fake(image_draw, fake_image_draw);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(text_draw, fake_text_draw);
        fake(text_width, fake_text_width);
        fake(format_to_buffer, fake_format_to_buffer);
        fake(model_create, fake_model_create);
        fake(model_free, fake_model_free);
        fake(model_draw, fake_model_draw);
        fake(model_anim_on, fake_model_anim_on);
        fake(engine_obj_clear_flag80, fake_engine_obj_clear_flag80);
        fake(step_stage, fake_step_stage);
        fake(stage_end_step, fake_stage_end_step);
        fake(stage_points_needed, fake_stage_points_needed);
        fake(stage_scene_open, fake_stage_scene_open);
        fake(session_resume, fake_session_resume);
        fake(sfx_set_load, fake_sfx_set_load);
        fake(sfx_set_unload, fake_sfx_set_unload);
        // The order must match the order in which opening allocates: record, scene background,
        // image, palette. A fifth allocation would get 0.
        actions()["heap_alloc"] = results({record, background, image3, palette4});
        // Seven steps to a stage: step 20 belongs to stage 2, step 25 to stage 3. Division
        // truncates towards zero, so step -1 also answers stage 0, and a screen that only compared
        // stages would take it for progress in stage 0.
        actions()["step_stage"] = [](uint8_t*, portrt::RegisterContext* c) {
            return static_cast<uint32_t>(portrt::arg_s32(c, 0) / 7);
        };
        // Last step of a stage, the inverse of the double above: stage 2 ends at step 20, stage 3
        // at 27, stage 6 at 48.
        actions()["stage_end_step"] = [](uint8_t*, portrt::RegisterContext* c) {
            return static_cast<uint32_t>(portrt::arg_s32(c, 0) * 7 + 6);
        };
        // The offset of 1000 lets a test see which stage was asked about, and tells an answer for
        // stage 0 apart from a plain 0.
        actions()["stage_points_needed"] = [](uint8_t*, portrt::RegisterContext* c) {
            return 1000 + portrt::arg_u32(c, 0);
        };
        // Leaves the format's address in the buffer's first word instead of formatted text; the
        // tests read the arguments from the log, not the buffer.
        actions()["format_to_buffer"] = [](uint8_t* r, portrt::RegisterContext* c) {
            write_u32(r, portrt::arg_u32(c, 0), portrt::arg_u32(c, 1));
            return 0u;
        };
        // An odd width on purpose for the sums below: centred text moves left by 21 / 2 = 10,
        // rounded down.
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return 21u; };
        // Closing has to move the state away from 8, so a test can tell a real change from a value
        // left alone.
        write_u8(rdram(), screen_state, 8);
        // Drawing appends to the list through this pointer, so it needs a guest buffer before any
        // draw call.
        write_u32(rdram(), frame_state::frame_dl_write_ptr, 0x80700000);
    }
    // Widens shown with its sign, as a signed argument arrives in a 32-bit guest register.
    void open(int8_t shown, uint8_t browse, uint8_t controller = 0) {
        h.call(stage_gallery_open, static_cast<uint32_t>(static_cast<int32_t>(shown)), uint32_t{browse},
               uint32_t{controller});
    }
    // A gallery on its page: the record written raw.
    void page(uint8_t phase, int8_t shown, uint8_t browse, uint8_t controller = 0) {
        // Sets only the fields a phase needs. In the record, +4 holds the entry being moved to, +8
        // the model, 0x0C and 0x20 the arrows, 0x34 to 0xD3 eight pictures of 20 bytes each, 0xD4
        // the header, and 0xE8 and 0x160 the two fonts. What is not written here keeps its value
        // from the previous row.
        write_u32(rdram(), current, record);
        write_u8(rdram(), record + 0, phase);
        write_u8(rdram(), record + 1, controller);
        write_u8(rdram(), record + 2, browse);
        write_u8(rdram(), record + 3, static_cast<uint8_t>(shown));
        write_u32(rdram(), record + 8, 0);
        write_u32(rdram(), 0x800E1F80, image3);
        write_u32(rdram(), 0x800E1F84, palette4);
        // The font_load double fills nothing in, so the width that the prompt layout reads has to
        // be written by hand.
        write_u16(rdram(), record + 0xE8 + 0x74, 8);  // font 8 cell width
    }
    // The casts keep the bit pattern, so step -1 is stored as 0xFF for the screen to read back as
    // signed.
    void progress(int8_t step, int8_t stage, uint8_t complete) {
        write_u8(rdram(), step_index, static_cast<uint8_t>(step));
        write_u8(rdram(), stage_index, static_cast<uint8_t>(stage));
        write_u8(rdram(), stages_complete, complete);
    }
    uint8_t phase() { return read_u8(rdram(), record); }
    // One game frame: the update runs first, so the draw already sees the phase the update moved
    // to, or no record at all if the update closed the screen.
    void frame() {
        h.call(func_80046A34);
        h.call(stage_gallery_draw);
    }
};

// The call order matters as much as the arguments: each archive entry is sized before its buffer
// is allocated and loaded after it, and the scene is laid out last.
TEST_F(StageGalleryTest, OpeningBuildsTheSceneAndLoadsThePicture) {
    open(3, 1, 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"wait_frame", "heap_alloc", "heap_alloc", "fill_halfwords",
                                                 "fe_scene_create", "archive_entry_size", "heap_alloc",
                                                 "archive_load_entry", "archive_entry_size", "heap_alloc",
                                                 "archive_load_entry", "fe_scene_layout"}));
    // The record's size: the second font starts at 0x160 and, like the first, takes 0x78 bytes,
    // which ends at 0x1D8 = 472.
    EXPECT_EQ(calls_of("heap_alloc")[0].a[0], 472u);
    // A 400 by 300 picture at two bytes a pixel is 240000 bytes, plus 8 more. The fill starts 4
    // bytes in and counts halfwords, hence 120000.
    EXPECT_EQ(calls_of("heap_alloc")[1].a[0], 240008u);
    const Call fill = calls_of("fill_halfwords")[0];
    EXPECT_EQ(fill.a[0], background + 4);
    EXPECT_EQ(fill.a[1], 120000u);
    EXPECT_EQ(fill.a[2], 0u);
    const Call create = calls_of("fe_scene_create")[0];
    EXPECT_EQ(create.a[0], 0x801290D0u);
    EXPECT_EQ(create.a[1], 0xFFFFFFFFu);
    EXPECT_EQ(create.a[2], 400u);
    EXPECT_EQ(create.a[3], 300u);
    EXPECT_EQ(create.stack[0], background);
    const auto loads = calls_of("archive_load_entry");
    EXPECT_EQ(loads[0].a[0], 0x273A00u);
    EXPECT_EQ(loads[0].a[1], image3);
    EXPECT_EQ(loads[0].a[2], 3u);
    EXPECT_EQ(loads[1].a[1], palette4);
    EXPECT_EQ(loads[1].a[2], 4u);
    EXPECT_EQ(calls_of("archive_entry_size")[1].a[1], 4u);
    EXPECT_EQ(calls_of("fe_scene_layout")[0].a[0], 0x801290D0u);
    EXPECT_EQ(read_u32(rdram(), current), record);
    // This word lies 0x10C into the scene at 0x801290D0 and holds the background block, which the
    // intro draws into and later frees.
    EXPECT_EQ(read_u32(rdram(), 0x801291DC), background);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F80), image3);
    EXPECT_EQ(read_u32(rdram(), 0x800E1F84), palette4);
    // Opening leaves the record in phase 1 with the arguments stored as bytes and no model yet.
    EXPECT_EQ(read_u8(rdram(), record + 0), 1);
    EXPECT_EQ(read_u8(rdram(), record + 1), 2);
    EXPECT_EQ(read_u8(rdram(), record + 2), 1);
    EXPECT_EQ(read_u8(rdram(), record + 3), 3);
    EXPECT_EQ(read_u32(rdram(), record + 8), 0u);
}

// The intro points the colour image at the scene's background, draws the picture there, then
// points it back at the frame's own buffer. Without the second switch, whatever is drawn
// afterwards would land in the background too.
TEST_F(StageGalleryTest, TheIntroRendersThePictureIntoTheSceneBackground) {
    page(1, 0, 1);
    write_u32(rdram(), 0x801291DC, background);
    // The colour image commands below hold the width less one in their low bits: 400 - 1 = 0x18F.
    write_u32(rdram(), 0x800CFD50, 400);
    // The neighbours leave a mark of their own in the list.
    actions()["sprite_mode_begin"] = [](uint8_t* r, portrt::RegisterContext*) {
        game::DisplayListWriter{r, frame_state::frame_dl_write_ptr}.append(0xAA000000, 1);
        return 0u;
    };
    actions()["sprite_mode_end"] = [](uint8_t* r, portrt::RegisterContext*) {
        game::DisplayListWriter{r, frame_state::frame_dl_write_ptr}.append(0xAA000000, 2);
        return 0u;
    };
    // Puts the image address in the mark, so the list itself shows that the picture is drawn
    // between the two colour image commands.
    actions()["image_draw"] = [](uint8_t* r, portrt::RegisterContext* c) {
        game::DisplayListWriter{r, frame_state::frame_dl_write_ptr}.append(0xBB000000, portrt::arg_u32(c, 1));
        return 0u;
    };
    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, 0x80700000);
    // The frame index picks the buffer to return to: 0x0038AD00 for 0, and 240000 bytes further,
    // 0x003C5680, for 1. Both are run because a fixed address would pass with one of them.
    for (uint16_t index : {0, 1}) {
        SCOPED_TRACE(index);
        write_u16(rdram(), frame_state::frame_index, index);
        calls().clear();
        h.call(stage_gallery_draw);
        // 0xE7 is the pipe sync that must come before the target changes, and 0xFF sets the colour
        // image. The background address goes in without its top bit, as a physical address.
        const test_support::DlCommands expected = {
            {0xAA000000, 1},
            {0xE7000000, 0},
            {0xFF10018F, background ^ 0x80000000u},
            {0xBB000000, image3},
            {0xFF10018F, 0x0038AD00u + 240000u * index},
            {0xAA000000, 2},
        };
        EXPECT_TRUE(test_support::same_display_list(expected, capture.take()));
        // The three marked doubles are skipped because the list has already proved their order;
        // what remains shows that the scene is drawn exactly once.
        EXPECT_EQ(names({"sprite_mode_begin", "sprite_mode_end", "image_draw"}), (std::vector<std::string>{"fe_scene_draw"}));
        const Call image = calls_of("image_draw")[0];
        EXPECT_EQ(image.a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(image.a[2], palette4);
        EXPECT_EQ(image.a[3], 0u);
        EXPECT_EQ(image.stack[0], 0u);
        for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(image.stack[k], 255u);
    }
}

// Follows the update from the intro to the resting page, once with browsing and once without, and
// checks what each pass loads and releases.
TEST_F(StageGalleryTest, ThePhasesUpToThePage) {
    // Step 10 lies in stage 1 (10 / 7 = 1), which is also the stage shown, so the model comes from
    // entry 8 of the table.
    progress(10, 1, 0);
    write_u32(rdram(), 0x800CFB30 + 4 * 8, 0x80800000);  // the stage in progress
    write_u32(rdram(), 0x80800000, 0x80810000);          // its instance
    write_u32(rdram(), 0x80810000 + 8, 0x80820000);      // the instance's model resource
    write_u32(rdram(), 0x80820000 + 0x30, 0x1234);
    for (bool browse : {true, false}) {
        SCOPED_TRACE(browse);
        calls().clear();
        page(1, 1, browse ? 1 : 0);
        write_u32(rdram(), 0x801291DC, background);
        // While this scene word is 0 the intro has to wait; once it is 1, each frame moves on by
        // one phase.
        write_u32(rdram(), 0x801291E4, 0);
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(phase(), 1);  // however long the scene takes
        write_u32(rdram(), 0x801291E4, 1);
        std::vector<int> phases;
        for (int i = 0; i < 4; ++i) {
            frame();
            phases.push_back(phase());
        }
        EXPECT_EQ(phases, (std::vector<int>{2, 3, 4, 0}));
        EXPECT_EQ(calls_of("heap_free").at(0).a[0], background);
        EXPECT_EQ(calls_of("fe_scene_view_free").at(0).a[0], 0x801290D0u);
        // The pointer must be cleared along with the free, or the scene would keep the address of
        // a released block.
        EXPECT_EQ(read_u32(rdram(), 0x801291DC), 0u);
        // Fonts, then the header, the arrows only when browsing, the eight pictures.
        const auto fonts = calls_of("font_load");
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_EQ(fonts[0].a[0], record + 0xE8);
        EXPECT_EQ(fonts[0].a[1], 8u);
        EXPECT_EQ(fonts[1].a[0], record + 0x160);
        EXPECT_EQ(fonts[1].a[1], 9u);
        std::vector<uint32_t> sprites, images;
        // Destinations are kept as offsets into the record. The second entry number is one above
        // the first, which is why picture numbers advance by two.
        for (const Call& c : calls_of("paletted_sprite_load")) {
            sprites.push_back(c.a[0] - record);
            images.push_back(c.a[1]);
            EXPECT_EQ(c.a[2], c.a[1] + 1);
        }
        // The header is loaded first although it lies after the pictures in the record, so the
        // expected order is not the order of the offsets.
        std::vector<uint32_t> want_sprites{0xD4}, want_images{154};
        if (browse) {
            want_sprites.insert(want_sprites.end(), {0x0C, 0x20});
            want_images.insert(want_images.end(), {28, 30});
        }
        for (uint32_t i = 0; i < 8; ++i) {
            want_sprites.push_back(0x34 + 20 * i);
            want_images.push_back(132 + 2 * i);
        }
        EXPECT_EQ(sprites, want_sprites);
        EXPECT_EQ(images, want_images);
        // Position is two signed halfwords at +8 and +0xA of a sprite. The first and the eighth
        // picture (0x34 + 7 * 20) share one place, since one of them is drawn at a time.
        const struct {
            uint32_t offset;
            int16_t x, y;
        } places[] = {{0x0C, 55, 65}, {0x20, 300, 65}, {0x34, 35, 150}, {0x34 + 140, 35, 150}, {0xD4, 3, 28}};
        for (const auto& p : places) {
            EXPECT_EQ(read_s16(rdram(), record + p.offset + 8), p.x) << p.offset;
            EXPECT_EQ(read_s16(rdram(), record + p.offset + 0xA), p.y) << p.offset;
        }
        // The model of the page, from the table, with its fog word cleared.
        EXPECT_EQ(read_u32(rdram(), record + 8), 0x80800000u);
        EXPECT_EQ(calls_of("model_create").at(0).a[1], 1u);
        EXPECT_EQ(calls_of("engine_obj_clear_flag80").at(0).a[0], 0x80810000u);
        EXPECT_EQ(read_u32(rdram(), 0x80820000 + 0x30), 0u);
        EXPECT_EQ(count("model_anim_on"), 1u);
        // Put back so that the second pass proves the clearing again instead of finding the zero
        // left by the first.
        write_u32(rdram(), 0x80820000 + 0x30, 0x1234);
        // The picture alone in phases 2 and 3, the page without model in 4,
        // the page and the model from phase 0.
        EXPECT_EQ(count("model_draw"), 1u);
    }
}

// The ten table pointers lie 0x100 apart, so the address stored in the record reveals which entry
// was chosen. All share one instance, since only the choice matters here.
TEST_F(StageGalleryTest, TheModelOfEachEntry) {
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t m = 0x80800000 + 0x100 * i;
        write_u32(rdram(), 0x800CFB30 + 4 * i, m);
        write_u32(rdram(), m, 0x80810000);
    }
    write_u32(rdram(), 0x80810000 + 8, 0x80820000);
    struct Row {
        int8_t shown, stage, step;
        uint32_t entry;
    };
    // Entry 7 shown takes 9, a finished stage its own number, a later stage 7, and the current
    // stage 8 until its last step is reached. For stage 6 that is step 48, so 48 gives entry 6
    // while 47 still gives 8.
    const Row rows[] = {{7, 7, 48, 9}, {7, 3, 20, 9}, {2, 3, 20, 2}, {5, 3, 20, 7},
                        {3, 3, 20, 8}, {6, 6, 48, 6}, {6, 6, 47, 8}, {0, 0, -1, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.shown) + " of " + std::to_string(row.stage));
        calls().clear();
        progress(row.step, row.stage, 0);
        page(4, row.shown, 1);
        h.call(func_80046A34);
        EXPECT_EQ(read_u32(rdram(), record + 8), 0x80800000u + 0x100 * row.entry);
        EXPECT_EQ(calls_of("model_create").at(0).a[0], 0x80800000u + 0x100 * row.entry);
        EXPECT_EQ(phase(), 0);
    }
}

// Each row presses buttons on a resting page and checks the phase requested and the entry to move
// to. A wins over B, B over the D-pad, and left over right.
TEST_F(StageGalleryTest, Input) {
    struct Row {
        const char* name;
        uint8_t browse;
        int8_t shown, stage, step;
        uint8_t complete;
        uint32_t buttons;
        uint8_t phase_after;
        int8_t target;
    };
    // Entries wrap within 0 to 6, or 0 to 7 once all stages are complete: left from 0 goes to 6 or
    // 7. A refused A does not use up the input, so with 0xC000 on a later stage B is still taken.
    // Step 20 counts for stage 2, so stage 3 refuses A until a step such as 25.
    const Row rows[] = {
        {"A on a done stage", 1, 2, 3, 25, 0, 0x8000, 6, 0},
        {"A on the stage in progress", 1, 3, 3, 25, 0, 0x8000, 6, 0},
        {"A on a stage with no step yet", 1, 0, 0, -1, 0, 0x8000, 0, 0},
        {"A on a stage the step has not reached", 1, 3, 3, 20, 0, 0x8000, 0, 0},
        {"A on a later stage", 1, 5, 3, 25, 0, 0x8000, 0, 0},
        {"A on all stages", 1, 7, 7, 48, 1, 0x8000, 6, 0},
        {"A ignored, B taken", 1, 5, 3, 25, 0, 0xC000, 7, 0},
        {"A beats B", 1, 2, 3, 25, 0, 0xC000, 6, 0},
        {"B", 1, 2, 3, 25, 0, 0x4000, 7, 0},
        {"B beats the D-pad", 1, 2, 3, 25, 0, 0x4300, 7, 0},
        {"left", 1, 2, 3, 25, 0, 0x0200, 5, 1},
        {"left from 0", 1, 0, 3, 25, 0, 0x0200, 5, 6},
        {"left from 0, all complete", 1, 0, 7, 48, 1, 0x0200, 5, 7},
        {"left from 7", 1, 7, 7, 48, 1, 0x0200, 5, 6},
        {"right", 1, 2, 3, 25, 0, 0x0100, 5, 3},
        {"right from 6", 1, 6, 3, 25, 0, 0x0100, 5, 0},
        {"right from 6, all complete", 1, 6, 7, 48, 1, 0x0100, 5, 7},
        {"right from 7", 1, 7, 7, 48, 1, 0x0100, 5, 0},
        {"left beats right", 1, 2, 3, 25, 0, 0x0300, 5, 1},
        {"no browsing: A", 0, 2, 3, 25, 0, 0x8000, 0, 0},
        {"no browsing: D-pad", 0, 2, 3, 25, 0, 0x0300, 0, 0},
        {"no browsing: B", 0, 2, 3, 25, 0, 0x4000, 7, 0},
        {"nothing", 1, 2, 3, 25, 0, 0x0010, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        progress(row.step, row.stage, row.complete);
        page(0, row.shown, row.browse, 2);
        // Cleared for each row, so a target left by an earlier row cannot pass for one set by this
        // one.
        write_u8(rdram(), record + 4, 0);
        // Controllers are 184 bytes apart with their buttons at +0x24. A is held on the first one,
        // so reading it by mistake would close the page in rows that expect something else.
        write_u32(rdram(), 0x8011EF30 + 0x24, 0x8000);  // the first controller is not the one read
        write_u32(rdram(), 0x8011EF30 + 184 * 2 + 0x24, row.buttons);
        h.call(stage_gallery_input, record);
        EXPECT_EQ(phase(), row.phase_after);
        EXPECT_EQ(static_cast<int8_t>(read_u8(rdram(), record + 4)), row.target);
    }
}

// The progress picture counts the steps reached in the shown stage, from 0 to 7, and the first
// number is the points asked for, or 0 when nothing is left to reach.
TEST_F(StageGalleryTest, ThePagePicturePointsAndPrompt) {
    struct Row {
        int8_t shown, stage, step;
        uint32_t picture;
        uint32_t points;  // 1000 + the stage asked, or 0
    };
    // Worked through: stage 2 ends at step 20, and 20 mod 7 + 1 = 7; step 25 gives 4 + 1 = 5.
    // Entry 7 needs its own case, because the last step of a stage 7 would be 55 and step 48 would
    // seem to fall short of it.
    const Row rows[] = {
        {2, 3, 25, 7, 1002},  // a completed stage: its last step 20, picture (20 mod 7) + 1
        {3, 3, 25, 5, 1003},  // step 25 of stage 3: picture (25 mod 7) + 1
        {3, 3, 20, 0, 1003},  // no step in stage 3 yet: its last step 27 not reached
        {5, 3, 25, 0, 1005},  // a later stage: not started
        {6, 6, 48, 7, 0},     // all steps reached
        {7, 7, 48, 7, 0},     // the all-stages entry
        {0, 0, -1, 0, 1000},  // nothing reached
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.shown) + " of " + std::to_string(row.stage) + " step " +
                     std::to_string(row.step));
        calls().clear();
        progress(row.step, row.stage, 0);
        page(4, row.shown, 1);
        h.call(stage_gallery_draw);
        // The picture, then the header, then the progress picture.
        const auto sprites = calls_of("paletted_sprite_draw");
        ASSERT_EQ(sprites.size(), 4u);
        EXPECT_EQ(sprites[0].a[0], record + 0xD4);
        EXPECT_EQ(sprites[1].a[0], record + 0x34 + 20 * row.picture);
        EXPECT_EQ(sprites[2].a[0], record + 0x0C);
        EXPECT_EQ(sprites[3].a[0], record + 0x20);
        const auto formats = calls_of("format_to_buffer");
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[0].a[1], 0x800DB620u);
        EXPECT_EQ(formats[0].a[2], row.points);
        EXPECT_EQ(formats[1].a[1], 0x800DB624u);
        // The second number comes straight from a table of words indexed by the entry shown,
        // whatever the progress.
        EXPECT_EQ(formats[1].a[2], read_u32(rdram(), 0x800CF844 + 4 * static_cast<uint32_t>(row.shown)));
    }
}

TEST_F(StageGalleryTest, ThePromptWithAndWithoutBrowsing) {
    progress(25, 3, 0);
    // A text of 0 marks the two formatted numbers, whose buffer address is not checked.
    struct Expect {
        uint32_t font, text;
        int32_t x, y;
        uint32_t rgb[3];
    };
    // Widths are 21, cell width 8.
    const std::vector<Expect> browsing = {
        {record + 0xE8, 0, 70 - 10, 180, {255, 255, 255}},
        {record + 0xE8, 0, 200 - 10, 80, {255, 255, 255}},
        {record + 0xE8, 0x800DB628, 130, 270, {127, 127, 255}},
        {record + 0x160, 0x800DB62C, 138, 271, {255, 255, 255}},
        {record + 0xE8, 0x800DB63C, 130 + 8 + 21 + 8, 270, {127, 255, 127}},
        {record + 0x160, 0x800DB640, 130 + 8 + 21 + 8 + 8, 271, {255, 255, 255}},
    };
    // Without browsing the A prompt is gone, yet B stays at 167: the layout still reserves the
    // space, so the prompt does not jump between the two modes.
    const std::vector<Expect> still = {
        {record + 0xE8, 0, 70 - 10, 180, {255, 255, 255}},
        {record + 0xE8, 0, 200 - 10, 80, {255, 255, 255}},
        {record + 0xE8, 0x800DB63C, 130 + 21 + 16, 270, {127, 255, 127}},
        {record + 0x160, 0x800DB640, 130 + 21 + 16 + 8, 271, {255, 255, 255}},
    };
    for (bool browse : {true, false}) {
        SCOPED_TRACE(browse);
        calls().clear();
        page(4, 2, browse ? 1 : 0);
        h.call(stage_gallery_draw);
        const auto& want = browse ? browsing : still;
        const auto draws = calls_of("text_draw");
        ASSERT_EQ(draws.size(), want.size());
        for (uint32_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(draws[i].a[1], want[i].font);
            if (want[i].text != 0) {
                EXPECT_EQ(draws[i].stack[0], want[i].text);
            }
            EXPECT_EQ(static_cast<int32_t>(draws[i].a[2]), want[i].x);
            EXPECT_EQ(static_cast<int32_t>(draws[i].a[3]), want[i].y);
            for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(draws[i].stack[1 + c], want[i].rgb[c]);
            EXPECT_EQ(draws[i].stack[4], 255u);
        }
        // The B prompt is placed by the unshown A word's width.
        if (!browse) {
            EXPECT_EQ(calls_of("text_width").back().a[1], 0x800DB634u);
        }
        // Header and progress picture, plus the two arrows when browsing.
        EXPECT_EQ(count("paletted_sprite_draw"), browse ? 4u : 2u);
        EXPECT_EQ(count("sprite_mode_begin"), 1u);
        EXPECT_EQ(count("sprite_mode_end"), 1u);
    }
}

// Phase 6 closes into a stage and phase 7 goes back to where screen_return says. Either way the
// screen must release what it owns and leave no current record behind.
TEST_F(StageGalleryTest, ClosingHandsOver) {
    struct Row {
        const char* name;
        uint8_t phase;
        int8_t shown, stage, step;
        uint8_t screen_return;
        std::vector<std::string> calls;
        uint32_t a0, a1;
        uint8_t state;
        bool clears;
    };
    // A finished stage is entered at its last step (2 * 7 + 6 = 20), the stage in progress at the
    // current step, and entry 7 at 49, one past the last step of stage 6. An a0 or a1 of 0 means
    // that the argument is not checked.
    const Row rows[] = {
        {"a done stage", 6, 2, 3, 25, 9, {"stage_end_step", "stage_scene_open"}, 20, 0, 7, false},
        {"the stage in progress", 6, 3, 3, 25, 9, {"stage_scene_open"}, 25, 0, 7, false},
        {"the finals", 6, 7, 7, 48, 9, {"stage_scene_open"}, 49, 0, 7, false},
        // Entry 7 before the last stage: the finals too, never a state 7 without a scene.
        {"the finals early", 6, 7, 6, 48, 9, {"stage_scene_open"}, 49, 0, 7, false},
        {"back to one player", 7, 2, 3, 25, 5, {"fe_scene_open"}, 0x800D5850, 0x800D5808, 4, true},
        {"back to many players", 7, 2, 3, 25, 6, {"fe_scene_open"}, 0x800D5D48, 0x800D5CE8, 4, true},
        {"back to the menus", 7, 2, 3, 25, 4, {"fe_scene_open_main"}, 1, 0, 4, true},
        {"back to play", 7, 2, 3, 25, 9, {"sfx_set_unload", "session_resume", "sfx_set_load"}, 0, 0, 9, true},
    };
    // The releases are left out of the order check and verified one by one below, so that the list
    // shows the hand-over alone.
    const std::vector<std::string> skip = {"model_free", "image_free", "paletted_sprite_free", "heap_free", "wait_frame"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool browse : {true, false}) {
            calls().clear();
            progress(row.step, row.stage, 0);
            page(row.phase, row.shown, browse ? 1 : 0);
            // page() leaves the model at 0, so one is set here to prove that closing frees it.
            write_u32(rdram(), record + 8, 0x80800000);
            write_u8(rdram(), screen_return, row.screen_return);
            write_u8(rdram(), frame_clear, 0);
            write_u8(rdram(), exit_request, 2);
            write_u8(rdram(), screen_state, 8);
            frame();
            EXPECT_EQ(names(skip), row.calls);
            const Call last = calls_of(row.calls.back()).at(0);
            if (row.a0 != 0) {
                EXPECT_EQ(last.a[0], row.a0);
            }
            if (row.a1 != 0) {
                EXPECT_EQ(last.a[1], row.a1);
            }
            // Going back to play makes three calls and the row can check only the last one's
            // arguments, so the session and the sound set are checked here.
            if (row.state == 9) {
                EXPECT_EQ(calls_of("session_resume").at(0).a[0], 0x80110A00u);
                EXPECT_EQ(calls_of("sfx_set_load").at(0).a[0], 0x800D3A90u);
            }
            EXPECT_EQ(read_u8(rdram(), screen_state), row.state);
            EXPECT_EQ(read_u8(rdram(), frame_clear), row.clears ? 1 : 0);
            EXPECT_EQ(read_u8(rdram(), exit_request), 0);
            EXPECT_EQ(read_u32(rdram(), current), 0u);
            // Everything goes: the model, both fonts, the sprites, the picture
            // and the record, with the arrows only when they were loaded.
            EXPECT_EQ(calls_of("model_free").at(0).a[0], 0x80800000u);
            EXPECT_EQ(count("image_free"), 2u);
            // Header and eight pictures make 9, and the two arrows bring it to 11.
            EXPECT_EQ(count("paletted_sprite_free"), browse ? 11u : 9u);
            const auto frees = calls_of("heap_free");
            // The record goes last of the three heap blocks; the fonts and sprites being released
            // live inside it.
            ASSERT_EQ(frees.size(), 3u);
            EXPECT_EQ(frees[0].a[0], image3);
            EXPECT_EQ(frees[1].a[0], palette4);
            EXPECT_EQ(frees[2].a[0], record);
            // The draw handler of the closing frame draws nothing.
            EXPECT_EQ(count("sprite_mode_begin"), 0u);
        }
    }
}

}  // namespace
