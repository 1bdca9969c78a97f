// The image grid and the image tiles: a 16-bit image in guest memory drawn
// back through texture memory one 64 x 30 tile at a time.

#include "engine_internal.hpp"
#include "game/float_convert.hpp"
#include "game/heap.hpp"
#include "game/image_grid.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"

namespace game {
namespace {

using engine_detail::emit;
using engine_detail::float_arg;

// Full alpha uses an opaque mode; any other value blends with what is already in the frame buffer.
constexpr uint32_t render_mode(uint32_t alpha) { return alpha == 255 ? 0x0F0A4000 : 0x04404340; }
constexpr uint32_t colour_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | (a & 0xFF);
}
// Two 12-bit fields in quarter texels, x above y: (63, 29) gives 252 and 116, or 0x0FC074.
constexpr uint32_t tile_corner(uint32_t x, uint32_t y) { return ((4 * x) & 0xFFF) << 12 | ((4 * y) & 0xFFF); }

}  // namespace

// Draws a 320 x 240 image at its own size as 8 rows of 5 tiles. A 64 x 30 tile of 16-bit texels
// takes 3840 bytes, which fits the 4096 of texture memory. The address after the last command is
// returned, for the caller to go on from.
SKF_GAME_FUNCTION(image_tiles_draw, 0x800ADAD0, 0x38C) {
    uint32_t dl = arg_u32(ctx, 0);
    const uint32_t image = arg_u32(ctx, 1);
    const uint32_t r = arg_u32(ctx, 2), g = arg_u32(ctx, 3), b = stack_arg_u32(rdram, ctx, 4),
                   a = stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t setup[10][2] = {{0xE3000A01, 0},          {0xE3000C00, 0},          {0xE3001201, 0},
                                   {0xE3001801, 0x80},       {0xF9000000, 0},          {0xE2001E01, 0},
                                   {0xF8000000, 0xFFFFFFFF}, {0xFC119623, 0xFF2FFFFF}, {0xE200001C, render_mode(a)},
                                   {0xFA000000, colour_word(r, g, b, a)}};
    for (const auto& c : setup) dl = emit(rdram, dl, c[0], c[1]);
    for (uint32_t y0 = 0; y0 < 240; y0 += 30) {
        for (uint32_t x0 = 0; x0 < 320; x0 += 64) {
            dl = emit(rdram, dl, 0xFD10013F, image);
            dl = emit(rdram, dl, 0xF5102000, 0x07080200);
            dl = emit(rdram, dl, 0xE6000000, 0);
            dl = emit(rdram, dl, 0xF4000000 | tile_corner(x0, y0), 0x07000000 | tile_corner(x0 + 63, y0 + 29));
            dl = emit(rdram, dl, 0xE7000000, 0);
            dl = emit(rdram, dl, 0xF5102000, 0x00080200);
            dl = emit(rdram, dl, 0xF2000000 | tile_corner(x0, y0), tile_corner(x0 + 63, y0 + 29));
            // Replaces the size just set and puts the tile's origin at 0, so each rectangle can
            // start at texture coordinate 0 wherever its tile lies in the image.
            dl = emit(rdram, dl, 0xF2000000, 0x000FF077);
            // A texture rectangle is three commands in a row. The corner stops a quarter pixel
            // short of the next tile: 255 for x0 = 0, which is 63.75. The last word steps one
            // texel per pixel.
            dl = emit(rdram, dl, 0xE4000000 | ((4 * (x0 + 64) - 1) << 12) | (4 * (y0 + 30) - 1), tile_corner(x0, y0));
            dl = emit(rdram, dl, 0xE1000000, 0);
            dl = emit(rdram, dl, 0xF1000000, 0x04000400);
        }
    }
    set_result(ctx, dl);
}

