// Fixed-point and float matrix builders, sine, cosine and square root.

#include "game/math_fixed.hpp"

#include <cmath>

#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "portrt/memory.hpp"

namespace game {

namespace {

// Exponent with the top mantissa bit, sign dropped: 230 is 2^-12, 255 is 1.5,
// 310 is 2^28.
uint32_t reduction_class(float x) { return (float_bits(x) >> 22) & 0x1FF; }

// Computes sine and cosine from polynomials or a quarter-wave table and builds, converts,
// multiplies and applies 4x4 matrices in guest memory. Points are row vectors, so translation sits
// in row 3 and a product a * b applies a first. The float builders do the arithmetic; most fixed
// versions run the float one into a temporary matrix in a GuestFrame and then convert it with
// mtx_float_to_fixed. Constants for the trigonometry are read from guest memory through trig_data
// addresses.
struct Polynomial {
    double p1, p2, p3, p4;
};

Polynomial read_polynomial(const uint8_t* rdram, uint32_t addr) {
    return {portrt::read_f64(rdram, addr), portrt::read_f64(rdram, addr + 8), portrt::read_f64(rdram, addr + 16),
            portrt::read_f64(rdram, addr + 24)};
}

// The shared tail of sine and cosine: d is already reduced by n half turns.
float odd_polynomial(const Polynomial& p, double d, int32_t n) {
    // Evaluates d + d^3 * (p1 + p2*s + p3*s^2 + p4*s^3) by Horner's rule in double and rounds to
    // float once at the end. Each half turn taken off flips the sign of a sine, so an odd n
    // negates the result; the low bit test also works for negative n.
    double s = d * d;
    double poly = ((p.p4 * s + p.p3) * s + p.p2) * s + p.p1;
    double r = d + (d * s) * poly;
    float f = static_cast<float>(r);
    return (n & 1) ? -f : f;
}

// Adding or subtracting one half before truncation rounds to the nearest integer with ties away
// from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_half_away(double t) { return t >= 0.0 ? trunc_to_word(t + 0.5) : trunc_to_word(t - 0.5); }

}  // namespace

float sin_float_value(const uint8_t* rdram, float x) {
    using namespace trig_data;
    uint32_t e = reduction_class(x);
    // Below 2^-12 the cubic term is too small to matter in a float, so x is its own sine. The
    // class ignores the sign, so this covers negative x as well.
    if (e < 230) return x;
    double d = x;
    int32_t n = 0;
    // From 2^28 upward, infinities included, no reduction is tried and a stored constant is
    // returned. NaN also lands in this class and gets its own constant.
    if (e >= 310) {
        return std::isnan(x) ? portrt::read_f32(rdram, quiet_nan) : portrt::read_f32(rdram, sin_huge_result);
    }
    // Smaller inputs skip the reduction and keep n at 0. Otherwise n is the nearest count of half
    // turns: x = 3 gives n = 1 and d = 3 - pi, about -0.1416, whose sine is negated to about
    // 0.1411.
    if (e >= 255) {
        double t = d * portrt::read_f64(rdram, sin_inv_pi);
        n = round_half_away(t);
        double dn = n;
        // Pi is subtracted in two parts, high then low, so that the remainder keeps bits a single
        // rounded product would lose. Merging the two steps would change results for large n.
        d = (d - dn * portrt::read_f64(rdram, sin_pi_high)) - dn * portrt::read_f64(rdram, sin_pi_low);
    }
    return odd_polynomial(read_polynomial(rdram, sin_poly), d, n);
}

float cos_float_value(const uint8_t* rdram, float x) {
    using namespace trig_data;
    if (reduction_class(x) >= 310) {
        return std::isnan(x) ? portrt::read_f32(rdram, quiet_nan) : portrt::read_f32(rdram, cos_huge_result);
    }
    // Cosine is even, so the sign can be dropped before the reduction.
    float a = x > 0.0f ? x : -x;
    // Uses cos(a) = sin(a + pi/2). The added 0.5 is that quarter turn in units of pi, and n - 0.5
    // takes it back out of the reduction. For a = 0, n is 1 and d is -pi/2; the sine of -1 is
    // negated to 1.
    double t = static_cast<double>(a) * portrt::read_f64(rdram, cos_inv_pi) + 0.5;
    int32_t n = round_half_away(t);
    double half_turns = static_cast<double>(n) - 0.5;
    double d = (static_cast<double>(a) - half_turns * portrt::read_f64(rdram, cos_pi_high)) -
               half_turns * portrt::read_f64(rdram, cos_pi_low);
    return odd_polynomial(read_polynomial(rdram, cos_poly), d, n);
}

// A full turn is 65536 units. Dropping the low four bits leaves 4096 steps: ten bits index the
// quarter table, bit 0x400 mirrors the index and bit 0x800 negates the value. Angle 0x5000 gives
// step 0x500, which reads entry 0x2FF; angle 0x9000 gives step 0x900, which reads entry 0x100 and
// negates it.
int16_t sin_fixed_value(const uint8_t* rdram, uint32_t angle) {
    uint32_t i = (angle & 0xFFFF) >> 4;
    uint32_t k = i & 0x3FF;
    uint32_t entry = (i & 0x400) ? 0x3FF - k : k;
    int16_t v = portrt::read_s16(rdram, trig_data::sin_quarter_table + 2 * entry);
    if (i & 0x800) v = static_cast<int16_t>(-v);
    return v;
}

// Converts two neighbouring elements to 16.16 and regroups them, with both integer halves in one
// word and both fraction halves in the other. 1.5 and -0.25 become 0x00018000 and 0xFFFFC000,
// stored as 0x0001FFFF and 0x8000C000.
FixedPair float_pair_to_fixed(float even, float odd) {
    uint32_t e1 = static_cast<uint32_t>(trunc_to_word(even * 65536.0f));
    uint32_t e2 = static_cast<uint32_t>(trunc_to_word(odd * 65536.0f));
    return {(e1 & 0xFFFF0000u) | ((e2 >> 16) & 0xFFFFu), (e1 << 16) | (e2 & 0xFFFFu)};
}

void fixed_pair_to_float(FixedPair pair, float& even, float& odd) {
    // The halves are joined as unsigned bits and then read as signed, which restores negative
    // values. A float holds 24 significant bits, so 0x01000001 loses its lowest bit in the
    // conversion.
    auto e1 = static_cast<int32_t>((pair.integer_word & 0xFFFF0000u) | (pair.fraction_word >> 16));
    auto e2 = static_cast<int32_t>((pair.integer_word << 16) | (pair.fraction_word & 0xFFFFu));
    constexpr float one_over_65536 = 1.0f / 65536.0f;
    even = static_cast<float>(e1) * one_over_65536;
    odd = static_cast<float>(e2) * one_over_65536;
}

// ---- Game functions -----------------------------------------------------------

namespace {

namespace fm4 = float_matrix4;
// Registers and stack slots carry the bit pattern of a float, not a converted number: 0x3F800000
// is 1.0.
float arg_float(const portrt::RegisterContext* ctx, int n) { return float_from_bits(arg_u32(ctx, n)); }
float stack_float(const uint8_t* rdram, const portrt::RegisterContext* ctx, uint32_t slot) {
    return float_from_bits(stack_arg_u32(rdram, ctx, slot));
}

float get(const uint8_t* rdram, uint32_t m, int r, int c) { return read_f32(rdram, m + fm4::element(r, c)); }
void put(uint8_t* rdram, uint32_t m, int r, int c, float v) { write_f32(rdram, m + fm4::element(r, c), v); }

void scale_all(uint8_t* rdram, uint32_t m, float scale) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) put(rdram, m, r, c, get(rdram, m, r, c) * scale);
}

