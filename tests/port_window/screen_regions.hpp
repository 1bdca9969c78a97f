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

// The game draws a 400 x 300 frame. The video mode shows its framebuffer
// 400 texels across the 640 dots of a line and 304 rows down the 474 visible
// half-lines (300 rows at the mode's y scale, rounded as the VI rounds a
// framebuffer's height), over the whole 4:3 output area.
constexpr int native_width = 400, native_height = 300;
constexpr int shown_width = 400, shown_rows = 304;

// A capture brought to the game's size: for each framebuffer texel, the
// capture pixel at the centre of the area it covers. Where each texel covers
// at least two pixels each way, that pixel lies wholly inside the texel and
// shows its colour unmixed; a smaller capture is empty.
screen_image::Image native(const screen_image::Image& capture);

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Region {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<Rgb> expected;  // row by row
    // What lies around the region (and, for a string, under it).
    Rgb below;
    // Rows and columns at the edges of `expected` that only give the checked
    // pixels their neighbours (what is drawn next to the region).
    int context = 0;
    // When given, each checked pixel's own range (row by row over the
    // region) instead of its one expected colour.
    std::vector<Rgb> low, high;
    // How far a pixel may lie outside its colour or range, per channel.
    int tolerance = 0;
    // Column spans of the region (each glyph of a string, or a whole
    // picture) that must match `expected` better where they are drawn than
    // moved by one pixel any way.
    struct Span {
        std::string what;
        int x = 0, width = 0;
    };
    std::vector<Span> spans;
};

// The window shows the game's frame through the VI's pixel-scaling pass,
// three window pixels per texel across and about three down, blending only
// across a texel's edges; the capture brought to the game's size therefore
// shows each texel of a string or a picture drawn 1:1 exactly. The check
// holds a region to that: every pixel has its expected colour (or lies in
// its range, for a stretched block), within the region's tolerance. Before
// that, each span, with one pixel either side, must differ less from the
// expected picture (summed per channel) where it is drawn than from that
// picture moved by one pixel in any of the eight directions, so a glyph or
// picture drawn a pixel off is named as such. Empty when the region passes;
// otherwise what differs, with the first few pixels.
std::string check(const screen_image::Image& native, const Region& region);

// The cartridge's image archive entries (unpacked), its character map, the
// piece kinds' colour sets (low r, g, b then high r, g, b, 0-255) and its
// game data image (guest addresses from the data segment's start).
struct Cartridge {
    std::map<uint32_t, std::vector<uint8_t>> images;
    std::array<uint8_t, 160> glyph_map{};
    std::array<std::array<int, 6>, 7> piece_colours{};
    std::vector<uint8_t> rom;
};
const Cartridge& cartridge();

// A string drawn with the font image `font_entry` at (x, y), as the game's
// text drawing lays it out: each byte mapped to a glyph, the glyph's width
// measured from the top texel row of its cell, the cell's columns up to that
// width drawn with its top-left at the pen, the pen moved on by the width.
// The colour is 0-255 per channel with alpha, over `below`. The region
// takes in one pixel of `below` all round the string.
Region text(std::string name, uint32_t font_entry, std::string_view string, int x, int y,
            std::array<int, 4> colour, Rgb below = {});
// The width the game measures for a string in a font.
int text_width(uint32_t font_entry, std::string_view string);

// The part (sx, sy, width x height) of an image entry drawn at natural size
// with its top-left at (x, y) in opaque white: its texels' own colours (a
// CI 8-bit image through the palette entry's colours).
Region picture(std::string name, uint32_t image_entry, uint32_t palette_entry, int x, int y, int sx, int sy, int width,
               int height);

// The block of piece kind `kind` that has landed at (column, row) of a
// one-player well, drawn as a textured rectangle through the board's block
// transform. Its 8 x 8 texture is the warp effect's fill from the
// cartridge's warp source through its connected-block tile (the cartridge's
// tiles are alike for every neighbour mask, which this checks), shaded from
// the kind's low colour at texel 0 to its high colour at texel 255. The
// region is the block less its outermost pixels, whose neighbours outside
// the block (other blocks, the well's background) it does not model; each
// pixel is held to the texels within one texel of its centre.
Region block(std::string name, int kind, int column, int row);

// The one-player well's geometry the block transform gives (whole pixels):
// each cell's top-left corner and side.
struct WellCell {
    int x, y, side;
};
WellCell one_player_cell(int column, int row);

}  // namespace screen_regions
