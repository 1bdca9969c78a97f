// Bitmap fonts: drawing and measuring through the character maps (each glyph
// checked against the region drawer's own list for the same cell), case
// folding, sliced and scaled text, the mended limits of the maps and the
// zero-step traps, and loading with measured widths from the image archive.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "game/font.hpp"
#include "game/heap.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "game_threads.hpp"
#include "image_draw_fixture.hpp"
#include "portrt/rom.hpp"

namespace {

using namespace draw_test;
using test_support::GameDataPlanter;
using test_support::same_display_list;

constexpr uint32_t font_at = 0x80520000;
constexpr uint32_t text_at = 0x80521000;
constexpr uint32_t cell_width = 16, cell_height = 12;

// Glyphs of the synthetic map: code 'A' + k maps to glyph k + 1, and a few
// codes reach the map's edges.
constexpr uint8_t glyph_of_letter(char c) { return static_cast<uint8_t>(c - 'A' + 1); }
constexpr uint8_t glyph_space = 30, glyph_grave = 31, glyph_out_of_table = 56, glyph_last = 55;
constexpr uint8_t code_last_glyph = 159;  // maps to glyph 55
constexpr uint8_t code_bad_glyph = 150;   // maps to glyph 56
int16_t width_of_glyph(uint32_t g) { return static_cast<int16_t>(3 + g % 9); }  // A 4, B 5, C 6

std::array<uint8_t, 160> synthetic_map() {
    std::array<uint8_t, 160> map{};
    for (uint32_t c = 0; c < 160; ++c) map[c] = static_cast<uint8_t>(c % 40);
    for (char c = 'A'; c <= 'Z'; ++c) map[static_cast<uint8_t>(c)] = glyph_of_letter(c);
    map[' '] = glyph_space;
    map['`'] = glyph_grave;
    map[code_last_glyph] = glyph_last;
    map[code_bad_glyph] = glyph_out_of_table;
    return map;
}

class Text : public Drawing {
protected:
    Text() {
        plant.text_maps(synthetic_map(), 2048);
        reload();
        put_image(cell_width, cell_height * 56, game::image_format::ia8);
        // The record word by word at its offsets.
        portrt::write_u32(h.rdram(), font_at + 0x00, image_at);
        for (uint32_t g = 0; g < 56; ++g)
            portrt::write_u16(h.rdram(), font_at + 0x04 + 2 * g, static_cast<uint16_t>(width_of_glyph(g)));
        portrt::write_u16(h.rdram(), font_at + 0x74, cell_width);
        portrt::write_u16(h.rdram(), font_at + 0x76, cell_height);
        begin();
        take();
    }

    void text(const char* s) { h.write_string(text_at, s); }
    int32_t width(uint8_t code) const { return width_of_glyph(synthetic_map()[code]); }

