// Matrix helpers: products, the projection split, decomposition of a
// transform into its parts and blending between two of them.

#include "gbi/matrix.hpp"

#include <algorithm>
#include <cmath>

namespace Vidra {

namespace {

// Tolerance of decomposeTransform: a bottom-right element or perspective entry smaller than this
// counts as zero.
constexpr float Epsilon = 1.1920929e-7f;  // 2^-23

float get(const float4& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : (i == 2 ? v.z : v.w)); }

struct Vec3 {
    float x, y, z;
};
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 scaled(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float component(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

float4 lerp4(const float4& a, const float4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
float dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Expects a nonzero quaternion, since a zero length would divide by zero. interpolateDecomposition
// ensures this by aligning the signs before it blends.
float4 normalized4(const float4& q) {
    const float len = std::sqrt(dot4(q, q));
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

}  // namespace

float4x4 multiply(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = sum;
        }
    }
    return r;
}

// Returns false and leaves out untouched when a column has no nonzero pivot. The test is for exact
// zero, so a nearly singular matrix still passes and yields very large entries.
bool invert(const float4x4& m, float4x4& out) {
    // Row reduction of [m | I] to [I | m^-1] with partial pivoting, in double
    // precision.
    double a[4][8];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            a[i][j] = m.m[i][j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (a[pivot][c] == 0.0) {
            return false;
        }
        if (pivot != c) {
            for (int j = 0; j < 8; j++) {
                std::swap(a[pivot][j], a[c][j]);
            }
        }
        // The divisor is copied first because the loop overwrites a[c][c] with 1 when j reaches c.
        // The factor f below is copied for the same reason.
        const double d = a[c][c];
        for (int j = 0; j < 8; j++) {
            a[c][j] /= d;
        }
        for (int r = 0; r < 4; r++) {
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int j = 0; j < 8; j++) {
                    a[r][j] -= f * a[c][j];
                }
            }
        }
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out.m[i][j] = float(a[i][j + 4]);
        }
    }
    return true;
}

// Splits m into view times proj, assuming proj has -1 at [2][3] and 0 at [3][3]. Column 3 of the
// product is then the negated column 2 of view, which gives that column directly. view and proj
// are written while m is still being read, so neither may be m itself.
void decomposeProjection(const float4x4& m, float4x4& view, float4x4& proj) {
    view = float4x4::identity();
    proj = float4x4::identity();
    proj.m[2][3] = -1.0f;
    proj.m[3][3] = 0.0f;
    for (int i = 0; i < 4; i++) {
        view.m[i][2] = -m.m[i][3];
    }
    // Column 2 of m is a times view's column 2, plus an offset in row 3 alone. Row 0 therefore
    // gives a, and row 3 then gives the offset.
    const float a = m.m[0][2] / -m.m[0][3];
    proj.m[2][2] = a;
    proj.m[3][2] = m.m[3][2] - a * view.m[3][2];
    // View's first two columns are taken to have unit length over rows 0 to 2, so the lengths of
    // m's columns are the projection's x and y scales.
    const float sx = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
    const float sy = std::sqrt(m.m[0][1] * m.m[0][1] + m.m[1][1] * m.m[1][1] + m.m[2][1] * m.m[2][1]);
    proj.m[0][0] = sx;
    proj.m[1][1] = sy;
    for (int i = 0; i < 4; i++) {
        view.m[i][0] = m.m[i][0] / sx;
        view.m[i][1] = m.m[i][1] / sy;
    }
    // Zero over zero above, as when m[0][2] and m[0][3] are both zero, leaves a NaN. The split is
    // then dropped: view becomes identity and proj takes all of m, so their product is still m.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (std::isnan(view.m[i][j]) || std::isnan(proj.m[i][j])) {
                view = float4x4::identity();
                proj = m;
                return;
            }
        }
    }
}

bool isAffine(const float4x4& m) {
    return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
}

bool isIdentity(const float4x4& m) { return m == float4x4::identity(); }

// The bottom-right element is 0 in a bare perspective projection and 1 in an affine matrix.
// Another value hints that a view was multiplied in: a view moving z by -100 ahead of a projection
// with -1 at [2][3] leaves 100 there.
bool needsProjectionSplit(const float4x4& m) {
    return std::fabs(m.m[3][3]) >= 1e-6f && std::fabs(1.0f - m.m[3][3]) >= 1e-6f;
}

