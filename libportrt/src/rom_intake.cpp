// ROM intake: checking a ROM image, normalising its byte order and keeping the
// stored copy; whole-file reads and writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "portrt/execution.hpp"
#include "portrt/game.hpp"
#include "portrt/rom.hpp"

namespace portrt {

namespace {

constexpr std::size_t rom_name_offset = 0x20;
constexpr std::size_t rom_region_offset = 0x3E;
constexpr std::size_t rom_revision_offset = 0x3F;
constexpr uint8_t magic_big_endian[4] = {0x80, 0x37, 0x12, 0x40};     // .z64
constexpr uint8_t magic_byte_swapped[4] = {0x37, 0x80, 0x40, 0x12};   // .v64
constexpr uint8_t magic_little_endian[4] = {0x40, 0x12, 0x37, 0x80};  // .n64

uint64_t rom_digest(const std::vector<uint8_t>& image) { return XXH3_64bits(image.data(), image.size()); }

bool name_matches(const GameEntry& entry, const std::vector<uint8_t>& image) {
    const std::string& name = entry.internal_name;
    return image.size() >= rom_name_offset + name.size() &&
           std::memcmp(image.data() + rom_name_offset, name.data(), name.size()) == 0;
}

// Whether a big-endian image is the entry's image: by its digest, or, for an
// entry that has none, by the name, region and revision of its header.
bool image_matches(const GameEntry& entry, const std::vector<uint8_t>& image) {
    if (!entry.identify_by_header) return rom_digest(image) == entry.rom_hash;
    return image.size() > rom_revision_offset && std::memcmp(image.data(), magic_big_endian, 4) == 0 &&
           name_matches(entry, image) && image[rom_region_offset] == entry.header_region &&
           image[rom_revision_offset] == entry.header_revision;
}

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

// Writes the file under a temporary name, syncs it and moves it into place,
// so that a failed write never leaves a partial or truncated file under the
// real name. `error` receives the host's reason for a failure.
bool replace_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::error_code& error) {
    std::filesystem::path temp = path;
    temp += ".temp";
    error.clear();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size() && !error) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error.assign(errno, std::generic_category());
        } else if (n == 0) {
            error = std::make_error_code(std::errc::io_error);
        }
    }
    if (!error && ::fsync(fd) != 0) error.assign(errno, std::generic_category());
    if (::close(fd) != 0 && !error) error.assign(errno, std::generic_category());
    if (!error) std::filesystem::rename(temp, path, error);
    if (!error) return true;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(temp, ignored)) std::filesystem::remove(temp, ignored);
    return false;
}

// Opens a file of outside data for reading, checking what it is before any
// byte is read: a pipe would block and a folder or device has no length.
RomCheckResult open_image(const std::filesystem::path& path, int& fd, uint64_t& size) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == EISDIR ? RomCheckResult::NotAFile : RomCheckResult::FileUnreadable;
    struct stat st {};
    RomCheckResult result = RomCheckResult::Accepted;
    if (::fstat(fd, &st) != 0) {
        result = RomCheckResult::FileUnreadable;
    } else if (S_ISDIR(st.st_mode)) {
        result = RomCheckResult::NotAFile;
    } else if (!S_ISREG(st.st_mode)) {
        result = RomCheckResult::NotARegularFile;
    } else if (st.st_size == 0) {
        result = RomCheckResult::EmptyFile;
    }
    if (result != RomCheckResult::Accepted) {
        ::close(fd);
        fd = -1;
        return result;
    }
    size = static_cast<uint64_t>(st.st_size);
    return result;
}

