// 16-bit textured rectangles with free float scaling: a texture of any height
// drawn as a column of scaled rectangles, one texture-memory load per strip.

#include "game/rect_draw.hpp"

#include "game/display_list.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"

namespace game {

namespace {
// Guest globals of the rectangle library.
namespace rect_lib {
inline constexpr uint32_t mode = 0x800D9190;          // u16, 1-4
inline constexpr uint32_t texel_format = 0x800D9194;  // u32, low 3 bits
inline constexpr uint32_t mode_lists = 0x800D9310;    // four static display lists, 0x80 apart
inline constexpr uint32_t mode_list_stride = 0x80;
}  // namespace rect_lib

inline constexpr uint32_t tmem_bytes = 4096;

}  // namespace

SKF_GAME_FUNCTION(rect_mode_list_get, 0x800B1B64, 0x98) {
    uint32_t mode = read_u16(rdram, rect_lib::mode);
    // rect_mode_set lets only modes 1-4 through; any other value falls back
    // to the first list rather than to an address outside the four.
    if (mode < 1 || mode > 4) mode = 1;
    set_result(ctx, rect_lib::mode_lists + rect_lib::mode_list_stride * (mode - 1));
}

SKF_GAME_FUNCTION(gfx_textured_rect_draw, 0x800B1BFC, 0xC14) {
    uint32_t pointer_word = arg_u32(ctx, 0), texels = arg_u32(ctx, 2);
    uint32_t w = arg_u32(ctx, 3) & 0xFFFF, h = stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    float sx = float_from_bits(stack_arg_u32(rdram, ctx, 5)), sy = float_from_bits(stack_arg_u32(rdram, ctx, 6));
    uint32_t x = stack_arg_u32(rdram, ctx, 7) & 0xFFFF, y = stack_arg_u32(rdram, ctx, 8) & 0xFFFF;
    uint32_t red = stack_arg_u32(rdram, ctx, 9) & 0xFF, green = stack_arg_u32(rdram, ctx, 10) & 0xFF;
    uint32_t blue = stack_arg_u32(rdram, ctx, 11) & 0xFF, alpha = stack_arg_u32(rdram, ctx, 12) & 0xFF;

    // The rows of one texture-memory load. The game's divisions trap on a
    // zero divisor (a width of 0 or above 2048); the break is reported at
    // the function's address.
    if (w == 0) portrt::do_break(0x800B1BFC);
    uint32_t rows_per_load = tmem_bytes / (2 * w);
    if (rows_per_load == 0) portrt::do_break(0x800B1BFC);
    uint32_t full_loads = h / rows_per_load;
    uint32_t remainder = h - full_loads * rows_per_load;

    uint32_t d = static_cast<uint32_t>(trunc_to_word(1024.0f / sx));
    uint32_t e = static_cast<uint32_t>(trunc_to_word(1024.0f / sy));
    uint32_t steps = ((d & 0xFFFF) << 16) | (e & 0xFFFF);
    uint32_t fmt = (read_u32(rdram, rect_lib::texel_format) & 7) << 21;

    const DisplayListWriter dl(rdram, pointer_word);
    dl.append(0xE7000000, 0);
    dl.append(0xFA000000, (red << 24) | (green << 16) | (blue << 8) | alpha);

    auto rows_scaled = [](uint32_t n, float s) { return static_cast<uint32_t>(trunc_to_word(static_cast<float>(n) * s)); };
    uint32_t strip_height = rows_scaled(rows_per_load, sy);
    uint32_t width_scaled = rows_scaled(w, sx);
    uint32_t loads = full_loads == 0 ? 1 : full_loads + (remainder != 0 ? 1 : 0);
    uint32_t tile_w0 = 0xF5000000 | fmt | 0x00100000 | ((((2 * w + 7) >> 3) & 0x1FF) << 9);
    for (uint32_t i = 0; i < loads; ++i) {
        uint32_t n = full_loads == 0 ? h : (i < full_loads ? rows_per_load : remainder);
        uint32_t ns = rows_scaled(n, sy);
        uint32_t yi = y + i * strip_height;
        uint32_t extent = ((((w - 1) << 2) & 0xFFF) << 12) | (((n - 1) << 2) & 0xFFC);
        dl.append(0xFD000000 | fmt | 0x00100000 | ((w - 1) & 0xFFF), texels + 2 * i * rows_per_load * w);
        dl.append(tile_w0, 0x07080200);
        dl.append(0xE6000000, 0);
        dl.append(0xF4000000, 0x07000000 | extent);
        dl.append(0xE7000000, 0);
        dl.append(tile_w0, 0x00080200);
        dl.append(0xF2000000, extent);
        dl.append(0xDE000000, call(rdram, ctx, rect_mode_list_get).v0);
        dl.append(0xE4000000 | (((((x + width_scaled) << 2) - 1) & 0xFFF) << 12) | ((((yi + ns) << 2) - 1) & 0xFFF),
                  (((x << 2) & 0xFFF) << 12) | ((yi << 2) & 0xFFF));
        dl.append(0xE1000000, 0);
        dl.append(0xF1000000, steps);
    }
}

}  // namespace game
