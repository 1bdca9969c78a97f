// The region check the screen run relies on: a word and a picture corner
// painted as expected pass; a word blurred, moved by one pixel or missing,
// one of its glyphs moved by one pixel and a picture blurred, moved or in a
// wrong colour fail; a block passes blurred within its texels' range;
// a capture is brought to the game's size texel for texel.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen_regions.hpp"

namespace {

using screen_regions::Region;
using screen_regions::Rgb;

// A 400 x 300 black picture with the region's expected pixels painted at an
// offset, optionally blurred across by (1/4, 1/2, 1/4).
screen_image::Image painted(const Region& r, int dx, bool blur) {
    screen_image::Image image = screen_image::make(screen_regions::native_width, screen_regions::native_height);
    const int stride = r.width + 2 * r.context;
    const auto at = [&](int x, int y) -> Rgb {
        if (x < -r.context || y < -r.context || x >= r.width + r.context || y >= r.height + r.context) return r.below;
        return r.expected[std::size_t((y + r.context) * stride + x + r.context)];
    };
    for (int y = -r.context; y < r.height + r.context; ++y)
        for (int x = -r.context - 1; x <= r.width + r.context; ++x) {
            Rgb c = at(x, y);
            if (blur) {
                const Rgb a = at(x - 1, y), b = at(x + 1, y);
                c = {(a.r + 2 * c.r + b.r + 2) / 4, (a.g + 2 * c.g + b.g + 2) / 4, (a.b + 2 * c.b + b.b + 2) / 4};
            }
            uint8_t* p = image.at(r.x + x + dx, r.y + y);
            p[0] = uint8_t(c.r);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.b);
        }
    return image;
}

TEST(ScreenRegions, AWordPassesAsDrawnAndFailsBlurredMovedOrMissing) {
    const Region word = screen_regions::text("the word", 7, "MAIN MENU", 150, 100, {255, 255, 255, 160});
    const struct {
        const char* what;
        int dx;
        bool blur, drawn, passes;
    } cases[] = {
        {"as drawn", 0, false, true, true},          {"blurred evenly", 0, true, true, false},
        {"one pixel right", 1, false, true, false},  {"one pixel left", -1, false, true, false},
        {"blurred, one right", 1, true, true, false}, {"missing", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const screen_image::Image image =
            c.drawn ? painted(word, c.dx, c.blur) : screen_image::make(screen_regions::native_width, screen_regions::native_height);
        EXPECT_EQ(screen_regions::check(image, word).empty(), c.passes) << screen_regions::check(image, word);
    }
}

// One glyph of the word drawn a pixel off, the others where the game draws
// them: the word's ink barely moves, the glyph's own fit does.
TEST(ScreenRegions, AWordFailsWhenOneGlyphIsDrawnAPixelOff) {
    const Region word = screen_regions::text("the word", 7, "MAIN MENU", 150, 100, {255, 255, 255, 160});
    ASSERT_EQ(word.spans.size(), 8u);  // the space has no ink to place
    const Region::Span& e = word.spans[5];
    EXPECT_EQ(e.what, "the glyph 'E' at " + std::to_string(word.x + e.x));
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        SCOPED_TRACE(std::to_string(dx) + ", " + std::to_string(dy));
        screen_image::Image image = painted(word, 0, false);
        const auto at = [&](int x, int y) -> Rgb {
            if (x < 0 || y < 0 || x >= word.width || y >= word.height) return word.below;
            return word.expected[std::size_t(y * word.width + x)];
        };
        // The glyph's columns repainted from the picture moved by (dx, dy).
        for (int y = 0; y < word.height; ++y)
            for (int x = e.x; x < e.x + e.width; ++x) {
                const Rgb c = at(x - dx, y - dy);
                uint8_t* p = image.at(word.x + x, word.y + y);
                p[0] = uint8_t(c.r);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.b);
            }
        const std::string failure = screen_regions::check(image, word);
        EXPECT_NE(failure.find("the glyph 'E'"), std::string::npos) << failure;
    }
}

TEST(ScreenRegions, APictureCornerFailsBlurredMovedOrInAnotherColour) {
    const Region corner = screen_regions::picture("the corner", 122, 123, 136, 24, 0, 0, 16, 16);
    screen_image::Image image = painted(corner, 0, false);
    EXPECT_EQ(screen_regions::check(image, corner), "");
    EXPECT_NE(screen_regions::check(painted(corner, 0, true), corner), "");
    EXPECT_NE(screen_regions::check(painted(corner, 1, false), corner), "");
    EXPECT_NE(screen_regions::check(painted(corner, -1, false), corner), "");
    // The picture's background through the neighbouring palette entry.
    const Rgb inside = corner.expected[std::size_t(12 * (16 + 2) + 12)];
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = image.at(x, y);
            if (p[0] == inside.r && p[1] == inside.g && p[2] == inside.b) p[0] = uint8_t(inside.r + 33);
        }
    EXPECT_NE(screen_regions::check(image, corner), "");
}

