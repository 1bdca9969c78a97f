// The test build of skf on the synthetic cartridge with SDL's file-writing
// audio driver: what the program sends to the sound card lands in a file in
// the format skf opens the device with, 48000 Hz stereo 32-bit floats, as an
// unbroken stream for as long as the game runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::file_text;

// The game's output is counted in the status line's stream statistics; the
// run lasts until that count has six digits, some three seconds of the
// game's 36 kHz output.
constexpr unsigned game_frames_wanted = 100000;

TEST(SkfCartridgeAudio, TheFileWritingDriverReceivesStereoFloatsAtTheDeviceRateWhileTheGameRuns) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "data", sound = scratch.path() / "sound.f32";
    const fs::path out = scratch.path() / "stdout.txt", err = scratch.path() / "stderr.txt";
    {
        std::ofstream settings(scratch.path() / "settings.ini");
        settings << "[audio]\naudio_microcode = hle\n";
    }
    const std::string fed = "frames_in=[0-9]{6,}";
    const std::string command =
        "cd '" + scratch.path().string() + "'; unset DISPLAY SKF_SETTINGS; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk "
        "SDL_DISKAUDIOFILE='" + sound.string() + "' SKF_DATA_DIR='" + data.string() + "' '" SKF_CARTRIDGE_EXE "' '"
        SKF_CARTRIDGE_ROM "' >'" + out.string() + "' 2>'" + err.string() + "' & p=$!; for i in $(seq 900); do "
        "grep -qaE '" + fed + "' '" + out.string() + "' && break; sleep 0.1; done; kill -TERM $p; wait $p";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw)) << file_text(out) << file_text(err);
    ASSERT_EQ(WEXITSTATUS(raw), 0) << file_text(out) << file_text(err);
    const std::string log = file_text(out);
    EXPECT_THAT(log, ::testing::HasSubstr("\n[audio] device 48000 Hz, 512-frame buffer, driver disk, stream resampler\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("\n[audio] game output rate 36000 Hz\n"));
    EXPECT_THAT(log, ::testing::ContainsRegex("\\[audio\\]  stream: game 36000 Hz -> device 48000 Hz, frames_in=[0-9]{6,} "
                                              "buffers=[0-9]+ dropped=0 "));
    // SDL's own notice that the driver writes a file is all stderr holds.
    EXPECT_THAT(file_text(err), ::testing::Not(::testing::HasSubstr("ERROR")));

    // Whole stereo frames of floats within full scale, and at least as many
    // as the game handed over, converted to the device rate.
    const std::string bytes = file_text(sound);
    ASSERT_EQ(bytes.size() % 8, 0u);
    const std::size_t frames = bytes.size() / 8;
    EXPECT_GE(frames, std::size_t{game_frames_wanted} * 48000 / 36000 * 9 / 10);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        ASSERT_TRUE(std::isfinite(samples[k]) && std::fabs(samples[k]) <= 1.0f) << k;
    }
}

}  // namespace
