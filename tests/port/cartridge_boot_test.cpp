// The test build of skf whose accepted digests are the synthetic cartridge's:
// the real executable accepts the generated image, stores it, boots the game
// from it and quits cleanly, then boots again from the stored copy alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SkfCartridge, TheSyntheticCartridgeIsAcceptedStoredAndBootedUntilQuit) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    // The boot's video mode change, made by the game's own code from the
    // cartridge's video words, is the sign that the game booted.
    const std::string booted = "^\\[status\\] .* width=400 .* xscale=00000280 yscale=00000400$";
    auto run_until_booted = [&](const std::string& rom_argument) {
        const std::string command =
            "rm -f '" + out.string() + "'; unset DISPLAY SKF_SETTINGS; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
            "SKF_DATA_DIR='" + data.string() + "' '" SKF_CARTRIDGE_EXE "' " + rom_argument + " >'" + out.string() +
            "' 2>'" + err.string() + "' & p=$!; for i in $(seq 600); do grep -qaE '" + booted + "' '" +
            out.string() + "' && break; sleep 0.1; done; kill -TERM $p; wait $p";
        const int raw = std::system(command.c_str());
        return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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

}  // namespace