struct Vec3 {
    float x, y, z;
};

// The parentheses fix the order of the additions. Float addition is not associative, so regrouping
// could change the last bits of a result.
float length_sq(const Vec3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
Vec3 scaled(const Vec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

}  // namespace

// Each row yields two words, and word j of row r goes to the same offset in the integer and
// fraction blocks: row 2, j = 1 covers columns 2 and 3 at byte 20. Writing starts before src is
// fully read, so the two matrices must not overlap.
SKF_GAME_FUNCTION(mtx_float_to_fixed, 0x800B78D0, 0x100) {
    uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    for (int r = 0; r < 4; ++r) {
        for (int j = 0; j < 2; ++j) {
            FixedPair pair = float_pair_to_fixed(get(rdram, src, r, 2 * j), get(rdram, src, r, 2 * j + 1));
            uint32_t word = 4u * (2 * r + j);
            write_u32(rdram, dst + fixed_matrix4::integer_block + word, pair.integer_word);
            write_u32(rdram, dst + fixed_matrix4::fraction_block + word, pair.fraction_word);
        }
    }
}

SKF_GAME_FUNCTION(mtx_identity_float, 0x800B79D0, 0x88) {
    uint32_t m = arg_u32(ctx, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) put(rdram, m, r, c, r == c ? 1.0f : 0.0f);
}

SKF_GAME_FUNCTION(mtx_identity_fixed, 0x800B7A58, 0x30) {
    uint32_t out = arg_u32(ctx, 0);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_identity_float, frame.addr());
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

// Takes the destination first, the reverse of mtx_float_to_fixed. Pair k fills the floats at bytes
// 8k and 8k + 4.
SKF_GAME_FUNCTION(mtx_fixed_to_float, 0x800B7A88, 0xB8) {
    uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    for (int k = 0; k < 8; ++k) {
        FixedPair pair{read_u32(rdram, src + fixed_matrix4::integer_block + 4u * k),
                       read_u32(rdram, src + fixed_matrix4::fraction_block + 4u * k)};
        float even, odd;
        fixed_pair_to_float(pair, even, odd);
        write_f32(rdram, dst + 8u * k, even);
        write_f32(rdram, dst + 8u * k + 4, odd);
    }
}

SKF_GAME_FUNCTION(sin_float, 0x800B7B40, 0x1C0) { set_result_float(ctx, sin_float_value(rdram, arg_f12(ctx))); }

SKF_GAME_FUNCTION(sin_fixed, 0x800B8010, 0x70) {
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(sin_fixed_value(rdram, arg_u32(ctx, 0)))));
}

