// A mod's files, from a zip container or a folder, and the opener that turns
// a path into an opened mod: manifest, configuration, content and thumbnail.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "portrt/mods/mod_context.hpp"

namespace portrt::mods {

namespace {

// Opens a mod from a path and reads its files, with a zip archive and a folder behind the same
// handle interface. open_mod_from_path picks the handle by what the path is; open_mod then parses
// the manifest, rejects duplicates and unknown games, finds the content types, loads the stored
// configuration and thumbnail, and hands everything to add_opened_mod. The manifest comes first
// because later steps need its id and game list. Each read is capped by a limit chosen from the
// file's name and reports a status, with a problem text when an existing file cannot be delivered.
constexpr std::size_t zip_read_chunk = 64 * 1024;
constexpr std::size_t mebibyte = 1024 * 1024;

// The kinds of entry the loose handle reads; links and folders are not
// files of the mod.
bool is_plain_entry(const std::filesystem::file_status& status) {
    return !std::filesystem::is_directory(status) && !std::filesystem::is_symlink(status);
}

// The name is wording for error messages, and the limit is in bytes.
struct FileKind {
    const char* name;
    std::size_t limit;
};

// A manifest is text a person writes; a thumbnail is a small picture; a
// ROM patch may rewrite a whole 64 MiB cartridge; code files are loaded
// into guest memory next to the game.
FileKind kind_of(const std::string& name) {
    // Names are matched whole, so "sub/mod.json" is not a manifest here and gets the general 64
    // MiB limit.
    if (name == "mod.json") return {"mod manifest", 4 * mebibyte};
    if (name == "thumb.dds" || name == "thumb.png") return {"thumbnail", 16 * mebibyte};
    if (name == "patch.bps") return {"ROM patch", 160 * mebibyte};
    if (name == "mod_syms.bin" || name == "mod_binary.bin") return {"code file", 64 * mebibyte};
    return {"mod file", 64 * mebibyte};
}

// For a manifest of 5000000 bytes this gives "mod.json is 5000000 bytes, over the 4194304-byte
// limit for a mod manifest".
std::string too_large(const std::string& name, uint64_t size, std::size_t limit) {
    return name + " is " + std::to_string(size) + " bytes, over the " + std::to_string(limit) + "-byte limit for a " +
           kind_of(name).name;
}

}  // namespace

std::size_t mod_file_limit(const std::string& name) { return kind_of(name).limit; }

// Reduces the status to one flag: a file that is too large or unreadable also counts as not
// existing, and the problem text is dropped. An empty file gives no bytes but sets the flag.
std::vector<char> ModFileHandle::read_file(const std::string& path, bool& exists) {
    ModFileStatus status = ModFileStatus::Missing;
    std::string problem;
    std::vector<char> bytes = read_file_within(path, mod_file_limit(path), status, problem);
    exists = status == ModFileStatus::Read;
    return bytes;
}

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = ModOpenError::FileError;
        return;
    }
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    // The length of -1 takes the file to its end. Once the source exists it owns the file, so only
    // the failure branch below closes it by hand.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &zip_error);
    if (source == nullptr) {
        std::fclose(file);
        zip_error_fini(&zip_error);
        error = ModOpenError::InvalidZip;
        return;
    }
    // The archive takes the source, and with it the open file.
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &zip_error);
    zip_error_fini(&zip_error);
    if (archive_ == nullptr) {
        // A failed open leaves the source with the caller. Freeing it also closes the file, so
        // there is no separate fclose here.
        zip_source_free(source);
        error = ModOpenError::InvalidZip;
        return;
    }
    error = ModOpenError::Good;
}

ZipModFileHandle::~ZipModFileHandle() {
    // Closes the archive without writing anything back. archive_ is null when the constructor
    // failed.
    if (archive_ != nullptr) zip_discard(archive_);
}

