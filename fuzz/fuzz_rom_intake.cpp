// Feeds arbitrary file contents to ROM intake. The registered game expects the
// digest of a small image the seeds hold in all three byte orders, so the
// store path runs too. No input may crash intake or store anything but the
// whole image in big-endian order; anything without one of the three first
// words is "not an N64 ROM".
#include <unistd.h>
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "portrt/game.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* game_id = "fuzz.intake";

// 80 37 12 40, then "FUZZROM" at the header name's offset.
std::vector<uint8_t> expected_image() {
    std::vector<uint8_t> image(0x40, 0);
    const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(image.data(), magic, 4);
    std::memcpy(image.data() + 0x20, "FUZZROM", 7);
    return image;
}

struct World {
    fs::path folder;
    fs::path input;
    fs::path stored;
};

World& world() {
    static World* w = [] {
        auto* made = new World;
        char pattern[] = "/tmp/skf-fuzz-intake-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        made->folder = pattern;
        made->input = made->folder / "input.z64";
        portrt::set_config_folder(made->folder / "data");
        fs::create_directories(made->folder / "data");
        const std::vector<uint8_t> image = expected_image();
        portrt::GameEntry entry;
        entry.rom_hash = XXH3_64bits(image.data(), image.size());
        entry.internal_name = "FUZZROM";
        entry.display_name = "Fuzz";
        entry.game_id = game_id;
        portrt::register_game(entry);
        made->stored = portrt::stored_rom_path(game_id);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(world().folder, ec);
        });
        return made;
    }();
    return *w;
}

bool has_magic(const uint8_t* data, size_t size) {
    static const uint8_t magics[3][4] = {{0x80, 0x37, 0x12, 0x40}, {0x37, 0x80, 0x40, 0x12}, {0x40, 0x12, 0x37, 0x80}};
    if (size < 4) return false;
    for (const auto& m : magics) {
        if (std::memcmp(data, m, 4) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    {
        std::ofstream out(w.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using R = portrt::RomCheckResult;
    const R result = portrt::select_rom(w.input, game_id);
    if (size == 0) {
        if (result != R::EmptyFile) std::abort();
    } else if (!has_magic(data, size)) {
        if (result != R::NotAnN64Rom) std::abort();
    } else if (result != R::Accepted && result != R::WrongGame && result != R::WrongRevision) {
        std::abort();
    }
    std::error_code ec;
    if (result == R::Accepted) {
        // Only the expected image has the expected digest.
        std::ifstream in(w.stored, std::ios::binary);
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (stored != expected_image()) std::abort();
        fs::remove(w.stored, ec);
    } else if (fs::exists(w.stored, ec)) {
        std::abort();
    }
    return 0;
}
