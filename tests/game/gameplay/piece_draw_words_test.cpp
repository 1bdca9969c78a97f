// A piece graphic drawn through the block drawing itself, word for word: the
// batch set-up, each block's texture load on alternating tiles, its colours
// and the rotated quad of its four corners, and the batch's end; then a
// preview half drawn at its own block size and queue alpha.

#include <gtest/gtest.h>

#include <cmath>

#include "game/block_draw.hpp"
#include "game/frame.hpp"
#include "game/next_queue.hpp"
#include "game/piece_graphic.hpp"
#include "piece_fixture.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using namespace piece_test;
using test_support::DlCommand;
using test_support::DlCommands;
using portrt::read_u16;
using portrt::write_u16;

constexpr uint32_t transform = player + 0x7D0;
constexpr uint32_t warp = 0x80398000;
constexpr uint32_t g = 0x80390000;
constexpr uint32_t dl_buffer = 0x80600000 + 128 * 256;
constexpr uint32_t quarter_table = 0x800DA850;
constexpr int scale = 2560, offset_x = 0x100, offset_y = 0x80;

// Texture rendering is the warp effect's business; its words are not in the list.
void no_render(uint8_t*, portrt::RegisterContext*) {}

class PieceDrawWords : public Piece {
protected:
    PieceDrawWords() : capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer) {
        // Whole quarter turns of the gameplay sine table are exact.
        for (uint32_t i = 0; i < 1024; ++i)
            write_u16(rdram(), 0x8011F270 + 2 * i,
                      static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(i * M_PI / 512) * 16384))));
        // sin_fixed(0) = 0 and cos_fixed(0) = 32767.
        write_u16(rdram(), quarter_table, 0);
        write_u16(rdram(), quarter_table + 2 * 1023, 32767);
        h.call(block_transform_init, transform, warp);
        h.call(block_transform_set_scale, static_cast<uint32_t>(scale));
        h.call(block_transform_set_offset, static_cast<uint32_t>(offset_x), static_cast<uint32_t>(offset_y));
        h.call(block_transform_update);
        patches.add(block_sprite_render_plain, no_render);
        capture.restart();
    }
    test_support::DisplayListCapture capture;
};

// A screen coordinate of the transform: grid point relative to the pivot.
int screen(int grid, int pivot, int offset) { return ((grid * scale) >> 14) + ((scale * pivot) >> 14) + offset + (scale >> 7); }

void load_one(DlCommands& out, uint32_t texture, uint32_t tile) {
    out.insert(out.end(), {{0xE8000000, 0}, {0xF5900000, 0x07000000}, {0xE6000000, 0}, {0xFD900FFF, texture},
                           {0xF3000000, 0x0701F800}, {0xD7000002 | tile << 8, 0x80008000}, {0xE8000000, 0},
                           {0xF5880200, tile << 24 | 0x00080200}, {0xF2000000, tile << 24 | 0x0001C01C}});
}

