// Guest-memory copies and fills: byte-ordered copies swap whole words with
// vector shuffles where the processor has them.

#include "portrt/memory.hpp"

#include <immintrin.h>

#include <algorithm>

namespace portrt {

namespace {

// Aligned guest words are host words holding the guest bytes in reverse
// order, so a run of whole words is a byte swap within each 4-byte lane: one
// shuffle per 16 (SSSE3) or 32 (AVX2) bytes. The swap is its own inverse and
// serves both directions. `to` and `from` may have any alignment.
using WordRun = void (*)(uint8_t* to, const uint8_t* from, std::size_t words);

void swap_words_scalar(uint8_t* to, const uint8_t* from, std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, from + 4 * i, 4);
        w = __builtin_bswap32(w);
        std::memcpy(to + 4 * i, &w, 4);
    }
}

__attribute__((target("ssse3"))) void swap_words_ssse3(uint8_t* to, const uint8_t* from, std::size_t words) {
    const __m128i lanes = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 16 <= 4 * words; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_shuffle_epi8(v, lanes));
    }
    swap_words_scalar(to + i, from + i, words - i / 4);
}

__attribute__((target("avx2"))) void swap_words_avx2(uint8_t* to, const uint8_t* from, std::size_t words) {
    const __m256i lanes = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 64 <= 4 * words; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_shuffle_epi8(a, lanes));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), _mm256_shuffle_epi8(b, lanes));
    }
    for (; i + 32 <= 4 * words; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_shuffle_epi8(a, lanes));
    }
    swap_words_scalar(to + i, from + i, words - i / 4);
}

WordRun run_for(WordSwap kind) {
    switch (kind) {
        case WordSwap::Avx2: return swap_words_avx2;
        case WordSwap::Ssse3: return swap_words_ssse3;
        case WordSwap::Scalar: break;
    }
    return swap_words_scalar;
}

// Guest addresses 0x80000000 and 0 (after the wrap) start a new host half, so
// no host run may cross them: the bytes from `a` to the next such boundary.
std::size_t bytes_in_half(uint32_t a) { return 0x80000000u - (a & 0x7FFFFFFFu); }

void copy_in(WordRun run, uint8_t* rdram, uint32_t a, const uint8_t* src, std::size_t size) {
    while (size > 0) {
        const std::size_t chunk = std::min(size, bytes_in_half(a));
        std::size_t i = 0;
        for (; i < chunk && (a & 3) != 0; ++i, ++a) write_u8(rdram, a, src[i]);
        const std::size_t words = (chunk - i) / 4;
        run(guest_ptr(rdram, a), src + i, words);
        i += 4 * words;
        a += static_cast<uint32_t>(4 * words);
        for (; i < chunk; ++i, ++a) write_u8(rdram, a, src[i]);
        src += chunk;
        size -= chunk;
    }
}

void copy_out(WordRun run, const uint8_t* rdram, uint32_t a, uint8_t* dst, std::size_t size) {
    while (size > 0) {
        const std::size_t chunk = std::min(size, bytes_in_half(a));
        std::size_t i = 0;
        for (; i < chunk && (a & 3) != 0; ++i, ++a) dst[i] = read_u8(rdram, a);
        const std::size_t words = (chunk - i) / 4;
        run(dst + i, guest_ptr(rdram, a), words);
        i += 4 * words;
        a += static_cast<uint32_t>(4 * words);
        for (; i < chunk; ++i, ++a) dst[i] = read_u8(rdram, a);
        dst += chunk;
        size -= chunk;
    }
}

}  // namespace

bool word_swap_available(WordSwap kind) {
    __builtin_cpu_init();
    switch (kind) {
        case WordSwap::Avx2: return __builtin_cpu_supports("avx2");
        case WordSwap::Ssse3: return __builtin_cpu_supports("ssse3");
        case WordSwap::Scalar: break;
    }
    return true;
}

WordSwap fastest_word_swap() {
    // A local static: copies made while other files start up find it set.
    static const WordSwap fastest = word_swap_available(WordSwap::Avx2)    ? WordSwap::Avx2
                                    : word_swap_available(WordSwap::Ssse3) ? WordSwap::Ssse3
                                                                           : WordSwap::Scalar;
    return fastest;
}

void copy_to_guest(uint8_t* rdram, uint64_t guest_addr, const uint8_t* src, std::size_t size) {
    copy_in(run_for(fastest_word_swap()), rdram, static_cast<uint32_t>(guest_addr), src, size);
}

void copy_from_guest(const uint8_t* rdram, uint64_t guest_addr, uint8_t* dst, std::size_t size) {
    copy_out(run_for(fastest_word_swap()), rdram, static_cast<uint32_t>(guest_addr), dst, size);
}

void copy_to_guest_using(WordSwap kind, uint8_t* rdram, uint64_t guest_addr, const uint8_t* src, std::size_t size) {
    copy_in(run_for(kind), rdram, static_cast<uint32_t>(guest_addr), src, size);
}

void copy_from_guest_using(WordSwap kind, const uint8_t* rdram, uint64_t guest_addr, uint8_t* dst, std::size_t size) {
    copy_out(run_for(kind), rdram, static_cast<uint32_t>(guest_addr), dst, size);
}

void fill_guest(uint8_t* rdram, uint64_t guest_addr, uint8_t value, std::size_t size) {
    uint32_t a = static_cast<uint32_t>(guest_addr);
    for (std::size_t i = 0; i < size; ++i, ++a) write_u8(rdram, a, value);
}

std::size_t guest_strlen(const uint8_t* rdram, uint64_t guest_addr, std::size_t max_len) {
    std::size_t n = 0;
    while (n < max_len && read_u8(rdram, guest_addr + n) != 0) ++n;
    return n;
}

}  // namespace portrt
