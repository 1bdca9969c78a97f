// Arbitrary bytes as a mod: once as a zip container, once as a loose folder
// whose files claim the length given by the first eight bytes (sparse files
// holding the rest of the input). Both are opened as the folder scan opens
// them and every file a mod can hold is read. No input may fault the host
// or make it hold more than a file kind's limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"

namespace {

const char* const mod_files[] = {"mod.json", "thumb.dds", "thumb.png", "patch.bps", "mod_syms.bin", "mod_binary.bin"};

// Made for each input and removed after it, so no sparse file outlives a run.
const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = "/tmp/fuzz_mod_files." + std::to_string(getpid());
        portrt::set_config_folder(path);
        return path;
    }();
    std::filesystem::create_directories(folder / "loose");
    std::filesystem::create_directories(folder / "mod_config");
    return folder;
}

void read_all(portrt::mods::ModFileHandle& handle) {
    for (const char* name : mod_files) {
        portrt::mods::ModFileStatus status = portrt::mods::ModFileStatus::Missing;
        std::string problem;
        const std::vector<char> bytes =
            handle.read_file_within(name, portrt::mods::mod_file_limit(name), status, problem);
        if (bytes.size() > portrt::mods::mod_file_limit(name)) {
            __builtin_trap();
        }
        handle.file_exists(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = scratch();
    static portrt::mods::ModContext context;
    static const bool registered = [] {
        context.register_game_id("skf");
        return true;
    }();
    (void)registered;

    const std::filesystem::path container = folder / "mod.zqm";
    if (std::FILE* file = std::fopen(container.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    portrt::mods::ModOpenError error = portrt::mods::ModOpenError::Good;
    {
        portrt::mods::ZipModFileHandle zip(container, error);
        if (error == portrt::mods::ModOpenError::Good) {
            read_all(zip);
        }
    }

    uint64_t claimed = 0;
    if (size >= 8) {
        std::memcpy(&claimed, data, 8);
        data += 8;
        size -= 8;
    }
    claimed &= (uint64_t(1) << 40) - 1;
    for (const char* name : mod_files) {
        const std::filesystem::path path = folder / "loose" / name;
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        std::error_code ignored;
        if (claimed > size) {
            std::filesystem::resize_file(path, claimed, ignored);
        }
    }
    {
        portrt::mods::LooseModFileHandle loose(folder / "loose", error);
        if (error == portrt::mods::ModOpenError::Good) {
            read_all(loose);
        }
    }

    // The opener over both: manifest, content and thumbnail, then forget them.
    std::string param;
    context.open_mod_from_path(container, param, {}, true);
    context.open_mod_from_path(folder / "loose", param, {}, true);
    context.close_mods();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