SKF_GAME_FUNCTION(cos_fixed, 0x800B8080, 0x30) {
    // Cosine is sine a quarter turn ahead. The mask wraps the sum, so 0xF000 becomes 0x3000.
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(sin_fixed_value(rdram, (arg_u32(ctx, 0) + 0x4000) & 0xFFFF))));
}

SKF_GAME_FUNCTION(cos_float, 0x800B81D0, 0x170) { set_result_float(ctx, cos_float_value(rdram, arg_f12(ctx))); }

SKF_GAME_FUNCTION(sqrt_float, 0x800B8340, 0x10) { set_result_float(ctx, std::sqrt(arg_f12(ctx))); }

// The components sit at three separate addresses and are all read before the first write. The
// vector must have a nonzero length, because each component is multiplied by 1 / len.
SKF_GAME_FUNCTION(vec3_normalize_in_place, 0x800BA660, 0x90) {
    uint32_t px = arg_u32(ctx, 0), py = arg_u32(ctx, 1), pz = arg_u32(ctx, 2);
    Vec3 v{read_f32(rdram, px), read_f32(rdram, py), read_f32(rdram, pz)};
    float len = call(rdram, ctx, sqrt_float, length_sq(v)).f0;
    float f = 1.0f / len;
    write_f32(rdram, px, v.x * f);
    write_f32(rdram, py, v.y * f);
    write_f32(rdram, pz, v.z * f);
}

