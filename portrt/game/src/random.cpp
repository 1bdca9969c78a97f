// Random generators, the scrambling hash, the run-time Q14 sine table and the
// small geometry and motion utilities that sit beside them.

#include "game/random.hpp"

#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "hostos/timers.hpp"

namespace game {

namespace {

namespace rs = random_state;
// The generator functions keep their state in guest memory, take arguments from ctx and put
// results back there. The range and fraction functions draw through the matching next function, so
// a draw advances the stored state by one step. rand_next and its callers work on stream 0, the
// same words that the stream functions reach with index 0. The bit-mixing and quadratic generators
// have a state word each, which seeding from the clock leaves alone. sin_table_build has to fill
// the table before either lookup is used; the rectangle, point and motion functions at the end are
// independent of all this.
inline constexpr uint32_t fraction_modulus = 100001;

uint32_t stream_state(uint32_t stream) { return rs::lcg_state + 4 * stream; }
uint32_t stream_last(uint32_t stream) { return rs::lcg_last_value + 4 * stream; }

uint32_t step_stream(uint8_t* rdram, uint32_t stream) {
    uint32_t s = lcg_step(read_u32(rdram, stream_state(stream)));
    write_u32(rdram, stream_state(stream), s);
    return s;
}

void seed_stream(uint8_t* rdram, uint32_t stream, uint32_t t) {
    write_u32(rdram, stream_state(stream), t);
    // The division is an integer one, done before the conversion: a clock value of 250000 stores
    // 2.0.
    write_f32(rdram, stream_last(stream), static_cast<float>(t / fraction_modulus));
}

// lo + (draw mod span) over [lo, hi] (bounds in either order). A span of 2^32
// (the whole range) wraps to 0, so the draw itself is the offset there.
uint32_t range_from_draw(uint32_t lo, uint32_t hi, uint32_t draw) {
    // Callers put the bounds in order first. Unsigned arithmetic handles negative bounds: for -3
    // to 3 the span is 7, and a draw of 10 gives offset 3, hence 0.
    uint32_t span = hi - lo + 1;
    return lo + (span == 0 ? draw : draw % span);
}

// A fraction of 0 gives lo, and 1 gives hi up to float rounding.
float float_range_from(float lo, float hi, float fraction) { return (hi - lo) * fraction + lo; }

// The 64-bit time comes back in v0 and v1, and v1 is the low word.
uint32_t low_time(uint8_t* rdram, portrt::RegisterContext* ctx) { return call(rdram, ctx, hostos::get_time_portrt).v1; }

float arg_float(const portrt::RegisterContext* ctx, int n) { return float_from_bits(arg_u32(ctx, n)); }

}  // namespace

SKF_GAME_FUNCTION(rand_seed_from_time, 0x800A3550, 0x5C) { seed_stream(rdram, 0, low_time(rdram, ctx)); }

SKF_GAME_FUNCTION(rand_seed_all_from_time, 0x800A3758, 0x98) {
    // One clock reading serves every stream, so they all start from the same state and give equal
    // sequences until they are drawn from unevenly.
    uint32_t t = low_time(rdram, ctx);
    for (uint32_t s = 0; s < rs::lcg_streams; ++s) seed_stream(rdram, s, t);
}

SKF_GAME_FUNCTION(rand_next, 0x800A35AC, 0x40) { set_result(ctx, step_stream(rdram, 0)); }

SKF_GAME_FUNCTION(rand_range, 0x800A35EC, 0x6C) {
    int32_t lo = arg_s32(ctx, 0), hi = arg_s32(ctx, 1);
    // Equal bounds return without a draw, so the stream does not advance.
    if (lo == hi) return set_result(ctx, static_cast<uint32_t>(lo));
    // The swap compares signed values; as unsigned words a negative bound would count as the
    // larger one.
    if (hi < lo) std::swap(lo, hi);
    uint32_t draw = call(rdram, ctx, rand_next).v0;
    set_result(ctx, range_from_draw(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), draw));
}

SKF_GAME_FUNCTION(rand_symmetric, 0x800A3658, 0x34) {
    // The halving truncates toward zero: 7 gives the range -3 to 3, while 1 gives 0 to 0 and so
    // uses no draw.
    int32_t h = arg_s32(ctx, 0) / 2;
    set_result(ctx, call(rdram, ctx, rand_range, -h, h).v0);
}

