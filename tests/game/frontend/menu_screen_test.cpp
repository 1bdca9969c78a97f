// The menu screen over recording doubles: each request it carries out, the
// theme draw, the leave countdown, the start permission of the two player
// pages, the menu key repeat, and the menu driver's reload, scene steps and
// header drawn word for word into the scene's picture.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/backdrop.hpp"
#include "game/boot.hpp"
#include "game/cpu_player.hpp"
#include "game/display_list.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/menu_page.hpp"
#include "game/menu_screen.hpp"
#include "game/play_clock.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "game/stage_scene.hpp"
#include "game/theme.hpp"
#include "screen_fixture.hpp"
#include "support/display_list.hpp"

// Drives the menu screen's per-frame update and the menu driver over guest memory, with the
// routines they call swapped for doubles that record name and arguments. MenuScreen calls the
// update and replaces the driver, so a recorded menu_driver means an ordinary menu frame ran;
// MenuDriver calls the real driver and replaces the routines beneath it. A test writes guest
// globals, runs one or more frames, then compares the recorded calls and the globals left behind.
// Return values are scripted by name through actions(), which has to be done before the frame that
// consumes them. Guest memory persists between frames of a test, so pending requests and
// countdowns carry on.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(fe_scene_close)
SCREEN_FAKE(rand_range)
SCREEN_FAKE(func_80061B18)
SCREEN_FAKE(sfx_set_load)
SCREEN_FAKE(session_setup)
SCREEN_FAKE(profile_pick)
SCREEN_FAKE(cpu_players_create)
SCREEN_FAKE(stage_scene_open)
SCREEN_FAKE(backdrop3d_create)
SCREEN_FAKE(menu_driver)
SCREEN_FAKE(play_clock_frames)
SCREEN_FAKE(button_repeat_update)
SCREEN_FAKE(fe_scene_free_assets)
SCREEN_FAKE(fe_scene_release)
SCREEN_FAKE(music_load_song)
SCREEN_FAKE(fe_scene_load_assets)
SCREEN_FAKE(font_load)
SCREEN_FAKE(music_play)
SCREEN_FAKE(fe_scene_draw)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(fe_scene_view_free)
SCREEN_FAKE(fe_scene_switch)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(menu_page_frame)