// The offsets go in row 3 because vectors are rows multiplied from the left; t.w is ignored.
float4x4 translationMatrix(float4 t) {
    float4x4 r = float4x4::identity();
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

// Row 0 is the image of +x, so with row vectors a quarter turn takes +x to +z.
float3x3 rotationMatrixY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, 0.0f, s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-s, 0.0f, c, 0.0f}}};
}

// Row 1 is the image of +y, so with row vectors a quarter turn takes +y to -z.
float3x3 rotationMatrixX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, -s, 0.0f}, {0.0f, s, c, 0.0f}}};
}

float3x3 upperLeft3x3(const float4x4& m) {
    float3x3 r;
    for (int i = 0; i < 3; i++) {
        r.rows[i] = {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f};
    }
    return r;
}

// Sums the absolute differences of all 16 elements without weights, so a translation change of 100
// units outweighs whatever a pure rotation can contribute.
float matrixDifference(const float4x4& a, const float4x4& b) {
    float sum = 0.0f;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            sum += std::fabs(a.m[i][j] - b.m[i][j]);
        }
    }
    return sum;
}

float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
        }
    }
    return r;
}

// Starts from cur, so a part that is switched off jumps straight to its new value. The rotation
// flag covers the whole upper 3x3, scale and skew included. Rows are not renormalized: halfway
// through a quarter turn, (1, 0, 0) and (0, 1, 0) blend to (0.5, 0.5, 0), about 0.71 long.
float4x4 blendMatrixRows(const float4x4& prev, const float4x4& cur, bool translation, bool rotation,
                         bool perspective, float t) {
    float4x4 r = cur;
    auto blend = [&](int i, int j) { r.m[i][j] = prev.m[i][j] + (cur.m[i][j] - prev.m[i][j]) * t; };
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            if ((i < 3 && rotation) || (i == 3 && translation)) {
                blend(i, j);
            }
        }
        if (perspective) {
            blend(i, 3);
        }
    }
    return r;
}

// Solves clip z = -w for the distance along -z. With p[2][2] = -2, p[3][2] = -3, p[2][3] = -1 and
// p[3][3] = 0 this gives -3 / -3 = 1. The floor keeps the result positive.
float projectionNearPlane(const float4x4& p) {
    return std::max((p.m[3][3] + p.m[3][2]) / (p.m[2][2] + p.m[2][3]), 1e-5f);
}

// Solves clip z = w in the same way; the same numbers give -3 / -1 = 3.
float projectionFarPlane(const float4x4& p) {
    return std::max((p.m[3][2] - p.m[3][3]) / (p.m[2][2] - p.m[2][3]), 1e-4f);
}

// Full vertical angle in radians: p[1][1] = 1 with p[2][3] = -1 gives a right angle. An
// orthographic matrix has 0 at [2][3] and ends at the 0.01 floor.
float projectionFov(const float4x4& p) { return std::max(2.0f * std::atan(-p.m[2][3] / p.m[1][1]), 0.01f); }

// The state wraps modulo 2^32 and must be carried from call to call. Only its low 24 bits are
// used, since a float holds them exactly and the result cannot round up to 1.
float nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state & 0xFFFFFF) * (1.0f / 16777216.0f);
}

// Treats both pairs as infinite lines, so the point may lie outside the segments. For (0,0)-(2,2)
// and (0,2)-(2,0), d is -8, ca is 0 and cb is -4, which gives (1, 1).
float2 lineIntersection2D(float2 a1, float2 a2, float2 b1, float2 b2) {
    const float d = (a1.x - a2.x) * (b1.y - b2.y) - (a1.y - a2.y) * (b1.x - b2.x);
    const float ca = a1.x * a2.y - a1.y * a2.x;
    const float cb = b1.x * b2.y - b1.y * b2.x;
    return {(ca * (b1.x - b2.x) - (a1.x - a2.x) * cb) / d, (ca * (b1.y - b2.y) - (a1.y - a2.y) * cb) / d};
}

