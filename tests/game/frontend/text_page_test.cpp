// The scrolling text page and its lines over recording doubles for the fonts,
// the backdrop and the drawing, with the records checked as raw words at
// their offsets; and the fading image's level arithmetic and drawing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/boot.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/menu_screen.hpp"
#include "game/text_page.hpp"
#include "screen_fixture.hpp"

// Runs the scrolling text page, its lines and the fading image in simulated memory and compares
// the resulting record words and recorded calls with tables of expected values. The page fixture
// prepares the heap, the doubles and the two font cell heights; its helpers open a page on a given
// text and run single updates. Tests then overwrite positions or indices to reach a boundary
// directly instead of scrolling there. The record and the call log persist through a test, so the
// log is cleared before a step whose calls are compared as a whole.
SCREEN_FAKE(textpage_backdrop_create)
SCREEN_FAKE(textpage_backdrop_step)
SCREEN_FAKE(textpage_backdrop_draw)
SCREEN_FAKE(textpage_backdrop_free)
SCREEN_FAKE(font_load)
SCREEN_FAKE(text_width_n)
SCREEN_FAKE(text_draw_n)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_free)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(assert_report)

namespace {

using namespace game;
using namespace screen_test;
using Names = std::vector<std::string>;
using portrt::read_s16;
using portrt::read_s32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

void write_s32(uint8_t* rdram, uint32_t at, int32_t v) { portrt::write_u32(rdram, at, static_cast<uint32_t>(v)); }
void write_s16(uint8_t* rdram, uint32_t at, int16_t v) { portrt::write_u16(rdram, at, static_cast<uint16_t>(v)); }

// The page's fields are addressed from here by raw offset, so a change in the record's layout
// shows up as a failed comparison.
constexpr uint32_t page = 0x80120248;
constexpr uint32_t text = 0x80520000;
constexpr uint32_t line = 0x80530000;
constexpr uint32_t pressed0 = 0x8011EF54;  // controller 0's newly pressed buttons

// Raw TextLine words.
struct RawLine {
    // These seven words lie in memory order, four bytes apart, which makes a record 28 bytes long.
    // The page's line array is stepped through with that same stride.
    uint32_t font, start;
    int32_t count, width, height, x, y;
    bool operator==(const RawLine&) const = default;
};
RawLine raw_line(const uint8_t* rdram, uint32_t at) {
    return {read_u32(rdram, at), read_u32(rdram, at + 4), read_s32(rdram, at + 8), read_s32(rdram, at + 0xC),
            read_s32(rdram, at + 0x10), read_s32(rdram, at + 0x14), read_s32(rdram, at + 0x18)};
}
// Plants only the height and y that scrolling and clipping depend on. Font, text, count, width and
// x keep their values, so a line made by opening a page can be moved without being rebuilt.
void write_line(uint8_t* rdram, uint32_t at, int32_t y, int32_t height) {
    write_s32(rdram, at + 0x10, height);
    write_s32(rdram, at + 0x18, y);
}

// Shared by the page, line and fade tests. A test can replace a double's action for its own rows,
// as the centring test does with the text width.
class TextPageTest : public ScreenTest {
protected:
    TextPageTest() {
        // Opening a page takes its line array from the heap, so the heap must be set up before a
        // test calls open.
        h.call(heap_init, game_heap_start, game_heap_size);
        fake(textpage_backdrop_create, fake_textpage_backdrop_create);
        fake(textpage_backdrop_step, fake_textpage_backdrop_step);
        fake(textpage_backdrop_draw, fake_textpage_backdrop_draw);
        fake(textpage_backdrop_free, fake_textpage_backdrop_free);
        fake(font_load, fake_font_load);
        fake(text_width_n, fake_text_width_n);
        fake(text_draw_n, fake_text_draw_n);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(image_free, fake_image_free);
        fake(image_draw, fake_image_draw);
        fake(assert_report, fake_assert_report);
        // Each line's width is ten pixels per byte; the fonts' cells are 14 and 18 high.
        actions()["text_width_n"] = [](uint8_t*, portrt::RegisterContext* c) { return 10 * portrt::arg_u32(c, 2); };
        // The two font records sit at 0x04 and 0x7C in the page, each with its cell height at
        // +0x76. The font loader is doubled here, so these heights are planted by hand.
        write_s16(rdram(), page + 0x04 + 0x76, 14);
        write_s16(rdram(), page + 0x7C + 0x76, 18);
    }
    // The font choices are one byte per line and must be in place before the page opens, because
    // the lines are built during that call. A list shorter than the text leaves the later bytes as
    // they were.
    void open(const std::string& s, std::vector<uint8_t> fonts = {}) {
        h.write_string(text, s);
        for (uint32_t i = 0; i < fonts.size(); ++i) write_u8(rdram(), text_page_data::line_fonts + i, fonts[i]);
        h.call(text_page_open, page, text);
    }
    uint32_t lines() { return read_u32(rdram(), page + 0xF8); }
    // Index of the first line still live. It moves up when a line leaves the top, and the page is
    // over once it has passed the last line.
    uint32_t first() { return read_u32(rdram(), page + 0xFC); }
    uint32_t last() { return read_u32(rdram(), page + 0x100); }
    // Clears the log first, so counts and names afterwards belong to this update alone. A result
    // of 1 means the page is over, 0 that it goes on.
    uint32_t update(int32_t frames) {
        calls().clear();
        return h.call(text_page_update, page, frames).v0;
    }
};

// The height is the font's cell plus 2, and x is half of 400 minus the width, rounded down: 121
// gives 279 / 2 = 139, while 401 gives -1 rather than 0. Lines start at y 300, just under the
// visible rows, and the count of 5 stops before the newline.
TEST_F(TextPageTest, LineIsCentredBelowTheScreenWithItsFontsHeight) {
    const struct {
        int32_t width;
        int16_t cell;
        int32_t x, height;
    } table[] = {{121, 14, 139, 16}, {120, 14, 140, 16}, {400, 8, 0, 10}, {401, 0, -1, 2}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.width);
        const uint32_t font = 0x80540000;
        write_s16(rdram(), font + 0x76, row.cell);
        actions()["text_width_n"] = [&](uint8_t*, portrt::RegisterContext*) { return uint32_t(row.width); };
        h.write_string(text, "Hello\nworld\n");
        h.call(text_line_init, line, text, font);
        EXPECT_EQ(raw_line(rdram(), line), (RawLine{font, text, 5, row.width, row.height, row.x, 300}));
        // The log is not cleared between rows, so the newest width call is the one that belongs to
        // this row.
        const Call w = calls_of("text_width_n").back();
        EXPECT_EQ((std::vector<uint32_t>{w.a[0], w.a[1], w.a[2]}), (std::vector<uint32_t>{font, text, 5}));
    }
}

