// The two boot screens over recording doubles: the model screen's set-up
// frame, its earliest skip, its end by the model's clock during the fade-in
// and its fade-out; the picture screen's load, hold, skip window and fade-out;
// both checked through their raw globals, and both playing again on a
// second visit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/menu_screen.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "screen_fixture.hpp"

SCREEN_FAKE(wait_frame)
SCREEN_FAKE(model_create)
SCREEN_FAKE(model_free)
SCREEN_FAKE(model_draw)
SCREEN_FAKE(engine_obj_clear_flag80)
SCREEN_FAKE(fade_from_black_start)
SCREEN_FAKE(fade_from_black_draw)
SCREEN_FAKE(fade_to_black_start)
SCREEN_FAKE(fade_to_black_draw)
SCREEN_FAKE(archive_entry_size)
SCREEN_FAKE(archive_load_entry)
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_draw)

namespace {

using namespace game;
using namespace screen_test;
namespace sf = screen_flow;
using Names = std::vector<std::string>;
using portrt::read_s32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// The globals as the boot image leaves them, at their guest addresses.
constexpr uint32_t model_holder = 0x800D32E0, model_end_value = 0x800D3310, model_leaving = 0x800D3318,
                   model_setup = 0x800D331C, model_frames = 0x800D3320, model_fading_in = 0x800D3324;
constexpr uint32_t picture_table = 0x800D32C0, picture_step = 0x800D32C8, pictures_shown = 0x800D32CC,
                   picture_word = 0x80120210, palette_word = 0x80120214, hold_counter = 0x80120218;
constexpr uint32_t new_buttons = 0x8011EF54;  // first PadRecord +0x24
constexpr uint32_t instance = 0x80500000;

class BootScreen : public ScreenTest {
protected:
    BootScreen() {
        fake(wait_frame, fake_wait_frame);
        fake(fade_from_black_start, fake_fade_from_black_start);
        fake(fade_from_black_draw, fake_fade_from_black_draw);
        fake(fade_to_black_start, fake_fade_to_black_start);
        fake(fade_to_black_draw, fake_fade_to_black_draw);
    }
    void press_a(bool down) { write_u32(rdram(), new_buttons, down ? button::a : 0); }
    uint8_t state() { return read_u8(rdram(), sf::screen_state); }
};

class ModelScreen : public BootScreen {
protected:
    ModelScreen() {
        fake(model_create, fake_model_create);
        fake(model_free, fake_model_free);
        fake(model_draw, fake_model_draw);
        fake(engine_obj_clear_flag80, fake_engine_obj_clear_flag80);
        actions()["model_create"] = [](uint8_t* rd, portrt::RegisterContext* c) {
            write_u32(rd, portrt::arg_u32(c, 0), instance);
            return 0u;
        };
        // Power-on values.
        write_u32(rdram(), model_leaving, 0);
        write_u32(rdram(), model_setup, 1);
        write_u32(rdram(), model_end_value, 1000);
        write_u16(rdram(), instance + 6, 0);
        write_u8(rdram(), sf::screen_state, sf::state::boot_screen);
    }
    Names frame() {
        calls().clear();
        h.call(model_screen_update);
        return names();
    }
    // Runs the set-up frame and checks it.
    void set_up() {
        EXPECT_EQ(frame(), (Names{"model_create", "engine_obj_clear_flag80", "fade_from_black_start",
                                  "fade_from_black_draw"}));
        EXPECT_EQ(calls_of("model_create")[0].a[0], model_holder);
        EXPECT_EQ(calls_of("model_create")[0].a[1], 1u);
        EXPECT_EQ(calls_of("engine_obj_clear_flag80")[0].a[0], instance);
        EXPECT_EQ(calls_of("fade_from_black_start")[0].f12, 100.0f);
        EXPECT_EQ(read_s32(rdram(), model_setup), 0);
        EXPECT_EQ(read_s32(rdram(), model_leaving), 0);
        EXPECT_EQ(read_s32(rdram(), model_fading_in), 1);
        EXPECT_EQ(read_s32(rdram(), model_frames), 0);
    }
};

// A held A is refused for the first 61 frames of the model; the 62nd starts
// the fade-out and draws the model once. The fade-out then draws the model
// each frame until the fade completes, frees it and moves on to state 1.
TEST_F(ModelScreen, AnAPressSkipsFromThe62ndFrameAndTheFadeOutEndsInState1) {
    set_up();
    press_a(true);
    for (int f = 1; f <= 61; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(frame(), (Names{"model_draw", "fade_from_black_draw"}));
        EXPECT_EQ(calls_of("model_draw")[0].a[0], model_holder);
        EXPECT_EQ(read_s32(rdram(), model_frames), f);
        EXPECT_EQ(read_s32(rdram(), model_leaving), 0);
    }
    EXPECT_EQ(frame(), (Names{"fade_to_black_start", "model_draw", "fade_to_black_draw"}));
    EXPECT_EQ(calls_of("fade_to_black_start")[0].f12, 20.0f);
    EXPECT_EQ(read_s32(rdram(), model_leaving), 1);
    EXPECT_EQ(read_s32(rdram(), model_setup), 0);
    EXPECT_EQ(read_s32(rdram(), model_fading_in), 0);

    actions()["fade_to_black_draw"] = results({0, 1});
    EXPECT_EQ(frame(), (Names{"model_draw", "fade_to_black_draw"}));
    EXPECT_EQ(state(), sf::state::boot_screen);
    EXPECT_EQ(frame(), (Names{"model_draw", "fade_to_black_draw", "wait_frame", "model_free"}));
    EXPECT_EQ(calls_of("model_free")[0].a[0], model_holder);
    EXPECT_EQ(state(), sf::state::logo_pictures);
    EXPECT_EQ(read_s32(rdram(), model_setup), 1);
}

// The model's clock ends the screen while the fade-in still runs: the fade-in
// stops there, and a clock at the end value before frame 62 waits as A does.
TEST_F(ModelScreen, TheModelsClockEndsItDuringTheFadeInNotBeforeThe62ndFrame) {
    set_up();
    write_u16(rdram(), instance + 6, 1000);
    for (int f = 1; f <= 61; ++f) frame();
    EXPECT_EQ(read_s32(rdram(), model_leaving), 0);
    EXPECT_EQ(frame(), (Names{"fade_to_black_start", "model_draw", "fade_to_black_draw"}));
    EXPECT_EQ(frame(), (Names{"model_draw", "fade_to_black_draw"}));  // no more fade-in
}

// A second visit sets the model up and shows it again.
TEST_F(ModelScreen, ASecondVisitPlaysAgain) {
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        write_u8(rdram(), sf::screen_state, sf::state::boot_screen);
        set_up();
        press_a(true);
        for (int f = 1; f <= 62; ++f) frame();
        actions()["fade_to_black_draw"] = results({1});
        frame();
        EXPECT_EQ(state(), sf::state::logo_pictures);
        actions().erase("fade_to_black_draw");
    }
}

