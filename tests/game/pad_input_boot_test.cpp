// Controller input through the whole booted game: the runtime's controller
// replacements answer from the port's input callbacks (scripted here), the
// retraces come from the VI tick, and the scheduler, the serial manager and
// the game loop are the game's own.

#include <gtest/gtest.h>

#include "boot_fixture.hpp"
#include "game/boot.hpp"
#include "game/game_audio.hpp"
#include "game/frame.hpp"
#include "game/input_ring.hpp"
#include "game/si_manager.hpp"
#include "game_threads.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "hostos/vi.hpp"
#include "portrt/game.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"

using namespace game;
using portrt::read_u32;

namespace {

constexpr uint32_t tv_type = 0x80000300;

// True once the thread waits to receive on the queue.
bool waits_on(const uint8_t* rdram, uint32_t queue, uint32_t thread) { return read_u32(rdram, queue) == thread; }

TEST(PadInputThroughTheBoot, AKeyPressReachesThePadStateOnTheNextFrame) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        uint8_t* rdram = h.rdram();
        boot_test::boot_game_sections();
        const test_support::RomFixture rom = boot_test::boot_rom();
        rom.load_boot_copy(rdram);
        portrt::set_rom_contents(rom.image());
        portrt::write_u32(rdram, tv_type, 1);
        game_test::FakePads& pads = game_test::install_fake_pads();
        pads.ports[0] = {1, 0, true, 0, 0, 0};
        // The audio start-up waits for retraces this test gives only later;
        // the game audio has tests of its own through the boot.
        test_support::patch_for_process(game::audio_init, [](uint8_t*, portrt::RegisterContext*) {});
        portrt::start_game("skf", "");
        portrt::set_running_save_type(portrt::SaveType::Sram);  // the boot loads the save block from SRAM

        hostos::set_is_game_thread();
        h.call(game_rom_entry);  // returns once the init thread is started

        const uint32_t m = boot_memory::si_manager;
        const uint32_t pad = pad_record::of(0);
        // Both the game loop and the serial manager wait for the scheduler.
        auto settled = [&] {
            return waits_on(rdram, boot_memory::game_queue, boot_memory::game_thread_record) &&
                   waits_on(rdram, m + si::client_queue, m + si::thread);
        };
        ASSERT_TRUE(boot_test::wait_for(settled));
        EXPECT_EQ(read_u32(rdram, boot_memory::scheduler + 0x260), m + si::scheduler_client);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(portrt::read_u16(rdram, pad_record::of(i)), i);

        hostos::ViTicker ticker;
        auto frame = [&](uint32_t n) {
            hostos::vi_tick(ticker);
            return boot_test::wait_for([&] { return read_u32(rdram, frame_counters::built) == n && settled(); });
        };
        ASSERT_TRUE(frame(1));
        const PadState state{rdram, read_u32(rdram, pad + pad_record::pad_state)};
        EXPECT_EQ(state.buttons(), 0u);

        pads.ports[0].buttons = button::a;  // the key goes down between two frames
        EXPECT_EQ(state.buttons(), 0u);
        ASSERT_TRUE(frame(2));
        EXPECT_EQ(state.buttons(), button::a);
        EXPECT_EQ(state.pressed(), button::a);
        EXPECT_EQ(read_u32(rdram, pad + pad_record::new_buttons), button::a);
        EXPECT_EQ(read_u32(rdram, pad + pad_record::last_buttons), button::a);
        EXPECT_EQ(pads.polls, 2);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);  // the game's threads never end
    });
}

}  // namespace
