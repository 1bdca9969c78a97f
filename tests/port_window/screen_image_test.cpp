// The capture comparison on synthetic screens: what a live game varies by
// passes, a black, flat, noisy or different screen fails.
#include "screen_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include "support/scratch_dir.hpp"

namespace {

using screen_image::Image;

// The rectangle is clipped to the picture, with its far edge still counted from the unclipped
// start: x0 = -2 and w = 5 fill columns 0 to 2.
void fill_rect(Image& image, int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
            uint8_t* p = image.at(x, y);
            p[0] = r, p[1] = g, p[2] = b;
        }
}

// Something like a game screen at the compared size: a dark blue gradient,
// a framed field with a stack of coloured cells, a falling piece, and rows of
// light "text" marks beside it.
// Black with the port's overlay box in the top corner.
Image overlay_box() {
    Image c = screen_image::make(screen_image::compared_width, screen_image::compared_height);
    // The box lights 60 * 12 = 720 of 76800 pixels, about 0.9%. Its luma spread is about 21, above
    // blank_spread, so only the lit share marks this picture as blank.
    fill_rect(c, 4, 4, 60, 12, 220, 220, 220);
    return c;
}

Image game_screen(int piece_row = 4) {
    Image s = screen_image::make(screen_image::compared_width, screen_image::compared_height);
    // One-pixel rows build the gradient: blue runs from 40 at the top to 40 + 239 / 4 = 99 at the
    // bottom.
    for (int y = 0; y < s.height; ++y) fill_rect(s, 0, y, s.width, 1, 10, 14, uint8_t(40 + y / 4));
    fill_rect(s, 96, 16, 128, 212, 200, 200, 210);
    // The field sits 4 pixels inside its frame and holds 10 columns by 17 rows of 12-pixel cells.
    fill_rect(s, 100, 20, 120, 204, 0, 0, 0);
    const uint8_t colours[][3] = {{220, 40, 40}, {40, 200, 60}, {50, 80, 230}, {230, 210, 40}, {200, 60, 210}};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 10; ++col) {
            // Leaves gaps in the stack so that it is not one solid slab; in row 0, columns 0, 4
            // and 8 stay empty.
            if ((row * 7 + col * 3) % 4 == 0) continue;
            const uint8_t* c = colours[(row + col) % 5];
            // Row 0 is the lowest, its cell spanning y 212 to 223 at the bottom of the field. The
            // 1-pixel inset leaves a dark line around each cell.
            fill_rect(s, 100 + col * 12 + 1, 212 - row * 12 + 1, 10, 10, c[0], c[1], c[2]);
        }
    // The piece lies flat over columns 3 to 6. Only its height depends on `piece_row`: row 4
    // starts at y = 69, row 5 at y = 81.
    for (int k = 0; k < 4; ++k) fill_rect(s, 136 + k * 12 + 1, 20 + piece_row * 12 + 1, 10, 10, 40, 220, 220);
    for (int line = 0; line < 6; ++line)
        for (int ch = 0; ch < 8; ++ch)
            if ((line + ch) % 3 != 0) fill_rect(s, 236 + ch * 9, 30 + line * 16, 6, 8, 240, 240, 240);
    return s;
}

Image shifted(const Image& source, int dx, int dy) {
    Image out = screen_image::make(source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            // Positive dx moves the picture right and positive dy down. Clamping repeats the edge
            // pixels in the uncovered strip, so with dx = 3 columns 0 to 3 all show source column
            // 0 and no black border adds to the difference.
            const int sx = std::clamp(x - dx, 0, source.width - 1), sy = std::clamp(y - dy, 0, source.height - 1);
            std::copy_n(source.at(sx, sy), 3, out.at(x, y));
        }
    return out;
}

Image noise(int width, int height) {
    Image out = screen_image::make(width, height);
    // The fixed seed yields the same noise on every run, so a verdict on it cannot vary.
    std::mt19937 random(7);
    for (uint8_t& v : out.rgb) v = uint8_t(random());
    return out;
}