// The result depends on the bottom edge, y plus height: 2 when it drops below 300, 1 when it drops
// below 0, otherwise 0. A long step counts as a crossing too: from y 10 with height 20, moving 40
// pixels takes the bottom from 30 to -10 and returns 1.
TEST_F(TextPageTest, ScrollReportsLeavingTheTopOrClearingTheBottom) {
    const struct {
        int32_t y, height, pixels;
        uint32_t result;
        int32_t y_after;
    } table[] = {
        {280, 20, 1, 2, 279},   // bottom 300 -> 299: the next line may start
        {281, 20, 1, 0, 280},   // bottom 301 -> 300: still below
        {300, 16, 1, 0, 299},   // a new line starts to move at once
        {100, 20, 1, 0, 99},    // on screen
        {-19, 20, 1, 0, -20},   // bottom 1 -> 0: still shown
        {-20, 20, 1, 1, -21},   // bottom 0 -> -1: gone
        {-21, 20, 1, 0, -21},   // already gone: untouched
        {10, 20, 40, 1, -30},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.y);
        write_line(rdram(), line, row.y, row.height);
        EXPECT_EQ(h.call(text_line_scroll, line, row.pixels).v0, row.result);
        EXPECT_EQ(read_s32(rdram(), line + 0x18), row.y_after);
    }
}

