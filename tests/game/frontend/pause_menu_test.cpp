// The pause menu over recording doubles: its record and items as raw bytes
// after the build, the frame it becomes visible, navigation along the ring
// with its sounds, the pulse, the three picks and the close; and the clock
// text of time_draw_right for each of its formats and ranges.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/pad_records.hpp"
#include "game/pause_menu.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "screen_fixture.hpp"
#include "support/display_list.hpp"

// Opens, updates, draws and closes the pause menu on emulated memory, with the engine calls around
// it replaced by doubles that record their arguments. The doubles also supply what the layout
// depends on: heap blocks, the font's cell height and the width of a text. A test opens the menu
// first; one update then builds the items and the next one shows them, so most tests start after
// both. Results are read in three places: the raw bytes of the menu and its items, the list of
// calls since the last update, and the display list that a draw leaves behind. The last test uses
// the same doubles for the clock text.
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(sfx_set_load)
SCREEN_FAKE(sfx_set_unload)
SCREEN_FAKE(sfx_play)
SCREEN_FAKE(font_load)
SCREEN_FAKE(image_free)
SCREEN_FAKE(text_width)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(pad_input_reset)
SCREEN_FAKE(format_to_buffer)
SCREEN_FAKE(pick_resume)
SCREEN_FAKE(pick_leave)
SCREEN_FAKE(pick_end)

namespace {

using namespace game;
using namespace screen_test;
using Names = std::vector<std::string>;
using portrt::read_f32;
using portrt::read_s32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;
using test_support::DlCommand;
using test_support::DlCommands;

constexpr uint32_t heap_base = 0x80510000;
constexpr uint32_t dl_buffer = 0x80520000;
// First of four pad records, 184 bytes apart; press() writes the button word at 0x24 of each.
constexpr uint32_t pads = 0x8011EF30;
// A power of two, so the pulse values 0.875, 0.625 and 0.5 are exact and can be compared with
// EXPECT_EQ.
constexpr float pulse_step = 0.125f;
constexpr uint32_t text_width_answer = 41;  // odd: halved without rounding
// Subtracted from the text lines at 130, 150 and 170, which puts the items at 118, 138 and 158.
constexpr int16_t cell_height = 12;

// Commands the drawing doubles append, so their order shows in the list.
constexpr uint32_t begin_mark = 0xAB000000, end_mark = 0xAC000000, text_mark = 0xAA000000;

// Goes through the write pointer in emulated memory, as the menu's own commands do, so marks and
// real commands land in one list in the order they were issued.
void append(uint8_t* m, uint32_t w0, uint32_t w1) {
    const uint32_t dl = read_u32(m, frame_state::frame_dl_write_ptr);
    write_u32(m, dl, w0);
    write_u32(m, dl + 4, w1);
    write_u32(m, frame_state::frame_dl_write_ptr, dl + 8);
}

// Holds the doubles' default answers and short ways into the menu's record. A test that needs
// another answer replaces the entry in actions().
class PauseMenuTest : public ScreenTest {
protected:
    PauseMenuTest() {
        fake(heap_alloc, fake_heap_alloc);
        fake(heap_free, fake_heap_free);
        fake(wait_frame, fake_wait_frame);
        fake(sfx_set_load, fake_sfx_set_load);
        fake(sfx_set_unload, fake_sfx_set_unload);
        fake(sfx_play, fake_sfx_play);
        fake(font_load, fake_font_load);
        fake(image_free, fake_image_free);
        fake(text_width, fake_text_width);
        fake(text_draw, fake_text_draw);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(pad_input_reset, fake_pad_input_reset);
        fake(format_to_buffer, fake_format_to_buffer);
        // The menu reads its step from memory, so the value has to be there before the first item
        // gets the focus.
        portrt::write_f32(rdram(), pause_menu::pulse_step, pulse_step);
        write_u32(rdram(), session::frame_step, 1);
        // Hands out blocks upwards, rounded to 16 bytes: the 140-byte menu takes 144, so the items
        // start at 0x80510090. A zero answer would mean a failed allocation.
        actions()["heap_alloc"] = [this](uint8_t*, portrt::RegisterContext* ctx) {
            const uint32_t block = next_block;
            next_block += (portrt::arg_u32(ctx, 0) + 15) & ~15u;
            return block;
        };
        // Fills in just the cell height of the font record. With the font at menu + 4 this is the
        // halfword at menu + 0x7A, right below the item count at 0x7C.
        actions()["font_load"] = [](uint8_t* m, portrt::RegisterContext* ctx) {
            portrt::write_u16(m, portrt::arg_u32(ctx, 0) + 0x76, static_cast<uint16_t>(cell_height));
            return 0u;
        };
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return text_width_answer; };
        actions()["sprite_mode_begin"] = [](uint8_t* m, portrt::RegisterContext*) {
            append(m, begin_mark, 0);
            return 0u;
        };
        actions()["sprite_mode_end"] = [](uint8_t* m, portrt::RegisterContext*) {
            append(m, end_mark, 0);
            return 0u;
        };
        // Packs x into the low half of the first word and y into the second, so a text's position
        // can be read from the display list.
        actions()["text_draw"] = [](uint8_t* m, portrt::RegisterContext* ctx) {
            append(m, text_mark | (portrt::arg_u32(ctx, 2) & 0xFFFF), portrt::arg_u32(ctx, 3));
            return 0u;
        };
    }
    uint32_t menu() { return read_u32(rdram(), pause_menu::current); }
    // Items are 52 bytes each in one array; the menu keeps the array's address at 0x80 and the
    // focused item's address at 0x84.
    uint32_t item(uint32_t i) { return read_u32(rdram(), menu() + 0x80) + 52 * i; }
    uint32_t focused() { return read_u32(rdram(), menu() + 0x84); }
    // Drops the earlier calls first, so index 0 of calls_of() is the first call of this update.
    uint32_t update() {
        calls().clear();
        return h.call(pause_menu_update).v0;
    }
    // Leaves the recorded calls alone: after a draw they still include those of the update before
    // it.
    DlCommands draw() {
        test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
        h.call(pause_menu_draw);
        return capture.take();
    }
    // Zeroes the four button words before setting one, so a single pad is ever held. The fixture
    // does not release it; the next press() has to.
    void press(uint32_t player, uint32_t buttons) {
        for (uint32_t p = 0; p < 4; ++p) write_u32(rdram(), pads + 184 * p + 0x24, 0);
        write_u32(rdram(), pads + 184 * player + 0x24, buttons);
    }
    // Opened for `player`, built and run once with nothing pressed.
    void open_and_show(uint32_t player) {
        // A fatal assertion in a helper leaves only the helper, so the calling test would still
        // run on after a failed open.
        ASSERT_EQ(h.call(pause_menu_open, player).v0, 1u);
        press(player, 0);
        update();
        // The second update also takes the first pulse step, so tests start with the pulse at 1.0
        // and its step already negative.
        update();
    }
    // Lowest address not handed out yet; a test can set it back to get the same addresses again.
    uint32_t next_block = heap_base;
};