// The one-player well's cells as the block transform places them: scale
// 0xB00 makes a cell 44 quarter pixels (11 pixels), the board's corner is
// (332, 144) quarter pixels, (83, 36) pixels.
TEST(ScreenRegions, TheOnePlayerWellPlacesItsCellsElevenPixelsApart) {
    const struct {
        int column, row, x, y;
    } cases[] = {{0, 0, 83, 36}, {1, 0, 94, 36}, {0, 1, 83, 47}, {9, 19, 182, 245}, {4, 19, 127, 245}};
    for (const auto& c : cases) {
        const screen_regions::WellCell cell = screen_regions::one_player_cell(c.column, c.row);
        EXPECT_EQ(cell.x, c.x) << c.column << ", " << c.row;
        EXPECT_EQ(cell.y, c.y) << c.column << ", " << c.row;
        EXPECT_EQ(cell.side, 11);
    }
}

// A block of the well: its own border and top-left mark in its kind's low
// colour on its high colour, 8 texels over 11 pixels. Painted as expected it
// passes, also blurred; flipped either way or in another kind's colours it
// fails.
TEST(ScreenRegions, ABlockShowsItsBorderAndTopLeftMarkAndFailsFlippedOrRecoloured) {
    const int kind = 2;
    const Region block = screen_regions::block("the block", kind, 3, 19);
    EXPECT_EQ(block.x, 83 + 33 + 1);
    EXPECT_EQ(block.y, 245 + 1);
    ASSERT_EQ(block.width, 9);
    ASSERT_EQ(block.height, 9);
    const std::array<int, 6>& c = screen_regions::cartridge().piece_colours[kind];
    const Rgb low{c[0], c[1], c[2]}, high{c[3], c[4], c[5]};
    // Pixel (x, y) of the 11 x 11 block shows the texel under its centre,
    // ((2x + 1) * 744 >> 11, ...): pixels 0 and 10 the border, 0-3 the
    // corner mark.
    const auto at = [&](int x, int y) { return block.expected[std::size_t(y * 11 + x)]; };
    const auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    for (int k = 0; k < 11; ++k) {
        EXPECT_TRUE(same(at(k, 0), low) && same(at(0, k), low) && same(at(k, 10), low) && same(at(10, k), low)) << k;
    }
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const bool border = x == 0 || y == 0 || x == 10 || y == 10, mark = x <= 3 && y <= 3;
            EXPECT_TRUE(same(at(x, y), border || mark ? low : high)) << x << ", " << y;
        }
    EXPECT_EQ(screen_regions::check(painted(block, 0, false), block), "");
    EXPECT_EQ(screen_regions::check(painted(block, 0, true), block), "");
    Region flipped_x = block, flipped_y = block, recoloured = screen_regions::block("another kind", kind + 1, 3, 19);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            flipped_x.expected[std::size_t(y * 11 + x)] = at(10 - x, y);
            flipped_y.expected[std::size_t(y * 11 + x)] = at(x, 10 - y);
        }
    EXPECT_NE(screen_regions::check(painted(flipped_x, 0, false), block), "");
    EXPECT_NE(screen_regions::check(painted(flipped_y, 0, false), block), "");
    EXPECT_NE(screen_regions::check(painted(recoloured, 0, false), block), "");
}

TEST(ScreenRegions, ACaptureComesToTheGamesSizeTexelForTexel) {
    // Each framebuffer texel a colour of its own, shown as the VI shows 400 x
    // 304 texels over a 1200 x 900 window.
    const auto colour = [](int x, int y) { return Rgb{x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16}; };
    screen_image::Image window = screen_image::make(1200, 900);
    for (int wy = 0; wy < 900; ++wy)
        for (int wx = 0; wx < 1200; ++wx) {
            const Rgb c = colour(wx * 400 / 1200, wy * 304 / 900);
            uint8_t* p = window.at(wx, wy);
            p[0] = uint8_t(c.r);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.b);
        }
    const screen_image::Image native = screen_regions::native(window);
    ASSERT_EQ(native.width, 400);
    ASSERT_EQ(native.height, 300);
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const Rgb c = colour(x, y);
            const uint8_t* p = native.at(x, y);
            wrong += p[0] != c.r || p[1] != c.g || p[2] != c.b;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(screen_regions::native(screen_image::make(640, 480)).empty());
}

}  // namespace
