// Whole images with texel steps: image_draw's strips with the steps in each
// rectangle, the texel-rectangle arguments ignored, and the zero-step traps.

#include <unistd.h>

#include <cstdio>

#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;
using test_support::same_display_list;

constexpr uint32_t img = image_at;

using ImageDrawStepped = Drawing;

TEST_F(ImageDrawStepped, AtUnitStepsItIsImageDraw) {
    put_image(100, 50, 0);
    begin();
    take();
    draw(img, 10, 20);
    const DlCommands reference = take();
    ASSERT_EQ(reference.size(), 36u);
    begin();
    take();
    stepped(img, {0, 0, 0, 0}, 10, 20, 1024, 1024);
    const DlCommands d = take();
    EXPECT_TRUE(same_display_list(reference, d));
    // Three strips reaching y = 39.75, 59.75 and 69.75.
    const uint32_t bottoms[3] = {159, 239, 279};
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(d[2 + 11 * s + 8].w0 & 0xFFF, bottoms[s]) << s;
        EXPECT_EQ(d[2 + 11 * s + 10], unit_steps) << s;
    }
}

TEST_F(ImageDrawStepped, CodeThreeTintedWithStepsWordForWord) {
    put_image(40, 30, 3);
    begin();
    take();
    stepped(img, {0, 0, 39, 29}, -8, 12, 512, 2048, {255, 255, 255, 128});
    const DlCommands d = take();
    ASSERT_EQ(d.size(), 21u);
    EXPECT_TRUE(same_display_list(
        join({{lut_rgba16}, palette_load(palette_at), {modulate, {0xFA000000, 0xFFFFFF80}}}),
        DlCommands(d.begin(), d.begin() + 9)));
    EXPECT_EQ(d[9 + 8], DlCommand(0xE407F0A7, 0x00FE0030));
    EXPECT_EQ(d[9 + 10], DlCommand(0xF1000000, 0x02000800));
    EXPECT_EQ(d.back(), pipe_sync);

    // The texel rectangle selects nothing.
    for (const auto& rect : {std::array<int32_t, 4>{5, 6, 7, 8}, std::array<int32_t, 4>{-1, 100, -100, 3}}) {
        begin();
        take();
        stepped(img, rect, -8, 12, 512, 2048, {255, 255, 255, 128});
        EXPECT_TRUE(same_display_list(d, take()));
    }
}

TEST_F(ImageDrawStepped, ZeroStepsBreakForAnyImageThatPassesTheFirstTest) {
    auto expect_break = [&](int32_t sx, int32_t sy, uint32_t vram) {
        char message[64];
        std::snprintf(message, sizeof message, "Encountered break at original vram 0x%08X", vram);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                stepped(img, {0, 0, 0, 0}, 0, 0, sx, sy);
            },
            ::testing::ExitedWithCode(1), message);
    };
    put_image(32, 16, 0);
    expect_break(0, 1024, 0x8005BF44);
    expect_break(1024, 0, 0x8005BF90);
    expect_break(0, 0, 0x8005BF44);
    put_image(0, 0, 9);  // an image the drawer would refuse still traps
    expect_break(1024, 0, 0x8005BF90);
    // A null image or alpha 0 returns before the steps are looked at.
    stepped(0, {0, 0, 0, 0}, 0, 0, 0, 0);
    stepped(img, {0, 0, 0, 0}, 0, 0, 0, 0, {255, 255, 255, 0});
    EXPECT_EQ(capture.bytes(), 0u);
}

}  // namespace