TEST_F(PauseMenuTest, OpenBuildsOnTheFirstUpdateAndShowsFromTheSecond) {
    // The argument is wider than a byte on purpose: 0x102 has to be kept as player 2.
    EXPECT_EQ(h.call(pause_menu_open, 0x102u).v0, 1u);
    const uint32_t m = menu();
    EXPECT_EQ(m, heap_base);
    EXPECT_EQ(calls_of("heap_alloc")[0].a[0], 140u);
    EXPECT_EQ(read_u8(rdram(), m + 0x00), 1);   // mode: build
    EXPECT_EQ(read_u8(rdram(), m + 0x88), 0);   // not shown
    EXPECT_EQ(read_u8(rdram(), m + 0x89), 2);   // the player's low byte
    EXPECT_TRUE(draw().empty());

    write_u8(rdram(), m + 0x01, 9);  // cleared by every update
    press(2, 0);
    EXPECT_EQ(update(), 0u);
    // The names passed in are left out of the list; those calls are checked one by one below.
    EXPECT_EQ(names({"text_width", "heap_alloc"}), (Names{"sfx_set_load", "font_load", "pad_input_reset"}));
    EXPECT_EQ(calls_of("sfx_set_load")[0].a[0], 0x800D3988u);
    EXPECT_EQ(calls_of("font_load")[0].a[0], m + 4);
    EXPECT_EQ(calls_of("font_load")[0].a[1], 7u);
    EXPECT_EQ(calls_of("heap_alloc")[0].a[0], 3u * 52u);
    EXPECT_EQ(calls_of("pad_input_reset")[0].a[0], pads);  // the first controller's, whoever paused
    EXPECT_EQ(read_u8(rdram(), m + 0x00), 0);
    EXPECT_EQ(read_u8(rdram(), m + 0x01), 0);
    EXPECT_EQ(read_u8(rdram(), m + 0x7C), 3);
    EXPECT_EQ(read_u8(rdram(), m + 0x88), 0);
    EXPECT_EQ(focused(), item(0));

    const uint32_t texts[3] = {0x800DD990, 0x800DD99C, 0x800DD9A8};
    const uint32_t callbacks[3] = {0x80071B44, 0x80071B88, 0x80071BBC};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint32_t it = item(i);
        // Centred on x = 200: half of the width 41 truncates to 20, giving 180.
        EXPECT_EQ(read_s32(rdram(), it + 0x00), 200 - 20);
        EXPECT_EQ(read_s32(rdram(), it + 0x04), static_cast<int32_t>(130 + 20 * i) - cell_height);
        EXPECT_EQ(read_u32(rdram(), it + 0x08), 0xFFFFFFFFu);  // red, green, blue, alpha
        EXPECT_EQ(read_u8(rdram(), it + 0x14), i == 0 ? 1 : 0);
        EXPECT_EQ(read_u32(rdram(), it + 0x18), texts[i]);
        EXPECT_EQ(read_u32(rdram(), it + 0x1C), m + 4);
        EXPECT_EQ(read_u32(rdram(), it + 0x20), callbacks[i]);
        // The links form a ring, modulo 3: up from item 0 is item 2, and down from item 2 is item
        // 0.
        EXPECT_EQ(read_u32(rdram(), it + 0x24), item((i + 2) % 3));  // up
        EXPECT_EQ(read_u32(rdram(), it + 0x28), item((i + 1) % 3));  // down
        // The two links for left and right are null, which is why those buttons move nothing.
        EXPECT_EQ(read_u32(rdram(), it + 0x2C), 0u);
        EXPECT_EQ(read_u32(rdram(), it + 0x30), 0u);
        EXPECT_EQ(calls_of("text_width")[i].a[0], m + 4);
        EXPECT_EQ(calls_of("text_width")[i].a[1], texts[i]);
    }
    // The build gives the focus its starting pulse but takes no step yet; the step is still
    // positive here.
    EXPECT_EQ(read_f32(rdram(), item(0) + 0x0C), 1.0f);
    EXPECT_EQ(read_f32(rdram(), item(0) + 0x10), pulse_step);
    // Invisible in the frame it was built.
    EXPECT_TRUE(draw().empty());

    update();
    EXPECT_EQ(read_u8(rdram(), m + 0x88), 1);
    const DlCommand sync{0xE7000000, 0};
    // Each text stands between two syncs of its own, so two syncs meet between neighbouring items.
    // The begin and end marks enclose the whole menu once.
    const DlCommands expected = {{begin_mark, 0},  sync, {text_mark | 180, 118}, sync,
                                 sync, {text_mark | 180, 138}, sync,
                                 sync, {text_mark | 180, 158}, sync, {end_mark, 0}};
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));
    const Call text = calls_of("text_draw")[0];
    EXPECT_EQ(text.a[0], frame_state::frame_dl_write_ptr);
    EXPECT_EQ(text.a[1], m + 4);
    // The first four arguments are in registers, the rest on the stack: the text, then red, green,
    // blue and alpha.
    EXPECT_EQ(text.stack[0], texts[0]);
    EXPECT_EQ(text.stack[1], 255u);  // red: the pulse is back at its top
    EXPECT_EQ(text.stack[2], 255u);
    EXPECT_EQ(text.stack[3], 255u);
    EXPECT_EQ(text.stack[4], 255u);
    EXPECT_EQ(calls_of("sprite_mode_begin")[0].a[0], frame_state::frame_dl_write_ptr);
}

