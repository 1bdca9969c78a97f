#include "skf/main.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "portrt/game.hpp"
#include "skf/crash_reporter.hpp"
#include "skf/settings.hpp"
#include "skf/startup.hpp"

namespace skf {

int run_main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    install_crash_reporter();

    // Later writers report their own failures, so a folder that cannot be
    // created is not an error here.
    std::error_code ec;
    std::filesystem::create_directories(data_folder(), ec);
    portrt::set_config_folder(data_folder());

    settings_load_or_create();

    portrt::register_game(game_entry());
    register_translated_sections();

    std::vector<std::string> args(argv, argv + argc);

    if (auto rom_arg = find_rom_argument(argc, argv)) {
        const char* arg = argv[*rom_arg];
        portrt::RomCheckResult result = portrt::select_rom(std::filesystem::path(arg), game_id);
        if (result == portrt::RomCheckResult::Accepted) {
            std::printf("ROM accepted and stored in %s\n", data_folder().c_str());
        } else if (result == portrt::RomCheckResult::StoreFailed) {
            std::fprintf(stderr, "Could not store the ROM as %s\n", portrt::stored_rom_path(game_id).c_str());
            return 1;
        } else {
            std::fprintf(stderr, "ROM rejected: %s (%s)\n", arg, rom_rejection_reason(result).c_str());
            return 1;
        }
    }

    add_default_game_argument(args);

    // Still to come, in this order:
    //  - the SDL front end (skf::frontend_setup with the original argc/argv),
    //    which returns the renderer, gfx, audio, input, event and error
    //    callbacks;
    //  - portrt::start with the extended argument list, project_version, no
    //    window, rsp_microcode_for_task, those callbacks, game_thread_name
    //    and the keep-when-full flags {timer, SP task done, SI done, DP done}.
    return 0;
}

}  // namespace skf