// Reads `size` bytes from the start of the file; false on a short read.
bool read_exactly(int fd, uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The whole image of a ROM file, checked in the order that costs least: what
// the file is, its first word, then its size. The image is padded to whole
// words.
RomCheckResult read_rom_image(const std::filesystem::path& path, std::vector<uint8_t>& image) {
    int fd = -1;
    uint64_t size = 0;
    RomCheckResult result = open_image(path, fd, size);
    if (result != RomCheckResult::Accepted) return result;
    uint8_t magic[4] = {};
    if (size < 4 || !read_exactly(fd, magic, 4)) {
        result = size < 4 ? RomCheckResult::NotAnN64Rom : RomCheckResult::FileUnreadable;
    } else if (std::memcmp(magic, magic_big_endian, 4) != 0 && std::memcmp(magic, magic_byte_swapped, 4) != 0 &&
               std::memcmp(magic, magic_little_endian, 4) != 0) {
        result = RomCheckResult::NotAnN64Rom;
    } else if (size > largest_rom_size) {
        result = RomCheckResult::TooLarge;
    } else {
        try {
            image.assign((static_cast<std::size_t>(size) + 3) & ~std::size_t{3}, 0);
            if (!read_exactly(fd, image.data(), static_cast<std::size_t>(size))) result = RomCheckResult::FileUnreadable;
        } catch (const std::bad_alloc&) {
            result = RomCheckResult::FileUnreadable;
        }
    }
    ::close(fd);
    if (result != RomCheckResult::Accepted) image.clear();
    return result;
}

enum class StoredRead {
    Read,        // the whole file is in the image (which may still not match)
    Missing,
    Unreadable,  // there, but it could not be read: the reason is in `why`
};

// Reads the stored copy. A copy larger than any cartridge never passed
// intake: it counts as read (and cannot match) without filling memory.
StoredRead read_stored_rom(const std::filesystem::path& path, std::vector<uint8_t>& image, std::error_code& why) {
    image.clear();
    why.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file, or no data folder to hold one.
        if (errno == ENOENT || errno == ENOTDIR) return StoredRead::Missing;
        why.assign(errno, std::generic_category());
        return StoredRead::Unreadable;
    }
    StoredRead result = StoredRead::Read;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why.assign(errno, std::generic_category());
        result = StoredRead::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        // A folder or a device under the stored name is no image to judge.
        why = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
        result = StoredRead::Unreadable;
    } else if (static_cast<uint64_t>(st.st_size) <= largest_rom_size) {
        try {
            image.resize(static_cast<std::size_t>(st.st_size));
            std::size_t done = 0;
            while (done < image.size()) {
                const ssize_t n = ::pread(fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n == 0) {
                    why = std::make_error_code(std::errc::io_error);  // shrank while being read
                    result = StoredRead::Unreadable;
                    break;
                } else if (errno != EINTR) {
                    why.assign(errno, std::generic_category());
                    result = StoredRead::Unreadable;
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            why = std::make_error_code(std::errc::not_enough_memory);
            result = StoredRead::Unreadable;
        }
    }
    ::close(fd);
    if (result != StoredRead::Read) image.clear();
    return result;
}

// The stored copy when it is whole and matches. Only a copy that was read
// and did not match is removed; one that cannot be read stays for the
// player to look at.
bool stored_rom_matches(const GameEntry& entry, std::vector<uint8_t>& image) {
    const std::filesystem::path path = stored_rom_path(entry.game_id);
    std::error_code why;
    switch (read_stored_rom(path, image, why)) {
        case StoredRead::Missing:
            return false;
        case StoredRead::Unreadable:
            std::fprintf(stderr, "The stored ROM image %s cannot be read (%s); it is left in place.\n", path.c_str(),
                         why.message().c_str());
            return false;
        case StoredRead::Read:
            break;
    }
    if (!image.empty() && image_matches(entry, image)) return true;
    image.clear();
    remove_or_die(path);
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
    try {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        if (in.gcount() != size) return {};
        return bytes;
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

RomCheckResult select_rom(const std::filesystem::path& rom_file, const std::string& game_id) {
    std::error_code ignored;
    return select_rom(rom_file, game_id, ignored);
}

RomCheckResult select_rom(const std::filesystem::path& rom_file, const std::string& game_id,
                          std::error_code& store_error) {
    store_error.clear();
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) return RomCheckResult::GameNotRegistered;

    std::vector<uint8_t> image;
    const RomCheckResult read = read_rom_image(rom_file, image);
    if (read != RomCheckResult::Accepted) return read;

    if (std::memcmp(image.data(), magic_byte_swapped, 4) == 0) {
        for (std::size_t i = 0; i < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    } else if (std::memcmp(image.data(), magic_little_endian, 4) == 0) {
        for (std::size_t i = 0; i < image.size(); i += 4) {
            std::swap(image[i], image[i + 3]);
            std::swap(image[i + 1], image[i + 2]);
        }
    }

    if (image_matches(*entry, image)) {
        return replace_file(stored_rom_path(game_id), image, store_error) ? RomCheckResult::Accepted
                                                                          : RomCheckResult::StoreFailed;
    }
    return name_matches(*entry, image) ? RomCheckResult::WrongRevision : RomCheckResult::WrongGame;
}

bool check_stored_rom(const GameEntry& entry) {
    std::vector<uint8_t> image;
    return stored_rom_matches(entry, image);
}

bool load_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) return false;
    std::vector<uint8_t> image;
    if (!stored_rom_matches(*entry, image)) return false;
    set_rom_contents(std::move(image));
    return true;
}

}  // namespace portrt