TEST_F(PauseMenuTest, TheDPadMovesTheFocusAlongTheRingWithASound) {
    open_and_show(1);
    // The rows run in sequence on one menu, so a row's `from` has to be the `to` of the row
    // before.
    const struct {
        uint32_t buttons;
        uint32_t from, to;
        bool sound;
    } moves[] = {
        {0x0800, 0, 2, true},   // up from the first wraps to the last
        {0x0400, 2, 0, true},   // down from the last wraps to the first
        {0x0200, 0, 0, false},  // no left or right links
        {0x0100, 0, 0, false},
        {0x0400, 0, 1, true},
        {0x0C00, 1, 1, true},   // up, then down from there: back where it was
    };
    for (const auto& mv : moves) {
        SCOPED_TRACE(mv.buttons);
        ASSERT_EQ(focused(), item(mv.from));
        // A press on another pad moves nothing.
        press(0, mv.buttons);
        update();
        EXPECT_EQ(focused(), item(mv.from));
        press(1, mv.buttons);
        update();
        EXPECT_EQ(focused(), item(mv.to));
        const auto sounds = calls_of("sfx_play");
        // Up and down together play two sounds although the focus ends where it began: 1 to 0,
        // then 0 to 1.
        EXPECT_EQ(sounds.size(), mv.buttons == 0x0C00 ? 2u : mv.sound ? 1u : 0u);
        for (const Call& s : sounds) {
            EXPECT_EQ(s.a[0], 0x801235B0u);
            EXPECT_EQ(s.a[1], 0x800D3988u);
            EXPECT_EQ(s.a[2], 1u);
        }
        // Exactly one item carries the focus flag after the move, and it agrees with the menu's
        // pointer.
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u8(rdram(), item(i) + 0x14), i == mv.to ? 1 : 0) << i;
    }
    // The item left behind is back at full red and alpha; green and blue untouched.
    write_u32(rdram(), item(1) + 0x08, 0x10C0D020);
    // Item 1 has the focus after the last row, so up leaves it and its colour is restored.
    press(1, 0x0800);
    update();
    EXPECT_EQ(read_u32(rdram(), item(1) + 0x08), 0xFFC0D0FFu);
}

