// The game's single-precision matrix and vector library: 4x4 and 3x3
// products, vector transforms, inverses, rotation builders and the shadow and
// forward-difference matrices. Association and precision follow the game's
// code exactly; they fix the last bit of every result.

#include "game/math_float.hpp"

#include <cmath>

#include "game/float_convert.hpp"
#include "game/format.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"

namespace game {

namespace {
namespace fm4 = float_matrix4;
namespace fm3 = float_matrix3;
namespace md = math_float_data;

// The argument word is taken as a float bit pattern, not converted as an integer, so 0x3F800000
// gives 1.0. Callers that pass a float through call() must therefore wrap it in float_bits, as
// mtx_rotation_from_vector does.
float arg_float(const portrt::RegisterContext* ctx, int n) { return float_from_bits(arg_u32(ctx, n)); }

// A FloatMatrix4 or FloatMatrix3 in guest memory, read and written in place.
struct M4 {
    uint8_t* rdram;
    uint32_t addr;
    // Each access goes straight to guest memory, so a value written through one view is seen by
    // the next read of any view on the same address. A function that stores results while still
    // reading its inputs needs an output that does not overlap them.
    float operator()(int r, int c) const { return read_f32(rdram, addr + fm4::element(r, c)); }
    void set(int r, int c, float v) const { write_f32(rdram, addr + fm4::element(r, c), v); }
};
struct M3 {
    uint8_t* rdram;
    uint32_t addr;
    float operator()(int r, int c) const { return read_f32(rdram, addr + fm3::element(r, c)); }
    void set(int r, int c, float v) const { write_f32(rdram, addr + fm3::element(r, c), v); }
};
// A float triple or four-float vector.
struct V {
    uint8_t* rdram;
    uint32_t addr;
    // The index is not checked. The three-float functions use 0 to 2, and vec4_mul_mtx and
    // vec4_dot also use 3.
    float operator[](int i) const { return read_f32(rdram, addr + 4u * i); }
    void set(int i, float v) const { write_f32(rdram, addr + 4u * i, v); }
};

float reciprocal_in_double(float v) { return static_cast<float>(1.0 / static_cast<double>(v)); }

// P(i,j) = (A[i][1]·B[1][j] + A[i][0]·B[0][j]) + A[i][2]·B[2][j]
float product3(const M4& a, const M4& b, int i, int j) {
    // Only three of the four terms of a 4x4 product are summed here. With i = 3 this carries A's
    // translation row through B's 3x3 part; the callers add B's own row 3 or the fourth term
    // themselves. Regrouping the sum can change the last bit.
    return (a(i, 1) * b(1, j) + a(i, 0) * b(0, j)) + a(i, 2) * b(2, j);
}

// Fills in what the 3x3 rotation builders leave unwritten: no translation in row 3 and (0, 0, 0,
// 1) in column 3. It erases any translation already in the matrix.
void write_affine_frame(const M4& m) {
    m.set(0, 3, 0.0f);
    m.set(1, 3, 0.0f);
    m.set(2, 3, 0.0f);
    for (int j = 0; j < 3; ++j) m.set(3, j, 0.0f);
    m.set(3, 3, 1.0f);
}

}  // namespace

// Inverts without a determinant, relying on the three rows being mutually perpendicular; they need
// not be unit length. The inverse of the 3x3 part is then its transpose with each source row
// divided by its squared length. A row (2, 0, 0) has s = 0.25, and 2 * 0.25 gives the 0.5 that
// undoes the scale. Source and destination must be separate, because the source is still being
// read after the first stores.
SKF_GAME_FUNCTION(mtx_invert_affine_orthogonal, 0x800AE880, 0x200) {
    M4 m{rdram, arg_u32(ctx, 0)}, r{rdram, arg_u32(ctx, 1)};
    float s[3];
    s[0] = reciprocal_in_double((m(0, 1) * m(0, 1) + m(0, 0) * m(0, 0)) + m(0, 2) * m(0, 2));
    s[1] = reciprocal_in_double((m(1, 1) * m(1, 1) + m(1, 0) * m(1, 0)) + m(1, 2) * m(1, 2));
    s[2] = reciprocal_in_double(m(2, 2) * m(2, 2) + (m(2, 1) * m(2, 1) + m(2, 0) * m(2, 0)));
    float t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The transposed values are also kept in t because the translation row below needs the
            // whole inverse 3x3.
            t[j][i] = m(i, j) * s[i];
            r.set(j, i, t[j][i]);
        }
    // The inverse translation is the old one, negated and carried through the inverse 3x3, so that
    // a point moved by m and then by r returns to its start.
    for (int j = 0; j < 3; ++j) r.set(3, j, (m(3, 0) * (-t[0][j]) - m(3, 1) * t[1][j]) - m(3, 2) * t[2][j]);
    r.set(0, 3, 0.0f);
    r.set(1, 3, 0.0f);
    r.set(2, 3, 0.0f);
    r.set(3, 3, 1.0f);
}

