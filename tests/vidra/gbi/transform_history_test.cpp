#include "gbi/transform_history.hpp"

#include <gtest/gtest.h>

namespace {

using Vidra::float4x4;
using Vidra::TransformHistory;

float4x4 translated(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

TEST(TransformHistory, NewHistory) {
    TransformHistory h;
    EXPECT_FALSE(h.slots[0].valid);
    EXPECT_FALSE(h.slots[1].valid);
    EXPECT_EQ(h.currentSlot, 0);
    EXPECT_TRUE(h.enabled);
    EXPECT_FALSE(h.interpolateTranslation || h.interpolateRotation || h.interpolateScale || h.interpolateSkew ||
                 h.interpolatePerspective);
}

TEST(TransformHistory, AutomaticTranslationFollowsTheLastStep) {
    struct Case {
        float lastX, lastY;  // the step stored by an earlier check
        float stepX, stepY;
        bool continuous;
    } cases[] = {
        {0, 0, 0, 0, true},            // new history, no step
        {0, 0, 5e-6f, 0, false},       // new history: any real step is a jump
        {0, 0, 4e-6f, 0, true},
        {1, 0, 4.9f, 0, true},         // same direction, under 5
        {1, 0, 9.0f, 0, true},         // same direction, under ten times the last
        {1, 0, 11.0f, 0, false},
        {100, 0, 900.0f, 0, true},
        {1, 0, 0, 1.0f, false},        // a right angle
        {1, 0, -1.0f, 0, false},       // backwards
        {1, 0, 0, 4e-6f, true},        // under 5e-6 even at a right angle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.lastX << "," << c.lastY << " step " << c.stepX << ","
                                        << c.stepY);
        TransformHistory h;
        if (c.lastX != 0 || c.lastY != 0) h.checkTranslation(translated(0, 0, 0), translated(c.lastX, c.lastY, 0), 2);
        h.checkTranslation(translated(0, 0, 0), translated(c.stepX, c.stepY, 0), 2);
        EXPECT_EQ(h.interpolateTranslation, c.continuous);
        EXPECT_FLOAT_EQ(h.lastTranslationDelta.x, c.stepX);
        EXPECT_FLOAT_EQ(h.lastTranslationDelta.y, c.stepY);
    }
    for (uint8_t mode : {0, 1, 3}) {
        TransformHistory h;
        h.checkTranslation(translated(0, 0, 0), translated(1, 0, 0), 2);
        h.checkTranslation(translated(0, 0, 0), translated(100, 0, 0), mode);
        EXPECT_EQ(h.interpolateTranslation, mode == 1) << int(mode);
        EXPECT_EQ(h.lastTranslationDelta.x, 0.0f);
    }
}

TEST(TransformHistory, RotationScaleSkewAndPerspectiveModes) {
    struct Case {
        uint8_t rotation, scale, skew, perspective;
        bool r, s, k, p;
    } cases[] = {
        {2, 2, 2, 2, true, true, true, false},
        {2, 0, 1, 1, true, false, true, true},
        {1, 2, 2, 0, true, false, false, false},
        {0, 1, 1, 1, false, true, true, true},
        {0, 0, 0, 0, false, false, false, false},
    };
    // Rotation mode 2 holds whatever the matrices.
    float4x4 wild = float4x4::identity();
    wild.m[0][0] = -3;
    wild.m[1][2] = 7;
    for (const Case& c : cases) {
        TransformHistory h;
        h.checkRotation(float4x4::identity(), wild, c.rotation, c.scale, c.skew);
        h.checkPerspective(float4x4::identity(), wild, c.perspective);
        SCOPED_TRACE(testing::Message() << int(c.rotation) << int(c.scale) << int(c.skew) << int(c.perspective));
        EXPECT_EQ(h.interpolateRotation, c.r);
        EXPECT_EQ(h.interpolateScale, c.s);
        EXPECT_EQ(h.interpolateSkew, c.k);
        EXPECT_EQ(h.interpolatePerspective, c.p);
    }
}

TEST(TransformHistory, PushAlternatesSlotsAndInterpolateChoosesThePath) {
    const float4x4 a = translated(0, 0, 0);
    const float4x4 b = translated(10, 0, 0);
    TransformHistory h;
    h.checkTranslation(a, b, 1);
    h.push(a, true);
    EXPECT_EQ(h.currentSlot, 1);
    EXPECT_TRUE(h.slots[1].valid);
    // One valid slot: rows are blended from the given matrices.
    float4x4 rows = h.interpolate(0.25f, translated(0, 0, 0), translated(40, 0, 0), true);
    EXPECT_FLOAT_EQ(rows.m[3][0], 10.0f);
    h.push(b, true);
    EXPECT_EQ(h.currentSlot, 0);
    // Both slots valid: the stored decompositions decide, not the arguments.
    float4x4 stored = h.interpolate(0.5f, translated(100, 0, 0), translated(200, 0, 0), true);
    EXPECT_NEAR(stored.m[3][0], 5.0f, 1e-5f);
    // A push without blending empties its slot and falls back to rows, even
    // with scale and skew flags on.
    h.interpolateScale = h.interpolateSkew = true;
    h.push(b, false);
    EXPECT_FALSE(h.enabled);
    EXPECT_FALSE(h.slots[1].valid);
    rows = h.interpolate(0.5f, translated(0, 0, 0), translated(40, 0, 0), true);
    EXPECT_FLOAT_EQ(rows.m[3][0], 20.0f);
    // Nothing to blend: cur at any weight.
    TransformHistory off;
    const float4x4 cur = translated(3, 4, 5);
    for (float t : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(off.interpolate(t, a, cur, true), cur) << t;
}

}  // namespace
