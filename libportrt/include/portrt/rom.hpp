#pragma once
// The ROM image in host memory, in big-endian byte order.

#include <cstdint>
#include <span>
#include <vector>

namespace portrt {

// Makes `image` the ROM image; the previous image is freed.
void set_rom_contents(std::vector<uint8_t> image);

// The current ROM image (empty before one is set).
std::span<const uint8_t> get_rom();

// Copies `size` bytes of the ROM image at cartridge address `cart_addr`
// (offset cart_addr - 0x10000000) to guest memory, with the guest byte
// swizzle. Bytes past the end of the image arrive as 0; nothing is written
// beyond the read-write guest space.
void do_rom_read(uint8_t* rdram, uint64_t guest_addr, uint32_t cart_addr, uint64_t size);

}  // namespace portrt
