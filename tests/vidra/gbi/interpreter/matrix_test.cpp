// Matrix helpers: the random step, projection planes, the projection split,
// transform decomposition and the quaternion blend.

#include <gtest/gtest.h>

#include <cmath>

#include "gbi/matrix.hpp"

using namespace Vidra;

namespace {

// Checks the matrix helpers on small inputs whose results can be worked out by hand. Splits and
// decompositions are mostly judged by putting the parts together again and comparing the product
// with the input through expectNear, which allows an absolute error per entry and names the row
// and column that failed. Fallbacks, copied entries and simple blends are compared exactly.
void expectNear(const float4x4& a, const float4x4& b, float tolerance) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
        }
    }
}

// One step is state * 1664525 + 1013904223 modulo 2^32, so state 0 becomes the addend itself. The
// value is the low 24 bits over 2^24, which a float holds exactly and which stays below 1.
TEST(Matrix, NextRandomFromZero) {
    uint32_t state = 0;
    const float value = nextRandom(state);
    EXPECT_EQ(state, 1013904223u);
    EXPECT_EQ(value, float(1013904223u & 0xFFFFFF) / 16777216.0f);
    nextRandom(state);
    EXPECT_EQ(state, 1013904223u * 1664525u + 1013904223u);
}

// The near floor, 1e-5, lies below the far floor, 1e-4, so even a degenerate matrix gives a near
// plane in front of its far plane.
TEST(Matrix, ProjectionPlanesAndFieldOfViewHaveFloors) {
    float4x4 p;  // a zero matrix: every formula gives 0 or NaN
    p.m[2][2] = 1.0f;
    EXPECT_EQ(projectionNearPlane(p), 1e-5f);
    EXPECT_EQ(projectionFarPlane(p), 1e-4f);
    p.m[1][1] = 1.0f;
    p.m[2][3] = 1.0f;
    EXPECT_EQ(projectionFov(p), 0.01f);
}

TEST(Matrix, ProjectionSplitRebuildsTheProduct) {
    // A camera translation times a perspective.
    float4x4 view = translationMatrix({1.0f, -2.0f, -5.0f, 0.0f});
    float4x4 proj;
    proj.m[0][0] = 1.5f;
    proj.m[1][1] = 2.0f;
    proj.m[2][2] = -1.02f;
    proj.m[2][3] = -1.0f;
    proj.m[3][2] = -2.02f;
    const float4x4 m = multiply(view, proj);
    float4x4 outView, outProj;
    decomposeProjection(m, outView, outProj);
    // The product alone would also accept a split that leaves everything in one factor, so the two
    // focal scales are checked in the projection as well.
    expectNear(multiply(outView, outProj), m, 1e-5f);
    EXPECT_NEAR(outProj.m[0][0], 1.5f, 1e-6f);
    EXPECT_NEAR(outProj.m[1][1], 2.0f, 1e-6f);

    float4x4 zero;
    // With the view replaced by the identity, the projection has to be the input itself for the
    // product to hold.
    decomposeProjection(zero, outView, outProj);
    EXPECT_TRUE(isIdentity(outView)) << "NaN parts fall back to the identity";
    EXPECT_EQ(outProj, zero);
}

TEST(Matrix, PredicatesAreExact) {
    float4x4 m = float4x4::identity();
    EXPECT_TRUE(isIdentity(m));
    EXPECT_TRUE(isAffine(m));
    EXPECT_FALSE(needsProjectionSplit(m));
    m.m[3][3] = 0.5f;
    EXPECT_TRUE(needsProjectionSplit(m));
    EXPECT_FALSE(isAffine(m));
    // The sum rounds to the next float above 1, and a deviation that small must not ask for a
    // split.
    m.m[3][3] = 1.0f + 1e-7f;
    EXPECT_FALSE(needsProjectionSplit(m));
}

TEST(Matrix, DecompositionFailsWithoutHomogeneousScale) {
    float4x4 m = float4x4::identity();
    m.m[3][3] = 0.0f;
    TransformDecomposition d;
    // Filled with nines so that the check below can tell a cleared result from one left alone.
    d.scale = {9, 9, 9, 9};
    EXPECT_FALSE(decomposeTransform(m, d));
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.scale, (float4{}));
}

