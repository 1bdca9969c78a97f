// The menu page engine over recording doubles: pages built as raw words at
// the element offsets, one frame at a time, with the controllers, the play
// clock, the callbacks and every drawer answered by doubles.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/error_report.hpp"
#include "game/fade.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/menu_page.hpp"
#include "game/menu_screen.hpp"
#include "game/menu_widget.hpp"
#include "game/play_clock.hpp"
#include "game/profiles.hpp"
#include "game/screen_flow.hpp"
#include "game/si_manager.hpp"
#include "screen_fixture.hpp"

// Drives menu_page_frame, the flag dump and the key repeat against emulated memory, and checks the
// words they leave behind and the calls they make. A test writes a page with page(), sets the
// focus and button words, calls frame(), then reads memory back and looks through the recorded
// calls. Memory, button words and the call log all carry over from frame to frame, so a test
// clears the log before counting again and releases a button by writing 0. Answers that must
// change during a test go through actions() or the plugged array, which the doubles consult when
// called. SetupPage adds the player slot records on top of the plain page builder.
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(glyph_width)
SCREEN_FAKE(si_controllers_query)
SCREEN_FAKE(si_controller_errno)
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(fe_scene_close)
SCREEN_FAKE(fe_scene_parts_clear)
SCREEN_FAKE(fade_to_black_start)
SCREEN_FAKE(fade_to_black_draw)
SCREEN_FAKE(play_clock_frames)
SCREEN_FAKE(sfx_play)
SCREEN_FAKE(menu_cursor_prev)
SCREEN_FAKE(menu_cursor_next)
SCREEN_FAKE(menu_page_back)
SCREEN_FAKE(func_80091D60)
SCREEN_FAKE(fatal_error_report)
SCREEN_FAKE(profile_skill_level)
SCREEN_FAKE(debug_printf)
SCREEN_FAKE(callback)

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

// Raw layout, as the page data lays it out.
constexpr uint32_t scene = 0x801290D0;
// The engine has rules tied to these addresses, such as the idle count on the main page, so a test
// must build its page at the matching one to reach them.
constexpr uint32_t main_page = 0x800D3FF8, single_page = 0x800D5850, multi_page = 0x800D5D48;
// An address apart from the three pages above, used where the general behaviour is wanted without
// their special rules.
constexpr uint32_t other_page = 0x80400000;
// The focus is one word per controller: controller i has its own at cursor + 4 * i, so four of
// them fill the 16 bytes up to cursor_prev.
constexpr uint32_t cursor = 0x800D3D00, cursor_prev = 0x800D3D10;
// pulse, reveal and reveal_step hold floats, so they go through write_f32 and not write_u32.
constexpr uint32_t pulse = 0x800D3E24, pulse_step = 0x800D3E28, reveal = 0x800D3E2C, reveal_step = 0x800D3E30;
constexpr uint32_t leaving = 0x800D3E34, idle = 0x800D3D2C, countdown = 0x800D3E40;
constexpr uint32_t exit_request = 0x800D3CF0, page_request = 0x800D3CF8, page_request_list = 0x800D3CFC;
constexpr uint32_t entry_mask = 0x800D3D94, start_allowed = 0x800D3D34;
// Two separate button words: cyclers, buttons and B answer to pressed, while sliders and focus
// moves answer to fired, which the key repeat also writes.
constexpr uint32_t pad0 = 0x8011EF30, pressed = pad0 + 0x24, fired = pad0 + 0xAC;
constexpr uint32_t callback_at = 0x80001000;
constexpr uint32_t data_area = 0x80410000;
// Slot records are 100 bytes long, so the four-slot page has them at multi_slot0, +100, +200 and
// +300.
constexpr uint32_t single_slot = 0x800D57A4, multi_slot0 = 0x800D5AC4;
constexpr uint32_t A = 0x8000, B = 0x4000, START = 0x1000, UP = 0x0800, DOWN = 0x0400, LEFT = 0x0200, RIGHT = 0x0100;
// Element fields.
constexpr uint32_t e_text = 0x00, e_x = 0x08, e_y = 0x0C, e_red = 0x10, e_green = 0x14, e_blue = 0x18, e_alpha = 0x1C,
                   e_flags = 0x24, e_callback = 0x28, e_target = 0x2C, e_data = 0x30;

// Elements are 56 bytes apart, so element 1 starts at page + 0x38. Element 0 doubles as the page
// header, whose target word decides whether B may leave.
uint32_t el(uint32_t page, uint32_t k) { return page + 56 * k; }

