// The title screen and the timed intro over recording doubles: the title's
// load order and its ninth-frame drawing, the intro's cues, skips, fades,
// held still, blank frames and hand-over to the menus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backdrop.hpp"
#include "game/boot.hpp"
#include "game/fe_scene.hpp"
#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "game/video.hpp"
#include "screen_fixture.hpp"

// Steps the title screen and the timed intro one call per frame and checks which calls each frame
// makes, with what arguments and in what order. Both screens keep their progress in simulated
// memory: the title counts up a step, and the intro moves through phases for the model, the fade
// to white, the loading and fade-in of a still, its hold, and a few blank frames before the menus.
// The doubles feed the values that drive these changes, such as heap blocks, fade completion and
// the model's clock. frame() empties the call log before it runs a screen, so the log covers a
// single frame at a time.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(video_set_blank)
SCREEN_FAKE(framebuffers_clear)
SCREEN_FAKE(archive_entry_size)
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(archive_load_entry)
SCREEN_FAKE(backdrop3d_create)
SCREEN_FAKE(backdrop3d_draw)
SCREEN_FAKE(music_set_volume)
SCREEN_FAKE(music_play)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(model_create)
SCREEN_FAKE(model_draw)
SCREEN_FAKE(model_free)
SCREEN_FAKE(engine_obj_clear_flag80)
SCREEN_FAKE(sfx_set_load)
SCREEN_FAKE(sfx_play)
SCREEN_FAKE(sfx_player_stop_all)
SCREEN_FAKE(fade_to_white_start)
SCREEN_FAKE(fade_to_white_draw)
SCREEN_FAKE(fade_from_white_start)
SCREEN_FAKE(fade_from_white_draw)
SCREEN_FAKE(fe_scene_open_main)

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

constexpr uint32_t images = 0x273A00;
constexpr uint32_t logo_header = 0x80540000, palette_block = 0x80541000;

// Shared by both screens: it fakes what they call and sets a 400 x 300 picture. Intro builds on it
// with its own state and fade results.
class Screens : public ScreenTest {
protected:
    Screens() {
        fake(wait_frame, fake_wait_frame);
        fake(video_set_blank, fake_video_set_blank);
        fake(framebuffers_clear, fake_framebuffers_clear);
        fake(archive_entry_size, fake_archive_entry_size);
        fake(heap_alloc, fake_heap_alloc);
        fake(heap_free, fake_heap_free);
        fake(archive_load_entry, fake_archive_load_entry);
        fake(backdrop3d_create, fake_backdrop3d_create);
        fake(backdrop3d_draw, fake_backdrop3d_draw);
        fake(music_set_volume, fake_music_set_volume);
        fake(music_play, fake_music_play);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(image_draw, fake_image_draw);
        fake(model_create, fake_model_create);
        fake(model_draw, fake_model_draw);
        fake(model_free, fake_model_free);
        fake(engine_obj_clear_flag80, fake_engine_obj_clear_flag80);
        fake(sfx_set_load, fake_sfx_set_load);
        fake(sfx_play, fake_sfx_play);
        fake(sfx_player_stop_all, fake_sfx_player_stop_all);
        fake(fade_to_white_start, fake_fade_to_white_start);
        fake(fade_to_white_draw, fake_fade_to_white_draw);
        fake(fade_from_white_start, fake_fade_from_white_start);
        fake(fade_from_white_draw, fake_fade_from_white_draw);
        fake(fe_scene_open_main, fake_fe_scene_open_main);
        // The size depends on the entry number, so an allocation reveals which entry was measured:
        // entry 75 must lead to a request for 0x100 + 75 bytes.
        actions()["archive_entry_size"] = [](uint8_t*, portrt::RegisterContext* ctx) {
            return 0x100u + portrt::arg_u32(ctx, 1);
        };
        // Blocks are handed out in this order, so a screen that loads its image before its palette
        // gets logo_header first and palette_block second.
        actions()["heap_alloc"] = results({logo_header, palette_block, logo_header + 0x10000, palette_block + 0x10000});
        // The drawer takes the display list position by value and returns the new one. A screen
        // that failed to store the result would let the next draw overwrite this one.
        actions()["backdrop3d_draw"] = [](uint8_t*, portrt::RegisterContext* ctx) {
            return portrt::arg_u32(ctx, 0) + 0x80;
        };
        write_u32(rdram(), screen_width, 400);
        write_u32(rdram(), screen_height, 300);
    }
    Names frame(portrt::GuestFunction* screen) {
        calls().clear();
        h.call(screen);
        return names();
    }
};