namespace {

using namespace game;
using namespace screen_test;
namespace mg = menu_globals;
namespace sf = screen_flow;
using Names = std::vector<std::string>;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

class MenuScreen : public ScreenTest {
protected:
    // rand_range is left out of this list on purpose of the range test, which needs the real
    // generator. Each pad's pad_state field holds a pointer rather than the buttons themselves:
    // pad 2's points at held_words + 8, or 0x80500008.
    MenuScreen() {
        fake(wait_frame, fake_wait_frame);
        fake(fe_scene_close, fake_fe_scene_close);
        fake(func_80061B18, fake_func_80061B18);
        fake(sfx_set_load, fake_sfx_set_load);
        fake(session_setup, fake_session_setup);
        fake(profile_pick, fake_profile_pick);
        fake(cpu_players_create, fake_cpu_players_create);
        fake(game::stage_scene_open, fake_stage_scene_open);
        fake(backdrop3d_create, fake_backdrop3d_create);
        fake(menu_driver, fake_menu_driver);
        fake(play_clock_frames, fake_play_clock_frames);
        fake(button_repeat_update, fake_button_repeat_update);
        // The pads' held-button words, so the key repeat reads guest memory.
        for (uint32_t i = 0; i < 4; ++i)
            write_u32(rdram(), pad_record::of(i) + pad_record::pad_state, held_words + 4 * i);
    }
    // A test that scripts rand_range or inspects its arguments has to call this first; without it
    // the real generator runs.
    void fake_rand() { fake(rand_range, fake_rand_range); }
    void request(uint8_t r) { write_u8(rdram(), mg::exit_request, r); }
    uint8_t state() { return read_u8(rdram(), sf::screen_state); }
    // The record is emptied before the call, so the returned names and any later calls_of or count
    // refer to this frame alone. A test that needs something from an earlier frame must copy it
    // before calling again.
    Names frame() {
        calls().clear();
        h.call(menu_screen_update);
        return names();
    }
    static constexpr uint32_t held_words = 0x80500000;
};

// With the stage index at 6 the draw is asked for 0 to 6. The scripted 5 must then appear twice,
// in the session's theme byte and as the argument of func_80061B18, and the pad poll count of 3
// must reach session_setup as its first argument.
TEST_F(MenuScreen, StartsTheGameWithADrawnThemeAndThePlayerSetUp) {
    fake_rand();
    actions()["rand_range"] = results({5});
    write_u8(rdram(), mg::stage_index, 6);
    write_u16(rdram(), mg::pad_poll_count, 3);
    request(mg::request_start);
    // The whole list is compared in order, so an added, dropped or moved call fails here. It holds
    // no menu_driver: the frame that carries out the start request runs no menu frame.
    EXPECT_EQ(frame(), (Names{"wait_frame", "fe_scene_close", "rand_range", "func_80061B18", "sfx_set_load",
                              "session_setup", "wait_frame"}));
    EXPECT_EQ(state(), sf::state::play);
    EXPECT_EQ(read_u8(rdram(), mg::exit_request), 0);
    EXPECT_EQ(read_u8(rdram(), session::address + session::theme), 5);
    EXPECT_EQ(calls_of("rand_range")[0].a[0], 0u);
    EXPECT_EQ(calls_of("rand_range")[0].a[1], 6u);
    EXPECT_EQ(calls_of("func_80061B18")[0].a[0], 5u);
    EXPECT_EQ(calls_of("sfx_set_load")[0].a[0], game_audio::sfx_set_play);
    EXPECT_EQ(calls_of("session_setup")[0].a[0], 3u);
    EXPECT_EQ(calls_of("session_setup")[0].a[1], mg::player_setup_bytes);
}

// The real generator: the themes drawn over many starts are exactly 0 to the bound.
TEST_F(MenuScreen, TheThemeDrawIsBoundedByTheStageReachedAndBySeven) {
    // The upper bound is the signed stage index cut off at 7, so 3 gives themes 0 to 3 and 9 gives
    // 0 to 7. There is no cut at zero: an index of -2 yields themes from -2 to 0.
    const struct {
        int8_t stage_index;
        int32_t low, high;
    } table[] = {{3, 0, 3}, {0, 0, 0}, {7, 0, 7}, {9, 0, 7}, {-2, -2, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.stage_index));
        // The index is stored as a two's complement byte, so -2 goes in as 0xFE.
        write_u8(rdram(), mg::stage_index, static_cast<uint8_t>(row.stage_index));
        std::set<int32_t> drawn;
        // The sets are compared for equality, so each value in the range has to turn up at least
        // once; with at most eight values, 300 draws leave ample room for that. The request is
        // posted again each time because carrying it out clears it.
        for (int k = 0; k < 300; ++k) {
            request(mg::request_start);
            frame();
            // Read back as signed, so that a stored 0xFE counts as -2 and not as 254.
            drawn.insert(static_cast<int8_t>(read_u8(rdram(), session::address + session::theme)));
        }
        std::set<int32_t> expected;
        for (int32_t t = row.low; t <= row.high; ++t) expected.insert(t);
        EXPECT_EQ(drawn, expected);
    }
}

