// The fixed-width text printer: a cursor with a left margin and colour, the
// font set-up, and strings and decimal numbers as texture rectangles of the
// game's built-in 4-bit font.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/kit.hpp"

namespace game {

using engine_detail::emit;

namespace {

inline constexpr int32_t cell_width = 8, line_height = 16;
inline constexpr uint8_t line_feed = 10;

namespace glyph {
inline constexpr uint32_t size = 16, width = 0x0, s = 0x4, t = 0x6, height = 0xC;
}

constexpr uint32_t setup[][2] = {
    {0xE7000000, 0}, {0xE3000A01, 0}, {0xFC119623, 0xFF2FFFFF}, {0xE3000C00, 0}, {0xE3000F00, 0},
    {0xE3001201, 0}, {0xE3001402, 0x00000C00}, {0xE3001001, 0}, {0xE2001E01, 0x00000001},
    {0xF9000000, 0xFFFFFF00}, {0xFD900000, mono_text::font_image}, {0xF5900000, 0x07000000}, {0xE6000000, 0},
    {0xF3000000, 0x077FF200}, {0xE7000000, 0}, {0xF5800800, 0}, {0xF2000000, 0x000FC1FC}, {0xE3000C00, 0},
    {0xE200001C, 0x0C087008},
};

// The terminator is tested before the match, so searching for 0 gives -1, as does an empty string.
// If a character occurs twice, the first position wins.
int32_t char_index(const uint8_t* rdram, uint32_t s, uint8_t c) {
    for (int32_t i = 0;; ++i) {
        const uint8_t b = read_u8(rdram, s + static_cast<uint32_t>(i));
        if (b == 0) return -1;
        if (b == c) return i;
    }
}

// Prints from the cursor kept in guest memory and leaves it after the last character, so
// successive calls continue the same line. A character that is not in the table draws nothing but
// still takes a cell.
uint32_t draw(uint8_t* rdram, uint32_t dl, uint32_t text, int32_t wrap, int32_t alpha) {
    // Packs the colour as RGBA with each part cut to eight bits: 255, 128, 0 with alpha 255 gives
    // 0xFF8000FF.
    const uint32_t colour_word = (read_u32(rdram, mono_text::colour) & 0xFF) << 24 |
                                 (read_u32(rdram, mono_text::colour + 4) & 0xFF) << 16 |
                                 (read_u32(rdram, mono_text::colour + 8) & 0xFF) << 8 |
                                 (static_cast<uint32_t>(alpha) & 0xFF);
    dl = emit(rdram, dl, 0xFA000000, colour_word);
    dl = emit(rdram, dl, 0xD7000002, 0x80008000);
    const int32_t margin = read_s32(rdram, mono_text::margin);
    for (uint32_t p = text;; ++p) {
        const uint8_t c = read_u8(rdram, p);
        if (c == 0) break;
        const int32_t x = read_s32(rdram, mono_text::cursor_x), y = read_s32(rdram, mono_text::cursor_y);
        const int32_t g = char_index(rdram, mono_text::characters, c);
        if (g != -1) {
            const uint32_t entry = mono_text::glyphs + glyph::size * static_cast<uint32_t>(g);
            const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
            const uint32_t w = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, entry + glyph::width)));
            const uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, entry + glyph::height)));
            const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, entry + glyph::s)));
            const uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, entry + glyph::t)));
            // Screen positions are in quarter pixels, so x = 100 with w = 8 puts 432 in the
            // right-edge field. Texture positions are in 1/32 texel, hence the shift of s by 16 +
            // 5 bits, and 0x0400 is a step of one texel per pixel. The three commands form one
            // rectangle and must stay adjacent.
            dl = emit(rdram, dl, 0xE4000000 | (((ux + w) * 4) & 0xFFC) << 12 | (((uy + h) * 4) & 0xFFC),
                      (ux & 0x3FF) << 14 | ((uy * 4) & 0xFFC));
            dl = emit(rdram, dl, 0xE1000000, s << 21 | (t & 0x7FF) << 5);
            dl = emit(rdram, dl, 0xF1000000, 0x04000400);
        }
        // Cursor sums wrap as the guest's 32-bit additions do.
        int32_t nx = static_cast<int32_t>(static_cast<uint32_t>(x) + cell_width), ny = y;
        // The test follows the advance, and wrap is a screen x, not a width. From margin 40 with
        // wrap 80, five cells fit: the one at 72 advances to 80 and sends the cursor to the next
        // line.
        if (c == line_feed || nx >= wrap) {
            nx = margin;
            ny = static_cast<int32_t>(static_cast<uint32_t>(y) + line_height);
        }
        write_u32(rdram, mono_text::cursor_x, static_cast<uint32_t>(nx));
        write_u32(rdram, mono_text::cursor_y, static_cast<uint32_t>(ny));
    }
    return dl;
}

}  // namespace

SKF_GAME_FUNCTION(mono_text_char_index, 0x800AC2B0, 0x58) {
    set_result(ctx, static_cast<uint32_t>(char_index(rdram, arg_u32(ctx, 0), static_cast<uint8_t>(arg_u32(ctx, 1)))));
}

// The x given becomes the margin too, so line feeds and wraps return to it.
SKF_GAME_FUNCTION(mono_text_set_position, 0x800AC308, 0x2C) {
    write_u32(rdram, mono_text::margin, arg_u32(ctx, 0));
    write_u32(rdram, mono_text::cursor_x, arg_u32(ctx, 0));
    write_u32(rdram, mono_text::cursor_y, arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(mono_text_set_color, 0x800AC334, 0x1C) {
    for (uint32_t i = 0; i < 3; ++i) write_u32(rdram, mono_text::colour + 4 * i, arg_u32(ctx, static_cast<int>(i)));
}

// Has to precede the text in the display list, since it sets up the font that the rectangles
// sample. Cursor and colour are left alone.
SKF_GAME_FUNCTION(mono_text_begin, 0x800AC350, 0x190) {
    uint32_t dl = arg_u32(ctx, 0);
    for (const auto& c : setup) dl = emit(rdram, dl, c[0], c[1]);
    set_result(ctx, dl);
}

SKF_GAME_FUNCTION(mono_text_draw, 0x800AC4E0, 0x228) {
    set_result(ctx, draw(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), mono_text::default_wrap, 255));
}

// Zero or a negative value selects the default wrap or full alpha, so an alpha of 0 prints opaque
// text.
SKF_GAME_FUNCTION(mono_text_draw_limited, 0x800AC708, 0x248) {
    const int32_t wrap = arg_s32(ctx, 2) <= 0 ? mono_text::default_wrap : arg_s32(ctx, 2);
    const int32_t alpha = arg_s32(ctx, 3) <= 0 ? 255 : arg_s32(ctx, 3);
    set_result(ctx, draw(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), wrap, alpha));
}

// Writes digits from the end of the buffer towards the front: 305 stores 5, then 0, then 3, before
// the terminator at byte 63. The loop body runs at least once, so 0 still prints a digit. The
// buffer sits in the guest frame because the printer reads its text from guest memory.
SKF_GAME_FUNCTION(mono_text_draw_number, 0x800AC950, 0x70) {
    GuestFrame frame(ctx, 64);
    uint32_t p = frame.addr(63);
    write_u8(rdram, p, 0);
    int32_t n = arg_s32(ctx, 1);
    do {
        --p;
        write_u8(rdram, p, static_cast<uint8_t>(0x30 + n % 10));
        n /= 10;
    } while (n != 0);
    set_result(ctx, call(rdram, ctx, mono_text_draw, arg_u32(ctx, 0), p).v0);
}

}  // namespace game
