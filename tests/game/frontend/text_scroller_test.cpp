// The scrolling text panel over recording text drawers: its set-up for texts
// and rankings as raw bytes, the window of lines with its clipped first and
// last lines, the scrolling and wrapping, and every line of the ranking table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/play_clock.hpp"
#include "game/text_scroller.hpp"
#include "screen_fixture.hpp"

// Runs the scrolling text panel and its ranking line drawer on simulated memory and checks the
// state bytes, the lines drawn and the way the position advances. A test fills a text or ranking
// table and calls set-up, which writes the panel's state, then the draw call, which draws from
// that state and moves it on by the frames the play clock reports. Recorded calls collect in
// calls(), while the fixture's actions supply results and side effects. Text buffers are reused
// between draws, so the first two words of a text are copied as it is drawn, and drawn() pairs
// those copies with the recorded calls afterwards.
SCREEN_FAKE(format_to_buffer)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_draw_row_range)
SCREEN_FAKE(text_width)
SCREEN_FAKE(play_clock_frames)
SCREEN_FAKE(stage_ranking_line_draw)

namespace {

using namespace game;
using namespace screen_test;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// The panel's state is one byte per field at consecutive addresses, so tests can write a position
// directly instead of scrolling to it. top is a line index, offset the pixel row within that line,
// and frames the count carried towards the next row.
constexpr uint32_t mode = 0x800E1F90, top = 0x800E1F91, offset = 0x800E1F92, frames = 0x800E1F93, x = 0x800E1F94,
                   y = 0x800E1F95, id = 0x800E1F96, visible = 0x800E1F97, count_byte = 0x800E1F98;
constexpr uint32_t font = 0x80500000;
constexpr uint32_t save = 0x80580000;
constexpr uint32_t lines_array = 0x80600000;
uint32_t line_text(uint32_t i) { return 0x80610000 + 0x10 * i; }
// Ranking of stage g, rank d, in the SaveBlock.
uint32_t ranking(uint32_t g, uint32_t d) { return save + 0x1074 + 240 * g + 24 * d; }

class TextScroller : public ScreenTest {
protected:
    TextScroller() {
        fake(format_to_buffer, fake_format_to_buffer);
        fake(text_draw, fake_text_draw);
        fake(text_draw_row_range, fake_text_draw_row_range);
        fake(text_width, fake_text_width);
        fake(play_clock_frames, fake_play_clock_frames);
        // The formatter leaves its format and first value in the buffer.
        actions()["format_to_buffer"] = [](uint8_t* r, portrt::RegisterContext* c) {
            write_u32(r, portrt::arg_u32(c, 0), portrt::arg_u32(c, 1));
            write_u32(r, portrt::arg_u32(c, 0) + 4, portrt::arg_u32(c, 2));
            return 0u;
        };
        // The fixed width makes right alignment predictable: a column ending at 330 must start at
        // 300.
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return 30u; };
        // Texts are read when drawn: their buffers are reused afterwards.
        for (const char* f : {"text_draw", "text_draw_row_range"}) {
            actions()[f] = [this](uint8_t* r, portrt::RegisterContext* c) {
                // The text pointer is the fifth argument, the first one past the four register
                // arguments.
                const uint32_t text = portrt::stack_arg_u32(r, c, 4);
                texts.push_back({read_u32(r, text), read_u32(r, text + 4)});
                return 0u;
            };
        }
        // The value is read from the fixture at call time, so a test can change delta between two
        // draws.
        actions()["play_clock_frames"] = [this](uint8_t*, portrt::RegisterContext*) { return delta; };
        write_u16(rdram(), font + 0x76, 10);  // cell height
        write_u32(rdram(), 0x8011FCF0, save);
    }
    // Text `text` of n lines.
    void text(uint8_t text, uint8_t n) {
        // Whichever text is chosen, its table entry points at the one shared line array, so a
        // second call to text() replaces the lines of the first.
        write_u32(rdram(), 0x800CFD18 + 4 * text, lines_array);
        write_u8(rdram(), 0x800CFB60 + text, n);
        for (uint32_t i = 0; i < n; ++i) write_u32(rdram(), lines_array + 4 * i, line_text(i));
    }
    // Only the points and the identity byte are written; the name at the start of the record stays
    // as it was. A rank counts as filled only when both are non-zero.
    void fill(uint32_t g, uint32_t d, uint32_t points, uint8_t identity) {
        write_u32(rdram(), ranking(g, d) + 0xC, points);
        write_u8(rdram(), ranking(g, d) + 0xA, identity);
    }
    struct Drawn {
        uint32_t format, value;
        int32_t x, y;
        bool clipped;
        uint32_t first, last;
    };
    // The lines drawn, in order, by the format each came from.
    std::vector<Drawn> drawn() {
        std::vector<Drawn> v;
        uint32_t n = 0;
        for (const Call& c : calls()) {
            if (c.name != "text_draw" && c.name != "text_draw_row_range") continue;
            const bool clipped = c.name == "text_draw_row_range";
            EXPECT_EQ(c.a[0], frame_state::frame_dl_write_ptr);
            EXPECT_EQ(c.a[1], font);
            for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(c.stack[k], 255u);
            // texts keeps growing when calls() is cleared, so the entries for the current calls
            // are the last count_draws() ones. With 10 texts stored and 5 draws in the log,
            // reading starts at index 10 - 5 = 5.
            const auto [format, value] = texts.at(texts.size() - count_draws() + n++);
            v.push_back({format, value,
                         static_cast<int32_t>(c.a[2]), static_cast<int32_t>(c.a[3]), clipped,
                         clipped ? c.stack[5] : 0u, clipped ? c.stack[6] : 0u});
        }
        return v;
    }
    std::vector<uint32_t> drawn_lines() {
        std::vector<uint32_t> v;
        for (const Drawn& d : drawn()) v.push_back((d.value - line_text(0)) / 0x10);
        return v;
    }
    std::size_t count_draws() { return count("text_draw") + count("text_draw_row_range"); }
    std::vector<std::pair<uint32_t, uint32_t>> texts;
    uint32_t delta = 1;
};