// Makes the header and the vertices in one block, so a single free releases both. Part cells count
// as whole ones: 400 x 300 gives 7 columns and 10 rows, and 70 cells of four 16-byte vertices need
// 4480 bytes after the header.
SKF_GAME_FUNCTION(image_grid_create, 0x800ADE5C, 0x3C4) {
    const int32_t w = arg_s32(ctx, 0), h = arg_s32(ctx, 1);
    const int32_t columns = w % 64 != 0 ? w / 64 + 1 : w / 64;
    const int32_t rows = h % 30 > 0 ? h / 30 + 1 : h / 30;
    const uint32_t addr = call(rdram, ctx, heap_alloc,
                               static_cast<uint32_t>(64 * columns * rows) + ImageGrid::header_size).v0;
    const ImageGrid grid{rdram, addr};
    grid.set_rows(rows);
    grid.set_slot(0);
    // Viewport scale and centre are in quarter pixels, so half the width comes to 2 * w.
    const int16_t vp[8] = {static_cast<int16_t>(2 * w), static_cast<int16_t>(2 * h), 0x3FF, 0,
                           static_cast<int16_t>(2 * w), static_cast<int16_t>(2 * h), 0, 0};
    for (uint32_t i = 0; i < 8; ++i) write_u16(rdram, addr + ImageGrid::viewport + 2 * i, static_cast<uint16_t>(vp[i]));
    grid.set_vertices(addr + ImageGrid::header_size);
    grid.set_width(w);
    grid.set_height(h);
    grid.set_columns(columns);
    // Both slots get a valid matrix before the first update.
    call(rdram, ctx, mtx_identity_fixed, addr + ImageGrid::modelview);
    call(rdram, ctx, mtx_identity_fixed, addr + ImageGrid::modelview + 64);
    for (uint32_t k = 0; k < 3; ++k) {
        grid.set_offset(k, 0.0f);
        grid.set_scale(k, 1.0f);
    }
    grid.set_angle(0.0f);
    uint32_t v = grid.vertices();
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t x0 = 64 * c, y0 = 30 * r;
            // Texture coordinates span 4096 by 1920, or 64 units per texel, and image_grid_draw
            // halves them to the 32 units the hardware uses. The corners run round the cell, the
            // order its two triangles rely on.
            const int32_t corners[4][4] = {
                {x0, y0, -63, -63}, {x0 + 64, y0, 4033, -63}, {x0 + 64, y0 + 30, 4033, 1857}, {x0, y0 + 30, -63, 1857}};
            for (const auto& k : corners) {
                write_u16(rdram, v + 0, static_cast<uint16_t>(k[0]));
                write_u16(rdram, v + 2, static_cast<uint16_t>(k[1]));
                write_u16(rdram, v + 4, 0);
                write_u16(rdram, v + 6, 0);
                write_u16(rdram, v + 8, static_cast<uint16_t>(k[2]));
                write_u16(rdram, v + 10, static_cast<uint16_t>(k[3]));
                write_u32(rdram, v + 12, 0xFFFFFFFF);
                v += 16;
            }
        }
    }
    set_result(ctx, addr);
}

// The image must be as wide as the grid, because the grid's width sets the row pitch. The cells
// are drawn row by row, the order in which image_grid_create laid out their vertices.
SKF_GAME_FUNCTION(image_grid_draw, 0x800AE220, 0x4A8) {
    const uint32_t g = arg_u32(ctx, 0);
    uint32_t dl = arg_u32(ctx, 1);
    const uint32_t image = arg_u32(ctx, 2);
    const uint32_t red = arg_u32(ctx, 3), green = stack_arg_u32(rdram, ctx, 4), blue = stack_arg_u32(rdram, ctx, 5),
                   alpha = stack_arg_u32(rdram, ctx, 6) & 0xFF;
    const ImageGrid grid{rdram, g};
    const uint32_t setup[12][2] = {{0xD9F9F9FA, 0},
                                   {0xDC080008, g + ImageGrid::viewport},
                                   {0xE3000A01, 0},
                                   {0xE3000C00, 0x00080000},
                                   {0xE3001201, 0x00002000},
                                   {0xE3001801, 0x00000080},
                                   {0xF9000000, 0},
                                   {0xE2001E01, 0},
                                   {0xF8000000, 0xFFFFFFFF},
                                   {0xFC119623, 0xFF2FFFFF},
                                   {0xE200001C, render_mode(alpha)},
                                   {0xFA000000, colour_word(red, green, blue, alpha)}};
    for (const auto& c : setup) dl = emit(rdram, dl, c[0], c[1]);
    const uint32_t slot = static_cast<uint32_t>(grid.slot()) * 64;
    // Bottom is the height and top is 0, so y grows downward and one unit is one pixel.
    call(rdram, ctx, mtx_ortho_fixed, g + ImageGrid::projection + slot, 0.0f, static_cast<float>(grid.width()),
         static_cast<float>(grid.height()), 0.0f, 1.0f, -1.0f, 2.0f);
    // Offset, scale and angle reach the matrix here, in the slot the list is about to name; the
    // setters only store them.
    call(rdram, ctx, image_grid_update_matrix, g);
    dl = emit(rdram, dl, 0xDA380007, g + ImageGrid::projection + slot);
    dl = emit(rdram, dl, 0xDA380003, g + ImageGrid::modelview + slot);
    const uint32_t w = static_cast<uint32_t>(grid.width());
    uint32_t v = grid.vertices();
    for (int32_t r = 0; r < grid.rows(); ++r) {
        for (int32_t c = 0; c < grid.columns(); ++c) {
            const uint32_t x0 = (64 * static_cast<uint32_t>(c)) % 1024, y0 = 30 * static_cast<uint32_t>(r);
            dl = emit(rdram, dl, 0xFD100000 | ((w - 1) & 0xFFF), image);
            dl = emit(rdram, dl, 0xF5102000, 0x07000000);
            dl = emit(rdram, dl, 0xE6000000, 0);
            dl = emit(rdram, dl, 0xF4000000 | tile_corner(x0, y0), 0x07000000 | tile_corner(x0 + 63, y0 + 29));
            dl = emit(rdram, dl, 0xE7000000, 0);
            dl = emit(rdram, dl, 0xF5102000, 0);
            dl = emit(rdram, dl, 0xF2000000 | tile_corner(x0, y0), tile_corner(x0 + 63, y0 + 29));
            dl = emit(rdram, dl, 0xF2000000, 0x008003C0);
            dl = emit(rdram, dl, 0xE7000000, 0);
            // The 0x8000 scales are the one half that the vertex coordinates are built for.
            dl = emit(rdram, dl, 0xD7000002, 0x80008000);
            dl = emit(rdram, dl, 0x01004008, v);
            dl = emit(rdram, dl, 0x05000204, 0);
            dl = emit(rdram, dl, 0x05000406, 0);
            v += ImageGrid::cell_size;
        }
    }
    set_result(ctx, dl);
}