// The first draw, 0 to 10, picks the branch, and the loop tries all eleven outcomes: 8, 9 and 10
// lead to the intro, 0 to 7 to the demo. The demo branch then makes a second draw for the theme.
TEST_F(MenuScreen, TheIdleTimeoutGivesTheIntroForTheDrawsAboveSevenElseTheDemo) {
    fake_rand();
    write_u8(rdram(), mg::stage_index, 4);
    for (uint32_t r = 0; r <= 10; ++r) {
        SCOPED_TRACE(r);
        // Results are handed out in call order: r answers the branch draw, and 2 answers the theme
        // draw, which takes place on the demo path only.
        actions()["rand_range"] = results({r, 2});
        // Both bytes start at 9 so that the zeros expected later must have been written by this
        // frame and cannot be left over from an earlier round.
        write_u8(rdram(), session::address + mg::session_versus_mode, 9);
        write_u8(rdram(), session::address + session::game_mode, 9);
        write_u8(rdram(), sf::frame_clear_flag, 0);
        write_u16(rdram(), mg::pad_poll_count, 4);
        request(mg::request_idle);
        const Names ran = frame();
        EXPECT_EQ(calls_of("rand_range")[0].a[0], 0u);
        EXPECT_EQ(calls_of("rand_range")[0].a[1], 10u);
        if (r > 7) {
            EXPECT_EQ(ran, (Names{"wait_frame", "fe_scene_close", "rand_range"}));
            EXPECT_EQ(state(), sf::state::intro);
            EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), 1);
            // The intro path leaves the request byte standing, unlike the demo path, which clears
            // it. The loop posts the request afresh for each draw, so neither outcome affects the
            // next round.
            EXPECT_EQ(read_u8(rdram(), mg::exit_request), mg::request_idle);
            continue;
        }
        EXPECT_EQ(ran, (Names{"wait_frame", "fe_scene_close", "rand_range", "rand_range", "func_80061B18",
                              "sfx_set_load", "profile_pick", "cpu_players_create", "session_setup"}));
        EXPECT_EQ(state(), sf::state::demo);
        EXPECT_EQ(read_u8(rdram(), session::address + mg::session_versus_mode), 0);
        EXPECT_EQ(read_u8(rdram(), session::address + session::game_mode), 0);
        // The theme draw uses the stage index of 4 as its bound, and its scripted result 2 is what
        // func_80061B18 receives.
        EXPECT_EQ(calls_of("rand_range")[1].a[1], 4u);
        EXPECT_EQ(calls_of("func_80061B18")[0].a[0], 2u);
        EXPECT_EQ(calls_of("profile_pick")[0].a[0], 0x800D2D80u);
        EXPECT_EQ(calls_of("profile_pick")[0].a[1], 0u);
        const Call cpu = calls_of("cpu_players_create")[0];
        EXPECT_EQ((std::vector<uint32_t>{cpu.a[0], cpu.a[1], cpu.a[2]}), (std::vector<uint32_t>{1, 0, 6}));
        // The count was 4 before the frame. The demo path lowers it to 1, and session_setup is
        // given 1 as well instead of the old count.
        EXPECT_EQ(read_u16(rdram(), mg::pad_poll_count), 1);
        EXPECT_EQ(calls_of("session_setup")[0].a[0], 1u);
        EXPECT_EQ(calls_of("session_setup")[0].a[1], mg::player_setup_bytes);
        EXPECT_EQ(read_u8(rdram(), mg::exit_request), 0);
    }
}

// Posted in frame 0 with the countdown at 10: the scene closes in frame 6,
// where the countdown reads 5, and the stage scene opens in frame 11.
TEST_F(MenuScreen, TheStageRequestActsOnTheEleventhFrameWithoutMenuFramesBetween) {
    // The countdown byte drops by one a frame, so it reads 9 after frame 1 and 0 after frame 10.
    // Frame 11 finds it at 0, carries out the request and puts it back to 10.
    write_u8(rdram(), mg::leave_countdown, 10);
    write_u8(rdram(), mg::step_index, static_cast<uint8_t>(-1));
    write_u8(rdram(), sf::screen_state, sf::state::menus);
    request(mg::request_stage);
    for (int f = 1; f <= 11; ++f) {
        SCOPED_TRACE(f);
        const Names ran = frame();
        // While the request is pending the driver is held back, even though the screen state still
        // reads menus.
        EXPECT_EQ(count("menu_driver"), 0u);
        EXPECT_EQ(count("fe_scene_close"), f == 6 ? 1u : 0u);
        if (f < 11) {
            EXPECT_EQ(read_u8(rdram(), mg::leave_countdown), 10 - f);
            EXPECT_EQ(read_u8(rdram(), mg::exit_request), mg::request_stage);
            EXPECT_EQ(state(), sf::state::menus);
            continue;
        }
        EXPECT_EQ(ran, (Names{"stage_scene_open"}));
        // The step index was set to -1, a byte of 0xFF, and the argument is that value widened
        // with its sign. Widening without the sign would give 0x000000FF instead.
        EXPECT_EQ(calls_of("stage_scene_open")[0].a[0], 0xFFFFFFFFu);
        EXPECT_EQ(read_u8(rdram(), mg::leave_countdown), 10);
        EXPECT_EQ(read_u8(rdram(), mg::screen_return), 4);
        EXPECT_EQ(state(), sf::state::stage_scene);
        EXPECT_EQ(read_u8(rdram(), mg::exit_request), 0);
    }
}

