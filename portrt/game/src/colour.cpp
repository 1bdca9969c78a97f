// Colour routines: an HSL-style model with jittered hue weights, the
// conversion back from RGBA, a blend and a float-to-byte conversion.

#include "game/colour.hpp"

#include <cmath>
#include <cstdint>

#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "game/random.hpp"

namespace game {

namespace {
namespace colour_data {
// Scales the random number that hue_weight adds to the hue distance; 0 would remove the jitter.
inline constexpr uint32_t hue_jitter = 0x800E12E0;     // double
// Below this difference between the largest and smallest channel a colour counts as grey.
inline constexpr uint32_t min_hue_spread = 0x800E12E8; // double
}  // namespace colour_data

// Colour records: four floats.
namespace rgba {
inline constexpr uint32_t r = 0x0, g = 0x4, b = 0x8, a = 0xC;
}
namespace hsl {
// Lightness comes before saturation in the record, so the order is h, l, s and not h, s, l.
inline constexpr uint32_t h = 0x0, l = 0x4, s = 0x8, a = 0xC;
}

// Maps 0 to -1, 2^29 to 0 and 2^30 to 1. The result stays within that range only if the input is
// at most 2^30.
float signed_unit_from(uint32_t r) {
    float u = static_cast<float>(static_cast<int32_t>(r)) / 1073741824.0f;
    double centred = static_cast<double>(u) - 0.5;
    return static_cast<float>(centred + centred);
}

// The weight is flat at 1 up to a distance of 0.5 and falls in a straight line to 0 at 1. A
// distance of 0.75 gives t = 0.25 and a weight of 0.5.
float hue_weight(double jitter, float n, float d) {
    float y = static_cast<float>(jitter * static_cast<double>(n) + static_cast<double>(d));
    y = std::fabs(y);
    if (y > 1.0f) return 0.0f;
    if (y < 0.5f) return 1.0f;
    float t = static_cast<float>(static_cast<double>(y) - 0.5);
    return static_cast<float>(1.0 - (static_cast<double>(t) + static_cast<double>(t)));
}

uint32_t unit_float_to_byte_value(float v) {
    if (static_cast<double>(v) > 1.0) v = 1.0f;
    if (static_cast<double>(v) < 0.0) v = 0.0f;
    // 1.0 has exponent 127, which would make the shift at the end negative, so it is answered
    // here.
    if (v == 1.0f) return 255;
    uint32_t bits = float_bits(v);
    // Values below 2^-8 give 0. This also keeps the final shift at 7 or less.
    if ((bits & 0x7F800000u) < 0x3B800000u) return 0;
    uint32_t exponent = (bits >> 23) & 0xFF;
    if (exponent > 126) return 0;  // NaN, which the clamps let through
    // 2^-8 <= v < 1: the top eight significand bits scaled to 1/256 steps, floor(v * 256).
    uint32_t top8 = ((bits | 0x00800000u) >> 16) & 0xFF;
    // For 0.5 the exponent is 126 and top8 is 128, so the result is 128; for 0.25 the exponent is
    // 125 and 128 is shifted once to 64.
    return top8 >> (126 - exponent);
}
float widen_add(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

// Reduces 3h into [0, 3] by steps of 3, as the game's two loops do. A value so
// large (or infinite) that a step no longer changes it would keep those loops
// turning for ever; it is reduced by the remainder instead.
float reduce_hue(float h3) {
    // Exactly 3 is left alone. A value of 4.5 becomes 1.5, and -0.75 becomes 2.25 in the second
    // loop.
    while (static_cast<double>(h3) > 3.0) {
        float next = widen_add(h3, -3.0);
        if (next == h3) return static_cast<float>(std::fmod(static_cast<double>(h3), 3.0));
        h3 = next;
    }
    while (static_cast<double>(h3) < 0.0) {
        float next = widen_add(h3, 3.0);
        if (next == h3) {
            double r = std::fmod(static_cast<double>(h3), 3.0);
            // fmod keeps the sign of its first operand, so a negative remainder is lifted by 3
            // into the range.
            return static_cast<float>(r < 0.0 ? r + 3.0 : r);
        }
        h3 = next;
    }
    return h3;
}

}  // namespace

SKF_GAME_FUNCTION(unit_float_to_byte, 0x800B0E50, 0xB8) { set_result(ctx, unit_float_to_byte_value(arg_f12(ctx))); }

SKF_GAME_FUNCTION(rand_signed_unit, 0x800B10C0, 0x4C) {
    set_result_float(ctx, signed_unit_from(call(rdram, ctx, rand_quadratic_next).v0));
}

SKF_GAME_FUNCTION(hue_channel_weight, 0x800B110C, 0xB8) {
    float d = arg_f12(ctx);
    // Each call draws a new random number, so equal hues can give different weights. The distance
    // is read first, because the nested call uses the same register context.
    float n = call(rdram, ctx, rand_signed_unit).f0;
    set_result_float(ctx, hue_weight(read_f64(rdram, colour_data::hue_jitter), n, d));
}

SKF_GAME_FUNCTION(color_from_hsl, 0x800B11C4, 0x1E4) {
    uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    float h = read_f32(rdram, src + hsl::h), l = read_f32(rdram, src + hsl::l), s = read_f32(rdram, src + hsl::s);
    float big_h = reduce_hue(static_cast<float>(3.0 * static_cast<double>(h)));
    // Without jitter, red peaks at both 0 and 3, where the hue circle closes, green at 1 and blue
    // at 2. A hue of 1/6 gives 0.5, where red and green both weigh 1: yellow. The four calls stay
    // separate statements because their order decides which random number each weight gets.
    float w0 = call(rdram, ctx, hue_channel_weight, big_h).f0;
    float w1 = call(rdram, ctx, hue_channel_weight, widen_add(big_h, -3.0)).f0;
    float w2 = call(rdram, ctx, hue_channel_weight, widen_add(big_h, -1.0)).f0;
    float w3 = call(rdram, ctx, hue_channel_weight, widen_add(big_h, -2.0)).f0;
    float wr = w1 + w0;
    float r, g, b;
    if (l <= 0.5f) {
        // The strongest channel reaches 2 * s * l: with l = 0.25 and s = 1 that is 0.5.
        float c = static_cast<float>((static_cast<double>(s) + static_cast<double>(s)) * static_cast<double>(l));
        r = wr * c;
        g = w2 * c;
        b = w3 * c;
    } else {
        double above = static_cast<double>(l) - 0.5;
        // In the upper half m is the floor under all channels. With l = 0.75 and s = 1, both m and
        // c are 0.5, so channels run from 0.5 to 1.
        float m = static_cast<float>(above + above);
        float c = static_cast<float>((1.0 - static_cast<double>(m)) * static_cast<double>(s));
        r = wr * c + m;
        g = w2 * c + m;
        b = m + w3 * c;
    }
    write_f32(rdram, dst + rgba::r, r);
    write_f32(rdram, dst + rgba::g, g);
    write_f32(rdram, dst + rgba::b, b);
    write_f32(rdram, dst + rgba::a, read_f32(rdram, src + hsl::a));
}

SKF_GAME_FUNCTION(color_to_hsl, 0x800B13A8, 0x330) {
    uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    constexpr uint32_t channels[3] = {rgba::r, rgba::g, rgba::b};
    // The clamped values are written back, so the caller's source record changes too.
    for (uint32_t off : channels)
        if (static_cast<double>(read_f32(rdram, src + off)) > 1.0) write_f32(rdram, src + off, 1.0f);
    for (uint32_t off : channels)
        if (static_cast<double>(read_f32(rdram, src + off)) < 0.0) write_f32(rdram, src + off, 0.0f);
    float v[3] = {read_f32(rdram, src + rgba::r), read_f32(rdram, src + rgba::g), read_f32(rdram, src + rgba::b)};
    float max = 0.0f, min = 1.0f;
    int channel = 0;
    for (int i = 0; i < 3; ++i) {
        // The strict comparison keeps the first of equal channels, and black leaves channel at 0.
        if (v[i] > max) {
            max = v[i];
            channel = i;
        }
        if (v[i] < min) min = v[i];
    }
    float l = static_cast<float>(static_cast<double>(max + min) * 0.5);
    write_f32(rdram, dst + hsl::l, l);
    float spread = max - min;
    // Near-grey colours get hue and saturation 0 instead of a division by a tiny spread.
    if (read_f64(rdram, colour_data::min_hue_spread) > static_cast<double>(spread)) {
        write_f32(rdram, dst + hsl::s, 0.0f);
        write_f32(rdram, dst + hsl::h, 0.0f);
    } else {
        float s;
        if (l <= 0.5f) {
            s = spread / (max + min);
        } else {
            s = static_cast<float>(static_cast<double>(spread) /
                                   ((static_cast<double>(max) + 2.0) + static_cast<double>(min)));
        }
        write_f32(rdram, dst + hsl::s, s);
        float hue;
        // Hue is counted in sixths from the largest channel. For (0.2, 0.6, 0.4) green leads with
        // a spread of 0.4, so 0.5 + 2 = 2.5, and h is about 0.417.
        switch (channel) {
            case 0: hue = (v[1] - v[2]) / spread; break;
            case 1: hue = widen_add((v[2] - v[0]) / spread, 2.0); break;
            default: hue = widen_add((v[0] - v[1]) / spread, 4.0); break;
        }
        float h = static_cast<float>(static_cast<double>(hue) / 6.0);
        // Red leading with more blue than green gives a negative hue: (1, 0, 0.5) yields about
        // -0.083, which wraps to 0.917.
        if (h < 0.0f) h = widen_add(h, 1.0);
        write_f32(rdram, dst + hsl::h, h);
    }
    write_f32(rdram, dst + hsl::a, read_f32(rdram, src + rgba::a));
}

SKF_GAME_FUNCTION(color_lerp, 0x800B16D8, 0x98) {
    uint32_t out = arg_u32(ctx, 0), a = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    float t = float_from_bits(arg_u32(ctx, 3));
    float u = static_cast<float>(1.0 - static_cast<double>(t));
    // t = 0 gives a and t = 1 gives b; t is not clamped. Each component is read before it is
    // written, so out may be the same record as a or b.
    for (uint32_t i = 0; i < 4; ++i) write_f32(rdram, out + 4 * i, read_f32(rdram, b + 4 * i) * t + read_f32(rdram, a + 4 * i) * u);
}

}  // namespace game
