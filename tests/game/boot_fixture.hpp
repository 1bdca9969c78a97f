#pragma once
// Game data the boot, video and frame code read, written into a ROM image at
// their guest addresses, and a small world that runs game code on game
// threads inside an isolated test process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "game/boot.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/screen_flow.hpp"
#include "game/kit.hpp"
#include "game/video.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/memory.hpp"
#include "support/boot_data.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"
#include "support/sound_files.hpp"

namespace boot_test {

// Word k of the synthetic mode record at `record`: recognisable per record.
inline uint32_t mode_word(uint32_t record, uint32_t k) { return test_support::boot_mode_word(record, k); }

// Values of the video words the mode change applies.
namespace video_words = test_support::boot_video_words;

inline constexpr const char* assert_format = test_support::boot_assert_format;
inline constexpr const char* overflow_format = test_support::boot_overflow_format;
inline constexpr const char* overflow_message = test_support::boot_overflow_message;

// A screen state past the dispatcher's table: the frames draw no screen.
inline constexpr uint8_t idle_screen_state = 18;

// The ROM image with the game data the boot, video and frame code read; its
// screen state idles, so the frames hold only the frame builder's own commands.
inline test_support::RomFixture boot_rom() {
    test_support::RomFixture rom;
    test_support::plant_boot_data(rom, idle_screen_state);
    return rom;
}

// The boot ROM starting on the title screen with its logo (255 x 20) in the
// image archive; the accessory watch stays off.
inline test_support::RomFixture title_rom() {
    test_support::RomFixture rom = boot_rom();
    rom.u8(game::screen_flow::screen_state, game::screen_flow::state::title);
    rom.u32(game::title_screen::step, 0);
    test_support::GameDataPlanter(rom).image_archive(test_support::GameDataPlanter::title_logo(255, 20));
    return rom;
}

inline void boot_game_sections() {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
}

// Polls `done` until it holds; false after the timeout.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `body` on a game thread (id 6, priority 10), which first starts an idle
// thread at priority 0; the calling host thread plays the boot thread. Call
// it inside test_support::run_isolated: the threads never end. The body's
// thread blocks for good once the body returns.
inline std::function<void(uint8_t*, portrt::RegisterContext*)>& world_body() {
    static std::function<void(uint8_t*, portrt::RegisterContext*)> body;
    return body;
}
inline constexpr uint32_t world_entry = 0x80010000, world_idle_entry = 0x80010020;
inline constexpr uint32_t world_record = 0x80400000, world_idle_record = 0x80400200;
inline constexpr uint32_t world_stack = 0x80420000, world_idle_stack = 0x80440000;
inline constexpr uint32_t world_park_queue = 0x80400400;

inline void world_thread(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The idle thread waits in the running queue until every other thread blocks.
    portrt::call(rdram, ctx, hostos::create_thread_portrt, world_idle_record, 99, world_idle_entry, 0u,
                 world_idle_stack, 0);
    portrt::call(rdram, ctx, hostos::start_thread_portrt, world_idle_record);
    world_body()(rdram, ctx);
    portrt::call(rdram, ctx, hostos::create_message_queue_portrt, world_park_queue, world_park_queue + 0x20, 1u);
    portrt::call(rdram, ctx, hostos::receive_message_portrt, world_park_queue, 0u, 1);
}
inline void world_idle(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

inline void start_world(uint8_t* rdram, std::function<void(uint8_t*, portrt::RegisterContext*)> body) {
    world_body() = std::move(body);
    portrt::set_function_at_vram(world_entry, world_thread);
    portrt::set_function_at_vram(world_idle_entry, world_idle);
    hostos::set_is_game_thread();
    hostos::create_thread(rdram, world_record, 6, world_entry, 0, world_stack, 10);
    hostos::start_thread(rdram, world_record);
}

}  // namespace boot_test