TEST_F(PauseMenuTest, APlaysItsSoundBeforeTheFocusedItemsCallback) {
    // Items hold their callbacks as plain addresses, so the doubles are installed by address and
    // the menu finds them through the item.
    fake_at(0x80071B44, fake_pick_resume);
    fake_at(0x80071B88, fake_pick_leave);
    fake_at(0x80071BBC, fake_pick_end);
    open_and_show(3);
    // A move and a pick in one frame pick the newly focused item.
    press(3, 0x8000 | 0x0400);
    update();
    // The first sound belongs to the move from item 0 to item 1, the second to the pick, and only
    // then does item 1's callback run.
    EXPECT_EQ(names({"text_width"}), (Names{"sfx_play", "sfx_play", "pick_leave"}));
    EXPECT_EQ(calls_of("sfx_play")[1].a[2], 4u);
    EXPECT_EQ(calls_of("pick_leave")[0].a[0], menu());
    // No callback: no sound, nothing called.
    write_u32(rdram(), item(1) + 0x20, 0);
    // The callback double left the menu open, so item 1 still has the focus and can be picked
    // again.
    press(3, 0x8000);
    update();
    EXPECT_EQ(names(), Names{});
}

TEST_F(PauseMenuTest, TheFocusedItemPulsesBetweenHalfAndFull) {
    open_and_show(0);
    // The fresh focus starts at 1.0: a step of +c becomes -c on the first update.
    EXPECT_EQ(read_f32(rdram(), item(0) + 0x0C), 1.0f);
    EXPECT_EQ(read_f32(rdram(), item(0) + 0x10), -pulse_step);
    // The level is pulse times 255, truncated: 0.875 gives 223.125, stored as 223, and 0.5 gives
    // 127.5, stored as 127.
    const struct {
        uint32_t frames;
        float pulse, step;
        uint8_t level;
    } steps[] = {
        {1, 0.875f, -pulse_step, 223},
        {2, 0.625f, -pulse_step, 159},
        {1, 0.5f, pulse_step, 127},   // the lower bound turns it round
        {3, 0.875f, pulse_step, 223},
        {1, 1.0f, -pulse_step, 255},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pulse);
        // The step is multiplied by the frames that passed: two frames take 0.875 down to 0.625 in
        // one update.
        write_u32(rdram(), session::frame_step, s.frames);
        update();
        EXPECT_EQ(read_f32(rdram(), item(0) + 0x0C), s.pulse);
        EXPECT_EQ(read_f32(rdram(), item(0) + 0x10), s.step);
        // Only red and alpha follow the pulse; green and blue stay at 255.
        EXPECT_EQ(read_u8(rdram(), item(0) + 0x08), s.level);
        EXPECT_EQ(read_u8(rdram(), item(0) + 0x0B), s.level);
        EXPECT_EQ(read_u8(rdram(), item(0) + 0x09), 255);
        EXPECT_EQ(read_u8(rdram(), item(0) + 0x0A), 255);
    }
    // Items without the focus stay as they are.
    EXPECT_EQ(read_u32(rdram(), item(1) + 0x08), 0xFFFFFFFFu);
}