TEST(ScreenImage, ALiveGamesVariationPassesABlackFlatNoisyOrOtherScreenFails) {
    const Image reference = game_screen();
    const int w = reference.width, h = reference.height;
    struct Case {
        const char* what;
        std::function<Image()> capture;
        bool matches;
    };
    const Case cases[] = {
        {"the same picture", [&] { return reference; }, true},
        {"shifted three pixels right and two down", [&] { return shifted(reference, 3, 2); }, true},
        {"shifted two pixels left and up", [&] { return shifted(reference, -2, -2); }, true},
        {"the falling piece a row lower", [&] { return game_screen(5); }, true},
        {"a text patch changed",
         [&] {
             Image c = reference;
             // Paints over text marks in a colour close to the gradient there, whose blue goes
             // from 47 to 53. The patch is 960 of 76800 pixels, 1.25%, so it hardly moves the mean
             // difference.
             fill_rect(c, 236, 30, 40, 24, 10, 14, 48);
             return c;
         },
         true},
        {"slightly brighter, as another animation phase",
         [&] {
             Image c = reference;
             // The cap stops bright channels from wrapping, as 250 + 10 would become 4. No channel
             // changes by more than 10, well under the 24 allowed.
             for (uint8_t& v : c.rgb) v = uint8_t(std::min(255, v + 10));
             return c;
         },
         true},
        {"a black frame", [&] { return screen_image::make(w, h); }, false},
        {"a flat frame of the reference's brightness", [&] { return screen_image::make(w, h, 20, 28, 60); }, false},
        {"noise", [&] { return noise(w, h); }, false},
        {"the reference with its field region scrambled",
         [&] {
             Image c = reference;
             const Image n = noise(w, h);
             // These bounds are the framed field exactly, about 35% of the picture. Everything
             // outside stays identical, so the field alone has to cause the failure.
             for (int y = 16; y < 228; ++y)
                 for (int x = 96; x < 224; ++x) std::copy_n(n.at(x, y), 3, c.at(x, y));
             return c;
         },
         false},
        {"another screen: a bright menu",
         [&] {
             // compare sets no upper limit on brightness, so a brighter screen has to be caught by
             // its other checks.
             Image c = screen_image::make(w, h, 230, 200, 120);
             for (int line = 0; line < 5; ++line) fill_rect(c, 60, 40 + line * 36, 200, 20, 120, 40, 20);
             return c;
         },
         false},
        {"only the overlay: black with a small light box", overlay_box, false},
        {"a different size", [&] { return screen_image::make(w / 2, h / 2, 60, 60, 70); }, false},
    };
    for (const Case& c : cases) {
        const screen_image::Verdict v = screen_image::compare(c.capture(), reference);
        // EXPECT lets the remaining cases run after a failure, and the printed reason shows which
        // measure decided.
        EXPECT_EQ(v.matches, c.matches) << c.what << ": " << v.why;
    }
}

