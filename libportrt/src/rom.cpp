/*
 * Keeps the process's one ROM image; replacing it invalidates spans that get_rom handed out
 * earlier.
 */
#include "portrt/rom.hpp"

#include <utility>

namespace portrt {

namespace {
std::vector<uint8_t>& rom_image() {
    static std::vector<uint8_t> image;
    return image;
}
}  // namespace

void set_rom_contents(std::vector<uint8_t> image) { rom_image() = std::move(image); }

std::span<const uint8_t> get_rom() { return rom_image(); }

}  // namespace portrt