    // What the region drawer appends for glyph g at (x, y), from a fresh 2D
    // bracket as the code under test started from.
    DlCommands glyph(uint32_t g, int32_t x, int32_t y, std::array<int32_t, 4> c, int32_t first_row = 0,
                     int32_t last_row = cell_height - 1) {
        region(image_at, 0, g * cell_height + first_row, width_of_glyph(g) - 1, g * cell_height + last_row, x, y, c);
        return take();
    }
    DlCommands glyphs(std::initializer_list<std::pair<uint32_t, int32_t>> pen, int32_t y, std::array<int32_t, 4> c,
                      int32_t first_row = 0, int32_t last_row = cell_height - 1) {
        begin();
        take();
        DlCommands all;
        for (auto [g, x] : pen) {
            const DlCommands one = glyph(g, x, y, c, first_row, last_row);
            all.insert(all.end(), one.begin(), one.end());
        }
        begin();
        take();
        return all;
    }
    uint32_t result(portrt::GuestFunction* f, auto... args) { return h.call(f, args...).v0; }
};

constexpr std::array<int32_t, 4> tint{200, 100, 50, 255};

TEST_F(Text, StringDrawsEachGlyphAtTheAdvancedPen) {
    text("AB");
    const DlCommands expected = glyphs({{glyph_of_letter('A'), 10}, {glyph_of_letter('B'), 14}}, 20, tint);
    h.call(game::text_draw, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255);
    const DlCommands drawn = take();
    EXPECT_TRUE(same_display_list(expected, drawn));
    // The rectangles decoded: upper-left x at 10 and 14 pixels (10.2), y 20.
    std::vector<uint32_t> left;
    for (const DlCommand& c : drawn)
        if ((c.w0 >> 24) == 0xE4) left.push_back(c.w1 >> 12 & 0xFFF);
    EXPECT_EQ(left, (std::vector<uint32_t>{40, 56}));

    EXPECT_EQ(result(game::text_width, font_at, text_at), 9u);
    EXPECT_EQ(result(game::glyph_width, font_at, uint32_t{'B'}), 5u);
    const DlCommands one = glyphs({{glyph_of_letter('A'), 100}}, 20, tint);
    EXPECT_EQ(result(game::char_draw, dl_word, font_at, 100, 20, uint32_t{'A'} | 0x7700, 200, 100, 50, 255), 104u);
    EXPECT_TRUE(same_display_list(one, take()));
    text("");
    EXPECT_EQ(result(game::text_width, font_at, text_at), 0u);
}

TEST_F(Text, EveryByteIsMappedAndNoneIsControl) {
    text("A\nA");
    const uint8_t lf = synthetic_map()['\n'];
    const DlCommands expected =
        glyphs({{glyph_of_letter('A'), 0}, {lf, 4}, {glyph_of_letter('A'), 4 + width_of_glyph(lf)}}, 0, tint);
    h.call(game::text_draw, dl_word, font_at, 0, 0, text_at, 200, 100, 50, 255);
    EXPECT_TRUE(same_display_list(expected, take()));
}

TEST_F(Text, AlternateMapReadsTheMainMapSixtyFourOn) {
    text("\x01\x02");  // main entries 65 and 66: A and B
    const DlCommands expected = glyphs({{glyph_of_letter('A'), 7}, {glyph_of_letter('B'), 11}}, 9, tint);
    h.call(game::text_draw_alt_map, dl_word, font_at, 7, 9, text_at, 200, 100, 50, 255);
    EXPECT_TRUE(same_display_list(expected, take()));
}

TEST_F(Text, UnloadedFontDrawsNothingAndMeasuresZero) {
    portrt::write_u32(h.rdram(), font_at, 0);
    text("AB");
    h.call(game::text_draw, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255);
    h.call(game::text_draw_alt_map, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255);
    h.call(game::text_draw_scaled, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255, 0);
    h.call(game::text_draw_row_range, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255, 2, 7);
    EXPECT_EQ(result(game::char_draw, dl_word, font_at, 100, 20, uint32_t{'A'}, 200, 100, 50, 255), 0u);
    EXPECT_EQ(take().size(), 0u);
    EXPECT_EQ(result(game::glyph_width, font_at, uint32_t{'A'}), 0u);
    EXPECT_EQ(result(game::text_width, font_at, text_at), 0u);
    EXPECT_EQ(result(game::text_width_scaled, font_at, text_at), 0u);
    EXPECT_EQ(result(game::text_width_n, font_at, text_at, 2), 0u);
    // The folded width does not look at the image.
    EXPECT_EQ(result(game::glyph_width_folded, font_at, uint32_t{'a'}), 4u);
}

TEST_F(Text, CountedRoutinesFoldCaseAndSkipCodesWithoutGlyph) {
    text("aB`c");
    EXPECT_EQ(result(game::text_width_n, font_at, text_at, 4), 4u + 5u + 0u + 6u);
    EXPECT_EQ(result(game::text_width_n, font_at, text_at, 3), 9u);
    EXPECT_EQ(result(game::text_width_n, font_at, text_at, 0), 0u);
    EXPECT_EQ(result(game::text_width_n, font_at, text_at, -1), 0u);

    const DlCommands two = glyphs({{glyph_of_letter('A'), 30}, {glyph_of_letter('B'), 34}}, 40, tint);
    h.call(game::text_draw_n, font_at, text_at, 3, dl_word, 30, 40, 200, 100, 50, 255);
    EXPECT_TRUE(same_display_list(two, take()));
    h.call(game::text_draw_n, font_at, text_at, 0, dl_word, 30, 40, 200, 100, 50, 255);
    EXPECT_EQ(take().size(), 0u);

    const DlCommands z = glyphs({{glyph_of_letter('Z'), 5}}, 6, tint);
    h.call(game::char_draw_folded, font_at, uint32_t{'z'}, dl_word, 5, 6, 200, 100, 50, 255);
    EXPECT_TRUE(same_display_list(z, take()));

    struct Folding {
        uint32_t code;
        int32_t width;  // 0: no glyph
    };
    const Folding table[] = {{31, 0},  {32, width_of_glyph(glyph_space)}, {'A', 4}, {'a', 4}, {'z', width('Z')},
                             {'Z', width('Z')}, {95, width(95)}, {96, 0}, {123, 0}, {200, 0}, {0x141, 4}};
    for (const Folding& f : table) {
        SCOPED_TRACE(f.code);
        EXPECT_EQ(static_cast<int32_t>(result(game::glyph_width_folded, font_at, f.code)), f.width);
        h.call(game::char_draw_folded, font_at, f.code, dl_word, 0, 0, 200, 100, 50, 255);
        EXPECT_EQ(take().empty(), f.width == 0);
    }
}

TEST_F(Text, RowRangeSlicesEveryGlyphAtTheSameY) {
    text("AB");
    const DlCommands sliced = glyphs({{glyph_of_letter('A'), 10}, {glyph_of_letter('B'), 14}}, 20, tint, 2, 7);
    h.call(game::text_draw_row_range, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255, 2, 7);
    EXPECT_TRUE(same_display_list(sliced, take()));
}

TEST_F(Text, ScaledTextAdvancesInQuarterPixelsOfItsStep) {
    text("AB");
    const uint32_t a = glyph_of_letter('A'), b = glyph_of_letter('B');
    for (int32_t step : {1024, 2048, 512, 3000}) {
        SCOPED_TRACE(step);
        const int32_t x = 40, y = 80;
        begin();
        take();
        region_scaled(image_at, 0, a * cell_height, 3, a * cell_height + cell_height - 1, x, y, step, step, tint, 0);
        region_scaled(image_at, 0, b * cell_height, 4, b * cell_height + cell_height - 1, x + (4 << 12) / step, y,
                      step, step, tint, 0);
        const DlCommands expected = take();
        begin();
        take();
        // The step travels in the low half of its word.
        h.call(game::text_draw_scaled, dl_word, font_at, x, y, text_at, 200, 100, 50, 255,
               0xABCD0000u | static_cast<uint32_t>(step));
        EXPECT_TRUE(same_display_list(expected, take()));
    }
    // Step 2048 halves the advance: 8 quarter pixels for a 4-texel glyph.
    EXPECT_EQ((4 << 12) / 2048, 8);
    // The width at the step word of the game data (2048), each term truncated.
    EXPECT_EQ(result(game::text_width_scaled, font_at, text_at), (4u << 12) / 2048 + (5u << 12) / 2048);
    portrt::write_u16(h.rdram(), game::font_data::width_scaled_step, 3000);
    EXPECT_EQ(result(game::text_width_scaled, font_at, text_at), (4u << 12) / 3000 + (5u << 12) / 3000);
}

// Mended: codes past a map and entries past the width table have no glyph.
TEST_F(Text, CodesOutsideTheMapsHaveNoGlyph) {
    struct Case {
        const char* what;
        uint8_t code;
        int32_t width;  // 0: nothing drawn
    };
    const Case cases[] = {
        {"last code of the main map", code_last_glyph, width_of_glyph(glyph_last)},
        {"first code past the main map", 160, 0},
        {"highest code", 255, 0},
        {"map entry past the width table", code_bad_glyph, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char s[] = {static_cast<char>(c.code), 'A', 0};
        text(s);
        const uint32_t a = glyph_of_letter('A');
        const DlCommands expected =
            c.width == 0 ? glyphs({{a, 10}}, 20, tint) : glyphs({{glyph_last, 10}, {a, 10 + c.width}}, 20, tint);
        h.call(game::text_draw, dl_word, font_at, 10, 20, text_at, 200, 100, 50, 255);
        EXPECT_TRUE(same_display_list(expected, take()));
        EXPECT_EQ(static_cast<int32_t>(result(game::glyph_width, font_at, uint32_t{c.code})), c.width);
        EXPECT_EQ(static_cast<int32_t>(result(game::text_width, font_at, text_at)), c.width + 4);
        EXPECT_EQ(static_cast<int32_t>(result(game::char_draw, dl_word, font_at, 100, 0, uint32_t{c.code}, 255, 255,
                                              255, 255)),
                  100 + c.width);
        take();
    }
    // The alternate map ends 64 codes earlier: code 96 draws nothing, 95 the last entry's glyph.
    text("\x60");
    h.call(game::text_draw_alt_map, dl_word, font_at, 0, 0, text_at, 255, 255, 255, 255);
    EXPECT_EQ(take().size(), 0u);
    text("\x5F");
    const DlCommands last = glyphs({{glyph_last, 0}}, 0, tint);
    h.call(game::text_draw_alt_map, dl_word, font_at, 0, 0, text_at, 200, 100, 50, 255);
    EXPECT_TRUE(same_display_list(last, take()));
}

void expect_break(const std::function<void()>& run, uint32_t vram) {
    char message[64];
    std::snprintf(message, sizeof message, "Encountered break at original vram 0x%08X", vram);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run();
        },
        ::testing::ExitedWithCode(1), message);
}

