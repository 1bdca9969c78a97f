/*
 * Runs the game's random generators, sine table, rectangle and motion routines on guest memory and
 * compares their results with values worked out on the host. Each test begins with a newly loaded
 * image; after that, state carries over from call to call, so the order of draws matters. The
 * linear generators are checked through two words per stream, the state and the last fraction,
 * which tests preset or read back between calls.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <vector>

#include "game/random.hpp"
#include "gamelib_fixture.hpp"
#include "hostos/timers.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_f32;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_u32;

namespace {

namespace rs = random_state;

// Reaches the state and last value of a stream, each in an array of 4-byte words. Stream 0, the
// default here, is the one used by calls without a stream number.
class Random : public GameLibrary {
protected:
    Random() { load(); }
    uint32_t state(uint32_t stream = 0) const { return read_u32(h.rdram(), rs::lcg_state + 4 * stream); }
    float last(uint32_t stream = 0) const { return read_f32(h.rdram(), rs::lcg_last_value + 4 * stream); }
    void set_state(uint32_t v, uint32_t stream = 0) { write_u32(h.rdram(), rs::lcg_state + 4 * stream, v); }
    int32_t range(int32_t lo, int32_t hi) { return static_cast<int32_t>(h.call(rand_range, lo, hi).v0); }
};

TEST_F(Random, LinearCongruentialStreams) {
    // From 0, each step is state * 10001 + 100001 modulo 2^32; the third step is the first to
    // wrap, leaving 121497619.
    const uint32_t sequence[] = {100001, 1000210002, 121497619};
    for (uint32_t v : sequence) {
        EXPECT_EQ(h.call(rand_next).v0, v);
        EXPECT_EQ(state(), v);
    }
    // Stream 3 steps on its own word; the stream number is a byte.
    EXPECT_EQ(h.call(rand_stream_next, 0x103u).v0, 100001u);
    EXPECT_EQ(state(3), 100001u);
    EXPECT_EQ(state(0), 121497619u);
}

TEST_F(Random, Ranges) {
    struct Case {
        int32_t lo, hi;
        uint32_t start;
        int32_t result;
        bool steps;
    };
    // The result is lo plus the stepped state modulo hi - lo + 1, so 100001 % 21 = 20 turns
    // -10..10 into 10. The start 0xF0000000 steps to 0xF00186A1, with the top bit set: the
    // unsigned remainder by 2 is 1 and the result 0, where a signed remainder would give -2. For
    // the whole range the width wraps to 0 and can't be a divisor.
    const Case cases[] = {
        {0, 6, 0, 6, true},                        // 100001 mod 7
        {5, 5, 0, 5, false},                       // equal bounds: no draw
        {7, 3, 0, 3 + 100001 % 5, true},           // bounds swapped
        {3, 7, 0, 3 + 100001 % 5, true},
        {-10, 10, 0, -10 + 100001 % 21, true},
        {0, -1, 0xF0000000u, -1 + static_cast<int32_t>(lcg_step(0xF0000000u) % 2), true},
        // The whole 32-bit range: the draw itself is the offset.
        {INT32_MIN, INT32_MAX, 0, static_cast<int32_t>(0x80000000u + 100001u), true},
        {INT32_MAX, INT32_MIN, 0, static_cast<int32_t>(0x80000000u + 100001u), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        set_state(c.start);
        EXPECT_EQ(range(c.lo, c.hi), c.result);
        EXPECT_EQ(state(), c.steps ? lcg_step(c.start) : c.start);
        set_state(c.start, 2);
        EXPECT_EQ(static_cast<int32_t>(h.call(rand_stream_range, 2u, c.lo, c.hi).v0), c.result);
    }
    // The symmetric range draws from [-(n/2), n/2], whatever the sign of n.
    for (int32_t n : {5, -5}) {
        // Both lists start from state 0, so they match only if every draw uses the same bounds. 5
        // / 2 and -5 / 2 truncate to 2 and -2, which both lead to -2..2.
        set_state(0);
        std::vector<int32_t> symmetric, plain;
        for (int i = 0; i < 40; ++i) symmetric.push_back(static_cast<int32_t>(h.call(rand_symmetric, n).v0));
        set_state(0);
        for (int i = 0; i < 40; ++i) plain.push_back(range(-2, 2));
        EXPECT_EQ(symmetric, plain);
    }
}

TEST_F(Random, FractionsAndFloatRanges) {
    // 100001 and 1000210002 are multiples of 100001; 121497619 leaves 96405.
    EXPECT_EQ(h.call(rand_fraction).f0, 0.0f);
    EXPECT_EQ(h.call(rand_fraction).f0, 0.0f);
    EXPECT_EQ(bits(h.call(rand_fraction).f0), 0x3F76CB59u);  // 96405 / 100001
    EXPECT_EQ(bits(last()), 0x3F76CB59u);

    // Stream 1 divides by its own constant and keeps its own last value.
    set_state(1000210002, 1);
    // The step gives 121497619, which leaves 96405 modulo 100001; divided by 50000 instead of
    // 100001, that is 1.9281.
    const float f = h.call(rand_stream_fraction, 1u).f0;
    EXPECT_EQ(f, static_cast<float>(lcg_step(1000210002) % 100001) / 50000.0f);
    EXPECT_EQ(last(1), f);

    // Equal bounds return at once; otherwise (hi - lo) * fraction + lo, bounds in order.
    set_state(0);
    const uint32_t before = state();
    EXPECT_EQ(h.call(rand_float_range, 2.0f, 2.0f).f0, 2.0f);
    EXPECT_EQ(state(), before);
    set_state(1000210002);
    const float fraction = static_cast<float>(lcg_step(1000210002) % 100001) / 100001.0f;
    EXPECT_EQ(h.call(rand_float_range, 5.0f, 1.0f).f0, 4.0f * fraction + 1.0f);
    set_state(1000210002, 4);
    const float stream_fraction = static_cast<float>(lcg_step(1000210002) % 100001) / 50000.0f;
    EXPECT_EQ(h.call(rand_stream_float_range, 4u, bits(-3.0f), bits(3.0f)).f0, 6.0f * stream_fraction + -3.0f);
}

TEST_F(Random, SeedsFromTheClock) {
    const uint32_t before = static_cast<uint32_t>(hostos::get_time());
    h.call(rand_seed_from_time);
    const uint32_t after = static_cast<uint32_t>(hostos::get_time());
    const uint32_t t = state();
    EXPECT_LE(before, t);
    EXPECT_LE(t, after);
    // Seeding stores a whole quotient here, not a fraction: a seed of 250000 would leave 2.0.
    EXPECT_EQ(last(), static_cast<float>(t / 100001));

    h.call(rand_seed_all_from_time);
    for (uint32_t s = 1; s < 5; ++s) {
        EXPECT_EQ(state(s), state(0));
        EXPECT_EQ(last(s), static_cast<float>(state(0) / 100001));
    }
}

TEST_F(Random, ScramblingHashAndBitGenerator) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {{0, 0x7FFFC7F0}, {1, 0xFFEFC7F0}, {0xFFFFFFFF, 0xFFFFC7F0}};
    for (const Case& c : cases) EXPECT_EQ(h.call(scramble_bits32, c.in).v0, c.out) << c.in;

    // From boot the generator word is 0: the first draw is the hash of 0 and
    // becomes the state.
    EXPECT_EQ(h.call(rand_bits32).v0, 0x7FFFC7F0u);
    EXPECT_EQ(read_u32(h.rdram(), rs::bit_state), 0x7FFFC7F0u);
    // The second draw hashes the state left by the first, so hashing that value directly predicts
    // it, provided the hash leaves the generator word alone.
    const uint32_t second = h.call(scramble_bits32, 0x7FFFC7F0u).v0;
    EXPECT_EQ(h.call(rand_bits32).v0, second);
    h.call(rand_bits32_seed, 0xFFFFFFFFu);
    EXPECT_EQ(h.call(rand_bits32).v0, 0xFFFFC7F0u);
}

TEST_F(Random, QuadraticGenerator) {
    // Each step turns s into (4s + 2)(4s + 3) >> 2: 0 gives 6 >> 2 = 1, 1 gives 42 >> 2 = 10, and
    // 10 gives 1806 >> 2 = 451.
    for (uint32_t v : {1u, 10u, 451u}) EXPECT_EQ(h.call(rand_quadratic_next).v0, v);
    EXPECT_EQ(read_u32(h.rdram(), rs::quadratic_seed), 451u);
    // The seed comes with the game image.
    rom.u32(rs::quadratic_seed, 5);
    load();
    EXPECT_EQ(h.call(rand_quadratic_next).v0, (22u * 23u) >> 2);
}

TEST_F(Random, SineTableTruncatesAndLookupsIgnoreLowBits) {
    // The table needs truncation, but the caller's rounding mode must survive the build, so it is
    // set to a known value first.
    std::fesetround(FE_TONEAREST);
    h.call(sin_table_build);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    struct Entry {
        uint32_t index;
        int16_t value;
    };
    // 16384 * sin(i / 1024 of a turn) with the fixture's sine: 100.53 stores 100.
    const Entry entries[] = {{0, 0},    {1, 100},    {100, 9434}, {256, 16384}, {511, 100},
                             {512, 0},  {700, -14978}, {1023, -100}};
    for (const Entry& e : entries) EXPECT_EQ(read_s16(h.rdram(), rs::sine_table + 2 * e.index), e.value) << e.index;

    struct Lookup {
        portrt::GuestFunction* fn;
        uint32_t angle;
        uint32_t index;
    };
    // The index is the low 16 bits of the angle shifted right by 6: 0x403F still hits 256, and
    // 0x14040 hits 257. The cosine first adds a quarter turn, 0x4000, so 0xC000 wraps to entry 0.
    const Lookup lookups[] = {{sin_table_lookup, 0xFFFF, 1023}, {sin_table_lookup, 0x4000, 256},
                              {sin_table_lookup, 0x403F, 256},  {sin_table_lookup, 0x14040, 257},
                              {cos_table_lookup, 0xC000, 0},    {cos_table_lookup, 0x0000, 256},
                              {cos_table_lookup, 0xBFFF, 1023}};
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.angle);
        auto r = h.call(l.fn, l.angle);
        EXPECT_EQ(static_cast<int32_t>(r.v0), read_s16(h.rdram(), rs::sine_table + 2 * l.index));
        EXPECT_EQ(h.ctx()->gpr[portrt::reg::v0], portrt::sign_extend32(r.v0));
    }
}

TEST_F(Random, RectanglesPointsAndMotion) {
    const uint32_t rect = 0x80500000, pair = 0x80500010, motion = 0x80500020;
    h.call(rect_set_point, rect, static_cast<uint32_t>(-3), 7u);
    EXPECT_EQ(read_u32(h.rdram(), rect), 0xFFFD0007u);
    EXPECT_EQ(read_u32(h.rdram(), rect + 4), 0xFFFD0007u);
    EXPECT_EQ(h.call(rect_area, rect).v0, 1u);
    write_u32(h.rdram(), rect + 4, 0x00040009);  // x1 = 4, y1 = 9
    // Both corners count as inside: 4 - -3 + 1 = 8 columns and 9 - 7 + 1 = 3 rows. That is why a
    // single point has area 1.
    EXPECT_EQ(h.call(rect_area, rect).v0, 8u * 3u);

    struct Turn {
        uint32_t quarter;
        uint32_t pair;
    };
    // With x in the high half, (5, 2) turns into (-2, 5), (-5, -2) and (2, -5). A quarter of 4
    // writes nothing, so the fill pattern stays.
    const Turn turns[] = {{0, 0x00050002}, {1, 0xFFFE0005}, {2, 0xFFFBFFFE}, {3, 0x0002FFFB}, {4, 0xAAAAAAAA}};
    for (const Turn& t : turns) {
        write_u32(h.rdram(), pair, 0xAAAAAAAA);
        h.call(point_rotate_quarter, t.quarter, pair, 5u, 2u);
        EXPECT_EQ(read_u32(h.rdram(), pair), t.pair) << t.quarter;
    }

    // {0, 2, 5} with step 1 arrives on the third call and stops there.
    portrt::write_f32(h.rdram(), motion, 0.0f);
    portrt::write_f32(h.rdram(), motion + 4, 2.0f);
    portrt::write_f32(h.rdram(), motion + 8, 5.0f);
    std::vector<uint32_t> results;
    // The floats are position, velocity and target. The position goes 2, 4, then 6, which is past
    // 5, so it is set to 5 and the velocity cleared. The result is 1 while moving and 0 on
    // arrival.
    for (int i = 0; i < 3; ++i) results.push_back(h.call(motion_step_to_target, motion, bits(1.0f)).v0);
    EXPECT_EQ(results, (std::vector<uint32_t>{1, 1, 0}));
    EXPECT_EQ(read_f32(h.rdram(), motion), 5.0f);
    EXPECT_EQ(read_f32(h.rdram(), motion + 4), 0.0f);
    // Without velocity it never arrives, even on the target.
    EXPECT_EQ(h.call(motion_step_to_target, motion, bits(1.0f)).v0, 1u);
    // Moving down: arrival when it passes below the target.
    portrt::write_f32(h.rdram(), motion, 1.0f);
    portrt::write_f32(h.rdram(), motion + 4, -0.75f);
    portrt::write_f32(h.rdram(), motion + 8, 0.0f);
    EXPECT_EQ(h.call(motion_step_to_target, motion, bits(1.0f)).v0, 1u);
    EXPECT_EQ(h.call(motion_step_to_target, motion, bits(1.0f)).v0, 0u);
    EXPECT_EQ(read_f32(h.rdram(), motion), 0.0f);
}

}  // namespace
