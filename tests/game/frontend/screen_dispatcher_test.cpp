// The screen-state dispatcher frame by frame over recording handlers: the
// whole state table, hand-overs that take effect on the next frame, the two
// functions of states 7 and 8, and the 30-frame return of state 17.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/end_screen.hpp"
#include "game/fe_scene.hpp"
#include "game/menu_screen.hpp"
#include "game/pak_screen.hpp"
#include "game/screen_flow.hpp"
#include "game/stage_gallery.hpp"
#include "game/stage_scene.hpp"
#include "screen_fixture.hpp"

// Checks which handlers the dispatcher runs for each value of the screen-state byte, with the
// handlers replaced by recorders. A test writes the state, calls frame() once per frame and
// compares the names. The state byte is the only link between frames: a handler hands over by
// writing it, and the dispatcher acts on the new value at its next call. State 17 has no handler
// of its own; it counts down in memory and then opens the main menu.
SCREEN_FAKE(title)
SCREEN_FAKE(logo_pictures)
SCREEN_FAKE(model_screen_update)
SCREEN_FAKE(intro)
SCREEN_FAKE(menu_screen_update)
SCREEN_FAKE(stage_scene_update)
SCREEN_FAKE(stage_scene_draw)
SCREEN_FAKE(stage_gallery_update)
SCREEN_FAKE(stage_gallery_draw)
SCREEN_FAKE(play)
SCREEN_FAKE(end_screen)
SCREEN_FAKE(pause)
SCREEN_FAKE(demo)
SCREEN_FAKE(backdrop)
SCREEN_FAKE(pak_screen)
SCREEN_FAKE(text_pages)
SCREEN_FAKE(fe_scene_open_main)

namespace {

using namespace game;
using namespace screen_test;
namespace sf = screen_flow;
using Names = std::vector<std::string>;

class Dispatcher : public ScreenTest {
protected:
    // The names given to the recorders are what the tables below compare, whatever the replaced
    // function is called.
    Dispatcher() {
        fake(func_80061740, fake_title);
        fake(func_80080B50, fake_logo_pictures);
        fake(model_screen_update, fake_model_screen_update);
        fake(func_8007F344, fake_intro);
        fake(menu_screen_update, fake_menu_screen_update);
        fake(game::func_800444A4, fake_stage_scene_update);
        fake(game::func_80045968, fake_stage_scene_draw);
        fake(game::func_80046A34, fake_stage_gallery_update);
        fake(game::stage_gallery_draw, fake_stage_gallery_draw);
        fake(play_frame, fake_play);
        fake(game::end_screen_frame, fake_end_screen);
        fake(pause_frame, fake_pause);
        fake(demo_frame, fake_demo);
        fake(backdrop_frame, fake_backdrop);
        fake(game::func_8004AD7C, fake_pak_screen);
        fake(textpages_screen_update, fake_text_pages);
        fake(fe_scene_open_main, fake_fe_scene_open_main);
    }
    void set_state(uint8_t s) { portrt::write_u8(rdram(), sf::screen_state, s); }
    uint8_t state() { return portrt::read_u8(rdram(), sf::screen_state); }
    // One frame's dispatch; the names of the handlers it ran.
    Names frame() {
        calls().clear();
        h.call(func_8006CF14);
        return names();
    }
};

TEST_F(Dispatcher, RunsTheEntryOfEachStateOncePerFrame) {
    // State 17 is left out because it changes memory from frame to frame; it has its own test
    // below. Rows with an empty list are values that run nothing.
    const struct {
        uint8_t state;
        Names ran;
    } table[] = {
        {0, {"title"}},
        {1, {"logo_pictures"}},
        {2, {"model_screen_update"}},
        {3, {"intro"}},
        {4, {"menu_screen_update"}},
        {5, {}},
        {6, {}},
        {7, {"stage_scene_update", "stage_scene_draw"}},
        {8, {"stage_gallery_update", "stage_gallery_draw"}},
        {9, {"play"}},
        {10, {"end_screen"}},
        {11, {"pause"}},
        {12, {"demo"}},
        {13, {"backdrop"}},
        {14, {"pak_screen"}},
        {15, {}},
        {16, {"text_pages"}},
        {18, {}},
        {19, {}},
        {255, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.state));
        set_state(row.state);
        EXPECT_EQ(frame(), row.ran);
        // A second frame gives the same result, so running a state neither uses it up nor moves it
        // on by itself.
        EXPECT_EQ(frame(), row.ran);
        EXPECT_EQ(state(), row.state);
    }
}