SKF_GAME_FUNCTION(mtx_translate_float, 0x800B9DA0, 0x48) {
    uint32_t m = arg_u32(ctx, 0);
    float x = arg_float(ctx, 1), y = arg_float(ctx, 2), z = arg_float(ctx, 3);
    call(rdram, ctx, mtx_identity_float, m);
    put(rdram, m, 3, 0, x);
    put(rdram, m, 3, 1, y);
    put(rdram, m, 3, 2, z);
}

// The coordinates pass through as raw register words; mtx_translate_float is the one to read them
// as floats.
SKF_GAME_FUNCTION(mtx_translate_fixed, 0x800B9DE8, 0x58) {
    uint32_t out = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), z = arg_u32(ctx, 3);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_translate_float, frame.addr(), x, y, z);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_rotate_euler_float, 0x800B9E40, 0x14C) {
    uint32_t m = arg_u32(ctx, 0);
    // The factor turns the caller's angles into the radians that sin_float and cos_float work in.
    float factor = read_f32(rdram, trig_data::euler_angle_factor);
    float r = arg_float(ctx, 1) * factor, p = arg_float(ctx, 2) * factor, h = arg_float(ctx, 3) * factor;
    call(rdram, ctx, mtx_identity_float, m);
    float sr = call(rdram, ctx, sin_float, r).f0, cr = call(rdram, ctx, cos_float, r).f0;
    float sp = call(rdram, ctx, sin_float, p).f0, cp = call(rdram, ctx, cos_float, p).f0;
    float sh = call(rdram, ctx, sin_float, h).f0, ch = call(rdram, ctx, cos_float, h).f0;
    // For row vectors this is a turn about x by r, then about y by p, then about z by h. With h a
    // quarter turn and the others 0, row 0 is (0, 1, 0), so the point (1, 0, 0) moves to (0, 1,
    // 0).
    put(rdram, m, 0, 0, cp * ch);
    put(rdram, m, 0, 1, cp * sh);
    put(rdram, m, 0, 2, -sp);
    put(rdram, m, 1, 0, (sr * sp) * ch - cr * sh);
    put(rdram, m, 1, 1, (sr * sp) * sh + cr * ch);
    put(rdram, m, 1, 2, sr * cp);
    put(rdram, m, 2, 0, (cr * sp) * ch + sr * sh);
    put(rdram, m, 2, 1, (cr * sp) * sh - sr * ch);
    put(rdram, m, 2, 2, cr * cp);
}

SKF_GAME_FUNCTION(mtx_rotate_euler_fixed, 0x800B9F8C, 0x54) {
    uint32_t out = arg_u32(ctx, 0), r = arg_u32(ctx, 1), p = arg_u32(ctx, 2), h = arg_u32(ctx, 3);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_rotate_euler_float, frame.addr(), r, p, h);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_rotate_axis_float, 0x800BA6F0, 0x1C0) {
    uint32_t m = arg_u32(ctx, 0);
    float angle = arg_float(ctx, 1);
    float dx = arg_float(ctx, 2), dy = arg_float(ctx, 3), dz = stack_float(rdram, ctx, 4);
    // vec3_normalize_in_place works on guest addresses, so the axis goes through guest stack space
    // and is read back once it has unit length.
    GuestFrame frame(ctx, 12);
    uint32_t px = frame.addr(0), py = frame.addr(4), pz = frame.addr(8);
    write_f32(rdram, px, dx);
    write_f32(rdram, py, dy);
    write_f32(rdram, pz, dz);
    call(rdram, ctx, vec3_normalize_in_place, px, py, pz);
    float x = read_f32(rdram, px), y = read_f32(rdram, py), z = read_f32(rdram, pz);
    float a = angle * read_f32(rdram, trig_data::twist_angle_factor);
    float s = call(rdram, ctx, sin_float, a).f0;
    float c = call(rdram, ctx, cos_float, a).f0;
    // h is the length of the axis projected on the xz plane. It is the divisor for rows 0 and 1,
    // so the case h = 0 has to leave before 1 / h; the identity is written earlier so that this
    // exit still delivers a full matrix.
    float h = call(rdram, ctx, sqrt_float, x * x + z * z).f0;
    call(rdram, ctx, mtx_identity_float, m);
    if (h == 0.0f) return;  // straight along y: the identity
    float k = 1.0f / h;
    // Row 2 is the negated unit axis, so the -z direction is carried onto the axis, and the angle
    // twists rows 0 and 1 around it. For axis (0, 0, -1) the rows are (c, s, 0), (-s, c, 0) and
    // (0, 0, 1), a plain turn about z.
    put(rdram, m, 0, 0, ((-z) * c - (s * y) * x) * k);
    put(rdram, m, 1, 0, (s * z - x * (y * c)) * k);
    put(rdram, m, 2, 0, -x);
    put(rdram, m, 3, 0, 0.0f);
    put(rdram, m, 0, 1, s * h);
    put(rdram, m, 1, 1, c * h);
    put(rdram, m, 2, 1, -y);
    put(rdram, m, 3, 1, 0.0f);
    put(rdram, m, 0, 2, (c * x - z * (y * s)) * k);
    put(rdram, m, 1, 2, ((-s) * x - (y * c) * z) * k);
    put(rdram, m, 2, 2, -z);
    put(rdram, m, 3, 2, 0.0f);
    put(rdram, m, 0, 3, 0.0f);
    put(rdram, m, 1, 3, 0.0f);
    put(rdram, m, 2, 3, 0.0f);
    put(rdram, m, 3, 3, 1.0f);
}