// A 16-pixel line is drawn from y 299 down to -16. At -16 its bottom is exactly 0, which scrolling
// also still treats as shown, so both routines agree on when a line is gone.
TEST_F(TextPageTest, LineDrawsOnlyWhileAnyRowIsOnScreen) {
    const struct {
        int32_t y;
        bool drawn;
    } table[] = {{300, false}, {299, true}, {0, true}, {-16, true}, {-17, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.y);
        calls().clear();
        // The record is planted word by word because no init call runs here; 7 and 33 are simply
        // values that can be recognised among the draw arguments.
        write_u32(rdram(), line, 0x80540000);
        write_u32(rdram(), line + 4, text);
        write_s32(rdram(), line + 8, 7);
        write_s32(rdram(), line + 0x14, 33);
        write_line(rdram(), line, row.y, 16);
        h.call(text_line_draw, line);
        // An assertion that ends the test is needed here, since the code below takes the first
        // recorded draw and there must be one.
        ASSERT_EQ(count("text_draw_n"), row.drawn ? 1u : 0u);
        if (!row.drawn) continue;
        const Call d = calls_of("text_draw_n")[0];
        // The first four arguments arrive in registers and the other five on the stack. The fourth
        // is the address of the display-list pointer variable, not the pointer's value.
        EXPECT_EQ((std::vector<uint32_t>{d.a[0], d.a[1], d.a[2], d.a[3], d.stack[0], d.stack[1], d.stack[2],
                                         d.stack[3], d.stack[4]}),
                  (std::vector<uint32_t>{0x80540000, text, 7, frame_state::frame_dl_write_ptr, 33,
                                         static_cast<uint32_t>(row.y), 255, 255, 255}));
    }
}

TEST_F(TextPageTest, OpenSplitsTheTextIntoLinesWithTheirFonts) {
    open("Ab\nCdef\n\nG\n", {0, 1, 0, 1});
    // Both fonts load before any line is measured, because building a line reads its font's cell
    // height. The width is then asked for once per line, the empty one included.
    EXPECT_EQ(names(), (Names{"textpage_backdrop_create", "font_load", "font_load", "text_width_n", "text_width_n",
                              "text_width_n", "text_width_n"}));
    EXPECT_EQ(calls_of("textpage_backdrop_create")[0].a[0], page + 0x104);
    EXPECT_EQ(calls_of("font_load")[0].a[0], page + 0x04);
    EXPECT_EQ(calls_of("font_load")[0].a[1], 9u);
    EXPECT_EQ(calls_of("font_load")[1].a[0], page + 0x7C);
    EXPECT_EQ(calls_of("font_load")[1].a[1], 8u);
    EXPECT_EQ(read_u32(rdram(), page + 0xF4), 4u);
    const uint32_t a = lines();
    // A heap block has a 16-byte header in front of its data, with the block's size in the
    // header's second word.
    EXPECT_EQ(read_u32(rdram(), a - 16 + 4), 112u);  // 4 x 28 bytes on the heap
    const uint32_t f0 = page + 4, f1 = page + 0x7C;
    // The lines start at text offsets 0, 3, 8 and 9, each one past the previous newline. The third
    // is empty, yet it keeps a record with count 0, width 0 and x 200, so blank lines still take
    // up height while scrolling.
    EXPECT_EQ(raw_line(rdram(), a), (RawLine{f0, text, 2, 20, 16, 190, 300}));
    EXPECT_EQ(raw_line(rdram(), a + 28), (RawLine{f1, text + 3, 4, 40, 20, 180, 300}));
    EXPECT_EQ(raw_line(rdram(), a + 56), (RawLine{f0, text + 8, 0, 0, 16, 200, 300}));
    EXPECT_EQ(raw_line(rdram(), a + 84), (RawLine{f1, text + 9, 1, 10, 20, 195, 300}));
    EXPECT_EQ(read_u8(rdram(), page), 1u);
    EXPECT_EQ(read_u8(rdram(), page + 1), 0u);
    EXPECT_EQ(first(), 0u);
    EXPECT_EQ(last(), 0u);
}

