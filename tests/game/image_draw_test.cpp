// Whole images in strips: the worked examples word for word, the strip cut,
// wrapping coordinates, refused images and the texture-state cache rules
// shared by every drawer.

#include <functional>
#include <string>

#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;
using test_support::same_display_list;

constexpr uint32_t img = image_at;
// The pixels follow an 8-byte header, of which put_image writes the first three halfwords.
constexpr uint32_t pixels = image_at + 8;

using ImageDraw = Drawing;

// Rectangle corners are in quarter pixels, with the lower right one a quarter short: 4 * (10 + 32)
// - 1 = 0xA7 and 4 * (20 + 16) - 1 = 0x8F give 0xE40A708F.
TEST_F(ImageDraw, ThirtyTwoBySixteenInEachFormatWordForWord) {
    // After sprite_mode_begin: LUT mode and decal combine first, then one strip.
    const DlCommands format0 = {
        lut_none, decal, {0xFD10001F, pixels}, {0xF5101000, 0x07080200}, load_sync, {0xF4000000, 0x0707C03C},
        pipe_sync, {0xF5101000, 0x00080200}, {0xF2000000, 0x0007C03C}, {0xF2000000, 0x0007F03F},
        {0xE40A708F, 0x00028050}, origin, unit_steps, pipe_sync};
    // Only the load and render tile words differ in format 1. Its 4-bit texels are loaded as 8-bit
    // units, so 32 texels become 16 units (width field 0x00F) and the last load column is 31 * 2 =
    // 0x3E instead of 31 * 4 = 0x7C.
    DlCommands format1 = format0;
    format1[2] = {0xFD88000F, pixels};
    format1[3] = {0xF5880400, 0x07080200};
    format1[5] = {0xF4000000, 0x0703E03C};
    format1[7] = {0xF5800400, 0x00080200};

    put_image(32, 16, 0);
    begin();
    // Drops what sprite_mode_begin appended, so the next take() holds the draw's commands alone.
    take();
    draw(img, 10, 20);
    const DlCommands drawn0 = take();
    // One strip: the two set-up commands, eleven strip commands, one pipe sync.
    EXPECT_EQ(drawn0.size(), 14u);
    EXPECT_EQ(drawn0.back(), pipe_sync);
    EXPECT_EQ(drawn0[drawn0.size() - 4], DlCommand(0xE40A708F, 0x00028050));
    EXPECT_TRUE(same_display_list(format0, drawn0));
    EXPECT_EQ(cache().budget, 2048);
    EXPECT_EQ(cache().format, 0u);

    put_image(32, 16, 1);
    begin();
    take();
    draw(img, 10, 20);
    EXPECT_TRUE(same_display_list(format1, take()));
    EXPECT_EQ(cache().budget, 4096);
    EXPECT_EQ(cache().format, 1u);
}

// The format table whole, for a 36 x 4 image of each code: LUT mode, budget,
// and the load and render words of its strip.
TEST_F(ImageDraw, FormatTableForEveryCode) {
    // Width 36 shows the line size rounding up to whole 8-byte words: format 1 needs 18 bytes, so
    // 3 words (0x600), and formats 2 and 3 need 36 bytes, so 5 words (0xA00). Only format 1 has
    // different load and render tiles, because it loads in 8-bit units and draws in 4-bit ones.
    struct Row {
        uint16_t code;
        DlCommand lut;
        int32_t budget;
        uint32_t texture_image, load_tile_w0, load_w1, render_tile_w0;
    };
    const Row rows[] = {
        {0, lut_none, 2048, 0xFD100023, 0xF5101200, 0x0708C00C, 0xF5101200},
        {1, lut_none, 4096, 0xFD880011, 0xF5880600, 0x0704600C, 0xF5800600},
        {2, lut_none, 2048, 0xFD680023, 0xF5680A00, 0x0708C00C, 0xF5680A00},
        {3, lut_rgba16, 2048, 0xFD480023, 0xF5480A00, 0x0708C00C, 0xF5480A00},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        put_image(36, 4, r.code);
        begin();
        take();
        draw(img, 0, 0);
        const DlCommands d = take();
        // Code 3 puts eight commands before the strip: the LUT mode, six for the palette and the
        // combine mode. The other codes have just the LUT mode and the combine mode.
        const std::size_t strip = r.code == 3 ? 8 : 2;  // after the palette load for code 3
        ASSERT_EQ(d.size(), strip + 12);
        EXPECT_EQ(d[0], r.lut);
        EXPECT_EQ(cache().budget, r.budget);
        EXPECT_EQ(d[strip + 0], DlCommand(r.texture_image, pixels));
        EXPECT_EQ(d[strip + 1], DlCommand(r.load_tile_w0, 0x07080200));
        EXPECT_EQ(d[strip + 3], DlCommand(0xF4000000, r.load_w1));
        EXPECT_EQ(d[strip + 5], DlCommand(r.render_tile_w0, 0x00080200));
    }
}