SKF_GAME_FUNCTION(mtx_rotate_axis_fixed, 0x800BA8B0, 0x50) {
    uint32_t out = arg_u32(ctx, 0), angle = arg_u32(ctx, 1), x = arg_u32(ctx, 2), y = arg_u32(ctx, 3);
    uint32_t z = stack_arg_u32(rdram, ctx, 4);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_rotate_axis_float, frame.addr(), angle, x, y, z);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

namespace {

struct ViewAxes {
    Vec3 right, up, look;
};

// The viewing matrix shared by both look-at builders; returns its axes.
ViewAxes build_look_at(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t m, const Vec3& eye, const Vec3& target,
                       const Vec3& up) {
    auto unit_factor = [&](const Vec3& v, double numerator) {
        float len = call(rdram, ctx, sqrt_float, length_sq(v)).f0;
        return static_cast<float>(numerator / static_cast<double>(len));
    };
    call(rdram, ctx, mtx_identity_float, m);
    Vec3 l{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    // The numerator -1 makes l point from the target back to the eye, so the view looks down -z.
    // Eye and target must differ, or the length is 0.
    l = scaled(l, unit_factor(l, -1.0));
    // r is up x l and u is l x r, in that order, which gives a right-handed set. up must not be
    // parallel to the view line, because the cross product would then have no length to divide by.
    Vec3 r{up.y * l.z - up.z * l.y, up.z * l.x - up.x * l.z, up.x * l.y - up.y * l.x};
    r = scaled(r, unit_factor(r, 1.0));
    Vec3 u{l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x};
    u = scaled(u, unit_factor(u, 1.0));
    // The axes go into the columns, so multiplying a row vector takes its dot product with each
    // axis.
    const float rows[3][3] = {{r.x, u.x, l.x}, {r.y, u.y, l.y}, {r.z, u.z, l.z}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) put(rdram, m, i, j, rows[i][j]);
        put(rdram, m, i, 3, 0.0f);
    }
    // These dot products move the eye to the origin. With eye (0, 0, 5), target at the origin and
    // up (0, 1, 0), the axes are x, y and z, and element 3, 2 is -5, so the target lies five units
    // ahead on -z.
    put(rdram, m, 3, 0, -dot(eye, r));
    put(rdram, m, 3, 1, -dot(eye, u));
    put(rdram, m, 3, 2, -dot(eye, l));
    put(rdram, m, 3, 3, 1.0f);
    return {r, u, l};
}

Vec3 stack_vec3(const uint8_t* rdram, const portrt::RegisterContext* ctx, uint32_t slot) {
    return {stack_float(rdram, ctx, slot), stack_float(rdram, ctx, slot + 1), stack_float(rdram, ctx, slot + 2)};
}

uint8_t direction_byte(float v) {
    // 1.0 would scale to 128, which a signed byte cannot hold, so the top is capped at 127. -1.0
    // gives -128, stored as 0x80, and fits.
    float scaled_v = v * 128.0f;
    if (scaled_v > 127.0f) scaled_v = 127.0f;
    return static_cast<uint8_t>(trunc_to_word(scaled_v));
}

void write_light_entry(uint8_t* rdram, uint32_t entry, uint8_t green, const Vec3& dir) {
    namespace la = look_at_record;
    // The colour is written twice, to the entry's two colour fields, with green as its sole
    // variable byte. The direction takes three bytes and nothing after them is written.
    for (uint32_t part : {la::colour, la::colour_copy}) {
        portrt::write_u8(rdram, entry + part + 0, 0);
        portrt::write_u8(rdram, entry + part + 1, green);
        portrt::write_u8(rdram, entry + part + 2, 0);
        portrt::write_u8(rdram, entry + part + 3, 0);
    }
    portrt::write_u8(rdram, entry + la::direction + 0, direction_byte(dir.x));
    portrt::write_u8(rdram, entry + la::direction + 1, direction_byte(dir.y));
    portrt::write_u8(rdram, entry + la::direction + 2, direction_byte(dir.z));
}

}  // namespace