// Mended: the line walk stops at the terminator and never fills more
// records than the text has newlines.
TEST_F(TextPageTest, OpenFillsNoRecordPastTheNewlineCount) {
    // The text has one newline and therefore one record. The trailing "two" has no newline after
    // it, so it is neither measured nor stored.
    open("one\ntwo", {0, 0, 0});
    EXPECT_EQ(read_u32(rdram(), page + 0xF4), 1u);
    EXPECT_EQ(count("text_width_n"), 1u);
    const uint32_t a = lines();
    EXPECT_EQ(read_u32(rdram(), a + 4), text);
}

TEST_F(TextPageTest, LinesEnterOneAfterAnotherAndThePageEndsWhenTheLastLeaves) {
    open("a\nb\n", {0, 0});
    const uint32_t a = lines();
    write_line(rdram(), a, 281, 20);
    // Two frames: bottom 301 -> 300 (nothing), then 300 -> 299, which brings
    // line 1 in and moves it in the same pass.
    EXPECT_EQ(update(2), 0u);
    EXPECT_EQ(last(), 1u);
    EXPECT_EQ(read_s32(rdram(), a + 0x18), 279);
    EXPECT_EQ(read_s32(rdram(), a + 28 + 0x18), 299);
    // The last line coming to 299 adds nothing past the end.
    write_line(rdram(), a + 28, 285, 16);
    EXPECT_EQ(update(1), 0u);
    EXPECT_EQ(last(), 1u);
    // Line 0 leaves the top, then line 1: the page is over.
    write_line(rdram(), a, -20, 20);
    write_line(rdram(), a + 28, -15, 16);
    EXPECT_EQ(update(1), 0u);
    EXPECT_EQ(first(), 1u);
    EXPECT_EQ(update(1), 1u);
    EXPECT_EQ(first(), 2u);
}

// The backdrop gets frames + 1 steps, so it moves even when no frame has passed. The rows share
// one page, so y carries over: 299 less 3 is 296. A count of -2 passes -1 to the backdrop and
// leaves the line where it was.
TEST_F(TextPageTest, UpdateStepsTheBackdropOnceMoreThanTheFrames) {
    open("a\n", {0});
    const struct {
        int32_t frames;
        uint32_t step;
        int32_t y;
    } table[] = {{0, 1, 300}, {1, 2, 299}, {3, 4, 296}, {-2, 0xFFFFFFFF, 296}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.frames);
        EXPECT_EQ(update(row.frames), 0u);
        ASSERT_EQ(count("textpage_backdrop_step"), 1u);
        EXPECT_EQ(calls_of("textpage_backdrop_step")[0].a[0], page + 0x104);
        EXPECT_EQ(calls_of("textpage_backdrop_step")[0].a[1], row.step);
        EXPECT_EQ(read_s32(rdram(), lines() + 0x18), row.y);
    }
}

TEST_F(TextPageTest, AOnControllerZeroEndsThePageAndStopsTheDrawing) {
    open("a\n", {0});
    // The word 184 bytes further on belongs to the next controller. Its A bit is set while
    // controller 0 holds only 0x4000, and the page must keep running.
    write_u32(rdram(), pressed0 + 184, 0x8000);  // controller 1 does not count
    write_u32(rdram(), pressed0, 0x4000);
    EXPECT_EQ(update(1), 0u);
    calls().clear();
    h.call(text_page_draw, page);
    EXPECT_EQ(names(), (Names{"textpage_backdrop_draw", "sprite_mode_begin", "text_draw_n", "sprite_mode_end"}));
    EXPECT_EQ(calls_of("sprite_mode_begin")[0].a[0], frame_state::frame_dl_write_ptr);

    // 0xC000 is the A bit 0x8000 together with 0x4000, which shows that the bit is tested and not
    // the whole word. The update returns before stepping the backdrop or scrolling, so y stays at
    // 299.
    write_u32(rdram(), pressed0, 0xC000);
    EXPECT_EQ(update(1), 1u);
    EXPECT_EQ(names(), Names{});
    EXPECT_EQ(read_u8(rdram(), page + 1), 1u);
    EXPECT_EQ(read_s32(rdram(), lines() + 0x18), 299);
    calls().clear();
    h.call(text_page_draw, page);
    EXPECT_EQ(names(), Names{});
}