SKF_GAME_FUNCTION(mtx3_cofactor, 0x800AEA80, 0x1D4) {
    M3 m{rdram, arg_u32(ctx, 0)};
    uint32_t row = arg_u32(ctx, 1), col = arg_u32(ctx, 2);
    // The indices are unsigned, so a negative one is rejected by the same test as one above 2.
    if (row > 2 || col > 2) return;  // no value: f0 as it was
    float a = m(0, 0), b = m(0, 1), c = m(0, 2), d = m(1, 0), e = m(1, 1), f = m(1, 2), g = m(2, 0), h = m(2, 1),
          i = m(2, 2);
    float v = 0.0f;
    // The alternating cofactor sign is folded into the order of the subtraction. Row 0, column 1
    // selects case 1, where g * f - i * d is already -(d * i - f * g), so callers must not apply a
    // sign again.
    switch (row * 3 + col) {
        case 0: v = i * e - h * f; break;
        case 1: v = g * f - i * d; break;
        case 2: v = h * d - g * e; break;
        case 3: v = h * c + i * (-b); break;
        case 4: v = i * a + g * (-c); break;
        case 5: v = g * b + h * (-a); break;
        case 6: v = f * b - e * c; break;
        case 7: v = d * c - f * a; break;
        case 8: v = e * a - d * b; break;
    }
    set_result_float(ctx, v);
}

SKF_GAME_FUNCTION(mtx3_determinant, 0x800AEC54, 0xA8) {
    M3 m{rdram, arg_u32(ctx, 0)};
    float a = m(0, 0), b = m(0, 1), c = m(0, 2), d = m(1, 0), e = m(1, 1), f = m(1, 2), g = m(2, 0), h = m(2, 1),
          i = m(2, 2);
    // This is the expansion into six signed products, computed without mtx3_cofactor. The nesting
    // fixes the order in which they are rounded together.
    set_result_float(ctx, ((d * c) * h + ((((e * a) * i - (a * f) * h) + g * (b * f)) - (d * b) * i)) - (c * e) * g);
}

SKF_GAME_FUNCTION(mtx3_invert, 0x800AECFC, 0x150) {
    uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    float det = call(rdram, ctx, mtx3_determinant, src).f0;
    // A near-singular matrix leaves the destination untouched and gives the caller no sign of it,
    // so dst should already hold something usable.
    if (read_f64(rdram, md::min_determinant) > static_cast<double>(std::fabs(det))) return;
    float inv = reciprocal_in_double(det);
    M3 out{rdram, dst};
    // The indices are swapped on purpose: the inverse is the transposed cofactor matrix over the
    // determinant. Each cofactor call reloads src from guest memory, so inverting in place would
    // mix finished elements into later cofactors.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.set(i, j, call(rdram, ctx, mtx3_cofactor, src, j, i).f0 * inv);
}

