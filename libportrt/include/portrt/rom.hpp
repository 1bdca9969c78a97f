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

}  // namespace portrt
