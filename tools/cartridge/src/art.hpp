#pragma once
// The cartridge's drawn pictures: fonts with real letter shapes in the game's
// font format, and labelled pictures (a name written in the font, a border
// and a corner mark) so a capture shows at once whether a picture is drawn at
// its size, the right way round and with its own colours.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bitmap_font.hpp"

namespace cartridge::art {

// A font strip in the game's format (one IA 8-bit byte per texel, one cell
// per glyph, top to bottom): glyph g shows the letter whose code the map
// sends to g. Each cell is one column wider and one row taller than the
// bitmap font: its top row carries the width, transparent texels that count
// as ink (0x00) across the letter's ink plus one column of spacing and empty
// ones (0xF0) after; the rows below are the letter, opaque white (0xFF) on
// transparent (0x00).
std::vector<uint8_t> font_strip(const BitmapFont& font, std::span<const uint8_t, 160> glyph_map, uint32_t glyphs);

// The colour of palette entry i of every picture: 8 reds by 8 greens by 4
// blues, so no two entries are alike; opaque, RGBA 5-5-5-1.
uint16_t palette_colour(uint32_t i);
std::vector<uint8_t> palette();

// Palette entries a picture names for its parts.
struct Look {
    uint8_t background, border, corner, text;
};

// A labelled picture of 8-bit texels (palette indices or IA bytes): the
// background, a one-texel border, a corner mark of corner_mark_size texels
// square inside the top-left corner of the border, and the name in the font
// with its first letter's top-left at label_x, label_y (clipped to the
// picture).
inline constexpr int corner_mark_size = 4, label_x = 6, label_y = 3;
std::vector<uint8_t> labelled(uint16_t width, uint16_t height, std::string_view name, const Look& look,
                              const BitmapFont& font);

// The boot picture's test card, 320 x 240 palette indices: eight colour bars
// (columns 40 texels wide in test_card_bars' entries), a grid of one-texel
// lines every 40 texels on both axes (and on the last column and row) in
// entry test_card_grid, each cell numbered from 0, row by row, in the font
// (entry test_card_text, at 3 texels right and down of the cell's corner),
// and the corner mark (entry test_card_corner) in the top-left cell's
// top-right corner, clear of its number.
inline constexpr int test_card_width = 320, test_card_height = 240, test_card_cell = 40;
inline constexpr std::array<uint8_t, 8> test_card_bars = {0xB6, 0x3F, 0xF8, 0x38, 0xC7, 0x07, 0xC0, 0x52};
inline constexpr uint8_t test_card_grid = 0xFF, test_card_text = 0x00, test_card_corner = 0x47;
std::vector<uint8_t> test_card(const BitmapFont& font);

// The blocks of play. A block's 8 x 8 texture is drawn by the board's warp
// effect from the warp source through the block's connected-block tile, one
// pair of displacement bytes per texel. Every tile of the table shows the
// same picture whatever the block's neighbours: a dark one-texel border and,
// inside its top-left corner, a dark block_mark_size square, on a light
// inside; so each block shows its own outline, which way up it is drawn and
// at what size. A light texel samples the source where the block lies (the
// source is light all over); a dark one is pushed past the source's edge,
// where the warp gives texel 0. The drawing shades a block from its kind's
// low colour (texel 0) to its high colour (texel 255).
inline constexpr int block_side = 8, block_mark_size = 2;
inline constexpr uint8_t block_source_texel = 0xFF;
// Whether texel (column, row) of the block picture is dark.
bool block_dark(int column, int row);
// The 32 bytes of the quadrant shape for quadrant column qx and row qy (0 or
// 1), 4 x 4 pairs of 4-bit values as the game scales them at start-up: the
// first byte of a pair moves the sample along the source's columns, the
// second along its rows, by 64 source half-texels per unit once scaled.
std::vector<uint8_t> block_quadrant(int qx, int qy);
// The warp source, 128 x 128 texels of block_source_texel.
std::vector<uint8_t> block_source();

}  // namespace cartridge::art
