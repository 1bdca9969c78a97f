// The synthetic cartridge's sound through the game's own audio code: the
// booted game plays the screens' songs and the effects of each effect set,
// and the buffers it hands to the port carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "../game/boot_fixture.hpp"
#include "../game/game_threads.hpp"
#include "cartridge/cartridge.hpp"
#include "game/boot.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/theme.hpp"
#include "hostos/callbacks.hpp"
#include "hostos/os_task.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/vi.hpp"
#include "portrt/game.hpp"
#include "portrt/rom.hpp"
#include "portrt/rsp.hpp"
#include "portrt/saving.hpp"
#include "skf/hle_audio.hpp"
#include "support/audio_task.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace am = game::audio_manager;
namespace ga = game::game_audio;
using portrt::read_u32;

constexpr uint32_t tv_type = 0x80000300;

std::mutex g_mutex;
std::vector<std::vector<int16_t>> g_buffers;
portrt::RspMicrocodeFunction g_audio_path = nullptr;

void queue_samples(int16_t* samples, std::size_t count) {
    std::lock_guard lock(g_mutex);
    g_buffers.emplace_back(samples, samples + count);
}
std::size_t frames_remaining() { return 0; }
void set_frequency(uint32_t) {}

int32_t graphics_done(uint8_t*, uint32_t) { return portrt::rsp_exit_completed; }
portrt::RspMicrocodeFunction provide(const hostos::OSTask* task) {
    return task->type == hostos::task_type_audio ? g_audio_path : graphics_done;
}

// What the game thread does in the frame builder's place, once: a song as
// the screens load and start theirs (the hand-over to the title screen
// plays song 8), the song a game's theme picks as a one-player game starts,
// or one effect of a set as the screens ask for theirs.
struct Scenario {
    int song = -1;
    int theme = -1;  // the in-game pick of a one-player game with this theme
    uint32_t effect_set = 0;  // SfxSetDesc, 0 for none
    uint32_t effect = 0;
};
Scenario g_scenario;
bool g_scenario_done = false;
std::atomic<bool> g_scenario_go = false, g_scenario_ready = false;

void run_scenario(uint8_t* rdram, portrt::RegisterContext* ctx) {
    if (g_scenario_done || !g_scenario_go) return;
    g_scenario_done = true;
    if (g_scenario.song >= 0) {
        portrt::call(rdram, ctx, game::music_load_song, static_cast<uint32_t>(g_scenario.song), ga::music_player, 1u);
        portrt::call(rdram, ctx, game::music_play, ga::music_player);
    }
    if (g_scenario.theme >= 0) {
        portrt::write_u16(rdram, game::theme::player_count, 1);
        portrt::call(rdram, ctx, game::func_80061B18, static_cast<uint32_t>(g_scenario.theme));
    }
    if (g_scenario.effect_set != 0) {
        portrt::call(rdram, ctx, game::sfx_set_load, g_scenario.effect_set);
        portrt::call(rdram, ctx, game::sfx_play, ga::effect_player, g_scenario.effect_set, g_scenario.effect);
    }
    g_scenario_ready = true;
}

// Boots the cartridge in this (child) process with `path` serving the audio
// tasks, runs the scenario on the game thread, then paces `frames` retraces
// one at a time and writes every buffer handed to the port to `out`.
void run_cartridge(portrt::RspMicrocodeFunction path, const Scenario& scenario, uint32_t frames, const fs::path& out) {
    g_scenario = scenario;
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    boot_test::boot_game_sections();
    const cartridge::Cartridge c = cartridge::build();
    c.rom.load_boot_copy(rdram);
    portrt::set_rom_contents(c.rom.image());
    portrt::write_u32(rdram, tv_type, 1);
    game_test::install_fake_pads();
    hostos::set_audio_callbacks({queue_samples, frames_remaining, set_frequency});
    g_audio_path = path;
    portrt::set_rsp_microcode_provider(provide);
    hostos::set_rsp_callbacks({nullptr, portrt::run_rsp_task});
    test_support::start_task_thread(rdram);
    test_support::patch_for_process(game::frame_build, run_scenario);
    hostos::ViTicker ticker;
    hostos::vi_tick(ticker);
    portrt::start_game("skf", "");
    portrt::set_running_save_type(portrt::SaveType::Sram);
    hostos::set_is_game_thread();
    h.call(game::game_rom_entry);

    // The audio thread has built its frame and waits for the task's end; the
    // game thread waits for its next retrace or for a music player's reply.
    auto audio_idle = [&] { return read_u32(rdram, am::done_queue) == am::thread; };
    auto game_waits = [&] {
        const uint32_t t = game::boot_memory::game_thread_record;
        return read_u32(rdram, game::boot_memory::game_queue) == t || read_u32(rdram, ga::replies) == t;
    };
    // The boot, at whatever pace, up to the game loop's first wait.
    ASSERT_TRUE(boot_test::wait_for([&] {
        if (game_waits() && audio_idle()) return true;
        hostos::vi_tick(ticker);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    }, std::chrono::seconds(30)));
    // From here one retrace at a time, each served to the end by both
    // threads: the scenario's commands reach the players before the frames
    // the test takes.
    auto retrace = [&] {
        const uint32_t before = read_u32(rdram, am::frame_counter);
        hostos::vi_tick(ticker);
        return boot_test::wait_for(
            [&] { return read_u32(rdram, am::frame_counter) == before + 1 && audio_idle() && game_waits(); });
    };
    g_scenario_go = true;
    for (int k = 0; !g_scenario_ready; ++k) {
        ASSERT_LT(k, 600);
        ASSERT_TRUE(retrace());
    }
    {
        std::lock_guard lock(g_mutex);
        g_buffers.clear();
    }
    for (uint32_t k = 0; k < frames; ++k) ASSERT_TRUE(retrace());
    std::ofstream file(out, std::ios::binary);
    std::lock_guard lock(g_mutex);
    for (const std::vector<int16_t>& b : g_buffers) {
        const auto n = static_cast<uint32_t>(b.size());
        file.write(reinterpret_cast<const char*>(&n), sizeof n);
        file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(2 * b.size()));
    }
}