SKF_GAME_FUNCTION(mtx_look_at_float, 0x800B9FE0, 0x2B8) {
    uint32_t m = arg_u32(ctx, 0);
    Vec3 eye{arg_float(ctx, 1), arg_float(ctx, 2), arg_float(ctx, 3)};
    Vec3 target = stack_vec3(rdram, ctx, 4), up = stack_vec3(rdram, ctx, 7);
    build_look_at(rdram, ctx, m, eye, target, up);
}

SKF_GAME_FUNCTION(mtx_look_at_fixed, 0x800BA298, 0x78) {
    uint32_t out = arg_u32(ctx, 0), a1 = arg_u32(ctx, 1), a2 = arg_u32(ctx, 2), a3 = arg_u32(ctx, 3);
    uint32_t s[6];
    // Three registers hold the eye, so the target and up fill the six stack slots 4 to 9,
    // forwarded in the same order.
    for (uint32_t i = 0; i < 6; ++i) s[i] = stack_arg_u32(rdram, ctx, 4 + i);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_look_at_float, frame.addr(), a1, a2, a3, s[0], s[1], s[2], s[3], s[4], s[5]);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_look_at_alt_float, 0x800BA900, 0x40C) {
    uint32_t m = arg_u32(ctx, 0), record = arg_u32(ctx, 1);
    // The record address takes a register, so the eye's z moves to stack slot 4 and the target and
    // up start one slot later than in mtx_look_at_float.
    Vec3 eye{arg_float(ctx, 2), arg_float(ctx, 3), stack_float(rdram, ctx, 4)};
    Vec3 target = stack_vec3(rdram, ctx, 5), up = stack_vec3(rdram, ctx, 8);
    ViewAxes axes = build_look_at(rdram, ctx, m, eye, target, up);
    // The right axis fills the first entry and the up axis the second; the look axis goes into the
    // matrix alone.
    write_light_entry(rdram, record, 0x00, axes.right);
    write_light_entry(rdram, record + look_at_record::entry_size, 0x80, axes.up);
}

