// Per-cell samplers of the image warp effect: walk the cell's quadrilateral
// row by row in 16.16 steps, displace every sample by a pair of signed bytes
// and sample the 128 x 128 source at half resolution.

#include <cstdint>

#include "game/kit.hpp"
#include "game/warp_object.hpp"
#include "portrt/memory.hpp"

namespace game {

namespace {

namespace wo = warp_object;
// Fills one cell of the warped image from a warp object whose address is the sole argument. Both
// samplers step a point down the left edge (corner 0 to 2) and another down the right edge (1 to
// 3), and cross from one to the other for each row. The 8x8 form writes the source bytes as they
// are; the lut16 form combines each with a column byte to look up a 16-bit value. Displacement and
// output pointers advance in locals and are not written back, so the object must be set up for
// each cell beforehand.
struct Point {
    uint32_t a, b;  // first and second coordinate, signed 16.16, wrapping
};

Point read_corner(const uint8_t* rdram, uint32_t obj, int i) {
    return {read_u32(rdram, obj + wo::corner(i, 0)), read_u32(rdram, obj + wo::corner(i, 1))};
}

// Coordinates are held unsigned so that sums wrap, and this shift brings the sign back: -8 shifted
// by 3 gives -1, not a large positive number.
uint32_t sar(uint32_t v, int s) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> s); }

// High word of the signed 64-bit product (mult, mfhi).
uint32_t mul_high(uint32_t a, uint32_t b) {
    // Both factors are sign-extended before multiplying. Used with a 32-bit fraction this scales a
    // length: 0x80000 times 0x20000000 gives 0x10000, an eighth.
    int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int64_t>(static_cast<int32_t>(b));
    return static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
}

// Source byte at sample (u, v), or none when either leaves 0-255.
bool sample_source(const uint8_t* rdram, uint32_t src, uint32_t u, uint32_t v, uint8_t& texel) {
    // The unsigned comparison also rejects negative coordinates, which appear as huge values.
    if (u >= 256 || v >= 256) return false;
    // The first coordinate picks the row and the second the column: u = 10, v = 7 reads byte 5 *
    // 128 + 3 = 643.
    texel = read_u8(rdram, src + (u >> 1) * wo::source_side + (v >> 1));
    return true;
}

void warp_fill_cell_8x8_body(uint8_t* rdram, uint32_t obj) {
    uint32_t src = read_u32(rdram, obj + wo::source_image);
    uint32_t disp = read_u32(rdram, obj + wo::displacement);
    uint32_t out = read_u32(rdram, obj + wo::output);
    Point p0 = read_corner(rdram, obj, 0), p1 = read_corner(rdram, obj, 1);
    Point p2 = read_corner(rdram, obj, 2), p3 = read_corner(rdram, obj, 3);
    // Eight steps cover the edge, and the samples sit at steps 0-7. An edge from 0 to 8.0 is
    // sampled at 0, 1.0 and so on to 7.0; the far corner itself is not sampled.
    Point left_step{sar(p2.a - p0.a, 3), sar(p2.b - p0.b, 3)};
    Point right_step{sar(p3.a - p1.a, 3), sar(p3.b - p1.b, 3)};
    Point left = p0, right = p1;
    for (int row = 0; row < 8; ++row) {
        Point step{sar(right.a - left.a, 3), sar(right.b - left.b, 3)};
        Point pt = left;
        for (int col = 0; col < 8; ++col) {
            auto d0 = static_cast<uint32_t>(static_cast<int32_t>(read_s8(rdram, disp)));
            auto d1 = static_cast<uint32_t>(static_cast<int32_t>(read_s8(rdram, disp + 1)));
            disp += 2;
            // The pair is crossed: the second byte moves the first coordinate. Scaled by 4, a byte
            // shifts the sample by -512 to 508.
            uint32_t u = sar(pt.a, 16) + 4 * d1;
            uint32_t v = sar(pt.b, 16) + 4 * d0;
            uint8_t texel = 0;
            // Outside the source the texel is 0, unlike the lut16 form, which falls back to the
            // first source byte.
            if (!sample_source(rdram, src, u, v, texel)) texel = 0;
            portrt::write_u8(rdram, out, texel);
            out += 1;
            pt.a += step.a;
            pt.b += step.b;
        }
        left.a += left_step.a;
        left.b += left_step.b;
        right.a += right_step.a;
        right.b += right_step.b;
    }
}

