/*
 * Writes colours into guest memory as four raw words, runs the guest colour routines on them and
 * compares the results, mostly bit for bit. The fixture loads the library on construction, put and
 * get move a colour between a host array and a guest address, and seed reads the generator that
 * the HSL to RGB conversion draws from. That seed stays in guest memory between calls, so tests
 * that depend on the draws follow it or set it back to 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "game/colour.hpp"
#include "game/random.hpp"
#include "gamelib_fixture.hpp"

using namespace gamelib_test;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;

namespace {

using Colour = std::array<uint32_t, 4>;
// The addresses lie 16 bytes apart, exactly one colour of four words, so the three colours adjoin
// without overlapping.
constexpr uint32_t src = 0x80500000, dst = 0x80500010, other = 0x80500020;

class Colours : public GameLibrary {
protected:
    Colours() { load(); }
    void put(uint32_t addr, const Colour& c) {
        for (uint32_t i = 0; i < 4; ++i) write_u32(h.rdram(), addr + 4 * i, c[i]);
    }
    Colour get(uint32_t addr) const {
        Colour c{};
        for (uint32_t i = 0; i < 4; ++i) c[i] = read_u32(h.rdram(), addr + 4 * i);
        return c;
    }
    uint32_t seed() const { return read_u32(h.rdram(), game::random_state::quadratic_seed); }
};

TEST_F(Colours, RgbToHsl) {
    struct Case {
        const char* name;
        Colour rgba;
        std::array<uint32_t, 3> clamped_rgb;
        Colour hsl;
    };
    const Case cases[] = {
        {"red", {0x3F800000, 0, 0, 0x3F000000}, {0x3F800000, 0, 0}, {0, 0x3F000000, 0x3F800000, 0x3F000000}},
        {"grey: no spread", {0x3F000000, 0x3F000000, 0x3F000000, 0x3F800000}, {0x3F000000, 0x3F000000, 0x3F000000},
         {0, 0x3F000000, 0, 0x3F800000}},
        {"clamped in place", {0x3FC00000, 0xBF000000, 0x3E800000, 0x3F400000}, {0x3F800000, 0, 0x3E800000},
         {0x3F755555, 0x3F000000, 0x3F800000, 0x3F400000}},
        // Light colours divide by (max + 2) + min: the game's saturation.
        {"light blue", {0x3F19999A, 0x3F333333, 0x3F666666, 0x3F800000}, {0x3F19999A, 0x3F333333, 0x3F666666},
         {0x3F1C71C7, 0x3F400000, 0x3DAF8AF7, 0x3F800000}},
        {"negative hue wraps", {0x3F800000, 0x3E4CCCCD, 0x3ECCCCCD, 0x3F800000}, {0x3F800000, 0x3E4CCCCD, 0x3ECCCCCD},
         {0x3F755555, 0x3F19999A, 0x3E800000, 0x3F800000}},
        {"tie keeps red", {0x3F000000, 0x3F000000, 0x3E4CCCCD, 0x3F800000}, {0x3F000000, 0x3F000000, 0x3E4CCCCD},
         {0x3E2AAAAB, 0x3EB33333, 0x3EDB6DB8, 0x3F800000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(src, c.rgba);
        h.call(game::color_to_hsl, src, dst);
        // The source is read back too, because the routine stores the clamped channels there: 1.5,
        // -0.5, 0.25 turns into 1, 0, 0.25.
        const Colour after = get(src);
        EXPECT_EQ((std::array<uint32_t, 3>{after[0], after[1], after[2]}), c.clamped_rgb);
        EXPECT_EQ(get(dst), c.hsl);
    }
}

// Hue 1.2 is scaled to 3.6 and reduced to 0.6, where red weighs 0.8, green 1 and blue 0. Lightness
// 0.3 and saturation 0.8 give a peak of 2 x 0.3 x 0.8 = 0.48, hence 0.384, 0.48 and 0.
TEST_F(Colours, HslToRgb) {
    struct Case {
        const char* name;
        Colour hsl, rgba;
    };
    // Jitter 0 (the fixture's constant): the weights are plain trapezoids.
    const Case cases[] = {
        {"hue 1.2 loses 3 once", {0x3F99999A, 0x3E99999A, 0x3F4CCCCD, 0x3F000000},
         {0x3EC49BA2, 0x3EF5C290, 0x00000000, 0x3F000000}},
        {"hue -0.1 gains 3 once", {0xBDCCCCCD, 0x3F333333, 0x3F000000, 0x3F800000},
         {0x3F333333, 0x3ECCCCCC, 0x3F147AE0, 0x3F800000}},
        {"hue 1.0 stays at 3", {0x3F800000, 0x3F000000, 0x3F800000, 0x3F800000},
         {0x3F800000, 0x00000000, 0x00000000, 0x3F800000}},
        {"between red and green", {0x3E800000, 0x3F000000, 0x3F19999A, 0x3F800000},
         {0x3E99999A, 0x3F19999A, 0x00000000, 0x3F800000}},
    };
    // Declared outside the loop because the guest seed also runs on from one case to the next.
    uint32_t expected_seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(src, c.hsl);
        h.call(game::color_from_hsl, src, dst);
        EXPECT_EQ(get(dst), c.rgba);
        // Four draws of the quadratic generator per colour.
        for (int i = 0; i < 4; ++i) expected_seed = game::quadratic_step(expected_seed);
        EXPECT_EQ(seed(), expected_seed);
    }
}

TEST_F(Colours, JitteredHue) {
    // The constructor has already loaded the library, so the changed constant reaches guest memory
    // through the second load.
    rom.f64(0x800E12E0, 0.1);
    load();
    EXPECT_EQ(bits(h.call(game::rand_signed_unit).f0), 0xBF800000u);  // r = 1: (1/2^30 - 0.5) * 2
    EXPECT_EQ(bits(h.call(game::rand_signed_unit).f0), 0xBF800000u);
    EXPECT_EQ(bits(h.call(game::rand_signed_unit).f0), 0xBF7FFFF2u);
    // The three draws above moved the seed; from 0 the conversion sees the same values close to -1
    // again.
    write_u32(h.rdram(), game::random_state::quadratic_seed, 0);
    put(src, {bits(0.1f), bits(0.4f), bits(0.9f), bits(1.0f)});
    h.call(game::color_from_hsl, src, dst);
    // Without jitter, hue 0.1 lies 0.7 from green, a weight of 0.6. A shift of about -0.1 makes
    // that 0.8 and the weight 0.4, so green is 0.72 x 0.4 = 0.288.
    EXPECT_EQ(get(dst), (Colour{0x3F3851EB, 0x3E9374C1, 0x00000000, 0x3F800000}));
}

TEST_F(Colours, HueWeightTrapezoid) {
    struct Case {
        float d, weight;
    };
    // The weight is 1 up to a distance of 0.5 and then falls in a line to 0 at 1, the same on both
    // sides: 2 x (1 - 0.75) = 0.5.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {-0.4f, 1.0f}, {0.75f, 0.5f},
                          {-0.6f, 0.8f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {-3.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_FLOAT_EQ(h.call(game::hue_channel_weight, c.d).f0, c.weight);
    }
}

TEST_F(Colours, HugeAndInfiniteHuesEnd) {
    // The game's reduction loops would never finish for these; the values
    // come out reduced (or NaN for infinity) instead.
    put(src, {bits(1e30f), bits(0.5f), bits(1.0f), bits(1.0f)});
    // At 1e30 a float is too coarse for a step of 3 to change it, so repeated subtraction makes no
    // progress.
    h.call(game::color_from_hsl, src, dst);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(read_f32(h.rdram(), dst + 4 * i))) << i;
    put(src, {bits(-std::numeric_limits<float>::infinity()), bits(0.5f), bits(1.0f), bits(1.0f)});
    h.call(game::color_from_hsl, src, dst);
    EXPECT_TRUE(std::isnan(read_f32(h.rdram(), dst)));
}

TEST_F(Colours, LerpAndBytes) {
    put(src, {bits(0.1f), bits(0.5f), bits(1.0f), bits(0.0f)});
    put(other, {bits(0.9f), bits(0.0f), bits(0.3f), bits(1.0f)});
    h.call(game::color_lerp, dst, src, other, bits(0.0f));
    EXPECT_EQ(get(dst), get(src));
    h.call(game::color_lerp, dst, src, other, bits(1.0f));
    EXPECT_EQ(get(dst), get(other));
    h.call(game::color_lerp, dst, src, other, bits(0.25f));
    // A quarter of the way from src to other: 0.1 + 0.25 x 0.8 = 0.3, 0.5 - 0.125 = 0.375, 1 -
    // 0.175 = 0.825 and 0.25.
    EXPECT_EQ(get(dst), (Colour{0x3E99999A, 0x3EC00000, 0x3F533333, 0x3E800000}));

    struct Case {
        float v;
        uint32_t byte;
    };
    // The factor is 256 with the fraction dropped, so 0.3 gives 76.8 and then 76. 1.0 would give
    // 256 and is held at 255; negative values and NaN give 0.
    const Case cases[] = {{1.0f, 255},   {7.5f, 255},  {-2.0f, 0},    {0.001f, 0},  {0.0f, 0},
                          {-0.0f, 0},    {0.5f, 128},  {0.999f, 255}, {0.25f, 64},  {0.3f, 76},
                          {1.0f / 256, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(h.call(game::unit_float_to_byte, c.v).v0, c.byte) << c.v;
}

}  // namespace