// Base fixture: the constructor brings the engine to a steady, fully revealed state, and the
// helpers change one input word each. A new test needs at least page() before frame(), as page()
// also makes the page the current one.
class MenuPage : public ScreenTest {
protected:
    // Installs the doubles first, then the answers and the starting memory. Tests may override an
    // answer or a word afterwards, since nothing here runs a frame.
    MenuPage() {
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(image_draw, fake_image_draw);
        fake(text_draw, fake_text_draw);
        fake(text_width, fake_text_width);
        fake(glyph_width, fake_glyph_width);
        // char_draw has a handwritten double because its result matters: the caller uses it as the
        // x of the next character.
        fake(char_draw, char_draw_double);
        fake(si_controllers_query, fake_si_controllers_query);
        fake(si_controller_errno, fake_si_controller_errno);
        fake(wait_frame, fake_wait_frame);
        fake(fe_scene_close, fake_fe_scene_close);
        fake(fe_scene_parts_clear, fake_fe_scene_parts_clear);
        fake(fade_to_black_start, fake_fade_to_black_start);
        fake(fade_to_black_draw, fake_fade_to_black_draw);
        fake(play_clock_frames, fake_play_clock_frames);
        fake(sfx_play, fake_sfx_play);
        fake(menu_cursor_prev, fake_menu_cursor_prev);
        fake(menu_cursor_next, fake_menu_cursor_next);
        fake(menu_page_back, fake_menu_page_back);
        fake(func_80091D60, fake_func_80091D60);
        fake(fatal_error_report, fake_fatal_error_report);
        fake(profile_skill_level, fake_profile_skill_level);
        fake(debug_printf, fake_debug_printf);
        // Gives the callback double an address in emulated memory, so an element's callback word
        // can point at it like at real game code.
        portrt::set_function_at_vram(callback_at, fake_callback);
        // Answers 0 for a plugged channel and 8 for an empty one. It reads plugged at call time,
        // so a test can pull a controller between frames, and the mask keeps the index inside the
        // four entries.
        actions()["si_controller_errno"] = [this](uint8_t*, portrt::RegisterContext* ctx) -> uint32_t {
            return plugged[portrt::arg_u32(ctx, 1) & 3] ? 0u : 8u;
        };
        // One clock frame per call makes timed steps exact: with a reveal step of 0.25, a full
        // fade takes four calls of frame().
        actions()["play_clock_frames"] = [](uint8_t*, portrt::RegisterContext*) -> uint32_t { return 1; };
        write_u32(rdram(), scene + 0x114, 1);
        write_f32(rdram(), pulse, 0.5f);
        write_f32(rdram(), reveal, 1.0f);
        write_f32(rdram(), reveal_step, 0.25f);
        // The check runs once the count has reached 0, so 5 puts it off to the sixth frame, just
        // as 8 gives nine frames in the controller test.
        write_u32(rdram(), countdown, 5);  // no controller check unless a test asks
    }
    // Advances by a fixed 7 in place of a real glyph width, so the expected positions can be
    // worked out: a character at 173 puts the next at 180.
    static void char_draw_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
        record("char_draw", rdram, ctx);
        portrt::set_result(ctx, portrt::arg_u32(ctx, 2) + 7);  // the next x
    }

    // A page of `count` plain elements (no flags) and its end marker, shown.
    void page(uint32_t base, uint32_t count) {
        // Clears all 14 words of an element first, so flags, callback and data from an earlier
        // case in the same test can't leak in. A zero callback is what the missing-callback test
        // relies on.
        for (uint32_t k = 0; k < count; ++k) {
            for (uint32_t off = 0; off < 56; off += 4) write_u32(rdram(), el(base, k) + off, 0);
            write_u32(rdram(), el(base, k) + e_alpha, 160);
        }
        // The end marker is flag 0x8000 on the element after the last one; the rest of that
        // element is left as it was.
        write_u16(rdram(), el(base, count) + e_flags, 0x8000);
        // The scene's current page pointer. The focus and the reveal aren't touched, so a test
        // that rebuilds a page sets those itself where they matter.
        write_u32(rdram(), scene + 0x124, base);
    }
    // Moves the first controller only; tests for the other controllers write their cursor words
    // directly.
    void focus(uint32_t k) { write_u32(rdram(), cursor, k); }
    // The word stays set until written again, so each later frame() sees the same press. Write 0
    // before running frames that should have no input.
    void press(uint32_t buttons) { write_u32(rdram(), pressed, buttons); }
    void fire(uint32_t buttons) { write_u32(rdram(), fired, buttons); }
    void frame() { h.call(menu_page_frame, scene); }
    // Collects the third argument of each sfx_play call, in call order. An empty list means the
    // frame was silent, which is how the tests tell a refused action from an accepted one.
    std::vector<uint32_t> effects() {
        std::vector<uint32_t> v;
        for (const Call& c : calls_of("sfx_play")) v.push_back(c.a[2]);
        return v;
    }
    bool plugged[4] = {true, true, true, true};
};

// Checks both sides of the limit: 999 frames leave the count at 999 with no request, and the
// 1000th writes request 3 and sets the count back to 0.
TEST_F(MenuPage, IdleRequestOnTheThousandthMainPageFrameAndAFocusMoveRestartsTheCount) {
    page(main_page, 6);
    write_u32(rdram(), scene + 0x114, 0);  // the count runs whether or not the page is shown
    for (int i = 0; i < 999; ++i) frame();
    EXPECT_EQ(read_u8(rdram(), exit_request), 0u);
    EXPECT_EQ(read_u32(rdram(), idle), 999u);
    frame();
    EXPECT_EQ(read_u8(rdram(), exit_request), 3u);
    EXPECT_EQ(read_u32(rdram(), idle), 0u);

    write_u8(rdram(), exit_request, 0);
    write_u32(rdram(), scene + 0x114, 1);
    for (int i = 0; i < 500; ++i) frame();
    // The double names element 2 as the next stop; the engine has to store that answer in the
    // cursor word itself.
    actions()["menu_cursor_next"] = [](uint8_t*, portrt::RegisterContext*) -> uint32_t { return 2; };
    fire(DOWN);
    frame();
    EXPECT_EQ(read_u32(rdram(), idle), 0u);
    EXPECT_EQ(read_u32(rdram(), cursor), 2u);
    // Without this release, DOWN would go on firing and restart the count on every frame, and the
    // 999 frames below would prove nothing.
    fire(0);
    for (int i = 0; i < 999; ++i) frame();
    EXPECT_EQ(read_u8(rdram(), exit_request), 0u);

    // Another page clears the count and the main-page byte.
    page(other_page, 2);
    frame();
    EXPECT_EQ(read_u32(rdram(), idle), 0u);
    EXPECT_EQ(read_u8(rdram(), 0x800D3D30), 0u);
}

