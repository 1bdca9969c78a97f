// The play states under the dispatcher over recording session and menu
// doubles: the frame step stored before the session update, pausing into
// state 11, the pause menu's choices, the demonstration's length and the
// backdrop state's display-list pointer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backdrop.hpp"
#include "game/frame.hpp"
#include "game/pause_menu.hpp"
#include "game/play_clock.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "game/stage_gallery.hpp"
#include "screen_fixture.hpp"

// Runs the play, pause, demonstration and backdrop states one frame at a time through the
// dispatcher, with the session and the pause menu replaced by recorders. A test sets the state
// byte and the session's outcome byte, calls frame(), and compares the order of calls and the
// bytes left behind. The outcome byte carries a request from the session to the state's code, and
// since the default session double does not touch it, a value stays in force over several frames.
SCREEN_FAKE(play_clock_frames)
SCREEN_FAKE(session_update)
SCREEN_FAKE(session_draw)
SCREEN_FAKE(session_resume)
SCREEN_FAKE(session_finish)
SCREEN_FAKE(session_teardown)
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(backdrop3d_draw)
SCREEN_FAKE(pause_menu_open)
SCREEN_FAKE(pause_menu_update)
SCREEN_FAKE(pause_menu_draw)
SCREEN_FAKE(pause_menu_close)
SCREEN_FAKE(stage_gallery_open)

namespace {

using namespace game;
using namespace screen_test;
namespace sf = screen_flow;
using Names = std::vector<std::string>;
using portrt::read_s32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t S = session::address;

class PlayStates : public ScreenTest {
protected:
    PlayStates() {
        fake(play_clock_frames, fake_play_clock_frames);
        fake(session_update, fake_session_update);
        fake(session_draw, fake_session_draw);
        fake(session_resume, fake_session_resume);
        fake(session_finish, fake_session_finish);
        fake(session_teardown, fake_session_teardown);
        fake(wait_frame, fake_wait_frame);
        fake(backdrop3d_draw, fake_backdrop3d_draw);
        fake(pause_menu_open, fake_pause_menu_open);
        fake(pause_menu_update, fake_pause_menu_update);
        fake(pause_menu_draw, fake_pause_menu_draw);
        fake(pause_menu_close, fake_pause_menu_close);
        fake(game::stage_gallery_open, fake_stage_gallery_open);
        // Three, not one or zero, so a stored step can be told from a default.
        actions()["play_clock_frames"] = [](uint8_t*, portrt::RegisterContext*) { return 3u; };
    }
    void set_state(uint8_t s) { write_u8(rdram(), sf::screen_state, s); }
    uint8_t state() { return read_u8(rdram(), sf::screen_state); }
    // Stands in for what a session update would leave behind, and stays until it is written again.
    void set_request(uint8_t r) { write_u8(rdram(), S + session::outcome, r); }
    Names frame() {
        calls().clear();
        h.call(func_8006CF14);
        return names();
    }
};

// What a frame with no request runs; the other expectations are built by adding to it.
const Names session_frame = {"play_clock_frames", "session_update", "session_draw"};
// Takes the first list by value, so the shared session_frame is not changed.
Names then(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PlayStates, PlayStoresTheFrameStepBeforeTheSessionUpdate) {
    uint32_t step_seen = 0;
    // The step is read inside the double because its value after the frame would not show whether
    // it was stored before or after the update.
    actions()["session_update"] = [&](uint8_t* m, portrt::RegisterContext*) {
        step_seen = read_u32(m, session::frame_step);
        return 0u;
    };
    set_state(sf::state::play);
    set_request(session::go_on);
    EXPECT_EQ(frame(), session_frame);
    EXPECT_EQ(step_seen, 3u);
    EXPECT_EQ(calls_of("session_update")[0].a[0], S);
    EXPECT_EQ(calls_of("session_draw")[0].a[0], S);

    // The outcome is acted on after the draw, so the last frame of a game is still drawn.
    set_request(session::game_over);
    EXPECT_EQ(frame(), then(session_frame, {"session_finish"}));
}

TEST_F(PlayStates, APauseEntersStateElevenFromTheNextFrameOnlyWithAMenu) {
    set_state(sf::state::play);
    set_request(session::pause_requested);
    write_u8(rdram(), S + session::pausing_player, 2);
    write_u8(rdram(), sf::frame_clear_flag, 1);
    // No memory for the menu: play goes on and the opening is tried again.
    actions()["pause_menu_open"] = results({0, 1});
    // The request is still set after the failed opening, so the next frame asks again without a
    // new one.
    EXPECT_EQ(frame(), then(session_frame, {"pause_menu_open"}));
    EXPECT_EQ(calls_of("pause_menu_open")[0].a[0], 2u);
    EXPECT_EQ(state(), sf::state::play);
    // A failed opening leaves the clear flag alone; the successful one below takes it to 0.
    EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), 1);
    EXPECT_EQ(frame(), then(session_frame, {"pause_menu_open"}));
    EXPECT_EQ(state(), sf::state::paused);
    EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), 0);
    // The menu is updated before the session and drawn after it, which puts it on top of the
    // game's picture. The pause request is still set, yet no second menu is opened.
    EXPECT_EQ(frame(), (Names{"pause_menu_update", "play_clock_frames", "session_update", "session_draw",
                              "pause_menu_draw"}));
}