void warp_fill_cell_lut16_body(uint8_t* rdram, uint32_t obj) {
    uint32_t src = read_u32(rdram, obj + wo::source_image);
    uint32_t table = read_u32(rdram, obj + wo::lut16_table);
    uint32_t disp = read_u32(rdram, obj + wo::displacement);
    uint32_t out = read_u32(rdram, obj + wo::output);
    uint32_t column_bytes = read_u32(rdram, obj + wo::lut16_column);
    uint32_t columns = read_u32(rdram, obj + wo::columns);
    uint32_t count = read_u32(rdram, obj + wo::cell_texels);
    uint32_t column_factor = read_u32(rdram, obj + wo::column_factor);
    uint32_t row_factor = read_u32(rdram, obj + wo::row_factor);
    Point p0 = read_corner(rdram, obj, 0), p1 = read_corner(rdram, obj, 1);
    Point p2 = read_corner(rdram, obj, 2), p3 = read_corner(rdram, obj, 3);
    // The factors replace the fixed shift by 3, so the number of rows and columns can vary.
    Point left_step{mul_high(p2.a - p0.a, row_factor), mul_high(p2.b - p0.b, row_factor)};
    Point right_step{mul_high(p3.a - p1.a, row_factor), mul_high(p3.b - p1.b, row_factor)};
    Point left = p0, right = p1;
    uint32_t consumed = 0;
    // A cell without columns consumes nothing; it ends instead of walking rows for ever.
    while (consumed < count && columns != 0) {
        Point step{mul_high(right.a - left.a, column_factor), mul_high(right.b - left.b, column_factor)};
        Point pt = left;
        // The texel count can end the walk within a row: 8 columns and a count of 20 give two full
        // rows and four samples.
        for (uint32_t col = 0; col < columns && consumed < count; ++col) {
            auto d0 = static_cast<uint32_t>(static_cast<int32_t>(read_s8(rdram, disp)));
            auto d1 = static_cast<uint32_t>(static_cast<int32_t>(read_s8(rdram, disp + 1)));
            disp += 2;
            // The displacement is crossed here too, but added unscaled.
            uint32_t u = sar(pt.a, 16) + d1;
            uint32_t v = sar(pt.b, 16) + d0;
            uint8_t j = 0;
            if (!sample_source(rdram, src, u, v, j)) j = read_u8(rdram, src);
            // Indexed by the running count over the whole cell, not by the column, so the table
            // needs a byte for each texel.
            uint8_t k = read_u8(rdram, column_bytes + consumed);
            ++consumed;
            // Each source value owns 256 entries of two bytes: j = 2, k = 5 reads at 1024 + 10 =
            // 1034.
            portrt::write_u16(rdram, out, portrt::read_u16(rdram, table + j * 512u + k * 2u));
            out += 2;
            pt.a += step.a;
            pt.b += step.b;
        }
        left.a += left_step.a;
        left.b += left_step.b;
        right.a += right_step.a;
        right.b += right_step.b;
    }
}

}  // namespace

SKF_GAME_FUNCTION(warp_fill_cell_8x8, 0x800A2FB0, 0x140) { warp_fill_cell_8x8_body(rdram, arg_u32(ctx, 0)); }

SKF_GAME_FUNCTION(warp_fill_cell_lut16, 0x800A30F0, 0x210) {
    warp_fill_cell_lut16_body(rdram, arg_u32(ctx, 0));
    set_result(ctx, 0);
}

}  // namespace game