SKF_GAME_FUNCTION(mtx_look_at_alt_fixed, 0x800BAD0C, 0x228) {
    uint32_t out = arg_u32(ctx, 0), a1 = arg_u32(ctx, 1), a2 = arg_u32(ctx, 2), a3 = arg_u32(ctx, 3);
    uint32_t s[7];
    for (uint32_t i = 0; i < 7; ++i) s[i] = stack_arg_u32(rdram, ctx, 4 + i);
    GuestFrame frame(ctx, fm4::size);
    // a1 is the record address, passed straight through, so the float builder writes the caller's
    // entries directly and just the matrix needs the temporary.
    call(rdram, ctx, mtx_look_at_alt_float, frame.addr(), a1, a2, a3, s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_perspective_float, 0x800BA310, 0x230) {
    uint32_t m = arg_u32(ctx, 0), norm_out = arg_u32(ctx, 1);
    float fovy = arg_float(ctx, 2), aspect = arg_float(ctx, 3);
    float near = stack_float(rdram, ctx, 4), far = stack_float(rdram, ctx, 5), scale = stack_float(rdram, ctx, 6);
    call(rdram, ctx, mtx_identity_float, m);
    float f = static_cast<float>(static_cast<double>(fovy) * portrt::read_f64(rdram, trig_data::fov_to_radians));
    float half = f / 2.0f;
    float c = call(rdram, ctx, cos_float, half).f0;
    // The cotangent of half the view angle scales y, and dividing it by the aspect ratio scales x.
    float cot = c / call(rdram, ctx, sin_float, half).f0;
    put(rdram, m, 0, 0, cot / aspect);
    put(rdram, m, 1, 1, cot);
    put(rdram, m, 2, 2, (near + far) / (near - far));
    // Makes w equal to -z. With the two depth terms, z = -near ends at -1 and z = -far at +1 after
    // the divide by w.
    put(rdram, m, 2, 3, -1.0f);
    put(rdram, m, 3, 2, ((2.0f * near) * far) / (near - far));
    put(rdram, m, 3, 3, 0.0f);
    // Scales w along with x, y and z, so the quotients after the divide stay the same.
    scale_all(rdram, m, scale);
    if (norm_out == 0) return;
    float sum = near + far;
    uint32_t norm;
    // At a sum of 2 the quotient would be 65536, one more than 16 bits hold, hence the fixed
    // 0xFFFF. Near 10 and far 1000 give 131072 / 1010, cut to 129. Sums above 131072 would give 0
    // and are raised to 1.
    if (static_cast<double>(sum) <= 2.0) {
        norm = 0xFFFF;
    } else {
        norm = static_cast<uint32_t>(trunc_to_word(131072.0 / static_cast<double>(sum))) & 0xFFFF;
        if (norm == 0) norm = 1;
    }
    portrt::write_u16(rdram, norm_out, static_cast<uint16_t>(norm));
}

SKF_GAME_FUNCTION(mtx_perspective_fixed, 0x800BA540, 0x60) {
    uint32_t out = arg_u32(ctx, 0), a1 = arg_u32(ctx, 1), a2 = arg_u32(ctx, 2), a3 = arg_u32(ctx, 3);
    uint32_t s4 = stack_arg_u32(rdram, ctx, 4), s5 = stack_arg_u32(rdram, ctx, 5), s6 = stack_arg_u32(rdram, ctx, 6);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_perspective_float, frame.addr(), a1, a2, a3, s4, s5, s6);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_ortho_float, 0x800BB310, 0x154) {
    uint32_t m = arg_u32(ctx, 0);
    float left = arg_float(ctx, 1), right = arg_float(ctx, 2), bottom = arg_float(ctx, 3);
    float top = stack_float(rdram, ctx, 4), near = stack_float(rdram, ctx, 5), far = stack_float(rdram, ctx, 6);
    float scale = stack_float(rdram, ctx, 7);
    call(rdram, ctx, mtx_identity_float, m);
    // Maps each range onto -1 to 1, with -near and -far as the depth ends. Left 0 and right 320
    // give a factor of 0.00625 and an offset of -1, so x = 320 ends at 1. Opposite bounds must
    // differ.
    put(rdram, m, 0, 0, 2.0f / (right - left));
    put(rdram, m, 1, 1, 2.0f / (top - bottom));
    put(rdram, m, 2, 2, -2.0f / (far - near));
    put(rdram, m, 3, 0, -(left + right) / (right - left));
    put(rdram, m, 3, 1, -(top + bottom) / (top - bottom));
    put(rdram, m, 3, 2, -(far + near) / (far - near));
    put(rdram, m, 3, 3, 1.0f);
    scale_all(rdram, m, scale);
}