TEST_F(PlayStates, PauseActsOnTheMenusChoiceOnly) {
    constexpr uint32_t menu = 0x80500000;
    const Names paused_frame = {"pause_menu_update", "play_clock_frames", "session_update", "session_draw",
                                "pause_menu_draw"};
    // Both 0 and -1 mean no choice and change nothing. Choice 4 only calls session_finish; the
    // state stays at paused because the recorder does not change it.
    const struct {
        uint32_t choice;
        Names after;
        uint8_t state, clear_flag;
    } cases[] = {
        {0, {}, sf::state::paused, 0},
        {0xFFFFFFFF, {}, sf::state::paused, 0},
        {1, {"pause_menu_close", "session_resume"}, sf::state::play, 1},
        {2, {"pause_menu_close", "stage_gallery_open"}, sf::state::stage_gallery, 1},
        {4, {"pause_menu_close", "session_finish"}, sf::state::paused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        set_state(sf::state::paused);
        // The session's own requests are not looked at in this state.
        set_request(session::game_over);
        // The rows share one memory, so the bytes a row checks are put back first.
        write_u8(rdram(), sf::frame_clear_flag, 0);
        write_u8(rdram(), sf::screen_return, 0);
        write_u32(rdram(), pause_menu::current, menu);
        // The player who paused, held in the menu's record; choice 2 has to pass it on.
        write_u8(rdram(), menu + 0x89, 3);
        portrt::write_u8(rdram(), sf::stage_index, 0xFE);  // -2
        actions()["pause_menu_update"] = [&](uint8_t*, portrt::RegisterContext*) { return c.choice; };
        // The close frees the record: what it held is gone.
        actions()["pause_menu_close"] = [](uint8_t* m, portrt::RegisterContext*) {
            // Overwrites the player, so code that read it only after the close would pass 0xEE
            // instead of 3 to the gallery.
            write_u8(m, read_u32(m, pause_menu::current) + 0x89, 0xEE);
            write_u32(m, pause_menu::current, 0);
            return 0u;
        };
        EXPECT_EQ(frame(), then(paused_frame, c.after));
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), c.clear_flag);
        if (c.choice == 1) {
            EXPECT_EQ(calls_of("session_resume")[0].a[0], S);
        }
        if (c.choice == 2) {
            const Call open = calls_of("stage_gallery_open")[0];
            // The stage index is a signed byte: 0xFE is widened to -2, not to 254.
            EXPECT_EQ(open.a[0], 0xFFFFFFFEu);
            EXPECT_EQ(open.a[1], 0u);
            EXPECT_EQ(open.a[2], 3u);
            // The gallery is told to come back to play, not to the paused state, as the menu is
            // closed by then.
            EXPECT_EQ(read_u8(rdram(), sf::screen_return), sf::state::play);
        } else {
            EXPECT_EQ(read_u8(rdram(), sf::screen_return), 0);
        }
    }
}

TEST_F(PlayStates, ADemonstrationLastsFourThousandFramesOrEndsWithItsGame) {
    set_state(sf::state::demo);
    set_request(session::go_on);
    write_u32(rdram(), sf::demo_frame_count, 0);
    // Frames 1 to 3999 run the session alone; the 4000th, after the loop, also tears it down.
    for (int f = 1; f < 4000; ++f) {
        const Names ran = frame();
        // Stops at the first wrong frame, where an EXPECT_EQ could print thousands of failures.
        if (ran != session_frame) FAIL() << "frame " << f << " ran " << ran.size() << " calls";
    }
    EXPECT_EQ(read_s32(rdram(), sf::demo_frame_count), 3999);
    EXPECT_EQ(frame(), then(session_frame, {"wait_frame", "session_teardown"}));
    EXPECT_EQ(state(), sf::state::menu_return);
    // The count goes back to zero with the teardown, so the next demonstration has its full
    // length.
    EXPECT_EQ(read_s32(rdram(), sf::demo_frame_count), 0);

    // A game that ends on frame 7 is torn down at the end of frame 7; a pause request does nothing.
    set_state(sf::state::demo);
    // The session double sees this by reference, so it has to hold the frame's number before
    // frame() is called.
    int frame_number = 0;
    actions()["session_update"] = [&](uint8_t* m, portrt::RegisterContext*) {
        write_u8(m, S + session::outcome, frame_number == 7 ? session::game_over : session::pause_requested);
        return 0u;
    };
    // The loop ends with frame_number at 7, so the frame() call after it is the one that reports
    // the end of the game.
    for (frame_number = 1; frame_number < 7; ++frame_number) EXPECT_EQ(frame(), session_frame);
    EXPECT_EQ(state(), sf::state::demo);
    EXPECT_EQ(frame(), then(session_frame, {"wait_frame", "session_teardown"}));
    EXPECT_EQ(state(), sf::state::menu_return);
    EXPECT_EQ(read_s32(rdram(), sf::demo_frame_count), 0);
}

TEST_F(PlayStates, TheBackdropStateStoresThePointerTheBackdropReturns) {
    set_state(sf::state::backdrop);
    write_u32(rdram(), frame_state::frame_dl_write_ptr, 0x80200000);
    // Returns a pointer 0x40 further on without storing it, so the new value in memory can only
    // come from the state's own code.
    actions()["backdrop3d_draw"] = [](uint8_t*, portrt::RegisterContext* ctx) { return portrt::arg_u32(ctx, 0) + 0x40; };
    EXPECT_EQ(frame(), (Names{"backdrop3d_draw"}));
    EXPECT_EQ(calls()[0].a[0], 0x80200000u);
    EXPECT_EQ(read_u32(rdram(), frame_state::frame_dl_write_ptr), 0x80200040u);
}

}  // namespace
