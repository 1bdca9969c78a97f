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

}  // namespace cartridge::art
