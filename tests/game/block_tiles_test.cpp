// Connected-block tiles: the validity rule over all 256 masks, the shapes
// scaled once in the game's order, the neighbour grid, the quadrant patterns
// of whole tiles read back from the tile area, the packed table, and the
// fatal report of a missing shape.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/block_tiles.hpp"
#include "game/error_report.hpp"
#include "gamelib_fixture.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace {

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using test_support::GameDataPlanter;

constexpr uint32_t area = 0x80400000;  // a GameSession's tile area (+0x80)

std::vector<uint32_t> recorded;
void record_scale(uint8_t*, portrt::RegisterContext* ctx) { recorded.push_back(portrt::arg_u32(ctx, 0)); }
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    recorded.push_back(portrt::arg_u32(ctx, 0));
    recorded.push_back(portrt::arg_u32(ctx, 1));
}

// The mask rule written out bit by bit: a corner needs one of its two edges.
bool valid_by_hand(uint32_t m) {
    const bool up = m & 1, right = m & 2, down = m & 4, left = m & 8;
    return !((m & 0x80) && !up && !left) && !((m & 0x10) && !up && !right) && !((m & 0x40) && !down && !left) &&
           !((m & 0x20) && !down && !right);
}

class BlockTiles : public gamelib_test::GameLibrary {
protected:
    BlockTiles() {
        GameDataPlanter plant{rom};
        plant.block_tile_shapes();
        load();
        recorded.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
    // The 16 entries of quadrant (column, row) of a tile, as 4 rows of 4.
    std::vector<uint16_t> quadrant(uint32_t tile, uint32_t column, uint32_t row) {
        std::vector<uint16_t> out;
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) out.push_back(read_u16(rdram(), tile + row * 64 + column * 8 + r * 16 + c * 2));
        return out;
    }
    std::vector<uint16_t> shape_entries(uint32_t quadrant_index, uint32_t pattern) {
        const uint32_t shape = GameDataPlanter::block_shape_address(GameDataPlanter::block_shape_index(quadrant_index, pattern));
        std::vector<uint16_t> out;
        for (uint32_t k = 0; k < 16; ++k) out.push_back(read_u16(rdram(), shape + 2 * k));
        return out;
    }
};

TEST_F(BlockTiles, ValidityRuleLeaves161Masks) {
    int valid = 0;
    for (uint32_t m = 0; m < 256; ++m) {
        EXPECT_EQ(block_tiles::mask_valid(m), valid_by_hand(m)) << m;
        valid += block_tiles::mask_valid(m);
    }
    EXPECT_EQ(valid, 161);
    struct Case {
        uint32_t mask;
        bool valid;
    };
    for (const Case c : {Case{0x00, true}, Case{0x80, false}, Case{0x81, true}, Case{0x88, true}, Case{0x90, false},
                         Case{0xFF, true}, Case{0x26, true}, Case{0x20, false}, Case{0x44, true}})
        EXPECT_EQ(block_tiles::mask_valid(c.mask), c.valid) << c.mask;
}

TEST_F(BlockTiles, ShapesAreScaledOnceInTheGamesOrder) {
    {
        test_support::FunctionPatch patch(block_shape_scale, record_scale);
        h.call(block_tile_masks_scale);
    }
    const std::vector<uint32_t> order = {0x800D0690, 0x800D06B0, 0x800D06F0, 0x800D06D0, 0x800D0710,
                                         0x800D0730, 0x800D0750, 0x800D0770, 0x800D0790, 0x800D07F0,
                                         0x800D0810, 0x800D07B0, 0x800D07D0};
    EXPECT_EQ(recorded, order);

    h.call(block_tile_masks_scale);
    for (uint32_t s = 0; s < 13; ++s) {
        const std::vector<uint8_t> plain = GameDataPlanter::block_shape(s);
        for (uint32_t k = 0; k < 32; ++k)
            ASSERT_EQ(read_u8(rdram(), GameDataPlanter::block_shape_address(s) + k), static_cast<uint8_t>(plain[k] * 16))
                << s << " " << k;
    }
    // A byte whose value does not fit a nibble keeps only the low four bits, moved up.
    portrt::write_u8(rdram(), 0x80500000, 0x3C);
    h.call(block_shape_scale, 0x80500000u);
    EXPECT_EQ(read_u8(rdram(), 0x80500000), 0xC0u);
}