// Each request is carried out within a single update, without the stage request's wait. The second
// one is posted while the state already reads backdrop, which shows that the update acts on the
// request byte and not on the state it finds.
TEST_F(MenuScreen, TheBackdropAndTextPageRequestsCloseTheSceneAndChangeState) {
    request(mg::request_backdrop);
    EXPECT_EQ(frame(), (Names{"wait_frame", "fe_scene_close", "backdrop3d_create"}));
    EXPECT_EQ(calls_of("backdrop3d_create")[0].a[0], 1u);
    EXPECT_EQ(state(), sf::state::backdrop);
    EXPECT_EQ(read_u8(rdram(), mg::exit_request), 0);
    request(mg::request_text_pages);
    EXPECT_EQ(frame(), (Names{"wait_frame", "fe_scene_close"}));
    EXPECT_EQ(state(), sf::state::text_pages);
    EXPECT_EQ(read_u8(rdram(), mg::exit_request), 0);
}

// A page whose items 3 to 6 carry widgets; widget k (1-4) at widgets + 0x100·k.
class StartPermission : public MenuScreen {
protected:
    // All widgets share this one node, so a single write to its flags changes the held condition
    // for the whole page.
    static constexpr uint32_t widgets = 0x80510000, node = 0x80511000;
    // Makes the page at this address the scene's current one and hangs widgets on its items from 3
    // upwards, through each item's second list. With first 1 and count 4, item 3 gets widget 1 at
    // 0x80510100 and item 6 gets widget 4 at 0x80510400.
    void page(uint32_t at, uint32_t first, uint32_t count) {
        write_u32(rdram(), mg::scene + mg::scene_page, at);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t w = widgets + 0x100 * (first + k);
            MenuElement::of(rdram(), at, 3 + k).set_second_list(w);
            write_u32(rdram(), w + menu_widget::node, node);
        }
    }
    // A player counts as settled when the widget's operator_ byte is 0xFF; 2 serves as a value
    // that is not 0xFF.
    void settle(uint32_t player, bool settled) {
        write_u8(rdram(), widgets + 0x100 * player + menu_widget::operator_, settled ? 0xFF : 2);
    }
    // The two values differ only in bit 0x10, so the permission is seen to depend on that bit
    // while the low two bits stay set.
    void held(bool yes) { write_u8(rdram(), node + menu_widget::node_flags, yes ? 0x13 : 0x03); }
    // The permission is written during the update, so widgets, node flags and lock must be in
    // place before this is called.
    uint8_t allowed() {
        frame();
        return read_u8(rdram(), mg::start_allowed);
    }
};

