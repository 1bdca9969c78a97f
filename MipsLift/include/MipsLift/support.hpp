#pragma once
// Routines that generated code calls by address (rounding-mode conversions,
// rounding, square roots, the FCR31 rounding mode), and shims that bind one
// constant argument to a host function.

#include <cstdint>

namespace portrt {
struct RegisterContext;
using GuestFunction = void(uint8_t* rdram, RegisterContext* ctx);
}  // namespace portrt

namespace MipsLift {

// FCR31 as MIPS code reads it: the rounding mode in bits 0-1, every other bit 0.
uint32_t read_rounding_mode();
// Sets the host rounding mode from the low two bits of an FCR31 value.
void write_rounding_mode(uint32_t fcr31);

int32_t support_lrintf(float v);
int32_t support_lrint(double v);
int64_t support_llrintf(float v);
int64_t support_llrint(double v);
int32_t support_lroundf(float v);
int32_t support_lround(double v);
int64_t support_llroundf(float v);
int64_t support_llround(double v);
int32_t support_ceilf_w(float v);
int32_t support_ceil_w(double v);
int64_t support_ceilf_l(float v);
int64_t support_ceil_l(double v);
int32_t support_floorf_w(float v);
int32_t support_floor_w(double v);
int64_t support_floorf_l(float v);
int64_t support_floor_l(double v);
float support_sqrtf(float v);
double support_sqrt(double v);

// A guest-callable entry that calls `host(rdram, ctx, constant)`.
using ShimTarget = void(uint8_t* rdram, portrt::RegisterContext* ctx, uint64_t constant);

class ShimFunction {
public:
    ShimFunction(ShimTarget* host, uint64_t constant);
    ~ShimFunction();
    ShimFunction(const ShimFunction&) = delete;
    ShimFunction& operator=(const ShimFunction&) = delete;

    void* code() const { return code_; }
    portrt::GuestFunction* entry = nullptr;

private:
    void* code_ = nullptr;
};

}  // namespace MipsLift
