// The console-library replacements that need nothing but the caller's context:
// 64-bit arithmetic and conversions, the address conversion, fixed results and
// the empty function.

#include "portrt/replacements.hpp"

#include <cstdint>
#include <limits>

namespace portrt {

namespace {

uint64_t pair(const RegisterContext* ctx, int high_reg) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[high_reg])) << 32) |
           static_cast<uint32_t>(ctx->gpr[high_reg + 1]);
}

void set_result64(RegisterContext* ctx, uint64_t r) {
    ctx->gpr[reg::v0] = static_cast<uint64_t>(static_cast<int64_t>(r) >> 32);
    ctx->gpr[reg::v1] = sign_extend32(static_cast<uint32_t>(r));
}

// Both operands fit 32 bits and the divisor is not zero: the 32-bit divide
// gives the same quotient and remainder as the 64-bit one.
bool fits_32bit_path(uint64_t dividend, uint64_t divisor) { return ((dividend | divisor) >> 32) == 0 && divisor != 0; }

// Mods patch the first 16 bytes of the host code of functions that stand at
// guest addresses: the tiny ones get room for that jump.
#define PORTRT_PATCH_ROOM() asm volatile(".skip 16, 0x90")

}  // namespace

uint64_t console_udiv64(uint64_t dividend, uint64_t divisor) {
    if (divisor == 0) return ~uint64_t{0};
    if (fits_32bit_path(dividend, divisor)) return static_cast<uint32_t>(dividend) / static_cast<uint32_t>(divisor);
    return dividend / divisor;
}

uint64_t console_urem64(uint64_t dividend, uint64_t divisor) {
    if (divisor == 0) return dividend;
    if (fits_32bit_path(dividend, divisor)) return static_cast<uint32_t>(dividend) % static_cast<uint32_t>(divisor);
    return dividend % divisor;
}

int64_t console_sdiv64(int64_t dividend, int64_t divisor) {
    if (divisor == 0) return dividend >= 0 ? -1 : 1;
    if (divisor == -1) return static_cast<int64_t>(0 - static_cast<uint64_t>(dividend));  // wraps for INT64_MIN
    if (fits_32bit_path(static_cast<uint64_t>(dividend), static_cast<uint64_t>(divisor))) {
        return static_cast<uint32_t>(dividend) / static_cast<uint32_t>(divisor);
    }
    return dividend / divisor;
}

void u64_divide_portrt(uint8_t*, RegisterContext* ctx) {
    set_result64(ctx, console_udiv64(pair(ctx, reg::a0), pair(ctx, reg::a2)));
}

void u64_remainder_portrt(uint8_t*, RegisterContext* ctx) {
    set_result64(ctx, console_urem64(pair(ctx, reg::a0), pair(ctx, reg::a2)));
}

void s64_divide_portrt(uint8_t*, RegisterContext* ctx) {
    int64_t q = console_sdiv64(static_cast<int64_t>(pair(ctx, reg::a0)), static_cast<int64_t>(pair(ctx, reg::a2)));
    set_result64(ctx, static_cast<uint64_t>(q));
}

void s64_multiply_portrt(uint8_t*, RegisterContext* ctx) {
    set_result64(ctx, pair(ctx, reg::a0) * pair(ctx, reg::a2));  // unsigned: wraps, same low bits as signed
}

void u64_to_double_portrt(uint8_t*, RegisterContext* ctx) { ctx->fpr[0].d = static_cast<double>(pair(ctx, reg::a0)); }

void u64_to_float_portrt(uint8_t*, RegisterContext* ctx) {
    uint64_t v = pair(ctx, reg::a0);
    float f;
    if (static_cast<int64_t>(v) >= 0) {
        f = static_cast<float>(static_cast<int64_t>(v));
    } else {
        // Halve with the lowest bit kept as a sticky bit, convert, double: the
        // rounding equals a direct conversion of the full value.
        f = static_cast<float>(static_cast<int64_t>((v >> 1) | (v & 1))) * 2.0f;
    }
    ctx->fpr[0].fl = f;  // the low 32 bits only
}

void virtual_to_physical_portrt(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = virtual_to_physical(static_cast<uint32_t>(ctx->gpr[reg::a0]));
}

__attribute__((noinline)) void return_zero_portrt(uint8_t*, RegisterContext* ctx) {
    PORTRT_PATCH_ROOM();
    ctx->gpr[reg::v0] = 0;
}

__attribute__((noinline)) void pak_stub_portrt(uint8_t*, RegisterContext* ctx) {
    PORTRT_PATCH_ROOM();
    ctx->gpr[reg::v0] = 1;
}

__attribute__((noinline)) void console_init_portrt(uint8_t*, RegisterContext*) { PORTRT_PATCH_ROOM(); }

__attribute__((noinline)) void shared_empty_function(uint8_t*, RegisterContext*) { PORTRT_PATCH_ROOM(); }

}  // namespace portrt