std::vector<std::vector<int16_t>> read_buffers(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::vector<int16_t>> out;
    uint32_t n = 0;
    while (in.read(reinterpret_cast<char*>(&n), sizeof n)) {
        std::vector<int16_t> b(n);
        in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(2 * n));
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<std::vector<int16_t>> run_path(portrt::RspMicrocodeFunction path, const Scenario& scenario,
                                           uint32_t frames, const fs::path& out) {
    test_support::run_isolated([&] {
        run_cartridge(path, scenario, frames, out);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);  // the game's threads never end
    }, std::chrono::seconds(90));
    return read_buffers(out);
}

int peak(const std::vector<int16_t>& b) {
    int p = 0;
    for (int16_t v : b) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// Buffers whose loudest sample stands clear of silence.
std::size_t sounding(const std::vector<std::vector<int16_t>>& buffers) {
    std::size_t n = 0;
    for (const auto& b : buffers) n += peak(b) > 1000;
    return n;
}

constexpr uint32_t frame_halfwords = 704 * 2;  // 704 stereo frames while nothing is pending

// The songs of the screens: the start-up song, the title's, a theme song of
// the other instrument, and what the in-game pick starts for a theme (a
// random song of the numbers the theme allows, each of them a song). Once
// started, a song sounds in nearly every frame.
TEST(CartridgeAudio, EachScreensSongIsHeardInTheBuffersTheGameHandsToThePort) {
    struct Case {
        const char* name;
        Scenario scenario;
    };
    const Case cases[] = {
        {"start-up", {.song = 0}},
        {"title", {.song = 8}},
        {"theme song", {.song = 9}},
        {"in-game pick, theme 0", {.theme = 0}},
        {"in-game pick, theme 6", {.theme = 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir scratch;
        constexpr uint32_t frames = 90;
        const auto buffers = run_path(skf::hle_audio_microcode, c.scenario, frames, scratch.path() / "hle.bin");
        ASSERT_GE(buffers.size(), frames);
        for (const auto& b : buffers) ASSERT_EQ(b.size(), frame_halfwords);
        EXPECT_GT(sounding(buffers), buffers.size() * 3 / 4);
    }
}

// Each effect set the screens load: the intro's (loaded at start-up), the
// menus' and play's. An effect asked for right after its set is loaded
// sounds in the next frames and has died away a second later.
TEST(CartridgeAudio, AnEffectOfEachSetReachesTheBuffers) {
    struct Case {
        const char* name;
        uint32_t set;
        uint32_t effect;
    };
    const Case cases[] = {
        {"intro", ga::sfx_set_intro, 11},
        {"menus", ga::sfx_set_menu, 0},
        {"play", ga::sfx_set_play, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir scratch;
        const auto buffers = run_path(skf::hle_audio_microcode, {.effect_set = c.set, .effect = c.effect}, 60,
                                      scratch.path() / "effect.bin");
        ASSERT_GE(buffers.size(), 60u);
        const std::vector<std::vector<int16_t>> first(buffers.begin(), buffers.begin() + 10);
        const std::vector<std::vector<int16_t>> last(buffers.end() - 10, buffers.end());
        EXPECT_GT(sounding(first), 0u);
        EXPECT_EQ(sounding(last), 0u);
    }
}

}  // namespace