// Here and in image_grid_set_scale three floats are stored, and image_grid_update_matrix uses the
// first two.
SKF_GAME_FUNCTION(image_grid_set_offset, 0x800AE6C8, 0x1C) {
    const ImageGrid grid{rdram, arg_u32(ctx, 0)};
    for (uint32_t k = 0; k < 3; ++k) grid.set_offset(k, read_f32(rdram, arg_u32(ctx, 1) + 4 * k));
}
SKF_GAME_FUNCTION(image_grid_set_scale, 0x800AE6E4, 0x1C) {
    const ImageGrid grid{rdram, arg_u32(ctx, 0)};
    for (uint32_t k = 0; k < 3; ++k) grid.set_scale(k, read_f32(rdram, arg_u32(ctx, 1) + 4 * k));
}
SKF_GAME_FUNCTION(image_grid_set_angle, 0x800AE700, 0xC) { ImageGrid{rdram, arg_u32(ctx, 0)}.set_angle(float_arg(ctx, 1)); }

// Builds a turn and scale about the grid's centre, for row vectors: the centre is moved to the
// origin, transformed, then moved back with the offset added.
SKF_GAME_FUNCTION(image_grid_update_matrix, 0x800AE70C, 0x140) {
    const ImageGrid grid{rdram, arg_u32(ctx, 0)};
    const float co = call(rdram, ctx, cos_float, grid.angle()).f0;
    const float si = call(rdram, ctx, sin_float, grid.angle()).f0;
    const float hw = static_cast<float>(grid.width()) * 0.5f, hh = static_cast<float>(grid.height()) * 0.5f;
    const float sx = grid.scale(0), sy = grid.scale(1);
    float m[16] = {};
    m[0] = co * sx;
    m[1] = si * sx;
    m[4] = -si * sy;
    m[5] = co * sy;
    m[10] = 1.0f;
    m[15] = 1.0f;
    // At width 320, scale 2, angle 0 and no offset, tx is -320 + 160 = -160: the edges go to -160
    // and 480 and the centre stays at 160.
    const float tx = ((-hw * m[0] - hh * m[4]) + grid.offset(0)) + hw;
    const float ty = ((-hw * m[1] - hh * m[5]) + grid.offset(1)) + hh;
    m[12] = static_cast<float>(static_cast<double>(tx) - 0.5);
    m[13] = static_cast<float>(static_cast<double>(ty) - 0.5);
    // The conversion reads guest memory, so the matrix is copied into a stack frame first.
    GuestFrame frame(ctx, 64);
    for (uint32_t e = 0; e < 16; ++e) write_f32(rdram, frame.addr(4 * e), m[e]);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(0),
         grid.addr() + ImageGrid::modelview + 64 * static_cast<uint32_t>(grid.slot()));
}

}  // namespace game
