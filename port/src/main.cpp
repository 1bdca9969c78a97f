#include "skf/main.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "portrt/game.hpp"
#include "portrt/start.hpp"
#include "skf/crash_reporter.hpp"
#include "skf/frontend.hpp"
#include "skf/leaderboard.hpp"
#include "skf/required_rom.hpp"
#include "skf/rsp_provider.hpp"
#include "skf/settings.hpp"
#include "skf/startup.hpp"

namespace skf {

int run_main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    install_crash_reporter();
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and
    // each writer reports it, instead of the signal ending the process silently.
    std::signal(SIGXFSZ, SIG_IGN);

    // Later writers report their own failures, so a folder that cannot be
    // created is not an error here.
    std::error_code ec;
    std::filesystem::create_directories(data_folder(), ec);
    portrt::set_config_folder(data_folder());

    // A settings file whose existence cannot even be checked stops the start:
    // the game does not run on half-read settings.
    try {
        settings_load_or_create();
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "[settings] %s\n", e.what());
        return 1;
    }

    portrt::register_game(game_entry());
    register_translated_sections();
    register_leaderboard_hook();

    std::vector<std::string> args(argv, argv + argc);

    if (auto rom_arg = find_rom_argument(argc, argv)) {
        const char* arg = argv[*rom_arg];
        std::error_code store_error;
        portrt::RomCheckResult result = portrt::select_rom(std::filesystem::path(arg), game_id, store_error);
        if (result == portrt::RomCheckResult::Accepted) {
            std::printf("ROM accepted and stored in %s\n", data_folder().c_str());
            if (!rom_digest_configured()) std::fputs(rom_identified_by_header_notice().c_str(), stdout);
        } else if (result == portrt::RomCheckResult::StoreFailed) {
            std::fprintf(stderr, "Could not store the ROM as %s: %s\n", portrt::stored_rom_path(game_id).c_str(),
                         store_error.message().c_str());
            return 1;
        } else {
            std::fprintf(stderr, "ROM rejected: %s (%s)\n", arg, rom_rejection_reason(result).c_str());
            return 1;
        }
    }

    add_default_game_argument(args);

    // The front end sees the arguments as given, without the default pair.
    const FrontendCallbacks callbacks = frontend_setup(argc, argv);

    std::vector<char*> start_argv;
    for (std::string& a : args) start_argv.push_back(a.data());
    start_argv.push_back(nullptr);

    portrt::StartConfig config;
    config.argc = static_cast<int32_t>(args.size());
    config.argv = start_argv.data();
    config.project_version = project_version;
    config.window_handle = hostos::WindowHandle{};
    config.rsp_microcode_provider = rsp_microcode_for_task;
    config.renderer_callbacks = callbacks.renderer;
    config.audio_callbacks = callbacks.audio;
    config.input_callbacks = callbacks.input;
    config.gfx_callbacks = callbacks.gfx;
    config.event_callbacks = callbacks.events;
    config.error_callbacks = callbacks.error;
    config.thread_callbacks = hostos::ThreadCallbacks{game_thread_name};
    for (hostos::MessageSource kept : {hostos::MessageSource::timer, hostos::MessageSource::sp_task,
                                       hostos::MessageSource::si, hostos::MessageSource::dp}) {
        config.keep_when_full[static_cast<size_t>(kept)] = true;
    }
    portrt::start(config);
    return 0;
}

}  // namespace skf
