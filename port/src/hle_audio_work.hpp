#pragma once
// Sample and byte access to the interpreter's work area and to guest memory,
// both word-swapped; every work offset wraps at 4096 as DMEM's own addresses do.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "portrt/memory.hpp"
#include "skf/hle_audio.hpp"

namespace skf::alist {

inline constexpr uint32_t work_mask = alist_work_size - 1;

inline uint8_t work_byte(const HleAudioState* s, uint32_t off) { return s->work[(off & work_mask) ^ 3]; }
inline void set_work_byte(HleAudioState* s, uint32_t off, uint8_t v) { s->work[(off & work_mask) ^ 3] = v; }

// The 16-bit sample at a work offset; an odd offset takes its two bytes apart.
inline int16_t sample(const HleAudioState* s, uint32_t off) {
    off &= work_mask;
    if ((off & 1) == 0) {
        int16_t v;
        std::memcpy(&v, s->work + (off ^ 2), 2);
        return v;
    }
    return static_cast<int16_t>((work_byte(s, off) << 8) | work_byte(s, off + 1));
}

inline void set_sample(HleAudioState* s, uint32_t off, int16_t v) {
    off &= work_mask;
    if ((off & 1) == 0) {
        std::memcpy(s->work + (off ^ 2), &v, 2);
        return;
    }
    const auto u = static_cast<uint16_t>(v);
    set_work_byte(s, off, static_cast<uint8_t>(u >> 8));
    set_work_byte(s, off + 1, static_cast<uint8_t>(u));
}

// The two halfwords of each 32-bit word swapped: samples in the area's word
// order to stream order and back.
inline __m128i swap_halfwords(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); }

// Eight samples from a work offset. A word-aligned block that does not reach
// the end is one copy with the halfwords of each word swapped back.
inline void load8(const HleAudioState* s, uint32_t off, int16_t out[8]) {
    off &= work_mask;
    if ((off & 3) == 0 && off + 16 <= alist_work_size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->work + off));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), swap_halfwords(v));
        return;
    }
    for (uint32_t i = 0; i < 8; ++i) out[i] = sample(s, off + 2 * i);
}

inline void store8(HleAudioState* s, uint32_t off, const int16_t in[8]) {
    off &= work_mask;
    if ((off & 3) == 0 && off + 16 <= alist_work_size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s->work + off), swap_halfwords(v));
        return;
    }
    for (uint32_t i = 0; i < 8; ++i) set_sample(s, off + 2 * i, in[i]);
}

inline int16_t clamp16(int32_t x) { return static_cast<int16_t>(std::min(std::max(x, -32768), 32767)); }

// A guest halfword at a physical address, any alignment.
inline int16_t guest_halfword(const uint8_t* rdram, uint32_t p) {
    return static_cast<int16_t>((rdram[p ^ 3] << 8) | rdram[(p + 1) ^ 3]);
}
inline void set_guest_halfword(uint8_t* rdram, uint32_t p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    rdram[p ^ 3] = static_cast<uint8_t>(u >> 8);
    rdram[(p + 1) ^ 3] = static_cast<uint8_t>(u);
}

// bus[i] = clamp16(bus[i] + ((in[i] * gain) >> 15)) for n samples, both in
// the same halfword order; SSE2 and AVX2 forms of the same sums.
void mix_gain_sse2(uint8_t* bus, const int16_t* in, uint32_t n, int16_t gain);
void mix_gain_avx2(uint8_t* bus, const int16_t* in, uint32_t n, int16_t gain);

// ADPCM frames from work offset in to out + 32, count bytes of samples, with
// last the sixteen samples before them (and after them on return).
void adpcm_frames_sse2(HleAudioState* state, uint32_t out, uint32_t in, uint32_t count, const int16_t* codebook,
                       int16_t last[16]);
void adpcm_frames_avx2(HleAudioState* state, uint32_t out, uint32_t in, uint32_t count, const int16_t* codebook,
                       int16_t last[16]);

// True when the range is inside RDRAM; otherwise one log line names the
// command, which the caller then skips.
bool guest_range_checked(const char* command, uint32_t addr, uint32_t size);

}  // namespace skf::alist
