// Bitmap fonts: loading a glyph strip with its measured widths, the character
// maps with their case-folding variant, and the text draw and width routines.

#include <cstdint>
#include <optional>
#include <utility>

#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"

namespace game {

namespace {

// Each channel stays a whole argument word and is handed to the image routines unmasked.
struct Colour {
    uint32_t r, g, b, a;
};

// The colour is four consecutive stack words. Callers pass 5 or 6 as first_word, the word right
// after the last argument that precedes the colour.
Colour stack_colour(const uint8_t* rdram, const portrt::RegisterContext* ctx, uint32_t first_word) {
    return {stack_arg_u32(rdram, ctx, first_word), stack_arg_u32(rdram, ctx, first_word + 1),
            stack_arg_u32(rdram, ctx, first_word + 2), stack_arg_u32(rdram, ctx, first_word + 3)};
}

// Adds as unsigned words because signed overflow is undefined in C++. Pen positions and width sums
// wrap instead: 2147483647 + 1 gives -2147483648.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Glyph of a character through a map. Mended: a code past the map's end, or an
// entry outside the width table (a tampered save's name can hold either),
// has no glyph instead of reading beyond the table.
std::optional<uint32_t> map_glyph(const uint8_t* rdram, uint32_t map, uint32_t codes, uint32_t character) {
    // Only the low byte selects an entry, so 0x141 looks up the same glyph as 0x41.
    const uint32_t code = character & 0xFF;
    if (code >= codes) return std::nullopt;
    const uint32_t glyph = read_u8(rdram, map + code);
    if (glyph >= Font::max_glyphs) return std::nullopt;
    return glyph;
}

std::optional<uint32_t> main_glyph(const uint8_t* rdram, uint32_t character) {
    return map_glyph(rdram, font_data::main_map, font_data::main_map_codes, character);
}

// Lower case draws as upper case; control codes, the grave accent and codes
// above 'z' have no glyph.
std::optional<uint32_t> folded_glyph(const uint8_t* rdram, uint32_t character) {
    uint32_t code = character & 0xFF;
    if (code < 32 || code == 96 || code > 122) return std::nullopt;
    // 'a' (97) becomes 'A' (65) and 'z' becomes 'Z'; codes 91 to 95 pass through unfolded.
    if (code >= 97) code -= 32;
    return main_glyph(rdram, code);
}

// A missing glyph counts as zero wide, so it moves neither a pen nor a sum.
int32_t width_of(const Font& font, std::optional<uint32_t> glyph) { return glyph ? font.widths(*glyph) : 0; }

// Cell columns 0 .. width - 1 and rows first_row .. last_row of glyph g, at natural size.
void draw_glyph_rows(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t dl, const Font& font, uint32_t glyph,
                     int32_t x, int32_t y, Colour c, int32_t first_row, int32_t last_row) {
    // Cells are stacked top to bottom in one image: with cells 12 high, glyph 3 starts at row 36,
    // and its rows 0 to 11 are image rows 36 to 47.
    const int32_t cell_top = static_cast<int32_t>(glyph) * font.cell_height();
    // The right column and the bottom row are inclusive, hence the width less one.
    call(rdram, ctx, image_region_draw, dl, font.image(), 0u, wrapping_add(cell_top, first_row),
         font.widths(glyph) - 1, wrapping_add(cell_top, last_row), x, y, c.r, c.g, c.b, c.a);
}

void draw_glyph(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t dl, const Font& font, uint32_t glyph,
                int32_t x, int32_t y, Colour c) {
    draw_glyph_rows(rdram, ctx, dl, font, glyph, x, y, c, 0, font.cell_height() - 1);
}

// Measures the top texel row of each cell: the rightmost ink column + 1, and
// cell width - 1 for a glyph narrower than 2.
void measure_glyphs(uint8_t* rdram, const Font& font, uint32_t image, uint32_t cell_width, uint32_t cell_height,
                    uint32_t glyphs) {
    // Texels are single bytes; values below the threshold are ink.
    const auto empty = [&](uint32_t at) { return read_u8(rdram, at) >= font_data::empty_texel; };
    for (uint32_t i = 0; i < glyphs; ++i) {
        // The strip is one cell wide, so cell i begins after i whole cells: with cells of 16 by
        // 12, cell 2 begins 384 bytes into the pixels.
        const uint32_t top_row = ImageHeader{rdram, image}.pixels() + i * cell_width * cell_height;
        int32_t width = 0;
        if (cell_width > 0) {
            // The scan from the right stops at column 0 without testing it, which keeps the
            // unsigned index from wrapping. The test after the loop then tells ink in column 0
            // from an empty row. Last ink in column 9 gives width 10.
            uint32_t column = cell_width - 1;
            while (column > 0 && empty(top_row + column)) --column;
            width = empty(top_row + column) ? 0 : static_cast<int32_t>(column) + 1;
        }
        // This gives a blank cell, such as a space, an advance: 15 in a cell 16 wide.
        if (width < 2) width = static_cast<int32_t>(cell_width) - 1;
        font.set_widths(i, static_cast<int16_t>(width));
    }
}

void load_font(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font_address, uint32_t entry, uint32_t glyphs) {
    // Entry 0 loads nothing and leaves the font record as it was.
    if (entry == 0) return;
    call(rdram, ctx, wait_frame);
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
    const uint32_t image = call(rdram, ctx, heap_alloc, size).v0;
    const Font font{rdram, font_address};
    font.set_image(image);  // an image loaded before stays allocated
    call(rdram, ctx, archive_load_entry, rom_archive::images, image, entry);

    // The header can be read only after the archive load has filled the block; the cell size and
    // the widths all derive from it.
    const ImageHeader header{rdram, image};
    // The strip's height is shared equally among the glyphs: 600 rows for 50 glyphs give cells 12
    // high. A remainder is dropped.
    const uint32_t cell_width = header.width(), cell_height = header.height() / glyphs;
    font.set_cell_width(static_cast<int16_t>(cell_width));
    font.set_cell_height(static_cast<int16_t>(cell_height));
    measure_glyphs(rdram, font, image, cell_width, cell_height, glyphs);
}

// The string routines of whole-cell or sliced glyphs through one map.
void draw_string(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t map, uint32_t codes,
                 std::optional<std::pair<int32_t, int32_t>> rows) {
    // Arguments 0 to 3 are display list, font, x and y; the text address is stack word 4 and the
    // colour words 5 to 8. Every routine that calls this must keep that layout, as the arguments
    // are read here and not passed in.
    const uint32_t dl = arg_u32(ctx, 0);
    const Font font{rdram, arg_u32(ctx, 1)};
    int32_t x = arg_s32(ctx, 2);
    const int32_t y = arg_s32(ctx, 3);
    uint32_t text = stack_arg_u32(rdram, ctx, 4);
    const Colour c = stack_colour(rdram, ctx, 5);
    // An image address of 0 means no font is loaded; the text is then not read at all.
    if (font.image() == 0) return;
    for (uint32_t code = read_u8(rdram, text); code != 0; code = read_u8(rdram, ++text)) {
        const std::optional<uint32_t> glyph = map_glyph(rdram, map, codes, code);
        // A character without a glyph is skipped and leaves the pen where it is.
        if (!glyph) continue;
        if (rows) {
            draw_glyph_rows(rdram, ctx, dl, font, *glyph, x, y, c, rows->first, rows->second);
        } else {
            draw_glyph(rdram, ctx, dl, font, *glyph, x, y, c);
        }
        // The pen moves by the measured width, not the cell width, so spacing is proportional:
        // widths 10 and 7 from x = 20 put the pen at 30, then 37.
        x = wrapping_add(x, font.widths(*glyph));
    }
}

// Pen advance in quarter pixels of a glyph drawn at texel step s.
int32_t scaled_advance(int32_t width, int32_t step, uint32_t zero_trap) {
    // Mended: the game divides without a check; a zero step ends the program
    // at the routine's address instead of faulting the host.
    if (step == 0) portrt::do_break(zero_trap);
    // The shift is done unsigned so that a negative width is defined. At step 1024 a glyph 10 wide
    // advances 40960 / 1024 = 40 quarter pixels; at step 2048 it advances 20. The division
    // truncates towards zero.
    return static_cast<int32_t>(static_cast<uint32_t>(width) << 12) / step;
}

}  // namespace

SKF_GAME_FUNCTION(font_load, 0x80077408, 0x208) {
    load_font(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), font_data::glyphs_small);
}