SKF_GAME_FUNCTION(mtx_mul_affine, 0x800AEE4C, 0x278) {
    // The right-hand factor comes before the left-hand one in the arguments: the result is d = A *
    // B. Vectors are rows here, so d applies A first and then B. d must not overlap a or b, which
    // are read again after each store.
    M4 d{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)}, a{rdram, arg_u32(ctx, 2)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d.set(i, j, product3(a, b, i, j));
    // A's corner element is taken as 1, so B's translation is added unscaled. If A moves by 1 in x
    // and B doubles x and moves by 5, the new x translation is 1 * 2 + 5 = 7.
    for (int j = 0; j < 3; ++j) d.set(3, j, product3(a, b, 3, j) + b(3, j));
    d.set(0, 3, 0.0f);
    d.set(1, 3, 0.0f);
    d.set(2, 3, 0.0f);
    d.set(3, 3, 1.0f);
}

SKF_GAME_FUNCTION(mtx_mul_affine_w, 0x800AF0C4, 0x2E0) {
    M4 d{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)}, a{rdram, arg_u32(ctx, 2)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d.set(i, j, product3(a, b, i, j));
    for (int j = 0; j < 3; ++j) {
        // Column 3 of B acts as a factor per axis on A's translation before it passes through B's
        // 3x3 part. With a(3,0) = 4, b(0,3) = 2, b(0,0) = 1, b(3,0) = 1 and other terms zero, the
        // result is 9 where mtx_mul_affine would give 5. A zero column 3, as mtx_mul_affine
        // writes, would drop A's translation altogether.
        float w = b(2, 3) * (a(3, 2) * b(2, j)) + (b(1, 3) * (a(3, 1) * b(1, j)) + b(0, 3) * (a(3, 0) * b(0, j)));
        d.set(3, j, b(3, j) + w);
    }
    // The factors multiply row by row instead of following the matrix product, so they accumulate
    // along a chain of calls.
    for (int i = 0; i < 3; ++i) d.set(i, 3, a(i, 3) * b(i, 3));
    d.set(3, 3, 1.0f);
}

SKF_GAME_FUNCTION(mtx_mul_rotation, 0x800AF3A4, 0x1B4) {
    M4 d{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)}, a{rdram, arg_u32(ctx, 2)};
    // Row 3 and column 3 of d are not written and keep whatever they held.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d.set(i, j, product3(a, b, i, j));
}

SKF_GAME_FUNCTION(mtx_mul_full, 0x800AF558, 0x404) {
    M4 d{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)}, a{rdram, arg_u32(ctx, 2)};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d.set(i, j, product3(a, b, i, j) + a(i, 3) * b(3, j));
}

SKF_GAME_FUNCTION(mtx3_mul_transposed, 0x800AF95C, 0x1B4) {
    M3 d{rdram, arg_u32(ctx, 0)};
    M4 b{rdram, arg_u32(ctx, 1)};
    M3 c{rdram, arg_u32(ctx, 2)};
    // Running both row indices together gives transpose(B) * C without building the transpose.
    // When B is a pure rotation, its transpose is its inverse. B is read with the 4x4 layout,
    // while C and d use the 3x3 one.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d.set(i, j, (b(1, i) * c(1, j) + b(0, i) * c(0, j)) + b(2, i) * c(2, j));
}

SKF_GAME_FUNCTION(vec3_transform_point, 0x800AFB10, 0xAC) {
    V out{rdram, arg_u32(ctx, 0)}, v{rdram, arg_u32(ctx, 2)};
    M4 m{rdram, arg_u32(ctx, 1)};
    // The point is a row vector with an implied fourth component of 1, which is why row 3 is added
    // whole. v is read again for each component, so out must not be the same vector.
    for (int j = 0; j < 3; ++j) out.set(j, m(3, j) + ((v[1] * m(1, j) + v[0] * m(0, j)) + v[2] * m(2, j)));
}

SKF_GAME_FUNCTION(vec3_mul_rotation, 0x800AFBBC, 0x94) {
    V out{rdram, arg_u32(ctx, 0)}, v{rdram, arg_u32(ctx, 2)};
    M4 m{rdram, arg_u32(ctx, 1)};
    // Leaving out row 3 makes this the version for directions and offsets, which translation must
    // not move.
    for (int j = 0; j < 3; ++j) out.set(j, (v[1] * m(1, j) + v[0] * m(0, j)) + v[2] * m(2, j));
}

