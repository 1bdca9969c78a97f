// A piece graphic and its glow: the record its set-up writes, block offsets
// under whole and scaled turns, the board fit and the line test, the batch a
// draw hands to the block sprites (and the angle it leaves), copies, and the
// glow's fades between its two colour sets.

#include <gtest/gtest.h>

#include "game/board.hpp"
#include "game/piece_graphic.hpp"
#include "graphic_fixture.hpp"

namespace {

using namespace game;
using namespace graphic_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u8;

constexpr uint32_t g = 0x80390000;  // a graphic
constexpr uint32_t glow = 0x80391000;
constexpr uint32_t sprite(uint32_t b) { return g + 24 + 312 * b; }

class PieceGraphicTest : public Graphic {
protected:
    std::pair<int, int> offset(uint32_t b) {
        GuestFrame frame(h.ctx(), 8);
        h.call(piece_graphic_block_offset, g, b, frame.addr(0));
        return {read_s16(rdram(), frame.addr(0)), read_s16(rdram(), frame.addr(0) + 2)};
    }
};

TEST_F(PieceGraphicTest, InitWritesTheHeaderAndSetsUpFourSpritesInTheKindsColours) {
    for (uint32_t off = 0; off < 24; off += 4) portrt::write_u32(rdram(), g + off, 0xA5A5A5A5);
    init_graphic(g, 3, 0x0123, -0x0200, 0x0180, 0x0280, 0xC001, 0x7F);
    // Raw words: alpha, bytes 1-3 untouched; shape; angle, pivot x; pivot y, x; y, bytes 18-19 untouched.
    EXPECT_EQ(read_u32(rdram(), g + 0), 0x7FA5A5A5u);
    EXPECT_EQ(read_u32(rdram(), g + 4), Planter::piece_shape_address(3));
    EXPECT_EQ(read_u32(rdram(), g + 8), 0xC0010180u);
    EXPECT_EQ(read_u32(rdram(), g + 12), 0x02800123u);
    EXPECT_EQ(read_u32(rdram(), g + 16), 0xFE00A5A5u);
    const std::vector<BlockCall> inits = calls_to(bc::block_sprite_init);
    const std::vector<BlockCall> colours = calls_to(bc::block_sprite_set_colours);
    ASSERT_EQ(inits.size(), 4u);
    ASSERT_EQ(colours.size(), 4u);
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(inits[b].a0, sprite(b));
        EXPECT_EQ(colours[b].a0, sprite(b));
        EXPECT_EQ(colours[b].a1, Planter::piece_colours_address(3));
    }
    EXPECT_EQ(call_order(), (std::vector<uint32_t>{bc::block_sprite_init, bc::block_sprite_init, bc::block_sprite_init,
                                                   bc::block_sprite_init, bc::block_sprite_set_colours,
                                                   bc::block_sprite_set_colours, bc::block_sprite_set_colours,
                                                   bc::block_sprite_set_colours}));
}

TEST_F(PieceGraphicTest, BlockOffsetsTurnAndScaleAboutThePivot) {
    // Kind 2's blocks in the shape grid, pivot on cell (p, q) of the grid.
    const Planter::PieceShapeData& s = Planter::piece_shape(2);
    const int p = 1, q = 0;
    const struct {
        uint16_t angle;
        uint16_t size;
        int sx, sy;  // the offset as a function of the scaled (X, Y)
    } cases[] = {
        {0x0000, 256, 0, 0},    // sine 0: (X, Y)
        {0x4000, 256, 1, 0},    // sine 16384: (-Y, X)
        {0x8000, 256, 2, 0},    // half turn: (-X, -Y)
        {0x4000, 192, 1, 0},    // three quarters of a block, turned
        {0x0000, 128, 0, 0},    // half a block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.angle << " size " << std::dec << c.size);
        write_u16(rdram(), transform + 6, c.size);
        init_graphic(g, 2, 0x500, 0x300, p * 256 + 128, q * 256 + 128, c.angle);
        for (uint32_t b = 0; b < 4; ++b) {
            const int X = ((s.blocks[b][0] - p) * 256 * c.size) >> 8, Y = ((s.blocks[b][1] - q) * 256 * c.size) >> 8;
            const std::pair<int, int> want = c.sx == 0 ? std::pair{X, Y} : c.sx == 1 ? std::pair{-Y, X} : std::pair{-X, -Y};
            EXPECT_EQ(offset(b), want) << "block " << b;
            GuestFrame frame(h.ctx(), 8);
            h.call(piece_graphic_block_position, g, b, frame.addr(0));
            EXPECT_EQ(read_s16(rdram(), frame.addr(0)), 0x500 + want.first);
            EXPECT_EQ(read_s16(rdram(), frame.addr(0) + 2), 0x300 + want.second);
        }
    }
}

