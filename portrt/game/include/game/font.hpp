#pragma once
// Bitmap fonts: the Font record (a vertical strip of glyph cells from the image
// archive with measured glyph widths), the character maps and the routines that
// load fonts and draw, measure, slice and scale text.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `Font`: 0x78 bytes; fonts that sit side by side are 0x78 apart.
struct Font : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x78;
    static constexpr uint32_t max_glyphs = 56;
    GUEST_FIELD(uint32_t, image, 0x00)           // ImageHeader on the game heap, 0 = not loaded
    GUEST_ARRAY(int16_t, widths, 0x04, max_glyphs)
    GUEST_FIELD(int16_t, cell_width, 0x74)       // the image's width
    GUEST_FIELD(int16_t, cell_height, 0x76)      // the image's height / glyph count
};

namespace font_data {
// Game data: the character-to-glyph map and its alternate view 64 bytes on.
inline constexpr uint32_t main_map = 0x800D2CD0;
inline constexpr uint32_t alternate_map = 0x800D2D10;
inline constexpr uint32_t main_map_codes = 160;       // the array ends at 0x800D2D6F
inline constexpr uint32_t alternate_map_codes = 96;
inline constexpr uint32_t width_scaled_step = 0x800D2D70;  // s16 texel step of text_width_scaled
inline constexpr uint32_t glyphs_small = 46;  // font_load
inline constexpr uint32_t glyphs_large = 51;  // font_load_51
// A top-row texel at or above this byte is empty; any other is ink.
inline constexpr uint8_t empty_texel = 0xF0;
// Image archive entries of the game's fonts.
inline constexpr uint32_t entry_first = 7, entry_large = 10;
}  // namespace font_data

// Break addresses for a zero texel step: the routines' own addresses, as the
// game has no trap of its own there.
namespace font_traps {
inline constexpr uint32_t draw_scaled_zero_step = 0x80077BA8;
inline constexpr uint32_t width_scaled_zero_step = 0x80077E18;
}  // namespace font_traps

// Loading: a0 Font, a1 image archive entry (0 does nothing).
portrt::GuestFunction font_load;     // 46 glyphs
portrt::GuestFunction font_load_51;  // 51 glyphs
// a0 DL, a1 Font, a2 x, a3 y; stack: string, red, green, blue, alpha.
portrt::GuestFunction text_draw;
portrt::GuestFunction text_draw_alt_map;
// a0 DL, a1 Font, a2 x, a3 y; stack: character, red, green, blue, alpha -> v0 x + width.
portrt::GuestFunction char_draw;
// As text_draw with x, y in 10.2 and a sixth stack word: the texel step (s16, 5.10).
portrt::GuestFunction text_draw_scaled;
// a0 Font, a1 character -> v0 width.
portrt::GuestFunction glyph_width;
// a0 Font, a1 string -> v0 width (text_width_scaled: quarter pixels).
portrt::GuestFunction text_width;
portrt::GuestFunction text_width_scaled;
// As text_draw, then stack: first row, last row inside the glyph cell.
portrt::GuestFunction text_draw_row_range;
// Counted routines with case folding (font first, DL fourth).
portrt::GuestFunction glyph_width_folded;  // a0 Font, a1 character -> v0 width
// a0 Font, a1 character, a2 DL, a3 x; stack: y, red, green, blue, alpha.
portrt::GuestFunction char_draw_folded;
portrt::GuestFunction text_width_n;  // a0 Font, a1 string, a2 count -> v0 width
// a0 Font, a1 string, a2 count, a3 DL; stack: x, y, red, green, blue, alpha.
portrt::GuestFunction text_draw_n;

}  // namespace game
