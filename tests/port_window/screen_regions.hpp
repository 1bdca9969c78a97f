// Named regions of a screen's capture checked pixel by pixel against what
// the game's layout and the cartridge's data say must be there: a word drawn
// in one of the cartridge's fonts, a corner of a paletted picture. The
// expected pixels are worked out here from the font and image formats and
// the colour rules of the game's 2D drawing (texel times the primitive
// colour, blended by its alpha over what lies below), never from a capture.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "screen_image.hpp"

namespace screen_regions {

// The game draws a 400 x 300 frame.
constexpr int native_width = 400, native_height = 300;

// A capture brought to the game's size: a capture of exactly k times that
// size in both directions gives, for each game pixel, the capture pixel at
// the centre of its k x k block; any other size is empty (its pixels would
// mix neighbours and no exact check could hold).
screen_image::Image native(const screen_image::Image& capture);

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Region {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<Rgb> expected;  // row by row
};

// Every pixel of the region within `tolerance` per channel (the renderer's
// rounding of 5-bit colours and of blends), or what differs: the region,
// how many pixels, and the first few with their expected and seen colours.
std::string check(const screen_image::Image& native, const Region& region, int tolerance = 6);

// The cartridge's image archive entries (unpacked) and its character map.
struct Cartridge {
    std::map<uint32_t, std::vector<uint8_t>> images;
    std::array<uint8_t, 160> glyph_map{};
};
const Cartridge& cartridge();

// A string drawn with the font image `font_entry` at (x, y), as the game's
// text drawing lays it out: each byte mapped to a glyph, the glyph's width
// measured from the top texel row of its cell, the cell's columns up to that
// width drawn with its top-left at the pen, the pen moved on by the width.
// The colour is 0-255 per channel with alpha, over `below`.
Region text(std::string name, uint32_t font_entry, std::string_view string, int x, int y,
            std::array<int, 4> colour, Rgb below = {});
// The width the game measures for a string in a font.
int text_width(uint32_t font_entry, std::string_view string);

// The part (sx, sy, width x height) of an image entry drawn at natural size
// with its top-left at (x, y) in opaque white: its texels' own colours (a
// CI 8-bit image through the palette entry's colours).
Region picture(std::string name, uint32_t image_entry, uint32_t palette_entry, int x, int y, int sx, int sy, int width,
               int height);

}  // namespace screen_regions
