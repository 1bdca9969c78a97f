#pragma once
// Synthetic ROM images for ROM-intake tests: a big-endian image with the
// console's header magic and a header name, its two other byte orders, and
// file helpers.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace test_support {

// `size` bytes: magic 80 37 12 40, `name` at offset 0x20, the rest a fixed
// pseudo-random pattern (so every byte order differs).
std::vector<uint8_t> synthetic_rom(std::size_t size, std::string_view name);

// The same image as a byte-swapped (.v64) or little-endian-word (.n64) file.
std::vector<uint8_t> as_v64(std::vector<uint8_t> image);
std::vector<uint8_t> as_n64(std::vector<uint8_t> image);

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

}  // namespace test_support