TEST_F(Dispatcher, AStateAHandlerWritesRunsFromTheNextFrame) {
    actions()["play"] = [](uint8_t* m, portrt::RegisterContext*) {
        portrt::write_u8(m, sf::screen_state, sf::state::paused);
        return 0u;
    };
    set_state(sf::state::play);
    EXPECT_EQ(frame(), (Names{"play"}));
    // The new state is already in memory here, but its handler has not run: the first frame's list
    // holds only play.
    EXPECT_EQ(state(), sf::state::paused);
    EXPECT_EQ(frame(), (Names{"pause"}));
}

TEST_F(Dispatcher, StatesSevenAndEightRunTheirSecondFunctionAfterTheFirstChangedTheState) {
    for (const char* first : {"stage_scene_update", "stage_gallery_update"}) {
        // One action serves both first functions, as each has to leave its state before the second
        // runs.
        actions()[first] = [](uint8_t* m, portrt::RegisterContext*) {
            portrt::write_u8(m, sf::screen_state, sf::state::menus);
            return 0u;
        };
    }
    set_state(sf::state::stage_scene);
    // The choice of functions is made once per frame, so the draw still runs although the state
    // byte already says menus.
    EXPECT_EQ(frame(), (Names{"stage_scene_update", "stage_scene_draw"}));
    EXPECT_EQ(frame(), (Names{"menu_screen_update"}));
    set_state(sf::state::stage_gallery);
    EXPECT_EQ(frame(), (Names{"stage_gallery_update", "stage_gallery_draw"}));
    EXPECT_EQ(frame(), (Names{"menu_screen_update"}));
}

TEST_F(Dispatcher, StateSeventeenLastsThirtyFramesThenOpensTheMainMenu) {
    // Start values that the dispatcher is not expected to write, so an opener that is never called
    // shows up in the checks below.
    uint8_t state_at_open = 0xFF, clear_flag_at_open = 0xFF;
    actions()["fe_scene_open_main"] = [&](uint8_t* m, portrt::RegisterContext*) {
        state_at_open = portrt::read_u8(m, sf::screen_state);
        clear_flag_at_open = portrt::read_u8(m, sf::frame_clear_flag);
        return 0u;
    };
    portrt::write_u32(rdram(), sf::menu_return_countdown, 30);
    portrt::write_u8(rdram(), sf::frame_clear_flag, 0);
    set_state(sf::state::menu_return);
    int frames_in_17 = 0;
    // The bound of 40 ends the loop even if the state is never left.
    for (int f = 0; f < 40 && state() == sf::state::menu_return; ++f) {
        const Names ran = frame();
        ++frames_in_17;
        if (state() == sf::state::menu_return) {
            EXPECT_EQ(ran, Names{}) << "frame " << f;
            // The first frame already counts: 29 is left after frame 0 and 1 after frame 28. Frame
            // 29 reaches zero and opens the menu, thirty frames in all.
            EXPECT_EQ(portrt::read_s32(rdram(), sf::menu_return_countdown), 29 - f);
        } else {
            ASSERT_EQ(ran, (Names{"fe_scene_open_main"}));
            EXPECT_EQ(calls()[0].a[0], 0u);
        }
    }
    EXPECT_EQ(frames_in_17, 30);
    EXPECT_EQ(state(), sf::state::menus);
    // Order matters around the opener: the state is menus before it is called, while the clear
    // flag is still 0 and becomes 1 only afterwards.
    EXPECT_EQ(state_at_open, sf::state::menus);
    EXPECT_EQ(clear_flag_at_open, 0);
    EXPECT_EQ(portrt::read_u8(rdram(), sf::frame_clear_flag), 1);
    // The countdown is filled up again on the way out, so the next return also lasts thirty
    // frames.
    EXPECT_EQ(portrt::read_s32(rdram(), sf::menu_return_countdown), 30);
    EXPECT_EQ(frame(), (Names{"menu_screen_update"}));
}

TEST_F(Dispatcher, TheTracePointIsOneEmptyFunctionUnderFourAddresses) {
    portrt::GuestFunction* body = portrt::get_function(0x8006CF08);
    EXPECT_EQ(body, &debug_checkpoint);
    // The function table may map several addresses to one body; callers at any of these four reach
    // the same function.
    for (uint32_t vram : {0x8006D1E0u, 0x8006D1ECu, 0x8007AA50u}) EXPECT_EQ(portrt::get_function(vram), body);
    // Called with two arguments to show that it passes nothing on to a recorder.
    h.call(debug_checkpoint, 0x80500000u, 0x80500010u);
    EXPECT_EQ(names(), Names{});
}

}  // namespace
