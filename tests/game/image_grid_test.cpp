// The image grid's block, its matrix and its draw, and the image tiles.

#include <gtest/gtest.h>

#include <bit>

#include "engine_fixture.hpp"
#include "game/image_grid.hpp"
#include "game/math_fixed.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_f32;

namespace {

// Packs a corner in quarter pixels, x in the high 12 bits and y in the low 12. corner(63, 29) is
// 252 << 12 | 116, or 0x0FC074.
constexpr uint32_t corner(uint32_t x, uint32_t y) { return (4 * x) << 12 | 4 * y; }

class Grid : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        boot();
    }
    // Passed to the draws only as an address. No pixels are written there, because the tests
    // compare command words and never a rendered picture.
    static constexpr uint32_t image = 0x80400000;
};

// Columns are the width over 64 and rows the height over 30, both rounded up, so 65 by 31 needs a
// second column and a second row for a single extra pixel.
TEST_F(Grid, CreateOf400By300HasSevenColumnsTenRows) {
    uint8_t* m = h.rdram();
    struct Size { int32_t w, h, columns, rows; };
    for (const Size& s : {Size{400, 300, 7, 10}, Size{64, 30, 1, 1}, Size{65, 31, 2, 2}, Size{320, 240, 5, 8}}) {
        const uint32_t g = h.call(image_grid_create, s.w, s.h).v0;
        // A header of 0x148 bytes, then 64 bytes of vertices per cell, rounded up to 16. For 400
        // by 300 that is 328 + 64 * 70 = 4808, rounded to 4816.
        EXPECT_EQ(engine_test::block_size(m, g), (0x148u + 64u * s.columns * s.rows + 15) & ~15u) << s.w;
        // The word at 0x14 points just past the header, so the vertices share the grid's own
        // block. 0x3F800000 is 1.0f as raw bits.
        const std::pair<uint32_t, uint32_t> words[] = {
            {0x00, uint32_t(s.w)}, {0x04, uint32_t(s.h)}, {0x08, uint32_t(s.columns)}, {0x0C, uint32_t(s.rows)},
            {0x10, 0}, {0x14, g + 0x148}, {0x128, 0}, {0x12C, 0}, {0x130, 0},
            {0x134, 0x3F800000}, {0x138, 0x3F800000}, {0x13C, 0x3F800000}, {0x140, 0}};
        for (const auto& [off, want] : words) EXPECT_EQ(read_u32(m, g + off), want) << s.w << " +" << off;
        // A viewport holds half sizes with two fraction bits, which comes to twice the size: 400
        // gives 200 * 4 = 800.
        const uint16_t vp[8] = {uint16_t(2 * s.w), uint16_t(2 * s.h), 0x3FF, 0, uint16_t(2 * s.w), uint16_t(2 * s.h), 0, 0};
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u16(m, g + 0x118 + 2 * i), vp[i]) << i;
        h.call(mtx_identity_fixed, scratch);
        for (uint32_t w = 0; w < 16; ++w) {
            EXPECT_EQ(read_u32(m, g + 0x18 + 4 * w), read_u32(m, scratch + 4 * w));
            EXPECT_EQ(read_u32(m, g + 0x58 + 4 * w), read_u32(m, scratch + 4 * w));
        }
        // The last cell's four vertices, raw.
        const uint32_t r = uint32_t(s.rows - 1), c = uint32_t(s.columns - 1);
        // Cells are stored row by row. In the 7 by 10 grid the last one is 7 * 9 + 6 = 69.
        const uint32_t v = g + 0x148 + 64 * (r * uint32_t(s.columns) + c);
        const int16_t x0 = int16_t(64 * c), y0 = int16_t(30 * r);
        // Each row is x, y, z, flag, s, t, going round the cell from the top left. Texture
        // coordinates run 64 units a texel, which the draw's half scale (0x80008000) brings to the
        // usual 32, so 4033 is 64 * 64 - 63 and 1857 is 30 * 64 - 63. Border cells keep their full
        // size even where they reach past the image.
        const int16_t want[4][6] = {{x0, y0, 0, 0, -63, -63},
                                    {int16_t(x0 + 64), y0, 0, 0, 4033, -63},
                                    {int16_t(x0 + 64), int16_t(y0 + 30), 0, 0, 4033, 1857},
                                    {x0, int16_t(y0 + 30), 0, 0, -63, 1857}};
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(int16_t(read_u16(m, v + 16 * k + 2 * i)), want[k][i]) << k << i;
            EXPECT_EQ(read_u32(m, v + 16 * k + 12), 0xFFFFFFFFu);
        }
    }
}