TEST_F(PauseMenuTest, EachPickDismantlesTheMenuAndReportsItsChoiceThatFrame) {
    const struct {
        uint32_t down_presses;
        uint32_t choice;
        Names before, after;  // around the dismantling
    } picks[] = {
        {0, 1, {"sfx_set_unload"}, {"sfx_set_load"}},
        {1, 2, {}, {}},
        {2, 4, {}, {}},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.choice);
        // The blocks start at the same address in each round, so one pick's run does not shift the
        // next.
        next_block = heap_base;
        open_and_show(0);
        for (uint32_t k = 0; k < p.down_presses; ++k) {
            press(0, 0x0400);
            update();
        }
        // Both addresses are taken now because closing clears the pointer that menu() reads.
        const uint32_t m = menu(), items = read_u32(rdram(), m + 0x80);
        press(0, 0x8000);
        // The choice comes back from the same update that saw the button, after the dismantling is
        // done.
        EXPECT_EQ(update(), p.choice);
        Names expected = {"sfx_play"};
        expected.insert(expected.end(), p.before.begin(), p.before.end());
        // One frame is waited for before the items and the font are freed, and two more after the
        // pad reset. Only choice 1 swaps sound sets, unloading before this sequence and loading
        // after it.
        for (const char* n : {"wait_frame", "heap_free", "image_free", "pad_input_reset", "wait_frame", "wait_frame"})
            expected.push_back(n);
        expected.insert(expected.end(), p.after.begin(), p.after.end());
        EXPECT_EQ(names(), expected);
        EXPECT_EQ(calls_of("heap_free")[0].a[0], items);
        EXPECT_EQ(calls_of("image_free")[0].a[0], m + 4);
        EXPECT_EQ(calls_of("pad_input_reset")[0].a[0], pads);
        if (p.choice == 1) {
            EXPECT_EQ(calls_of("sfx_set_load")[0].a[0], 0x800D3A90u);
        }
        // The record itself outlives the pick: it keeps the choice at 0x01 and is marked as not
        // shown, so a draw before the close adds nothing.
        EXPECT_EQ(read_u8(rdram(), m + 0x00), 0);
        EXPECT_EQ(read_u8(rdram(), m + 0x01), p.choice);
        EXPECT_EQ(read_u8(rdram(), m + 0x88), 0);
        EXPECT_EQ(read_u8(rdram(), m + 0x7C), 3);  // count and array pointer kept
        EXPECT_EQ(read_u32(rdram(), m + 0x80), items);
        EXPECT_TRUE(draw().empty());

        calls().clear();
        h.call(pause_menu_close);
        // Just one block is freed here, the menu's record; the items went with the pick.
        EXPECT_EQ(names(), (Names{"wait_frame", "heap_free"}));
        EXPECT_EQ(calls_of("heap_free")[0].a[0], m);
        EXPECT_EQ(menu(), 0u);
        // Without a menu the update answers -1, which differs from 0, the answer of an open menu
        // with nothing chosen.
        EXPECT_EQ(update(), 0xFFFFFFFFu);
        EXPECT_EQ(names(), Names{});
        EXPECT_TRUE(draw().empty());
    }
}