// The choice index wraps at both ends of a set of three: LEFT from 0 gives 2 and RIGHT from 2
// gives 0. The callback gets the set's address and the bits of the reveal, where a slider passes
// 0.
TEST_F(MenuPage, CyclerStepsAndWrapsAndCallsBackWithTheReveal) {
    struct Case {
        uint8_t from;
        uint32_t button;
        uint8_t to;
    };
    const Case cases[] = {{0, LEFT, 2}, {2, RIGHT, 0}, {1, LEFT, 0}, {1, RIGHT, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " button " << c.button);
        calls().clear();
        page(other_page, 3);
        const uint32_t set = data_area;
        // A cycler's data: the number of choices in byte 0, pointers to the choice records and to
        // their kinds at 4 and 8, and the current index in byte 0x0C.
        write_u8(rdram(), set + 0x00, 3);
        write_u32(rdram(), set + 0x04, data_area + 0x100);
        write_u32(rdram(), set + 0x08, data_area + 0x200);
        write_u8(rdram(), set + 0x0C, c.from);
        write_u16(rdram(), el(other_page, 1) + e_flags, 0x0400);
        write_u32(rdram(), el(other_page, 1) + e_callback, callback_at);
        write_u32(rdram(), el(other_page, 1) + e_data, set);
        focus(1);
        press(c.button);
        frame();
        EXPECT_EQ(read_u8(rdram(), set + 0x0C), c.to);
        ASSERT_EQ(count("callback"), 1u);
        EXPECT_EQ(calls_of("callback")[0].a[0], set);
        EXPECT_EQ(calls_of("callback")[0].a[1], std::bit_cast<uint32_t>(1.0f));
        EXPECT_EQ(effects(), std::vector<uint32_t>{1});
    }
}

// The kind word picks the drawer, 0 for text and 1 for an image. Position and colour come from the
// choice's record, but alpha comes from the element, hence 200 in the text call.
TEST_F(MenuPage, CyclerDrawsItsChoiceAsImageOrTextAndNothingPastItsCount) {
    page(other_page, 2);
    const uint32_t set = data_area, choices = data_area + 0x100, kinds = data_area + 0x200;
    write_u8(rdram(), set + 0x00, 2);
    write_u32(rdram(), set + 0x04, choices);
    write_u32(rdram(), set + 0x08, kinds);
    write_u32(rdram(), kinds + 0, 0);
    write_u32(rdram(), kinds + 4, 1);
    for (uint32_t c = 0; c < 2; ++c) {
        // Choice records are 36 bytes apart. Their positions differ by one, so the image call must
        // show 11 and 21 from record 1, not 10 and 20 from record 0.
        const uint32_t r = choices + 36 * c;
        write_u32(rdram(), r + 0x00, 0x80420000 + c);
        write_u32(rdram(), r + 0x04, 0x80430000 + c);
        write_u32(rdram(), r + 0x08, 10 + c);
        write_u32(rdram(), r + 0x0C, 20 + c);
        write_u32(rdram(), r + 0x10, 30);
        write_u32(rdram(), r + 0x14, 40);
        write_u32(rdram(), r + 0x18, 50);
    }
    write_u16(rdram(), el(other_page, 1) + e_flags, 0x0400);
    write_u32(rdram(), el(other_page, 1) + e_data, set);
    write_u32(rdram(), el(other_page, 1) + e_alpha, 200);
    // This word is handed to text_draw as its second argument, so a recognisable value shows that
    // it was read from here.
    write_u32(rdram(), 0x800D3D3C, 0x80128EB0);
    focus(0);

    write_u8(rdram(), set + 0x0C, 0);
    frame();
    ASSERT_EQ(count("text_draw"), 1u);
    const Call t = calls_of("text_draw")[0];
    EXPECT_EQ(t.a[1], 0x80128EB0u);
    EXPECT_EQ(t.a[2], 10u);
    EXPECT_EQ(t.a[3], 20u);
    EXPECT_EQ((std::vector<uint32_t>{t.stack[0], t.stack[1], t.stack[2], t.stack[3], t.stack[4]}),
              (std::vector<uint32_t>{0x80420000, 30, 40, 50, 200}));

    calls().clear();
    write_u8(rdram(), set + 0x0C, 1);
    frame();
    ASSERT_EQ(count("image_draw"), 1u);
    const Call i = calls_of("image_draw")[0];
    EXPECT_EQ(i.a[1], 0x80420001u);
    EXPECT_EQ(i.a[2], 0x80430001u);
    EXPECT_EQ(i.a[3], 11u);
    EXPECT_EQ(i.stack[0], 21u);

    calls().clear();
    // Valid indices for a count of 2 are 0 and 1. An index equal to the count must draw nothing
    // rather than read a record past the end.
    write_u8(rdram(), set + 0x0C, 2);
    frame();
    EXPECT_EQ(count("image_draw") + count("text_draw"), 0u);
}