// Factors the matrix into scale, skew, rotation, translation and perspective, in the order a row
// vector meets them; composeTransform puts them back together. out is reset first, so valid stays
// false on a failed return.
bool decomposeTransform(const float4x4& input, TransformDecomposition& out) {
    out = TransformDecomposition{};
    if (std::fabs(input.m[3][3]) < Epsilon) {
        return false;
    }
    float4x4 m = input;
    const float w = input.m[3][3];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m.m[i][j] /= w;
        }
    }

    if (std::fabs(m.m[0][3]) < Epsilon && std::fabs(m.m[1][3]) < Epsilon && std::fabs(m.m[2][3]) < Epsilon) {
        out.perspective = {0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        // The matrix equals its affine part times an identity whose column 3 is the perspective.
        // That column is therefore the inverse of the affine part applied to the matrix's own
        // column 3.
        float4x4 pmat = m;
        for (int i = 0; i < 3; i++) {
            pmat.m[i][3] = 0.0f;
        }
        pmat.m[3][3] = 1.0f;
        float4x4 inverse;
        if (!invert(pmat, inverse)) {
            out = TransformDecomposition{};
            return false;
        }
        const float rhs[4] = {m.m[0][3], m.m[1][3], m.m[2][3], m.m[3][3]};
        // rhs as a row vector times the transposed inverse.
        float sol[4];
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += rhs[k] * inverse.m[j][k];
            }
            sol[j] = sum;
        }
        out.perspective = {sol[0], sol[1], sol[2], sol[3]};
    }

    out.translation = {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f};

    Vec3 r0{m.m[0][0], m.m[0][1], m.m[0][2]};
    Vec3 r1{m.m[1][0], m.m[1][1], m.m[1][2]};
    Vec3 r2{m.m[2][0], m.m[2][1], m.m[2][2]};
    // Orthogonalizes the rows one after another; each skew must be measured before its share is
    // subtracted. Rows (2,0,0) and (3,4,0) give scale.x = 2, a raw skew.z of 3, scale.y = 4 and a
    // final skew.z of 0.75. Composing returns 4 * (0.75, 1, 0) = (3, 4, 0).
    out.scale.x = length(r0);
    r0 = scaled(r0, 1.0f / out.scale.x);
    out.skew.z = dot(r0, r1);
    r1 = minus(r1, scaled(r0, out.skew.z));
    out.scale.y = length(r1);
    r1 = scaled(r1, 1.0f / out.scale.y);
    out.skew.z /= out.scale.y;
    out.skew.y = dot(r0, r2);
    r2 = minus(r2, scaled(r0, out.skew.y));
    out.skew.x = dot(r1, r2);
    r2 = minus(r2, scaled(r1, out.skew.x));
    out.scale.z = length(r2);
    r2 = scaled(r2, 1.0f / out.scale.z);
    out.skew.y /= out.scale.z;
    out.skew.x /= out.scale.z;

    // A mirrored basis has no quaternion. Negating all three axes makes it a proper rotation, and
    // negating the scales keeps the product unchanged. The skews hold because both rows of each
    // pair flip together.
    if (dot(r0, cross(r1, r2)) < 0.0f) {
        out.scale.x = -out.scale.x;
        out.scale.y = -out.scale.y;
        out.scale.z = -out.scale.z;
        r0 = scaled(r0, -1.0f);
        r1 = scaled(r1, -1.0f);
        r2 = scaled(r2, -1.0f);
    }

    const Vec3 R[3] = {r0, r1, r2};
    const float trace = r0.x + r1.y + r2.z;
    // The trace is 4w² - 1, so root is 2w. A positive trace keeps w above 0.5 and the division by
    // root well conditioned.
    if (trace > 0.0f) {
        const float root = std::sqrt(trace + 1.0f);
        out.rotation.w = root / 2.0f;
        const float k = 0.5f / root;
        out.rotation.x = (r1.z - r2.y) * k;
        out.rotation.y = (r2.x - r0.z) * k;
        out.rotation.z = (r0.y - r1.x) * k;
    } else {
        static constexpr int next[3] = {1, 2, 0};
        // With w small, the largest diagonal element picks the component to solve first, which
        // keeps root away from zero. A half turn about z has diagonal (-1, -1, 1): i becomes 2,
        // root 2, and the quaternion (0, 0, 1, 0).
        int i = 0;
        if (r1.y > r0.x) {
            i = 1;
        }
        if (r2.z > component(R[i], i)) {
            i = 2;
        }
        const int j = next[i];
        const int k2 = next[j];
        const float root = std::sqrt(component(R[i], i) - component(R[j], j) - component(R[k2], k2) + 1.0f);
        float q[3];
        q[i] = root / 2.0f;
        const float k = 0.5f / root;
        q[j] = (component(R[i], j) + component(R[j], i)) * k;
        q[k2] = (component(R[i], k2) + component(R[k2], i)) * k;
        out.rotation = {q[0], q[1], q[2], (component(R[j], k2) - component(R[k2], j)) * k};
    }
    out.valid = true;
    return true;
}

