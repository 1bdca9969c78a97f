// Window captures as small RGB pictures, and the comparison of a capture with
// its stored reference: close enough for a live game's variation (animation
// phases, a piece a row lower, a picture a few pixels off), far enough to
// catch a black, blank or garbled frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace screen_image {

// 8-bit RGB, rows top to bottom, no padding.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3; }
    uint8_t* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Image make(int width, int height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);

// A binary PPM (P6, 8 bits) as ImageMagick writes one; empty when the file
// is missing or not such a picture.
Image read_ppm(const std::filesystem::path& path);
// A PNG of any channel layout, as RGB; empty when it cannot be read.
Image read_png(const std::filesystem::path& path);
// Writes through a temporary name and a rename; false when either fails.
bool write_png(const std::filesystem::path& path, const Image& image);

// Each output pixel is the mean of the source pixels its area covers.
Image downscale(const Image& source, int width, int height);

// The size captures are stored and compared at.
constexpr int compared_width = 320, compared_height = 240;

struct Measures {
    double mean_luma = 0;   // 0..255
    double luma_spread = 0; // standard deviation of the luma
    double roughness = 0;   // mean absolute luma step between neighbouring pixels
    double lit_share = 0;   // share of pixels brighter than near black
};
Measures measure(const Image& image);

// A picture with so little spread, or so few pixels lit, shows nothing:
// black, one flat colour, or black under the port's overlay (its figures in
// the corner spread a 640x480 window's luma by 4 to 6 and light well under 1%
// of it).
constexpr double blank_spread = 10.0, blank_lit_share = 0.03;
bool blank(const Image& image);

struct Tolerance {
    // Mean absolute difference per channel (0..255) between the two pictures
    // averaged over blocks of `block` pixels square: a few pixels of shift or
    // a changed piece moves it little, a different screen or colours a lot.
    int block = 8;
    double mean_difference = 24.0;
    // The capture keeps at least this share of the reference's spread and of
    // its brightness (a black or flat frame does not).
    double spread_share = 0.4, brightness_share = 0.4;
    // Its fine detail stays within these factors of the reference's, plus a
    // margin: noise or scrambled texels are much rougher, a smeared or empty
    // frame much smoother.
    double roughness_above = 2.0, roughness_below = 0.4, roughness_margin = 4.0;
};

struct Verdict {
    bool matches = false;
    double mean_difference = 0;
    Measures capture, reference;
    std::string why;  // what failed, or the measures when it matched
};
Verdict compare(const Image& capture, const Image& reference, const Tolerance& tolerance = {});

// --- The program's window and the stored references ------------------------

// The X window whose title is the game's name, alone or followed by the
// frame rates; empty when the display has none. Without a window manager it
// is a child of the root.
std::string program_window();

// The window as it is now, taken with ImageMagick's import through the PPM
// file `scratch`; empty, with `error` saying why, when that fails.
Image capture_window(const std::string& window, const std::filesystem::path& scratch, std::string& error);

// True when the environment asks for the references to be written from the
// captures (SKF_UPDATE_REFERENCES=1) instead of compared with them.
bool updating_references();

// Keeps a screen's capture in `artifacts` (as <screen>.png, as taken, and
// <screen>.compared.png, shrunk to the compared size) and compares the shrunk
// one with references/<screen>.png. With `update` it becomes the reference
// instead, unless it is blank. Empty when the screen passed (or its reference
// was written); otherwise what failed.
std::string check_screen(const std::string& screen, const Image& capture, const std::filesystem::path& artifacts,
                         const std::filesystem::path& references, bool update);

}  // namespace screen_image
