// Writes the synthetic cartridge image: make_cartridge <output .z64>. The
// file is written under a temporary name and moved into place, so a failed
// run never leaves a half image for the build to take digests of.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cartridge/cartridge.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output .z64>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path target = argv[1];
    const std::filesystem::path temp = target.string() + ".tmp";
    try {
        const cartridge::Cartridge c = cartridge::build();
        const std::vector<uint8_t>& image = c.rom.image();
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], temp.c_str());
            return 1;
        }
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::fprintf(stderr, "%s: could not move %s into place: %s\n", argv[0], target.c_str(), ec.message().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        std::filesystem::remove(temp);
        return 1;
    }
    return 0;
}
