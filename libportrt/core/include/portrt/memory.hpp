#pragma once
// Guest memory. `rdram` is the base of a 4 GiB reservation; a guest address A
// (sign-extended in a register, or as its low 32 bits) lives at
// rdram + (A ^ 0x80000000), so KSEG0 0x80000000 is rdram + 0. Aligned words
// are host words; bytes use A ^ 3 and halfwords A ^ 2; a 64-bit value has its
// high word at A.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace portrt {

inline constexpr uint64_t guest_space_size = 0x100000000ULL;   // the whole reservation
inline constexpr uint64_t guest_rw_size = 0x20000000ULL;       // backed: KSEG0 0x80000000-0x9FFFFFFF
inline constexpr uint32_t rdram_size = 0x00800000;             // the console's 8 MiB

// Offset into the reservation of a guest address.
constexpr uint64_t guest_offset(uint64_t addr) { return static_cast<uint32_t>(addr) ^ 0x80000000u; }

inline uint8_t* guest_ptr(uint8_t* rdram, uint64_t addr) { return rdram + guest_offset(addr); }
inline const uint8_t* guest_ptr(const uint8_t* rdram, uint64_t addr) { return rdram + guest_offset(addr); }

// Loads.
inline uint8_t read_u8(const uint8_t* rdram, uint64_t a) { return rdram[guest_offset(a ^ 3)]; }
inline int8_t read_s8(const uint8_t* rdram, uint64_t a) { return static_cast<int8_t>(read_u8(rdram, a)); }
inline uint16_t read_u16(const uint8_t* rdram, uint64_t a) {
    uint16_t v;
    std::memcpy(&v, rdram + guest_offset(a ^ 2), 2);
    return v;
}
inline int16_t read_s16(const uint8_t* rdram, uint64_t a) { return static_cast<int16_t>(read_u16(rdram, a)); }
inline uint32_t read_u32(const uint8_t* rdram, uint64_t a) {
    uint32_t v;
    std::memcpy(&v, rdram + guest_offset(a), 4);
    return v;
}
inline int32_t read_s32(const uint8_t* rdram, uint64_t a) { return static_cast<int32_t>(read_u32(rdram, a)); }
inline uint64_t read_u64(const uint8_t* rdram, uint64_t a) {
    return (static_cast<uint64_t>(read_u32(rdram, a)) << 32) | read_u32(rdram, a + 4);
}
inline int64_t read_s64(const uint8_t* rdram, uint64_t a) { return static_cast<int64_t>(read_u64(rdram, a)); }
inline float read_f32(const uint8_t* rdram, uint64_t a) {
    uint32_t bits = read_u32(rdram, a);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline double read_f64(const uint8_t* rdram, uint64_t a) {
    uint64_t bits = read_u64(rdram, a);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Stores.
inline void write_u8(uint8_t* rdram, uint64_t a, uint8_t v) { rdram[guest_offset(a ^ 3)] = v; }
inline void write_u16(uint8_t* rdram, uint64_t a, uint16_t v) { std::memcpy(rdram + guest_offset(a ^ 2), &v, 2); }
inline void write_u32(uint8_t* rdram, uint64_t a, uint32_t v) { std::memcpy(rdram + guest_offset(a), &v, 4); }
inline void write_u64(uint8_t* rdram, uint64_t a, uint64_t v) {
    write_u32(rdram, a, static_cast<uint32_t>(v >> 32));
    write_u32(rdram, a + 4, static_cast<uint32_t>(v));
}
inline void write_f32(uint8_t* rdram, uint64_t a, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    write_u32(rdram, a, bits);
}
inline void write_f64(uint8_t* rdram, uint64_t a, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    write_u64(rdram, a, bits);
}

// Copies between guest memory and byte-ordered data (ROM image, save image,
// files): each guest byte address is swizzled with ^ 3.
void copy_to_guest(uint8_t* rdram, uint64_t guest_addr, const uint8_t* src, std::size_t size);
void copy_from_guest(const uint8_t* rdram, uint64_t guest_addr, uint8_t* dst, std::size_t size);
void fill_guest(uint8_t* rdram, uint64_t guest_addr, uint8_t value, std::size_t size);

// How the copies swap runs of whole words: the fastest the processor offers
// (AVX2, else SSSE3, else plain code). The _using forms take one explicitly,
// so each can be checked against the others; one that is not available must
// not be asked for.
enum class WordSwap { Avx2, Ssse3, Scalar };
bool word_swap_available(WordSwap kind);
WordSwap fastest_word_swap();
void copy_to_guest_using(WordSwap kind, uint8_t* rdram, uint64_t guest_addr, const uint8_t* src, std::size_t size);
void copy_from_guest_using(WordSwap kind, const uint8_t* rdram, uint64_t guest_addr, uint8_t* dst, std::size_t size);

// A NUL-terminated guest string, read byte by byte, at most max_len bytes.
std::size_t guest_strlen(const uint8_t* rdram, uint64_t guest_addr, std::size_t max_len);

}  // namespace portrt