// 14 set-up commands and 13 for each of the 70 cells make 924 commands of 8 bytes, 7392 in all.
TEST_F(Grid, DrawEmitsSetUpMatricesAndThirteenCommandsPerCell) {
    uint8_t* m = h.rdram();
    const uint32_t g = h.call(image_grid_create, 400, 300).v0;
    // Only 255 selects the first render mode; 254 is already enough to take the other one.
    for (uint32_t alpha : {255u, 254u}) {
        // Red is passed as 0x112 but reaches the colour command as 0x12, so just its low byte
        // counts.
        const uint32_t end = h.call(image_grid_draw, g, dl_buffer, image, 0x112u, 0x22u, 0x33u, alpha).v0;
        ASSERT_EQ(end - dl_buffer, 7392u);
        // The last two commands load the projection from 0x98 and the modelview from 0x18, the
        // matrix that image_grid_update_matrix fills.
        Commands want{{0xD9F9F9FA, 0},          {0xDC080008, g + 0x118}, {0xE3000A01, 0},
                      {0xE3000C00, 0x00080000}, {0xE3001201, 0x00002000}, {0xE3001801, 0x00000080},
                      {0xF9000000, 0},          {0xE2001E01, 0},          {0xF8000000, 0xFFFFFFFF},
                      {0xFC119623, 0xFF2FFFFF}, {0xE200001C, alpha == 255 ? 0x0F0A4000u : 0x04404340u},
                      {0xFA000000, 0x12223300u | alpha}, {0xDA380007, g + 0x98}, {0xDA380003, g + 0x18}};
        for (uint32_t r = 0; r < 10; ++r)
            for (uint32_t c = 0; c < 7; ++c) {
                const uint32_t x0 = 64 * c, y0 = 30 * r;
                // A cell is loaded through tile 7 and drawn through tile 0. Its 64 by 30 texels of
                // 16 bits take 3840 bytes, within the 4096 of texture memory. The load corners are
                // inclusive, hence the 63 and 29. The two triangles at the end are 0-1-2 and
                // 0-2-3, with vertex numbers doubled in the command.
                const Commands cell{{0xFD10018F, image},
                                    {0xF5102000, 0x07000000},
                                    {0xE6000000, 0},
                                    {0xF4000000 | corner(x0, y0), 0x07000000 | corner(x0 + 63, y0 + 29)},
                                    {0xE7000000, 0},
                                    {0xF5102000, 0},
                                    {0xF2000000 | corner(x0, y0), corner(x0 + 63, y0 + 29)},
                                    {0xF2000000, 0x008003C0},
                                    {0xE7000000, 0},
                                    {0xD7000002, 0x80008000},
                                    {0x01004008, g + 0x148 + 64 * (7 * r + c)},
                                    {0x05000204, 0},
                                    {0x05000406, 0}};
                want.insert(want.end(), cell.begin(), cell.end());
            }
        EXPECT_TRUE(same_commands(read_commands(m, dl_buffer, end), want)) << alpha;
    }
    // Projection: the ortho of the image, scale 2.
    h.call(mtx_ortho_fixed, scratch, 0.0f, 400.0f, 300.0f, 0.0f, 1.0f, -1.0f, 2.0f);
    for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(read_u32(m, g + 0x98 + 4 * w), read_u32(m, scratch + 4 * w)) << w;
}

