// Host time per game frame: the game boots as the Game Start Thread boots it,
// then the benchmark plays the VI and Gfx Threads without their pacing: a
// retrace, the frame the game builds on it, and the runtime's completion of
// the frame task the scheduler started. The game starts on its title screen,
// so after the first eight frames each frame is the title's: the rotating
// backdrop with the logo over it, on top of the game's frame machinery (the
// scheduler, the game loop, the frame builder and the thread hand-overs).
// The audio thread runs, but its tasks end without synthesis.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <variant>

#include "game/boot.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/scheduler.hpp"
#include "game/screen_flow.hpp"
#include "game/video.hpp"
#include "hostos/callbacks.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/vi.hpp"
#include "portrt/functions.hpp"
#include "portrt/game_status.hpp"
#include "portrt/memory.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_space.hpp"
#include "support/rom_fixture.hpp"
#include "support/sound_files.hpp"

namespace {

using portrt::read_u32;

void no_stop(uint8_t*, portrt::RegisterContext*) {}
// The audio thread's tasks end at once: the benchmark synthesises no sound.
bool skip_audio_task(uint8_t*, const hostos::OSTask*) { return true; }

struct Game {
    test_support::FunctionPatches quiet;
    test_support::GuestSpace space;
    hostos::ViTicker ticker;
    double boot_ms = 0;

    Game() {
        uint8_t* rdram = space.rdram();
        test_support::RomFixture rom;
        for (uint32_t k = 0; k < game::vi_mode::size / 4; ++k) rom.u32(0x800D9610 + 4 * k, 0x100 * k);
        rom.u32(game::frame_data::static_display_list, 0xDF000000);
        test_support::plant_boot_sound(rom);
        rom.u8(game::screen_flow::screen_state, game::screen_flow::state::title);
        test_support::GameDataPlanter planter(rom);
        planter.image_archive(test_support::GameDataPlanter::title_logo(255, 20));
        planter.piece_data();  // the start-up scales every kind's colours
        rom.load_boot_copy(rdram);
        portrt::set_rom_contents(rom.image());
        const game::TranslatedSections sections = game::translated_sections();
        portrt::register_section_table(sections.desc, sections.extra);
        portrt::init_sections();
        portrt::load_sections_in_rom_range(0x1000, 0x8003AD80, 0x100000);
        portrt::write_u32(rdram, game::tv_type::address, game::tv_type::ntsc);
        portrt::set_game_status(portrt::GameStatus::Running);
        portrt::set_running_save_type(portrt::SaveType::Sram);  // the boot loads the save block from SRAM
        hostos::set_is_game_thread();  // this thread plays the Game Start Thread
        // No audio thread answers the players' commands before the first retrace.
        quiet.add(game::sfx_player_stop_all, no_stop);
        quiet.add(game::music_stop, no_stop);
        quiet.add(game::sfx_player_start, no_stop);

        hostos::set_rsp_callbacks({nullptr, skip_audio_task});
        moodycamel::LightweightSemaphore sp_ready;
        std::thread(hostos::task_thread_func, rdram, &sp_ready).detach();
        sp_ready.wait();

        const auto start = std::chrono::steady_clock::now();
        portrt::RegisterContext ctx;
        portrt::reset_context(&ctx);
        game::game_rom_entry(rdram, &ctx);
        // The boot is over once the game thread waits on its queue for the first retrace.
        const uint32_t receivers = game::boot_memory::game_queue + hostos::MessageQueueRecord::receivers_offset;
        const auto deadline = start + std::chrono::seconds(10);
        while (read_u32(rdram, receivers) != game::boot_memory::game_thread_record) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the game did not reach its frame loop\n");
                std::exit(1);
            }
            std::this_thread::yield();
        }
        boot_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    // Completes the frame tasks the scheduler has started (the audio
    // thread's tasks go to the SP task thread instead).
    static void complete_tasks() {
        hostos::GfxAction action;
        while (hostos::wait_gfx_action(action, std::chrono::microseconds(0))) {
            if (!std::holds_alternative<hostos::SpTaskAction>(action)) continue;
            hostos::send_sp_complete();
            hostos::send_dp_complete();
        }
    }

    // Retraces until the game has built one more frame; false when it stalls.
    // The frame tasks the scheduler starts complete as soon as they are seen.
    // A retrace that finds two frames in flight builds nothing, so another
    // follows when a millisecond brings no frame.
    bool frame() {
        uint8_t* rdram = space.rdram();
        const uint32_t built = read_u32(rdram, game::frame_counters::built);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (read_u32(rdram, game::frame_counters::built) <= built) {
            hostos::vi_tick(ticker);  // the previous swap takes effect; the retrace message goes out
            const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (read_u32(rdram, game::frame_counters::built) <= built &&
                   std::chrono::steady_clock::now() < retry) {
                complete_tasks();
                std::this_thread::yield();
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        complete_tasks();
        return true;
    }
};

void BM_GameFrame(benchmark::State& state) {
    static Game game;  // its threads live for the rest of the process
    for (auto _ : state) {
        if (!game.frame()) {
            state.SkipWithError("the game stopped building frames");
            break;
        }
    }
    state.counters["boot_ms"] = game.boot_ms;
    state.counters["frames_built"] = read_u32(game.space.rdram(), game::frame_counters::built);
}
BENCHMARK(BM_GameFrame)->Iterations(600)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The frame builder alone, on this thread: the part of a frame that is game
// code rather than hand-overs between threads.
void BM_FrameBuildOnly(benchmark::State& state) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::sp] = portrt::sign_extend32(0x80700000);
    hostos::set_is_game_thread();
    portrt::write_u32(rdram, game::screen_width, 400);
    portrt::write_u32(rdram, game::screen_height, 300);
    portrt::write_u32(rdram, game::screen_rect::right, 400);
    portrt::write_u32(rdram, game::screen_rect::bottom, 300);
    portrt::write_u16(rdram, game::frame_data::pad_poll_count, 1);
    // A screen state past the dispatcher's table: no screen runs.
    portrt::write_u8(rdram, game::screen_flow::screen_state, game::screen_flow::state_count);
    portrt::call(rdram, &ctx, game::heap_init, game::boot_memory::heap_start, game::boot_memory::heap_size);
    portrt::call(rdram, &ctx, game::func_800484B4);
    portrt::write_u32(rdram, game::tv_type::address, game::tv_type::ntsc);
    for (uint32_t c = 0; c < game::pad_channels; ++c) {
        portrt::call(rdram, &ctx, game::input_ring_create, game::pad_record::of(c) + game::pad_record::ring);
    }
    const uint32_t commands = game::GameScheduler::address + game::GameScheduler::command_queue_offset;
    portrt::call(rdram, &ctx, hostos::create_message_queue_portrt, commands, commands + 0x18, 8u);
    for (auto _ : state) {
        portrt::call(rdram, &ctx, game::frame_build);
        portrt::write_u32(rdram, commands + hostos::MessageQueueRecord::valid_offset, 0);  // nobody drains it here
    }
}
BENCHMARK(BM_FrameBuildOnly);

}  // namespace
