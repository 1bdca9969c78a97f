// The play script without an image to play: it says how to give one and
// stops before it installs, builds or starts anything.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::file_text;

TEST(RunScript, WithoutAnImageGivenOrStoredItSaysHowToGiveOneAndStops) {
    test_support::ScratchDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    // A PATH holding only what the script's own check needs: reaching the
    // install or build steps would fail on a missing command, not pass.
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "dirname"})
        fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
    const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    struct Case {
        std::string what, args;
    };
    const Case cases[] = {
        {"no arguments", ""},
        {"arguments that name no image", "--fullscreen save.eep"},
    };
    for (const Case& c : cases) {
        const std::string command = "cd '" + dir.path().string() + "' && env -i PATH='" + bin.string() +
                                    "' SKF_DATA_DIR='" + data.string() + "' bash '" SKF_RUN_SCRIPT "' " + c.args +
                                    " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.what << "\n" << file_text(err);
        EXPECT_EQ(file_text(out), "") << c.what;
        EXPECT_EQ(file_text(err),
                  "No ROM image of the game is stored yet, and none was given.\n"
                  "Give your image (USA revision, .z64, .v64 or .n64) on the command line:\n"
                  "    scripts/run.sh path/to/rom.z64\n"
                  "It is checked and stored in " +
                      data.string() + ", so later runs need no argument.\n")
            << c.what;
    }
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