// A budget of 2048 texels over 64 a row gives 32 rows a strip, so the second strip starts at row
// 32.
TEST_F(ImageDraw, SixtyFourSquareTakesTwoStrips) {
    put_image(64, 64, 0);
    begin();
    take();
    draw(img, 10, 20);
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 2u + 2 * 11 + 1);
    const DlCommand* second = &d[2 + 11];
    // The load and the first tile size use the image's own rows, 32 * 4 = 0x80 to 63 * 4 = 0xFC.
    // The second tile size starts again from 0 and covers just this strip, up to 4 * 32 - 1 =
    // 0x7F.
    EXPECT_EQ(second[3], DlCommand(0xF4000080, 0x070FC0FC));
    EXPECT_EQ(second[6], DlCommand(0xF2000080, 0x000FC0FC));
    EXPECT_EQ(second[7], DlCommand(0xF2000000, 0x000FF07F));
    // The top edge moves down with the strip: 4 * (20 + 32) = 0xD0.
    EXPECT_EQ(second[8], DlCommand(0xE412714F, 0x000280D0));
    // No pipe sync between strips, one after the last.
    EXPECT_EQ(d[2 + 11 - 1], unit_steps);
    EXPECT_EQ(d.back(), pipe_sync);
}

TEST_F(ImageDraw, StripsFollowTheBudgetAndTheRoundedWidth) {
    // Rows a strip are the budget divided by the width rounded up to a multiple of 4. For width 50
    // that is 2048 / 52 = 39; dividing by 50 would give 40 and put the whole image in one strip.
    struct Case {
        const char* what;
        uint16_t w, hgt, format;
        std::vector<uint32_t> strip_rows;  // rows of each strip
    };
    const Case cases[] = {
        {"50 x 40: rounded width 52, 39 rows a strip", 50, 40, 0, {39, 1}},
        {"100 x 50: 20 rows a strip", 100, 50, 0, {20, 20, 10}},
        {"height a multiple of the strip: no empty strip", 64, 96, 0, {32, 32, 32}},
        {"7 x 300 in format 1: budget 4096, 512 rows a strip", 7, 300, 1, {300}},
        {"format 2 at 2048 texels: one row a strip", 2048, 3, 2, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_image(c.w, c.hgt, c.format);
        begin();
        take();
        draw(img, 10, 20);
        const DlCommands d = take();
        // Two set-up commands, eleven for each strip and one closing pipe sync. The size must
        // match before the loop indexes into the list.
        ASSERT_EQ(d.size(), 2 + 11 * c.strip_rows.size() + 1);
        uint32_t y0 = 0;
        for (std::size_t s = 0; s < c.strip_rows.size(); ++s) {
            const uint32_t n = c.strip_rows[s];
            const DlCommand* strip = &d[2 + 11 * s];
            // The rectangle from (10, 20 + y0) to (10 + W, 20 + y0 + n) in quarters, less a quarter at the end.
            EXPECT_EQ(strip[8].w1, (40u << 12) | (4 * (20 + y0))) << s;
            EXPECT_EQ(strip[8].w0 & 0xFFF, 4 * (20 + y0 + n) - 1) << s;
            // The tile size uses the image's real width, not the rounded one, and its fields hold
            // 12 bits: for width 2048, 4 * 2048 - 1 = 8191 is stored as 4095.
            EXPECT_EQ(strip[7], DlCommand(0xF2000000, ((4u * c.w - 1) & 0xFFF) << 12 | (4 * n - 1))) << s;
            y0 += n;
        }
    }
    // The 50 x 40 example's second strip: its own tile size, starting at Y + 39.
    put_image(50, 40, 0);
    begin();
    take();
    draw(img, 10, 20);
    const DlCommands d = take();
    // The one row left over gets a tile of its own size: 4 * 50 - 1 = 0xC7 across and 4 * 1 - 1 =
    // 3 down.
    EXPECT_EQ(d[2 + 11 + 7], DlCommand(0xF2000000, 0x000C7003));
    EXPECT_EQ(d[2 + 11 + 8].w1 & 0xFFF, 4u * 59);
    // 7 x 300 in format 1: load width field 2, line 1, load lrs 12.
    put_image(7, 300, 1);
    begin();
    take();
    draw(img, 0, 0);
    const DlCommands f1 = take();
    // An odd width rounds down in the width field, 7 / 2 - 1 = 2, while the last load column is
    // still (7 - 1) * 2 = 12, so the seventh texel is loaded.
    EXPECT_EQ(f1[2].w0, 0xFD880002u);
    EXPECT_EQ(f1[3].w0, 0xF5880200u);
    EXPECT_EQ(f1[5].w1, 0x07000000u | 12u << 12 | (299u << 2));
}

TEST_F(ImageDraw, CoordinatesWrapInTwelveBitsWithoutClipping) {
    put_image(32, 16, 0);
    // There is no begin() here on purpose: the fixture's cache already matches, which leaves
    // eleven strip commands and the pipe sync. The left edge is 4 * -5 = -20, stored as 0xFEC.
    draw(img, -5, 20);  // cache holds format 0 in white: strip commands only
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ((d[8].w1 >> 12) & 0xFFF, 0xFECu);
    EXPECT_EQ((d[8].w0 >> 12) & 0xFFF, 4u * 27 - 1);
    draw(img, 1020, -3);
    const DlCommands far = take();
    // The right edge wraps past the left one: 4 * 1052 - 1 = 4207 is stored as 111, while the left
    // edge stays at 4080.
    EXPECT_EQ(far[8], DlCommand(0xE4000000 | ((4 * 1052 - 1) & 0xFFF) << 12 | (4 * 13 - 1),
                                (4 * 1020 & 0xFFF) << 12 | 0xFF4));
}

TEST_F(ImageDraw, TooWideImagesKeepOnlyTheFormatSetUp) {
    // 3000 texels, and the widths that round to 0 in 16 bits (no divisor at all).
    for (uint16_t w : {uint16_t{3000}, uint16_t{2049}, uint16_t{65533}, uint16_t{65534}, uint16_t{65535}}) {
        SCOPED_TRACE(w);
        put_image(w, 16, 0);
        begin();
        take();
        draw(img, 10, 20);
        // Width 2049 rounds to 2052, more than the budget of 2048, so not even one row fits. The
        // draw stops after the LUT mode, before any combine mode or colour.
        EXPECT_TRUE(same_display_list({lut_none}, take()));
        EXPECT_EQ(cache().budget, 2048);
        // An image with code 0xFFFF is refused, so no accepted image can match this value and pass
        // as already set up.
        EXPECT_EQ(cache().format, 0xFFFFu);
    }
    // Format 1 holds twice as many texels: 4096 fit, 4097 do not.
    put_image(4096, 2, 1);
    begin();
    take();
    draw(img, 0, 0);
    // Width 4096 uses the whole budget for one row, so two rows take two strips. Width 4097 rounds
    // to 4100 and fits none.
    EXPECT_EQ(take().size(), 2u + 2 * 11 + 1);
    put_image(4097, 2, 1);
    begin();
    take();
    draw(img, 0, 0);
    EXPECT_TRUE(same_display_list({lut_none}, take()));
}

// Everything each drawer refuses: nothing appended, the cache as it was.
TEST_F(ImageDraw, RefusedDrawsAppendNothingAndLeaveTheCache) {
    struct Refusal {
        const char* what;
        uint32_t image;
        uint16_t w, hgt, format;
        int32_t alpha;
    };
    // Codes 0 to 3 are drawn, so 4 is the first one past the table. 0xFFFF is the value the
    // too-wide test finds in the cache, and an image carrying it must not pass for a match.
    const Refusal refusals[] = {
        {"null image", 0, 32, 16, 0, 255}, {"alpha 0", img, 32, 16, 0, 0},  {"zero width", img, 0, 16, 0, 255},
        {"zero height", img, 32, 0, 0, 255}, {"code 4", img, 32, 16, 4, 255}, {"code 0xFFFF", img, 32, 16, 0xFFFF, 255},
    };
    // The drawers take different argument lists, so each is wrapped to vary only the image and the
    // alpha. The colour 1, 2, 3 differs from the fixture's white, so a drawer that stored it
    // before refusing would show up in the cache comparison.
    struct Drawer {
        const char* name;
        std::function<void(Drawing&, uint32_t, int32_t)> run;
    };
    const Drawer drawers[] = {
        {"image_draw", [](Drawing& t, uint32_t i, int32_t a) {
             t.h.call(game::image_draw, dl_word, i, palette_at, 10, 20, 1, 2, 3, a);
         }},
        {"image_region_draw", [](Drawing& t, uint32_t i, int32_t a) {
             t.h.call(game::image_region_draw, dl_word, i, 0, 0, 9, 11, 10, 20, 1, 2, 3, a);
         }},
        {"image_draw_scaled", [](Drawing& t, uint32_t i, int32_t a) {
             t.h.call(game::image_draw_scaled, dl_word, i, palette_at, 10, 20, 1, 2, 3, a, 512, 512);
         }},
        {"image_region_draw_scaled", [](Drawing& t, uint32_t i, int32_t a) {
             t.h.call(game::image_region_draw_scaled, dl_word, i, palette_at, 0, 0, 9, 11, 40, 80, 1, 2, 3, a, 1024,
                      1024);
         }},
        {"image_draw_stepped", [](Drawing& t, uint32_t i, int32_t a) {
             t.h.call(game::image_draw_stepped, dl_word, i, palette_at, 0, 0, 9, 11, 10, 20, 1, 2, 3, a, 1024, 1024);
         }},
    };
    for (const Drawer& d : drawers) {
        for (const bool after_begin : {false, true}) {
            for (const Refusal& r : refusals) {
                SCOPED_TRACE(std::string(d.name) + ", " + r.what + (after_begin ? ", after begin" : ""));
                if (after_begin) begin();
                take();
                put_image(r.w, r.hgt, r.format);
                // Taken after the header is written and just before the call, so a difference can
                // only come from the drawer.
                const RawCache before = cache();
                d.run(*this, r.image, r.alpha);
                EXPECT_EQ(capture.bytes(), 0u);
                EXPECT_EQ(cache(), before);
            }
        }
    }
}

// The cache rules: a run of draws after sprite_mode_begin, and the commands
// that come before the strip of the last one.
TEST_F(ImageDraw, CacheRulesOverDrawSequences) {
    // The rules seen here: a new format sends the LUT mode and the combine mode again, a switch
    // between white and a tint sends the combine mode, and a new tint in the same format sends its
    // colour alone. White means all four channels at 255, so alpha 128 alone makes a tint. Code 3
    // loads its palette on each draw, even when neither the address nor the colour has changed.
    struct Draw {
        uint16_t format;
        std::array<int32_t, 4> colour;
        uint32_t palette = palette_at;
    };
    constexpr std::array<int32_t, 4> white = {255, 255, 255, 255}, tint = {1, 2, 3, 4}, tint2 = {9, 8, 7, 6};
    constexpr uint32_t other_palette = palette_at + 0x1000;
    struct Case {
        const char* what;
        std::vector<Draw> before;
        Draw last;
        DlCommands set_up;  // what the last draw appends before its strip
    };
    const Case cases[] = {
        {"first draw after begin, white, though the cache held format 0 in white", {}, {0, white}, {lut_none, decal}},
        {"first draw after begin, tinted", {}, {0, tint}, {lut_none, modulate, primitive(1, 2, 3, 4)}},
        {"same format and colour again", {{0, white}}, {0, white}, {}},
        {"same format, same tint again", {{2, tint}}, {2, tint}, {}},
        {"format change, same white", {{0, white}}, {2, white}, {lut_none, decal}},
        {"format change, same tint", {{0, tint}}, {1, tint}, {lut_none, modulate, primitive(1, 2, 3, 4)}},
        {"tint to white in one format: decal, no colour", {{0, tint}}, {0, white}, {decal}},
        {"white to tint in one format", {{0, white}}, {0, tint}, {modulate, primitive(1, 2, 3, 4)}},
        {"tint to another tint: the colour only", {{0, tint}}, {0, tint2}, {primitive(9, 8, 7, 6)}},
        {"alpha alone changes", {{0, white}}, {0, {255, 255, 255, 128}}, {modulate, primitive(255, 255, 255, 128)}},
        {"code 3 first", {}, {3, white}, join({{lut_rgba16}, palette_load(palette_at), {decal}})},
        {"code 3 twice in one colour: the palette again", {{3, white}}, {3, white}, palette_load(palette_at)},
        {"code 3 twice with another palette", {{3, tint}}, {3, tint, other_palette}, palette_load(other_palette)},
        {"code 3 after code 0, same tint",
         {{0, tint}},
         {3, tint},
         join({{lut_rgba16}, palette_load(palette_at), {modulate, primitive(1, 2, 3, 4)}})},
        {"code 0 after code 3", {{3, white}}, {0, white}, {lut_none, decal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes each case independent of the one before: after begin, even a format and colour the
        // cache already held are sent again.
        begin();
        for (const Draw& d : c.before) {
            put_image(32, 16, d.format);
            draw(img, 10, 20, d.colour, d.palette);
        }
        take();
        put_image(32, 16, c.last.format);
        draw(img, 10, 20, c.last.colour, c.last.palette);
        const DlCommands d = take();
        // The 12 are one strip's eleven commands and the pipe sync. Code 3 drawn first has 1 + 6 +
        // 1 set-up commands, so 20 in all.
        ASSERT_EQ(d.size(), c.set_up.size() + 12);
        EXPECT_TRUE(same_display_list(c.set_up, DlCommands(d.begin(), d.begin() + c.set_up.size())));
        EXPECT_EQ(d[c.set_up.size()].w0 >> 24, 0xFDu);  // the strip follows
        const RawCache k = cache();
        EXPECT_EQ(k.format, c.last.format);
        EXPECT_EQ(k.budget, c.last.format == 1 ? 4096 : 2048);
        // The colour is recorded even when none is sent: going from a tint to white appends only
        // decal, yet the cache must then hold 255 four times, or a return to the old tint would
        // look unchanged.
        EXPECT_EQ((std::array<int32_t, 4>{k.red, k.green, k.blue, k.alpha}), c.last.colour);
    }
}

}  // namespace