// Differs from font_load only in the glyph count, which sets both the division of the strip's
// height and the number of widths measured.
SKF_GAME_FUNCTION(font_load_51, 0x80077610, 0x208) {
    load_font(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), font_data::glyphs_large);
}

// Same drawing as text_draw, but through the alternate character map, which has a length of its
// own.
SKF_GAME_FUNCTION(text_draw_alt_map, 0x80077818, 0x148) {
    draw_string(rdram, ctx, font_data::alternate_map, font_data::alternate_map_codes, std::nullopt);
}

SKF_GAME_FUNCTION(text_draw, 0x80077960, 0x148) {
    draw_string(rdram, ctx, font_data::main_map, font_data::main_map_codes, std::nullopt);
}

// Returns the pen position after the character, so calls can be chained: a glyph 10 wide drawn at
// x = 20 returns 30, and a character without a glyph returns x unchanged.
SKF_GAME_FUNCTION(char_draw, 0x80077AA8, 0x100) {
    const Font font{rdram, arg_u32(ctx, 1)};
    const int32_t x = arg_s32(ctx, 2);
    if (font.image() == 0) {
        // Without an image the result is 0, not x.
        set_result(ctx, 0u);
        return;
    }
    const std::optional<uint32_t> glyph = main_glyph(rdram, stack_arg_u32(rdram, ctx, 4));
    if (glyph) draw_glyph(rdram, ctx, arg_u32(ctx, 0), font, *glyph, x, arg_s32(ctx, 3), stack_colour(rdram, ctx, 5));
    set_result(ctx, static_cast<uint32_t>(wrapping_add(x, width_of(font, glyph))));
}