// Returns either the entire entry with status Read, or no bytes with the reason in status. A name
// that is not in the archive is Missing and leaves the problem text empty.
std::vector<char> ZipModFileHandle::read_file_within(const std::string& path, std::size_t limit,
                                                     ModFileStatus& status, std::string& problem) {
    status = ModFileStatus::Missing;
    problem.clear();
    if (archive_ == nullptr) return {};
    const zip_int64_t index = zip_name_locate(archive_, path.c_str(), 0);
    if (index < 0) return {};
    // From here the entry is known to exist, so the early returns below rely on Unreadable being
    // set already.
    status = ModFileStatus::Unreadable;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size may be used only if the library marks it as valid, since both the limit check and
    // the read loop depend on it.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        problem = path + " cannot be read: " + zip_strerror(archive_);
        return {};
    }
    if (stat.size > limit) {
        status = ModFileStatus::TooLarge;
        problem = too_large(path, stat.size, limit);
        return {};
    }
    zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        problem = path + " cannot be read: " + zip_strerror(archive_);
        return {};
    }
    // The buffer grows with what is read, never to a size the container
    // merely claims, and expansion stops one byte past the claimed size.
    std::vector<char> bytes;
    bool whole = false;
    try {
        for (;;) {
            const std::size_t have = bytes.size();
            // Once the claimed size is reached, one more byte is requested. Only a clean end of
            // data makes the entry whole; an extra byte or a read error does not.
            if (have >= stat.size) {
                char probe;
                const zip_int64_t more = zip_fread(entry, &probe, 1);
                whole = have == stat.size && more == 0;
                if (more > 0) problem = path + " cannot be read: it holds more than the " + std::to_string(stat.size) +
                                        " bytes it claims";
                break;
            }
            // Reads at most 64 KiB a pass: an entry of 150000 bytes is read as 65536, 65536 and
            // 18928, as long as each read is filled. A shorter read only adds another pass.
            const std::size_t want = static_cast<std::size_t>(std::min<zip_uint64_t>(zip_read_chunk, stat.size - have));
            bytes.resize(have + want);
            const zip_int64_t got = zip_fread(entry, bytes.data() + have, want);
            if (got <= 0) {
                // Drops the space added for this pass, so the size again counts only bytes really
                // read.
                bytes.resize(have);
                break;
            }
            bytes.resize(have + static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as an incomplete read. Catching it here lets the entry be
        // closed below.
        whole = false;
    }
    // A problem found by the probe is kept. Otherwise the library's own error is preferred, and
    // the byte count is used when it reports none.
    if (!whole && problem.empty()) {
        const zip_error_t* error = zip_file_get_error(entry);
        if (error != nullptr && zip_error_code_zip(error) != ZIP_ER_OK) {
            problem = path + " cannot be read: " + zip_file_strerror(entry);
        } else {
            problem = path + " cannot be read: it holds " + std::to_string(bytes.size()) + " of the " +
                      std::to_string(stat.size) + " bytes it claims";
        }
    }
    zip_fclose(entry);
    if (!whole) return {};
    status = ModFileStatus::Read;
    return bytes;
}

bool ZipModFileHandle::file_exists(const std::string& path) {
    return archive_ != nullptr && zip_name_locate(archive_, path.c_str(), 0) >= 0;
}

// The status call follows links, so a link to a folder is accepted as the root, unlike links among
// the mod's files.
LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error) : root_path(root) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(root, ec);
    if (ec) {
        error = ModOpenError::FileError;
    } else if (!std::filesystem::is_directory(status)) {
        error = ModOpenError::NotAFileOrFolder;
    } else {
        error = ModOpenError::Good;
    }
}

namespace {

// The path of a mod's file inside its folder; none for a name that would
// leave the folder (absolute, or with a ".." step).
std::optional<std::filesystem::path> inside(const std::filesystem::path& root, const std::string& name) {
    const std::filesystem::path relative(name);
    // An absolute name must be refused before the join, because appending an absolute path would
    // replace the root.
    if (relative.empty() || relative.has_root_path()) return std::nullopt;
    // The check is on the text of the name alone, so "a/../b" is refused even though it would end
    // up inside the folder.
    for (const std::filesystem::path& step : relative) {
        if (step == "..") return std::nullopt;
    }
    return root / relative;
}

}  // namespace