TEST_F(StartPermission, TheMultiPlayerPageNeedsPlayersOneAndTwoAndTheRestInOrder) {
    page(mg::multi_page, 1, 4);
    // Players 1 and 2 are required, and 4 counts only if 3 is settled too: {1, 2, 3} passes with
    // player 4 open, while {1, 2, 4} is refused for the gap at 3. A node without the held bit, or
    // a set input lock, refuses even a complete group.
    const struct {
        std::set<uint32_t> settled;
        bool held, lock;
        uint8_t allowed;
    } table[] = {
        {{1, 2}, true, false, 1},          {{1, 2, 3}, true, false, 1},     {{1, 2, 3, 4}, true, false, 1},
        {{1, 2, 4}, true, false, 0},       {{1, 3, 4}, true, false, 0},     {{2, 3, 4}, true, false, 0},
        {{1}, true, false, 0},             {{}, true, false, 0},            {{1, 2}, false, false, 0},
        {{1, 2, 3, 4}, true, true, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(::testing::PrintToString(row.settled) + (row.held ? " held" : "") + (row.lock ? " lock" : ""));
        for (uint32_t p = 1; p <= 4; ++p) settle(p, row.settled.count(p) != 0);
        held(row.held);
        write_u8(rdram(), mg::input_lock, row.lock ? 1 : 0);
        // 7 is neither possible answer, so a frame that failed to write the flag would be noticed.
        write_u8(rdram(), mg::start_allowed, 7);
        EXPECT_EQ(allowed(), row.allowed);
    }
}

TEST_F(StartPermission, TheSinglePlayerPageIgnoresTheLockAndOtherPagesKeepTheFlag) {
    page(mg::single_page, 1, 1);
    // The second row is the contrast with the multi player page: the same lock that refuses a
    // start there leaves the answer at 1 here.
    const struct {
        bool settled, held, lock;
        uint8_t allowed;
    } table[] = {{true, true, false, 1}, {true, true, true, 1}, {false, true, false, 0}, {true, false, false, 0}};
    for (const auto& row : table) {
        settle(1, row.settled);
        held(row.held);
        write_u8(rdram(), mg::input_lock, row.lock ? 1 : 0);
        write_u8(rdram(), mg::start_allowed, 7);
        EXPECT_EQ(allowed(), row.allowed);
    }
    // This address is neither of the two player pages. The update then leaves the flag alone, so
    // the 7 survives, and the driver still runs as usual.
    write_u32(rdram(), mg::scene + mg::scene_page, 0x800D3FF8);
    write_u8(rdram(), mg::start_allowed, 7);
    EXPECT_EQ(allowed(), 7);
    EXPECT_EQ(count("menu_driver"), 1u);
}

TEST_F(MenuScreen, TheKeyRepeatOfTheFourPadsIsFedBeforeTheDriverRuns) {
    // The clock is read once for each pad, so pad i is given i + 1; a single reading shared by all
    // four would fail the argument check below.
    actions()["play_clock_frames"] = results({1, 2, 3, 4});
    for (uint32_t i = 0; i < 4; ++i) {
        // The values differ both by pad and by kind, so a mix-up between pads or between held and
        // new buttons cannot go unnoticed.
        write_u32(rdram(), held_words + 4 * i, 0x1000u + i);
        write_u32(rdram(), pad_record::of(i) + pad_record::new_buttons, 0x8000u + i);
    }
    EXPECT_EQ(frame(), (Names{"play_clock_frames", "button_repeat_update", "play_clock_frames", "button_repeat_update",
                              "play_clock_frames", "button_repeat_update", "play_clock_frames", "button_repeat_update",
                              "menu_driver"}));
    const auto updates = calls_of("button_repeat_update");
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Both button words end up in the pad's own repeat set, held at 0x88 and new at 0x8C. The
        // held word is also passed directly as the second argument, having been read through the
        // pad_state pointer.
        const uint32_t set = pad_record::of(i) + pad_record::repeat_set;
        EXPECT_EQ(read_u32(rdram(), set + 0x88), 0x1000u + i);
        EXPECT_EQ(read_u32(rdram(), set + 0x8C), 0x8000u + i);
        EXPECT_EQ(updates[i].a[0], set);
        EXPECT_EQ(updates[i].a[1], 0x1000u + i);
        EXPECT_EQ(updates[i].a[2], i + 1);
    }
}