TEST(ScreenImage, ABlackFlatOrOverlayOnlyFrameIsBlankAScreenIsNot) {
    const int w = screen_image::compared_width, h = screen_image::compared_height;
    // The port's overlay: two short lines of small digits in the top corner.
    Image overlay = screen_image::make(w, h);
    // Eight marks of 3 x 6 pixels light 144 of 76800, about 0.2%, far below the 3% a picture
    // needs.
    for (int k = 0; k < 4; ++k) {
        fill_rect(overlay, 6 + k * 5, 5, 3, 6, 240, 200, 40);
        fill_rect(overlay, 6 + k * 5, 15, 3, 6, 230, 230, 230);
    }
    struct Case {
        const char* what;
        Image picture;
        bool blank;
    };
    const Case cases[] = {
        {"black", screen_image::make(w, h), true},
        {"one flat colour", screen_image::make(w, h, 200, 30, 90), true},
        {"black under the overlay", overlay, true},
        {"black under a wider overlay box", overlay_box(), true},
        {"a dark screen with a lit field",
         [&] {
             Image c = screen_image::make(w, h, 4, 4, 12);
             // The background's luma is about 5, not lit, while the field's is about 63 and covers
             // 31% of the picture. That clears both limits although the screen is dark.
             fill_rect(c, 100, 20, 120, 200, 60, 60, 90);
             return c;
         }(),
         false},
        {"nothing at all", Image{}, true},
        {"a game screen", game_screen(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(screen_image::blank(c.picture), c.blank) << c.what;
}

TEST(ScreenImage, DownscalingAveragesTheCoveredPixels) {
    // Four 2x2 quadrants of distinct colours shrink to one pixel each; an
    // uneven ratio still covers every source pixel.
    Image source = screen_image::make(4, 4);
    fill_rect(source, 0, 0, 2, 2, 255, 0, 0);
    fill_rect(source, 2, 0, 2, 2, 0, 255, 0);
    fill_rect(source, 0, 2, 2, 2, 0, 0, 255);
    fill_rect(source, 2, 2, 2, 2, 100, 100, 100);
    source.at(0, 0)[0] = 251;  // the red quadrant's mean is 254
    const Image small = screen_image::downscale(source, 2, 2);
    ASSERT_FALSE(small.empty());
    // The first value is (251 + 3 * 255) / 4 = 254. The order is row by row, so index 2 is the
    // bottom-left pixel.
    const uint8_t expected[4][3] = {{254, 0, 0}, {0, 255, 0}, {0, 0, 255}, {100, 100, 100}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(small.at(i % 2, i / 2)[c], expected[i][c]) << "pixel " << i;

    // Columns split into 0-1, 2-3 and 4-6, rows into 0-1 and 2-4. The last output pixel therefore
    // averages a 3 x 3 area that reaches the source's far corner.
    const Image odd = screen_image::downscale(screen_image::make(7, 5, 30, 60, 90), 3, 2);
    ASSERT_EQ(odd.width, 3);
    ASSERT_EQ(odd.height, 2);
    for (uint8_t v : std::vector<uint8_t>{odd.at(2, 1)[0], odd.at(2, 1)[1], odd.at(2, 1)[2]}) EXPECT_NE(v, 0);
}

TEST(ScreenImage, PicturesReadBackAndDamagedFilesReadAsEmpty) {
    test_support::ScratchDir scratch;
    const Image picture = game_screen();
    const auto png = scratch.path() / "screen.png";
    ASSERT_TRUE(screen_image::write_png(png, picture));
    EXPECT_FALSE(std::filesystem::exists(png.string() + ".tmp"));
    const Image back = screen_image::read_png(png);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.width, picture.width);
    EXPECT_EQ(back.height, picture.height);
    // PNG is lossless, so the bytes must match exactly.
    EXPECT_TRUE(back.rgb == picture.rgb);

    // A binary PPM as import writes one: header, one whitespace byte, rows.
    {
        std::ofstream ppm(scratch.path() / "two.ppm", std::ios::binary);
        ppm << "P6\n2 1\n255\n";
        // The explicit length writes the six colour bytes without the literal's closing zero. The
        // surrounding scope closes the file, so the data is on disk before it is read back.
        ppm.write("\x01\x02\x03\xfa\xfb\xfc", 6);
    }
    const Image two = screen_image::read_ppm(scratch.path() / "two.ppm");
    ASSERT_EQ(two.width, 2);
    ASSERT_EQ(two.height, 1);
    EXPECT_EQ(two.rgb, (std::vector<uint8_t>{1, 2, 3, 250, 251, 252}));

    // Missing files, a header asking for a huge picture, a short body.
    EXPECT_TRUE(screen_image::read_png(scratch.path() / "missing.png").empty());
    EXPECT_TRUE(screen_image::read_ppm(scratch.path() / "missing.ppm").empty());
    // The unnamed stream closes at the end of the statement, before the read. Both sizes exceed
    // the reader's limit of 16384, so it returns before reserving memory.
    std::ofstream(scratch.path() / "bad.ppm") << "P6\n99999 99999\n255\n";
    EXPECT_TRUE(screen_image::read_ppm(scratch.path() / "bad.ppm").empty());
    // A 4 x 4 picture needs 48 bytes and only 3 follow the header.
    std::ofstream(scratch.path() / "short.ppm") << "P6\n4 4\n255\nabc";
    EXPECT_TRUE(screen_image::read_ppm(scratch.path() / "short.ppm").empty());
    std::ofstream(scratch.path() / "not.png") << "not a picture";
    EXPECT_TRUE(screen_image::read_png(scratch.path() / "not.png").empty());
}

// A screen's capture against its stored reference: a missing reference fails
// and names the switch that writes it; the switch writes it from a capture
// (never from a blank one), after which the same screen passes and another
// fails; every capture is kept, as taken and as compared.
TEST(ScreenImage, AScreensCaptureIsKeptAndComparedWithOrWrittenAsItsReference) {
    test_support::ScratchDir scratch;
    namespace fs = std::filesystem;
    const fs::path artifacts = scratch.path() / "artifacts", references = scratch.path() / "references";
    // Doubling turns each pixel into a 2 x 2 block, which check_screen averages back to the same
    // value, so the compared picture equals game_screen() exactly.
    const Image screen = screen_image::downscale(game_screen(), 640, 480);
    const auto check = [&](const Image& capture, bool update) {
        return screen_image::check_screen("in_game", capture, artifacts, references, update);
    };

    // The checks from here on share the two directories and depend on their order. No reference
    // exists yet, and neither directory has been created.
    const std::string missing = check(screen, false);
    EXPECT_NE(missing.find("no reference image"), std::string::npos) << missing;
    EXPECT_NE(missing.find("SKF_UPDATE_REFERENCES=1"), std::string::npos) << missing;
    // The capture is kept at its own size even though the check has just failed.
    EXPECT_EQ(screen_image::read_png(artifacts / "in_game.png").width, 640);
    EXPECT_EQ(screen_image::read_png(artifacts / "in_game.compared.png").width, screen_image::compared_width);

    // The update switch alone is not enough: too few pixels are lit, so the reference must stay
    // unwritten.
    const std::string blank = check(overlay_box(), true);
    EXPECT_NE(blank.find("blank"), std::string::npos) << blank;
    EXPECT_FALSE(fs::exists(references / "in_game.png"));

    EXPECT_EQ(check(screen, true), "");
    const Image written = screen_image::read_png(references / "in_game.png");
    EXPECT_EQ(written.width, screen_image::compared_width);
    EXPECT_EQ(written.height, screen_image::compared_height);

    // The reference holds the piece at row 4; the same game with the piece at row 5 has to pass
    // against it.
    EXPECT_EQ(check(screen_image::downscale(game_screen(5), 640, 480), false), "");
    const std::string black = check(screen_image::make(640, 480), false);
    EXPECT_NE(black.find("differs from"), std::string::npos) << black;
    EXPECT_NE(check(noise(640, 480), false), "");
    EXPECT_NE(check(Image{}, false), "");

    // Overwrites the good reference, so this has to remain the last step.
    std::ofstream(references / "in_game.png") << "damaged";
    EXPECT_NE(check(screen, false).find("cannot be read"), std::string::npos);
}

}  // namespace