SKF_GAME_FUNCTION(mtx3_print, 0x800AFC50, 0xCC) {
    M3 m{rdram, arg_u32(ctx, 0)};
    // debug_printf only stores its argument registers on the guest stack, so no text appears from
    // this function or from mtx_print.
    call(rdram, ctx, debug_printf, md::mtx3_print_title);
    for (int r = 0; r < 3; ++r) {
        call(rdram, ctx, debug_printf, md::mtx3_print_rows[r], static_cast<double>(m(r, 0)),
             static_cast<double>(m(r, 1)), static_cast<double>(m(r, 2)));
    }
}

SKF_GAME_FUNCTION(mtx_print, 0x800AFD1C, 0x130) {
    M4 m{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, debug_printf, md::mtx_print_title);
    for (int j = 0; j < 4; ++j) {
        // Each call passes one column, not one row, so the layout is the transpose of the one
        // mtx3_print uses.
        call(rdram, ctx, debug_printf, md::mtx_print_columns[j], static_cast<double>(m(0, j)),
             static_cast<double>(m(1, j)), static_cast<double>(m(2, j)), static_cast<double>(m(3, j)));
    }
}

SKF_GAME_FUNCTION(mtx_fixed_to_float_div, 0x800AFE4C, 0xB8) {
    uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t iw = read_u32(rdram, src + fixed_matrix4::integer_block + 4 * k);
        uint32_t fw = read_u32(rdram, src + fixed_matrix4::fraction_block + 4 * k);
        // Each word packs two elements: the upper halves of the integer and fraction words form
        // the first 16.16 value, the lower halves the second. Integer word 0x0001FFFF with
        // fraction word 0x80004000 gives 0x00018000, or 1.5, and 0xFFFF4000, or -0.75. The signed
        // cast is what keeps negative values negative.
        auto hi = static_cast<int32_t>((iw & 0xFFFF0000u) | (fw >> 16));
        auto lo = static_cast<int32_t>((iw << 16) | (fw & 0xFFFFu));
        write_f32(rdram, dst + 8 * k, static_cast<float>(hi) / 65536.0f);
        write_f32(rdram, dst + 8 * k + 4, static_cast<float>(lo) / 65536.0f);
    }
}

SKF_GAME_FUNCTION(vec3_dot, 0x800AFF04, 0x30) {
    V a{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)};
    set_result_float(ctx, (b[1] * a[1] + b[0] * a[0]) + b[2] * a[2]);
}

SKF_GAME_FUNCTION(vec3_cross, 0x800AFF34, 0x70) {
    V d{rdram, arg_u32(ctx, 0)}, a{rdram, arg_u32(ctx, 1)}, b{rdram, arg_u32(ctx, 2)};
    // All three components are computed before any is stored, so d may be the same vector as a or
    // b.
    float x = b[2] * a[1] - a[2] * b[1];
    float y = b[0] * a[2] - a[0] * b[2];
    float z = b[1] * a[0] - a[1] * b[0];
    d.set(0, x);
    d.set(1, y);
    d.set(2, z);
}

SKF_GAME_FUNCTION(vec3_length_sq, 0x800AFFA4, 0x28) {
    V v{rdram, arg_u32(ctx, 0)};
    set_result_float(ctx, v[2] * v[2] + (v[1] * v[1] + v[0] * v[0]));
}

SKF_GAME_FUNCTION(vec3_length, 0x800AFFCC, 0x24) {
    V v{rdram, arg_u32(ctx, 0)};
    set_result_float(ctx, std::sqrt(v[2] * v[2] + (v[1] * v[1] + v[0] * v[0])));
}