TEST_F(TextScroller, SetUpByMode) {
    text(3, 40);
    fill(3, 0, 100, 1);
    fill(3, 1, 90, 2);
    fill(3, 2, 0, 3);  // no points: the leading run ends here
    fill(3, 3, 80, 4);
    struct Row {
        uint8_t mode, x, y, visible, count, top;
    };
    // A text takes its line count from the table. A ranking takes 19 fixed lines plus two for each
    // rank in the leading run, here 2 * 2 + 19 = 23, because rank 2 breaks the run before the
    // filled rank 3. In both cases top is count minus visible, 40 - 4 = 36 and 23 - 15 = 8.
    const Row rows[] = {
        {0, 115, 195, 4, 40, 36},
        {1, 80, 30, 4, 40, 36},
        {5, 80, 30, 4, 40, 36},
        {2, 77, 50, 15, 2 * 2 + 19, 2 * 2 + 19 - 15},  // x stays as it was
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        // Non-zero starting values show which bytes set-up really writes: the 77 must survive mode
        // 2, while offset and frames must return to 0.
        write_u8(rdram(), x, 77);
        write_u8(rdram(), offset, 5);
        write_u8(rdram(), frames, 6);
        h.call(text_scroller_setup, 3u, uint32_t{row.mode});
        EXPECT_EQ(read_u8(rdram(), mode), row.mode);
        EXPECT_EQ(read_u8(rdram(), id), 3);
        EXPECT_EQ(read_u8(rdram(), x), row.x);
        EXPECT_EQ(read_u8(rdram(), y), row.y);
        EXPECT_EQ(read_u8(rdram(), visible), row.visible);
        EXPECT_EQ(read_u8(rdram(), count_byte), row.count);
        EXPECT_EQ(read_u8(rdram(), top), row.top);
        EXPECT_EQ(read_u8(rdram(), offset), 0);
        EXPECT_EQ(read_u8(rdram(), frames), 0);
    }
}

TEST_F(TextScroller, ARankingCountsAtMostTenAndNeedsPointsAndIdentity) {
    struct Row {
        uint32_t filled;
        uint8_t count;
    };
    for (uint32_t d = 0; d < 10; ++d) fill(5, d, 0, 0);
    h.call(text_scroller_setup, 5u, 2u);
    EXPECT_EQ(read_u8(rdram(), count_byte), 19);
    EXPECT_EQ(read_u8(rdram(), top), 4);
    for (uint32_t d = 0; d < 10; ++d) fill(5, d, 10 + d, 1);
    // Ten records of 24 bytes fill the 240 bytes of a stage, so this record sits exactly where an
    // eleventh rank of stage 5 would be. Counting past ten would give 41 instead of 39.
    fill(6, 0, 1, 1);  // the next stage's table is not counted
    h.call(text_scroller_setup, 5u, 2u);
    EXPECT_EQ(read_u8(rdram(), count_byte), 39);
    // The run now stops after ranks 0 to 3, which gives 2 * 4 + 19 = 27 although ranks 5 to 9 are
    // still filled.
    fill(5, 4, 10, 0);  // no identity byte
    h.call(text_scroller_setup, 5u, 2u);
    EXPECT_EQ(read_u8(rdram(), count_byte), 27);
}