class MenuDriver : public ScreenTest {
protected:
    static constexpr uint32_t page = 0x80520000, other_page = 0x80521000, dl_buffer = 0x80530000;
    static constexpr uint32_t background = 0x80600000, save_block = 0x80540000;
    MenuDriver() {
        fake(wait_frame, fake_wait_frame);
        fake(fe_scene_free_assets, fake_fe_scene_free_assets);
        fake(fe_scene_release, fake_fe_scene_release);
        fake(music_load_song, fake_music_load_song);
        fake(fe_scene_load_assets, fake_fe_scene_load_assets);
        fake(font_load, fake_font_load);
        fake(music_play, fake_music_play);
        fake(fe_scene_draw, fake_fe_scene_draw);
        fake(heap_free, fake_heap_free);
        fake(fe_scene_view_free, fake_fe_scene_view_free);
        fake(fe_scene_switch, fake_fe_scene_switch);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(game::menu_page_frame, fake_menu_page_frame);
        // The image drawer leaves one marker command, to show where it ran.
        actions()["image_draw"] = [](uint8_t* rd, portrt::RegisterContext*) {
            DisplayListWriter{rd, frame_state::frame_dl_write_ptr}.append(0xAAAAAAAA, 0x55555555);
            return 0u;
        };
        fake(image_draw, fake_image_draw);
        write_u32(rdram(), mg::scene + mg::scene_page, page);
        // The first table entry points at the scene, and the same address is later expected as the
        // argument of fe_scene_switch and menu_page_frame.
        write_u32(rdram(), mg::scene_table, mg::scene);
        // The constant already has its top bit set, so the value stored is 0x80600000. The draw
        // commands are expected to carry it with that bit cleared, as 0x00600000.
        write_u32(rdram(), mg::scene + mg::scene_background, background | 0x80000000);
        const MenuElement header = MenuElement::of(rdram(), page, 0);
        header.set_image(0x80550000);
        header.set_palette(0x80551000);
        header.set_x(12);
        header.set_y(-3);
        header.set_red(1);
        header.set_green(2);
        header.set_blue(3);
        header.set_alpha(4);
        MenuElement::of(rdram(), other_page, 0).set_image(0x80560000);
        // This 400 reappears less one in the low bits of the colour image commands: 399 is the
        // 0x18F in 0xFF10018F.
        write_u32(rdram(), 0x800CFD50, 400);
    }
    // The tests use three values: 0 draws the parts and the header into the picture, 1 frees the
    // picture and moves on to 2, and 2 does neither.
    void view_state(uint32_t v) { write_u32(rdram(), mg::scene + mg::scene_view_state, v); }
    Names frame() {
        calls().clear();
        h.call(menu_driver);
        return names();
    }
};

TEST_F(MenuDriver, WhileThePartsFlyInTheHeaderIsDrawnIntoTheScenePicture) {
    // The frame index selects the buffer that drawing returns to, so both values are tried. The
    // view state is set back to 0 in each round.
    for (uint16_t index : {0, 1}) {
        SCOPED_TRACE(index);
        view_state(0);
        write_u16(rdram(), frame_state::frame_index, index);
        test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
        EXPECT_EQ(frame(), (Names{"fe_scene_draw", "fe_scene_switch", "sprite_mode_begin", "image_draw",
                                  "sprite_mode_end", "menu_page_frame"}));
        // The marker has to lie between the two colour image commands: the first points drawing at
        // the scene's picture, the last back at the frame buffer. For index 1 that address is
        // 0x0038AD00 + 240000, or 0x003C5680. Without the last command later drawing would still
        // land in the picture.
        const test_support::DlCommands expected = {
            {0xE7000000, 0},
            {0xFF10018F, background & 0x7FFFFFFF},
            {0xAAAAAAAA, 0x55555555},
            {0xFF10018F, 0x0038AD00u + 240000u * index},
        };
        EXPECT_TRUE(test_support::same_display_list(expected, capture.take()));
        const Call draw = calls_of("image_draw")[0];
        EXPECT_EQ(draw.a[0], frame_state::frame_dl_write_ptr);
        // Four arguments travel in registers and the rest on the stack, which is why the list is
        // put together from both. The y of -3 must arrive widened with its sign, as 0xFFFFFFFD.
        EXPECT_EQ((std::vector<uint32_t>{draw.a[1], draw.a[2], draw.a[3], draw.stack[0], draw.stack[1],
                                         draw.stack[2], draw.stack[3], draw.stack[4]}),
                  (std::vector<uint32_t>{0x80550000, 0x80551000, 12, 0xFFFFFFFD, 1, 2, 3, 4}));
        EXPECT_EQ(calls_of("fe_scene_switch")[0].a[0], mg::scene);
        EXPECT_EQ(calls_of("menu_page_frame")[0].a[0], mg::scene);
    }
}