TEST_F(TextPageTest, DrawDrawsTheLiveLinesOnly) {
    open("a\nb\nc\nd\n", {0, 0, 0, 0});
    write_u32(rdram(), page + 0xFC, 1);
    write_u32(rdram(), page + 0x100, 2);
    for (uint32_t i = 0; i < 4; ++i) write_line(rdram(), lines() + 28 * i, 100, 16);
    calls().clear();
    h.call(text_page_draw, page);
    const auto draws = calls_of("text_draw_n");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a[1], text + 2);
    EXPECT_EQ(draws[1].a[1], text + 4);
}

TEST_F(TextPageTest, CloseReleasesEverythingAndInactivePagesReport) {
    open("a\nb\n", {0, 0});
    const uint32_t free_before = h.call(heap_free_total).v0;
    calls().clear();
    h.call(text_page_close, page);
    // The second font is released before the first, and the backdrop last.
    EXPECT_EQ(names(), (Names{"image_free", "image_free", "textpage_backdrop_free"}));
    EXPECT_EQ(calls_of("image_free")[0].a[0], page + 0x7C);
    EXPECT_EQ(calls_of("image_free")[1].a[0], page + 0x04);
    EXPECT_EQ(calls_of("textpage_backdrop_free")[0].a[0], page + 0x104);
    // The font and backdrop releases are doubles that free nothing, so the growth in free memory
    // comes from the line array.
    EXPECT_GT(h.call(heap_free_total).v0, free_before);
    EXPECT_EQ(read_u8(rdram(), page), 0u);

    // The page is closed by now. Each operation must make just the report, with its own expression
    // and file addresses and line number, and do no other recorded work.
    const struct {
        portrt::GuestFunction* op;
        uint32_t expr, file, line;
    } table[] = {{text_page_update, 0x800DE9B4, 0x800DE9CC, 452},
                 {text_page_draw, 0x800DE9DC, 0x800DE9F4, 502},
                 {text_page_close, 0x800DE96C, 0x800DE984, 416}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.line);
        calls().clear();
        h.call(row.op, page, 1u);
        EXPECT_EQ(names(), Names{"assert_report"});
        const Call c = calls_of("assert_report")[0];
        EXPECT_EQ((std::vector<uint32_t>{c.a[0], c.a[1], c.a[2]}), (std::vector<uint32_t>{row.expr, row.file, row.line}));
    }
}

// Mended: an empty text has no line to scroll; the page is over at once and
// draws none.
TEST_F(TextPageTest, EmptyTextEndsAtOnce) {
    open("", {});
    EXPECT_EQ(read_u32(rdram(), page + 0xF4), 0u);
    EXPECT_EQ(count("text_width_n"), 0u);
    // With no lines the page ends on its first update, without waiting for a button. Drawing and
    // closing it must still work with zero records.
    EXPECT_EQ(update(1), 1u);
    calls().clear();
    h.call(text_page_draw, page);
    EXPECT_EQ(count("text_draw_n"), 0u);
    h.call(text_page_close, page);
    EXPECT_EQ(read_u8(rdram(), page), 0u);
}

constexpr uint32_t fade = 0x80530100;

// The position word packs two signed halves, x in the upper and y in the lower: 0x0064FFF6 is x
// 100 and y -10.
struct RawFade {
    uint32_t image, position;
    int32_t level, step;
    bool operator==(const RawFade&) const = default;
};
RawFade raw_fade(const uint8_t* rdram) {
    return {read_u32(rdram, fade), read_u32(rdram, fade + 4), read_s32(rdram, fade + 8), read_s32(rdram, fade + 12)};
}

using FadeImageTest = TextPageTest;