TEST_F(TextScroller, TheWindowOfAFortyLineText) {
    text(2, 40);
    h.call(text_scroller_setup, 2u, 0u);
    h.call(text_scroller_draw, font);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(drawn_lines(), (std::vector<uint32_t>{36, 37, 38, 39, 0}));
    const uint32_t formats[5] = {0x800DB6F8, 0x800DB6FC, 0x800DB6FC, 0x800DB6FC, 0x800DB700};
    const int32_t ys[5] = {195, 205, 215, 225, 235};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i].format, formats[i]);
        EXPECT_EQ(d[i].x, 115);
        EXPECT_EQ(d[i].y, ys[i]);
        EXPECT_EQ(d[i].clipped, i == 0 || i == 4);
    }
    // A row offset of 0: the first line whole, only row 0 of the last.
    EXPECT_EQ(d[0].first, 0u);
    EXPECT_EQ(d[0].last, 9u);
    EXPECT_EQ(d[4].first, 0u);
    EXPECT_EQ(d[4].last, 0u);
}

TEST_F(TextScroller, ScrollsOneRowPerEightFramesAndWraps) {
    text(2, 40);
    h.call(text_scroller_setup, 2u, 1u);
    // Three frames per call: a row after the third call, with one frame left over.
    delta = 3;
    // The carried count goes 3, 6, 9; at 9 a row costs 8 and leaves 1. The 20-frame call below
    // makes that 21, and again only 8 are taken, leaving 13.
    for (int i = 0; i < 3; ++i) h.call(text_scroller_draw, font);
    EXPECT_EQ(read_u8(rdram(), offset), 1);
    EXPECT_EQ(read_u8(rdram(), frames), 1);
    // However many frames a call covers, at most one row.
    delta = 20;
    h.call(text_scroller_draw, font);
    EXPECT_EQ(read_u8(rdram(), offset), 2);
    EXPECT_EQ(read_u8(rdram(), frames), 13);
    // With the offset at 3 the window shows rows 3-9 of its first line and
    // rows 0-3 of its last, each y moved up by the offset.
    calls().clear();
    delta = 0;
    write_u8(rdram(), offset, 3);
    h.call(text_scroller_draw, font);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].first, 3u);
    EXPECT_EQ(d[0].last, 9u);
    // The first line keeps the panel's y because its hidden rows are cut off, while the later ones
    // shift: 30 + 10 - 3 = 37 and 30 + 40 - 3 = 67. The rows shown stay at 41 in all, here 7 + 30
    // + 4 and at offset 0 10 + 30 + 1.
    EXPECT_EQ(d[0].y, 30);
    EXPECT_EQ(d[1].y, 37);
    EXPECT_EQ(d[4].y, 67);
    EXPECT_EQ(d[4].last, 3u);
    // The row offset reaching the cell height moves the top line on: 39 to 0.
    write_u8(rdram(), top, 39);
    write_u8(rdram(), offset, 9);
    write_u8(rdram(), frames, 7);
    delta = 1;
    calls().clear();
    h.call(text_scroller_draw, font);
    // The lines come from the position before the advance, so 39 is still first. Only then does
    // the eighth frame raise offset from 9 to 10, the cell height, which resets it to 0 and
    // carries top from 39 past the end to 0.
    EXPECT_EQ(drawn_lines(), (std::vector<uint32_t>{39, 0, 1, 2, 3}));
    EXPECT_EQ(read_u8(rdram(), offset), 0);
    EXPECT_EQ(read_u8(rdram(), top), 0);
    EXPECT_EQ(read_u8(rdram(), frames), 0);
}

TEST_F(TextScroller, ShortTextsWrapAndAnEmptyOneDrawsNothing) {
    text(4, 2);
    h.call(text_scroller_setup, 4u, 0u);
    h.call(text_scroller_draw, font);
    EXPECT_EQ(drawn_lines(), (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    text(4, 0);
    h.call(text_scroller_setup, 4u, 0u);
    calls().clear();
    h.call(text_scroller_draw, font);
    // With no lines the draw returns before it even asks the play clock for frames, as that call
    // would be recorded too.
    EXPECT_TRUE(calls().empty());
}

TEST_F(TextScroller, TheRankingModeDrawsThroughTheLineDrawer) {
    // Only this test replaces the line drawer; the ranking tests below run the real one.
    fake(stage_ranking_line_draw, fake_stage_ranking_line_draw);
    h.call(text_scroller_setup, 1u, 2u);
    write_u8(rdram(), offset, 2);
    h.call(text_scroller_draw, font);
    const auto lines = calls_of("stage_ranking_line_draw");
    ASSERT_EQ(lines.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].a[0], font);
        // With no rank filled the table has 19 lines and starts at 4, so the sixteenth draw wraps
        // to (4 + 15) % 19 = 0. The offset of 2 cuts the first line to rows 2-9, pulls the next up
        // to y 58 and leaves rows 0-2 of the last.
        EXPECT_EQ(lines[i].a[1], (4 + i) % 19);
        EXPECT_EQ(lines[i].a[2], i == 0 ? 50u : 50u + 8u + 10u * (i - 1));
        EXPECT_EQ(lines[i].a[3], i == 0 ? 2u : 0u);
        EXPECT_EQ(lines[i].stack[0], i == 15 ? 2u : 9u);
    }
}