TEST_F(MenuDriver, WhenThePartsHaveFinishedThePictureIsFreedAndTheHeaderGoesStraightToTheScreen) {
    view_state(1);
    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
    EXPECT_EQ(frame(), (Names{"heap_free", "fe_scene_view_free", "fe_scene_switch", "sprite_mode_begin",
                              "image_draw", "sprite_mode_end", "menu_page_frame"}));
    EXPECT_EQ(calls_of("heap_free")[0].a[0], background | 0x80000000);
    // The pointer is cleared together with the free, and the view state moves on to 2, so no stale
    // address stays in the scene.
    EXPECT_EQ(read_u32(rdram(), mg::scene + mg::scene_background), 0u);
    EXPECT_EQ(read_u32(rdram(), mg::scene + mg::scene_view_state), 2u);
    // The marker stands alone, with no colour image command around it, so the header goes to
    // whatever target is already set.
    EXPECT_TRUE(test_support::same_display_list({{0xAAAAAAAA, 0x55555555}}, capture.take()));
    // The second frame starts from view state 2 and frees nothing, which shows that the release
    // happens only once.
    EXPECT_EQ(frame(), (Names{"fe_scene_switch", "sprite_mode_begin", "image_draw", "sprite_mode_end",
                              "menu_page_frame"}));
}

TEST_F(MenuDriver, APageSwitchInTheSameFrameStillDrawsTheOldHeaderOnce) {
    view_state(2);
    // The double changes the page during the frame, and fe_scene_switch runs before image_draw.
    // The first frame can therefore show the old header image only if the driver picked up the
    // header before the switch; the next frame shows the new page's.
    actions()["fe_scene_switch"] = [](uint8_t* rd, portrt::RegisterContext*) {
        write_u32(rd, mg::scene + mg::scene_page, other_page);
        return 0u;
    };
    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
    frame();
    EXPECT_EQ(calls_of("image_draw")[0].a[1], 0x80550000u);
    frame();
    EXPECT_EQ(calls_of("image_draw")[0].a[1], 0x80560000u);
}

TEST_F(MenuDriver, AReloadRequestReloadsMusicPageAndFontsThenClears) {
    view_state(2);
    write_u32(rdram(), mg::save_block_pointer, save_block);
    // The song number is reached through the save block pointer, so both the pointer and the field
    // must be set before the reload. The 13 is then expected as the first argument of
    // music_load_song.
    write_u32(rdram(), save_block + mg::save_song, 13);
    write_u8(rdram(), mg::reload_request, 1);
    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
    // Freeing and releasing come before any loading, and music_play comes only after a further
    // wait_frame. The reload does not use up the frame: the page switch, header and page frame
    // follow in the same call.
    EXPECT_EQ(frame(), (Names{"wait_frame", "fe_scene_free_assets", "fe_scene_release", "music_load_song",
                              "wait_frame", "fe_scene_load_assets", "font_load", "font_load", "font_load",
                              "wait_frame", "music_play", "fe_scene_switch", "sprite_mode_begin", "image_draw",
                              "sprite_mode_end", "menu_page_frame"}));
    EXPECT_EQ(read_u8(rdram(), mg::reload_request), 0);
    const Call song = calls_of("music_load_song")[0];
    EXPECT_EQ((std::vector<uint32_t>{song.a[0], song.a[1], song.a[2]}),
              (std::vector<uint32_t>{13, game_audio::music_player, 1}));
    const Call assets = calls_of("fe_scene_load_assets")[0];
    EXPECT_EQ((std::vector<uint32_t>{assets.a[0], assets.a[1], assets.a[2]}),
              (std::vector<uint32_t>{mg::scene, 0x800D4E1C, 0x800D4DD4}));
    const auto fonts = calls_of("font_load");
    for (uint32_t k = 0; k < 3; ++k) {
        // The three font records lie 0x78 bytes apart and are loaded in rising order with 7, 8 and
        // 9 as the second argument.
        EXPECT_EQ(fonts[k].a[0], (std::vector<uint32_t>{0x80128EB0, 0x80128F28, 0x80128FA0})[k]);
        EXPECT_EQ(fonts[k].a[1], 7 + k);
    }
    EXPECT_EQ(calls_of("music_play")[0].a[0], game_audio::music_player);
}

}  // namespace
