/*
 * Checks the game's float matrix and vector routines against bit patterns, exact float values or
 * the same formula evaluated on the host. Operands are written to fixed guest addresses, the
 * routine is called through the harness, and the result is read back from guest memory or from f0.
 * Several routines write just part of their destination, so the tests fill it with a marker first
 * to see what was left alone. Host-side formulas repeat the order of additions used by the game,
 * since another order could round differently. The guest slots are reused within a test, and the
 * identity helper writes to one of them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "game/math_fixed.hpp"
#include "game/math_float.hpp"
#include "gamelib_fixture.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;

namespace {

// The 4x4 matrices lie back to back, 64 bytes each, so a write past the end of one lands in the
// next.
constexpr uint32_t m_a = 0x80500000, m_b = 0x80500040, m_d = 0x80500080, m_e = 0x805000C0;
// Slots of 16 bytes hold up to four floats. A 3x3 matrix stored at v_a takes 36 bytes and so runs
// over v_b and into v_c.
constexpr uint32_t v_a = 0x80500100, v_b = 0x80500110, v_c = 0x80500120, v_d = 0x80500130;

using Words16 = std::array<uint32_t, 16>;
using Words9 = std::array<uint32_t, 9>;

// Two general matrices (A affine, B not) and their products, each evaluated
// independently in the game's order of operations.
const Words16 matrix_a = {0x3F4CCCCD, 0x3DCCCCCD, 0xBE99999A, 0, 0x3E4CCCCD, 0x3F8CCCCD, 0x3ECCCCCD, 0,
                          0xBF000000, 0x3E99999A, 0x3F666666, 0, 0x3FC00000, 0xC0100000, 0x40E00000, 0x3F800000};
const Words16 matrix_b = {0x3F19999A, 0xBF333333, 0x3E4CCCCD, 0x3F000000, 0x3E99999A, 0x3F666666,
                          0xBDCCCCCD, 0x3E800000, 0x3DCCCCCD, 0x3E4CCCCD, 0x3FA66666, 0xBE000000,
                          0xC0400000, 0x40800000, 0x3F000000, 0x40000000};

// Loads the library before each test and offers two ways to read results: get for exact bits and
// vec for float values.
class FloatMath : public GameLibrary {
protected:
    FloatMath() { load(); }

    // The length comes from the array type, so the same helper stores 4x4 matrices and packed 3x3
    // ones.
    template <std::size_t N>
    void put(uint32_t addr, const std::array<uint32_t, N>& w) {
        for (uint32_t k = 0; k < N; ++k) write_u32(h.rdram(), addr + 4 * k, w[k]);
    }
    // Returns bit patterns, so 0 and -0 differ here. The default of 16 words reads a 4x4 matrix; 9
    // reads a packed 3x3 one.
    template <std::size_t N = 16>
    std::array<uint32_t, N> get(uint32_t addr) const {
        std::array<uint32_t, N> w{};
        for (uint32_t k = 0; k < N; ++k) w[k] = read_u32(h.rdram(), addr + 4 * k);
        return w;
    }
    void put_vec(uint32_t addr, std::initializer_list<float> v) {
        uint32_t k = 0;
        for (float f : v) write_f32(h.rdram(), addr + 4 * k++, f);
    }
    // Returns float values, so a comparison accepts -0 where 0 is expected. Use get where the sign
    // of a zero matters.
    std::vector<float> vec(uint32_t addr, int n = 3) const {
        std::vector<float> v;
        for (int k = 0; k < n; ++k) v.push_back(read_f32(h.rdram(), addr + 4 * k));
        return v;
    }
    // Has a side effect: it builds the matrix in m_e and leaves it there, and some tests then use
    // m_e as an operand. Anything stored in m_e before the call is lost.
    Words16 identity() {
        h.call(mtx_identity_float, m_e);
        return get(m_e);
    }
};

TEST_F(FloatMath, MatrixProducts) {
    struct Case {
        const char* name;
        portrt::GuestFunction* fn;
        Words16 expected;
    };
    const Case cases[] = {
        {"full", mtx_mul_full,
         {0x3EF5C28F, 0xBF07AE14, 0xBE75C290, 0x3EECCCCD, 0x3EFAE148, 0x3F6E147B, 0x3EE66666, 0x3EA66666, 0xBDF5C291,
          0x3F4CCCCD, 0x3F851EB8, 0xBE933333, 0xC004CCCD, 0x4014CCCE, 0x4121FFFF, 0x3FA80000}},
        {"affine", mtx_mul_affine,
         {0x3EF5C28F, 0xBF07AE14, 0xBE75C290, 0, 0x3EFAE148, 0x3F6E147B, 0x3EE66666, 0, 0xBDF5C291, 0x3F4CCCCD,
          0x3F851EB8, 0, 0xC004CCCD, 0x4014CCCE, 0x4121FFFF, 0x3F800000}},
        {"affine with weights", mtx_mul_affine_w,
         {0x3EF5C28F, 0xBF07AE14, 0xBE75C290, 0, 0x3EFAE148, 0x3F6E147B, 0x3EE66666, 0, 0xBDF5C291, 0x3F4CCCCD,
          0x3F851EB8, 0x80000000, 0xC033999A, 0x4032CCCD, 0xBEDCCCCA, 0x3F800000}},
        // Only the 3x3 part is written: the rest keeps the fill.
        {"rotation", mtx_mul_rotation,
         {0x3EF5C28F, 0xBF07AE14, 0xBE75C290, 0x55555555, 0x3EFAE148, 0x3F6E147B, 0x3EE66666, 0x55555555, 0xBDF5C291,
          0x3F4CCCCD, 0x3F851EB8, 0x55555555, 0x55555555, 0x55555555, 0x55555555, 0x55555555}},
    };
    put(m_a, matrix_a);
    put(m_b, matrix_b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that the rotation product cannot pass on elements left by an
        // earlier one.
        portrt::fill_guest(h.rdram(), m_d, 0x55, 64);
        h.call(c.fn, m_d, m_b, m_a);  // a0 = a2 x a1
        EXPECT_EQ(get(m_d), c.expected);
    }
    // The identity on either side of the full product leaves the other matrix.
    const Words16 id = identity();
    // By the argument order noted above this is identity times B, and the next call is B times
    // identity.
    h.call(mtx_mul_full, m_d, m_b, m_e);
    EXPECT_EQ(get(m_d), matrix_b);
    h.call(mtx_mul_full, m_d, m_e, m_b);
    EXPECT_EQ(get(m_d), matrix_b);
    // For two affine matrices the affine product is the full one.
    put(m_b, id);
    // Offset 48 is the first element of the last row, so m_b becomes a translation by 3 along x.
    // Its last column stays 0, 0, 0, 1, the form in which the affine product loses nothing.
    write_f32(h.rdram(), m_b + 48, 3.0f);
    h.call(mtx_mul_full, m_d, m_b, m_a);
    const Words16 full = get(m_d);
    h.call(mtx_mul_affine, m_d, m_b, m_a);
    EXPECT_EQ(get(m_d), full);
}

TEST_F(FloatMath, OrthogonalInverse) {
    // The rows are perpendicular with lengths 2, 0.5 and 3, and the translation is (4, -1, 2.5).
    const Words16 scaled_rotation = {0x3F68512F, 0x3FA0A44A, 0xBFA1FACF, 0, 0xBED88FDC, 0x3E86CB61, 0xBD2CF480, 0,
                                     0x3F572AF8, 0x3FDC40DC, 0x4013CAD1, 0, 0x40800000, 0xBF800000, 0x40200000,
                                     0x3F800000};
    put(m_a, scaled_rotation);
    // The source comes first here and the destination second, the reverse of the products. The
    // inverse is the transpose with each source row divided by its squared length: 0.9075 / 4 =
    // 0.2269 for the first element, and -0.4230 / 0.25 = -1.692 for the second.
    h.call(mtx_invert_affine_orthogonal, m_a, m_d);
    EXPECT_EQ(get(m_d), (Words16{0x3E68512B, 0xBFD88FD9, 0x3DBF42A1, 0, 0x3EA0A447, 0x3F86CB5F, 0x3E43C7DE, 0,
                                 0xBEA1FACC, 0xBE2CF47D, 0x3E835EF1, 0, 0x3E49E9DC, 0x4103E2E5, 0xBF52E606,
                                 0x3F800000}));

    struct Case {
        float diagonal;
        float tx, ty, tz;
        float inv_diagonal;
        float itx, ity, itz;
    };
    const Case cases[] = {{1.0f, 1.0f, 2.0f, 3.0f, 1.0f, -1.0f, -2.0f, -3.0f}, {2.0f, 0, 0, 0, 0.5f, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagonal);
        put(m_a, identity());
        // Diagonal elements are five floats apart, hence the step of 20 bytes.
        for (int i = 0; i < 3; ++i) write_f32(h.rdram(), m_a + 20 * i, c.diagonal);
        put_vec(m_a + 48, {c.tx, c.ty, c.tz});
        h.call(mtx_invert_affine_orthogonal, m_a, m_d);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read_f32(h.rdram(), m_d + 20 * i), c.inv_diagonal);
        EXPECT_EQ(vec(m_d + 48, 4), (std::vector<float>{c.itx, c.ity, c.itz, 1.0f}));
    }
}

TEST_F(FloatMath, ThreeByThreeDeterminantCofactorsAndInverse) {
    const Words9 m = {0x40000000, 0xBF800000, 0x3F000000, 0x3E800000, 0x40400000,
                      0x3F800000, 0xBFC00000, 0x3F400000, 0x3FA00000};
    put(v_a, m);
    // 10.15625, from 2 * 3 + 1 * 1.8125 + 0.5 * 4.6875 along the first row.
    EXPECT_EQ(bits(h.call(mtx3_determinant, v_a).f0), 0x41228000u);
    h.call(mtx3_invert, v_a, m_d);
    // Each element is a cofactor over the determinant, transposed. The first is 3 / 10.15625,
    // about 0.2954.
    EXPECT_EQ(get<9>(m_d), (Words9{0x3E973CA7, 0x3E23D70A, 0xBE7C0FC1, 0xBE36BE9F, 0x3EA3D70A, 0xBE3D0BD1,
                                   0x3EEC4EC5, 0x00000000, 0x3F1D89D9}));
    // An index outside 0-2 gives no value: f0 stays as it was.
    h.ctx()->fpr[0].u32 = 0x12345678;
    // The context persists between calls, which is why a marker placed in f0 beforehand can come
    // back as the result.
    EXPECT_EQ(bits(h.call(mtx3_cofactor, v_a, 3u, 0u).f0), 0x12345678u);
    EXPECT_EQ(bits(h.call(mtx3_cofactor, v_a, 0u, 3u).f0), 0x12345678u);

    // Near-singular: the destination keeps its bytes.
    put(v_a, Words9{bits(1.0f), bits(2.0f), bits(3.0f), bits(2.0f), bits(4.0f), bits(6.0f), bits(0.0f), bits(1.0f),
                    bits(1.0f)});
    // The second row is twice the first, so the determinant is 0 and there is no inverse to write.
    // 36 bytes cover exactly the nine floats.
    portrt::fill_guest(h.rdram(), m_d, 0x77, 36);
    h.call(mtx3_invert, v_a, m_d);
    for (uint32_t w : get<9>(m_d)) EXPECT_EQ(w, 0x77777777u);
}

TEST_F(FloatMath, RotationBuilders) {
    put_vec(v_a, {0.6f, 0.0f, 0.8f});
    portrt::fill_guest(h.rdram(), m_d, 0x55, 64);
    h.call(mtx_rotation_axis_angle, m_d, v_a, bits(1.0f));
    const Words16 d = get(m_d);
    const Words9 axis_angle = {0x3F34AEE2, 0x3F2C5551, 0x3E61F35E, 0xBF2C5551, 0x3F0A5140,
                               0x3F013FFD, 0x3E61F35E, 0xBF013FFD, 0x3F55A25E};
    for (int r = 0; r < 3; ++r) {
        // The destination has four floats to a row and the expected table three, hence the two
        // index forms. The angle is in radians: the axis has no y part, so element [1][1] is cos
        // 1, about 0.5403.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(d[4 * r + c], axis_angle[3 * r + c]) << r << c;
        EXPECT_EQ(d[4 * r + 3], 0x55555555u);  // the 3x3 part only
    }

    // A quarter turn about +z turns +x towards +y.
    put_vec(v_a, {0.0f, 0.0f, 1.0f});
    h.call(mtx_rotation_axis_angle, m_d, v_a, bits(1.5707964f));
    // Row 0 is the image of +x, so its second element being 1 means +x has become +y. A tolerance
    // is used because the angle is only a rounded quarter turn.
    EXPECT_NEAR(read_f32(h.rdram(), m_d + 0), 0.0f, 1e-5);
    EXPECT_NEAR(read_f32(h.rdram(), m_d + 4), 1.0f, 1e-5);

    // These angles are in degrees, unlike those of the axis-angle form: element [2][1] is 0.5736,
    // which is -sin(-35 degrees), so the second argument alone determines it.
    h.call(mtx_rotation_euler_3x3, m_d, bits(20.0f), bits(-35.0f), bits(50.0f));
    const Words9 euler = {0x3EE8512B, 0x3F20A44A, 0xBF21FACE, 0xBF588FDA, 0x3F06CB61,
                          0xBDACF474, 0x3E8F71FB, 0x3F12D5E8, 0x3F450E69};
    // The rows are 16 bytes apart, so the 3x3 result is laid out inside a 4x4 matrix and not
    // packed.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(read_u32(h.rdram(), m_d + 16 * r + 4 * c), euler[3 * r + c]);

    // Whole-matrix forms: zero angles and a zero vector give the identity.
    const Words16 id = identity();
    portrt::fill_guest(h.rdram(), m_d, 0x55, 64);
    h.call(mtx_rotation_euler, m_d, bits(0.0f), bits(0.0f), bits(0.0f));
    // Compared as floats, because a bitwise comparison would fail on the negative zero checked
    // next.
    EXPECT_EQ(vec(m_d, 16), vec(m_e, 16));  // the same values; [2][1] is -sin 0, a negative zero
    EXPECT_EQ(read_u32(h.rdram(), m_d + 36), 0x80000000u);
    put_vec(v_a, {0.0f, 0.0f, 0.0f});
    portrt::fill_guest(h.rdram(), m_d, 0x55, 64);
    // A zero vector has no direction to divide out, so the routine must give the plain identity,
    // here exact to the bit.
    h.call(mtx_rotation_from_vector, m_d, v_a);
    EXPECT_EQ(get(m_d), id);
    // A rotation vector is axis times angle; the caller's vector is kept.
    put_vec(v_a, {0.0f, 0.0f, 0.5f});
    // Half a radian about z: the length gives the angle and the direction the axis.
    h.call(mtx_rotation_from_vector, m_d, v_a);
    EXPECT_EQ(vec(v_a), (std::vector<float>{0.0f, 0.0f, 0.5f}));
    put_vec(v_b, {0.0f, 0.0f, 1.0f});
    // The axis-angle routine writes just the 3x3 part, so the rest of m_e must already be the
    // identity for the whole matrices to match.
    put(m_e, id);
    h.call(mtx_rotation_axis_angle, m_e, v_b, bits(0.5f));
    EXPECT_EQ(get(m_d), get(m_e));
}

TEST_F(FloatMath, VectorOperations) {
    put_vec(v_a, {3.0f, 0.0f, 4.0f});
    EXPECT_EQ(h.call(vec3_length_sq, v_a).f0, 25.0f);
    EXPECT_EQ(h.call(vec3_length, v_a).f0, 5.0f);
    // Works in place and returns the length from before the division; the squared variant below
    // returns that length squared.
    EXPECT_EQ(h.call(vec3_normalize, v_a).f0, 5.0f);
    EXPECT_EQ(vec(v_a), (std::vector<float>{0.6f, 0.0f, 0.8f}));
    // Restored because the previous call left a unit vector here.
    put_vec(v_a, {3.0f, 0.0f, 4.0f});
    EXPECT_EQ(h.call(vec3_normalize_sq, v_a).f0, 25.0f);
    EXPECT_EQ(vec(v_a), (std::vector<float>{0.6f, 0.0f, 0.8f}));
    // Too short (or zero): untouched, result 0.
    for (portrt::GuestFunction* fn : {vec3_normalize, vec3_normalize_sq}) {
        put_vec(v_a, {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(h.call(fn, v_a).f0, 0.0f);
        EXPECT_EQ(vec(v_a), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    }
    // 2^-15 is too short for vec3_normalize but long enough for vec3_normalize_sq. The order
    // matters: the first call must leave the vector alone so that the second still finds its
    // original length.
    const float short_len = std::ldexp(1.0f, -15);  // between the two thresholds
    put_vec(v_a, {0.0f, short_len, 0.0f});
    EXPECT_EQ(h.call(vec3_normalize, v_a).f0, 0.0f);
    EXPECT_EQ(h.call(vec3_normalize_sq, v_a).f0, short_len * short_len);
    EXPECT_EQ(vec(v_a), (std::vector<float>{0.0f, 1.0f, 0.0f}));

    put_vec(v_a, {1.0f, 2.0f, 3.0f});
    put_vec(v_b, {-2.0f, 0.5f, 4.0f});
    EXPECT_EQ(h.call(vec3_dot, v_a, v_b).f0, 11.0f);
    // The destination comes first: v_c = v_a x v_b, whose first element is 2 * 4 - 3 * 0.5 = 6.5.
    h.call(vec3_cross, v_c, v_a, v_b);
    EXPECT_EQ(vec(v_c), (std::vector<float>{6.5f, -10.0f, 4.5f}));
    EXPECT_EQ(h.call(vec3_distance, v_a, v_b, v_c).f0, std::sqrt(9.0f + 2.25f + 1.0f));
    // Besides returning the distance, 3.5, the routine stores the second point minus the first.
    EXPECT_EQ(vec(v_c), (std::vector<float>{-3.0f, -1.5f, 1.0f}));

    // Parallel and perpendicular parts along a unit vector.
    put_vec(v_d, {0.0f, 1.0f, 0.0f});
    // v_b and v_c are outputs here and lose their earlier contents. The parallel part goes to v_b,
    // the perpendicular part to v_c, and the signed length along the axis is returned.
    EXPECT_EQ(h.call(vec3_split, v_a, v_d, v_b, v_c).f0, 2.0f);
    EXPECT_EQ(vec(v_b), (std::vector<float>{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(vec(v_c), (std::vector<float>{1.0f, 0.0f, 3.0f}));
    // The axis comes first and the vector second, and the vector is changed in place; vec3_split
    // has them the other way round.
    EXPECT_EQ(h.call(vec3_remove_component, v_d, v_a).f0, 2.0f);
    EXPECT_EQ(vec(v_a), (std::vector<float>{1.0f, 0.0f, 3.0f}));

    put_vec(v_a, {1.0f, 2.0f, 3.0f, 4.0f});
    put_vec(v_b, {0.5f, -1.0f, 2.0f, 0.25f});
    EXPECT_EQ(h.call(vec4_dot, v_a, v_b).f0, 5.5f);
}

TEST_F(FloatMath, VectorTransforms) {
    put(m_a, matrix_a);
    put(m_b, matrix_b);
    put_vec(v_a, {2.0f, -1.0f, 0.5f, 3.0f});
    // Computes element j of a row vector times a matrix on the host. The y product comes first in
    // the sum, then x, then z, as in the game, because the comparison is exact and another order
    // may round differently. The flags add the last row with weight 1, or with the vector's fourth
    // component 3.
    auto row = [&](uint32_t m, int j, bool translate, bool w) {
        float x = 2.0f, y = -1.0f, z = 0.5f;
        auto e = [&](int r) { return read_f32(h.rdram(), m + 16 * r + 4 * j); };
        float p = (y * e(1) + x * e(0)) + z * e(2);
        if (translate) p = e(3) + p;
        if (w) p = p + 3.0f * e(3);
        return p;
    };
    h.call(vec3_transform_point, v_c, m_a, v_a);
    h.call(vec3_mul_rotation, v_d, m_a, v_a);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(read_f32(h.rdram(), v_c + 4 * j), row(m_a, j, true, false));
        EXPECT_EQ(read_f32(h.rdram(), v_d + 4 * j), row(m_a, j, false, false));
    }
    // The general matrix B is used, since its last column is not 0, 0, 0, 1 and the fourth result
    // then depends on all the inputs.
    h.call(vec4_mul_mtx, v_c, m_b, v_a);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(read_f32(h.rdram(), v_c + 4 * j), row(m_b, j, false, true));

    // Column-vector product of a FloatMatrix3 and the transposed product.
    const Words9 m3 = {bits(1.0f), bits(2.0f), bits(3.0f), bits(0.0f), bits(1.0f),
                       bits(4.0f), bits(5.0f), bits(6.0f), bits(0.0f)};
    put(m_e, m3);
    h.call(mtx3_mul_vec3, v_c, m_e, v_a);
    // Each result is a row of m3 times the vector: 1 * 2 + 2 * -1 + 3 * 0.5 = 1.5.
    EXPECT_EQ(vec(v_c), (std::vector<float>{1.5f, 1.0f, 4.0f}));
    h.call(mtx3_mul_transposed, m_d, m_a, m_e);  // A's 3x3 part transposed, times m3
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            auto a = [&](int r, int c) { return read_f32(h.rdram(), m_a + 16 * r + 4 * c); };
            auto c3 = [&](int r, int c) { return from_bits(m3[3 * r + c]); };
            // The output and m3 are packed 3x3 matrices with 12-byte rows, while A keeps its
            // 16-byte rows. The products are again summed in the game's order, index 1 first.
            EXPECT_EQ(read_f32(h.rdram(), m_d + 12 * i + 4 * j),
                      (a(1, i) * c3(1, j) + a(0, i) * c3(0, j)) + a(2, i) * c3(2, j));
        }
}

TEST_F(FloatMath, ShadowScaleAndAlignment) {
    put_vec(v_a, {0.0f, 1.0f, 0.0f});    // plane normal
    put_vec(v_b, {0.0f, -2.0f, 0.0f});   // point on the plane
    put_vec(v_c, {3.0f, 10.0f, -1.0f});  // light
    h.call(mtx_shadow_projection, m_d, v_a, v_b, v_c);
    // The plane is y = -2 and the light stands 12 above it, hence 12 in two diagonal elements. A
    // point on the plane must stay put: (0, -2, 0) maps to (0, -24, 0) with weight 12, which
    // divides back to (0, -2, 0).
    EXPECT_EQ(get(m_d), (Words16{0x41400000, 0x80000000, 0x00000000, 0x80000000, 0xC0400000, 0x40000000, 0x3F800000,
                                 0xBF800000, 0x80000000, 0x80000000, 0x41400000, 0x80000000, 0xC0C00000, 0xC1A00000,
                                 0x40000000, 0x41200000}));

    put(m_a, matrix_a);
    put_vec(v_a, {2.0f, 3.0f, 0.5f});
    put_vec(v_b, {1.0f, 0.0f, 0.0f});
    put_vec(v_c, {0.0f, 0.6f, 0.8f});
    put_vec(v_d, {0.0f, -0.8f, 0.6f});
    // The factors 2, 3 and 0.5 belong to the axes in v_b, v_c and v_d, which are perpendicular
    // unit vectors. The first axis is x, so column 0 of the three rotation rows doubles, 0.8 to
    // 1.6, while the translation row is unchanged.
    h.call(mtx_scale_along_axes, m_a, v_a, v_b, v_c, v_d);
    EXPECT_EQ(get(m_a), (Words16{0x3FCCCCCD, 0xBE6147AE, 0xBF028F5D, 0, 0x3ECCCCCD, 0x400147AE, 0x400A3D71, 0,
                                 0xBF800000, 0x3FC00001, 0x40100000, 0, 0x3FC00000, 0xC0100000, 0x40E00000,
                                 0x3F800000}));

    // Align: row 0 = up x row 2 (normalised), row 1 = up as given, row 2 = row 0 x up.
    put(m_a, identity());
    // Length 2 on purpose: row 1 keeps that length and row 2 inherits it through the cross
    // product, while row 0 is normalised to 1.
    put_vec(v_a, {0.0f, 2.0f, 0.0f});
    h.call(mtx_align_up, m_a, v_a);
    EXPECT_EQ(vec(m_a), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(m_a + 16), (std::vector<float>{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(vec(m_a + 32), (std::vector<float>{0.0f, 0.0f, 2.0f}));

    h.call(mtx_scale_rows, m_a, bits(2.0f), bits(0.5f), bits(-1.0f));
    EXPECT_EQ(vec(m_a + 16), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(vec(m_a + 32), (std::vector<float>{-0.0f, -0.0f, -2.0f}));
    // The rows have lengths 2, 1 and 2 at this point, after the scaling above.
    EXPECT_EQ(h.call(mtx_normalize_rows, m_a).f0, 2.0f);
    EXPECT_EQ(vec(m_a), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(m_a + 32), (std::vector<float>{-0.0f, -0.0f, -1.0f}));

    h.call(mtx_forward_difference, m_d, bits(0.5f));
    // With step h = 0.5 the rows are (0, 0, 0, 1), (h^3, h^2, h, 0), (6h^3, 2h^2, 0, 0) and (6h^3,
    // 0, 0, 0), so 6h^3 is 0.75.
    EXPECT_EQ(vec(m_d, 16), (std::vector<float>{0, 0, 0, 1, 0.125f, 0.25f, 0.5f, 0, 0.75f, 0.5f, 0, 0, 0.75f, 0, 0, 0}));
}

TEST_F(FloatMath, FixedConversionAndPrints) {
    h.call(mtx_identity_fixed, m_a);
    portrt::fill_guest(h.rdram(), m_d, 0x55, 64);
    h.call(mtx_fixed_to_float_div, m_d, m_a);
    EXPECT_EQ(get(m_d), identity());
    put(m_b, matrix_b);
    // Source first and destination second, while both conversions back to float take the
    // destination first.
    h.call(mtx_float_to_fixed, m_b, m_a);
    h.call(mtx_fixed_to_float_div, m_d, m_a);
    h.call(mtx_fixed_to_float, m_e, m_a);
    // The two conversions are compared with each other and not with matrix_b, because values such
    // as 0.6 have already lost bits in 16.16.
    EXPECT_EQ(get(m_d), get(m_e));

    // The prints go to the game's silent debug print and leave the stack as it was.
    h.call(mtx_print, m_b);
    h.call(mtx3_print, m_b);
    EXPECT_EQ(h.sp(), test_support::GuestHarness::stack_top);
}

// Game code is built without floating-point contraction: a product and a sum
// round separately. Here a fused multiply-add would give 2^-24, the game 0.
TEST_F(FloatMath, ProductsAndSumsRoundSeparately) {
    const float a = 1.0f + 1.0f / 4096;                 // a * a = 1 + 2^-11 + 2^-24
    const float minus = -(1.0f + 1.0f / 2048);
    // Volatile makes the compiler read the values at run time, so the fma below is really carried
    // out.
    volatile float va = a, vm = minus;
    // Guards the test itself: if the fused result were 0 as well, the checks below could not tell
    // the two ways of computing apart.
    ASSERT_EQ(std::fma(va, va, vm), 1.0f / (1 << 24));  // what contraction would compute
    put_vec(v_a, {a, minus, 0.0f});
    put_vec(v_b, {a, 1.0f, 0.0f});
    // a * a rounds to 1 + 2^-11, because 2^-24 is half a step and the tie goes to the even
    // neighbour. Adding minus then leaves exactly 0.
    EXPECT_EQ(h.call(vec3_dot, v_a, v_b).f0, 0.0f);
    EXPECT_EQ(h.call(vec4_dot, v_a, v_b).f0, 0.0f);
}

}  // namespace