std::vector<char> LooseModFileHandle::read_file_within(const std::string& path, std::size_t limit,
                                                       ModFileStatus& status, std::string& problem) {
    status = ModFileStatus::Missing;
    problem.clear();
    const std::optional<std::filesystem::path> full = inside(root_path, path);
    if (!full) return {};
    std::error_code ec;
    // Looks at the entry itself and not at what a link points to, so a link is reported as
    // Missing.
    const std::filesystem::file_status link_status = std::filesystem::symlink_status(*full, ec);
    // Only regular files are read: a pipe or device would block the scan.
    if (ec || !is_plain_entry(link_status) || !std::filesystem::is_regular_file(link_status)) return {};
    status = ModFileStatus::Unreadable;
    // Reads errno when it is called, so it must run straight after the failed call, before
    // anything else can change errno.
    const auto reason = [&] { return path + " cannot be read: " + std::strerror(errno); };
    // The entry may change between the check above and this open. O_NOFOLLOW refuses a link put in
    // its place, and O_NONBLOCK keeps a pipe from holding up the open.
    const int fd = ::open(full->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem = reason();
        return {};
    }
    std::vector<char> bytes;
    struct stat st {};
    // Type and size are taken from the open descriptor, so they describe the very file that is
    // read below.
    if (::fstat(fd, &st) != 0) {
        problem = reason();
    } else if (!S_ISREG(st.st_mode)) {
        status = ModFileStatus::Missing;  // swapped for something else since the look above
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        // The length alone decides: a sparse file can claim any size for free.
        status = ModFileStatus::TooLarge;
        problem = too_large(path, static_cast<uint64_t>(st.st_size), limit);
    } else {
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        bytes.resize(size);
        std::size_t done = 0;
        // A read may return less than asked, so it is repeated until the size is reached. An
        // interrupted read is tried again, and bytes added to the file after its size was taken
        // are not read.
        while (done < size) {
            const ssize_t n = ::read(fd, bytes.data() + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n == 0) {
                problem = path + " cannot be read: it ended after " + std::to_string(done) + " of " +
                          std::to_string(size) + " bytes";
                break;
            } else if (errno != EINTR) {
                problem = reason();
                break;
            }
        }
        // An empty file skips the loop and counts as read, with 0 of 0 bytes.
        if (done == size) status = ModFileStatus::Read;
    }
    ::close(fd);
    // A partly filled buffer is not returned; the caller gets the whole file or nothing.
    if (status != ModFileStatus::Read) bytes.clear();
    return bytes;
}

// Names that would leave the folder answer false, as do links and folders, in line with what
// read_file_within refuses.
bool LooseModFileHandle::file_exists(const std::string& path) {
    const std::optional<std::filesystem::path> full = inside(root_path, path);
    if (!full) return false;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(*full, ec);
    return !ec && std::filesystem::exists(status) && is_plain_entry(status);
}

// A regular file is treated as a zip archive whatever its extension, and a folder is read in
// place. The path is stored in the manifest up front, because add_opened_mod later takes the
// filename from it.
ModOpenError ModContext::open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                            const std::vector<std::size_t>& supported_content_types,
                                            bool requires_manifest) {
    ModManifest manifest;
    manifest.path = path;
    error_param.clear();

    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return ModOpenError::DoesNotExist;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    if (ec) return ModOpenError::FileError;
    const bool directory = std::filesystem::is_directory(path, ec);
    if (ec) return ModOpenError::FileError;

    ModOpenError handle_error = ModOpenError::Good;
    if (regular) {
        manifest.file_handle = std::make_unique<ZipModFileHandle>(path, handle_error);
    } else if (directory) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(path, handle_error);
    } else {
        return ModOpenError::NotAFileOrFolder;
    }
    // A handle that failed to open must not reach open_mod, which reads the manifest through it at
    // once.
    if (handle_error != ModOpenError::Good) return handle_error;
    return open_mod(manifest, error_param, supported_content_types, requires_manifest);
}