class PictureScreen : public BootScreen {
protected:
    static constexpr uint32_t picture = 0x80510000, palette = 0x80520000;
    PictureScreen() {
        fake(archive_entry_size, fake_archive_entry_size);
        fake(archive_load_entry, fake_archive_load_entry);
        fake(heap_alloc, fake_heap_alloc);
        fake(heap_free, fake_heap_free);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(image_draw, fake_image_draw);
        actions()["archive_entry_size"] = [](uint8_t*, portrt::RegisterContext* c) {
            return 0x100u + portrt::arg_u32(c, 1);
        };
        write_u32(rdram(), picture_table, 42);
        write_u32(rdram(), picture_table + 4, 43);
        write_u32(rdram(), picture_step, 0);
        write_u32(rdram(), pictures_shown, 0);
        write_u8(rdram(), sf::screen_state, sf::state::logo_pictures);
    }
    Names frame() {
        calls().clear();
        h.call(func_80080B50);
        return names();
    }
    void allocations(std::deque<uint32_t> blocks) { actions()["heap_alloc"] = results(std::move(blocks)); }
    // Load and fade in; the hold starts at 300.
    void shown() {
        allocations({picture, palette});
        frame();
        actions()["fade_from_black_draw"] = results({1});
        frame();
        ASSERT_EQ(read_s32(rdram(), picture_step), 2);
        ASSERT_EQ(read_s32(rdram(), hold_counter), 300);
    }
};