// The level starts at 0xFF00, which is 255 with eight fraction bits, and the step is -0xFF00 /
// frames. For 7 frames -9325.7 becomes -9325; a negative count makes the step positive, and
// 0x10000 frames give a step of 0.
TEST_F(FadeImageTest, StartSetsFullLevelAndAStepRoundedTowardZero) {
    const struct {
        int32_t frames, step;
    } table[] = {{30, -2176}, {1, -0xFF00}, {7, -9325}, {-30, 2176}, {0x10000, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.frames);
        h.call(fade_image_start, fade, 0x80600000u, 0x0064FFF6u, row.frames);
        EXPECT_EQ(raw_fade(rdram()), (RawFade{0x80600000, 0x0064FFF6, 0xFF00, row.step}));
        EXPECT_EQ(read_s16(rdram(), fade + 4), 100);
        EXPECT_EQ(read_s16(rdram(), fade + 6), -10);
    }
}

// The level stays within 0 to 0xFF00. Thirty steps of -2176 reach 0 exactly and a 31st is held
// there, while 0xFE00 + 0x200 is cut back to 0xFF00. A record with no image keeps its level.
TEST_F(FadeImageTest, StepKeepsTheLevelInRange) {
    const struct {
        uint32_t image;
        int32_t level, step, frames, after;
    } table[] = {
        {0x80600000, 0xFF00, -2176, 1, 0xFF00 - 2176}, {0x80600000, 0xFF00, -2176, 30, 0},
        {0x80600000, 0xFF00, -2176, 31, 0},            {0x80600000, 100, 50, 3, 250},
        {0x80600000, 0xFE00, 0x200, 1, 0xFF00},        {0x80600000, 0, -5, 0, 0},
        {0, 0xFF00, -2176, 5, 0xFF00},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.frames);
        write_u32(rdram(), fade, row.image);
        write_s32(rdram(), fade + 8, row.level);
        write_s32(rdram(), fade + 12, row.step);
        h.call(fade_image_step, fade, row.frames);
        EXPECT_EQ(read_s32(rdram(), fade + 8), row.after);
    }
}

TEST_F(FadeImageTest, DrawsAtItsPlaceWithTheLevelAsAlphaAndClearForgetsIt) {
    const uint32_t dl = 0x80530200;
    h.call(fade_image_start, fade, 0x80600000u, 0x0064FFF6u, 30);
    h.call(fade_image_step, fade, 1);
    calls().clear();
    h.call(fade_image_draw, fade, dl);
    EXPECT_EQ(names(), (Names{"sprite_mode_begin", "image_draw", "sprite_mode_end"}));
    EXPECT_EQ(calls_of("sprite_mode_begin")[0].a[0], dl);
    EXPECT_EQ(calls_of("sprite_mode_end")[0].a[0], dl);
    const Call d = calls_of("image_draw")[0];
    // The low half of the position is sign-extended, so y reaches the call as -10. The alpha is
    // the level without its fraction: 63104 >> 8 = 246.
    EXPECT_EQ((std::vector<uint32_t>{d.a[0], d.a[1], d.a[2], d.a[3], d.stack[0], d.stack[1], d.stack[2], d.stack[3],
                                     d.stack[4]}),
              (std::vector<uint32_t>{dl, 0x80600000, 0, 100, 0xFFFFFFF6, 255, 255, 255, (0xFF00 - 2176) >> 8}));

    // Both routines zero the image, level and step but leave the position, and a draw afterwards
    // must not even open the sprite bracket.
    for (portrt::GuestFunction* clear : {fade_image_clear, fade_image_release}) {
        h.call(fade_image_start, fade, 0x80600000u, 0x0064FFF6u, 30);
        h.call(clear, fade);
        EXPECT_EQ(raw_fade(rdram()), (RawFade{0, 0x0064FFF6, 0, 0}));
        calls().clear();
        h.call(fade_image_draw, fade, dl);
        EXPECT_EQ(names(), Names{});
    }
    // A level of zero with an image draws nothing either.
    write_u32(rdram(), fade, 0x80600000);
    h.call(fade_image_draw, fade, dl);
    EXPECT_EQ(names(), Names{});
}

TEST_F(FadeImageTest, ZeroFramesTrapsInsteadOfDividing) {
    // The call runs in a child process because it ends the program. The matcher reads only
    // standard error, so standard output is redirected there first to catch the message on either
    // stream.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            h.call(fade_image_start, fade, 0x80600000u, 0u, 0);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x8007FD40");
}

}  // namespace
