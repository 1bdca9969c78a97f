// The envelope mixer's bus loop in SSE2 and AVX2 forms: a sample scaled by a
// gain, shifted down 15 and added with saturation.

#include <immintrin.h>

#include <cstring>

#include "hle_audio_work.hpp"

namespace skf::alist {

namespace {

inline int16_t mix_one(int16_t d, int16_t s, int16_t g) { return clamp16(d + ((s * g) >> 15)); }

inline void mix_tail(uint8_t* bus, const int16_t* in, uint32_t i, uint32_t n, int16_t g) {
    for (; i < n; ++i) {
        int16_t d;
        std::memcpy(&d, bus + 2 * i, 2);
        d = mix_one(d, in[i], g);
        std::memcpy(bus + 2 * i, &d, 2);
    }
}

}  // namespace

void mix_gain_sse2(uint8_t* bus, const int16_t* in, uint32_t n, int16_t gain) {
    const __m128i g = _mm_set1_epi16(gain), top = _mm_set1_epi16(-32768);
    uint32_t i = 0;
    // (s * g) >> 15 lies in [-32767, 32768]: bits 15-30 of the product are
    // exact but for 32768 (only -32768 squared), which reads as -32768. Such
    // lanes add 32767 and then 1, each with saturation, which is the same as
    // adding 32768 once and clamping.
    for (; i + 8 <= n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bus + 2 * i));
        const __m128i t =
            _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(s, g), 1), _mm_srli_epi16(_mm_mullo_epi16(s, g), 15));
        const __m128i wide = _mm_cmpeq_epi16(t, top);
        const __m128i r = _mm_adds_epi16(_mm_adds_epi16(d, _mm_add_epi16(t, wide)), _mm_srli_epi16(wide, 15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bus + 2 * i), r);
    }
    mix_tail(bus, in, i, n, gain);
}

[[gnu::target("avx2")]] void mix_gain_avx2(uint8_t* bus, const int16_t* in, uint32_t n, int16_t gain) {
    const __m256i g = _mm256_set1_epi16(gain), top = _mm256_set1_epi16(-32768);
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bus + 2 * i));
        const __m256i t = _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(s, g), 1),
                                          _mm256_srli_epi16(_mm256_mullo_epi16(s, g), 15));
        const __m256i wide = _mm256_cmpeq_epi16(t, top);
        const __m256i r =
            _mm256_adds_epi16(_mm256_adds_epi16(d, _mm256_add_epi16(t, wide)), _mm256_srli_epi16(wide, 15));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bus + 2 * i), r);
    }
    mix_tail(bus, in, i, n, gain);
}

}  // namespace skf::alist
