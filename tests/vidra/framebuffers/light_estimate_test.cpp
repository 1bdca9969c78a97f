// The light estimate of a projection: N64 light slots merged by direction,
// and the sun light derived from them; the projection kinds' names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framebuffers/framebuffers.hpp"
#include "gbi/interpreter/state.hpp"

namespace {

using namespace Vidra;

// Feeds hand-written light slots through the light estimate and checks the sums it keeps and the
// sun made from them. A test writes slots into the RSP state with setLight, passes slot numbers to
// addLight or addAmbientLight, and then reads the samples or calls estimateSunLight. The slots
// only matter at the moment they are added, so they must be written first. The state is built from
// the addresses of ram and mi, so both are declared before it and have to live as long as it does.
struct LightFixture {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000);
    uint32_t mi = 0;
    State state{ram.data(), &mi, [] {}, 0x1000};

    // Writes the slot as the game's 16-byte light record, N64 byte k at host byte k ^ 3.
    void setLight(uint8_t slot, uint8_t r, uint8_t g, uint8_t b, uint8_t attenuation, int8_t x, int8_t y, int8_t z) {
        uint8_t* light = state.rsp->lights[slot];
        // Clears the bytes that get no value below, so nothing from an earlier write to the slot
        // remains.
        std::memset(light, 0, RSP::LightBytes);
        // The exclusive or with 3 reverses the bytes within each 32-bit word: byte 0 lands at host
        // byte 3, byte 8 at host byte 11.
        light[0 ^ 3] = r;
        light[1 ^ 3] = g;
        light[2 ^ 3] = b;
        light[3 ^ 3] = attenuation;
        light[8 ^ 3] = uint8_t(x);
        light[9 ^ 3] = uint8_t(y);
        light[10 ^ 3] = uint8_t(z);
    }
};

