// Support routines that generated code calls by address, the FCR31 rounding
// mode over the host's floating-point environment, and constant-binding shims.

#include "MipsLift/support.hpp"

#include <cfenv>
#include <cmath>

#include <asmjit/x86.h>

#include "jit_runtime.hpp"

namespace MipsLift {

uint32_t read_rounding_mode() {
    switch (std::fegetround()) {
    case FE_TONEAREST: return 0;
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}

void write_rounding_mode(uint32_t fcr31) {
    static constexpr int host_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(host_modes[fcr31 & 3]);
}

int32_t support_lrintf(float v) { return static_cast<int32_t>(std::lrintf(v)); }
int32_t support_lrint(double v) { return static_cast<int32_t>(std::lrint(v)); }
int64_t support_llrintf(float v) { return std::llrintf(v); }
int64_t support_llrint(double v) { return std::llrint(v); }
int32_t support_lroundf(float v) { return static_cast<int32_t>(std::lroundf(v)); }
int32_t support_lround(double v) { return static_cast<int32_t>(std::lround(v)); }
int64_t support_llroundf(float v) { return std::llroundf(v); }
int64_t support_llround(double v) { return std::llround(v); }
// Ceiling and floor go through lrint on the already integral value, so an
// out-of-range input gives the host's indefinite integer instead of undefined
// behaviour.
int32_t support_ceilf_w(float v) { return static_cast<int32_t>(std::lrintf(std::ceil(v))); }
int32_t support_ceil_w(double v) { return static_cast<int32_t>(std::lrint(std::ceil(v))); }
int64_t support_ceilf_l(float v) { return std::llrintf(std::ceil(v)); }
int64_t support_ceil_l(double v) { return std::llrint(std::ceil(v)); }
int32_t support_floorf_w(float v) { return static_cast<int32_t>(std::lrintf(std::floor(v))); }
int32_t support_floor_w(double v) { return static_cast<int32_t>(std::lrint(std::floor(v))); }
int64_t support_floorf_l(float v) { return std::llrintf(std::floor(v)); }
int64_t support_floor_l(double v) { return std::llrint(std::floor(v)); }
float support_sqrtf(float v) { return std::sqrt(v); }
double support_sqrt(double v) { return std::sqrt(v); }

ShimFunction::ShimFunction(ShimTarget* host, uint64_t constant) {
    using namespace asmjit;
    CodeHolder code;
    code.init(jit_runtime().environment());
    x86::Assembler a(&code);
    // rdi and rsi already hold rdram and the context; the constant goes third
    // and the host function returns straight to the shim's caller.
    a.mov(x86::rdx, Imm(static_cast<int64_t>(constant)));
    a.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(host)));
    a.jmp(x86::rax);
    void* fn = nullptr;
    if (jit_runtime().add(&fn, &code) == kErrorOk) {
        code_ = fn;
        entry = reinterpret_cast<portrt::GuestFunction*>(fn);
    }
}

ShimFunction::~ShimFunction() {
    if (code_) jit_runtime().release(code_);
    code_ = nullptr;
    entry = nullptr;
}

}  // namespace MipsLift