// Mended: a zero step the region drawer does not trap first ends the program
// at the routine's address instead of dividing by zero on the host.
TEST_F(Text, ZeroStepBreaks) {
    text("A");
    expect_break([&] { h.call(game::text_draw_scaled, dl_word, font_at, 0, 0, text_at, 200, 100, 50, 0, 0); },
                 0x80077BA8);
    expect_break([&] { h.call(game::text_draw_scaled, dl_word, font_at, 0, 0, text_at, 200, 100, 50, 255, 0); },
                 0x8005AB00);
    portrt::write_u16(h.rdram(), game::font_data::width_scaled_step, 0);
    expect_break([&] { h.call(game::text_width_scaled, font_at, text_at); }, 0x80077E18);
    // Nothing to divide: no trap.
    text("");
    EXPECT_EQ(result(game::text_width_scaled, font_at, text_at), 0u);
}

// Loading from the image archive on a game thread.
class FontLoad : public ::testing::Test {
protected:
    FontLoad() : rom(0x600000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    void boot() {
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    GameDataPlanter plant{rom};
};

// 46 cells of 12 x 10 and five spare rows; the top rows of the first cells
// are made by hand to hit each rule of the measurement.
std::vector<uint8_t> measured_strip() {
    constexpr uint32_t w = 12, ch = 10, glyphs = 46;
    std::vector<uint8_t> px(w * (ch * glyphs + 5), 0x20);
    const auto top = [&](uint32_t g) { return px.data() + g * w * ch; };
    for (uint32_t g = 0; g < glyphs; ++g) std::fill_n(top(g), w, uint8_t{0xF8});
    top(0)[0] = 0x10;                                   // ink only in column 0
    // glyph 1: the whole row empty
    top(2)[w - 1] = 0xEF;                               // ink in the last column
    top(3)[1] = 0x00, top(3)[3] = 0x00;                 // rightmost ink at column 3, a gap before it
    top(4)[1] = 0x00;                                   // exactly 2 wide
    for (uint32_t g = 5; g < glyphs; ++g) std::fill_n(top(g), 1 + g % 11, uint8_t{0x40});
    return GameDataPlanter::image(w, ch * glyphs + 5, game::image_format::ia8, px);
}

TEST_F(FontLoad, MeasuresEachGlyphFromTheTopRowOfItsCell) {
    const std::vector<uint8_t> strip = measured_strip();
    auto entries = GameDataPlanter::font_entries(14, 9, {});  // every glyph 2 wide
    entries[7] = {strip, true};
    plant.image_archive(entries);
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        constexpr uint32_t font = 0x80520000, other = font + 0x78;
        for (uint32_t k = 0; k < 0x78 * 2; k += 2) portrt::write_u16(rdram, font + k, 0x7777);

        // Entry 0: nothing touched, no frame waited.
        const int frames = game_test::wait_frame_calls();
        portrt::call(rdram, ctx, game::font_load, font, 0u);
        portrt::call(rdram, ctx, game::font_load_51, font, 0u);
        EXPECT_EQ(game_test::wait_frame_calls(), frames);
        for (uint32_t k = 0; k < 0x78 * 2; k += 2) ASSERT_EQ(portrt::read_u16(rdram, font + k), 0x7777u) << k;

        portrt::call(rdram, ctx, game::font_load, font, 7u);
        EXPECT_GT(game_test::wait_frame_calls(), frames);
        const uint32_t image = portrt::read_u32(rdram, font);
        ASSERT_NE(image, 0u);
        std::vector<uint8_t> loaded(strip.size());
        portrt::copy_from_guest(rdram, image, loaded.data(), loaded.size());
        EXPECT_EQ(loaded, strip);
        EXPECT_EQ(portrt::read_u16(rdram, font + 0x74), 12u);
        EXPECT_EQ(portrt::read_u16(rdram, font + 0x76), 10u);  // (46 x 10 + 5) / 46
        std::vector<int16_t> widths, expected = {11, 11, 12, 4, 2};
        for (uint32_t g = 5; g < 46; ++g) expected.push_back(static_cast<int16_t>(1 + g % 11 < 2 ? 11 : 1 + g % 11));
        for (uint32_t g = 0; g < 46; ++g) widths.push_back(portrt::read_s16(rdram, font + 4 + 2 * g));
        EXPECT_EQ(widths, expected);
        for (uint32_t g = 46; g < 56; ++g) EXPECT_EQ(portrt::read_u16(rdram, font + 4 + 2 * g), 0x7777u) << g;
        EXPECT_EQ(portrt::read_u16(rdram, other), 0x7777u);  // the next record untouched

        // 51 glyphs from entry 10 (9-row cells, every glyph 2 wide after the
        // minimum): the five widths past 46 are filled too.
        portrt::call(rdram, ctx, game::font_load_51, other, 10u);
        EXPECT_NE(portrt::read_u32(rdram, other), image);
        EXPECT_EQ(portrt::read_u16(rdram, other + 0x74), 14u);
        EXPECT_EQ(portrt::read_u16(rdram, other + 0x76), 9u);
        for (uint32_t g = 0; g < 51; ++g) EXPECT_EQ(portrt::read_s16(rdram, other + 4 + 2 * g), 2) << g;
        for (uint32_t g = 51; g < 56; ++g) EXPECT_EQ(portrt::read_u16(rdram, other + 4 + 2 * g), 0x7777u) << g;
        // Loaded through font_load, the same strip fills 46 widths of cells 51/46 times as tall.
        portrt::call(rdram, ctx, game::font_load, other, 10u);
        EXPECT_EQ(portrt::read_u16(rdram, other + 0x76), (9u * 51) / 46);
    });
}

}  // namespace
