// Writes the synthetic cartridge image: make_cartridge [--drawn] <output .z64>
// [<identity file>]; --drawn makes the variant whose frames are drawn. The
// image is written under a temporary name and moved into place, so a failed
// run never leaves a half image for the build to take digests of. The
// identity file names, as "text_rom text_size data_rom data_size" in decimal,
// where the stand-in graphics microcode lies, so the build can take its
// digests from the image with the command-line tools.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cartridge/cartridge.hpp"

int main(int argc, char** argv) {
    const char* const program = argv[0];
    cartridge::Frames frames = cartridge::Frames::skipped;
    if (argc > 1 && std::strcmp(argv[1], "--drawn") == 0) {
        frames = cartridge::Frames::drawn;
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s [--drawn] <output .z64> [<identity file>]\n", program);
        return 2;
    }
    const std::filesystem::path target = argv[1];
    const std::filesystem::path temp = target.string() + ".tmp";
    try {
        const cartridge::Cartridge c = cartridge::build(frames);
        const std::vector<uint8_t>& image = c.rom.image();
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: could not write %s\n", program, temp.c_str());
            return 1;
        }
        if (argc == 3) {
            const cartridge::MicrocodeIdentity m = cartridge::microcode_identity();
            std::ofstream identity(argv[2], std::ios::trunc);
            identity << m.text_rom << ' ' << m.text_size << ' ' << m.data_rom << ' ' << m.data_size << '\n';
            identity.close();
            if (!identity) {
                std::fprintf(stderr, "%s: could not write %s\n", program, argv[2]);
                std::filesystem::remove(temp);
                return 1;
            }
        }
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::fprintf(stderr, "%s: could not move %s into place: %s\n", program, target.c_str(), ec.message().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        std::filesystem::remove(temp);
        return 1;
    }
    return 0;
}
