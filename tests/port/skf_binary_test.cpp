// Runs the built skf executable as a child process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    write_bytes(in / "empty.z64", {});
    fs::create_directories(in / "folder.z64");
    ASSERT_EQ(::mkfifo((in / "pipe.z64").c_str(), 0600), 0);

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
        {"empty.z64", "the file is empty"},
        {"folder.z64", "this is a folder, not a file"},
        {"pipe.z64", "this is not a regular file \\(a pipe, a socket or a device\\)"},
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

// Under a file-size limit a write fails and is reported like any failed
// write; the limit's signal does not end the program.
TEST(SkfExecutable, AFileSizeLimitMakesWritesFailInsteadOfEndingTheProgram) {
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const std::string rom = (scratch.path() / "missing.z64").string();
    // The program prints into pipes: the limit applies to files only.
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        setenv("SKF_DATA_DIR", data.c_str(), 1);
        unsetenv("SKF_SETTINGS");
        // The settings file is the first file the program writes.
        const rlimit limit{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
        execl(SKF_EXE, SKF_EXE, rom.c_str(), static_cast<char*>(nullptr));
        _exit(122);
    }
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd) {
        std::string text;
        char buf[512];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    const std::string printed = drain(out[0]);
    const std::string errors = drain(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(printed, "[settings] couldn't write " + (scratch.path() / "settings.ini").string() + "; using defaults\n");
    EXPECT_EQ(errors, "ROM rejected: " + rom + " (could not open the file)\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "settings.ini"));
    EXPECT_FALSE(fs::exists(scratch.path() / "settings.ini.tmp"));
}

// Without a ROM the program starts its front end and runs until it is asked
// to quit; SDL turns SIGTERM into a quit event. No X display: the video and
// audio drivers are SDL's dummies.
TEST(SkfExecutable, WithoutARomArgumentItPreparesTheDataFolderAndRunsUntilQuit) {
    ScratchDir scratch;
    fs::path data = scratch.path() / "nested" / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    const std::string command =
        "unset DISPLAY; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SKF_DATA_DIR='" + data.string() + "' '" SKF_EXE
        "' --fullscreen >'" + out.string() + "' 2>'" + err.string() +
        "' & p=$!; for i in $(seq 300); do grep -qa '^\\[status\\]' '" + out.string() +
        "' && break; sleep 0.1; done; kill -TERM $p; wait $p";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(err);
    EXPECT_TRUE(fs::is_directory(data));
    const std::string printed = slurp(out);
    EXPECT_THAT(printed, ::testing::HasSubstr("[settings] wrote default settings to "));
    EXPECT_THAT(printed, ::testing::HasSubstr("\n[status] t="));
    EXPECT_THAT(slurp(err), ::testing::Not(::testing::HasSubstr("ROM rejected")));
}
