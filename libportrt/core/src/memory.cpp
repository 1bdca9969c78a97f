#include "portrt/memory.hpp"



namespace portrt {

void copy_to_guest(uint8_t* rdram, uint64_t guest_addr, const uint8_t* src, std::size_t size) {
    uint32_t a = static_cast<uint32_t>(guest_addr);
    std::size_t i = 0;
    for (; i < size && (a & 3) != 0; ++i, ++a) write_u8(rdram, a, src[i]);
    for (; i + 4 <= size; i += 4, a += 4) {
        uint32_t w;
        std::memcpy(&w, src + i, 4);
        write_u32(rdram, a, __builtin_bswap32(w));
    }
    for (; i < size; ++i, ++a) write_u8(rdram, a, src[i]);
}

void copy_from_guest(const uint8_t* rdram, uint64_t guest_addr, uint8_t* dst, std::size_t size) {
    uint32_t a = static_cast<uint32_t>(guest_addr);
    std::size_t i = 0;
    for (; i < size && (a & 3) != 0; ++i, ++a) dst[i] = read_u8(rdram, a);
    for (; i + 4 <= size; i += 4, a += 4) {
        uint32_t w = __builtin_bswap32(read_u32(rdram, a));
        std::memcpy(dst + i, &w, 4);
    }
    for (; i < size; ++i, ++a) dst[i] = read_u8(rdram, a);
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