// On failure error_param names the cause where there is one: the read problem, the duplicate id or
// the unknown game. The manifest is moved from on success, so the caller must not use it
// afterwards.
ModOpenError ModContext::open_mod(ModManifest& manifest, std::string& error_param,
                                  const std::vector<std::size_t>& supported_content_types, bool requires_manifest) {
    config::Config config;
    ModFileStatus manifest_status = ModFileStatus::Missing;
    const std::vector<char> manifest_bytes =
        manifest.file_handle->read_file_within("mod.json", mod_file_limit("mod.json"), manifest_status, error_param);
    // Every container type of this system requires a manifest, and a mod
    // without one has no id to be known by, so its absence always fails.
    (void)requires_manifest;
    if (manifest_status == ModFileStatus::Missing) return ModOpenError::NoManifest;
    // A manifest that is present but too large or unreadable ends here, with the explanation
    // already in error_param.
    if (manifest_status != ModFileStatus::Read) return ModOpenError::FileError;
    if (ModOpenError e = parse_manifest(manifest, manifest_bytes, error_param, &config); e != ModOpenError::Good) {
        return e;
    }

    if (opened_mod_ids_.contains(manifest.id)) {
        error_param = manifest.id;
        return ModOpenError::DuplicateMod;
    }
    opened_mod_ids_.insert(manifest.id);

    std::vector<std::size_t> game_indices;
    // One unregistered game refuses the mod, even if its other games are known. A mod that lists
    // no games passes with an empty index list.
    for (const std::string& game_id : manifest.game_ids) {
        auto it = mod_game_ids_.find(game_id);
        if (it == mod_game_ids_.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        game_indices.push_back(it->second);
    }

    std::vector<std::size_t> content_type_indices;
    // Only the presence of the type's file is tested; its contents are not read here. Indices past
    // the table are ignored.
    auto look_for = [&](std::size_t index) {
        if (index < content_types_.size() && manifest.file_handle->file_exists(content_types_[index].content_filename)) {
            content_type_indices.push_back(index);
        }
    };
    // An empty list places no restriction, so every registered type is looked for.
    if (supported_content_types.empty()) {
        for (std::size_t i = 0; i < content_types_.size(); ++i) look_for(i);
    } else {
        for (std::size_t index : supported_content_types) look_for(index);
    }

    config.set_id(manifest.id);
    // The label is joined on without a separator: 1.2.3 with the label "-rc1" becomes "1.2.3-rc1".
    config.set_version(version_to_string(manifest.version));
    parse_mod_config_storage(manifest.id, config);

    // A thumbnail that cannot be had leaves the mod without one; the mod
    // itself still opens.
    std::vector<char> thumbnail;
    // thumb.dds is preferred, and thumb.png is tried only when the first is missing. A thumb.dds
    // that exists but cannot be read ends the search with a message and an empty thumbnail.
    for (const char* name : {"thumb.dds", "thumb.png"}) {
        ModFileStatus status = ModFileStatus::Missing;
        std::string problem;
        thumbnail = manifest.file_handle->read_file_within(name, mod_file_limit(name), status, problem);
        if (status == ModFileStatus::Missing) continue;
        if (status != ModFileStatus::Read) {
            std::fprintf(stderr, "Mod %s has no thumbnail: %s\n", manifest.path.c_str(), problem.c_str());
        }
        break;
    }

    // Must stay last, since the steps above still read through the manifest's file handle. The
    // handle moves along with the manifest, so the opened mod keeps its archive or folder.
    add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(content_type_indices),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

}  // namespace portrt::mods