SKF_GAME_FUNCTION(vec3_distance, 0x800AFFF0, 0x50) {
    V p{rdram, arg_u32(ctx, 0)}, q{rdram, arg_u32(ctx, 1)}, d{rdram, arg_u32(ctx, 2)};
    // The third argument is an output as well as working space: the caller is left with the offset
    // from p to q.
    for (int i = 0; i < 3; ++i) d.set(i, q[i] - p[i]);
    set_result_float(ctx, call(rdram, ctx, vec3_length, d.addr).f0);
}

namespace {

// Shared by both normalisers: divides v by its length when the length, in
// double, exceeds the threshold; returns whether it did.
bool normalize_over(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t v_addr, double threshold, float& sq,
                    float& len) {
    sq = call(rdram, ctx, vec3_dot, v_addr, v_addr).f0;
    len = std::sqrt(sq);
    // Written as a negated comparison so that a NaN length also counts as failure and leaves v
    // unchanged. sq and len are filled in either way.
    if (!(static_cast<double>(len) > threshold)) return false;
    V v{rdram, v_addr};
    for (int i = 0; i < 3; ++i) v.set(i, v[i] / len);
    return true;
}

}  // namespace

SKF_GAME_FUNCTION(vec3_normalize, 0x800B0040, 0x7C) {
    float sq, len;
    bool done = normalize_over(rdram, ctx, arg_u32(ctx, 0), read_f64(rdram, md::normalize_threshold), sq, len);
    // Returns the length before scaling; 0 tells the caller that v was too short and has not been
    // normalised.
    set_result_float(ctx, done ? len : 0.0f);
}

SKF_GAME_FUNCTION(vec3_normalize_sq, 0x800B00BC, 0x84) {
    float sq, len;
    bool done = normalize_over(rdram, ctx, arg_u32(ctx, 0), read_f64(rdram, md::normalize_sq_threshold), sq, len);
    // Unlike vec3_normalize, this returns the squared length and uses a threshold of its own,
    // though that threshold too is compared with the plain length.
    set_result_float(ctx, done ? sq : 0.0f);
}

SKF_GAME_FUNCTION(mtx_rotation_axis_angle, 0x800B0140, 0x1B0) {
    M4 m{rdram, arg_u32(ctx, 0)};
    V axis{rdram, arg_u32(ctx, 1)};
    // The rotation goes through a quaternion, which holds the cosine and sine of half the angle.
    // The axis must be unit length for the result to be a pure rotation. A quarter turn about z
    // gives w = z = 0.7071, so m(0,1) = 1 and m(1,0) = -1, which turns x into y for row vectors.
    // Only the 3x3 part is written.
    float half = arg_float(ctx, 2) * 0.5f;
    float w = call(rdram, ctx, cos_float, half).f0;
    float s = call(rdram, ctx, sin_float, half).f0;
    float x = axis[0] * s, y = axis[1] * s, z = axis[2] * s;
    m.set(0, 0, ((w * w + x * x) - y * y) - z * z);
    m.set(0, 1, (z + z) * w + (x + x) * y);
    m.set(0, 2, (z + z) * x - (y + y) * w);
    m.set(1, 0, (x + x) * y - (z + z) * w);
    m.set(1, 1, (y * y + (w * w - x * x)) - z * z);
    m.set(1, 2, (x + x) * w + (y + y) * z);
    m.set(2, 0, (z + z) * x + (y + y) * w);
    m.set(2, 1, (y + y) * z - (x + x) * w);
    m.set(2, 2, z * z + ((w * w - x * x) - y * y));
}

SKF_GAME_FUNCTION(mtx_rotation_from_vector, 0x800B02F0, 0x7C) {
    uint32_t m = arg_u32(ctx, 0);
    V v{rdram, arg_u32(ctx, 1)};
    GuestFrame frame(ctx, 12);
    V copy{rdram, frame.addr()};
    // The copy keeps the caller's vector intact, since normalising works in place, and it sits in
    // guest memory because the callees take guest addresses.
    for (int i = 0; i < 3; ++i) copy.set(i, v[i]);
    // The vector's length is the rotation angle and its direction the axis. Below the threshold
    // the angle comes back as 0, so its sine removes the unnormalised axis and the result is the
    // identity.
    float angle = call(rdram, ctx, vec3_normalize, copy.addr).f0;
    call(rdram, ctx, mtx_rotation_axis_angle, m, copy.addr, float_bits(angle));
    write_affine_frame(M4{rdram, m});
}

