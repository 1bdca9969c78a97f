// The game audio through the booted game: the audio start-up loads its song
// and effect set, and from then on every retrace the audio thread sends one
// audio task to the game's scheduler and hands the frame before to the
// port's audio callbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "../boot_fixture.hpp"
#include "../game_threads.hpp"
#include "game/boot.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "hostos/callbacks.hpp"
#include "hostos/vi.hpp"
#include "portrt/game.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/audio_task.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"

using namespace game;
namespace am = game::audio_manager;
using portrt::read_u32;

namespace {

constexpr uint32_t tv_type = 0x80000300;

std::mutex g_mutex;
std::vector<std::size_t> g_queued;  // halfwords per queue_samples call
std::vector<uint32_t> g_rates;

void queue_samples(int16_t*, std::size_t count) {
    std::lock_guard lock(g_mutex);
    g_queued.push_back(count);
}
std::size_t frames_remaining() { return 0; }
void set_frequency(uint32_t hz) {
    std::lock_guard lock(g_mutex);
    g_rates.push_back(hz);
}

TEST(GameAudioThroughTheBoot, OnceThePlayersAttachEveryRetraceSendsOneAudioTask) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        uint8_t* rdram = h.rdram();
        boot_test::boot_game_sections();
        const test_support::RomFixture rom = boot_test::boot_rom();
        rom.load_boot_copy(rdram);
        portrt::set_rom_contents(rom.image());
        portrt::write_u32(rdram, tv_type, 1);
        game_test::install_fake_pads();
        hostos::set_audio_callbacks({queue_samples, frames_remaining, set_frequency});
        test_support::install_recording_microcode(rdram);
        test_support::start_task_thread(rdram);
        // Only the audio uses the signal processor here: graphics tasks would
        // hold it, as no renderer completes them.
        test_support::patch_for_process(game::frame_build, [](uint8_t*, portrt::RegisterContext*) {});
        hostos::ViTicker ticker;
        hostos::vi_tick(ticker);  // the waiting picture: the video state has a mode
        portrt::start_game("skf", "");
        portrt::set_running_save_type(portrt::SaveType::Sram);  // the boot loads the save block from SRAM
        hostos::set_is_game_thread();
        h.call(game_rom_entry);

        const uint32_t game_thread = boot_memory::game_thread_record;
        auto loop_waits = [&] { return read_u32(rdram, boot_memory::game_queue) == game_thread; };
        ASSERT_TRUE(boot_test::wait_for([&] {
            if (loop_waits()) return true;
            hostos::vi_tick(ticker);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        }));
        EXPECT_NE(read_u32(rdram, game_audio::loaded_set), 0u);
        EXPECT_EQ(MusicPlayer(rdram, game_audio::music_player).ready(), 1u);
        {
            std::lock_guard lock(g_mutex);
            EXPECT_EQ(g_rates, (std::vector<uint32_t>{36000}));
        }

        // Steady state: each retrace one task and one hand-over.
        // Between retraces the audio thread waits for its task's done message:
        // the scheduler takes the task at the next retrace.
        auto audio_idle = [&] { return read_u32(rdram, am::done_queue) == am::thread; };
        ASSERT_TRUE(boot_test::wait_for(audio_idle));
        test_support::clear_recorded_tasks();
        const uint32_t frames_before = read_u32(rdram, am::frame_counter);
        std::size_t queued_before;
        {
            std::lock_guard lock(g_mutex);
            queued_before = g_queued.size();
        }
        constexpr uint32_t retraces = 6;
        for (uint32_t k = 0; k < retraces; ++k) {
            hostos::vi_tick(ticker);
            ASSERT_TRUE(boot_test::wait_for(
                [&] { return read_u32(rdram, am::frame_counter) == frames_before + k + 1 && audio_idle(); }));
        }
        const std::vector<test_support::RecordedTask> tasks = test_support::recorded_tasks();
        ASSERT_EQ(tasks.size(), retraces);
        const uint32_t lists[2] = {read_u32(rdram, am::lists), read_u32(rdram, am::lists + 4)};
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            const hostos::OSTask& t = tasks[k].task;
            EXPECT_EQ(t.type, 2u);
            EXPECT_EQ(t.flags, 0u);
            EXPECT_EQ(t.boot, 0x800C3310u);
            EXPECT_EQ(t.boot_size, 0xD0u);
            EXPECT_EQ(t.microcode, 0x800C4770u);
            EXPECT_EQ(t.microcode_data, 0x800E1C50u);
            EXPECT_EQ(t.microcode_data_size, 2048u);
            EXPECT_EQ(t.data_size % 8, 0u);
            EXPECT_GT(t.data_size, 0u);
            EXPECT_TRUE(t.data == lists[0] || t.data == lists[1]);
            if (k > 0) {
                EXPECT_NE(t.data, tasks[k - 1].task.data) << "the lists alternate";
            }
        }
        // The scheduler task beside the header: kind 2, done queue, message at slot + 0x70.
        for (uint32_t s = 0; s < 3; ++s) {
            const uint32_t slot = read_u32(rdram, am::slots + 4 * s);
            EXPECT_EQ(read_u32(rdram, slot + 8 + 0x08), 2u);
            EXPECT_EQ(read_u32(rdram, slot + 8 + 0x50), am::done_queue);
            EXPECT_EQ(read_u32(rdram, slot + 8 + 0x54), slot + 0x70);
        }
        {
            // With nothing queued each frame is 704 samples, handed on as 704 × 4 bytes.
            std::lock_guard lock(g_mutex);
            ASSERT_GE(g_queued.size(), queued_before + retraces);
            for (std::size_t k = queued_before; k < g_queued.size(); ++k) EXPECT_EQ(g_queued[k], 704u * 2) << k;
        }
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);  // the game's threads never end
    });
}

}  // namespace