TEST_F(BlockTiles, ComposeFillsTheGridAndPicksAPatternPerQuadrant) {
    struct Case {
        uint32_t mask;
        uint8_t grid[9];
        uint32_t patterns[4];  // quadrants (0, 0), (1, 0), (0, 1), (1, 1)
    };
    const Case cases[] = {
        {0x26, {0, 0, 0, 0, 1, 1, 0, 1, 1}, {8, 12, 10, 15}},
        {0xFF, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {15, 15, 15, 15}},
        {0x00, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {8, 4, 2, 1}},
        {0x81, {1, 1, 0, 0, 1, 0, 0, 0, 0}, {11, 5, 2, 1}},
        {0x1A, {0, 0, 1, 1, 1, 1, 0, 0, 0}, {12, 14, 3, 3}},
    };
    constexpr uint32_t tile = 0x80500000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        h.call(block_tile_compose, c.mask | 0xFF00, tile);  // only the low byte counts
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_u8(rdram(), 0x8011FCB8 + k), c.grid[k]) << k;
        for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(quadrant(tile, q & 1, q >> 1), shape_entries(q, c.patterns[q])) << q;
    }
}

TEST_F(BlockTiles, TableMapsEveryMaskToAPackedTile) {
    for (uint32_t k = 0; k < block_tiles::area_size; k += 4) write_u32(rdram(), area + k, 0xEEEEEEEE);
    {
        test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
        h.call(block_tile_table_build, area);
    }
    EXPECT_TRUE(recorded.empty());  // 161 tiles: no report
    uint32_t next = area;
    for (uint32_t m = 0; m < 256; ++m) {
        SCOPED_TRACE(m);
        const uint32_t entry = read_u32(rdram(), area + 0xDC00 + 4 * m);
        if (!valid_by_hand(m)) {
            EXPECT_EQ(entry, area);  // the tile of mask 0
            continue;
        }
        ASSERT_EQ(entry, next);
        next += 128;
        // Each quadrant's pattern from the 2 x 2 window of the neighbourhood.
        const bool cell[3][3] = {{(m & 0x80) != 0, (m & 0x01) != 0, (m & 0x10) != 0},
                                 {(m & 0x08) != 0, true, (m & 0x02) != 0},
                                 {(m & 0x40) != 0, (m & 0x04) != 0, (m & 0x20) != 0}};
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t x = q & 1, y = q >> 1;
            const uint32_t p = cell[y][x] + 2 * cell[y][x + 1] + 4 * cell[y + 1][x] + 8 * cell[y + 1][x + 1];
            ASSERT_EQ(quadrant(entry, x, y), shape_entries(q, p)) << q;
        }
    }
    EXPECT_EQ(next, area + 161 * 128);
    EXPECT_EQ(read_u32(rdram(), area + 161 * 128), 0xEEEEEEEEu);  // nothing after the last tile
    EXPECT_EQ(read_u32(rdram(), area + 0xDC00 + 4 * 0x80), area);
}

TEST_F(BlockTiles, MissingShapeIsReportedWithItsTexts) {
    // Quadrant (1, 0) of mask 0x26 uses pattern 12.
    write_u32(rdram(), block_tiles::quadrant_pointer(1, 0, 12), 0);
    test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
    h.call(block_tile_compose, 0x26u, 0x80500000u);
    EXPECT_EQ(recorded, (std::vector<uint32_t>{0x800DDB40, 0x800DDB60}));
    EXPECT_EQ(h.read_string(0x800DDB40), "tile shape missing");
}

}  // namespace