// Each factor is multiplied on the left of what is already built, so the last one, scale, acts
// first on a row vector. The division by the bottom-right element made in decomposeTransform is
// not undone.
float4x4 composeTransform(const TransformDecomposition& d) {
    float4x4 m = float4x4::identity();
    for (int i = 0; i < 4; i++) {
        m.m[i][3] = get(d.perspective, i);
    }
    m = multiply(translationMatrix(d.translation), m);

    const float x = d.rotation.x, y = d.rotation.y, z = d.rotation.z, w = d.rotation.w;
    float4x4 rotation = float4x4::identity();
    rotation.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    rotation.m[0][1] = 2.0f * (x * y + z * w);
    rotation.m[0][2] = 2.0f * (x * z - y * w);
    rotation.m[1][0] = 2.0f * (x * y - z * w);
    rotation.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    rotation.m[1][2] = 2.0f * (y * z + x * w);
    rotation.m[2][0] = 2.0f * (x * z + y * w);
    rotation.m[2][1] = 2.0f * (y * z - x * w);
    rotation.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m = multiply(rotation, m);

    // skew.x must go in before skew.z, because it adds row 1 to row 2 while row 1 is still a pure
    // rotation row. In the other order row 2 would also gain skew.x * skew.z of row 0.
    if (d.skew.x != 0.0f) {
        float4x4 s = float4x4::identity();
        s.m[2][1] = d.skew.x;
        m = multiply(s, m);
    }
    if (d.skew.y != 0.0f) {
        float4x4 s = float4x4::identity();
        s.m[2][0] = d.skew.y;
        m = multiply(s, m);
    }
    if (d.skew.z != 0.0f) {
        float4x4 s = float4x4::identity();
        s.m[1][0] = d.skew.z;
        m = multiply(s, m);
    }
    float4x4 scale = float4x4::identity();
    scale.m[0][0] = d.scale.x;
    scale.m[1][1] = d.scale.y;
    scale.m[2][2] = d.scale.z;
    return multiply(scale, m);
}

// Parts that are switched off keep cur's value. The result is marked valid whatever the inputs
// were, so the caller checks both of them beforehand.
TransformDecomposition interpolateDecomposition(const TransformDecomposition& prev, const TransformDecomposition& cur,
                                                float t, bool translation, bool rotation, bool scale, bool skew,
                                                bool perspective, bool slerp) {
    TransformDecomposition r = cur;
    if (translation) {
        r.translation = lerp4(prev.translation, cur.translation, t);
    }
    if (scale) {
        r.scale = lerp4(prev.scale, cur.scale, t);
    }
    if (skew) {
        r.skew = lerp4(prev.skew, cur.skew, t);
    }
    if (perspective) {
        r.perspective = lerp4(prev.perspective, cur.perspective, t);
    }
    if (rotation) {
        float4 c = cur.rotation;
        // q and -q are the same rotation; flipping the sign takes the shorter way round. Without
        // it, (0,0,0,1) and (0,0,0,-1) would average to a zero quaternion that cannot be
        // normalized.
        if (dot4(prev.rotation, c) <= 0.0f) {
            c = {-c.x, -c.y, -c.z, -c.w};
        }
        r.rotation = normalized4(slerp ? slerpQuaternion(prev.rotation, c, t) : lerp4(prev.rotation, c, t));
    }
    r.valid = true;
    return r;
}

// Expects unit quaternions and does not pick the shorter arc itself. The clamp matters because
// rounding can push the dot product past 1, where acos gives NaN. Equal inputs make the sine 0 and
// take the linear path.
float4 slerpQuaternion(float4 q0, float4 q1, float t) {
    const float theta = std::acos(std::clamp(dot4(q0, q1), -1.0f, 1.0f));
    const float s = std::sin(theta);
    if (s == 0.0f) {
        return lerp4(q0, q1, t);
    }
    const float a = std::sin((1.0f - t) * theta) / s;
    const float b = std::sin(t * theta) / s;
    return {q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b};
}

}  // namespace Vidra