TEST_F(PictureScreen, LoadsPicture0WithItsPaletteAndDrawsItAtTheOriginInWhite) {
    allocations({picture, palette});
    EXPECT_EQ(frame(), (Names{"wait_frame", "archive_entry_size", "heap_alloc", "archive_load_entry",
                              "archive_entry_size", "heap_alloc", "archive_load_entry", "fade_from_black_start"}));
    const std::vector<Call> sizes = calls_of("archive_entry_size"), loads = calls_of("archive_load_entry");
    EXPECT_EQ(sizes[0].a[0], 0x273A00u);
    EXPECT_EQ(sizes[0].a[1], 42u);
    EXPECT_EQ(sizes[1].a[1], 43u);
    EXPECT_EQ(calls_of("heap_alloc")[0].a[0], 0x100u + 42);
    EXPECT_EQ(calls_of("heap_alloc")[1].a[0], 0x100u + 43);
    EXPECT_EQ((std::vector<uint32_t>{loads[0].a[0], loads[0].a[1], loads[0].a[2]}),
              (std::vector<uint32_t>{0x273A00, picture, 42}));
    EXPECT_EQ((std::vector<uint32_t>{loads[1].a[0], loads[1].a[1], loads[1].a[2]}),
              (std::vector<uint32_t>{0x273A00, palette, 43}));
    EXPECT_EQ(calls_of("fade_from_black_start")[0].f12, 10.0f);
    EXPECT_EQ(read_u32(rdram(), picture_word), picture);
    EXPECT_EQ(read_u32(rdram(), palette_word), palette);
    EXPECT_EQ(read_s32(rdram(), picture_step), 1);

    EXPECT_EQ(frame(), (Names{"sprite_mode_begin", "image_draw", "sprite_mode_end", "fade_from_black_draw"}));
    const Call draw = calls_of("image_draw")[0];
    EXPECT_EQ((std::vector<uint32_t>{draw.a[0], draw.a[1], draw.a[2], draw.a[3], draw.stack[0], draw.stack[1],
                                     draw.stack[2], draw.stack[3], draw.stack[4]}),
              (std::vector<uint32_t>{frame_state::frame_dl_write_ptr, picture, palette, 0, 0, 255, 255, 255, 255}));
}

TEST_F(PictureScreen, AZeroPaletteWordLoadsNoPaletteAndDrawsWithPalette0) {
    write_u32(rdram(), picture_table + 4, 0);
    write_u32(rdram(), palette_word, 0x80999990);  // left from an earlier visit
    allocations({picture});
    EXPECT_EQ(frame(), (Names{"wait_frame", "archive_entry_size", "heap_alloc", "archive_load_entry",
                              "fade_from_black_start"}));
    frame();
    EXPECT_EQ(calls_of("image_draw")[0].a[2], 0u);
}

// The hold frame in which A is pressed (frame k leaves the counter at 300 - k):
// ignored through counter 240, a skip from 239 on; without A the hold ends
// when the counter reaches 0.
TEST_F(PictureScreen, APressSkipsOnlyOnceTheCounterIsBelow240) {
    const struct {
        int press_frame;  // 0: never
        int fade_frame;
    } table[] = {{1, 300}, {60, 300}, {61, 61}, {62, 62}, {299, 299}, {0, 300}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.press_frame);
        write_u32(rdram(), picture_step, 0);
        write_u32(rdram(), pictures_shown, 0);
        shown();
        int faded = 0;
        for (int k = 1; k <= 300 && faded == 0; ++k) {
            press_a(k == row.press_frame);
            frame();
            if (read_s32(rdram(), picture_step) == 3) faded = k;
        }
        press_a(false);
        EXPECT_EQ(faded, row.fade_frame);
        EXPECT_EQ(read_s32(rdram(), hold_counter), 300 - row.fade_frame);
        ASSERT_EQ(count("fade_to_black_start"), 1u);
        EXPECT_EQ(calls_of("fade_to_black_start")[0].f12, 10.0f);
    }
}

// One picture a visit: the fade-out frees palette then picture, draws the
// fade once more and hands over to the intro the next frame; a second visit
// shows picture 0 again.
TEST_F(PictureScreen, OnePictureAVisitThenTheIntroAndASecondVisitShowsItAgain) {
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        write_u8(rdram(), sf::screen_state, sf::state::logo_pictures);
        shown();
        press_a(true);
        for (int k = 1; k <= 61; ++k) frame();
        press_a(false);
        ASSERT_EQ(read_s32(rdram(), picture_step), 3);
        actions()["fade_to_black_draw"] = results({0, 1});
        EXPECT_EQ(frame(), (Names{"sprite_mode_begin", "image_draw", "sprite_mode_end", "fade_to_black_draw"}));
        EXPECT_EQ(frame(), (Names{"sprite_mode_begin", "image_draw", "sprite_mode_end", "fade_to_black_draw",
                                  "wait_frame", "heap_free", "heap_free", "fade_to_black_draw"}));
        EXPECT_EQ(calls_of("heap_free")[0].a[0], palette);
        EXPECT_EQ(calls_of("heap_free")[1].a[0], picture);
        EXPECT_EQ(read_s32(rdram(), pictures_shown), 1);
        EXPECT_EQ(read_s32(rdram(), picture_step), 4);
        write_u8(rdram(), sf::frame_clear_flag, 0);
        EXPECT_EQ(frame(), Names{});
        EXPECT_EQ(state(), sf::state::intro);
        EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), 1);
        actions().erase("fade_to_black_draw");
    }
}

}  // namespace