SKF_GAME_FUNCTION(text_draw_scaled, 0x80077BA8, 0x190) {
    const uint32_t dl = arg_u32(ctx, 0);
    const Font font{rdram, arg_u32(ctx, 1)};
    int32_t x = arg_s32(ctx, 2);
    const int32_t y = arg_s32(ctx, 3);
    uint32_t text = stack_arg_u32(rdram, ctx, 4);
    const Colour c = stack_colour(rdram, ctx, 5);
    // Only the low 16 bits of the step count, and they are read as signed.
    const int32_t step = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 9));
    if (font.image() == 0) return;
    for (uint32_t code = read_u8(rdram, text); code != 0; code = read_u8(rdram, ++text)) {
        const std::optional<uint32_t> glyph = main_glyph(rdram, code);
        if (!glyph) continue;
        const int32_t cell_top = static_cast<int32_t>(*glyph) * font.cell_height();
        const int32_t width = font.widths(*glyph);
        call(rdram, ctx, image_region_draw_scaled, dl, font.image(), 0u, 0u, cell_top, width - 1,
             wrapping_add(cell_top, font.cell_height() - 1), x, y, c.r, c.g, c.b, c.a, step, step);
        // x is kept in quarter pixels here, unlike in text_draw. The advance is computed per drawn
        // glyph, so text without any glyph never reaches the division.
        x = wrapping_add(x, scaled_advance(width, step, font_traps::draw_scaled_zero_step));
    }
}

// Returns 0 both for a font without an image and for a character without a glyph; a caller cannot
// tell the two apart.
SKF_GAME_FUNCTION(glyph_width, 0x80077D38, 0x50) {
    const Font font{rdram, arg_u32(ctx, 0)};
    if (font.image() == 0) {
        set_result(ctx, 0u);
        return;
    }
    set_result(ctx, static_cast<uint32_t>(width_of(font, main_glyph(rdram, arg_u32(ctx, 1)))));
}

// Adds the same widths by which text_draw moves its pen, through the same map, so the two must
// change together for aligned text to stay aligned.
SKF_GAME_FUNCTION(text_width, 0x80077D88, 0x90) {
    const Font font{rdram, arg_u32(ctx, 0)};
    uint32_t text = arg_u32(ctx, 1);
    int32_t sum = 0;
    if (font.image() != 0) {
        for (uint32_t code = read_u8(rdram, text); code != 0; code = read_u8(rdram, ++text))
            sum = wrapping_add(sum, width_of(font, main_glyph(rdram, code)));
    }
    set_result(ctx, static_cast<uint32_t>(sum));
}

