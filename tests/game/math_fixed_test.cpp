/*
 * Checks the game's matrix and trigonometry routines by writing operands into guest memory,
 * calling the routine through the harness and reading the result back from guest memory or the
 * result registers. Matrices are mostly compared as raw words, so a difference in the last bit or
 * in the sign of a zero fails. The float builders are checked against constants, and their
 * fixed-point twins against the float result passed through mtx_float_to_fixed, so an error in
 * that conversion would reach several tests. The tests share a few fixed guest addresses and
 * overwrite them freely, which makes the order of calls within a test matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "game/math_fixed.hpp"
#include "gamelib_fixture.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// A matrix takes 64 bytes in either format, so slots 0x100 apart cannot overlap; the space after
// the fixed matrix also holds two further ones in the concat test.
constexpr uint32_t mtx = 0x80500000;    // float matrix
constexpr uint32_t fixed = 0x80500100;  // fixed matrix
// Holds a second operand or a reference result, in float or fixed form depending on the test.
constexpr uint32_t other = 0x80500200;
// Receives the perspective normalisation halfword, the light record or, in the concat test, a
// product matrix.
constexpr uint32_t record = 0x80500300;

using Words = std::array<uint32_t, 16>;

// Loads the library in the constructor, which runs anew for each test because the framework builds
// a fresh fixture object every time. The helpers move whole matrices between guest memory and host
// arrays.
class FixedMath : public GameLibrary {
protected:
    FixedMath() { load(); }

    // Returns bit patterns, not floats: comparing them tells 0 from -0, which a float comparison
    // would treat as equal.
    Words float_words(uint32_t m) const {
        Words w{};
        for (uint32_t k = 0; k < 16; ++k) w[k] = read_u32(h.rdram(), m + 4 * k);
        return w;
    }
    void put_float_words(uint32_t m, const Words& w) {
        for (uint32_t k = 0; k < 16; ++k) portrt::write_u32(h.rdram(), m + 4 * k, w[k]);
    }
    // The 16.16 value of element k of a FixedMatrix4.
    uint32_t fixed_value(uint32_t m, uint32_t k) const {
        // The format keeps sixteen integer halves in the first 32 bytes and the sixteen fraction
        // halves in the next 32. For 1.5 as element 0, 0x0001 at offset 0 and 0x8000 at offset 32
        // combine to 0x00018000.
        return (uint32_t{read_u16(h.rdram(), m + 2 * k)} << 16) | read_u16(h.rdram(), m + 32 + 2 * k);
    }
    // Raw storage words, two elements in each, unlike fixed_value, which joins the halves of one
    // element.
    Words fixed_words(uint32_t m) const {
        Words w{};
        for (uint32_t k = 0; k < 16; ++k) w[k] = read_u32(h.rdram(), m + 4 * k);
        return w;
    }
};

TEST_F(FixedMath, FloatToFixedSplitsIntegerAndFractionHalves) {
    struct Case {
        float value;
        uint32_t fixed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Conversion scales by 65536 and truncates towards zero: 2/3 gives 43690.67 and so 0xAAAA, and
    // -2/3 gives -43690, or 0xFFFF5556. Values outside the signed 16.16 range and NaN become
    // 0x80000000 whatever their sign, as 40000 and -40000 show.
    const Case cases[16] = {{1.5f, 0x00018000},   {-1.5f, 0xFFFE8000},       {40000.0f, 0x80000000},
                            {nan, 0x80000000},    {0.0f, 0},                 {1.0f / 65536, 1},
                            {-1.0f / 65536, 0xFFFFFFFF}, {0.99999f, 0x0000FFFF}, {-40000.0f, 0x80000000},
                            {32767.5f, 0x7FFF8000}, {-32768.0f, 0x80000000}, {2.0f / 3, 0x0000AAAA},
                            {-2.0f / 3, 0xFFFF5556}, {100.25f, 0x00644000}, {1e-6f, 0},
                            {-0.0f, 0}};
    for (uint32_t k = 0; k < 16; ++k) portrt::write_f32(h.rdram(), mtx + 4 * k, cases[k].value);
    h.call(mtx_float_to_fixed, mtx, fixed);
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fixed_value(fixed, k), cases[k].fixed);
    }
    // Word layout: each word holds two neighbouring elements, the even one high.
    EXPECT_EQ(read_u32(h.rdram(), fixed), 0x0001FFFEu);
    // The fraction halves start 32 bytes in; 1.5 and -1.5 both have the half 0x8000, since -1.5 is
    // stored as -2 plus 0.5.
    EXPECT_EQ(read_u32(h.rdram(), fixed + 32), 0x80008000u);

    // And back: the same 16.16 values as floats.
    h.call(mtx_fixed_to_float, other, fixed);
    EXPECT_EQ(read_f32(h.rdram(), other + 0), 1.5f);
    EXPECT_EQ(read_f32(h.rdram(), other + 4), -1.5f);
    // Element 2 went in as 40000 and comes back as -32768, because the out-of-range pattern
    // 0x80000000 is read as an ordinary value.
    EXPECT_EQ(read_f32(h.rdram(), other + 8), -32768.0f);
    // Element 12 was -2/3; the truncation to 43690 steps is what survives the round trip.
    EXPECT_EQ(read_f32(h.rdram(), other + 4 * 12), -43690.0f / 65536);
}

TEST_F(FixedMath, FixedIdentityWords) {
    h.call(mtx_identity_fixed, fixed);
    // The ones are integer halves of elements 0, 5, 10 and 15. Even elements occupy the high half
    // of a word and odd ones the low half, hence 0x00010000 in words 0 and 5 and 0x00000001 in
    // words 2 and 7.
    const Words expected = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(fixed_words(fixed), expected);
}

TEST_F(FixedMath, SineAndCosineInFloatingPoint) {
    // Arguments and results are bit patterns, which pins the exact rounding and lets NaN results
    // be compared, since a NaN never equals itself as a float.
    struct Case {
        uint32_t x, sin, cos;
    };
    // Independent evaluation of the reduction and polynomial with the fixture's data.
    const Case cases[] = {
        {0x3727C5AC, 0x3727C5AC, 0x3F800000},  // below 2^-12: the argument itself
        {0xB8D1B717, 0xB8D1B717, 0x3F800000},
        {0x3F000000, 0x3EF57744, 0x3F60A940},  // below 1.5: no reduction
        {0xBF99999A, 0xBF6E9A1D, 0x3EB986F3},
        {0x40000000, 0x3F68C7B7, 0xBED51133},
        {0x40490FD0, 0x362A2217, 0xBF800000},
        {0xC2C80000, 0x3F01A12E, 0x3F5CC0EE},
        {0x4640E6B6, 0xBF344B08, 0x3F35BE20},
        {0x4D8F0D18, 0x3E800000, 0x3F400000},  // 2^28 and above: the huge-argument constants
        {0xCF9502F9, 0x3E800000, 0x3F400000},
        {0x7F800000, 0x3E800000, 0x3F400000},  // infinity
        {0x7FC00000, data::quiet_nan, data::quiet_nan},
        {0xFFC00001, data::quiet_nan, data::quiet_nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(bits(h.call(sin_float, from_bits(c.x)).f0), c.sin);
        EXPECT_EQ(bits(h.call(cos_float, from_bits(c.x)).f0), c.cos);
    }
    EXPECT_EQ(h.call(sqrt_float, 6.25f).f0, 2.5f);
    // Tested with isnan, so the sign and payload of the NaN are left open.
    EXPECT_TRUE(std::isnan(h.call(sqrt_float, -1.0f).f0));
}

TEST_F(FixedMath, SineAndCosineFromTheQuarterTable) {
    struct Case {
        uint32_t angle;
        int32_t sin;
    };
    // Converted to a signed value so that the second half of the turn can be written as a negated
    // entry.
    auto t = [](uint32_t i) { return static_cast<int32_t>(data::quarter_table(i)); };
    // A full turn is 0x10000 and a quarter has 1024 entries, so the low four bits of an angle are
    // dropped: 0x000F still reads entry 0. The second quarter runs backwards: 0x6000 is 0x2000
    // past the quarter, 512 steps, giving entry 1023 - 512 = 511. 0x14000 wraps round to 0x4000.
    const Case cases[] = {{0x0000, t(0)},      {0x000F, t(0)},      {0x0010, t(1)},  {0x2000, t(512)},
                          {0x4000, t(1023)},   {0x400F, t(1023)},   {0x6000, t(511)}, {0x8000, -t(0)},
                          {0xA000, -t(512)},   {0xC000, -t(1023)},  {0xFFFF, -t(0)}, {0x14000, t(1023)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto r = h.call(sin_fixed, c.angle);
        EXPECT_EQ(static_cast<int32_t>(r.v0), c.sin);
        // Read before the cosine call below, which overwrites v0.
        EXPECT_EQ(h.ctx()->gpr[portrt::reg::v0], portrt::sign_extend32(r.v0));
        // Cosine leads sine by a quarter turn, so taking 0x4000 off the angle must give the same
        // entry. The mask keeps the difference in range when the angle is below 0x4000.
        EXPECT_EQ(static_cast<int32_t>(h.call(cos_fixed, (c.angle - 0x4000) & 0xFFFF).v0), c.sin);
    }
    EXPECT_EQ(static_cast<int32_t>(h.call(cos_fixed, 0u).v0), t(1023));
}

TEST_F(FixedMath, FloatBuildersMatchAnIndependentEvaluation) {
    // The matrix address comes first as an integer, so the floats that follow travel as raw words
    // in integer registers and on the stack; bits() passes them in that form.
    h.call(mtx_rotate_euler_float, mtx, bits(30.0f), bits(45.0f), bits(60.0f));
    EXPECT_EQ(float_words(mtx), (Words{0x3EB504F2, 0x3F1CC470, 0xBF3504F3, 0x00000000, 0xBF12BEC4, 0x3F3D3C23,
                                       0x3EB504F3, 0x00000000, 0x3F3D3C23, 0x3E8F876C, 0x3F1CC470, 0x00000000,
                                       0x00000000, 0x00000000, 0x00000000, 0x3F800000}));

    // The vector (1, 2, 3) need not have unit length: the third row of the result is its negated
    // unit vector, whose last element is -3/sqrt(14), about -0.8018.
    h.call(mtx_rotate_axis_float, mtx, bits(30.0f), bits(1.0f), bits(2.0f), bits(3.0f));
    EXPECT_EQ(float_words(mtx), (Words{0xBF67F61F, 0x3ED85C06, 0x3CA66BA8, 0x00000000, 0x3EA7E9F0, 0x3F3B5F6F,
                                       0xBF18E69E, 0x00000000, 0xBE88D677, 0xBF08D677, 0xBF4D41B2, 0x00000000,
                                       0x00000000, 0x00000000, 0x00000000, 0x3F800000}));

    uint16_t norm_word = 0;
    // A marker, so that the later read shows the builder really stored the normalisation halfword.
    portrt::write_u16(h.rdram(), record, 0xAAAA);
    h.call(mtx_perspective_float, mtx, record, bits(59.0f), bits(4.0f / 3), bits(10.0f), bits(1000.0f), bits(2.0f));
    norm_word = read_u16(h.rdram(), record);
    EXPECT_EQ(float_words(mtx), (Words{0x4029ADEE, 0, 0, 0, 0, 0x40623D3E, 0, 0, 0, 0, 0xC00295FB, 0xC0000000, 0, 0,
                                       0xC2219DBD, 0}));
    // 2 * 65536 / (10 + 1000) is 129.77, truncated to 129. The scale argument of 2.0 affects the
    // matrix but not this value.
    EXPECT_EQ(norm_word, 129);

    // The last argument scales the whole matrix: 2 / 320 becomes 0.003125 in the first element,
    // and the corner becomes 0.5. The limits are symmetric, so two translation elements are
    // negated zeros and keep their sign bit.
    h.call(mtx_ortho_float, mtx, bits(-160.0f), bits(160.0f), bits(-120.0f), bits(120.0f), bits(1.0f), bits(100.0f),
           bits(0.5f));
    EXPECT_EQ(float_words(mtx), (Words{0x3B4CCCCD, 0, 0, 0, 0, 0x3B888889, 0, 0, 0, 0, 0xBC257EB5, 0, 0x80000000,
                                       0x80000000, 0xBF0295FB, 0x3F000000}));

    // The offsets land in the last row, words 12 to 14, which is where the row-vector convention
    // of these matrices puts a translation.
    h.call(mtx_translate_float, mtx, bits(1.0f), bits(-2.0f), bits(3.5f));
    EXPECT_EQ(float_words(mtx), (Words{0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0x3F800000,
                                       0xC0000000, 0x40600000, 0x3F800000}));
}

TEST_F(FixedMath, RotationAboutTheVerticalIsTheIdentity) {
    // Cleared first, so that the identity found afterwards must have been written by the call.
    put_float_words(mtx, Words{});
    // The vector has no x or z part. The result is then the identity, even though the angle is 45
    // degrees.
    h.call(mtx_rotate_axis_float, mtx, bits(45.0f), bits(0.0f), bits(5.0f), bits(0.0f));
    h.call(mtx_identity_float, other);
    EXPECT_EQ(float_words(mtx), float_words(other));
}

TEST_F(FixedMath, LookAtBuildsTheViewAndTheLightRecord) {
    const uint32_t eye[3] = {bits(1.0f), bits(2.0f), bits(3.0f)};
    const uint32_t target[3] = {bits(-4.0f), bits(0.5f), bits(10.0f)};
    const uint32_t up[3] = {bits(0.0f), bits(1.0f), bits(0.0f)};
    const Words expected = {0xBF5050D6, 0xBDCC7B6F, 0x3F1295CE, 0x00000000, 0x00000000, 0x3F7C31D6,
                            0x3E2FE6F8, 0x00000000, 0xBF14CC06, 0x3E0F2335, 0xBF4D3821, 0x00000000,
                            0x4023AD3A, 0xC0128BAA, 0x3FBE8F8D, 0x3F800000};
    h.call(mtx_look_at_float, mtx, eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1], up[2]);
    EXPECT_EQ(float_words(mtx), expected);

    // The fill makes the bytes that the routine leaves alone visible in the comparison below.
    portrt::fill_guest(h.rdram(), record, 0xCC, 32);
    put_float_words(mtx, Words{});
    h.call(mtx_look_at_alt_float, mtx, record, eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1],
           up[2]);
    EXPECT_EQ(float_words(mtx), expected);
    // Bytes 8 to 10 and 24 to 26 are the first two matrix columns as signed bytes, scaled by 128
    // and truncated. In the first column -0.8137 becomes -104, or 0x98; in the second 0.9851
    // becomes 126, or 0x7E. Bytes 11 to 15 and 27 to 31 keep the fill.
    const uint8_t bytes[32] = {0, 0,    0, 0, 0, 0,    0, 0, 0x98, 0x00, 0xB6, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                               0, 0x80, 0, 0, 0, 0x80, 0, 0, 0xF4, 0x7E, 0x11, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    for (uint32_t i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_u8(h.rdram(), record + i), bytes[i]);
    }
}

TEST_F(FixedMath, PerspectiveNormalisation) {
    struct Case {
        float near, far;
        uint16_t norm;
    };
    // The result is 131072 / (near + far), held between 1 and 0xFFFF. A sum of 2 would give 65536,
    // which does not fit in 16 bits, and a sum of 140000 would truncate to 0. 1 and 1.5 give
    // 52428.8, hence 52428.
    const Case cases[] = {{1.0f, 1.0f, 0xFFFF}, {0.5f, 1.5f, 0xFFFF}, {10.0f, 1000.0f, 129},
                          {100000.0f, 40000.0f, 1}, {1.0f, 1.5f, 52428}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.far);
        portrt::write_u16(h.rdram(), record, 0x1234);
        h.call(mtx_perspective_float, mtx, record, bits(59.0f), bits(1.0f), bits(c.near), bits(c.far), bits(1.0f));
        EXPECT_EQ(read_u16(h.rdram(), record), c.norm);
    }
    // Without an output address nothing but the matrix is written.
    portrt::fill_guest(h.rdram(), 0x80000000, 0x5A, 4);
    // Zero as the second argument means that no halfword is wanted, so the marker at the start of
    // guest memory must survive.
    h.call(mtx_perspective_float, mtx, 0u, bits(59.0f), bits(1.0f), bits(10.0f), bits(1000.0f), bits(1.0f));
    EXPECT_EQ(read_u32(h.rdram(), 0x80000000), 0x5A5A5A5Au);
}

TEST_F(FixedMath, ConcatAndTransformPoint) {
    const Words a = {0x3F505510, 0x3EF08FB6, 0xBEAF1D43, 0x00000000, 0xBEE1C6D6, 0x3F61EFC8,
                     0x3E271799, 0x00000000, 0x3EC1CDB7, 0x3C93B070, 0x3F6CE82D, 0x00000000,
                     0x3FC00000, 0xC0100000, 0x40E00000, 0x3F800000};
    const Words product = {0x3F8A15B3, 0x3F54986B, 0x3EB2A6E7, 0x3EAF1D43, 0xBF15A5A9, 0x3FC7ABBB,
                           0xBE2A77C1, 0xBE271799, 0x3F00747A, 0x3D028518, 0xBF71B165, 0xBF6CE82D,
                           0x3FFE84E5, 0xC07E84E6, 0xC1DABF5B, 0xC0E00000};
    // The fixed product multiplies the operands' 16.16 values, not the floats they came from.
    const Words product_fixed = {0x00010000, 0x00000000, 0xFFFF0001, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF,
                                 0x0001FFFC, 0xFFE4FFF9, 0x142AD496, 0x5952578E, 0x6A5C8F55, 0xD564D63B,
                                 0x80730827, 0x0E501318, 0xFD0805EE, 0xA81C0000};
    put_float_words(mtx, a);
    h.call(mtx_perspective_float, other, 0u, bits(59.0f), bits(4.0f / 3), bits(10.0f), bits(1000.0f), bits(1.0f));
    // The first operand stands on the left: a point goes through mtx and then through the
    // perspective matrix in other.
    h.call(mtx_concat_float, mtx, other, record);
    EXPECT_EQ(float_words(record), product);
    // The product goes through a temporary: the result may replace an operand.
    h.call(mtx_concat_float, mtx, other, mtx);
    EXPECT_EQ(float_words(mtx), product);

    // Fixed point: the same product, into a separate result and over the first operand.
    put_float_words(mtx, a);
    h.call(mtx_float_to_fixed, mtx, fixed);
    // Still the perspective matrix built above, since neither float product wrote to it.
    h.call(mtx_float_to_fixed, other, fixed + 0x40);
    h.call(mtx_concat_fixed, fixed, fixed + 0x40, fixed + 0x80);
    EXPECT_EQ(fixed_words(fixed + 0x80), product_fixed);
    h.call(mtx_concat_fixed, fixed, fixed + 0x40, fixed);
    EXPECT_EQ(fixed_words(fixed), product_fixed);

    const uint32_t out = 0x80500400;
    put_float_words(mtx, a);
    h.call(mtx_transform_point_float, mtx, bits(3.0f), bits(-1.0f), bits(0.5f), out, out + 4, out + 8);
    // Row-vector product plus the last row: 3 * 0.8138 + 1 * 0.4410 + 0.5 * 0.3785 + 1.5 is about
    // 4.5717.
    EXPECT_EQ(read_u32(h.rdram(), out), 0x40924AC1u);
    EXPECT_EQ(read_u32(h.rdram(), out + 4), 0xBFDB64BBu);
    EXPECT_EQ(read_u32(h.rdram(), out + 8), 0x40C8C04Au);
}

TEST_F(FixedMath, FixedBuildersConvertTheirFloatTwins) {
    // Pairs the two forms of one builder; they take the same arguments apart from the output
    // format, so a single loop can drive both.
    struct Twin {
        const char* name;
        portrt::GuestFunction* fixed_fn;
        portrt::GuestFunction* float_fn;
    };
    const Twin twins[] = {{"translate", mtx_translate_fixed, mtx_translate_float},
                          {"euler", mtx_rotate_euler_fixed, mtx_rotate_euler_float},
                          {"axis", mtx_rotate_axis_fixed, mtx_rotate_axis_float},
                          {"look at", mtx_look_at_fixed, mtx_look_at_float},
                          {"perspective", mtx_perspective_fixed, mtx_perspective_float},
                          {"ortho", mtx_ortho_fixed, mtx_ortho_float}};
    // Ten argument words after the matrix, enough for every builder; pointers
    // where a builder takes one (perspective's normalisation output).
    const uint32_t args[10] = {bits(3.0f), bits(-7.5f), bits(12.0f), bits(0.25f), bits(100.0f),
                               bits(-2.0f), bits(0.0f),  bits(1.0f),   bits(0.5f),  bits(9.0f)};
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.name);
        // Perspective takes an output address where the others take their first float, and the
        // bits of 3.0 would be a meaningless address there.
        const uint32_t first = t.fixed_fn == mtx_perspective_fixed ? record : args[0];
        h.call(t.float_fn, mtx, first, args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
        // The converted float matrix is the reference. Exact equality shows that the fixed builder
        // computes in float and rounds just once, at the end.
        h.call(mtx_float_to_fixed, mtx, other);
        h.call(t.fixed_fn, fixed, first, args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
               args[9]);
        EXPECT_EQ(fixed_words(fixed), fixed_words(other));
        // Eleven arguments put seven words on the guest stack, and both the call and the builder's
        // own frame must have given their space back.
        EXPECT_EQ(h.sp(), test_support::GuestHarness::stack_top);
    }

    // The point transform of a fixed matrix reads it back through the float form.
    h.call(mtx_rotate_euler_float, mtx, bits(10.0f), bits(20.0f), bits(30.0f));
    h.call(mtx_float_to_fixed, mtx, fixed);
    // Replaces the float matrix by its 16.16 rounding. Without this step the float transform would
    // use precision that the fixed matrix has lost, and the exact comparison below would fail.
    h.call(mtx_fixed_to_float, mtx, fixed);
    const uint32_t out = 0x80500400;
    h.call(mtx_transform_point_float, mtx, bits(3.0f), bits(-1.0f), bits(0.5f), out, out + 4, out + 8);
    h.call(mtx_transform_point_fixed, fixed, bits(3.0f), bits(-1.0f), bits(0.5f), out + 12, out + 16, out + 20);
    // The float results are at out and the fixed ones 12 bytes further on, compared bit for bit.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u32(h.rdram(), out + 4 * i), read_u32(h.rdram(), out + 12 + 4 * i));
}

TEST_F(FixedMath, BuildersKeepCalleeSavedRegisters) {
    auto* ctx = h.ctx();
    // Each register gets a different pattern, so a restore from the wrong slot is noticed as well
    // as a missing one. The upper halves are set too, which shows up a save of just 32 bits.
    for (int r = portrt::reg::s0; r <= portrt::reg::s7; ++r) ctx->gpr[r] = 0x1111000000000000ull + r;
    ctx->gpr[portrt::reg::s8] = 0x2222;
    ctx->gpr[portrt::reg::ra] = 0x80012345;
    for (int f = 20; f < 32; ++f) ctx->fpr[f].u64 = 0x3333000000000000ull + f;
    // A full copy rather than a reference, taken after the patterns are in place and before the
    // first call.
    const portrt::RegisterContext before = *ctx;
    h.call(mtx_look_at_alt_fixed, fixed, record, bits(1.0f), bits(2.0f), bits(3.0f), bits(-4.0f), bits(0.5f),
           bits(10.0f), bits(0.0f), bits(1.0f), bits(0.0f));
    h.call(mtx_rotate_axis_fixed, fixed, bits(30.0f), bits(1.0f), bits(2.0f), bits(3.0f));
    // 16 to 23 are s0 to s7, 29 is sp, 30 is s8 and 31 is ra. sp has no pattern of its own; it
    // must simply return to its earlier value.
    for (int r : {16, 17, 18, 19, 20, 21, 22, 23, 29, 30, 31}) EXPECT_EQ(ctx->gpr[r], before.gpr[r]) << r;
    for (int f = 20; f < 32; ++f) EXPECT_EQ(ctx->fpr[f].u64, before.fpr[f].u64) << f;
}

}  // namespace
