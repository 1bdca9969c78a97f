#pragma once
// The cartridge's bitmap fonts as converted at build time (bdf_font_source):
// the printable ASCII glyphs, each drawn into the font's bounding box.

#include <array>
#include <cstdint>

namespace cartridge {

struct BitmapFont {
    int width, height;  // the bounding box, pixels
    // Glyph of code 32 + k: rows top first, bit (15 - column) is ink.
    std::array<std::array<uint16_t, 24>, 95> glyphs;

    bool ink(char code, int column, int row) const {
        if (code < 32 || code > 126 || column < 0 || column >= width || row < 0 || row >= height) return false;
        return (glyphs[static_cast<std::size_t>(code - 32)][static_cast<std::size_t>(row)] & (0x8000u >> column)) != 0;
    }
};

// misc-fixed 6x12, 7x13, 8x13 and 9x15.
extern const BitmapFont font_6x12, font_7x13, font_8x13, font_9x15;

}  // namespace cartridge