// A slider keeps its count in byte 0 and its value at 0x3B0, so a count of 10 allows 0 to 9.
// Unlike the cycler it doesn't wrap: at a bound the value stays, with no callback and no sound.
TEST_F(MenuPage, SliderStopsAtItsBoundsAndRepeatsAfterTheDelayThenAtTheRate) {
    page(other_page, 2);
    const uint32_t slider = data_area;
    write_u8(rdram(), slider + 0x00, 10);
    write_u16(rdram(), el(other_page, 1) + e_flags, 0x1000);
    write_u32(rdram(), el(other_page, 1) + e_callback, callback_at);
    write_u32(rdram(), el(other_page, 1) + e_data, slider);
    focus(1);

    struct Case {
        uint8_t from;
        uint32_t button;
        uint8_t to;
        bool called;
    };
    const Case cases[] = {{9, RIGHT, 9, false}, {0, LEFT, 0, false}, {5, RIGHT, 6, true}, {5, LEFT, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from));
        calls().clear();
        write_u8(rdram(), slider + 0x3B0, c.from);
        fire(c.button);
        frame();
        EXPECT_EQ(read_u8(rdram(), slider + 0x3B0), c.to);
        EXPECT_EQ(count("callback"), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(calls_of("callback")[0].a[0], slider);
            EXPECT_EQ(calls_of("callback")[0].a[1], 0u);
        }
        EXPECT_EQ(effects(), c.called ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    }

    // Held D-right through the real key repeat, set up as the scene does it.
    calls().clear();
    write_u8(rdram(), slider + 0x3B0, 0);
    // A count of 25 leaves room above the few steps made in 60 frames, so the upper bound can't
    // cut the sequence short.
    write_u8(rdram(), slider + 0x00, 25);
    const uint32_t set = pad0 + 0x28;
    // The mask 0x0F00 is the four D-pad directions together (0x0800, 0x0400, 0x0200 and 0x0100);
    // 32 is the delay before the first repeat and 10 the gap between later ones.
    h.call(button_repeat_configure, set, 0x0F00u, 32u, 10u);
    std::vector<int> changes;
    uint8_t last = 0;
    for (int f = 0; f < 60; ++f) {
        // Must come before frame(): the update writes the fired word the slider reads, which takes
        // the place of fire() in this loop.
        h.call(button_repeat_update, set, RIGHT, 1u);
        frame();
        const uint8_t v = read_u8(rdram(), slider + 0x3B0);
        // Records the frame number of each change, so the differences are the delays. If the first
        // step falls on frame 0, the next come at 32, 42 and 52, all inside the 60 frames.
        if (v != last) changes.push_back(f);
        last = v;
    }
    // Stops the test here if there are too few changes, because the lines below index up to
    // changes[3].
    ASSERT_GE(changes.size(), 4u);
    EXPECT_EQ(changes[1] - changes[0], 32);
    EXPECT_EQ(changes[2] - changes[1], 10);
    EXPECT_EQ(changes[3] - changes[2], 10);
}

// Up is tried first and, once it's taken, down isn't even asked. The cursor helper gets the scene,
// the current element and the address of the previous-focus word.
TEST_F(MenuPage, UpwardMoveWinsWhenBothDirectionsFire) {
    page(other_page, 4);
    focus(2);
    actions()["menu_cursor_prev"] = [](uint8_t*, portrt::RegisterContext*) -> uint32_t { return 1; };
    fire(UP | DOWN);
    frame();
    EXPECT_EQ(count("menu_cursor_next"), 0u);
    ASSERT_EQ(count("menu_cursor_prev"), 1u);
    const Call c = calls_of("menu_cursor_prev")[0];
    EXPECT_EQ((std::vector<uint32_t>{c.a[0], c.a[1], c.a[2]}), (std::vector<uint32_t>{scene, 2, cursor_prev}));
    EXPECT_EQ(read_u32(rdram(), cursor), 1u);

    // During name entry the move is refused with its sound.
    calls().clear();
    // Both directions are still firing from the frame before, so the mask is what turns the move
    // into a refusal.
    write_u8(rdram(), entry_mask, 2);
    frame();
    EXPECT_EQ(count("menu_cursor_prev"), 0u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{3});
}

// A go element (flag 0x0010) starts a forward leave, state 2, and only publishes its target and
// data as the page request once the fade has finished. A request already pending blocks it without
// a sound.
TEST_F(MenuPage, GoLeavesForwardOnlyWithoutAPendingRequestAndRequestsItsPageWhenFaded) {
    page(other_page, 3);
    write_u16(rdram(), el(other_page, 1) + e_flags, 0x0010);
    write_u32(rdram(), el(other_page, 1) + e_target, 0x80440000);
    write_u32(rdram(), el(other_page, 1) + e_data, 0x80450000);
    focus(1);
    write_u32(rdram(), cursor_prev, 2);

    write_u32(rdram(), page_request, 0x80460000);
    press(A);
    frame();
    EXPECT_EQ(read_u32(rdram(), leaving), 0u);
    EXPECT_EQ(count("fade_to_black_start"), 0u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{});

    calls().clear();
    write_u32(rdram(), page_request, 0);
    write_f32(rdram(), reveal, 1.0f);
    // A is still held from the refused frame, so clearing the request is enough for the press to
    // count now. This frame starts the leave but takes no fade step yet.
    frame();
    EXPECT_EQ(read_u32(rdram(), leaving), 2u);
    ASSERT_EQ(count("fade_to_black_start"), 1u);
    EXPECT_EQ(calls_of("fade_to_black_start")[0].f12, 9.0f);
    EXPECT_EQ(effects(), std::vector<uint32_t>{4});

    // Four frames of 0.25 fade the elements out; the fourth completes the leave.
    press(0);
    // The reveal goes 1.0, 0.75, 0.5, 0.25 over these frames. The request must still be empty
    // here, because the outgoing page isn't gone yet.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(read_u32(rdram(), page_request), 0u);
    calls().clear();
    frame();
    // The controller calls are filtered out because this is the sixth frame, where the countdown
    // of 5 brings the check round. Of the drawing, only the black fade is left, inside its sprite
    // mode pair.
    EXPECT_EQ(names({"play_clock_frames", "si_controllers_query", "si_controller_errno"}),
              (std::vector<std::string>{"sprite_mode_begin", "fade_to_black_draw", "sprite_mode_end"}));
    EXPECT_EQ(read_u32(rdram(), page_request), 0x80440000u);
    EXPECT_EQ(read_u32(rdram(), page_request_list), 0x80450000u);
    EXPECT_EQ(read_u32(rdram(), leaving), 0u);
    EXPECT_EQ(read_u8(rdram(), 0x800D3D24), 2u);
    // Finishing the leave puts the looks back for the next visit: the header goes from the 160
    // page() gave it to 255, and the element that had the focus rests at 160.
    EXPECT_EQ(read_u32(rdram(), el(other_page, 0) + e_alpha), 255u);
    EXPECT_EQ(read_u32(rdram(), el(other_page, 1) + e_alpha), 160u);
    EXPECT_EQ(read_u32(rdram(), el(other_page, 2) + e_alpha), 160u);
}