TEST_F(PauseMenuTest, NoMemoryForTheMenuLeavesNoMenu) {
    actions()["heap_alloc"] = [](uint8_t*, portrt::RegisterContext*) { return 0u; };
    // A leftover pointer from before: the failed open has to overwrite it with zero, or update and
    // draw would work on that address.
    write_u32(rdram(), pause_menu::current, 0x80400000);
    EXPECT_EQ(h.call(pause_menu_open, 1u).v0, 0u);
    EXPECT_EQ(menu(), 0u);
    EXPECT_EQ(update(), 0xFFFFFFFFu);
    EXPECT_TRUE(draw().empty());
}

TEST_F(PauseMenuTest, TimeDrawRightFormatsTheClockAndRightAlignsIt) {
    constexpr uint32_t m_ss = 0x800DD940, mm_ss = 0x800DD954, h_mm_ss = 0x800DD96C;
    // Writes a short valid string in place of the real text; the digits are checked in the
    // arguments instead.
    actions()["format_to_buffer"] = [](uint8_t* m, portrt::RegisterContext* ctx) {
        portrt::write_u8(m, portrt::arg_u32(ctx, 0), 'T');
        portrt::write_u8(m, portrt::arg_u32(ctx, 0) + 1, 0);
        return 1u;
    };
    actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return 30u; };
    // Sixty frames make a second: 60 * 75 is 75 seconds, passed as 1, 1, 5. The format grows at
    // 36000 frames (ten minutes) and at 216000 (one hour). 2160000 frames would be ten hours, too
    // many for one hour digit, and show 9:59:59.
    const struct {
        uint32_t frames;
        uint32_t format;
        std::vector<uint32_t> digits;
    } cases[] = {
        {0, m_ss, {0, 0, 0}},
        {59, m_ss, {0, 0, 0}},  // the division truncates
        {60 * 75, m_ss, {1, 1, 5}},
        {35940, m_ss, {9, 5, 9}},
        {36000, mm_ss, {1, 0, 0, 0}},
        {215940, mm_ss, {5, 9, 5, 9}},
        {216000, h_mm_ss, {1, 0, 0, 0, 0}},
        {60 * (2 * 3600 + 34 * 60 + 56), h_mm_ss, {2, 3, 4, 5, 6}},
        {2159999, h_mm_ss, {9, 5, 9, 5, 9}},
        {2160000, h_mm_ss, {9, 5, 9, 5, 9}},
        {311039999, h_mm_ss, {9, 5, 9, 5, 9}},
        {311040000, m_ss, {0, 0, 0}},  // kept: these show 0 seconds
        {323999999, m_ss, {0, 0, 0}},
        {324000000, h_mm_ss, {9, 5, 9, 5, 9}},
        {0xFFFFFFFF, h_mm_ss, {9, 5, 9, 5, 9}},
    };
    constexpr uint32_t font = 0x80530000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        calls().clear();
        // Set back for each case because the text_draw double appends to the list.
        write_u32(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
        h.call(time_draw_right, c.frames, font, 300, 40, 1u, 2u, 3u, 4u);
        ASSERT_EQ(names(), (Names{"format_to_buffer", "text_width", "text_draw"}));
        const Call f = calls_of("format_to_buffer")[0];
        EXPECT_EQ(f.a[1], c.format);
        const uint32_t args[5] = {f.a[2], f.a[3], f.stack[0], f.stack[1], f.stack[2]};
        // Compares only as many arguments as the format takes; the words after them are not looked
        // at.
        for (std::size_t k = 0; k < c.digits.size(); ++k) EXPECT_EQ(args[k], c.digits[k]) << k;
        // The buffer's address is not known beforehand, so it is taken from the first call, and
        // the width and draw calls must use the same one.
        const uint32_t buffer = f.a[0];
        EXPECT_EQ(calls_of("text_width")[0].a[0], font);
        EXPECT_EQ(calls_of("text_width")[0].a[1], buffer);
        const Call d = calls_of("text_draw")[0];
        EXPECT_EQ(d.a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(d.a[1], font);
        // The text ends at x = 300: with a width of 30 it starts at 270.
        EXPECT_EQ(d.a[2], 270u);
        EXPECT_EQ(d.a[3], 40u);
        EXPECT_EQ(d.stack[0], buffer);
        EXPECT_EQ(std::vector<uint32_t>(d.stack + 1, d.stack + 5), (std::vector<uint32_t>{1, 2, 3, 4}));
    }
}

}  // namespace