SKF_GAME_FUNCTION(mtx_ortho_fixed, 0x800BB464, 0x6C) {
    uint32_t out = arg_u32(ctx, 0), a1 = arg_u32(ctx, 1), a2 = arg_u32(ctx, 2), a3 = arg_u32(ctx, 3);
    uint32_t s[4];
    for (uint32_t i = 0; i < 4; ++i) s[i] = stack_arg_u32(rdram, ctx, 4 + i);
    GuestFrame frame(ctx, fm4::size);
    call(rdram, ctx, mtx_ortho_float, frame.addr(), a1, a2, a3, s[0], s[1], s[2], s[3]);
    call(rdram, ctx, mtx_float_to_fixed, frame.addr(), out);
}

SKF_GAME_FUNCTION(mtx_concat_float, 0x800C19B0, 0x1A0) {
    uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), res = arg_u32(ctx, 2);
    GuestFrame frame(ctx, fm4::size);
    // The product is built in a temporary and copied at the end, so res may be the same matrix as
    // a or b.
    uint32_t temp = frame.addr();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum = sum + get(rdram, a, i, k) * get(rdram, b, k, j);
            put(rdram, temp, i, j, sum);
        }
    }
    for (uint32_t off = 0; off < fm4::size; off += 4) write_u32(rdram, res + off, read_u32(rdram, temp + off));
}

SKF_GAME_FUNCTION(mtx_concat_fixed, 0x800BA600, 0x60) {
    uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1), res = arg_u32(ctx, 2);
    GuestFrame frame(ctx, 3 * fm4::size);
    // One frame holds three matrices side by side: both converted inputs and the product. Both
    // inputs are read before res is written, so res may overlap them.
    uint32_t fa = frame.addr(0), fb = frame.addr(fm4::size), fres = frame.addr(2 * fm4::size);
    call(rdram, ctx, mtx_fixed_to_float, fa, a);
    call(rdram, ctx, mtx_fixed_to_float, fb, b);
    call(rdram, ctx, mtx_concat_float, fa, fb, fres);
    call(rdram, ctx, mtx_float_to_fixed, fres, res);
}

SKF_GAME_FUNCTION(mtx_transform_point_float, 0x800C1910, 0xA0) {
    uint32_t m = arg_u32(ctx, 0);
    float x = arg_float(ctx, 1), y = arg_float(ctx, 2), z = arg_float(ctx, 3);
    for (int j = 0; j < 3; ++j) {
        // Uses columns 0 to 2 with an implied w of 1; there is no divide, so column 3 has no
        // effect. The outputs go to the addresses in stack slots 4 to 6, and must not lie inside
        // m, which is still being read for later columns.
        float o = ((x * get(rdram, m, 0, j) + y * get(rdram, m, 1, j)) + z * get(rdram, m, 2, j)) + get(rdram, m, 3, j);
        write_f32(rdram, stack_arg_u32(rdram, ctx, 4 + j), o);
    }
}

SKF_GAME_FUNCTION(mtx_transform_point_fixed, 0x800BA5A0, 0x60) {
    uint32_t fixed = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), z = arg_u32(ctx, 3);
    uint32_t ox = stack_arg_u32(rdram, ctx, 4), oy = stack_arg_u32(rdram, ctx, 5), oz = stack_arg_u32(rdram, ctx, 6);
    GuestFrame frame(ctx, fm4::size);
    // The matrix is converted to float first; the coordinates and the output addresses are then
    // forwarded unchanged, so the results are floats, not fixed-point.
    call(rdram, ctx, mtx_fixed_to_float, frame.addr(), fixed);
    call(rdram, ctx, mtx_transform_point_float, frame.addr(), x, y, z, ox, oy, oz);
}

}  // namespace game
