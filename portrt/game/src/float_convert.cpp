/*
 * Converts floats and doubles to signed 32-bit words, truncating or rounding in the current
 * rounding mode, and gives INT32_MIN for a NaN, an infinity or a result outside the word range.
 */
#include "game/float_convert.hpp"

#include <cmath>

namespace game {

namespace {
constexpr int32_t invalid_word = INT32_MIN;

// Both bounds are exact in single and double precision.
template <typename T>
bool fits_word(T v) {
    // A NaN fails both comparisons, so it never reaches the cast.
    return v >= static_cast<T>(-2147483648.0) && v < static_cast<T>(2147483648.0);
}
}  // namespace

int32_t trunc_to_word(float v) {
    float t = std::trunc(v);
    return fits_word(t) ? static_cast<int32_t>(t) : invalid_word;
}

int32_t trunc_to_word(double v) {
    double t = std::trunc(v);
    return fits_word(t) ? static_cast<int32_t>(t) : invalid_word;
}

int32_t round_to_word(float v) {
    float r = std::nearbyint(v);
    return fits_word(r) ? static_cast<int32_t>(r) : invalid_word;
}

int32_t round_to_word(double v) {
    double r = std::nearbyint(v);
    return fits_word(r) ? static_cast<int32_t>(r) : invalid_word;
}

}  // namespace game
