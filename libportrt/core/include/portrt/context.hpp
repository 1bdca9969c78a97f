#pragma once
// The register context every translated function works on, and the one
// signature all of them share.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace portrt {

// One floating-point register slot. A double fills the slot; a single or a
// 32-bit integer of an even register is its low 32 bits.
union FloatRegister {
    double d;
    float fl;
    uint32_t u32;
    int32_t s32;
    uint64_t u64;
    int64_t s64;
};
static_assert(sizeof(FloatRegister) == 8);

struct RegisterContext {
    uint64_t gpr[32];       // r0-r31, 32-bit results kept sign-extended
    FloatRegister fpr[32];  // f0-f31
    uint64_t hi;
    uint64_t lo;
    uint32_t* fpr_odd;      // base of odd single registers: odd n is at byte (n - 1) * 8
    uint32_t status;        // guest coprocessor-0 Status
    uint8_t fr_mode;        // 1 when Status.FR (bit 26) is set
};

static_assert(sizeof(RegisterContext) == 544);
static_assert(offsetof(RegisterContext, gpr) == 0);
static_assert(offsetof(RegisterContext, fpr) == 256);
static_assert(offsetof(RegisterContext, hi) == 512);
static_assert(offsetof(RegisterContext, lo) == 520);
static_assert(offsetof(RegisterContext, fpr_odd) == 528);
static_assert(offsetof(RegisterContext, status) == 536);
static_assert(offsetof(RegisterContext, fr_mode) == 540);

using GuestFunction = void(uint8_t* rdram, RegisterContext* ctx);

// Register numbers of the o32 convention.
namespace reg {
inline constexpr int zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7;
inline constexpr int t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15;
inline constexpr int s0 = 16, s1 = 17, s2 = 18, s3 = 19, s4 = 20, s5 = 21, s6 = 22, s7 = 23;
inline constexpr int t8 = 24, t9 = 25, k0 = 26, k1 = 27, gp = 28, sp = 29, fp = 30, s8 = 30, ra = 31;
}  // namespace reg

// Sign-extends a 32-bit result the way every 32-bit MIPS instruction does.
constexpr uint64_t sign_extend32(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Points fpr_odd where the FR bit says: FR = 0 pairs odd registers with the
// high half of the even slot below them, FR = 1 gives each its own slot.
inline void set_fr_layout(RegisterContext* ctx, bool fr) {
    ctx->fr_mode = fr ? 1 : 0;
    ctx->fpr_odd = fr ? reinterpret_cast<uint32_t*>(&ctx->fpr[1])
                      : reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx->fpr[0]) + 4);
}

// Bits of a single-precision register n as translated code sees it.
inline uint32_t& single_bits(RegisterContext* ctx, int n) {
    if ((n & 1) == 0) return ctx->fpr[n].u32;
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx->fpr_odd) + (n - 1) * 8);
}

// A zeroed context with FR = 0, as a new thread or a test starts with.
inline void reset_context(RegisterContext* ctx) {
    std::memset(ctx, 0, sizeof(RegisterContext));  // every byte, padding included
    set_fr_layout(ctx, false);
}

}  // namespace portrt
