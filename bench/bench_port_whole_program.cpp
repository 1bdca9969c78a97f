// The whole program on the synthetic cartridge: skf drawn on the CPU Vulkan
// driver at native resolution in an X window (DISPLAY must name one). Each
// iteration watches the running program for two seconds and reports the host
// time of one frame, split by the threads that do each part of it: the game's
// own threads (game code, the frame builder and the audio thread among them), the Gfx Thread
// (display-list interpretation), the Vidra Workload thread and the driver's
// queue and rasterizer threads (workload processing), and the Vidra Present thread
// (presentation). The frame builder's own timer, the console counter it
// samples at the start and end of every build, is reported beside them.
// Resident memory is taken after the boot and after ten matches; the matches
// are the menus' demonstrations, which need a cartridge with a main menu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "support/rom_fixture.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

// Without the tests' build there is no cartridge to run.
#ifndef SKF_CARTRIDGE_EXE
#define SKF_CARTRIDGE_EXE ""
#define SKF_CARTRIDGE_ROM ""
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::GuestView;

constexpr uint32_t screen_state = 0x800CFEE8;          // u8
constexpr uint32_t play_clock_total = 0x80129370;      // u32: frames since boot
constexpr uint32_t build_start_count = 0x801295E8;     // u32: console count at the start of a build
constexpr uint32_t build_end_count = 0x801295E4;       // u32: and after the screen handler
constexpr double count_rate_hz = 46875000.0;
constexpr double frame_us_60hz = 1e6 / 60.0;
constexpr uint32_t main_menu_page = 0x800D3FF8;
constexpr uint8_t state_demo = 12, state_back_to_menus = 17, state_game_end = 10;
constexpr int matches_for_memory = 10;

bool has_main_menu() {
    std::ifstream in(SKF_CARTRIDGE_ROM, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const uint32_t first = test_support::RomFixture::rom_offset(main_menu_page);
    for (uint32_t k = 0; k < 255; ++k) {
        const uint32_t flags = first + 56 * k + 0x24;
        if (flags >= image.size()) return false;
        if ((static_cast<uint8_t>(image[flags]) & 0x80) != 0) return k > 0;
    }
    return false;
}

// One running program for all benchmarks of this binary.
struct Program {
    test_support::ScratchDir scratch;
    ChildProcess child;
    std::unique_ptr<GuestView> guest;
    uint64_t resident_after_boot = 0;
    std::string error;

    Program() {
        if (std::string_view(SKF_CARTRIDGE_EXE).empty()) {
            error = "built without the synthetic cartridge";
            return;
        }
        if (std::getenv("DISPLAY") == nullptr) {
            error = "no X display";
            return;
        }
        const fs::path settings = scratch.path() / "settings.ini";
        std::ofstream(settings) << "[display]\nrenderer = vulkan\nresolution = native\n[audio]\naudio_microcode = hle\n";
        const std::vector<std::string> env = test_support::environment_without(
            {"SKF_", "SDL_", "VK_"},
            {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
             "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "SKF_SETTINGS=" + settings.string(),
             "SKF_DATA_DIR=" + (scratch.path() / "data").string(), "ASAN_OPTIONS=detect_leaks=0"});
        if (!child.start({SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_ROM}, env, scratch.path() / "stdout.txt",
                         scratch.path() / "stderr.txt")) {
            error = "skf did not start";
            return;
        }
        guest = std::make_unique<GuestView>(child.pid());
        // Booted: two seconds of frames after the guest space exists.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline && child.running()) {
            std::this_thread::sleep_for(10ms);
            if (guest->attach() && guest->u32(play_clock_total).value_or(0) >= 120) {
                resident_after_boot = test_support::resident_bytes(child.pid());
                return;
            }
        }
        error = "skf did not boot";
    }
};

Program& program() {
    static Program p;
    return p;
}

// CPU time of the threads, by the part of the frame they do.
struct Parts {
    double game = 0, frame_builder = 0, audio = 0, display_lists = 0, workload = 0, rasterizer = 0, driver = 0,
           present = 0;
};
// Microseconds each part spent between two samples of the threads. Threads
// that a thread starts carry its name until they name themselves: the Gfx
// Thread creates the Vulkan device, so the CPU driver's queue and compiler
// threads are called "Gfx Thread" too, and the Gfx Thread itself is the one
// started first (the lowest id).
Parts parts_between(const std::map<pid_t, test_support::ThreadTime>& before,
                    const std::map<pid_t, test_support::ThreadTime>& after) {
    Parts p;
    bool gfx_seen = false;
    for (const auto& [tid, t] : after) {  // in id order
        const auto then = before.find(tid);
        const double us = (t.ns - (then == before.end() ? 0 : then->second.ns)) / 1e3;
        if (t.name.starts_with("[SKF] ")) p.game += us;
        if (t.name == "[SKF] id6p10") p.frame_builder += us;
        if (t.name == "[SKF] id3p12") p.audio += us;
        if (t.name == "Gfx Thread") {
            (gfx_seen ? p.driver : p.display_lists) += us;
            gfx_seen = true;
        }
        if (t.name == "Vidra Workload") p.workload += us;
        if (t.name.starts_with("llvmpipe-")) p.rasterizer += us;
        if (t.name == "Vidra Present") p.present += us;
    }
    return p;
}

