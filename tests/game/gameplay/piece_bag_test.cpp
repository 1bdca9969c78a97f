// The piece bag: the pool of nine of each kind, one draw with its unsigned
// index and gap closed to the pool's end, the set-up's 24 draws and the seed
// written back, and the hand-outs in draw order with nine of each per 63.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/piece.hpp"
#include "game/random.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;

constexpr uint32_t bag = 0x80300000, other_bag = 0x80300200, seed_word = 0x80300400;

class Bag : public gamelib_test::GameLibrary {
protected:
    Bag() { load(); }
    uint8_t* rdram() { return h.rdram(); }
    // The count is the upper half of the word at +0x74.
    uint32_t count(uint32_t at = bag) { return read_u32(rdram(), at + 0x74) >> 16; }
    uint8_t pool(uint32_t i) { return read_u8(rdram(), bag + 0x76 + i); }
    uint32_t ring(uint32_t i, uint32_t at = bag) { return read_u32(rdram(), at + 8 + 4 * i); }
    void init(uint32_t seed, uint32_t at = bag) {
        write_u32(rdram(), seed_word, seed);
        h.call(piece_bag_init, at, seed_word);
    }
    uint32_t next(uint32_t at = bag) { return h.call(piece_bag_next, at).v0; }
};

uint32_t scrambled(uint32_t v, int times) {
    for (int i = 0; i < times; ++i) v = scramble_bits32_value(v);
    return v;
}

TEST_F(Bag, RefillWritesNineRunsOfTheSevenKinds) {
    h.call(piece_bag_refill_pool, bag);
    for (uint32_t i = 0; i < 63; ++i) EXPECT_EQ(pool(i), i % 7) << i;
    EXPECT_EQ(count(), 63u);
}

TEST_F(Bag, ADrawTakesTheStateModuloTheCountUnsignedAndClosesTheGapToTheEnd) {
    // A state with the top bit set, whose signed remainder would be negative.
    uint32_t seed = 1;
    while (scramble_bits32_value(seed) < 0x80000000u || scramble_bits32_value(seed) % 63 == 0) ++seed;
    const uint32_t state = scramble_bits32_value(seed), i = state % 63;
    h.call(piece_bag_refill_pool, bag);
    write_u32(rdram(), bag + 0xB8, seed);
    write_u32(rdram(), bag + 0, 0);
    write_u32(rdram(), bag + 4, 24);  // one free entry: exactly one draw
    h.call(piece_bag_top_up, bag);
    EXPECT_EQ(ring(24), i % 7);
    EXPECT_EQ(read_u32(rdram(), bag + 4), 0u);
    EXPECT_EQ(read_u32(rdram(), bag + 0xB8), state);
    EXPECT_EQ(count(), 62u);
    for (uint32_t j = 0; j < 62; ++j) EXPECT_EQ(pool(j), (j < i ? j : j + 1) % 7) << j;
    EXPECT_EQ(pool(62), 6);  // the last place keeps its kind
}

TEST_F(Bag, SetUpDraws24AndWritesTheAdvancedStateBack) {
    constexpr uint32_t seed = 0x1234ABCD;
    init(seed);
    EXPECT_EQ(read_u32(rdram(), seed_word), scrambled(seed, 24));
    EXPECT_EQ(read_u32(rdram(), bag + 0xB8), scrambled(seed, 24));
    EXPECT_EQ(read_u32(rdram(), bag + 0), 1u);
    EXPECT_EQ(read_u32(rdram(), bag + 4), 0u);
    EXPECT_EQ(count(), 63u - 24u);
    EXPECT_EQ(ring(1), scramble_bits32_value(seed) % 63 % 7);
    // Hand-outs come in draw order: entries 1..24 first, each drawn afresh behind the reader.
    std::array<uint32_t, 25> drawn{};
    for (uint32_t e = 1; e < 25; ++e) drawn[e] = ring(e);
    for (uint32_t e = 1; e < 25; ++e) EXPECT_EQ(next(), drawn[e]) << e;
}

TEST_F(Bag, EveryRunOf63DrawsHoldsNineOfEachKindAndTheRingStaysFull) {
    init(0xC0FFEE01u);
    for (int run = 0; run < 5; ++run) {
        std::array<int, 7> seen{};
        for (int k = 0; k < 63; ++k) {
            const uint32_t kind = next();
            ASSERT_LT(kind, 7u);
            ++seen[kind];
            // The top-up met the reader before the hand-out moved it on by one.
            EXPECT_EQ((read_u32(rdram(), bag + 4) + 1) % 25, read_u32(rdram(), bag + 0));
        }
        for (int kind = 0; kind < 7; ++kind) EXPECT_EQ(seen[kind], 9) << "run " << run << " kind " << kind;
    }
}

TEST_F(Bag, SameSeedGivesTheSameKinds) {
    init(77, bag);
    init(77, other_bag);
    std::vector<uint32_t> a, b;
    for (int k = 0; k < 150; ++k) a.push_back(next(bag)), b.push_back(next(other_bag));
    EXPECT_EQ(a, b);
    init(78, other_bag);
    std::vector<uint32_t> c;
    for (int k = 0; k < 150; ++k) c.push_back(next(other_bag));
    EXPECT_NE(a, c);
}

}  // namespace