SKF_GAME_FUNCTION(mtx_rotation_euler_3x3, 0x800B036C, 0x150) {
    M4 m{rdram, arg_u32(ctx, 0)};
    double factor = read_f64(rdram, md::euler_angle_factor);
    auto radians = [&](int n) { return static_cast<float>(static_cast<double>(arg_float(ctx, n)) * factor); };
    // The names follow argument order, not the axes: ax turns about y, ay about x and az about z.
    // For row vectors the matrix applies z first, then x, then y. With ay = az = 0, for example,
    // only the x and z rows and columns differ from the identity.
    float ax = radians(1), ay = radians(2), az = radians(3);
    float cx = call(rdram, ctx, cos_float, ax).f0;
    float cy = call(rdram, ctx, cos_float, ay).f0;
    float cz = call(rdram, ctx, cos_float, az).f0;
    float sx = call(rdram, ctx, sin_float, ax).f0;
    float sy = call(rdram, ctx, sin_float, ay).f0;
    float sz = call(rdram, ctx, sin_float, az).f0;
    m.set(0, 0, (sy * sx) * sz + cx * cz);
    m.set(0, 1, sz * cy);
    m.set(0, 2, (cx * sy) * sz + (-sx) * cz);
    m.set(1, 0, (-cx) * sz + (sy * sx) * cz);
    m.set(1, 1, cy * cz);
    m.set(1, 2, sz * sx + (cx * sy) * cz);
    m.set(2, 0, sx * cy);
    m.set(2, 1, -sy);
    m.set(2, 2, cx * cy);
}

SKF_GAME_FUNCTION(mtx_rotation_euler, 0x800B04BC, 0x60) {
    uint32_t m = arg_u32(ctx, 0);
    call(rdram, ctx, mtx_rotation_euler_3x3, m, arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3));
    write_affine_frame(M4{rdram, m});
}

SKF_GAME_FUNCTION(mtx_scale_rows, 0x800B051C, 0x88) {
    M4 m{rdram, arg_u32(ctx, 0)};
    for (int r = 0; r < 3; ++r) {
        // Scaling rows applies the scale before the matrix's own rotation. Translation in row 3
        // and column 3 are unaffected.
        float f = arg_float(ctx, 1 + r);
        for (int c = 0; c < 3; ++c) m.set(r, c, m(r, c) * f);
    }
}

SKF_GAME_FUNCTION(mtx_normalize_rows, 0x800B05A4, 0x15C) {
    M4 m{rdram, arg_u32(ctx, 0)};
    float len = 0.0f;
    for (int r = 0; r < 3; ++r) {
        float x2 = m(r, 0) * m(r, 0), y2 = m(r, 1) * m(r, 1), z2 = m(r, 2) * m(r, 2);
        len = std::sqrt(r < 2 ? (y2 + x2) + z2 : z2 + (y2 + x2));
        // A zero row has no finite reciprocal, so the rows must be non-zero; there is no threshold
        // here as there is in vec3_normalize.
        float f = reciprocal_in_double(len);
        for (int c = 0; c < 3; ++c) m.set(r, c, m(r, c) * f);
    }
    // Only the third row's original length is returned; those of the first two are overwritten in
    // the loop.
    set_result_float(ctx, len);
}