void BM_WholeProgramFrame(benchmark::State& state) {
    Program& p = program();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    double game = 0, builder = 0, audio = 0, lists = 0, workload = 0, rasterizer = 0, driver = 0, present = 0,
           own_build = 0;
    uint64_t frames_total = 0, builds = 0;
    std::set<uint32_t> states;
    for (auto _ : state) {
        const pid_t pid = p.child.pid();
        const auto before = test_support::thread_cpu_ns(pid);
        const uint32_t frames_before = p.guest->u32(play_clock_total).value_or(0);
        const auto start = std::chrono::steady_clock::now();
        uint32_t last_start = 0;
        while (std::chrono::steady_clock::now() - start < 2s) {
            std::this_thread::sleep_for(2ms);
            states.insert(p.guest->u8(screen_state).value_or(0xFF));
            const uint32_t s = p.guest->u32(build_start_count).value_or(0);
            const uint32_t e = p.guest->u32(build_end_count).value_or(0);
            // A finished build: its end count follows its start count.
            if (s != last_start && e - s < static_cast<uint32_t>(count_rate_hz)) {
                own_build += (e - s) / count_rate_hz * 1e6;
                ++builds;
                last_start = s;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Parts spent = parts_between(before, test_support::thread_cpu_ns(pid));
        const uint32_t frames = p.guest->u32(play_clock_total).value_or(0) - frames_before;
        if (frames == 0 || !p.child.running()) {
            state.SkipWithError("the program stopped making frames");
            return;
        }
        state.SetIterationTime(seconds / frames);
        frames_total += frames;
        game += spent.game;
        builder += spent.frame_builder;
        audio += spent.audio;
        lists += spent.display_lists;
        workload += spent.workload;
        rasterizer += spent.rasterizer;
        driver += spent.driver;
        present += spent.present;
    }
    std::string label = "screen states";
    for (uint32_t st : states) label += " " + std::to_string(st);
    state.SetLabel(label);
    const double n = static_cast<double>(frames_total);
    state.counters["game_code_us"] = game / n;
    state.counters["frame_builder_us"] = builder / n;
    state.counters["game_audio_thread_us"] = audio / n;
    state.counters["frame_build_own_timer_us"] = builds ? own_build / builds : 0.0;
    state.counters["display_lists_us"] = lists / n;
    state.counters["workload_us"] = workload / n;
    state.counters["rasterizer_us"] = rasterizer / n;
    state.counters["driver_queue_us"] = driver / n;
    state.counters["present_us"] = present / n;
    state.counters["game_core_share_pct"] = 100.0 * game / n / frame_us_60hz;
    state.counters["resident_after_boot_MiB"] = p.resident_after_boot / 1048576.0;
}
BENCHMARK(BM_WholeProgramFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Ten matches run at the console's rate: with the menus' 1000 idle frames and
// up to 4000 frames a demonstration, about fourteen minutes.
void BM_ResidentAfterMatches(benchmark::State& state) {
    Program& p = program();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    if (!has_main_menu()) {
        state.SkipWithError("the cartridge has no main menu to idle into demonstrations");
        return;
    }
    for (auto _ : state) {
        int matches = 0;
        uint8_t previous = 0xFF;
        const auto deadline = std::chrono::steady_clock::now() + 30min;
        while (matches < matches_for_memory && std::chrono::steady_clock::now() < deadline && p.child.running()) {
            std::this_thread::sleep_for(5ms);
            const uint8_t s = p.guest->u8(screen_state).value_or(previous);
            if ((s == state_back_to_menus && previous == state_demo) || (s == state_game_end && previous != s)) ++matches;
            previous = s;
        }
        if (matches < matches_for_memory) {
            std::ifstream err(p.scratch.path() / "stderr.txt");
            const std::string text{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
            const std::string why =
                std::to_string(matches) + " matches ended, then " +
                (p.child.running() ? std::string("time ran out")
                                   : "skf ended with wait status " + std::to_string(p.child.status()) + ":\n" +
                                         text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["resident_after_boot_MiB"] = p.resident_after_boot / 1048576.0;
    state.counters["resident_after_10_matches_MiB"] = test_support::resident_bytes(p.child.pid()) / 1048576.0;
}
BENCHMARK(BM_ResidentAfterMatches)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
