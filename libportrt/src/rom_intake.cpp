// ROM intake: checking a ROM image, normalising its byte order and keeping the
// stored copy; whole-file reads and writes.

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "portrt/execution.hpp"
#include "portrt/game.hpp"
#include "portrt/rom.hpp"

namespace portrt {

namespace {

constexpr std::size_t rom_name_offset = 0x20;
constexpr uint8_t magic_big_endian[4] = {0x80, 0x37, 0x12, 0x40};     // .z64
constexpr uint8_t magic_byte_swapped[4] = {0x37, 0x80, 0x40, 0x12};   // .v64
constexpr uint8_t magic_little_endian[4] = {0x40, 0x12, 0x37, 0x80};  // .n64

uint64_t rom_digest(const std::vector<uint8_t>& image) { return XXH3_64bits(image.data(), image.size()); }

// Removes a file that failed its check. A missing file is fine; any other
// failure ends the process.
void remove_or_die(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) {
        std::fprintf(stderr, "filesystem error: cannot remove: %s [%s]\n", ec.message().c_str(), path.c_str());
        fatal_exit();
    }
}

// Writes the file under a temporary name and moves it into place, so that a
// failed write never leaves a partial or truncated file under the real name.
bool replace_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temp = path;
    temp += ".temp";
    std::error_code ec;
    if (write_file(temp, bytes)) {
        std::filesystem::rename(temp, path, ec);
        if (!ec) return true;
    }
    if (std::filesystem::is_regular_file(temp, ec)) std::filesystem::remove(temp, ec);
    return false;
}

}  // namespace

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    // Only regular files: a folder or a device has no meaningful length.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0) return {};
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) return {};
    return bytes;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

RomCheckResult select_rom(const std::filesystem::path& rom_file, const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) return RomCheckResult::GameNotRegistered;

    std::vector<uint8_t> image = read_file(rom_file);
    if (image.empty()) return RomCheckResult::FileUnreadable;
    if (image.size() < 4) return RomCheckResult::NotAnN64Rom;
    image.resize((image.size() + 3) & ~std::size_t{3}, 0);

    if (std::memcmp(image.data(), magic_big_endian, 4) == 0) {
        // already in the stored order
    } else if (std::memcmp(image.data(), magic_byte_swapped, 4) == 0) {
        for (std::size_t i = 0; i < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    } else if (std::memcmp(image.data(), magic_little_endian, 4) == 0) {
        for (std::size_t i = 0; i < image.size(); i += 4) {
            std::swap(image[i], image[i + 3]);
            std::swap(image[i + 1], image[i + 2]);
        }
    } else {
        return RomCheckResult::NotAnN64Rom;
    }

    if (rom_digest(image) == entry->rom_hash) {
        return replace_file(stored_rom_path(game_id), image) ? RomCheckResult::Accepted : RomCheckResult::StoreFailed;
    }

    const std::string& name = entry->internal_name;
    bool name_matches = image.size() >= rom_name_offset + name.size() &&
                        std::memcmp(image.data() + rom_name_offset, name.data(), name.size()) == 0;
    return name_matches ? RomCheckResult::WrongRevision : RomCheckResult::WrongGame;
}

bool check_stored_rom(const GameEntry& entry) {
    std::filesystem::path path = stored_rom_path(entry.game_id);
    std::vector<uint8_t> image = read_file(path);
    bool matches = !image.empty() && rom_digest(image) == entry.rom_hash;
    if (!matches) remove_or_die(path);
    return matches;
}

bool load_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) return false;
    std::filesystem::path path = stored_rom_path(game_id);
    std::vector<uint8_t> image = read_file(path);
    if (image.empty() || rom_digest(image) != entry->rom_hash) {
        remove_or_die(path);
        return false;
    }
    set_rom_contents(std::move(image));
    return true;
}

}  // namespace portrt