SKF_GAME_FUNCTION(mtx_shadow_projection, 0x800B0700, 0x190) {
    M4 m{rdram, arg_u32(ctx, 0)};
    uint32_t n_addr = arg_u32(ctx, 1);
    V n{rdram, n_addr}, p{rdram, arg_u32(ctx, 2)}, l{rdram, arg_u32(ctx, 3)};
    GuestFrame frame(ctx, 12);
    V pl{rdram, frame.addr()};
    for (int i = 0; i < 3; ++i) pl.set(i, p[i] - l[i]);
    float d1 = call(rdram, ctx, vec3_dot, pl.addr, n_addr).f0;
    float d2 = call(rdram, ctx, vec3_dot, l.addr, n_addr).f0;
    // Projects points from l onto the plane through p with normal n, with the result to be divided
    // by its fourth component. Take n = (0, 1, 0), p at the origin and l = (0, 10, 0): d1 = -10
    // and d2 = 10. The point (1, 5, 0) becomes (10, 0, 0) with fourth component 5, which divides
    // to (2, 0, 0) on the plane.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float v = n[i] * (-l[j]);
            m.set(i, j, i == j ? v - d1 : v);
        }
    }
    for (int j = 0; j < 3; ++j) m.set(3, j, l[j] * (d2 + d1));
    for (int i = 0; i < 3; ++i) m.set(i, 3, -n[i]);
    m.set(3, 3, d2);
}

SKF_GAME_FUNCTION(mtx3_mul, 0x800B0890, 0x84) {
    // The left factor comes first here, d = A * B, the reverse of the 4x4 products' argument
    // order. d must not overlap either input.
    M3 d{rdram, arg_u32(ctx, 0)}, a{rdram, arg_u32(ctx, 1)}, b{rdram, arg_u32(ctx, 2)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum = sum + b(k, j) * a(i, k);
            d.set(i, j, sum);
        }
}

SKF_GAME_FUNCTION(mtx3_mul_vec3, 0x800B0914, 0x94) {
    V out{rdram, arg_u32(ctx, 0)}, v{rdram, arg_u32(ctx, 2)};
    M3 m{rdram, arg_u32(ctx, 1)};
    // The vector is a column on the right of the matrix, so for the same 3x3 values this applies
    // the transpose of what vec3_mul_rotation does. out must not be v.
    for (int i = 0; i < 3; ++i) out.set(i, (v[1] * m(i, 1) + v[0] * m(i, 0)) + v[2] * m(i, 2));
}

SKF_GAME_FUNCTION(vec3_split, 0x800B09A8, 0x84) {
    V v{rdram, arg_u32(ctx, 0)}, n{rdram, arg_u32(ctx, 1)}, par{rdram, arg_u32(ctx, 2)}, perp{rdram, arg_u32(ctx, 3)};
    // n must be unit length for the split to be exact. With v = (3, 4, 0) and n = (0, 1, 0), d is
    // 4, par is (0, 4, 0) and perp is (3, 0, 0). par is stored before v and n are read again, so
    // it must not overlap them.
    float d = n[2] * v[2] + (v[0] * n[0] + n[1] * v[1]);
    for (int i = 0; i < 3; ++i) par.set(i, n[i] * d);
    for (int i = 0; i < 3; ++i) perp.set(i, v[i] - n[i] * d);
    set_result_float(ctx, d);
}

SKF_GAME_FUNCTION(vec3_remove_component, 0x800B0A2C, 0x6C) {
    uint32_t n_addr = arg_u32(ctx, 0), v_addr = arg_u32(ctx, 1);
    float d = call(rdram, ctx, vec3_dot, n_addr, v_addr).f0;
    V n{rdram, n_addr}, v{rdram, v_addr};
    // Changes v in place, leaving the part perpendicular to a unit n; the removed amount along n
    // is returned.
    for (int i = 0; i < 3; ++i) v.set(i, v[i] + n[i] * (-d));
    set_result_float(ctx, d);
}

