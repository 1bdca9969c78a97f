#pragma once
// Float-to-word conversions as the guest's cvt.w instructions give them on
// this host: a value outside the signed 32-bit range, or NaN, converts to
// 0x80000000.

#include <cstdint>

namespace game {

// Toward zero, whatever the current rounding mode ("truncated").
int32_t trunc_to_word(float v);
int32_t trunc_to_word(double v);

// In the current guest rounding mode (the host mode of the calling thread).
int32_t round_to_word(float v);
int32_t round_to_word(double v);

}  // namespace game

#include <cstring>

namespace game {

// Bit patterns of singles, as floats travel in integer registers and words.
inline float float_from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace game