// Slots 0 and 1 share the direction (127, 0, 0) and fall into one sample, while slot 2 differs by
// a single step in x and gets its own. Full red and full green each weigh 1, which gives the
// weight of 2.
TEST(LightEstimateTest, MergesLightsByExactDirection) {
    LightFixture f;
    LightEstimate estimate;
    f.setLight(0, 255, 0, 0, 0, 127, 0, 0);
    f.setLight(1, 0, 255, 0, 0, 127, 0, 0);
    f.setLight(2, 0, 0, 255, 0, 126, 0, 0);
    f.setLight(3, 51, 102, 153, 0, -128, 64, -1);
    estimate.addLight(f.state, 0, false);
    estimate.addLight(f.state, 1, false);
    estimate.addLight(f.state, 2, false);
    estimate.addLight(f.state, 3, false);
    ASSERT_EQ(estimate.samples.size(), 3u);
    EXPECT_EQ(estimate.samples[0].direction, (float4{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(estimate.samples[0].weight, 2.0f);
    EXPECT_EQ(estimate.samples[0].colorSum, (float4{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(estimate.samples[1].direction, (float4{126.0f / 127.0f, 0.0f, 0.0f, 0.0f}));
    // Components are divided by 127 without clamping, so -128 gives about -1.008.
    EXPECT_EQ(estimate.samples[2].direction, (float4{-128.0f / 127.0f, 64.0f / 127.0f, -1.0f / 127.0f, 0.0f}));
    // 51, 102 and 153 over 255 are 0.2, 0.4 and 0.6. The weight is the sum of their squares, 0.04
    // + 0.16 + 0.36 = 0.56, and each colour is summed multiplied by its weight, so green adds 0.4
    // * 0.56 = 0.224.
    const float r = 0.2f, g = 0.4f, b = 0.6f;
    EXPECT_FLOAT_EQ(estimate.samples[2].weight, b * b + (r * r + g * g));
    EXPECT_FLOAT_EQ(estimate.samples[2].colorSum.y, g * estimate.samples[2].weight);
}

// A nonzero attenuation byte, 8 in slot 0, is what makes a light count as a point light; slot 1
// with 0 is kept whatever the flag says.
TEST(LightEstimateTest, PointLightsAreSkippedOnlyWhenAsked) {
    LightFixture f;
    f.setLight(0, 255, 255, 255, 8, 0, 127, 0);
    f.setLight(1, 255, 255, 255, 0, 0, 127, 0);
    const struct {
        uint8_t slot;
        bool skip;
        size_t samples;
    } cases[] = {{0, true, 0}, {0, false, 1}, {1, true, 1}, {1, false, 1}};
    for (const auto& c : cases) {
        LightEstimate estimate;
        estimate.addLight(f.state, c.slot, c.skip);
        EXPECT_EQ(estimate.samples.size(), c.samples) << int(c.slot) << " " << c.skip;
    }
}

TEST(LightEstimateTest, AmbientIsReadFromTheGivenSlotAndSlotsPastTheTableAddNothing) {
    LightFixture f;
    f.setLight(0, 255, 255, 255, 0, 0, 127, 0);
    f.setLight(1, 255, 255, 255, 0, 0, 127, 0);
    f.setLight(2, 51, 102, 255, 0, 0, 0, 0);
    LightEstimate estimate;
    // The ambient colour is a plain sum beside a count, not an average: 51 / 255 = 0.2 added twice
    // gives 0.4.
    estimate.addAmbientLight(f.state, 2);
    estimate.addAmbientLight(f.state, 2);
    EXPECT_EQ(estimate.ambientCount, 2u);
    EXPECT_FLOAT_EQ(estimate.ambientSum.x, 0.4f);
    EXPECT_FLOAT_EQ(estimate.ambientSum.y, 0.8f);
    EXPECT_FLOAT_EQ(estimate.ambientSum.z, 2.0f);

    // LightCount is the first index past the table, so neither call may change the count or add a
    // sample.
    estimate.addAmbientLight(f.state, uint8_t(RSP::LightCount));
    estimate.addLight(f.state, uint8_t(RSP::LightCount), false);
    EXPECT_EQ(estimate.ambientCount, 2u);
    EXPECT_TRUE(estimate.samples.empty());
}

// The sun's colour is the heaviest sample's colour sum divided by its weight, so four reds give
// (4, 0, 0) / 4. A sample must be strictly heavier to replace the current pick, hence black at
// weight 0 never wins and the earlier of two equal ones stays.
TEST(LightEstimateTest, SunFromTheHeaviestSampleOrTheDefault) {
    LightFixture f;
    f.setLight(0, 0, 0, 0, 0, 0, 0, 127);        // black: never picked
    f.setLight(1, 255, 0, 0, 0, 0, 127, 0);      // red from above
    f.setLight(2, 0, 255, 0, 0, 127, 0, 0);      // as heavy, later: loses the tie
    f.setLight(3, 255, 255, 255, 0, 0, 0, 0);    // no direction at all
    const struct {
        const char* name;
        std::vector<uint8_t> slots;
        float3 color;
        float3 direction;
    } cases[] = {
        {"no samples", {}, {0.8f, 0.7f, 0.6f}, {0.5f, 1.0f, 0.0f}},
        {"only black", {0, 0}, {0.8f, 0.7f, 0.6f}, {0.5f, 1.0f, 0.0f}},
        {"repeated red is still red", {1, 1, 1, 1}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"tie goes to the earlier", {0, 1, 2}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"zero direction keeps the default", {3}, {1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        LightEstimate estimate;
        for (uint8_t slot : c.slots) {
            estimate.addLight(f.state, slot, false);
        }
        const SceneLight sun = estimate.estimateSunLight(1.5f, 25000.0f);
        EXPECT_FLOAT_EQ(sun.diffuseColor.x, c.color.x * 1.5f) << c.name;
        EXPECT_FLOAT_EQ(sun.diffuseColor.y, c.color.y * 1.5f) << c.name;
        EXPECT_FLOAT_EQ(sun.diffuseColor.z, c.color.z * 1.5f) << c.name;
        EXPECT_EQ(sun.direction, c.direction) << c.name;
        EXPECT_FLOAT_EQ(sun.specularColor.x, c.color.x * 0.75f) << c.name;
        // The zero direction of slot 3 has no length to divide by, so the position would become
        // NaN if it were normalized.
        EXPECT_FALSE(std::isnan(sun.position.x)) << c.name;
    }

    const SceneLight sun = LightEstimate().estimateSunLight(1.5f, 25000.0f);
    // The default direction (0.5, 1, 0) has length 1.118034; normalized and scaled by the distance
    // 25000 it gives 11180.34 and 22360.68.
    EXPECT_NEAR(sun.position.x, 11180.34f, 0.01f);
    EXPECT_NEAR(sun.position.y, 22360.68f, 0.01f);
    EXPECT_EQ(sun.position.z, 0.0f);
    uint32_t radiusBits = 0;
    // Compares the exact bits of the float, with no rounding tolerance.
    std::memcpy(&radiusBits, &sun.attenuationRadius, sizeof(radiusBits));
    EXPECT_EQ(radiusBits, 0x51BA43B7u);
    EXPECT_FLOAT_EQ(sun.pointRadius, 250.0f);
    EXPECT_EQ(sun.spotFalloffCosine, 1.0f);
    EXPECT_EQ(sun.spotMaxCosine, 1.0f);
    EXPECT_EQ(sun.shadowOffset, 0.0f);
    EXPECT_EQ(sun.attenuationExponent, 1.0f);
    EXPECT_EQ(sun.flickerIntensity, 0.0f);
    EXPECT_EQ(sun.groupBits, 1u);
}

// Value 5 lies past the named kinds and falls back to the same name as 0.
TEST(ProjectionTypeTest, Names) {
    const struct {
        uint32_t value;
        const char* name;
    } names[] = {{0, "Unknown"},   {1, "Perspective"}, {2, "Orthographic"},
                 {3, "Rectangle"}, {4, "Triangle"},    {5, "Unknown"}};
    for (const auto& n : names) {
        EXPECT_STREQ(projectionTypeName(ProjectionType(n.value)), n.name) << n.value;
    }
}

}  // namespace
