// Runs the built skf executable as a child process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "headless_run.hpp"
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

// Runs an executable with the given environment additions, its output into
// pipes (a file-size limit applies to files only) and, when given, a
// file-size limit in bytes.
RunResult spawn(const char* exe, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env, rlim_t file_size_limit = RLIM_INFINITY) {
    int out[2], err[2];
    RunResult r;
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    std::vector<char*> argv{const_cast<char*>(exe)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        unsetenv("SKF_SETTINGS");
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        const rlimit limit{file_size_limit, file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
        execv(exe, argv.data());
        _exit(122);
    }
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    // Both pipes are read at once, so neither can fill while the other is read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    // The header's region (0x3E) and revision (0x3F) bytes, one of them wrong.
    auto with_header = [](uint8_t region, uint8_t revision) {
        std::vector<uint8_t> image = synthetic_rom(0x1000, "STACKFALL");
        image[0x3E] = region;
        image[0x3F] = revision;
        return image;
    };
    write_bytes(in / "japan.z64", with_header('J', 0));
    write_bytes(in / "revision1.v64", as_v64(with_header('E', 1)));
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
        // This build has no digest: the header decides, and no MD5 of zeros is shown.
        {"revision.z64", "wrong revision; the USA version is required"},
        {"japan.z64", "wrong revision; the USA version is required"},
        {"revision1.v64", "wrong revision; the USA version is required"},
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


// A build with a digest keeps the exact check: the synthetic cartridge's
// header names the game, the USA region and revision 1.0, and the fixture
// build still refuses it, naming the MD5 of the one image it takes.
TEST(SkfExecutable, ABuildWithADigestTakesOnlyThatImage) {
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    FILE* tool = popen("md5sum '" SKF_FIXTURE_ROM "'", "r");
    ASSERT_NE(tool, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, tool), nullptr);
    ASSERT_EQ(pclose(tool), 0);
    const std::string md5 = std::string(line).substr(0, 32);
    const RunResult r = spawn(SKF_FIXTURE_EXE, {SKF_CARTRIDGE_ROM},
                              {{"SKF_DATA_DIR", data.string()}, {"SKF_SETTINGS", (scratch.path() / "s.ini").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("ROM rejected: " SKF_CARTRIDGE_ROM " (wrong revision; the USA version is required (MD5 ") +
                         md5 + "))\n");
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("ROM accepted")));
    EXPECT_FALSE(fs::exists(data / "skf.n64.us.1.0.z64"));
}

// Under a file-size limit a write fails and is reported like any failed
// write; the limit's signal does not end the program.
TEST(SkfExecutable, AFileSizeLimitMakesWritesFailInsteadOfEndingTheProgram) {
    ScratchDir scratch;
    const std::string rom = (scratch.path() / "missing.z64").string();
    // The settings file is the first file the program writes.
    const RunResult r = spawn(SKF_EXE, {rom}, {{"SKF_DATA_DIR", (scratch.path() / "data").string()}}, 0);
    EXPECT_EQ(r.status, 1) << "a status above 128 is the number of the signal that ended it, plus 128";
    EXPECT_EQ(r.out, "[settings] couldn't write " + (scratch.path() / "settings.ini").string() + "; using defaults\n");
    EXPECT_EQ(r.err, "ROM rejected: " + rom + " (could not open the file)\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "settings.ini"));
    EXPECT_FALSE(fs::exists(scratch.path() / "settings.ini.tmp"));
}

// The test build of skf accepts the fixture image made at build time. Storing
// it can fail only for the image it expects; the reason is the host's.
TEST(SkfExecutable, AStoreThatFailsNamesTheReason) {
    ScratchDir scratch;
    write_bytes(scratch.path() / "plain", {1});
    const std::string settings = (scratch.path() / "settings.ini").string();
    struct Case {
        const char* what;
        fs::path data;
        rlim_t limit;
        const char* reason;
    };
    const Case cases[] = {
        {"the data folder lies under a file", scratch.path() / "plain" / "data", RLIM_INFINITY, "Not a directory"},
        // Room for the settings file, not for the ROM.
        {"a file-size limit", scratch.path() / "data", 64 * 1024, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r =
            spawn(SKF_FIXTURE_EXE, {SKF_FIXTURE_ROM}, {{"SKF_DATA_DIR", c.data.string()}, {"SKF_SETTINGS", settings}},
                  c.limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Could not store the ROM as " + (c.data / "skf.n64.us.1.0.z64").string() + ": " + c.reason +
                             "\n");
        EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("ROM accepted")));
        EXPECT_FALSE(fs::exists(c.data / "skf.n64.us.1.0.z64"));
        EXPECT_FALSE(fs::exists(c.data / "skf.n64.us.1.0.z64.temp"));
    }
}

// Without a stored image the start needs its folders in the data folder: a
// data folder that is a file is named as one that cannot be used.
TEST(SkfExecutable, ADataFolderThatCannotHoldItsFoldersIsNamed) {
    ScratchDir scratch;
    const fs::path plain = scratch.path() / "plain";
    write_bytes(plain, {1});
    const RunResult r =
        spawn("/usr/bin/timeout", {"60", SKF_EXE}, {{"SKF_DATA_DIR", plain.string()},
                                                    {"SKF_SETTINGS", (scratch.path() / "settings.ini").string()}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("The data folder " + plain.string() + " cannot be used: cannot create " +
                                            (plain / "mods").string() + " ("));
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("filesystem error")));
    EXPECT_EQ(slurp(plain), std::string(1, '\x01'));
}