TEST_F(MenuPage, BLeavesBackWhereTheHeaderAllowsIt) {
    page(other_page, 3);
    focus(1);
    press(B);
    frame();
    EXPECT_EQ(read_u32(rdram(), leaving), 0u);
    // A nonzero target in element 0 allows leaving by B. The press is still held, so the same
    // input that was ignored a frame ago now starts a back leave, state 1.
    write_u32(rdram(), el(other_page, 0) + e_target, 1);
    frame();
    EXPECT_EQ(read_u32(rdram(), leaving), 1u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{5});
    press(0);
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_EQ(count("menu_page_back"), 1u);
    EXPECT_EQ(calls_of("menu_page_back")[0].a[0], scene);
    EXPECT_EQ(read_u32(rdram(), leaving), 0u);
}

// Covers two outcomes of the check: without the first controller the scene closes, and without the
// second one element of the main page is disabled until it returns.
TEST_F(MenuPage, ControllerCheckEveryNinthFrame) {
    // No first controller: the title within nine frames, wherever the count stood.
    page(other_page, 2);
    write_u32(rdram(), countdown, 8);
    plugged[0] = false;
    int frames = 0;
    // The state is set to 4 before each frame, so a 0 afterwards was written by that frame. The
    // frames == 0 test lets the loop start whatever the state was, and the assertion keeps it from
    // running on for ever.
    while (read_u8(rdram(), screen_flow::screen_state) != 0 || frames == 0) {
        write_u8(rdram(), screen_flow::screen_state, 4);
        calls().clear();
        frame();
        ++frames;
        if (count("fe_scene_close") != 0) break;
        ASSERT_LT(frames, 10);
    }
    EXPECT_EQ(frames, 9);
    // The log was cleared before the last frame, so this is that frame alone: it waits a frame,
    // closes the scene and returns before reading the clock or drawing.
    EXPECT_EQ(names({"si_controller_errno"}),
              (std::vector<std::string>{"si_controllers_query", "wait_frame", "fe_scene_close"}));
    EXPECT_EQ(read_u8(rdram(), screen_flow::screen_state), 0u);
    EXPECT_EQ(read_u8(rdram(), screen_flow::frame_clear_flag), 1u);

    // No second controller on the main page: element 4 disabled, the focus off it.
    plugged[0] = true;
    plugged[1] = false;
    page(main_page, 6);
    focus(4);
    // A count of 0 makes the check due on the very next frame.
    write_u32(rdram(), countdown, 0);
    write_u32(rdram(), scene + 0x114, 0);
    frame();  // the first main-page frame sets the main-page byte
    write_u32(rdram(), countdown, 0);
    frame();
    // This is the flag word of element 4: 0x800D3FF8 + 4 * 56 + 0x24 = 0x800D40FC. 0x59 is the
    // enabled value 0x51 with the disabled bit 0x0008 added, and the alpha drops to 100 with it.
    EXPECT_EQ(read_u16(rdram(), 0x800D40FC), 0x59u);
    EXPECT_EQ(read_u32(rdram(), 0x800D40F4), 100u);
    EXPECT_EQ(read_u32(rdram(), cursor), 3u);
    EXPECT_EQ(read_u32(rdram(), cursor_prev), 4u);
    plugged[1] = true;
    write_u32(rdram(), countdown, 0);
    frame();
    EXPECT_EQ(read_u16(rdram(), 0x800D40FC), 0x51u);
    EXPECT_EQ(read_u32(rdram(), 0x800D40F4), 160u);
}