SKF_GAME_FUNCTION(text_width_scaled, 0x80077E18, 0xC8) {
    const Font font{rdram, arg_u32(ctx, 0)};
    uint32_t text = arg_u32(ctx, 1);
    int32_t sum = 0;
    if (font.image() != 0) {
        // The step comes from guest memory here, not from an argument. Each advance is truncated
        // before it is added, as in text_draw_scaled: two glyphs 3 wide at step 7000 sum to 1 + 1
        // = 2, where a single division of their total would give 3.
        const int32_t step = read_s16(rdram, font_data::width_scaled_step);
        for (uint32_t code = read_u8(rdram, text); code != 0; code = read_u8(rdram, ++text)) {
            const std::optional<uint32_t> glyph = main_glyph(rdram, code);
            if (!glyph) continue;
            sum = wrapping_add(sum, scaled_advance(font.widths(*glyph), step, font_traps::width_scaled_zero_step));
        }
    }
    set_result(ctx, static_cast<uint32_t>(sum));
}

// Words 9 and 10 are the first and last row within each cell, both inclusive. y is passed on
// unchanged whatever the first row is.
SKF_GAME_FUNCTION(text_draw_row_range, 0x80077EE0, 0x14C) {
    draw_string(rdram, ctx, font_data::main_map, font_data::main_map_codes,
                std::pair{static_cast<int32_t>(stack_arg_u32(rdram, ctx, 9)),
                          static_cast<int32_t>(stack_arg_u32(rdram, ctx, 10))});
}

// 'a' and 'A' report the same width, matching the glyph char_draw_folded draws for either.
SKF_GAME_FUNCTION(glyph_width_folded, 0x8007802C, 0x68) {
    const Font font{rdram, arg_u32(ctx, 0)};
    set_result(ctx, static_cast<uint32_t>(width_of(font, folded_glyph(rdram, arg_u32(ctx, 1)))));
}

// The argument order differs from char_draw: font, character, display list, x, then y on the
// stack. No pen position is returned, so text_draw_n asks glyph_width_folded for the advance.
SKF_GAME_FUNCTION(char_draw_folded, 0x80078094, 0x114) {
    const std::optional<uint32_t> glyph = folded_glyph(rdram, arg_u32(ctx, 1));
    if (!glyph) return;
    draw_glyph(rdram, ctx, arg_u32(ctx, 2), Font{rdram, arg_u32(ctx, 0)}, *glyph, arg_s32(ctx, 3),
               static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4)), stack_colour(rdram, ctx, 5));
}

SKF_GAME_FUNCTION(text_width_n, 0x800781A8, 0x9C) {
    const uint32_t font = arg_u32(ctx, 0), text = arg_u32(ctx, 1);
    const int32_t count = arg_s32(ctx, 2);
    int32_t sum = 0;
    if (Font{rdram, font}.image() != 0) {
        // The count alone ends the loop. A zero byte does not stop it and adds nothing, since
        // control codes have no glyph; a count of zero or less gives 0.
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t code = read_u8(rdram, text + static_cast<uint32_t>(i));
            sum = wrapping_add(sum, static_cast<int32_t>(call(rdram, ctx, glyph_width_folded, font, code).v0));
        }
    }
    set_result(ctx, static_cast<uint32_t>(sum));
}

// The display list is argument 3 here, after the count, which pushes x and y to stack words 4 and
// 5 and the colour to word 6.
SKF_GAME_FUNCTION(text_draw_n, 0x80078244, 0xBC) {
    const uint32_t font = arg_u32(ctx, 0), text = arg_u32(ctx, 1), dl = arg_u32(ctx, 3);
    const int32_t count = arg_s32(ctx, 2);
    int32_t x = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4));
    const uint32_t y = stack_arg_u32(rdram, ctx, 5);
    const Colour c = stack_colour(rdram, ctx, 6);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t code = read_u8(rdram, text + static_cast<uint32_t>(i));
        call(rdram, ctx, char_draw_folded, font, code, dl, x, y, c.r, c.g, c.b, c.a);
        // The same call that text_width_n sums, so the drawn extent equals the measured one.
        x = wrapping_add(x, static_cast<int32_t>(call(rdram, ctx, glyph_width_folded, font, code).v0));
    }
}

}  // namespace game