TEST_F(TextScroller, EveryLineOfTheRanking) {
    h.call(text_scroller_setup, 2u, 2u);
    fill(2, 0, 1234, 7);
    fill(2, 2, 55, 9);
    fill(2, 1, 0, 9);  // no points: not filled
    struct Row {
        uint8_t line;
        uint32_t formats[3];
        uint32_t values[3];
    };
    const Row rows[] = {
        {0, {0x800DB690, 0x800DB694, 0x800DB6A8}, {}},
        {1, {0x800DB6EC, 0x800DB6F0, 0x800DB6F4}, {}},
        {2, {0x800DB6AC, 0x800DB6B0, 0x800DB6B8}, {}},
        {3, {0x800DB6EC, 0x800DB6F0, 0x800DB6F4}, {}},
        {4, {0x800DB6CC, 0x800DB6D0, 0x800DB6D8}, {1, 0, 1234}},
        {5, {0x800DB6E0, 0x800DB6E4, 0x800DB6E8}, {}},
        {6, {0x800DB6C0, 0x800DB6C4, 0x800DB6C8}, {}},
        {8, {0x800DB6CC, 0x800DB6D0, 0x800DB6D8}, {3, 0, 55}},
        {10, {0x800DB6C0, 0x800DB6C4, 0x800DB6C8}, {}},
        {22, {0x800DB6C0, 0x800DB6C4, 0x800DB6C8}, {}},
        {23, {0x800DB6E0, 0x800DB6E4, 0x800DB6E8}, {}},
        {24, {0x800DB6E0, 0x800DB6E4, 0x800DB6E8}, {}},
        {38, {0x800DB6E0, 0x800DB6E4, 0x800DB6E8}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.line));
        calls().clear();
        h.call(stage_ranking_line_draw, font, uint32_t{row.line}, 120u, 1u, 6u);
        const auto d = drawn();
        ASSERT_EQ(d.size(), 3u);
        const int32_t xs[3] = {57, 85, 330 - 30};
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(d[k].format, row.formats[k]);
            EXPECT_EQ(d[k].x, xs[k]);
            EXPECT_EQ(d[k].y, 120);
            EXPECT_TRUE(d[k].clipped);
            EXPECT_EQ(d[k].first, 1u);
            EXPECT_EQ(d[k].last, 6u);
            // The middle column's value is the address of a name copy, which the table cannot
            // predict; the next test checks it. Rows without points carry no values to compare.
            if (k != 1 && row.values[2] != 0) {
                EXPECT_EQ(d[k].value, row.values[k]);
            }
        }
        EXPECT_EQ(calls_of("text_width").at(0).a[0], font);
    }
}

TEST_F(TextScroller, AStoredNameIsFormattedFromACopyWithItsOwnEnd) {
    h.call(text_scroller_setup, 0u, 2u);
    fill(0, 0, 500, 1);
    // Eight letters and no end: the row's next bytes are not part of the name.
    for (uint32_t i = 0; i < 8; ++i) write_u8(rdram(), ranking(0, 0) + i, static_cast<uint8_t>('A' + i));
    write_u8(rdram(), ranking(0, 0) + 8, 'X');
    uint32_t name = 0;
    std::string copied;
    actions()["format_to_buffer"] = [&](uint8_t* r, portrt::RegisterContext* c) {
        if (portrt::arg_u32(c, 1) == 0x800DB6D0) {
            name = portrt::arg_u32(c, 2);
            // The name is read while the formatter is being called, when the copy is sure to
            // exist. The limit of 32 ends the loop if no terminator is found.
            for (uint32_t a = name; read_u8(r, a) != 0 && copied.size() < 32; ++a)
                copied.push_back(static_cast<char>(read_u8(r, a)));
        }
        return 0u;
    };
    h.call(stage_ranking_line_draw, font, 4u, 50u, 0u, 9u);
    EXPECT_NE(name, ranking(0, 0));
    EXPECT_EQ(copied, "ABCDEFGH");
}

}  // namespace