TEST_F(PieceGraphicTest, FitsOnFreeCellsAndFindsBlocksAboveALine) {
    // Kind 1 (two by two) with its pivot cell at the top left: blocks on
    // cells (c, r) .. (c + 1, r + 1) when drawn at (c, r) with the pivot on cell 0, 0.
    const Planter::PieceShapeData& s = Planter::piece_shape(1);
    auto place = [&](int x, int y) { init_graphic(g, 1, x, y, s.blocks[0][0] * 256 + 128, s.blocks[0][1] * 256 + 128, 0); };
    auto fits = [&] { return h.call(piece_graphic_fits, g).v0; };
    place(4 * 256, 10 * 256);
    EXPECT_EQ(fits(), 1u);
    fill(5, 11);
    EXPECT_EQ(fits(), 0u);
    place(4 * 256, 8 * 256);
    EXPECT_EQ(fits(), 1u);
    place(4 * 256, 9 * 256 + 1);  // a fraction of a row reaches the next row down
    EXPECT_EQ(fits(), 0u);
    place(9 * 256, 8 * 256);      // past the right wall
    EXPECT_EQ(fits(), 0u);

    place(4 * 256, -256);  // the top row of blocks is above the well
    EXPECT_EQ(h.call(piece_graphic_any_block_above, g, 0u).v0, 1u);
    place(4 * 256, 0);
    EXPECT_EQ(h.call(piece_graphic_any_block_above, g, 0u).v0, 0u);
    EXPECT_EQ(h.call(piece_graphic_any_block_above, g, 1u).v0, 1u);
    EXPECT_EQ(h.call(piece_graphic_any_block_above, g, static_cast<uint32_t>(-1)).v0, 0u);
}

TEST_F(PieceGraphicTest, DrawBatchesFourRotatedBlocksAndKeepsTheAngle) {
    const Planter::PieceShapeData& s = Planter::piece_shape(6);
    const int p = 1, q = 1;
    init_graphic(g, 6, 0x0456, 0x0789, p * 256 + 128, q * 256 + 128, 0x5123, 0x90);
    for (uint32_t b = 0; b < 4; ++b) write_u8(rdram(), sprite(b) + 1, 0x40);
    block_log.clear();
    h.call(piece_graphic_draw, g);
    EXPECT_EQ(read_u16(rdram(), g + 8), 0x5123);
    const std::vector<uint32_t> order = call_order();
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order, (std::vector<uint32_t>{bc::block_set_alpha, bc::block_batch_begin, bc::block_place_mode_set,
                                            bc::block_sprite_draw, bc::block_sprite_draw, bc::block_sprite_draw,
                                            bc::block_sprite_draw, bc::block_batch_end}));
    EXPECT_EQ(block_log[0].a0, 0x90u);
    EXPECT_EQ(block_log[1].a0, transform);
    EXPECT_EQ(block_log[2].a0, 1u);
    EXPECT_EQ(block_log[7].a0, transform);
    for (uint32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        const BlockCall& c = block_log[3 + b];
        EXPECT_EQ(c.a0, sprite(b));
        EXPECT_EQ(c.sprite_flags, 0x41);
        // The offsets turn by the whole quarter (sine 1: (-Y, X)); the quad by the fine rest.
        const int X = (s.blocks[b][0] - p) * 256, Y = (s.blocks[b][1] - q) * 256;
        const int16_t want[9] = {static_cast<int16_t>(-Y), static_cast<int16_t>(X), 0, 0x0456, 0x0789, 0, 0, 0, 0x1123};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(c.pose[i], want[i]) << "pose halfword " << i;
    }
}

TEST_F(PieceGraphicTest, CopyTakesPlacementShapeAlphaAndSprites) {
    constexpr uint32_t d = 0x80392000;
    init_graphic(g, 4, 0x111, 0x222, 0x333, 0x444, 0x8123, 0x66);
    for (uint32_t off = 0; off < 24; off += 4) portrt::write_u32(rdram(), d + off, 0xA5A5A5A5);
    block_log.clear();
    h.call(piece_graphic_copy, d, g);
    // Raw: the alpha byte (bytes 1-3 are not the graphic's), shape, angle, pivot, position.
    EXPECT_EQ(read_u32(rdram(), d + 0), 0x66A5A5A5u);
    for (uint32_t off = 4; off < 16; off += 4) EXPECT_EQ(read_u32(rdram(), d + off), read_u32(rdram(), g + off)) << off;
    EXPECT_EQ(read_u32(rdram(), d + 16), (read_u32(rdram(), g + 16) & 0xFFFF0000u) | 0xA5A5u);
    const std::vector<BlockCall> copies = calls_to(bc::block_sprite_copy);
    ASSERT_EQ(copies.size(), 4u);
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(copies[b].a0, d + 24 + 312 * b);
        EXPECT_EQ(copies[b].a1, sprite(b));
    }
    // The placement alone: angle, pivot and position, nothing else.
    for (uint32_t off = 0; off < 24; off += 4) portrt::write_u32(rdram(), d + off, 0xA5A5A5A5);
    h.call(piece_graphic_copy_placement, d, g);
    EXPECT_EQ(read_u32(rdram(), d + 0), 0xA5A5A5A5u);
    EXPECT_EQ(read_u32(rdram(), d + 4), 0xA5A5A5A5u);
    EXPECT_EQ(read_u32(rdram(), d + 8), read_u32(rdram(), g + 8));
    EXPECT_EQ(read_u32(rdram(), d + 12), read_u32(rdram(), g + 12));
    EXPECT_EQ(read_u32(rdram(), d + 16), (read_u32(rdram(), g + 16) & 0xFFFF0000u) | 0xA5A5u);
}

