// Piece colour sets: the three colour moves with the game's unsigned division
// and the byte-placed anchors.

#include <gtest/gtest.h>

#include <cstdint>

#include "../gamelib_fixture.hpp"
#include "game/piece_colours.hpp"
#include "support/game_data_planter.hpp"

namespace {

using namespace game;
using portrt::read_u16;
using portrt::write_u16;

// The two sets take 12 bytes each and don't overlap. The output address is odd on purpose, so an
// anchor stored as whole halfwords would be misaligned.
constexpr uint32_t set_a = 0x80300000, set_b = 0x80300010, shape = 0x80300040, out = 0x80300081;

class PieceColours : public gamelib_test::GameLibrary {
protected:
    PieceColours() { load(); }
    uint8_t* rdram() { return h.rdram(); }
    // A set is six consecutive halfwords. Giving them all one value lets a single expected number
    // check every entry.
    void fill(uint32_t set, uint16_t v) {
        for (uint32_t i = 0; i < 6; ++i) write_u16(rdram(), set + 2 * i, v);
    }
};

TEST_F(PieceColours, MovesFollowTheGamesArithmetic) {
    struct Case {
        portrt::GuestFunction* fn;
        uint16_t c, target;
        uint32_t t;
        uint16_t want;
    };
    // The moves add a truncated distance * t / 255 to c: 1600 toward 3200 at 192 gives 1600 + 1204
    // = 2804. In the last row the product -408000 wraps to 4294559296; divided by 255 that is
    // 16841409, and adding 1600 and keeping 16 bits leaves 257.
    const Case cases[] = {
        {colour_set_toward_white, 0, 0, 255, 4080},
        {colour_set_toward_white, 1600, 0, 255, 4080},
        {colour_set_toward_white, 1600, 0, 0, 1600},
        {colour_set_brighten, 1600, 0, 128, 2403},
        {colour_set_blend, 0, 1600, 128, 803},
        {colour_set_blend, 1600, 3200, 192, 2804},
        // Negative product divided unsigned: the glow colour the game shows.
        {colour_set_blend, 1600, 0, 255, 257},
    };
    for (const Case& k : cases) {
        // Refilled for each case because the moves rewrite the set in place.
        fill(set_a, k.c);
        fill(set_b, k.target);
        // Blend takes the target set's address second and t third; the other two moves take t
        // second.
        h.call(*k.fn, set_a, k.fn == colour_set_blend ? set_b : k.t, k.t);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u16(rdram(), set_a + 2 * i), k.want) << k.c << " t " << k.t;
    }
}

TEST_F(PieceColours, AnchorsAreWrittenAtAnyByteAddress) {
    portrt::write_u8(rdram(), shape + 0x1C, 0xFF);  // column -1
    portrt::write_u8(rdram(), shape + 0x1D, 2);
    // This 3 picks the pivot pair: at two bytes a pair it lies 2 * 3 = 6 bytes past +0x0E.
    portrt::write_u8(rdram(), shape + 0x1E, 3);
    portrt::write_u8(rdram(), shape + 0x0E + 6, 1);
    portrt::write_u8(rdram(), shape + 0x0F + 6, 0xFE);
    EXPECT_EQ(h.call(shape_spawn_anchor, out, shape).v0, out);
    // Each coordinate is the signed cell times 256, high byte first, so column -1 becomes FF 00.
    const uint8_t spawn[] = {0xFF, 0x00, 0x02, 0x00};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(portrt::read_u8(rdram(), out + i), spawn[i]);
    EXPECT_EQ(h.call(shape_pivot_anchor, out, shape).v0, out);
    const uint8_t pivot[] = {0x01, 0x00, 0xFE, 0x00};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(portrt::read_u8(rdram(), out + i), pivot[i]);
}

TEST_F(PieceColours, ScalingFollowsTheShapePointersOnce) {
    using Planter = test_support::GameDataPlanter;
    // Planted before the second load, since the constructor has already loaded the library without
    // this data.
    Planter(rom).piece_data();
    load();
    h.call(piece_colours_scale);
    for (uint32_t kind = 0; kind < 7; ++kind)
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(read_u16(rdram(), Planter::piece_colours_address(kind) + 2 * i), Planter::piece_colour(kind, i) * 16)
                << kind << " " << i;
    // The other sets are in their scaled form already and stay as they are.
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_EQ(read_u16(rdram(), Planter::piece_named_sets[n]), static_cast<uint16_t>(Planter::piece_named_colour(n, 0)));
}

}  // namespace
