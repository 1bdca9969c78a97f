// Scaled images and scaled image regions: one load and one rectangle, the
// worked examples word for word, and the break traps of the size divisions.

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;
using test_support::same_display_list;

constexpr uint32_t img = image_at;
constexpr uint32_t pixels = image_at + 8;

using ImageDrawScaled = Drawing;

TEST_F(ImageDrawScaled, DoubleSizeWordForWordThenCachedAtNaturalSize) {
    put_image(32, 16, 0);
    begin();
    take();
    scaled(img, 10, 20, 512, 512);
    EXPECT_TRUE(same_display_list({lut_none,
                                   decal,
                                   {0xFD10001F, pixels},
                                   {0xF5101000, 0x07080200},
                                   load_sync,
                                   {0xF4000000, 0x0707C03C},
                                   pipe_sync,
                                   {0xF5101000, 0x00080200},
                                   {0xF2000000, 0x0007C03C},
                                   {0xF2000000, 0x000FB07B},
                                   {0xE41230CB, 0x00028050},
                                   origin,
                                   {0xF1000000, 0x02000200},
                                   pipe_sync},
                                  take()));
    scaled(img, 10, 20, 1024, 1024);
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ(d[8], DlCommand(0xE40A308B, 0x00028050));
    EXPECT_EQ(d[10], unit_steps);
    scaled(img, 10, 20, 2048, 1024);
    EXPECT_EQ(take()[7], DlCommand(0xF2000000, 0x0003B03B));
}

TEST_F(ImageDrawScaled, FollowsImageDrawForFormatAndColour) {
    // Code 3 twice in one colour: the palette load again, then the load.
    put_image(32, 16, 3);
    begin();
    take();
    scaled(img, 10, 20, 512, 1024, {1, 2, 3, 4});
    const DlCommands first = take();
    EXPECT_EQ(first.size(), 21u);  // format 3 and a colour: the most one call appends
    EXPECT_TRUE(same_display_list(join({{lut_rgba16}, palette_load(palette_at), {modulate, primitive(1, 2, 3, 4)}}),
                                  DlCommands(first.begin(), first.begin() + 9)));
    scaled(img, 10, 20, 512, 1024, {1, 2, 3, 4});
    const DlCommands again = take();
    EXPECT_EQ(again.size(), 6u + 12);
    EXPECT_TRUE(same_display_list(palette_load(palette_at), DlCommands(again.begin(), again.begin() + 6)));
    EXPECT_EQ(cache().budget, 2048);

    // No strips: an image far wider than one load is still one load.
    put_image(3000, 2, 0);
    scaled(img, -8, 0, 1024, 1024);
    const DlCommands wide = take();
    ASSERT_EQ(wide.size(), 2u + 12);
    EXPECT_EQ(wide[2].w0, 0xFD100000u | 2999);
    EXPECT_EQ(wide[10], DlCommand(0xE4000000 | ((4 * (-8 + 2999) - 1) & 0xFFF) << 12 | (4 * 1 - 1),
                                  (0xFE0u << 12) | 0));
}

using ImageRegionDrawScaled = Drawing;

TEST_F(ImageRegionDrawScaled, GlyphAtQuarterPixelsWordForWord) {
    put_image(16, 552, 2);
    begin();
    take();
    region_scaled(img, 0, 36, 9, 47, 40, 80, 1024, 1024);
    EXPECT_TRUE(same_display_list({lut_none,
                                   decal,
                                   {0xFD68000F, pixels},
                                   {0xF5680400, 0x07080200},
                                   load_sync,
                                   {0xF4000090, 0x070280C0},
                                   pipe_sync,
                                   {0xF5680400, 0x00080200},
                                   {0xF2000090, 0x000280C0},
                                   {0xF2000000, 0x0002B033},
                                   {0xE404E07E, 0x00028050},
                                   origin,
                                   unit_steps,
                                   pipe_sync},
                                  take()));
    // Cached, other steps: W4 = 17, H4 = 111, reaching (13.0, 45.5).
    region_scaled(img, 2, 36, 9, 47, 40, 80, 2048, 512);
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ(d[8], DlCommand(0xE4000000 | 52 << 12 | 182, 0x00028050));
    EXPECT_EQ(d[10], DlCommand(0xF1000000, 0x08000200));
}

TEST_F(ImageRegionDrawScaled, FormatOneColumnsAndWrappingCorners) {
    put_image(32, 16, 1);
    begin();
    take();
    region_scaled(img, 3, 0, 12, 3, -4, -8, 1024, 1024);
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 14u);
    EXPECT_EQ(d[2], DlCommand(0xFD88000F, pixels));
    EXPECT_EQ(d[3].w0, 0xF5880200u);                   // line ((9 + 2) >> 1 + 7) >> 3 = 1
    EXPECT_EQ(d[5], DlCommand(0xF4006000, 0x0701A010));  // load columns 6 to 26 (8-bit units), rows 0 to 4
    EXPECT_EQ(d[8], DlCommand(0xF200C000, 0x00034010));  // tile 12 to 52 (4-bit texels)
    // Corners masked to 12 bits: x + W4 - 5 and y + H4 - 9 from -4 and -8.
    EXPECT_EQ(d[10], DlCommand(0xE4000000 | ((-4 + 43 - 5) & 0xFFF) << 12 | ((-8 + 23 - 9) & 0xFFF),
                               0xFFC << 12 | 0xFF8));
}

// A zero step traps before anything is checked or drawn, even for a region
// that would draw nothing; the game's width and height divisions.
void expect_break(const std::function<void()>& draw, uint32_t vram) {
    char message[64];
    std::snprintf(message, sizeof message, "Encountered break at original vram 0x%08X", vram);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            draw();
        },
        ::testing::ExitedWithCode(1), message);
}

TEST_F(ImageDrawScaled, ZeroStepsBreak) {
    put_image(32, 16, 0);
    expect_break([&] { scaled(img, 10, 20, 1024, 0); }, 0x8005EA48);
    // The game has no trap of its own for sx: it ends at the function's address.
    expect_break([&] { scaled(img, 10, 20, 0, 1024); }, 0x8005DB90);
    // Nothing is divided for a draw that is refused.
    scaled(0, 10, 20, 0, 0);
    scaled(img, 10, 20, 0, 0, {1, 1, 1, 0});
    EXPECT_EQ(capture.bytes(), 0u);
}

TEST_F(ImageRegionDrawScaled, ZeroStepsBreakEvenForAnEmptyRegion) {
    put_image(32, 16, 0);
    expect_break([&] { region_scaled(img, 0, 0, 9, 9, 0, 0, 0, 1024); }, 0x8005AB00);
    expect_break([&] { region_scaled(img, 0, 0, 9, 9, 0, 0, 1024, 0); }, 0x8005AB4C);
    expect_break([&] { region_scaled(img, 5, 0, 4, 9, 0, 0, 0, 1024); }, 0x8005AB00);
    put_image(0, 0, 7);
    expect_break([&] { region_scaled(img, 0, 5, 9, 4, 0, 0, 1024, 0); }, 0x8005AB4C);
    // A null image or alpha 0 returns first.
    region_scaled(0, 0, 0, 9, 9, 0, 0, 0, 0);
    region_scaled(img, 0, 0, 9, 9, 0, 0, 0, 0, {255, 255, 255, 0});
    EXPECT_EQ(capture.bytes(), 0u);
}

}  // namespace