SKF_GAME_FUNCTION(mtx_scale_along_axes, 0x800B0A98, 0x304) {
    uint32_t m_addr = arg_u32(ctx, 0);
    V scales{rdram, arg_u32(ctx, 1)};
    V axes[3] = {{rdram, arg_u32(ctx, 2)}, {rdram, arg_u32(ctx, 3)}, {rdram, stack_arg_u32(rdram, ctx, 4)}};
    GuestFrame frame(ctx, 3 * fm3::size + fm4::size);
    M3 t{rdram, frame.addr(0)}, u{rdram, frame.addr(fm3::size)}, s{rdram, frame.addr(2 * fm3::size)};
    M4 copy{rdram, frame.addr(3 * fm3::size)};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
            // t holds the scaled axes as rows and u the plain axes as columns, so u * t sums scale
            // * axis * axis over the three axes. For perpendicular unit axes that matrix stretches
            // along each axis by its own scale.
            t.set(k, j, axes[k][j] * scales[k]);
            u.set(j, k, axes[k][j]);
        }
    call(rdram, ctx, mtx3_mul, s.addr, u.addr, t.addr);
    // The copy is needed because every result element reads a whole row of the old matrix, which
    // the loop below is overwriting.
    for (uint32_t off = 0; off < fm4::size; off += 4) write_u32(rdram, copy.addr + off, read_u32(rdram, m_addr + off));
    M4 m{rdram, m_addr};
    // s is symmetric apart from rounding, so reading its row j in place of column j still gives
    // copy * s, but swapping the indices could alter last bits. The scale applies after the
    // matrix's rotation, and row 3 stays as it was.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) m.set(i, j, (copy(i, 1) * s(j, 1) + copy(i, 0) * s(j, 0)) + copy(i, 2) * s(j, 2));
}

SKF_GAME_FUNCTION(mtx_align_up, 0x800B0D9C, 0xB4) {
    M4 m{rdram, arg_u32(ctx, 0)};
    uint32_t up_addr = arg_u32(ctx, 1);
    GuestFrame frame(ctx, 24);
    V t1{rdram, frame.addr(0)}, t2{rdram, frame.addr(12)}, up{rdram, up_addr};
    // Row 2 serves as a hint for the forward direction. Crossing up with it gives the side vector,
    // and crossing the side with up gives a new row 2 perpendicular to both. up is stored as
    // given, so it must be unit length and not parallel to the old row 2.
    for (int i = 0; i < 3; ++i) t2.set(i, m(2, i));
    call(rdram, ctx, vec3_cross, t1.addr, up_addr, t2.addr);
    call(rdram, ctx, vec3_normalize, t1.addr);
    call(rdram, ctx, vec3_cross, t2.addr, t1.addr, up_addr);
    for (int i = 0; i < 3; ++i) {
        m.set(0, i, t1[i]);
        m.set(1, i, up[i]);
        m.set(2, i, t2[i]);
    }
}

SKF_GAME_FUNCTION(mtx_forward_difference, 0x800B0F08, 0x6C) {
    M4 m{rdram, arg_u32(ctx, 0)};
    float t = arg_float(ctx, 1);
    float t2 = t * t, t3 = t * t2;
    // Multiplying this by cubic coefficients, highest power first, gives the start value and its
    // first, second and third differences for step t. For u cubed and t = 0.5 they are 0, 0.125,
    // 0.75 and 0.75. Adding each difference to the one before it steps the value to 0.125 and then
    // to 1 without further multiplication.
    const float rows[4][4] = {
        {0.0f, 0.0f, 0.0f, 1.0f}, {t3, t2, t, 0.0f}, {6.0f * t3, t2 + t2, 0.0f, 0.0f}, {6.0f * t3, 0.0f, 0.0f, 0.0f}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.set(r, c, rows[r][c]);
}

SKF_GAME_FUNCTION(vec4_mul_mtx, 0x800B0F74, 0x104) {
    V out{rdram, arg_u32(ctx, 0)}, v{rdram, arg_u32(ctx, 2)};
    M4 m{rdram, arg_u32(ctx, 1)};
    // The fourth component is carried through and not divided out. out must not be v, which is
    // read again for each column.
    for (int j = 0; j < 4; ++j) out.set(j, ((v[1] * m(1, j) + v[0] * m(0, j)) + v[2] * m(2, j)) + v[3] * m(3, j));
}

SKF_GAME_FUNCTION(vec4_dot, 0x800B1078, 0x48) {
    V a{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)};
    set_result_float(ctx, ((b[1] * a[1] + b[0] * a[0]) + b[2] * a[2]) + b[3] * a[3]);
}

}  // namespace game
