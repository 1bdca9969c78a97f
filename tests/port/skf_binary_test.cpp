// Runs the built skf executable as a child process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RunResult run_skf(const fs::path& data_dir, const std::string& arg, const fs::path& scratch) {
    fs::path out = scratch / "stdout.txt";
    fs::path err = scratch / "stderr.txt";
    std::string command = "SKF_DATA_DIR='" + data_dir.string() + "' '" SKF_EXE "' '" + arg + "' >'" + out.string() +
                          "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    RunResult r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

}  // namespace

TEST(SkfExecutable, RejectedRomsEndWithStatusOneAndStoreNothing) {
    ScratchDir scratch;
    fs::path data = scratch.path() / "data";
    fs::path in = scratch.path() / "in";
    fs::create_directories(in);

    write_bytes(in / "short.z64", {0x80, 0x37, 0x12});
    write_bytes(in / "foreign.v64", {'P', 'K', 3, 4});
    write_bytes(in / "revision.z64", synthetic_rom(0x1000, "STACKFALL"));
    write_bytes(in / "other.n64", as_n64(synthetic_rom(0x1000, "OTHERGAME")));

    struct Case {
        std::string file;
        std::string reason_pattern;
    };
    const Case cases[] = {
        {"missing.z64", "could not open the file"},
        {"short.z64", "not an N64 ROM"},
        {"foreign.v64", "not an N64 ROM"},
        {"revision.z64", "wrong revision; the USA version is required \\(MD5 [0-9a-f]{32}\\)"},
        {"other.n64", "this is not Stackfall \\(USA\\)"},
    };
    for (const auto& c : cases) {
        std::string arg = (in / c.file).string();
        RunResult r = run_skf(data, arg, scratch.path());
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_THAT(r.err, ::testing::MatchesRegex("ROM rejected: " + arg + " \\(" + c.reason_pattern + "\\)\n"))
            << c.file;
        EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("ROM accepted"))) << c.file;
        EXPECT_FALSE(fs::exists(data / "skf.n64.us.1.0.z64")) << c.file;
    }
}

TEST(SkfExecutable, WithoutARomArgumentItPreparesTheDataFolder) {
    ScratchDir scratch;
    fs::path data = scratch.path() / "nested" / "data";
    RunResult r = run_skf(data, "--fullscreen", scratch.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_directory(data));
}
