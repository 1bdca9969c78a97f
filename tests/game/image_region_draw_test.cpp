// Image regions (glyphs) in strips: the font-strip example word for word,
// strips of a tall region, format-1 column units and code-3 regions.

#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;
using test_support::same_display_list;

constexpr uint32_t img = image_at;
constexpr uint32_t pixels = image_at + 8;

using ImageRegionDraw = Drawing;

TEST_F(ImageRegionDraw, GlyphOfAFontStripWordForWord) {
    put_image(16, 552, 0);
    begin();
    take();
    region(img, 0, 24, 9, 35, 10, 20);
    EXPECT_TRUE(same_display_list({lut_none,
                                   decal,
                                   {0xFD10000F, pixels},
                                   {0xF5100600, 0x07080200},
                                   load_sync,
                                   {0xF4000060, 0x0702408C},
                                   pipe_sync,
                                   {0xF5100600, 0x00080200},
                                   {0xF2000060, 0x0002408C},
                                   {0xF2000000, 0x0002702F},
                                   {0xE404F07F, 0x00028050},
                                   origin,
                                   unit_steps,
                                   pipe_sync},
                                  take()));
    // The next glyph of the same font and colour: the strip alone.
    region(img, 0, 36, 9, 47, 20, 20);
    EXPECT_EQ(take().size(), 12u);
}

TEST_F(ImageRegionDraw, TallRegionInStripsOfTheRegionWidth) {
    put_image(41, 300, 0);
    begin();
    take();
    region(img, 3, 0, 40, 200, 10, 20);  // 38 wide: rounded 40, 51 rows a strip
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 2u + 4 * 11 + 1);
    const uint32_t rows[4] = {51, 51, 51, 48}, y0s[4] = {0, 51, 102, 153};
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const DlCommand* strip = &d[2 + 11 * s];
        EXPECT_EQ(strip[0], DlCommand(0xFD100000 | 40, pixels));              // the image's whole row
        EXPECT_EQ(strip[1], DlCommand(0xF5000000 | 0x00100000 | 10 << 9, 0x07080200));  // line 10
        EXPECT_EQ(strip[3], DlCommand(0xF4000000 | 12 << 12 | (4 * y0s[s]),
                                      0x07000000 | 160 << 12 | (4 * (y0s[s] + rows[s] - 1))));
        EXPECT_EQ(strip[7], DlCommand(0xF2000000, (4 * 38 - 1) << 12 | (4 * rows[s] - 1)));
        EXPECT_EQ(strip[8], DlCommand(0xE4000000 | (4 * 48 - 1) << 12 | (4 * (20 + y0s[s] + rows[s]) - 1),
                                      40 << 12 | (4 * (20 + y0s[s]))));
    }
}

TEST_F(ImageRegionDraw, FormatOneColumnsAndSingleTexels) {
    put_image(32, 16, 1);
    begin();
    take();
    region(img, 3, 0, 12, 3, 0, 0);
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 14u);
    EXPECT_EQ(d[2], DlCommand(0xFD88000F, pixels));          // (W >> 1) - 1
    EXPECT_EQ(d[3].w0, 0xF5880200u);                          // line 1
    EXPECT_EQ(d[5], DlCommand(0xF4006000, 0x07018000 | 12));  // load uls 6, lrs 24
    EXPECT_EQ(d[8], DlCommand(0xF200C000, 0x00030000 | 12));  // tile 12 to 48
    EXPECT_EQ(cache().budget, 4096);
    region(img, 3, 0, 12, 3000, 0, 0);                        // 341 rows a strip
    EXPECT_EQ(take().size(), 9 * 11 + 1u);

    put_image(8, 8, 0);
    region(img, 5, 6, 5, 6, 0, 0);
    const DlCommands one = take();
    EXPECT_EQ(one[one.size() - 5], DlCommand(0xF2000000, 0x00003003));
}

TEST_F(ImageRegionDraw, CodeThreeTakesNoPaletteAndNoLutMode) {
    put_image(32, 16, 0);
    begin();
    region(img, 0, 0, 9, 9, 0, 0);
    take();
    put_image(32, 16, 3);
    region(img, 0, 0, 9, 9, 0, 0);
    const DlCommands d = take();
    // Format changed: the combiner again, then the strip; no LUT mode, no palette.
    EXPECT_EQ(d.size(), 1u + 12);
    EXPECT_EQ(d[0], decal);
    EXPECT_EQ(d[1].w0, 0xFD480000u | 31);
    EXPECT_EQ(cache().budget, 2048);
    EXPECT_EQ(cache().format, 3u);
    region(img, 0, 0, 9, 9, 0, 0);
    EXPECT_EQ(take().size(), 12u);
}

TEST_F(ImageRegionDraw, EmptyAndTooWideRegions) {
    put_image(32, 16, 0);
    begin();
    take();
    const RawCache before = cache();
    region(img, 5, 0, 4, 9, 0, 0);  // s1 < s0
    region(img, 0, 5, 9, 4, 0, 0);  // t1 < t0
    EXPECT_EQ(capture.bytes(), 0u);
    EXPECT_EQ(cache(), before);
    // 2049 columns round past the budget: the LUT mode stays, nothing else.
    region(img, 0, 0, 2048, 3, 0, 0);
    EXPECT_TRUE(same_display_list({lut_none}, take()));
    EXPECT_EQ(cache().format, 0xFFFFu);
    // A region whose rounded width masks to 0 counts as too wide too.
    region(img, 0, 0, 65532, 3, 0, 0);
    EXPECT_TRUE(same_display_list({lut_none}, take()));
}

}  // namespace
