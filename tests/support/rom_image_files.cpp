/*
 * Makes ROM images filled with repeatable noise, converts them to the other two common N64 byte
 * orders, and writes and reads them as files.
 */
#include "support/rom_image_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

std::vector<uint8_t> synthetic_rom(std::size_t size, std::string_view name) {
    std::vector<uint8_t> image(size);
    // A fixed non-zero seed for a xorshift generator, so the same size gives the same bytes on
    // each run; a zero state would yield only zeros.
    uint32_t x = 0x2545F491;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy_n(magic, std::min<std::size_t>(4, size), image.begin());
    for (std::size_t i = 0; i < name.size() && 0x20 + i < size; ++i) image[0x20 + i] = static_cast<uint8_t>(name[i]);
    return image;
}

std::vector<uint8_t> as_v64(std::vector<uint8_t> image) {
    // The magic 80 37 12 40 becomes 37 80 40 12. An odd last byte stays in place.
    for (std::size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

std::vector<uint8_t> as_n64(std::vector<uint8_t> image) {
    // Reverses each word, giving 40 12 37 80; up to three trailing bytes stay as they are.
    for (std::size_t i = 0; i + 3 < image.size(); i += 4) {
        std::swap(image[i], image[i + 3]);
        std::swap(image[i + 1], image[i + 2]);
    }
    return image;
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an exception.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
