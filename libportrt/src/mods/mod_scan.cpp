// The start-up scan of the mods folder: every container file and folder in
// it is opened as a mod.

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "portrt/mods/mod_context.hpp"

namespace portrt::mods {

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const std::filesystem::path& mods_folder) {
    std::vector<ModOpenErrorDetails> result;
    close_mods();

    // A folder that cannot be listed, or an entry whose type cannot be read,
    // is reported and passed over: the game still starts with the rest.
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(mods_folder, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) {
        std::printf("Failed to read mods folder %s: %s\n", mods_folder.c_str(), ec.message().c_str());
        return result;
    }
    for (const std::filesystem::directory_iterator end; it != end;) {
        entries.push_back(*it);
        it.increment(ec);
        if (ec) {
            std::printf("Failed to read mods folder %s: %s\n", mods_folder.c_str(), ec.message().c_str());
            break;
        }
    }
    // Listing order differs between file systems; name order keeps the
    // opening order the same everywhere.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    const ModContainerType folder_type{{}, true};
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::filesystem::path& path = entry.path();
        const std::filesystem::file_status status = entry.status(ec);
        if (ec) {
            std::printf("Skipping unreadable mod entry %s: %s\n", path.c_str(), ec.message().c_str());
            continue;
        }
        const std::string stem = path.stem().string();
        const std::string extension = path.extension().string();
        const ModContainerType* type = nullptr;
        if (std::filesystem::is_regular_file(status)) {
            if (auto found = container_types_.find(extension); found != container_types_.end()) type = &found->second;
        } else if (std::filesystem::is_directory(status)) {
            type = &folder_type;
        }
        if (type == nullptr) {
            std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
            continue;
        }
        std::printf("Opening mod %s\n", stem.c_str());
        std::string error_param;
        const ModOpenError error = open_mod_from_path(path, error_param, type->supported_content_types,
                                                      type->requires_manifest);
        if (error != ModOpenError::Good) result.push_back({path, error, error_param});
    }
    return result;
}

}  // namespace portrt::mods
