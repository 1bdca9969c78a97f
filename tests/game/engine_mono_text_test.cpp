/*
 * Checks the fixed-width text drawer by comparing the display list commands it writes with lists
 * built by hand. The fixture puts a small character list and glyph table into the ROM image, loads
 * it and sets a colour. The draw calls take a list address and return its new end, while the
 * cursor stays in guest memory from one call to the next. A test therefore sets the position again
 * before a string whose place matters.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::read_s32;

namespace {

constexpr uint32_t dl = 0x80540000, text = 0x80530000;
constexpr char characters[] = "0123456789AB";

class MonoText : public engine_test::Engine {
protected:
    MonoText() {
        rom.string(mono_text::characters, characters);
        // The size less one leaves out the terminator, giving 12 glyphs. Widths alternate between
        // 6 and 7 and the second row starts at glyph 8, so a wrong index shows up in the commands:
        // glyph 10 has width 6, s 80 and t 16.
        for (uint32_t g = 0; g < sizeof characters - 1; ++g) {
            const uint32_t at = mono_text::glyphs + 16 * g;
            rom.u16(at + 0x0, static_cast<uint16_t>(6 + g % 2));   // width
            rom.u16(at + 0x4, static_cast<uint16_t>(8 * g));       // s
            rom.u16(at + 0x6, static_cast<uint16_t>(16 * (g / 8)));  // t
            rom.u16(at + 0xC, 12);                                 // height
        }
        load();
        // Red is passed as 0x1FF and must arrive as 0xFF in the colour word 0xFF8040FF.
        h.call(mono_text_set_color, 0x1FFu, 0x80u, 0x40u);
    }
    Commands draw(const char* s, int32_t wrap = -1, int32_t alpha = -1) {
        // A negative wrap picks the plain call. Zero still goes to the limited one, which lets a
        // test reach its handling of zero arguments.
        h.write_string(text, s);
        const uint32_t end = wrap < 0 ? h.call(mono_text_draw, dl, text).v0
                                      : h.call(mono_text_draw_limited, dl, text, wrap, alpha).v0;
        return read_commands(h.rdram(), dl, end);
    }
    static Commands glyph(uint32_t g, int32_t x, int32_t y) {
        const uint32_t w = 6 + g % 2, hgt = 12, s = 8 * g, t = 16 * (g / 8);
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        // A texture rectangle takes three commands, with corners in quarter pixels and the lower
        // right one first. For glyph(10, 20, 30) the right edge is 26 * 4 = 0x68 and the bottom 42
        // * 4 = 0xA8, giving 0xE40680A8 and 0x00050078.
        return {{0xE4000000 | (((ux + w) * 4) & 0xFFC) << 12 | (((uy + hgt) * 4) & 0xFFC), (ux & 0x3FF) << 14 | ((uy * 4) & 0xFFC)},
                {0xE1000000, s << 21 | (t & 0x7FF) << 5},
                {0xF1000000, 0x04000400}};
    }
    std::pair<int32_t, int32_t> cursor() const {
        return {read_s32(h.rdram(), mono_text::cursor_x), read_s32(h.rdram(), mono_text::cursor_y)};
    }
};

TEST_F(MonoText, SetUpIsNineteenCommands) {
    // 19 commands of 8 bytes make 152.
    EXPECT_EQ(h.call(mono_text_begin, dl).v0, dl + 152);
    EXPECT_TRUE(same_commands(read_commands(h.rdram(), dl, dl + 152),
                              {{0xE7000000, 0},          {0xE3000A01, 0},          {0xFC119623, 0xFF2FFFFF},
                               {0xE3000C00, 0},          {0xE3000F00, 0},          {0xE3001201, 0},
                               {0xE3001402, 0x00000C00}, {0xE3001001, 0},          {0xE2001E01, 0x00000001},
                               {0xF9000000, 0xFFFFFF00}, {0xFD900000, 0x800D7B98}, {0xF5900000, 0x07000000},
                               {0xE6000000, 0},          {0xF3000000, 0x077FF200}, {0xE7000000, 0},
                               {0xF5800800, 0},          {0xF2000000, 0x000FC1FC}, {0xE3000C00, 0},
                               {0xE200001C, 0x0C087008}}));
}

TEST_F(MonoText, StringsLineFeedsWrapsAndNumbers) {
    // These two commands open each string, even an empty one, so they start the expected lists
    // below.
    const Commands head{{0xFA000000, 0xFF8040FF}, {0xD7000002, 0x80008000}};
    h.call(mono_text_set_position, 20, 30);
    EXPECT_TRUE(same_commands(draw(""), head));
    EXPECT_EQ(cursor(), (std::pair<int32_t, int32_t>{20, 30}));

    // "A" draws, the line feed and "?" only move the cursor.
    Commands want = head;
    for (const auto& c : glyph(10, 20, 30)) want.push_back(c);
    // The line feed returns to the starting column 20 and adds 16 to y, then "?" advances x by 8.
    // That puts the second "A" at 28, 46.
    for (const auto& c : glyph(10, 28, 46)) want.push_back(c);
    for (const auto& c : glyph(11, 36, 46)) want.push_back(c);
    EXPECT_TRUE(same_commands(draw("A\n?AB"), want));
    EXPECT_EQ(cursor(), (std::pair<int32_t, int32_t>{44, 46}));

    // At x = 296 the character is drawn there, then the cursor wraps.
    h.call(mono_text_set_position, 296, 0);
    want = head;
    for (const auto& c : glyph(1, 296, 0)) want.push_back(c);
    EXPECT_TRUE(same_commands(draw("1"), want));
    // The wrap goes back to the column where the string began, here 296, and not to 0.
    EXPECT_EQ(cursor(), (std::pair<int32_t, int32_t>{296, 16}));

    // Column 0 and alpha 0 mean the defaults; a column of 40 wraps earlier.
    h.call(mono_text_set_position, 0, 0);
    const Commands defaults = draw("12", 0, 0);
    h.call(mono_text_set_position, 0, 0);
    EXPECT_TRUE(same_commands(defaults, draw("12")));
    h.call(mono_text_set_position, 0, 0);
    // Five characters fill x = 0 to 32. Reaching 40 wraps, and the last two end at x = 16 on the
    // next row. The alpha replaces the low byte of the colour.
    const Commands narrow = draw("0123456", 40, 0x30);
    EXPECT_EQ(narrow[0].second, 0xFF804030u);
    EXPECT_EQ(cursor(), (std::pair<int32_t, int32_t>{16, 16}));

    // Numbers: the most significant digit first; no sign for negatives.
    h.call(mono_text_set_position, 0, 0);
    uint32_t end = h.call(mono_text_draw_number, dl, 1234).v0;
    want = head;
    for (uint32_t i = 0; i < 4; ++i)
        for (const auto& c : glyph(i + 1, 8 * static_cast<int32_t>(i), 0)) want.push_back(c);
    EXPECT_TRUE(same_commands(read_commands(h.rdram(), dl, end), want));
    h.call(mono_text_set_position, 0, 0);
    end = h.call(mono_text_draw_number, dl, 0).v0;
    // Two opening commands and three for one glyph: zero still prints a digit.
    EXPECT_EQ(read_commands(h.rdram(), dl, end).size(), 5u);
    h.call(mono_text_set_position, 0, 0);
    end = h.call(mono_text_draw_number, dl, -12).v0;
    EXPECT_EQ(read_commands(h.rdram(), dl, end).size(), 2u);  // "/" and "." (0x30 - 1, 0x30 - 2) are not in the list
    // Characters that are not listed draw nothing but still advance by 8, so two of them end at
    // 16.
    EXPECT_EQ(cursor().first, 16);

    // Only the low 10 bits of a pixel coordinate reach the rectangle.
    h.call(mono_text_set_position, 1030, 0);
    const Commands wrapped = draw("0", 2000, 0);
    // 1030 * 4 = 4120, and masking with 0xFFC leaves 24, which is pixel 6. Index 2 skips the two
    // opening commands.
    EXPECT_EQ(wrapped[2], glyph(0, 6, 0)[0]);
    // The last draw left "0" at text, so the search finds it at index 0.
    EXPECT_EQ(static_cast<int32_t>(h.call(mono_text_char_index, text, static_cast<uint32_t>('0')).v0), 0);
    h.write_string(text, "");
    // The terminator does not count as a character, so looking for 0 gives -1.
    EXPECT_EQ(static_cast<int32_t>(h.call(mono_text_char_index, text, 0u).v0), -1);
}

}  // namespace