SKF_GAME_FUNCTION(rand_fraction, 0x800A368C, 0x64) {
    uint32_t draw = call(rdram, ctx, rand_next).v0;
    // The remainder lies in 0 to 100000, so the signed cast cannot turn it negative.
    float f = static_cast<float>(static_cast<int32_t>(draw % fraction_modulus)) /
              read_f32(rdram, random_data::fraction_divisor);
    write_f32(rdram, stream_last(0), f);
    set_result_float(ctx, f);
}

SKF_GAME_FUNCTION(rand_float_range, 0x800A36F0, 0x68) {
    float lo = arg_f12(ctx), hi = arg_f14(ctx);
    if (lo == hi) return set_result_float(ctx, lo);
    if (lo > hi) std::swap(lo, hi);
    float f = call(rdram, ctx, rand_fraction).f0;
    set_result_float(ctx, float_range_from(lo, hi, f));
}

SKF_GAME_FUNCTION(rand_stream_next, 0x800A37F0, 0x50) { set_result(ctx, step_stream(rdram, arg_u32(ctx, 0) & 0xFF)); }

SKF_GAME_FUNCTION(rand_stream_range, 0x800A3840, 0x78) {
    // The index goes on unmasked because rand_stream_next keeps only its low byte.
    uint32_t stream = arg_u32(ctx, 0);
    int32_t lo = arg_s32(ctx, 1), hi = arg_s32(ctx, 2);
    if (lo == hi) return set_result(ctx, static_cast<uint32_t>(lo));
    if (hi < lo) std::swap(lo, hi);
    uint32_t draw = call(rdram, ctx, rand_stream_next, stream).v0;
    set_result(ctx, range_from_draw(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), draw));
}

SKF_GAME_FUNCTION(rand_stream_fraction, 0x800A38B8, 0x70) {
    // Masked here as well, since the index also selects the last-value word written below.
    uint32_t stream = arg_u32(ctx, 0) & 0xFF;
    uint32_t draw = call(rdram, ctx, rand_stream_next, stream).v0;
    float f = static_cast<float>(static_cast<int32_t>(draw % fraction_modulus)) /
              read_f32(rdram, random_data::stream_fraction_divisor);
    write_f32(rdram, stream_last(stream), f);
    set_result_float(ctx, f);
}

SKF_GAME_FUNCTION(rand_stream_float_range, 0x800A3928, 0x88) {
    uint32_t stream = arg_u32(ctx, 0);
    // With an integer first argument, the MIPS calling convention passes these floats in integer
    // registers, so their bits are reinterpreted, not converted.
    float lo = arg_float(ctx, 1), hi = arg_float(ctx, 2);
    if (lo == hi) return set_result_float(ctx, lo);
    if (lo > hi) std::swap(lo, hi);
    float f = call(rdram, ctx, rand_stream_fraction, stream).f0;
    set_result_float(ctx, float_range_from(lo, hi, f));
}

SKF_GAME_FUNCTION(rand_bits32, 0x80060814, 0x7C) {
    // The result is also the next state, so handing it to rand_bits32_seed resumes the sequence
    // from that point.
    uint32_t r = bit_mix(read_u32(rdram, rs::bit_state) + 1);
    write_u32(rdram, rs::bit_state, r);
    set_result(ctx, r);
}

SKF_GAME_FUNCTION(rand_bits32_seed, 0x80060890, 0xC) { write_u32(rdram, rs::bit_state, arg_u32(ctx, 0)); }

SKF_GAME_FUNCTION(scramble_bits32, 0x8006089C, 0x58) { set_result(ctx, scramble_bits32_value(arg_u32(ctx, 0))); }

SKF_GAME_FUNCTION(rand_quadratic_next, 0x800BB4D0, 0xB0) {
    uint32_t r = quadratic_step(read_u32(rdram, rs::quadratic_seed));
    write_u32(rdram, rs::quadratic_seed, r);
    set_result(ctx, r);
}

SKF_GAME_FUNCTION(sin_table_build, 0x8006093C, 0xC4) {
    float k = read_f32(rdram, random_data::sine_angle_numerator);
    for (uint32_t i = 0; i < rs::sine_table_entries; ++i) {
        float a = (k * static_cast<float>(i)) / 512.0f;
        float v = call(rdram, ctx, sin_float, a).f0 * 16384.0f;
        // Sine 1.0 is stored as 0x4000 and -1.0 as 0xC000, which the lookups sign-extend on
        // reading.
        write_u16(rdram, rs::sine_table + 2 * i, static_cast<uint16_t>(trunc_to_word(v)));
    }
}