// Flags 0x0804 join the live bit 0x0800 with the button bit 0x0004, so one frame calls the same
// function twice. The second argument tells them apart: the bits of the reveal for the live call,
// 0 for the button press.
TEST_F(MenuPage, LiveCallbackRunsBeforeTheButtonOfTheSameFrame) {
    page(other_page, 2);
    write_u16(rdram(), el(other_page, 1) + e_flags, 0x0804);
    write_u32(rdram(), el(other_page, 1) + e_callback, callback_at);
    write_u32(rdram(), el(other_page, 1) + e_data, 0x80470000);
    focus(1);
    write_f32(rdram(), reveal, 1.0f);
    press(A);
    frame();
    const auto cb = calls_of("callback");
    ASSERT_EQ(cb.size(), 2u);
    EXPECT_EQ(cb[0].a[0], 0x80470000u);
    EXPECT_EQ(cb[0].a[1], std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(cb[1].a[0], 0x80470000u);
    EXPECT_EQ(cb[1].a[1], 0u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{2});
}

// page() leaves the callback word at 0, and acting on such an element must report an error instead
// of calling address 0. The main page has its own pair of texts for a button, and each slider
// direction has another.
TEST_F(MenuPage, MissingCallbackEndsTheGameWithItsMessage) {
    struct Case {
        const char* what;
        uint32_t page;
        uint16_t flags;
        uint32_t pressed, fired;
        uint8_t value;
        uint32_t message, detail;
    };
    const Case cases[] = {
        {"main-page button", main_page, 0x0004, A, 0, 0, 0x800E026C, 0x800E0284},
        {"button", other_page, 0x0004, START, 0, 0, 0x800E0290, 0x800E02A8},
        {"slider down", other_page, 0x1000, 0, LEFT, 3, 0x800E0224, 0x800E023C},
        {"slider up", other_page, 0x1000, 0, RIGHT, 3, 0x800E0248, 0x800E0260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls().clear();
        page(c.page, 6);
        write_u16(rdram(), el(c.page, 1) + e_flags, c.flags);
        write_u32(rdram(), el(c.page, 1) + e_data, data_area);
        write_u8(rdram(), data_area, 10);
        // The value 3 out of 10 lies away from both bounds. At a bound the slider wouldn't step,
        // and the missing callback would go unnoticed.
        write_u8(rdram(), data_area + 0x3B0, c.value);
        focus(1);
        press(c.pressed);
        fire(c.fired);
        frame();
        ASSERT_EQ(count("fatal_error_report"), 1u);
        EXPECT_EQ(calls_of("fatal_error_report")[0].a[0], c.message);
        EXPECT_EQ(calls_of("fatal_error_report")[0].a[1], c.detail);
    }
    // Start on a main-page button does nothing.
    calls().clear();
    page(main_page, 6);
    write_u16(rdram(), el(main_page, 1) + e_flags, 0x0004);
    focus(1);
    // START stands in for A on other pages, as the second case shows, but not here: the callback
    // is still missing and yet no error is reported.
    press(START);
    fire(0);
    frame();
    EXPECT_EQ(count("fatal_error_report"), 0u);
}

// Each flag prints its own text and each dump ends with one closing text at 0x800E0360. The table
// is in ascending bit order, which is also the order expected when many flags are set.
TEST_F(MenuPage, FlagDumpNamesEverySetFlagInOrder) {
    const std::pair<uint32_t, uint32_t> table[] = {
        {0x0001, 0x800E02B4}, {0x0002, 0x800E02C0}, {0x0004, 0x800E02CC}, {0x0008, 0x800E02D8},
        {0x0010, 0x800E02E4}, {0x0020, 0x800E02F0}, {0x0040, 0x800E02FC}, {0x0080, 0x800E0308},
        {0x0100, 0x800E0314}, {0x0200, 0x800E0320}, {0x0400, 0x800E0330}, {0x0800, 0x800E033C},
        {0x1000, 0x800E0348}, {0x8000, 0x800E0354},
    };
    std::vector<uint32_t> all;
    for (const auto& [flag, text] : table) {
        calls().clear();
        h.call(menu_flags_dump, flag);
        std::vector<uint32_t> seen;
        for (const Call& c : calls_of("debug_printf")) seen.push_back(c.a[0]);
        EXPECT_EQ(seen, (std::vector<uint32_t>{text, 0x800E0360})) << std::hex << flag;
        all.push_back(text);
    }
    all.push_back(0x800E0360);
    calls().clear();
    // 0x9FFF is 0xFFFF without 0x2000 and 0x4000, the two bits that have no entry in the table.
    h.call(menu_flags_dump, 0xFFFF9FFFu);  // the high half is not a flag word
    std::vector<uint32_t> seen;
    for (const Call& c : calls_of("debug_printf")) seen.push_back(c.a[0]);
    EXPECT_EQ(seen, all);
}

// ---- the player-setup pages ------------------------------------------------

class SetupPage : public MenuPage {
protected:
    // The four-slot page: slots at elements 3-6, confirm at 9.
    void multi() {
        // Ten elements put the confirm element, number 9, last before the end marker. Each slot
        // element gets its own record, 100 bytes after the one before.
        page(multi_page, 10);
        for (uint32_t i = 0; i < 4; ++i) slot(el(multi_page, 3 + i), multi_slot0 + 100 * i);
    }
    void single() {
        page(single_page, 7);
        slot(el(single_page, 1), single_slot);
    }
    // Marks an element as a slot with flag 0x0200 and links it to a cleared record. Call it after
    // page(), which would wipe the flag and the data word again.
    void slot(uint32_t element, uint32_t record) {
        write_u16(rdram(), element + e_flags, 0x0200);
        write_u32(rdram(), element + e_data, record);
        for (uint32_t off = 0; off < 100; off += 4) write_u32(rdram(), record + off, 0);
        // 0xFF means no colour chosen. It has to be written after the clearing loop, since 0 is a
        // real colour, red.
        write_u8(rdram(), record + 0x5C, 0xFF);
        write_u32(rdram(), record + 0x0C, 40);
        write_u32(rdram(), record + 0x10, 60);
    }
};

TEST_F(SetupPage, FourthSlotIsServedOnlyWhileChannelTwoAnswers) {
    multi();
    write_u8(rdram(), multi_slot0 + 300 + 0x60, 0xFD);
    // Controller 3 stands on element 6, its own slot, and the other three on element 1, which
    // isn't a slot on this page. Any slot call must therefore come from the fourth.
    for (uint32_t i = 0; i < 4; ++i) write_u32(rdram(), cursor + 4 * i, i == 3 ? 6 : 1);
    // Channel 3 stays plugged throughout, so the change between the two frames comes from channel
    // 2 alone.
    plugged[2] = false;
    frame();
    EXPECT_EQ(count("func_80091D60"), 0u);
    plugged[2] = true;
    frame();
    ASSERT_EQ(count("func_80091D60"), 1u);
    const Call c = calls_of("func_80091D60")[0];
    EXPECT_EQ((std::vector<uint32_t>{c.a[0], c.a[1], c.a[2], c.a[3]}),
              (std::vector<uint32_t>{multi_slot0 + 300, scene, 3, std::bit_cast<uint32_t>(0.5f)}));
}

// The stored level counts from 0 and is shown from 1: 8 gives "9", 9 gives "10" and 29 gives "30".
// The second digit's x is whatever char_draw returned, 173 + 7 = 180.
TEST_F(SetupPage, SkillLevelIsDrawnPlusOneInOneOrTwoDigits) {
    struct Case {
        uint32_t skill;
        std::vector<uint32_t> chars, xs;
    };
    const Case cases[] = {{8, {'9'}, {173}}, {9, {'1', '0'}, {173, 180}}, {29, {'3', '0'}, {173, 180}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        calls().clear();
        multi();
        const uint32_t node = data_area, profile = data_area + 0x100;
        // The level is reached in two steps: the slot record points to a node, and the node points
        // to the profile. The other three slots keep a null node, so the characters seen belong to
        // this slot.
        write_u32(rdram(), multi_slot0 + 0x08, node);
        write_u8(rdram(), node + 0x0B, 0x0C);
        write_u32(rdram(), node + 0x0C, profile);
        actions()["profile_skill_level"] = [&c](uint8_t*, portrt::RegisterContext*) { return c.skill; };
        focus(1);
        frame();
        std::vector<uint32_t> chars, xs;
        for (const Call& d : calls_of("char_draw")) {
            chars.push_back(d.stack[0]);
            xs.push_back(d.a[2]);
            EXPECT_EQ(d.a[3], 68u);
            EXPECT_EQ(d.stack[3], 0u);    // blue
            EXPECT_EQ(d.stack[4], 255u);  // alpha at full reveal
        }
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(xs, c.xs);
        ASSERT_EQ(calls_of("profile_skill_level").size(), 1u);
        EXPECT_EQ(calls_of("profile_skill_level")[0].a[0], profile);
    }
}

// START acts from anywhere on the page by running the confirm element's callback, here with the
// focus on element 2. When start_allowed is 0 the press is silent, the slot stays confirmed and
// the confirm element is disabled at alpha 0.
TEST_F(SetupPage, StartConfirmsOnlyWhenThePageMayBeConfirmed) {
    single();
    write_u32(rdram(), el(single_page, 6) + e_callback, callback_at);
    write_u32(rdram(), el(single_page, 6) + e_data, 0x80480000);
    write_u8(rdram(), single_slot + 0x61, 1);
    focus(2);
    press(START);
    write_u8(rdram(), start_allowed, 0);
    frame();
    EXPECT_EQ(count("callback"), 0u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{});
    EXPECT_EQ(read_u8(rdram(), single_slot + 0x61), 1u);
    EXPECT_NE(read_u16(rdram(), el(single_page, 6) + e_flags) & 0x0008, 0u);
    EXPECT_EQ(read_u32(rdram(), el(single_page, 6) + e_alpha), 0u);

    calls().clear();
    write_u8(rdram(), start_allowed, 1);
    frame();
    ASSERT_EQ(count("callback"), 1u);
    EXPECT_EQ(calls_of("callback")[0].a[0], 0x80480000u);
    EXPECT_EQ(calls_of("callback")[0].a[1], 0u);
    EXPECT_EQ(effects(), std::vector<uint32_t>{4});
    // The frame still closes its sprite mode after the callback has run, so an early return on
    // this path would show up here.
    EXPECT_EQ(count("sprite_mode_end"), 1u);
    // Confirming clears the slot's confirmed flag, and the element that had the focus goes back to
    // its resting alpha.
    EXPECT_EQ(read_u8(rdram(), single_slot + 0x61), 0u);
    EXPECT_EQ(read_u32(rdram(), el(single_page, 2) + e_alpha), 160u);
}

TEST_F(SetupPage, ConfirmElementTakesTheRestingLookOnceThePageIsReady) {
    struct Case {
        const char* what;
        bool four_slots;
        uint32_t focus_after;  // the first controller's focus once ready
        // The element's red, green, blue and alpha words once ready.
        uint32_t r, g, b, a;
    };
    // An unfocused element rests as the cursor leaves it: white at alpha 160.
    const Case cases[] = {
        {"one slot", false, 2, 255, 255, 255, 160},
        {"four slots", true, 7, 255, 255, 255, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls().clear();
        if (c.four_slots) {
            multi();
        } else {
            single();
        }
        const uint32_t base = c.four_slots ? multi_page : single_page;
        const uint32_t confirm = el(base, c.four_slots ? 9 : 6);
        write_u16(rdram(), confirm + e_flags, 0x0002);  // an image, so its draw shows its look
        write_u32(rdram(), confirm + e_text, 0x80490000);
        write_u32(rdram(), confirm + e_red, 255);
        write_u32(rdram(), confirm + e_green, 255);
        write_u32(rdram(), confirm + e_blue, 255);
        // A name not picked yet: the slot code has the focus.
        focus(c.four_slots ? 3 : 1);
        write_u8(rdram(), start_allowed, 0);
        frame();
        EXPECT_EQ((std::vector<uint32_t>{read_u32(rdram(), confirm + e_red), read_u32(rdram(), confirm + e_green),
                                         read_u32(rdram(), confirm + e_blue), read_u32(rdram(), confirm + e_alpha)}),
                  (std::vector<uint32_t>{0, 0, 0, 0}));
        // The disabled bit is added and the image bit kept, so the element can be enabled again
        // without losing its kind.
        EXPECT_EQ(read_u16(rdram(), confirm + e_flags), 0x0002 | 0x0008);

        // The name is picked: the slot code moves the focus on and the page is ready.
        focus(c.focus_after);
        write_u8(rdram(), start_allowed, 1);
        calls().clear();
        frame();
        EXPECT_EQ((std::vector<uint32_t>{read_u32(rdram(), confirm + e_red), read_u32(rdram(), confirm + e_green),
                                         read_u32(rdram(), confirm + e_blue), read_u32(rdram(), confirm + e_alpha)}),
                  (std::vector<uint32_t>{c.r, c.g, c.b, c.a}));
        EXPECT_EQ(read_u16(rdram(), confirm + e_flags), 0x0002) << "enabled";
        std::vector<Call> drawn;
        for (const Call& d : calls_of("image_draw")) {
            // Picks out the confirm element by its image address, so draws from other elements
            // don't count.
            if (d.a[1] == 0x80490000) drawn.push_back(d);
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].stack[4], 160u) << "drawn at the resting alpha, at full reveal";
    }
}

// Elements 4 to 6 are the other players' slots, so DOWN from 3 goes straight to 7 and UP from 7
// returns to 3. The jump bypasses the cursor helpers, which is why neither may be called.
TEST_F(SetupPage, DownFromTheFirstSlotJumpsToElementSevenAndBack) {
    multi();
    focus(3);
    fire(DOWN);
    frame();
    EXPECT_EQ(read_u32(rdram(), cursor), 3u) << "a focused slot takes no page input";

    // From a non-slot element 3 (the slot code moved the focus there as a plain element).
    write_u16(rdram(), el(multi_page, 3) + e_flags, 0);
    // DOWN is still firing from the frame before; what has changed is that element 3 no longer
    // carries the slot flag, so the page takes the input.
    frame();
    EXPECT_EQ(read_u32(rdram(), cursor), 7u);
    EXPECT_EQ(count("menu_cursor_next"), 0u);
    EXPECT_EQ(read_u32(rdram(), el(multi_page, 3) + e_red), 255u);
    EXPECT_EQ(read_u32(rdram(), el(multi_page, 3) + e_alpha), 160u);
    fire(UP);
    frame();
    EXPECT_EQ(read_u32(rdram(), cursor), 3u);
    EXPECT_EQ(count("menu_cursor_prev"), 0u);
}

// The colour index picks the channels: 0 red, 1 green, 2 blue, 3 red and green. These follow the
// pulse, and 0.5 * 255 = 127.5 is cut to 127, alpha included. Without a colour the slot is plain
// white at 255.
TEST_F(SetupPage, EachControllerSeesItsSlotInItsColour) {
    struct Case {
        uint8_t colour;
        uint32_t r, g, b, a;
    };
    // P = 0.5 x 255 truncated.
    const Case cases[] = {{0, 127, 0, 0, 127}, {1, 0, 127, 0, 127}, {2, 0, 0, 127, 127}, {3, 127, 127, 0, 127},
                          {0xFF, 255, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colour));
        multi();
        const uint32_t controller = c.colour == 0xFF ? 1 : c.colour;
        write_u32(rdram(), cursor + 4 * controller, 3 + controller);
        write_u8(rdram(), multi_slot0 + 100 * controller + 0x5C, c.colour);
        frame();
        const uint32_t e = el(multi_page, 3 + controller);
        EXPECT_EQ((std::vector<uint32_t>{read_u32(rdram(), e + e_red), read_u32(rdram(), e + e_green),
                                         read_u32(rdram(), e + e_blue), read_u32(rdram(), e + e_alpha)}),
                  (std::vector<uint32_t>{c.r, c.g, c.b, c.a}));
        // Takes this controller's focus off its slot, so the next case doesn't also have this one
        // lit.
        write_u32(rdram(), cursor + 4 * controller, 0);
    }
}

// The grid is 15 characters wide and 3 rows high, 45 in all, so index 17 is 1 * 15 + 2. With 18
// per column and 23 per row, the cursor belongs at x 95 and y 169.
TEST_F(SetupPage, NameEntryCursorStandsAtTheWidgetsGridIndex) {
    multi();
    // The cursor's image is read from this word; giving it a known address lets the loop below
    // find its draw among the others.
    write_u32(rdram(), 0x8012901C, 0x80490000);
    write_u8(rdram(), multi_slot0 + 0x5C, 0);
    write_u8(rdram(), multi_slot0 + 0x05, 17);  // column 2, row 1
    write_u8(rdram(), multi_slot0 + 0x61, 3);   // the confirmed flag, not a position
    write_u8(rdram(), entry_mask, 1);
    focus(3);
    frame();
    std::vector<Call> cursors;
    for (const Call& c : calls_of("image_draw")) {
        if (c.a[1] == 0x80490000) cursors.push_back(c);
    }
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].a[3], 2u * 18 + 59);
    EXPECT_EQ(cursors[0].stack[0], 1u * 23 + 0x98 - 6);
    // The grid: 45 characters per slot element, white.
    EXPECT_EQ(count("char_draw"), 4u * 45);
}

// The header allows leaving here, so B would start a back leave if the slot weren't confirmed.
// Instead the confirmation and the colour bytes go to 0, and the focus returns from 5 to 3 with 5
// kept as the previous one.
TEST_F(SetupPage, BCancelsAConfirmedSlotInsteadOfLeaving) {
    single();
    write_u32(rdram(), el(single_page, 0) + e_target, 1);
    write_u8(rdram(), single_slot + 0x61, 1);
    write_u8(rdram(), single_slot + 0x5C, 2);
    write_u8(rdram(), single_slot + 0x5D, 1);
    focus(5);
    press(B);
    frame();
    EXPECT_EQ(read_u32(rdram(), leaving), 0u);
    EXPECT_EQ(read_u8(rdram(), single_slot + 0x61), 0u);
    EXPECT_EQ(read_u8(rdram(), single_slot + 0x5C), 0u);
    EXPECT_EQ(read_u8(rdram(), single_slot + 0x5D), 0u);
    EXPECT_EQ(read_u32(rdram(), cursor), 3u);
    EXPECT_EQ(read_u32(rdram(), cursor_prev), 5u);
}

}  // namespace