TEST(Matrix, DecompositionOfARotationAndOfAMirror) {
    const float3x3 r = rotationMatrixY(0.7f);
    float4x4 m = float4x4::identity();
    for (int i = 0; i < 3; i++) {
        m.m[i][0] = r.rows[i].x;
        m.m[i][1] = r.rows[i].y;
        m.m[i][2] = r.rows[i].z;
    }
    TransformDecomposition d;
    ASSERT_TRUE(decomposeTransform(m, d));
    EXPECT_NEAR(d.scale.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d.scale.y, 1.0f, 1e-6f);
    EXPECT_NEAR(d.scale.z, 1.0f, 1e-6f);
    EXPECT_NEAR(d.skew.x, 0.0f, 1e-6f);
    EXPECT_EQ(d.translation, (float4{}));
    EXPECT_EQ(d.perspective, (float4{0, 0, 0, 1}));
    expectNear(composeTransform(d), m, 1e-5f);

    float4x4 mirror = float4x4::identity();
    mirror.m[0][0] = -2.0f;
    mirror.m[3][0] = 4.0f;
    // Only x is mirrored, yet all three scales turn negative: diag(-2, 1, 1) becomes the scale
    // (-2, -1, -1) with a half turn about x, diag(1, -1, -1), which is a proper rotation and so
    // can be held by a quaternion.
    ASSERT_TRUE(decomposeTransform(mirror, d));
    EXPECT_LT(d.scale.x, 0.0f);
    EXPECT_LT(d.scale.y, 0.0f);
    EXPECT_LT(d.scale.z, 0.0f);
    EXPECT_EQ(d.translation.x, 4.0f);
    expectNear(composeTransform(d), mirror, 1e-5f);
}

TEST(Matrix, DecompositionKeepsPerspectiveAndSkew) {
    float4x4 m = float4x4::identity();
    m.m[1][0] = 0.3f;  // shear
    m.m[0][0] = 2.0f;
    m.m[2][3] = -0.1f;
    m.m[3][1] = 1.5f;
    TransformDecomposition d;
    ASSERT_TRUE(decomposeTransform(m, d));
    expectNear(composeTransform(d), m, 1e-5f);
}

TEST(Matrix, OppositeQuaternionsBlendTheShortWay) {
    TransformDecomposition prev, cur;
    prev.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    cur.rotation = {-0.0f, -0.6f, -0.0f, -0.8f};
    for (bool slerp : {false, true}) {
        const TransformDecomposition r =
            interpolateDecomposition(prev, cur, 0.5f, false, true, false, false, false, slerp);
        EXPECT_NEAR(r.rotation.y, 0.6f, 1e-6f);
        EXPECT_NEAR(r.rotation.w, 0.8f, 1e-6f);
        EXPECT_TRUE(r.valid);
    }
    // Unflagged parts are the current ones.
    prev.translation = {1, 1, 1, 0};
    cur.translation = {3, 3, 3, 0};
    EXPECT_EQ(interpolateDecomposition(prev, cur, 0.5f, false, false, false, false, false, false).translation,
              cur.translation);
    EXPECT_EQ(interpolateDecomposition(prev, cur, 0.5f, true, false, false, false, false, false).translation,
              (float4{2, 2, 2, 0}));
}

// a is all zeros, so a blend at 0.5 halves b's entries: translation 4 becomes 2, and 2 in the last
// column becomes 1 when its flag is set. The difference sums absolute values: 4 from the diagonal,
// then 4 and 2.
TEST(Matrix, RowBlendAndHelpers) {
    float4x4 a, b = float4x4::identity();
    b.m[3][0] = 4.0f;
    b.m[0][3] = 2.0f;
    const float4x4 t = blendMatrixRows(a, b, true, false, false, 0.5f);
    EXPECT_EQ(t.m[3][0], 2.0f);
    EXPECT_EQ(t.m[0][0], 1.0f) << "rotation rows stay current";
    EXPECT_EQ(t.m[0][3], 2.0f);
    EXPECT_EQ(blendMatrixRows(a, b, false, false, true, 0.5f).m[0][3], 1.0f);
    EXPECT_EQ(matrixDifference(a, b), 4.0f + 4.0f + 2.0f);
    EXPECT_EQ(lerpMatrix(a, b, 0.25f).m[3][0], 1.0f);
    const float2 hit = lineIntersection2D({0, 0}, {2, 2}, {0, 2}, {2, 0});
    EXPECT_EQ(hit, (float2{1, 1}));
    // The 2 in b.m[0][3] must not leak into the fourth component of the row.
    EXPECT_EQ(upperLeft3x3(b).rows[0], (float4{1, 0, 0, 0}));
    const float3x3 rx = rotationMatrixX(0.5f);
    // The signs of the two sines fix the direction of rotation.
    EXPECT_EQ(rx.rows[1].z, -std::sin(0.5f));
    EXPECT_EQ(rx.rows[2].y, std::sin(0.5f));
}

}  // namespace
