// Feeds arbitrary bytes to the mod list reader through a file: no input may
// crash it, and what it reads must write back and read again to the same
// selection.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "portrt/mods/mod_context.hpp"

namespace {

// The list, its backup and their temporary names live in a folder made for
// each input and removed after it, so no file outlives a run.
struct InputFolder {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fuzz_mods_config." + std::to_string(getpid()));
    InputFolder() { std::filesystem::create_directories(folder); }
    ~InputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InputFolder scratch;
    const std::filesystem::path path = scratch.folder / "mods.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string latest;
    std::set<std::string> enabled;
    std::vector<std::string> order;
    if (!portrt::mods::parse_mods_config(path, latest, enabled, order)) return 0;
    if (!portrt::mods::save_mods_config(path, latest, enabled, order)) std::abort();
    std::string latest_back;
    std::set<std::string> enabled_back;
    std::vector<std::string> order_back;
    if (!portrt::mods::parse_mods_config(path, latest_back, enabled_back, order_back)) std::abort();
    if (latest_back != latest || enabled_back != enabled || order_back != order) std::abort();
    return 0;
}
