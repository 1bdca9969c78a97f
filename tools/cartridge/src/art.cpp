// The cartridge's drawn pictures and fonts.
#include "art.hpp"

#include <stdexcept>
#include <string>

namespace cartridge::art {

namespace {

// Builds the cartridge's glyph strips, palette, labelled pictures, test card and block shapes as
// plain byte vectors, which the caller wraps as images. Pictures are row-major, one byte per
// texel, and are painted in layers: background or bars first, then lines and marks, with later
// writes replacing earlier ones. The two helpers below do most of that painting; only the text
// helper clips. Nothing is kept between calls, so equal arguments give equal bytes.
constexpr uint8_t width_ink = 0x00, width_empty = 0xF0, letter_ink = 0xFF, letter_empty = 0x00;

// The width is also the row stride, so it must be the buffer's real width; a smaller height may be
// passed to keep text off the last rows. A character without a glyph draws nothing but still
// advances the pen.
void put_text(std::vector<uint8_t>& texels, int width, int height, int x, int y, std::string_view text,
              uint8_t colour, const BitmapFont& font) {
    for (char ch : text) {
        for (int row = 0; row < font.height; ++row)
            for (int column = 0; column < font.width; ++column) {
                const int px = x + column, py = y + row;
                if (px < 0 || py < 0 || px >= width || py >= height || !font.ink(ch, column, row)) continue;
                texels[static_cast<std::size_t>(py * width + px)] = colour;
            }
        x += font.width;
    }
}

// The right and bottom edges are exclusive. There is no clipping, so callers must keep the
// rectangle inside the buffer.
void put_rect(std::vector<uint8_t>& texels, int width, int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) texels[static_cast<std::size_t>(y * width + x)] = colour;
}

}  // namespace

std::vector<uint8_t> font_strip(const BitmapFont& font, std::span<const uint8_t, 160> glyph_map, uint32_t glyphs) {
    const int cell_width = font.width + 1, cell_height = font.height + 1;
    // The letter each glyph shows: the first code the map sends to it. Glyph 0
    // is the blank every unmapped code shows.
    std::vector<char> letter(glyphs, ' ');
    // Codes run from 126 down to 33, so the lowest code is written last and wins: when A (65) and
    // a (97) share a glyph, it shows A.
    for (uint32_t code = 127; code-- > 33;) {
        if (glyph_map[code] != 0 && glyph_map[code] < glyphs) letter[glyph_map[code]] = static_cast<char>(code);
    }
    std::vector<uint8_t> texels(static_cast<std::size_t>(cell_width * cell_height) * glyphs, letter_empty);
    for (uint32_t g = 0; g < glyphs; ++g) {
        uint8_t* cell = texels.data() + static_cast<std::size_t>(cell_width * cell_height) * g;
        int ink_end = 0;
        for (int row = 0; row < font.height; ++row)
            for (int column = 0; column < font.width; ++column) {
                if (!font.ink(letter[g], column, row)) continue;
                cell[(row + 1) * cell_width + column] = letter_ink;
                if (column + 1 > ink_end) ink_end = column + 1;
            }
        // The letter's ink and one column of spacing; the blank keeps an empty
        // row, which the game measures as the cell width less one.
        const int advance = ink_end == 0 ? 0 : ink_end + 1;
        for (int column = 0; column < cell_width; ++column) cell[column] = column < advance ? width_ink : width_empty;
    }
    // Image heights are 16-bit, and the caller narrows this same product to that size.
    if (cell_height * glyphs > 0xFFFF) throw std::length_error("font strip taller than an image can be");
    return texels;
}

uint16_t palette_colour(uint32_t i) {
    // Each channel stays within 5 bits. Entry 0x3F gives r 30, g 29, b 3, packed as 0xF747, a
    // yellow.
    const uint32_t r = (i & 7) * 4 + 2, g = ((i >> 3) & 7) * 4 + 1, b = ((i >> 6) & 3) * 8 + 3;
    return static_cast<uint16_t>(r << 11 | g << 6 | b << 1 | 1);
}

std::vector<uint8_t> palette() {
    std::vector<uint8_t> out(512);
    for (uint32_t i = 0; i < 256; ++i) {
        // High byte first, the console's byte order.
        out[2 * i] = static_cast<uint8_t>(palette_colour(i) >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(palette_colour(i));
    }
    return out;
}

std::vector<uint8_t> labelled(uint16_t width, uint16_t height, std::string_view name, const Look& look,
                              const BitmapFont& font) {
    // This minimum keeps the unclipped corner mark, texels 1 to 4 on both axes, inside the border.
    if (width < 2 * corner_mark_size || height < 2 * corner_mark_size) throw std::invalid_argument("picture too small");
    std::vector<uint8_t> texels(std::size_t{width} * height, look.background);
    put_rect(texels, width, 0, 0, width, 1, look.border);
    put_rect(texels, width, 0, height - 1, width, height, look.border);
    put_rect(texels, width, 0, 0, 1, height, look.border);
    put_rect(texels, width, width - 1, 0, width, height, look.border);
    put_rect(texels, width, 1, 1, 1 + corner_mark_size, 1 + corner_mark_size, look.corner);
    // One row less than the picture, so tall letters cannot overwrite the bottom border.
    put_text(texels, width, height - 1, label_x, label_y, name, look.text, font);
    return texels;
}

std::vector<uint8_t> test_card(const BitmapFont& font) {
    constexpr int w = test_card_width, h = test_card_height, cell = test_card_cell;
    std::vector<uint8_t> texels(std::size_t{w} * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool grid = x % cell == 0 || y % cell == 0 || x == w - 1 || y == h - 1;
            texels[static_cast<std::size_t>(y * w + x)] = grid ? test_card_grid : test_card_bars[static_cast<std::size_t>(x / cell)];
        }
    // 8 by 6 cells, numbered 0 to 47; 13 falls in column 5, row 1, and starts at (203, 43).
    for (int n = 0; n < (w / cell) * (h / cell); ++n)
        put_text(texels, w, h, (n % (w / cell)) * cell + 3, (n / (w / cell)) * cell + 3, std::to_string(n),
                 test_card_text, font);
    put_rect(texels, w, cell - 1 - corner_mark_size, 1, cell - 1, 1 + corner_mark_size, test_card_corner);
    return texels;
}

bool block_dark(int column, int row) {
    const bool border = column == 0 || row == 0 || column == block_side - 1 || row == block_side - 1;
    const bool mark = column <= block_mark_size && row <= block_mark_size;
    return border || mark;
}

std::vector<uint8_t> block_quadrant(int qx, int qy) {
    // Four units of a row shift, once scaled (64 as a signed byte, times the
    // warp's 4), carry any sample of the block's texture past the source's
    // 256 half-texel rows.
    constexpr uint8_t past_the_source = 4;
    std::vector<uint8_t> out(32, 0);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (block_dark(4 * qx + column, 4 * qy + row)) out[static_cast<std::size_t>(2 * (4 * row + column) + 1)] = past_the_source;
    return out;
}

std::vector<uint8_t> block_source() { return std::vector<uint8_t>(128 * 128, block_source_texel); }

}  // namespace cartridge::art