// The words of one graphic of `kind` at (x, y), pivot on shape cell (1, 1),
// turned by a whole quarter (`quarters`), at block size `size` and alpha.
DlCommands expected_words(uint32_t kind, int x, int y, uint32_t quarters, int size, uint32_t alpha) {
    const Planter::PieceShapeData& s = Planter::piece_shape(kind);
    DlCommands out = {{0xDE000000, 0x800D0568}, {0x01004008, transform + 0x20}, {0xE7000000, 0},
                      {0xE3000A01, 0},          {0xFC50FEA1, 0x33FDF6FB},        {0xE200001C, 0x00552048}};
    auto c = [&](uint32_t i) { return static_cast<uint32_t>((Planter::piece_colour(kind, i) >> 4) & 0xFF); };
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t sprite = g + 24 + 312 * b;
        load_one(out, sprite + 0xB0, (b & 1) ? 2 : 0);
        // The first translucent block switches the render mode; the rest keep it.
        if (b == 0 && alpha != 255) out.insert(out.end(), {{0xE7000000, 0}, {0xE200001C, 0x005041C8}});
        out.push_back({0xFA000000, c(0) << 24 | c(1) << 16 | c(2) << 8 | alpha});
        out.push_back({0xFB000000, c(3) << 24 | c(4) << 16 | c(5) << 8});
        out.push_back({0xE7000000, 0});
        // The block's offset from the pivot, scaled and turned by whole quarters.
        int ox = ((s.blocks[b][0] - 1) * 256 * size) >> 8, oy = ((s.blocks[b][1] - 1) * 256 * size) >> 8;
        for (uint32_t q = 0; q < quarters; ++q) {
            const int t = ox;
            ox = -oy;
            oy = t;
        }
        const int dx = ox - 128, dy = oy - 128;  // the half size of the last update
        for (uint32_t k = 0; k < 4; ++k) {
            const int lx = dx + ((k & 1) ? size : 0), ly = dy + ((k & 2) ? size : 0);
            const int gx = ((32767 * lx) >> 15) + x - 0x500, gy = ((32767 * ly) >> 15) + y - 0xA00;
            const uint32_t sx = static_cast<uint16_t>(screen(gx, 0x500, offset_x));
            const uint32_t sy = static_cast<uint16_t>(screen(gy, 0xA00, offset_y));
            out.push_back({0x02180000 | 2 * k, sx << 16 | sy});
        }
        out.push_back({0x06000204, 0x00020604});
    }
    out.insert(out.end(), {{0xE7000000, 0}, {0xE3000A01, 0}});
    return out;
}

TEST_F(PieceDrawWords, AGraphicDrawsAsOneBatchOfRotatedQuads) {
    const uint32_t kind = 2;
    const struct {
        uint16_t angle;
        uint32_t quarters;
        uint8_t alpha;
    } cases[] = {{0x0000, 0, 255}, {0x4000, 1, 255}, {0xC000, 3, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.angle);
        h.call(piece_graphic_init, g, PieceShape::of_kind(rdram(), kind), piece::pack(0x500, 0x300),
               piece::pack(1 * 256 + 128, 1 * 256 + 128), uint32_t{c.angle}, uint32_t{c.alpha});
        capture.restart();
        h.call(piece_graphic_draw, g);
        EXPECT_TRUE(test_support::same_display_list(expected_words(kind, 0x500, 0x300, c.quarters, 256, c.alpha),
                                                    capture.take()));
        EXPECT_EQ(read_u16(rdram(), g + 8), c.angle);
    }
}

TEST_F(PieceDrawWords, AScaledGraphicTurnsItsSmallerOffsets) {
    // Three quarters of a block: offsets and quad sides shrink; the half size
    // stays that of the transform's last update.
    h.call(piece_graphic_init, g, PieceShape::of_kind(rdram(), 5), piece::pack(0x700, 0x100),
           piece::pack(1 * 256 + 128, 1 * 256 + 128), 0x4000u, 255u);
    h.call(block_transform_set_size, 192u);
    capture.restart();
    h.call(piece_graphic_draw, g);
    EXPECT_TRUE(test_support::same_display_list(expected_words(5, 0x700, 0x100, 1, 192, 255), capture.take()));
}

TEST_F(PieceDrawWords, ATransparentGraphicDrawsNothingButItsBatch) {
    h.call(piece_graphic_init, g, PieceShape::of_kind(rdram(), 0), piece::pack(0x500, 0x300),
           piece::pack(1 * 256 + 128, 1 * 256 + 128), 0u, 0u);
    capture.restart();
    h.call(piece_graphic_draw, g);
    const DlCommands want = {{0xDE000000, 0x800D0568}, {0x01004008, transform + 0x20}, {0xE7000000, 0},
                             {0xE3000A01, 0},          {0xFC50FEA1, 0x33FDF6FB},        {0xE200001C, 0x00552048},
                             {0xE7000000, 0},          {0xE3000A01, 0}};
    EXPECT_TRUE(test_support::same_display_list(want, capture.take()));
}

}  // namespace
