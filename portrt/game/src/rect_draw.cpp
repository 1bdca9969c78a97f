// The rectangle library: 16-bit textured rectangles with free float scaling
// (a column of strips, one texture-memory load each), its mode, the
// described-texture drawer and the generated soft-spot texture.

#include "game/rect_draw.hpp"

#include <algorithm>

#include "game/display_list.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"

namespace game {

namespace {
// Both drawers append N64 graphics commands to the display list behind the caller's pointer word,
// using the mode and texel format last stored by rect_mode_set, so the mode has to be chosen
// before drawing. gfx_textured_rect_draw cuts the image into strips of as many whole rows as 4096
// bytes hold at two bytes a texel, while gfx_desc_rect_draw issues a single load from a texture
// descriptor. The soft-spot functions build such a descriptor with its texels and load commands on
// demand.
inline constexpr uint32_t tmem_bytes = 4096;
}  // namespace

SKF_GAME_FUNCTION(rect_mode_list_get, 0x800B1B64, 0x98) {
    uint32_t mode = read_u16(rdram, rect_lib::mode);
    // rect_mode_set lets only modes 1-4 through; any other value falls back
    // to the first list rather than to an address outside the four.
    if (mode < 1 || mode > 4) mode = 1;
    // Modes count from 1, so mode 3 selects the address two strides past the first list.
    set_result(ctx, rect_lib::mode_lists + rect_lib::mode_list_stride * (mode - 1));
}

SKF_GAME_FUNCTION(gfx_textured_rect_draw, 0x800B1BFC, 0xC14) {
    uint32_t pointer_word = arg_u32(ctx, 0), texels = arg_u32(ctx, 2);
    // The first four arguments come in registers and the rest from the stack, hence the change of
    // accessor. Sizes and positions keep only 16 bits.
    uint32_t w = arg_u32(ctx, 3) & 0xFFFF, h = stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    float sx = float_from_bits(stack_arg_u32(rdram, ctx, 5)), sy = float_from_bits(stack_arg_u32(rdram, ctx, 6));
    uint32_t x = stack_arg_u32(rdram, ctx, 7) & 0xFFFF, y = stack_arg_u32(rdram, ctx, 8) & 0xFFFF;
    uint32_t red = stack_arg_u32(rdram, ctx, 9) & 0xFF, green = stack_arg_u32(rdram, ctx, 10) & 0xFF;
    uint32_t blue = stack_arg_u32(rdram, ctx, 11) & 0xFF, alpha = stack_arg_u32(rdram, ctx, 12) & 0xFF;

    // The rows of one texture-memory load. The game's divisions trap on a
    // zero divisor (a width of 0 or above 2048); the break is reported at
    // the function's address.
    if (w == 0) portrt::do_break(0x800B1BFC);
    // Rounded down to whole rows: a width of 100 takes 200 bytes a row and gives 20 rows. With a
    // height of 50 that makes two full loads and a remainder of 10.
    uint32_t rows_per_load = tmem_bytes / (2 * w);
    if (rows_per_load == 0) portrt::do_break(0x800B1BFC);
    uint32_t full_loads = h / rows_per_load;
    uint32_t remainder = h - full_loads * rows_per_load;

    // Texture steps per screen pixel in fixed point, where 1024 is one texel: a scale of 2 gives
    // 512, half a texel.
    uint32_t d = static_cast<uint32_t>(trunc_to_word(1024.0f / sx));
    uint32_t e = static_cast<uint32_t>(trunc_to_word(1024.0f / sy));
    uint32_t steps = ((d & 0xFFFF) << 16) | (e & 0xFFFF);
    uint32_t fmt = (read_u32(rdram, rect_lib::texel_format) & 7) << 21;

    const DisplayListWriter dl(rdram, pointer_word);
    dl.append(0xE7000000, 0);
    dl.append(0xFA000000, (red << 24) | (green << 16) | (blue << 8) | alpha);

    auto rows_scaled = [](uint32_t n, float s) { return static_cast<uint32_t>(trunc_to_word(static_cast<float>(n) * s)); };
    // Strips are spaced by the truncated height of a full load, so they meet without gaps, but the
    // truncation adds up: at scale 1.33, loads of 20, 20 and 10 rows cover 26 + 26 + 13 = 65
    // lines, where 50 rows scaled at once give 66.
    uint32_t strip_height = rows_scaled(rows_per_load, sy);
    uint32_t width_scaled = rows_scaled(w, sx);
    uint32_t loads = full_loads == 0 ? 1 : full_loads + (remainder != 0 ? 1 : 0);
    // The row length is in 64-bit words, rounded up: a width of 5 is 10 bytes and takes 2 words.
    uint32_t tile_w0 = 0xF5000000 | fmt | 0x00100000 | ((((2 * w + 7) >> 3) & 0x1FF) << 9);
    for (uint32_t i = 0; i < loads; ++i) {
        // An image lower than one full load is drawn as a single strip of its own height;
        // otherwise the last strip takes the remainder.
        uint32_t n = full_loads == 0 ? h : (i < full_loads ? rows_per_load : remainder);
        uint32_t ns = rows_scaled(n, sy);
        uint32_t yi = y + i * strip_height;
        // The last texel's coordinates with two fraction bits: a width of 32 gives 31 * 4 = 124.
        // The load and the drawing tile's size share this word.
        uint32_t extent = ((((w - 1) << 2) & 0xFFF) << 12) | (((n - 1) << 2) & 0xFFC);
        dl.append(0xFD000000 | fmt | 0x00100000 | ((w - 1) & 0xFFF), texels + 2 * i * rows_per_load * w);
        // Tile 7 is used for the load and tile 0 below for drawing. The sync commands around the
        // load keep tile changes from overtaking work still in progress.
        dl.append(tile_w0, 0x07080200);
        dl.append(0xE6000000, 0);
        dl.append(0xF4000000, 0x07000000 | extent);
        dl.append(0xE7000000, 0);
        dl.append(tile_w0, 0x00080200);
        dl.append(0xF2000000, extent);
        dl.append(0xDE000000, call(rdram, ctx, rect_mode_list_get).v0);
        // Screen coordinates have two fraction bits in 12-bit fields. The right and bottom edges
        // stop a quarter pixel short: x = 10 with a scaled width of 20 gives 119, not 120.
        dl.append(0xE4000000 | (((((x + width_scaled) << 2) - 1) & 0xFFF) << 12) | ((((yi + ns) << 2) - 1) & 0xFFF),
                  (((x << 2) & 0xFFF) << 12) | ((yi << 2) & 0xFFF));
        // This word and the next complete the texture rectangle command, with the starting texture
        // coordinate and then the steps, so nothing may be appended between the three.
        dl.append(0xE1000000, 0);
        dl.append(0xF1000000, steps);
    }
}

SKF_GAME_FUNCTION(rect_mode_set, 0x800B1AB0, 0xB4) {
    const uint32_t mode = arg_u32(ctx, 0) & 0xFFFF;
    // Modes 0 and above 4 are ignored. The game also sends two messages to
    // its debug print there, which prints nothing in this build.
    if (mode == 0 || mode > 4) return;
    write_u16(rdram, rect_lib::mode, static_cast<uint16_t>(mode));
    // Stored together with the mode because the drawers take the format from here and the list
    // from the mode; changing one alone would pair a list with the wrong texel format.
    write_u32(rdram, rect_lib::texel_format, mode == 1 ? rect_lib::ia_format : rect_lib::rgba_format);
}

SKF_GAME_FUNCTION(gfx_desc_rect_draw, 0x800B2810, 0x550) {
    const uint32_t pointer_word = arg_u32(ctx, 0), desc = arg_u32(ctx, 2);
    const uint32_t w = arg_u32(ctx, 3) & 0xFFFF, h = stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const float sx = float_from_bits(stack_arg_u32(rdram, ctx, 5)), sy = float_from_bits(stack_arg_u32(rdram, ctx, 6));
    const uint32_t x = stack_arg_u32(rdram, ctx, 7) & 0xFFFF, y = stack_arg_u32(rdram, ctx, 8) & 0xFFFF;
    const uint32_t red = stack_arg_u32(rdram, ctx, 9) & 0xFF, green = stack_arg_u32(rdram, ctx, 10) & 0xFF;
    const uint32_t blue = stack_arg_u32(rdram, ctx, 11) & 0xFF, alpha = stack_arg_u32(rdram, ctx, 12) & 0xFF;

    const auto width_scaled = static_cast<uint32_t>(trunc_to_word(static_cast<float>(w) * sx));
    const auto height_scaled = static_cast<uint32_t>(trunc_to_word(static_cast<float>(h) * sy));
    // A zero scale makes these quotients infinite; the kit's conversion gives
    // them a defined value.
    const auto d = static_cast<uint32_t>(trunc_to_word(1024.0f / sx));
    const auto e = static_cast<uint32_t>(trunc_to_word(1024.0f / sy));
    const uint32_t bytes = 2 * w * h;
    const uint32_t fmt = (read_u32(rdram, rect_lib::texel_format) & 7) << 21;
    // The row length in 64-bit words is rounded down here, so it is exact only for widths that are
    // multiples of four.
    const uint32_t tile_w0 = 0xF5000000 | fmt | 0x00100000 | ((((16 * w) >> 6) & 0x1FF) << 9);

    const DisplayListWriter dl(rdram, pointer_word);
    dl.append(0xE7000000, 0);
    dl.append(0xFA000000, (red << 24) | (green << 16) | (blue << 8) | alpha);
    dl.append(0xDE000000, call(rdram, ctx, rect_mode_list_get).v0);
    dl.append(0xFD000000 | fmt | 0x00100000 | ((bytes - 1) & 0xFFF), read_u32(rdram, desc + texture_desc::texels));
    dl.append(tile_w0, 0);
    dl.append(0xE6000000, 0);
    // The count is capped at 2047 to stay within its 12-bit field; a 32 by 32 image has 2048 bytes
    // and reaches the cap.
    dl.append(0xF3000000, std::min<uint32_t>(bytes, 2047) << 12);
    dl.append(0xE7000000, 0);
    // The multiplication copies the mask into both the S and T fields: 5 becomes 0x14050, which
    // wraps every 32 texels in each direction.
    dl.append(tile_w0, (read_u8(rdram, desc + texture_desc::wrap_mask) & 0xF) * 0x4010);
    dl.append(0xF2000000, ((((w - 1) << 2) & 0xFFF) << 12) | (((h - 1) << 2) & 0xFFF));
    dl.append(0xD7000002, 0x80008000);
    // These edges are whole pixels without the quarter-pixel reduction of the strip drawer: x = 10
    // with a scaled width of 20 gives 120.
    dl.append(0xE4000000 | ((((x + width_scaled) << 2) & 0xFFC) << 12) | (((y + height_scaled) << 2) & 0xFFC),
              (((x << 2) & 0xFFC) << 12) | ((y << 2) & 0xFFC));
    dl.append(0xE1000000, 0);
    dl.append(0xF1000000, ((d & 0xFFFF) << 16) | (e & 0xFFFF));
}

SKF_GAME_FUNCTION(soft_spot_generate, 0x800B2D60, 0x2DC) {
    const double peak = read_f64(rdram, soft_spot::peak);
    for (uint32_t r = 0; r < soft_spot::side; ++r) {
        // Row 0 maps to -1 and row 8 to 0, so the brightest texel is at row 8, column 8.
        const float v = static_cast<float>(-16 + 2 * static_cast<int32_t>(r)) / 16.0f;
        for (uint32_t c = 0; c < soft_spot::side; ++c) {
            const float u = static_cast<float>(-16 + 2 * static_cast<int32_t>(c)) / 16.0f;
            const float q = u * u + v * v;
            float f = static_cast<float>(1.0 - static_cast<double>(q));
            // Beyond the unit circle the value is negative, -1 at the first corner, and is held at
            // 0 before the conversion to a byte. At row 8, column 12, u is 0.5 and the value 0.75.
            if (f < 0.0f) f = 0.0f;
            write_u8(rdram, soft_spot::texels + soft_spot::side * r + c,
                     static_cast<uint8_t>(trunc_to_word(static_cast<double>(f) * peak)));
        }
    }
    write_u32(rdram, soft_spot::descriptor + texture_desc::load_list, soft_spot::load_list);
    write_u32(rdram, soft_spot::descriptor + texture_desc::texels, soft_spot::texels);

    constexpr uint32_t load_list[7][2] = {
        {0xFD900000, soft_spot::segment_texels},  // I 16-bit, width 1, through segment 11
        {0xF5900000, 0x07010040},                 // tile 7, mask 4 on S and T
        {0xE6000000, 0x00000000},
        {0xF3000000, 0x0707F400},                 // 128 16-bit words, dxt 1024
        {0xE7000000, 0x00000000},
        {0xF5880400, 0x00010040},                 // tile 0: I 8-bit, line 2, wrap
        {0xF2000000, 0x0003C03C},                 // 16 x 16 texels
    };
    // Each command is two words, 8 bytes in all; the bound has to match the array's length.
    for (uint32_t i = 0; i < 7; ++i) {
        write_u32(rdram, soft_spot::load_list + 8 * i, load_list[i][0]);
        write_u32(rdram, soft_spot::load_list + 8 * i + 4, load_list[i][1]);
    }
}

SKF_GAME_FUNCTION(soft_spot_texture_get, 0x800B303C, 0x44) {
    // The texture is built on the first request while the flag is set. The flag is cleared only
    // after that, and later calls return the same descriptor without rebuilding it.
    if (read_u32(rdram, soft_spot::pending) != 0) {
        call(rdram, ctx, soft_spot_generate);
        write_u32(rdram, soft_spot::pending, 0);
    }
    set_result(ctx, soft_spot::descriptor);
}

}  // namespace game