TEST_F(Grid, MatrixRotatesAndScalesAboutTheCentreThenOffsets) {
    uint8_t* m = h.rdram();
    const uint32_t g = h.call(image_grid_create, 400, 300).v0;
    // Converts the expected floats with the game's own routine and compares fixed-point words, so
    // both sides go through the same rounding. The floats lie at scratch and the result at scratch
    // + 0x100, clear of the vectors at scratch + 0x200.
    auto expect_matrix = [&](std::initializer_list<float> e, const char* what) {
        uint32_t i = 0;
        for (float f : e) write_f32(m, scratch + 4 * i++, f);
        h.call(mtx_float_to_fixed, scratch, scratch + 0x100);
        for (uint32_t w = 0; w < 16; ++w)
            EXPECT_EQ(read_u32(m, g + 0x18 + 4 * w), read_u32(m, scratch + 0x100 + 4 * w)) << what << " " << w;
    };
    h.call(image_grid_update_matrix, g);
    // Even with nothing set, the matrix moves the image by half a pixel up and left. The
    // translation is in the last row.
    expect_matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, -0.5f, 0, 1}, "identity");
    // Scale 0.5 and offset (10, -20): centre (200, 150) stays put before the offset.
    write_f32(m, scratch + 0x200, 0.5f);
    write_f32(m, scratch + 0x204, 0.5f);
    // The third component never shows in the expected matrix: z keeps scale 1, and the 9.0 still
    // lies there when the offset is passed.
    write_f32(m, scratch + 0x208, 9.0f);
    h.call(image_grid_set_scale, g, scratch + 0x200);
    // Overwriting the same vector does not disturb the scale, which the matrix below still has at
    // 0.5.
    write_f32(m, scratch + 0x200, 10.0f);
    write_f32(m, scratch + 0x204, -20.0f);
    h.call(image_grid_set_offset, g, scratch + 0x200);
    h.call(image_grid_update_matrix, g);
    // 200 - 200 * 0.5 + 10 - 0.5 is 109.5, and 150 - 150 * 0.5 - 20 - 0.5 is 54.5.
    expect_matrix({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 109.5f, 54.5f, 0, 1}, "scaled");
    h.call(image_grid_set_angle, g, std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(read_u32(m, g + 0x140), std::bit_cast<uint32_t>(0.25f));
    h.call(image_grid_update_matrix, g);
    // Sine and cosine come from the game's functions, since the words must match exactly and
    // another library could round differently.
    const float co = cos_float_value(m, 0.25f), si = sin_float_value(m, 0.25f);
    const float a = co * 0.5f, b = si * 0.5f, c = -si * 0.5f;
    // The centre goes to the origin, is rotated and scaled, then the offset and the centre are
    // added. Keep the grouping, as float sums depend on their order.
    const float tx = ((-200.0f * a - 150.0f * c) + 10.0f) + 200.0f;
    const float ty = ((-200.0f * b - 150.0f * a) + -20.0f) + 150.0f;
    // The half pixel is subtracted in double and only then narrowed to float.
    expect_matrix({a, b, 0, 0, c, a, 0, 0, 0, 0, 1, 0, float(double(tx) - 0.5), float(double(ty) - 0.5), 0, 1},
                  "rotated");
}

// Ten set-up commands and eleven for each of 5 by 8 tiles make 450 commands, 3600 bytes.
TEST_F(Grid, ImageTilesDrawFortyTilesIn3600Bytes) {
    uint8_t* m = h.rdram();
    for (uint32_t alpha : {255u, 7u}) {
        const uint32_t end = h.call(image_tiles_draw, dl_buffer, image, 1u, 2u, 3u, alpha).v0;
        ASSERT_EQ(end - dl_buffer, 3600u);
        Commands want{{0xE3000A01, 0},          {0xE3000C00, 0},          {0xE3001201, 0},
                      {0xE3001801, 0x80},       {0xF9000000, 0},          {0xE2001E01, 0},
                      {0xF8000000, 0xFFFFFFFF}, {0xFC119623, 0xFF2FFFFF},
                      {0xE200001C, alpha == 255 ? 0x0F0A4000u : 0x04404340u}, {0xFA000000, 0x01020300u | alpha}};
        for (uint32_t y0 = 0; y0 < 240; y0 += 30)
            for (uint32_t x0 = 0; x0 < 320; x0 += 64) {
                // Unlike the grid, each tile is a texture rectangle without vertices or matrices.
                // The second tile size starts again at 0, so the rectangle's zero texture start
                // picks the tile's first texel. Its far corner is the last quarter pixel inside, 4
                // * 64 - 1 = 255 for the first tile, and 0x0400 is a step of one texel per pixel.
                const Commands tile{{0xFD10013F, image},
                                    {0xF5102000, 0x07080200},
                                    {0xE6000000, 0},
                                    {0xF4000000 | corner(x0, y0), 0x07000000 | corner(x0 + 63, y0 + 29)},
                                    {0xE7000000, 0},
                                    {0xF5102000, 0x00080200},
                                    {0xF2000000 | corner(x0, y0), corner(x0 + 63, y0 + 29)},
                                    {0xF2000000, 0x000FF077},
                                    {0xE4000000 | (4 * (x0 + 64) - 1) << 12 | (4 * (y0 + 30) - 1), corner(x0, y0)},
                                    {0xE1000000, 0},
                                    {0xF1000000, 0x04000400}};
                want.insert(want.end(), tile.begin(), tile.end());
            }
        EXPECT_TRUE(same_commands(read_commands(m, dl_buffer, end), want)) << alpha;
    }
}

}  // namespace
