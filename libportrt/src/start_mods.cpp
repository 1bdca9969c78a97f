// The mod folders and the start-up scan of the mods.

#include <cstdio>
#include <system_error>

#include "MipsLift/decoder.hpp"
#include "portrt/execution.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/start.hpp"

namespace portrt {

namespace {

// The folders live in the data folder: one that is a file, or that cannot
// be written, cannot hold them, and nothing of a run could be kept there.
void create_directories_or_die(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        std::fprintf(stderr, "The data folder %s cannot be used: cannot create %s (%s).\n",
                     get_config_folder().c_str(), path.c_str(), ec.message().c_str());
        fatal_exit();
    }
}

}  // namespace

std::filesystem::path get_mods_folder() { return get_config_folder() / "mods"; }

void init_mod_folders() {
    MipsLift::reset_decoder_options();
    const std::filesystem::path config = get_config_folder();
    create_directories_or_die(config / "mods");
    create_directories_or_die(config / "mod_config");
    // Start-up runs this before any other runtime thread exists.
    mods::with_mod_context([&](mods::ModContext& context) {
        context.set_mods_config_path(config / "mods.json");
        context.set_mod_config_directory(config / "mod_config");
    });
}

void scan_mods() {
    const std::vector<mods::ModOpenErrorDetails> errors =
        mods::with_mod_context([](mods::ModContext& context) { return context.scan_mod_folder(get_mods_folder()); });
    for (const auto& e : errors) {
        std::printf("Error opening mod %s: %s (%s)\n", e.mod_path.c_str(), mods::open_error_to_string(e.error).c_str(),
                    e.error_param.c_str());
    }
    // Start-up is the only thread in the mod context here, so the list is
    // read without the mod mutex.
    mods::mod_context().load_mods_config();
}

}  // namespace portrt
