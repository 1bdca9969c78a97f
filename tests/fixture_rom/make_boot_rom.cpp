// Writes the ROM image the test build of skf accepts: the game data the boot,
// video and frame code read, as the boot tests use it.
#include <cstdio>
#include <fstream>

#include "../game/boot_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output .z64>\n", argv[0]);
        return 2;
    }
    const test_support::RomFixture rom = boot_test::boot_rom();
    const std::vector<uint8_t>& image = rom.image();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
