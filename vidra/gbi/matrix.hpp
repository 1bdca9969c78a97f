#pragma once
// Matrix helpers of the projection split, frame interpolation, frame matching,
// the free camera and the inspector. Matrices are 4x4 floats stored row by
// row and used with row vectors; a 3x3 matrix is three float4 rows whose
// fourth components are zero; quaternions are (x, y, z, w).

#include <cstdint>

#include "gbi/draw_records.hpp"

namespace Vidra {

struct float3x3 {
    float4 rows[3];
};

struct TransformDecomposition {
    float4 rotation;     // unit quaternion
    float4 scale;        // x, y, z
    float4 skew;         // z: row 1 on row 0, y: row 2 on row 0, x: row 2 on row 1
    float4 translation;  // x, y, z
    float4 perspective;  // the perspective column
    bool valid = false;
};

float4x4 multiply(const float4x4& a, const float4x4& b);  // a applied first
// Null when the matrix is singular.
bool invert(const float4x4& m, float4x4& out);

void decomposeProjection(const float4x4& m, float4x4& view, float4x4& proj);
bool isAffine(const float4x4& m);
bool isIdentity(const float4x4& m);
bool needsProjectionSplit(const float4x4& m);
float4x4 translationMatrix(float4 t);
float3x3 rotationMatrixY(float angle);
float3x3 rotationMatrixX(float angle);
float3x3 upperLeft3x3(const float4x4& m);
float matrixDifference(const float4x4& a, const float4x4& b);
float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t);
float4x4 blendMatrixRows(const float4x4& prev, const float4x4& cur, bool translation, bool rotation,
                         bool perspective, float t);
float projectionNearPlane(const float4x4& p);
float projectionFarPlane(const float4x4& p);
float projectionFov(const float4x4& p);
// A linear congruential step; the result lies in [0, 1).
float nextRandom(uint32_t& state);
// Parallel lines divide by zero.
float2 lineIntersection2D(float2 a1, float2 a2, float2 b1, float2 b2);
bool decomposeTransform(const float4x4& m, TransformDecomposition& out);
float4x4 composeTransform(const TransformDecomposition& d);
TransformDecomposition interpolateDecomposition(const TransformDecomposition& prev, const TransformDecomposition& cur,
                                                float t, bool translation, bool rotation, bool scale, bool skew,
                                                bool perspective, bool slerp);
float4 slerpQuaternion(float4 q0, float4 q1, float t);

}  // namespace Vidra
