// portrt::start: start-up, the main loop and the shutdown order.

#include <chrono>
#include <cstdio>
#include <thread>

#include "hostos/errors.hpp"
#include "hostos/events.hpp"
#include "hostos/init.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "platform/memory.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/rsp.hpp"
#include "portrt/saving.hpp"
#include "portrt/start.hpp"

namespace portrt {

namespace {

uint8_t* reserve_guest_space() {
    uint8_t* rdram = platform::reserve_address_space(guest_space_size);
    if (rdram == nullptr) return nullptr;
    if (!platform::make_read_write(rdram, guest_rw_size)) {
        platform::release_address_space(rdram, guest_space_size);
        return nullptr;
    }
    return rdram;
}

}  // namespace

void start(const StartConfig& config) {
    set_project_version(config.project_version);
    compute_valid_roms();
    set_rsp_microcode_provider(config.rsp_microcode_provider);
    hostos::set_callbacks({rsp_init, run_rsp_task}, config.renderer_callbacks, config.audio_callbacks,
                          config.input_callbacks, config.gfx_callbacks, config.event_callbacks, config.error_callbacks,
                          config.thread_callbacks);

    const hostos::GfxCallbacks& gfx = config.gfx_callbacks;
    hostos::GfxCallbacks::gfx_data_t gfx_data = gfx.create_gfx != nullptr ? gfx.create_gfx() : nullptr;
    hostos::WindowHandle window = config.window_handle;
    if (window.is_none() && gfx.create_window != nullptr) window = gfx.create_window(gfx_data);

    hostos::allow_game_threads();
    hostos::set_message_requeue_flags(config.keep_when_full);
    init_mod_folders();
    scan_mods();

    uint8_t* rdram = reserve_guest_space();
    if (rdram == nullptr) {
        hostos::message_box("Failed to allocate memory!");
        return;
    }

    register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_exports();

    std::thread game_start_thread(game_start_thread_func, rdram, window);
    parse_game_arguments(config.argc, config.argv);

    while (!exit_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (gfx.update_gfx != nullptr) gfx.update_gfx(gfx_data);
    }

    signal_exit_semaphore();
    game_start_thread.join();
    hostos::join_event_threads();
    hostos::join_thread_cleaner();
    join_saving_thread();
    // The Timer Thread reads and writes timer records in guest memory: it is
    // stopped before the memory goes away.
    hostos::join_timer_thread();
    // Game threads are parked, not joined: the one holding the processor may
    // be anywhere in guest code. Once it has parked nothing reads guest
    // memory; should it not park in time, the memory stays mapped to the end.
    if (!hostos::stop_game_threads(std::chrono::seconds(2))) return;
    if (!platform::release_address_space(rdram, guest_space_size)) std::printf("Failed to free rdram\n");
}

}  // namespace portrt
