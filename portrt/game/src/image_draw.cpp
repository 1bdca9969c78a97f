// The image drawers: whole images and image regions in texture-memory strips,
// scaled images and regions in one load, and whole images with texel steps.
// They share one texture-state cache, so a run of draws of one format and
// colour repeats no mode, combiner or colour command.

#include "game/image_draw.hpp"

#include "game/display_list.hpp"
#include "game/kit.hpp"

namespace game {

namespace {

// Fixed command words of the drawers.
namespace rdp {
inline constexpr uint32_t pipe_sync = 0xE7000000;
inline constexpr uint32_t load_sync = 0xE6000000;
inline constexpr uint32_t tile_sync = 0xE8000000;
inline constexpr uint32_t set_texture_image = 0xFD000000;
inline constexpr uint32_t set_tile = 0xF5000000;
inline constexpr uint32_t load_tile = 0xF4000000;
inline constexpr uint32_t load_tlut = 0xF0000000;
inline constexpr uint32_t set_tile_size = 0xF2000000;
inline constexpr uint32_t texture_rectangle = 0xE4000000;
inline constexpr uint32_t rectangle_texture_origin = 0xE1000000;  // first half: s, t
inline constexpr uint32_t rectangle_texture_steps = 0xF1000000;   // second half: ds/dx, dt/dy
inline constexpr uint32_t set_primitive_colour = 0xFA000000;
inline constexpr uint32_t texture_lut_mode = 0xE3001001;          // other mode H, shift 14, 2 bits
inline constexpr uint32_t lut_none = 0x00000000;
inline constexpr uint32_t lut_rgba16 = 0x00008000;
inline constexpr uint32_t decal_combine[2] = {0xFCFFFFFF, 0xFFFCF279};     // texel colour and alpha
inline constexpr uint32_t modulate_combine[2] = {0xFC119623, 0xFF2FFFFF};  // texel times primitive
inline constexpr uint32_t load_tile_settings = 0x07080200;    // tile 7, TMEM 0, S and T clamped
inline constexpr uint32_t render_tile_settings = 0x00080200;  // tile 0, TMEM 0, S and T clamped
inline constexpr uint32_t load_tile_index = 0x07000000;       // tile 7 in a load's second word
inline constexpr uint32_t unit_steps = 0x04000400;            // one texel per pixel both ways
// The palette goes to TMEM word 256 through load tile 7.
inline constexpr uint32_t palette_image = 0xFD100000;         // RGBA 16-bit, width 1
inline constexpr uint32_t palette_tile = 0xF5000100;
inline constexpr uint32_t palette_tile_settings = 0x07000000;
inline constexpr uint32_t palette_load_count = 0x073FC000;    // tile 7, 256 entries
}  // namespace rdp

struct FormatSetup {
    uint32_t load_bits;    // texel format of the texture image and load tile
    uint32_t render_bits;  // texel format of the render tile
    int32_t budget;        // texels per load
};
// Format 1 (two 4-bit texels a byte) is loaded as 8-bit texels, half as many a row.
constexpr FormatSetup format_setup[image_format::count] = {
    {0x00100000, 0x00100000, 2048},
    {0x00880000, 0x00800000, 4096},
    {0x00680000, 0x00680000, 2048},
    {0x00480000, 0x00480000, 2048},
};

struct Colour {
    int32_t r, g, b, a;
    bool opaque_white() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

struct Image {
    uint32_t address;
    uint32_t width, height, format;
};

constexpr uint32_t field12(uint32_t v) { return v & 0xFFF; }
constexpr uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

Image read_image(uint8_t* rdram, uint32_t address) {
    const ImageHeader h{rdram, address};
    return {address, h.width(), h.height(), h.format()};
}

// Texels of one TMEM row of `columns` texels, in 64-bit words.
uint32_t line_words(uint32_t format, uint32_t columns) {
    if (format == image_format::rgba16) return (2 * columns + 7) >> 3;
    if (format == image_format::i4) return ((columns >> 1) + 7) >> 3;
    return (columns + 7) >> 3;
}

// Width field of the texture image: the image's whole row, in load texels.
uint32_t image_width_field(const Image& image) {
    const uint32_t load_width = image.format == image_format::i4 ? image.width >> 1 : image.width;
    return field12(load_width - 1);
}

// A column in the load's units, 10.2: format 1 loads two texels per unit.
uint32_t load_column(uint32_t format, uint32_t column) {
    return format == image_format::i4 ? column << 1 : column << 2;
}

void palette_load(const DisplayListWriter& dl, uint32_t palette) {
    dl.append(rdp::palette_image, palette);
    dl.append(rdp::tile_sync, 0);
    dl.append(rdp::palette_tile, rdp::palette_tile_settings);
    dl.append(rdp::load_sync, 0);
    dl.append(rdp::load_tlut, rdp::palette_load_count);
    dl.append(rdp::pipe_sync, 0);
}

// Format set-up of the drawers that take a palette. False for a code that is
// not drawn. A code above 3 is refused even when the cache holds it (only the
// boot data could put it there), since no texel format belongs to it.
bool set_up_format_with_palette(const DisplayListWriter& dl, TexStateCache cache, uint32_t format, uint32_t palette) {
    if (format >= image_format::count) return false;
    if (static_cast<int32_t>(format) != cache.format()) {
        cache.set_budget(format_setup[format].budget);
        dl.append(rdp::texture_lut_mode, format == image_format::ci8 ? rdp::lut_rgba16 : rdp::lut_none);
        if (format == image_format::ci8) palette_load(dl, palette);
    } else if (format == image_format::ci8) {
        // Another palette may follow the same format.
        palette_load(dl, palette);
    }
    return true;
}

// Format set-up of the region drawer: no palette, and for code 3 no LUT mode
// either, so a code-3 region is drawn with whatever palette and LUT mode are
// in place.
bool set_up_format_without_palette(const DisplayListWriter& dl, TexStateCache cache, uint32_t format) {
    if (format >= image_format::count) return false;
    if (static_cast<int32_t>(format) != cache.format()) {
        cache.set_budget(format_setup[format].budget);
        if (format != image_format::ci8) dl.append(rdp::texture_lut_mode, rdp::lut_none);
    }
    return true;
}

// Rows per strip for rows `columns` texels wide; 0 when not one row fits.
// Widths that round past 16 bits leave the game's division without a divisor:
// they count as too wide, like any other row that does not fit.
int32_t rows_per_strip(TexStateCache cache, uint32_t columns) {
    const int32_t rounded = static_cast<int32_t>((columns + 3) & 0xFFFC);
    if (rounded == 0) return 0;
    const int32_t rows = cache.budget() / rounded;
    return rows > 0 ? rows : 0;
}

void set_up_colour(const DisplayListWriter& dl, TexStateCache cache, uint32_t format, Colour c) {
    const bool format_changed = static_cast<int32_t>(format) != cache.format();
    const bool colour_changed = c.r != cache.red() || c.g != cache.green() || c.b != cache.blue() || c.a != cache.alpha();
    if (!colour_changed && !format_changed) return;
    if (c.opaque_white()) {
        dl.append(rdp::decal_combine[0], rdp::decal_combine[1]);
    } else {
        const bool cached_white =
            cache.red() == 255 && cache.green() == 255 && cache.blue() == 255 && cache.alpha() == 255;
        if (cached_white || format_changed) dl.append(rdp::modulate_combine[0], rdp::modulate_combine[1]);
        dl.append(rdp::set_primitive_colour, u(c.r) << 24 | u(c.g) << 16 | u(c.b) << 8 | u(c.a));
    }
    cache.set_red(static_cast<uint8_t>(c.r));
    cache.set_green(static_cast<uint8_t>(c.g));
    cache.set_blue(static_cast<uint8_t>(c.b));
    cache.set_alpha(static_cast<uint8_t>(c.a));
}

// The texels one load brings in: columns and rows of the image in 10.2, the
// columns once in the load's units and once in the render tile's texels.
struct LoadBlock {
    uint32_t line;
    uint32_t load_uls, load_lrs;
    uint32_t tile_uls, tile_lrs;
    uint32_t ult, lrt;
};

// Commands 1-7 of a strip: texture image, load tile, load, render tile and
// its size over the loaded texels.
void load_texels(const DisplayListWriter& dl, const Image& image, const LoadBlock& b) {
    const FormatSetup& f = format_setup[image.format];
    const uint32_t line = (b.line & 0x1FF) << 9;
    dl.append(rdp::set_texture_image | f.load_bits | image_width_field(image), image.address + ImageHeader::header_size);
    dl.append(rdp::set_tile | f.load_bits | line, rdp::load_tile_settings);
    dl.append(rdp::load_sync, 0);
    dl.append(rdp::load_tile | field12(b.load_uls) << 12 | field12(b.ult),
              rdp::load_tile_index | field12(b.load_lrs) << 12 | field12(b.lrt));
    dl.append(rdp::pipe_sync, 0);
    dl.append(rdp::set_tile | f.render_bits | line, rdp::render_tile_settings);
    dl.append(rdp::set_tile_size | field12(b.tile_uls) << 12 | field12(b.ult),
              field12(b.tile_lrs) << 12 | field12(b.lrt));
}

// A region of columns s0..s1 of the image on the screen at (x, y), at its own
// size, in strips of at most `rows_per_strip` rows over rows t0..t1; every
// strip's rectangle samples with `steps`. The closing pipe sync follows.
struct StripRegion {
    int32_t s0, s1, t0, t1;
    int32_t x, y;
    uint32_t steps;
};

void draw_strips(const DisplayListWriter& dl, const Image& image, const StripRegion& r, int32_t rows_per_strip) {
    const uint32_t columns = u(r.s1) - u(r.s0) + 1;
    int32_t remaining = static_cast<int32_t>(u(r.t1) - u(r.t0) + 1);
    int32_t y0 = 0;
    for (;;) {
        const bool last = rows_per_strip >= remaining;
        const uint32_t n = u(last ? remaining : rows_per_strip);
        const uint32_t first_row = u(r.t0) + u(y0);
        const LoadBlock block{line_words(image.format, columns),
                              load_column(image.format, u(r.s0)),
                              load_column(image.format, u(r.s1)),
                              u(r.s0) << 2,
                              u(r.s1) << 2,
                              first_row << 2,
                              (first_row + n - 1) << 2};
        load_texels(dl, image, block);
        // The strip sits at TMEM row 0: the tile size again from the origin.
        dl.append(rdp::set_tile_size, field12(4 * columns - 1) << 12 | field12(4 * n - 1));
        const uint32_t top = u(r.y) + u(y0);
        dl.append(rdp::texture_rectangle | field12(4 * (u(r.x) + columns) - 1) << 12 | field12(4 * (top + n) - 1),
                  field12(4 * u(r.x)) << 12 | field12(4 * top));
        dl.append(rdp::rectangle_texture_origin, 0);
        dl.append(rdp::rectangle_texture_steps, r.steps);
        if (last) break;
        remaining = static_cast<int32_t>(u(remaining) - u(rows_per_strip));
        y0 = static_cast<int32_t>(u(y0) + u(rows_per_strip));
    }
    dl.append(rdp::pipe_sync, 0);
}

// The whole image at (x, y) in strips: image_draw, and image_draw_stepped
// with its texel steps.
void draw_whole_image(uint8_t* rdram, uint32_t pointer_word, uint32_t image_address, uint32_t palette, int32_t x,
                      int32_t y, Colour c, uint32_t steps) {
    if (image_address == 0 || c.a == 0) return;
    const Image image = read_image(rdram, image_address);
    if (image.width == 0 || image.height == 0) return;
    const DisplayListWriter dl(rdram, pointer_word);
    const TexStateCache cache(rdram);
    if (!set_up_format_with_palette(dl, cache, image.format, palette)) return;
    const int32_t rows = rows_per_strip(cache, image.width);
    if (rows == 0) return;
    set_up_colour(dl, cache, image.format, c);
    cache.set_format(static_cast<int16_t>(image.format));
    const StripRegion whole{0, static_cast<int32_t>(image.width) - 1, 0, static_cast<int32_t>(image.height) - 1,
                            x, y, steps};
    draw_strips(dl, image, whole, rows);
}

// A signed 32-bit division that traps as the game's does.
int32_t guest_divide(int32_t dividend, int32_t divisor, uint32_t zero_trap, uint32_t overflow_trap) {
    if (divisor == 0) portrt::do_break(zero_trap);
    if (divisor == -1 && dividend == INT32_MIN) portrt::do_break(overflow_trap);
    return dividend / divisor;
}

// The texel steps word of a rectangle's second half.
uint32_t steps_word(int32_t sx, int32_t sy) { return u(sx) << 16 | (u(sy) & 0xFFFF); }

// The four commands after a scaled rectangle's tile size.
void scaled_rectangle(const DisplayListWriter& dl, uint32_t w0, uint32_t w1, int32_t sx, int32_t sy) {
    dl.append(w0, w1);
    dl.append(rdp::rectangle_texture_origin, 0);
    dl.append(rdp::rectangle_texture_steps, steps_word(sx, sy));
    dl.append(rdp::pipe_sync, 0);
}

int32_t stack_s32(const uint8_t* rdram, const portrt::RegisterContext* ctx, uint32_t word) {
    return static_cast<int32_t>(stack_arg_u32(rdram, ctx, word));
}

}  // namespace

SKF_GAME_FUNCTION(image_draw, 0x80057460, 0x1BE8) {
    const Colour c{stack_s32(rdram, ctx, 5), stack_s32(rdram, ctx, 6), stack_s32(rdram, ctx, 7),
                   stack_s32(rdram, ctx, 8)};
    draw_whole_image(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_s32(ctx, 3),
                     stack_s32(rdram, ctx, 4), c, rdp::unit_steps);
}

SKF_GAME_FUNCTION(image_region_draw, 0x80059048, 0x1A54) {
    const uint32_t image_address = arg_u32(ctx, 1);
    const StripRegion region{.s0 = arg_s32(ctx, 2),
                             .s1 = stack_s32(rdram, ctx, 4),
                             .t0 = arg_s32(ctx, 3),
                             .t1 = stack_s32(rdram, ctx, 5),
                             .x = stack_s32(rdram, ctx, 6),
                             .y = stack_s32(rdram, ctx, 7),
                             .steps = rdp::unit_steps};
    const Colour c{stack_s32(rdram, ctx, 8), stack_s32(rdram, ctx, 9), stack_s32(rdram, ctx, 10),
                   stack_s32(rdram, ctx, 11)};
    if (image_address == 0 || c.a == 0) return;
    const Image image = read_image(rdram, image_address);
    if (image.width == 0 || image.height == 0) return;
    if (region.s1 < region.s0 || region.t1 < region.t0) return;
    const DisplayListWriter dl(rdram, arg_u32(ctx, 0));
    const TexStateCache cache(rdram);
    if (!set_up_format_without_palette(dl, cache, image.format)) return;
    const int32_t rows = rows_per_strip(cache, u(region.s1) - u(region.s0) + 1);
    if (rows == 0) return;
    set_up_colour(dl, cache, image.format, c);
    cache.set_format(static_cast<int16_t>(image.format));
    // Regions reaching outside the image are loaded as asked: the texture
    // image is the image's whole row, so the loads read what lies there.
    draw_strips(dl, image, region, rows);
}

SKF_GAME_FUNCTION(image_draw_scaled, 0x8005DB90, 0x1080) {
    const uint32_t image_address = arg_u32(ctx, 1), palette = arg_u32(ctx, 2);
    const int32_t x = arg_s32(ctx, 3), y = stack_s32(rdram, ctx, 4);
    const Colour c{stack_s32(rdram, ctx, 5), stack_s32(rdram, ctx, 6), stack_s32(rdram, ctx, 7),
                   stack_s32(rdram, ctx, 8)};
    const int32_t sx = stack_s32(rdram, ctx, 9), sy = stack_s32(rdram, ctx, 10);
    if (image_address == 0 || c.a == 0) return;
    const Image image = read_image(rdram, image_address);
    if (image.width == 0 || image.height == 0) return;
    const DisplayListWriter dl(rdram, arg_u32(ctx, 0));
    const TexStateCache cache(rdram);
    if (!set_up_format_with_palette(dl, cache, image.format, palette)) return;
    set_up_colour(dl, cache, image.format, c);
    cache.set_format(static_cast<int16_t>(image.format));

    // One load of the whole image, whether it fits TMEM or not.
    const uint32_t last_column = image.width - 1, last_row = image.height - 1;
    load_texels(dl, image,
                {line_words(image.format, image.width), 0, load_column(image.format, last_column), 0, last_column << 2,
                 0, last_row << 2});

    using namespace image_draw_traps;
    const int32_t dw = guest_divide(static_cast<int32_t>(image.width << 10), sx, scaled_zero_sx, scaled_width_overflow);
    const int32_t dh =
        guest_divide(static_cast<int32_t>(image.height << 10), sy, scaled_zero_sy, scaled_height_overflow);
    // The clamp edge and the lower-right corner both stop 1.25 pixels short
    // of the scaled size, as the game draws them.
    dl.append(rdp::set_tile_size, field12(4 * (u(dw) - 1) - 1) << 12 | field12(4 * (u(dh) - 1) - 1));
    scaled_rectangle(dl,
                     rdp::texture_rectangle | field12(4 * (u(x) + u(dw) - 1) - 1) << 12 |
                         field12(4 * (u(y) + u(dh) - 1) - 1),
                     (4 * u(x) & 0xFFC) << 12 | (4 * u(y) & 0xFFC), sx, sy);
}

SKF_GAME_FUNCTION(image_region_draw_scaled, 0x8005AA9C, 0x1160) {
    const uint32_t image_address = arg_u32(ctx, 1), palette = arg_u32(ctx, 2);
    const int32_t uls = arg_s32(ctx, 3), ult = stack_s32(rdram, ctx, 4);
    const int32_t lrs = stack_s32(rdram, ctx, 5), lrt = stack_s32(rdram, ctx, 6);
    const uint32_t x = stack_arg_u32(rdram, ctx, 7), y = stack_arg_u32(rdram, ctx, 8);  // 10.2
    const Colour c{stack_s32(rdram, ctx, 9), stack_s32(rdram, ctx, 10), stack_s32(rdram, ctx, 11),
                   stack_s32(rdram, ctx, 12)};
    const int32_t sx = stack_s32(rdram, ctx, 13), sy = stack_s32(rdram, ctx, 14);
    if (image_address == 0 || c.a == 0) return;

    // The screen size comes before the region checks, so a zero step traps
    // even for a region that draws nothing.
    using namespace image_draw_traps;
    const uint32_t cols = u(lrs) - u(uls) + 1, rows = u(lrt) - u(ult) + 1;
    const int32_t w4 = guest_divide(static_cast<int32_t>((cols << 12) + 0xFFF), sx, region_scaled_zero_sx,
                                    region_scaled_width_overflow);
    const int32_t h4 = guest_divide(static_cast<int32_t>(((rows + 1) << 12) + 0xFFF), sy, region_scaled_zero_sy,
                                    region_scaled_height_overflow);

    const Image image = read_image(rdram, image_address);
    if (image.width == 0 || image.height == 0) return;
    if (lrs < uls || lrt < ult) return;
    const DisplayListWriter dl(rdram, arg_u32(ctx, 0));
    const TexStateCache cache(rdram);
    if (!set_up_format_with_palette(dl, cache, image.format, palette)) return;
    set_up_colour(dl, cache, image.format, c);
    cache.set_format(static_cast<int16_t>(image.format));

    // The region and one more column and row, so the filter has its right
    // and lower neighbours; tile 0 is re-based to the region's corner.
    load_texels(dl, image,
                {line_words(image.format, cols + 1), load_column(image.format, u(uls)),
                 load_column(image.format, u(lrs) + 1), u(uls) << 2, (u(lrs) + 1) << 2, u(ult) << 2,
                 (u(lrt) + 1) << 2});
    dl.append(rdp::set_tile_size, field12(4 * cols + 3) << 12 | field12(4 * rows + 3));
    scaled_rectangle(dl, rdp::texture_rectangle | field12(x + u(w4) - 5) << 12 | field12(y + u(h4) - 9),
                     field12(x) << 12 | field12(y), sx, sy);
}

SKF_GAME_FUNCTION(image_draw_stepped, 0x8005BEE0, 0x1CB0) {
    const uint32_t image_address = arg_u32(ctx, 1);
    const Colour c{stack_s32(rdram, ctx, 9), stack_s32(rdram, ctx, 10), stack_s32(rdram, ctx, 11),
                   stack_s32(rdram, ctx, 12)};
    const int32_t sx = stack_s32(rdram, ctx, 13), sy = stack_s32(rdram, ctx, 14);
    if (image_address == 0 || c.a == 0) return;
    // The game divides by both steps here, whatever the image; only a zero
    // step can trap (the dividends cannot reach the overflow traps).
    if (sx == 0) portrt::do_break(image_draw_traps::stepped_zero_sx);
    if (sy == 0) portrt::do_break(image_draw_traps::stepped_zero_sy);
    // The texel rectangle (a3 to sp+0x18) selects nothing: the whole image is drawn.
    draw_whole_image(rdram, arg_u32(ctx, 0), image_address, arg_u32(ctx, 2), stack_s32(rdram, ctx, 7),
                     stack_s32(rdram, ctx, 8), c, steps_word(sx, sy));
}

}  // namespace game