SKF_GAME_FUNCTION(sin_table_lookup, 0x800608F4, 0x20) {
    // A full turn is 0x10000 and the top ten bits choose the entry: 0x4000 gives index 256, and
    // the highest index is 1023.
    uint32_t index = (arg_u32(ctx, 0) & 0xFFFF) >> 6;
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, rs::sine_table + 2 * index))));
}

SKF_GAME_FUNCTION(cos_table_lookup, 0x80060914, 0x28) {
    // Cosine is sine a quarter turn ahead. Masking after the addition wraps the angle, so 0xC000
    // reads entry 0.
    uint32_t index = ((arg_u32(ctx, 0) + 0x4000) & 0xFFFF) >> 6;
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, rs::sine_table + 2 * index))));
}

// Rectangle record: four s16 {x0, y0, x1, y1}, corners inclusive.
namespace {
namespace rect {
inline constexpr uint32_t x0 = 0x0, y0 = 0x2, x1 = 0x4, y1 = 0x6;
}
// Motion record: three floats.
namespace motion {
inline constexpr uint32_t position = 0x0, velocity = 0x4, target = 0x8;
}
}  // namespace

SKF_GAME_FUNCTION(rect_set_point, 0x8006073C, 0x34) {
    uint32_t r = arg_u32(ctx, 0);
    auto x = static_cast<uint16_t>(arg_u32(ctx, 1)), y = static_cast<uint16_t>(arg_u32(ctx, 2));
    write_u16(rdram, r + rect::x0, x);
    write_u16(rdram, r + rect::y0, y);
    write_u16(rdram, r + rect::x1, x);
    write_u16(rdram, r + rect::y1, y);
}

SKF_GAME_FUNCTION(rect_area, 0x80060704, 0x38) {
    uint32_t r = arg_u32(ctx, 0);
    // Inclusive corners need the added 1: x0 = 2 and x1 = 5 are 4 wide, and a rectangle from
    // rect_set_point has area 1.
    uint32_t w = static_cast<uint32_t>(read_s16(rdram, r + rect::x1)) - static_cast<uint32_t>(read_s16(rdram, r + rect::x0)) + 1;
    uint32_t h = static_cast<uint32_t>(read_s16(rdram, r + rect::y1)) - static_cast<uint32_t>(read_s16(rdram, r + rect::y0)) + 1;
    set_result(ctx, w * h);
}

SKF_GAME_FUNCTION(point_rotate_quarter, 0x80060680, 0x84) {
    uint32_t quarter = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    auto x = static_cast<uint16_t>(arg_u32(ctx, 2)), y = static_cast<uint16_t>(arg_u32(ctx, 3));
    auto neg = [](uint16_t v) { return static_cast<uint16_t>(0u - v); };
    uint16_t first, second;
    // Quarter 1 turns (3, 1) into (-1, 3). The number is not reduced modulo 4, so any other value
    // leaves the output unwritten.
    switch (quarter) {
        case 0: first = x, second = y; break;
        case 1: first = neg(y), second = x; break;
        case 2: first = neg(x), second = neg(y); break;
        case 3: first = y, second = neg(x); break;
        default: return;
    }
    write_u16(rdram, out, first);
    write_u16(rdram, out + 2, second);
}

SKF_GAME_FUNCTION(motion_step_to_target, 0x80060770, 0xA4) {
    uint32_t m = arg_u32(ctx, 0);
    float step = arg_float(ctx, 1);
    float velocity = read_f32(rdram, m + motion::velocity);
    float position = read_f32(rdram, m + motion::position) + step * velocity;
    write_f32(rdram, m + motion::position, position);
    float target = read_f32(rdram, m + motion::target);
    // The velocity's sign tells which side counts as past the target. From 9 with velocity 2, step
    // 1 and target 10, the position reaches 11, is set back to 10, and the motion stops with
    // result 0. Landing exactly on the target does not count as passing it.
    if ((velocity < 0.0f && position < target) || (velocity > 0.0f && position > target)) {
        write_f32(rdram, m + motion::position, target);
        write_f32(rdram, m + motion::velocity, 0.0f);
        return set_result(ctx, 0);
    }
    set_result(ctx, 1);
}

// Calls one of the game's empty functions; nothing to do.
SKF_GAME_FUNCTION(func_80060654, 0x80060654, 0x2C) {}

}  // namespace game
