// The menus' attract demo in the real program: skf boots the synthetic
// cartridge on the CPU Vulkan driver under X, the main menu idles into the
// computer player's demonstration game, and the game ends each demonstration
// by its own rule and returns to the menus. The game's state is read from the
// running program's guest memory; the heap's own block records must hold the
// same allocations at every visit of the menus, the leak checker must stay
// quiet, and the program must end with status 0 when asked to quit.
//
// The program runs at the console's real rate: a demonstration lasts at most
// 4000 frames after 1000 idle frames in the menus, so two take about three
// minutes of wall time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/rom_fixture.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t screen_state = 0x800CFEE8;     // u8
constexpr uint32_t demo_frame_count = 0x800D0550;  // s32
constexpr uint32_t cpu_record = 0x800C5E04;        // u32, 0 without a computer player
constexpr uint32_t cpu_plan_state = 4;             // u8 in the record; 2 once a plan is made
constexpr uint32_t main_menu_page = 0x800D3FF8;
constexpr uint32_t menu_idle_frames = 0x800D3D2C;  // s32
constexpr uint8_t state_menus = 4, state_demo = 12, state_back_to_menus = 17;

using test_support::file_text;

// The cartridge's main menu page: a list of 56-byte entries ended by one
// whose flag halfword (+0x24) has bit 0x8000, within the loader's 255.
bool cartridge_has_main_menu() {
    const std::string image = file_text(SKF_CARTRIDGE_ROM);
    const uint32_t first = test_support::RomFixture::rom_offset(main_menu_page);
    for (uint32_t k = 0; k < 255; ++k) {
        const uint32_t flags = first + 56 * k + 0x24;
        if (flags + 1 >= image.size()) return false;
        if ((static_cast<uint8_t>(image[flags]) & 0x80) != 0) return k > 0;
    }
    return false;
}

using test_support::GuestView;
using test_support::HeapUse;

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (!cartridge_has_main_menu()) GTEST_SKIP() << "the cartridge plants no main menu page to idle on";
    }
    test_support::ScratchDir scratch;
};

TEST_F(DemoRun, TheIdleMenuRunsComputerDemosThatEndAndLeaveTheHeapAsTheyFoundIt) {
    const fs::path data = scratch.path() / "data", settings = scratch.path() / "settings.ini";
    const fs::path out = scratch.path() / "stdout.txt", err = scratch.path() / "stderr.txt";
    const fs::path validation_log = scratch.path() / "validation.log";
    const fs::path layer_settings = scratch.path() / "vk_layer_settings.txt";
    std::ofstream(settings) << "[display]\nrenderer = vulkan\nresolution = native\n[audio]\naudio_microcode = hle\n";
    std::ofstream(layer_settings) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                  << "khronos_validation.log_filename = " << validation_log.string() << "\n"
                                  << "khronos_validation.report_flags = error,warn\n";
    const std::vector<std::string> env = test_support::cpu_driver_environment(
        {"SDL_AUDIODRIVER=dummy", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
         "VK_LAYER_SETTINGS_PATH=" + layer_settings.string(), "SKF_DATA_DIR=" + data.string(),
         "SKF_SETTINGS=" + settings.string()});
    test_support::ChildProcess child;
    ASSERT_TRUE(child.start({SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_ROM}, env, out, err));
    std::optional<GuestView> guest;
    bool cpu_present = false, cpu_planned = false, cpu_gone_after = true, menu_sampled = false;
    int32_t longest_demo = 0;
    uint8_t previous = 0xFF;
    // The heap in the menus, once per visit after their page has settled,
    // and the length of each demonstration.
    std::vector<HeapUse> in_menus;
    std::vector<size_t> demos_before_sample;
    std::vector<int32_t> demo_frames;
    const auto start = std::chrono::steady_clock::now();
    constexpr auto budget = 240s;
    // Two demonstrations with the menus around them take about three minutes;
    // when the menus pick the intro in between, one must do.
    const auto enough = [&] {
        const bool late = std::chrono::steady_clock::now() - start > 150s;
        return !demo_frames.empty() && !in_menus.empty() && demos_before_sample.back() == demo_frames.size() &&
               (demo_frames.size() >= 2 || late);
    };
    while (std::chrono::steady_clock::now() - start < budget && !enough()) {
        std::this_thread::sleep_for(5ms);
        if (!child.running()) break;
        if (!guest) {
            guest.emplace(child.pid());
            if (!guest->attach()) guest.reset();
            continue;
        }
        const std::optional<uint8_t> state = guest->u8(screen_state);
        if (!state) continue;
        if (*state == state_menus) {
            const int32_t idle = static_cast<int32_t>(guest->u32(menu_idle_frames).value_or(0));
            if (!menu_sampled && idle >= 600 && idle < 990) {
                in_menus.push_back(test_support::game_heap_use(*guest));
                demos_before_sample.push_back(demo_frames.size());
                menu_sampled = true;
            }
        } else {
            menu_sampled = false;
        }
        if (*state == state_demo) {
            const uint32_t record = guest->u32(cpu_record).value_or(0);
            cpu_present |= record != 0;
            if (record != 0) cpu_planned |= guest->u8(record + cpu_plan_state).value_or(0) == 2;
            longest_demo = std::max(longest_demo, static_cast<int32_t>(guest->u32(demo_frame_count).value_or(0)));
        }
        if (*state != previous) {
            // Where the run's time goes: each screen the game moves to, when.
            std::printf("[ state    ] %8.2f s %d\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), int(*state));
            std::fflush(stdout);
        }
        if (*state == state_back_to_menus && previous == state_demo) {
            // The demonstration's last frame tore the session down before it
            // wrote state 17.
            demo_frames.push_back(longest_demo);
            longest_demo = 0;
            cpu_gone_after &= guest->u32(cpu_record).value_or(1) == 0;
        }
        previous = *state;
    }
    std::printf("[ budget   ] %8.2f s of %lld s, %zu demonstration(s)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<long long>(std::chrono::seconds(budget).count()), demo_frames.size());
    std::fflush(stdout);
    guest.reset();
    const bool still_running = child.running();
    const int status = child.terminate();
    const std::string log = file_text(out) + file_text(err);
    ASSERT_TRUE(still_running) << "skf ended on its own\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    ASSERT_FALSE(demo_frames.empty()) << "no demonstration ended before the deadline\n" << log;
    ASSERT_GE(in_menus.size(), 2u) << log;
    EXPECT_EQ(demos_before_sample.front(), 0u) << "the menus were not seen before the first demonstration";
    EXPECT_TRUE(cpu_present);
    EXPECT_TRUE(cpu_planned) << "the computer player never made a plan";
    EXPECT_TRUE(cpu_gone_after) << "the computer player outlived its demonstration";
    for (int32_t frames : demo_frames) {
        EXPECT_GT(frames, 600) << "a demonstration that ends this early played nothing";
        EXPECT_LE(frames, 4000);
    }
    EXPECT_TRUE(in_menus.front().walked) << in_menus.front();
    for (size_t i = 1; i < in_menus.size(); ++i)
        EXPECT_EQ(in_menus[i], in_menus.front()) << "menus visit " << i << ", after " << demos_before_sample[i]
                                                 << " demonstrations";
    EXPECT_EQ(file_text(validation_log), "");
    EXPECT_THAT(file_text(err), ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error")));
    // A demonstration records no result.
    EXPECT_FALSE(fs::exists(data / "leaderboard.csv"));
}

}  // namespace
