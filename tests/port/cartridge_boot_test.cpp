// The test build of skf whose accepted digests are the synthetic cartridge's:
// the real executable accepts the generated image, stores it, boots the game
// from it and quits cleanly, then boots again from the stored copy alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::file_text;

TEST(SkfCartridge, TheSyntheticCartridgeIsAcceptedStoredAndBootedUntilQuit) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    // The boot's video mode change, made by the game's own code from the
    // cartridge's video words, is the sign that the game booted.
    const std::string booted = "^\\[status\\] .* width=400 .* xscale=00000280 yscale=00000400$";
    auto run_until_booted = [&](const std::string& rom_argument) {
        return port_test::run_headless_until(SKF_CARTRIDGE_EXE, data, rom_argument, out, err, booted);
    };
    {
        std::ofstream settings(scratch.path() / "settings.ini");
        settings << "[audio]\naudio_microcode = hle\n";
    }
    ASSERT_EQ(run_until_booted("'" SKF_CARTRIDGE_ROM "'"), 0) << file_text(out) << file_text(err);
    EXPECT_THAT(file_text(out), ::testing::HasSubstr("\nROM accepted and stored in " + data.string() + "\n"));
    EXPECT_THAT(file_text(out), ::testing::ContainsRegex("\\[status\\] [^\n]* width=400 "));
    EXPECT_EQ(file_text(err), "");
    EXPECT_TRUE(file_text(data / "skf.n64.us.1.0.z64") == file_text(SKF_CARTRIDGE_ROM));

    ASSERT_EQ(run_until_booted(""), 0) << file_text(out) << file_text(err);
    EXPECT_THAT(file_text(out), ::testing::Not(::testing::HasSubstr("ROM accepted")));
    EXPECT_THAT(file_text(out), ::testing::ContainsRegex("\\[status\\] [^\n]* width=400 "));
    EXPECT_EQ(file_text(err), "");
}

// With a fresh data folder and no settings file the cartridge build writes
// the high-level sound processor as its default and says why, so its first
// audio tasks (which the console's microcode would run, and the cartridge
// has none) are played and the game goes on. The status lines count the
// frames the audio tasks gave the output; the waits are on the program's
// output, with a watchdog for a program that never gets there.
TEST(SkfCartridge, AFreshStartChoosesTheHighLevelSoundProcessorAndKeepsPlaying) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    test_support::ChildProcess skf;
    ASSERT_TRUE(skf.start({SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_ROM},
                          test_support::environment_without(
                              {"SKF_", "SDL_", "DISPLAY="},
                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SKF_DATA_DIR=" + data.string()}),
                          out, err));
    const std::string chosen = "\n[audio] sound processor: high-level (HLE)\n";
    // frames_in of the status lines after the choice was printed.
    auto frames_after_choice = [&] {
        std::vector<unsigned long long> frames;
        const std::string text = file_text(out);
        const std::size_t from = text.find(chosen);
        if (from == std::string::npos) return frames;
        // "[audio]  <resampler>: game ... frames_in=<n> ..." and its line end.
        for (std::size_t at = text.find("\n[audio]  ", from); at != std::string::npos;
             at = text.find("\n[audio]  ", at + 1)) {
            const std::size_t end = text.find('\n', at + 1);
            const std::size_t field = text.find(" frames_in=", at);
            if (end == std::string::npos || field == std::string::npos || field > end) break;
            frames.push_back(std::strtoull(text.c_str() + field + 11, nullptr, 10));
        }
        return frames;
    };
    // Audio played, and a status line later still: the program lived on.
    auto played_and_alive = [&] {
        const std::vector<unsigned long long> frames = frames_after_choice();
        const auto first_played = std::find_if(frames.begin(), frames.end(), [](auto n) { return n > 0; });
        return first_played != frames.end() && first_played + 1 != frames.end() && frames.back() > *first_played;
    };
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (skf.running() && !played_and_alive() && std::chrono::steady_clock::now() < watchdog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool alive = skf.running();
    const int status = skf.terminate();
    EXPECT_TRUE(alive) << "the program ended on its own\n" << file_text(out) << file_text(err);
    EXPECT_TRUE(played_and_alive()) << file_text(out) << file_text(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(file_text(err), "");

    const std::string settings = file_text(scratch.path() / "settings.ini");
    EXPECT_THAT(file_text(out), ::testing::StartsWith("[settings] wrote default settings to " +
                                                      (scratch.path() / "settings.ini").string() + "\n"));
    EXPECT_THAT(settings, ::testing::HasSubstr(
                              "; hle is this build's default: the synthetic cartridge carries no console audio "
                              "microcode for recompiled (or auto) to run.\naudio_microcode = hle    ; auto | "
                              "recompiled | hle\n"));
}

}  // namespace