TEST_F(PieceGraphicTest, GlowSwingsBetweenItsSetsAndStopsWithAShortFade) {
    init_graphic(g, 5, 0, 0, 128, 128, 0);
    for (uint32_t off = 0; off < 32; off += 4) portrt::write_u32(rdram(), glow + off, 0xA5A5A5A5);
    h.call(piece_glow_init, glow, g);
    // Raw: off, phase untouched; the default highlight and the kind's base set; the graphic.
    EXPECT_EQ(read_u8(rdram(), glow), 0);
    EXPECT_EQ(read_u8(rdram(), glow + 1), 0xA5);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(read_s16(rdram(), glow + 2 + 2 * i), Planter::piece_named_colour(3, i));
        EXPECT_EQ(read_s16(rdram(), glow + 14 + 2 * i), Planter::piece_colour(5, i));
    }
    EXPECT_EQ(read_u32(rdram(), glow + 0x1C), g);
    const uint32_t highlight = glow + 2, base = glow + 14;

    struct Step {
        const char* what;
        portrt::GuestFunction* fn;
        uint8_t on, phase;           // before
        uint8_t fade_frames_left;    // block 0's colour fade
        uint8_t on_after, phase_after;
        uint32_t set, frames;        // the fade started, 0 when none
    };
    const Step steps[] = {
        {"on starts toward the highlight", piece_glow_on, 0, 0, 0, 1, 1, highlight, 12},
        {"on when on does nothing", piece_glow_on, 1, 0, 0, 1, 0, 0, 0},
        {"off fades back to base in 4", piece_glow_off, 1, 1, 5, 0, 1, base, 4},
        {"off when off does nothing", piece_glow_off, 0, 1, 0, 0, 1, 0, 0},
        {"toggle from 1 goes to base", piece_glow_toggle, 1, 1, 3, 1, 0, base, 12},
        {"toggle from 0 goes to the highlight", piece_glow_toggle, 0, 0, 3, 0, 1, highlight, 12},
        {"toggle from 2 does nothing", piece_glow_toggle, 1, 2, 0, 1, 2, 0, 0},
        {"step while fading waits", piece_glow_step, 1, 1, 1, 1, 1, 0, 0},
        {"step after the fade toggles", piece_glow_step, 1, 1, 0, 1, 0, base, 12},
        {"step when off does nothing", piece_glow_step, 0, 1, 0, 0, 1, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        write_u8(rdram(), glow, s.on);
        write_u8(rdram(), glow + 1, s.phase);
        write_u8(rdram(), sprite(0) + 2, s.fade_frames_left);
        block_log.clear();
        h.call(s.fn, glow);
        EXPECT_EQ(read_u8(rdram(), glow), s.on_after);
        EXPECT_EQ(read_u8(rdram(), glow + 1), s.phase_after);
        const std::vector<BlockCall> fades = calls_to(bc::block_sprite_fade_colours);
        if (s.set == 0) {
            EXPECT_TRUE(fades.empty());
            continue;
        }
        ASSERT_EQ(fades.size(), 4u);
        for (uint32_t b = 0; b < 4; ++b) {
            EXPECT_EQ(fades[b].a0, sprite(b));
            EXPECT_EQ(fades[b].a1, s.set);
            EXPECT_EQ(fades[b].a2, s.frames);
        }
    }
    // A new highlight replaces the 12 bytes only.
    constexpr uint32_t set = 0x80393000;
    for (uint32_t i = 0; i < 6; ++i) write_u16(rdram(), set + 2 * i, static_cast<uint16_t>(0x100 + i));
    h.call(piece_glow_set_highlight, glow, set);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u16(rdram(), highlight + 2 * i), 0x100 + i);
    EXPECT_EQ(read_s16(rdram(), base), Planter::piece_colour(5, 0));
}

TEST_F(PieceGraphicTest, StepUpdatesEachSpriteOnce) {
    init_graphic(g, 0, 0, 0, 128, 128, 0);
    block_log.clear();
    h.call(piece_graphic_step, g, 3u);
    const std::vector<BlockCall> updates = calls_to(bc::block_sprite_update);
    ASSERT_EQ(updates.size(), 4u);
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(updates[b].a0, sprite(b));
    block_log.clear();
    h.call(piece_graphic_fade_to, g, 0x800D0008u, 7u);
    ASSERT_EQ(calls_to(bc::block_sprite_fade_colours).size(), 4u);
    EXPECT_EQ(block_log[3].a1, 0x800D0008u);
    EXPECT_EQ(block_log[3].a2, 7u);
}

}  // namespace