TEST_F(Screens, TheTitleLoadsOnceBehindABlankPictureAndDrawsFromItsNinthFrame) {
    uint8_t* m = rdram();
    write_u32(m, title_screen::step, 0);
    // A logo 255 x 101: its own header centres it.
    actions()["archive_load_entry"] = [](uint8_t* mem, portrt::RegisterContext* ctx) {
        if (portrt::arg_u32(ctx, 2) == 75) {
            // The pointer must already be stored when the load begins, so the check sits inside
            // the load itself. The first two halfwords of the image are its width and height,
            // which the centring reads later.
            EXPECT_EQ(read_u32(mem, title_screen::logo_image), portrt::arg_u32(ctx, 1));
            write_u16(mem, portrt::arg_u32(ctx, 1), 255);
            write_u16(mem, portrt::arg_u32(ctx, 1) + 2, 101);
        } else {
            EXPECT_EQ(read_u32(mem, title_screen::logo_palette), portrt::arg_u32(ctx, 1));
        }
        return 0u;
    };
    // The first call does all the loading at step 0. The picture is blanked before that work
    // starts, and the framebuffers are cleared at its end.
    EXPECT_EQ(frame(func_80061740),
              (Names{"wait_frame", "video_set_blank", "archive_entry_size", "heap_alloc", "archive_load_entry",
                     "archive_entry_size", "heap_alloc", "archive_load_entry", "backdrop3d_create",
                     "music_set_volume", "framebuffers_clear"}));
    const std::vector<Call> c = calls();
    EXPECT_EQ(c[1].a[0], 1u);
    EXPECT_EQ((std::vector<uint32_t>{c[2].a[0], c[2].a[1], c[3].a[0], c[4].a[0], c[4].a[1], c[4].a[2]}),
              (std::vector<uint32_t>{images, 75, 0x100 + 75, images, logo_header, 75}));
    EXPECT_EQ((std::vector<uint32_t>{c[5].a[0], c[5].a[1], c[6].a[0], c[7].a[0], c[7].a[1], c[7].a[2]}),
              (std::vector<uint32_t>{images, 76, 0x100 + 76, images, palette_block, 76}));
    EXPECT_EQ(c[8].a[0], 0u);
    EXPECT_EQ(c[9].a[0], 0x6000u);
    EXPECT_EQ(c[9].a[1], 0x80120A70u);
    EXPECT_EQ(c[10].a[0], 400u);
    EXPECT_EQ(c[10].a[1], 300u);
    EXPECT_EQ(read_u32(m, title_screen::logo_image), logo_header);
    EXPECT_EQ(read_u32(m, title_screen::logo_palette), palette_block);

    // Call n runs step n - 1: steps 1 to 6 only let frames pass, step 7 lifts the blanking, and
    // step 8 draws from then on.
    for (uint32_t f = 2; f <= 7; ++f) EXPECT_EQ(frame(func_80061740), Names{}) << "frame " << f;
    EXPECT_EQ(frame(func_80061740), Names{"video_set_blank"});
    EXPECT_EQ(calls()[0].a[0], 0u);

    write_u32(m, frame_state::frame_dl_write_ptr, 0x80200000);
    const Names drawing = {"backdrop3d_draw", "sprite_mode_begin", "image_draw", "sprite_mode_end"};
    for (uint32_t f = 9; f <= 11; ++f) {
        SCOPED_TRACE(f);
        const uint32_t dl = read_u32(m, frame_state::frame_dl_write_ptr);
        ASSERT_EQ(frame(func_80061740), drawing);
        // The backdrop receives the pointer's value, whereas the sprite and image calls below
        // receive the address of the pointer and can advance it themselves.
        EXPECT_EQ(calls()[0].a[0], dl);
        EXPECT_EQ(read_u32(m, frame_state::frame_dl_write_ptr), dl + 0x80);
        EXPECT_EQ(calls()[1].a[0], frame_state::frame_dl_write_ptr);
        const Call draw = calls()[2];
        // Both sizes are halved before subtracting: 400 / 2 - 255 / 2 = 200 - 127 = 73 and 300 / 2
        // - 101 / 2 = 150 - 50 = 100. Halving the difference instead would give 72 and 99, which
        // is why the logo has odd sides.
        EXPECT_EQ((std::vector<uint32_t>{draw.a[0], draw.a[1], draw.a[2], draw.a[3], draw.stack[0], draw.stack[1],
                                         draw.stack[2], draw.stack[3], draw.stack[4]}),
                  (std::vector<uint32_t>{frame_state::frame_dl_write_ptr, logo_header, palette_block, 73, 100, 255,
                                         255, 255, 255}));
        EXPECT_EQ(calls()[3].a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(read_s32(m, title_screen::logo_x), 73);
        EXPECT_EQ(read_s32(m, title_screen::logo_y), 100);
    }
    // The step stays at 8 while drawing, which is why a later entry skips loading and the wait.
    EXPECT_EQ(read_u32(m, title_screen::step), 8u);

    // A second entry draws from its first frame with what the first one loaded,
    // centred again from the header.
    write_u16(m, logo_header, 41);
    write_u32(m, screen_width, 301);
    EXPECT_EQ(frame(func_80061740), drawing);
    EXPECT_EQ(calls()[2].a[3], 150u - 20u);
    // Past the last step it does nothing.
    write_u32(m, title_screen::step, 9);
    EXPECT_EQ(frame(func_80061740), Names{});
    EXPECT_EQ(read_u32(m, title_screen::step), 9u);
}

// The model instance that the fake model_create stores in the intro's model slot. The intro reads
// its clock from the halfword at offset 6.
constexpr uint32_t instance = 0x80548000;

// Starts a test as if the intro were about to be entered: phase 0, set-up requested, and no model
// yet. Cue 13 lies past the twelve cues, so none is pending until set-up arms the first.
class Intro : public Screens {
protected:
    Intro() {
        uint8_t* m = rdram();
        write_u32(m, intro::phase, 0);
        write_u32(m, intro::enter_flag, 1);
        write_u32(m, intro::cue, 13);
        write_u32(m, intro::end_frame, 5000);
        write_u32(m, intro::model, 0);
        actions()["model_create"] = [](uint8_t* mem, portrt::RegisterContext* ctx) {
            write_u32(mem, portrt::arg_u32(ctx, 0), instance);
            return 0u;
        };
        // Clearing the slot makes a freed model look the same as one not yet created.
        actions()["model_free"] = [](uint8_t* mem, portrt::RegisterContext* ctx) {
            write_u32(mem, portrt::arg_u32(ctx, 0), 0);
            return 0u;
        };
        // Each fade completes on its third draw.
        actions()["fade_to_white_draw"] = results({0, 0, 1});
        actions()["fade_from_white_draw"] = results({0, 0, 1});
    }
    // This writes to the instance's fixed address, so a test may set the clock even before the
    // model has been created.
    void set_clock(uint16_t frame_number) { write_u16(rdram(), instance + 6, frame_number); }
    void press(uint32_t buttons) { write_u32(rdram(), 0x8011EF54, buttons); }
    // Hides the base version, which needs the screen passed in, and runs the intro through it.
    Names frame() { return Screens::frame(func_8007F344); }
    int32_t phase() { return read_s32(rdram(), intro::phase); }
};

const Names setup_calls = {"model_create", "engine_obj_clear_flag80", "music_play", "sfx_set_load"};
// The first list is taken by value, so the shared setup_calls stays unchanged.
Names then(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Intro, AOnTheFirstFrameDrawsTheModelOnceAndStartsTheFade) {
    press(0x8000);
    // Set-up, the skip and the first fade draw share one frame. The model is drawn once, although
    // the phase moves from 0 to 1 within that frame.
    EXPECT_EQ(frame(), then(setup_calls, {"fade_to_white_start", "sfx_player_stop_all", "model_draw",
                                          "fade_to_white_draw"}));
    EXPECT_EQ(calls_of("model_create")[0].a[0], intro::model);
    EXPECT_EQ(calls_of("model_create")[0].a[1], 1u);
    EXPECT_EQ(calls_of("engine_obj_clear_flag80")[0].a[0], instance);
    EXPECT_EQ(calls_of("music_play")[0].a[0], 0x80120A70u);
    EXPECT_EQ(calls_of("sfx_set_load")[0].a[0], 0x800D3B28u);
    EXPECT_EQ(calls_of("fade_to_white_start")[0].f12, 20.0f);
    EXPECT_EQ(calls_of("sfx_player_stop_all")[0].a[0], 0x801235B0u);
    EXPECT_EQ(calls_of("model_draw")[0].a[0], intro::model);
    EXPECT_EQ(phase(), 1);
    // Set-up without a skip leaves cue 1 armed. After the skip the cue reads 13, past the last
    // one, so the clock of 4000 below finds nothing to fire.
    EXPECT_EQ(read_s32(rdram(), intro::cue), 13);
    // No cue fires after the skip, whatever the clock says.
    press(0);
    set_clock(4000);
    EXPECT_EQ(frame(), (Names{"model_draw", "fade_to_white_draw"}));
    // This is the third fade draw, the one that reports completion. The model is still drawn in
    // it, and is freed only after a further wait_frame.
    EXPECT_EQ(frame(), (Names{"model_draw", "fade_to_white_draw", "wait_frame", "model_free"}));
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(count("sfx_play"), 0u);
}

TEST_F(Intro, CuesFireAtTheTablesFramesOnePerFrame) {
    const uint16_t table[12] = {4, 816, 1067, 1272, 1605, 1885, 2060, 2733, 2789, 2987, 3340, 3750};
    std::vector<std::pair<uint32_t, uint32_t>> fired;  // clock, effect
    // The clock passes each table frame exactly once and stops at 3800, after the last cue at 3750
    // but before the end frame of 5000, so the phase is still 0 afterwards.
    for (uint32_t clock = 0; clock <= 3800; ++clock) {
        set_clock(static_cast<uint16_t>(clock));
        frame();
        for (const Call& c : calls_of("sfx_play")) {
            EXPECT_EQ(c.a[0], 0x801235B0u);
            EXPECT_EQ(c.a[1], 0x800D3B28u);
            fired.emplace_back(clock, c.a[2]);
        }
    }
    ASSERT_EQ(fired.size(), 12u);
    // Effects are numbered from 0 and cues from 1: cue 1 plays effect 0 at clock 4, and cue 12
    // plays effect 11 at 3750.
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(fired[k], std::make_pair(uint32_t{table[k]}, k)) << k;
    EXPECT_EQ(read_s32(rdram(), intro::cue), 13);
    EXPECT_EQ(phase(), 0);

    // The model part ends by itself at its end frame.
    set_clock(5000);
    frame();
    EXPECT_EQ(phase(), 1);
}

TEST_F(Intro, ACatchUpClockFiresTheMissedCuesOneAFrame) {
    frame();  // the set-up arms cue 1
    set_clock(900);
    std::vector<uint32_t> effects;
    for (int f = 0; f < 3; ++f) {
        frame();
        for (const Call& c : calls_of("sfx_play")) effects.push_back(c.a[2]);
        EXPECT_LE(count("sfx_play"), 1u);
    }
    // At clock 900 the cues for 4 and 816 are overdue, but one frame fires only one. The first two
    // frames play effects 0 and 1, and the third plays nothing because cue 3 waits for 1067.
    EXPECT_EQ(effects, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(read_s32(rdram(), intro::cue), 3);
}

// Mended: with no model instance yet, the clock reads 0 instead of reading
// through a null pointer.
TEST_F(Intro, ACueArmedBeforeTheSetUpReadsNoModel) {
    // The model slot is still 0 when the cue is looked at. A clock of 0 is below cue 1's frame 4,
    // so the cue stays armed and no effect plays.
    write_u32(rdram(), intro::cue, 1);
    EXPECT_EQ(frame(), then(setup_calls, {"model_draw"}));
    EXPECT_EQ(read_s32(rdram(), intro::cue), 1);
}

TEST_F(Intro, LeftAloneTheStillShowsThreeHundredFramesThenFiveBlankFramesAndTheMenus) {
    uint8_t* m = rdram();
    // The load frame draws the fade once; it completes on the third frame after.
    actions()["fade_from_white_draw"] = results({0, 0, 0, 1});
    press(0x1000);  // START skips the model part too
    frame();
    press(0);
    frame();
    frame();  // the fade completes: the model is freed
    EXPECT_EQ(phase(), 2);
    // Phase 2 takes a single frame: it loads entry 0 as the image and entry 1 as the palette, then
    // starts the fade from white and draws it once without showing the still.
    EXPECT_EQ(frame(), (Names{"wait_frame", "archive_entry_size", "heap_alloc", "archive_load_entry",
                              "archive_entry_size", "heap_alloc", "archive_load_entry", "fade_from_white_start",
                              "fade_from_white_draw"}));
    EXPECT_EQ(calls_of("archive_load_entry")[0].a[2], 0u);
    EXPECT_EQ(calls_of("archive_load_entry")[1].a[2], 1u);
    EXPECT_EQ(calls_of("fade_from_white_start")[0].f12, 20.0f);
    EXPECT_EQ(read_u32(m, intro::still_image), logo_header);
    EXPECT_EQ(read_u32(m, intro::still_palette), palette_block);
    EXPECT_EQ(phase(), 3);

    const Names still = {"sprite_mode_begin", "image_draw", "sprite_mode_end"};
    EXPECT_EQ(frame(), then(still, {"fade_from_white_draw"}));
    const Call draw = calls_of("image_draw")[0];
    EXPECT_EQ((std::vector<uint32_t>{draw.a[1], draw.a[2], draw.a[3], draw.stack[0], draw.stack[1], draw.stack[4]}),
              (std::vector<uint32_t>{logo_header, palette_block, 0, 0, 255, 255}));
    EXPECT_EQ(frame(), then(still, {"fade_from_white_draw"}));
    // The fade completes: the hold starts in the same frame, so the still is drawn twice.
    EXPECT_EQ(frame(), then(then(still, {"fade_from_white_draw"}), still));
    EXPECT_EQ(read_s32(m, intro::hold_frames), 1);
    // The count starts at 1 because the frame that completed the fade was already the first held
    // one. The limit of 400 ends the loop if the still never goes away.
    int still_frames = 1;
    while (count("image_draw") > 0 && still_frames < 400) {
        frame();
        still_frames += count("image_draw") > 0;
    }
    EXPECT_EQ(still_frames, 300);
    // These calls belong to the frame that ended the loop. The picture goes blank and a frame is
    // waited for before the still's two blocks are freed, and only then do the menus open.
    EXPECT_EQ(names(), (Names{"video_set_blank", "wait_frame", "heap_free", "heap_free", "sfx_set_load",
                              "fe_scene_open_main", "framebuffers_clear"}));
    EXPECT_EQ(calls()[0].a[0], 1u);
    EXPECT_EQ(calls()[2].a[0], logo_header);
    EXPECT_EQ(calls()[3].a[0], palette_block);
    EXPECT_EQ(calls()[4].a[0], 0x800D3988u);
    EXPECT_EQ(calls()[5].a[0], 0u);
    EXPECT_EQ(read_u8(m, sf::frame_clear_flag), 1);
    EXPECT_EQ(phase(), 5);

    // Setting the state here makes the switch visible: it must keep this value through the five
    // blank frames, phases 5 to 9, and change to the menus only in the frame that starts at phase
    // 10.
    portrt::write_u8(m, sf::screen_state, sf::state::intro);
    for (int blank = 0; blank < 5; ++blank) EXPECT_EQ(frame(), Names{}) << blank;
    EXPECT_EQ(phase(), 10);
    EXPECT_EQ(read_u8(m, sf::screen_state), sf::state::intro);
    EXPECT_EQ(frame(), Names{"video_set_blank"});
    EXPECT_EQ(calls()[0].a[0], 0u);
    EXPECT_EQ(read_u8(m, sf::screen_state), sf::state::menus);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(read_s32(m, intro::hold_frames), 0);
    // The hand-over puts back the values a first entry expects. Without the enter flag set again,
    // the next entry would not repeat the set-up.
    EXPECT_EQ(read_s32(m, intro::enter_flag), 1);
    EXPECT_EQ(read_s32(m, intro::cue), 13);

    // Entered again, the intro sets itself up anew and restarts at cue 1.
    set_clock(0);
    EXPECT_EQ(frame(), then(setup_calls, {"model_draw"}));
    EXPECT_EQ(read_s32(m, intro::cue), 1);
    set_clock(4);
    frame();
    ASSERT_EQ(count("sfx_play"), 1u);
    EXPECT_EQ(calls_of("sfx_play")[0].a[2], 0u);
}

TEST_F(Intro, ASkipOfTheStillCountsOnlyAfterSixtyHeldFrames) {
    // Cases sit on both sides of the limits: a press of A or START counts from 60 held frames on,
    // another button does not count even at 200, and without a press the still leaves at 300.
    const struct {
        uint32_t buttons;
        int32_t held;
        bool leaves;
    } cases[] = {
        {0x8000, 0, false}, {0x8000, 59, false}, {0x8000, 60, true}, {0x1000, 59, false},
        {0x1000, 60, true}, {0x4000, 200, false}, {0, 299, false},   {0, 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Writing phase 4 directly starts in the hold, with no need to play the model, the fades
        // and the load first. It is written again for each case because a leaving case ends in
        // phase 5.
        write_u32(rdram(), intro::phase, 4);
        write_u32(rdram(), intro::hold_frames, static_cast<uint32_t>(c.held));
        press(c.buttons);
        frame();
        EXPECT_EQ(phase(), c.leaves ? 5 : 4);
        EXPECT_EQ(count("image_draw"), c.leaves ? 0u : 1u);
        // The decision is made before the frame is counted or drawn, so a frame that leaves keeps
        // its count and draws no still, while one that stays adds 1 and draws once.
        EXPECT_EQ(read_s32(rdram(), intro::hold_frames), c.leaves ? c.held : c.held + 1);
    }
    // An early press is not remembered.
    write_u32(rdram(), intro::phase, 4);
    // The press falls on count 58 and is ignored. The count then passes 59 and 60 with no button
    // down, so the third frame, where a press would first count, still holds and ends at 61.
    write_u32(rdram(), intro::hold_frames, 58);
    press(0x8000);
    frame();
    press(0);
    frame();
    frame();
    EXPECT_EQ(phase(), 4);
    EXPECT_EQ(read_s32(rdram(), intro::hold_frames), 61);
}

}  // namespace