// The whole path through the real executable: the fixture image is accepted
// and stored, the game boots from it and runs its own video code (the VI
// registers take the fixture's scale and width words), and a quit (SDL turns
// SIGTERM into one) ends the program with status 0. A second start boots from
// the stored copy alone.
TEST(SkfExecutable, TheFixtureImageIsAcceptedStoredAndBootedUntilQuit) {
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    // The fixture's video words reach the VI only through the game's code.
    const std::string booted = "^\\[status\\] .* width=400 .* xscale=00000280 yscale=00000400$";
    const std::string booted_line = "\\[status\\] [^\n]* width=400 [^\n]* xscale=00000280 yscale=00000400\n";
    auto run_until_booted = [&](const std::string& rom_argument) {
        return port_test::run_headless_until(SKF_FIXTURE_EXE, data, rom_argument, out, err, booted);
    };

    // The fixture image carries no audio microcode data for the recompiled
    // sound processor to run on: its audio tasks go to the high-level path.
    {
        std::ofstream settings(scratch.path() / "settings.ini");
        settings << "[audio]\naudio_microcode = hle\n";
    }
    EXPECT_EQ(run_until_booted("'" SKF_FIXTURE_ROM "'"), 0) << slurp(out) << slurp(err);
    std::string printed = slurp(out);
    EXPECT_THAT(printed, ::testing::HasSubstr("\nROM accepted and stored in " + data.string() + "\n"));
    EXPECT_THAT(printed, ::testing::ContainsRegex(booted_line));
    EXPECT_EQ(slurp(err), "");
    EXPECT_EQ(read_bytes(data / "skf.n64.us.1.0.z64"), read_bytes(SKF_FIXTURE_ROM));
    EXPECT_TRUE(fs::is_directory(data / "saves"));

    EXPECT_EQ(run_until_booted(""), 0) << slurp(out) << slurp(err);
    printed = slurp(out);
    EXPECT_THAT(printed, ::testing::Not(::testing::HasSubstr("ROM accepted")));
    EXPECT_THAT(printed, ::testing::ContainsRegex(booted_line));
    EXPECT_EQ(slurp(err), "");
}

// The default build carries no digest: it takes an image whose header names
// the game, its region and its revision (the synthetic cartridge's does),
// says once what it did not check and how to configure the digest, stores
// it, and boots the stored copy again at the next start.
TEST(SkfExecutable, ABuildWithoutADigestTakesTheImageByItsHeader) {
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data";
    const fs::path out = scratch.path() / "stdout.txt";
    const fs::path err = scratch.path() / "stderr.txt";
    const std::string booted = "^\\[status\\] .* width=400 .* xscale=00000280 yscale=00000400$";
    auto run_until_booted = [&](const std::string& rom_argument) {
        return port_test::run_headless_until(SKF_EXE, data, rom_argument, out, err, booted);
    };
    {
        // The cartridge carries no console audio microcode.
        std::ofstream settings(scratch.path() / "settings.ini");
        settings << "[audio]\naudio_microcode = hle\n";
    }
    const std::string notice =
        "[rom] This build has no ROM digest configured, so the image was taken on its header alone (STACKFALL, "
        "region E (USA), revision 1.0), not checked byte for byte. To check the exact image, configure the build "
        "with -DSKF_ROM_XXH3=0x<digest> -DSKF_ROM_MD5=<md5> (xxhsum -H3 and md5sum of the required image give "
        "them).\n";
    ASSERT_EQ(run_until_booted("'" SKF_CARTRIDGE_ROM "'"), 0) << slurp(out) << slurp(err);
    std::string printed = slurp(out);
    const std::string accepted = "\nROM accepted and stored in " + data.string() + "\n";
    EXPECT_THAT(printed, ::testing::HasSubstr(accepted + notice));
    EXPECT_EQ(printed.find("[rom]"), printed.rfind("[rom]")) << "said once";
    EXPECT_THAT(printed, ::testing::ContainsRegex("\\[status\\] [^\n]* width=400 "));
    EXPECT_EQ(slurp(err), "");
    EXPECT_EQ(read_bytes(data / "skf.n64.us.1.0.z64"), read_bytes(SKF_CARTRIDGE_ROM));

    ASSERT_EQ(run_until_booted(""), 0) << slurp(out) << slurp(err);
    printed = slurp(out);
    EXPECT_THAT(printed, ::testing::Not(::testing::HasSubstr("ROM accepted")));
    EXPECT_THAT(printed, ::testing::Not(::testing::HasSubstr("[rom]")));
    EXPECT_THAT(printed, ::testing::ContainsRegex("\\[status\\] [^\n]* width=400 "));
    EXPECT_EQ(slurp(err), "");
    EXPECT_TRUE(fs::exists(data / "skf.n64.us.1.0.z64"));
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
