#include "portrt/execution.hpp"

#include <cfenv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace portrt {

namespace {
constexpr int rounding_table[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

// Fixed-rounding conversions compute their rounding explicitly instead of
// switching the host mode around a mode-dependent call: the compiler may move
// such a call across the mode switch, and the explicit form needs no switch.

template <typename T>
T round_half_even(T v) {
    T lower = std::floor(v);
    // Exact except for small negative values, where any rounding still
    // leaves the tie test with the right answer.
    T diff = v - lower;
    if (diff > T(0.5)) return lower + 1;
    if (diff < T(0.5)) return lower;
    return std::fmod(lower, T(2)) == 0 ? lower : lower + 1;
}

// Values outside the int32 range (and NaN) give the host's invalid-conversion
// result instead of undefined behaviour.
template <typename T>
int32_t to_int32(T rounded) {
    double d = static_cast<double>(rounded);
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}
}  // namespace

void set_fp_rounding_mode(uint32_t mips_mode) { std::fesetround(rounding_table[mips_mode & 3]); }

uint32_t get_fp_rounding_mode() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}

int32_t cvt_w_s_trunc(float v) { return to_int32(std::trunc(v)); }
int32_t cvt_w_d_trunc(double v) { return to_int32(std::trunc(v)); }
int32_t cvt_w_s_round(float v) { return to_int32(round_half_even(v)); }
int32_t cvt_w_d_round(double v) { return to_int32(round_half_even(v)); }
int32_t cvt_w_s_ceil(float v) { return to_int32(std::ceil(v)); }
int32_t cvt_w_d_ceil(double v) { return to_int32(std::ceil(v)); }
int32_t cvt_w_s_floor(float v) { return to_int32(std::floor(v)); }
int32_t cvt_w_d_floor(double v) { return to_int32(std::floor(v)); }

void cop0_status_write(RegisterContext* ctx, uint32_t value) {
    constexpr uint32_t fr_bit = 0x04000000;
    uint32_t changed = value ^ ctx->status;
    if (changed & fr_bit) {
        set_fr_layout(ctx, (value & fr_bit) != 0);
        changed &= ~fr_bit;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        fatal_exit();
    }
    ctx->status = value;
}

uint32_t cop0_status_read(RegisterContext* ctx) { return ctx->status; }

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    fatal_exit();
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    fatal_exit();
}

void fatal_exit() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace portrt
