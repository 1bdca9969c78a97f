// The crash reporter in forked children that really fault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostos/threads.hpp"
#include "portrt/functions.hpp"
#include "skf/crash_reporter.hpp"
#include "support/guest_space.hpp"

// The sanitizer runtime gives every thread an alternate signal stack of its
// own, which the threads of a release build do not have: with it, a thread
// the runtime started without one would pass here.
extern "C" const char* __asan_default_options() { return "use_sigaltstack=0"; }

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The faults are made in assembly, so that no sanitizer check comes first.
void* volatile bad_address = nullptr;

// Stores through address 0. Being noinline, the function gives the fault a stack frame of its own.
[[gnu::noinline]] void write_to_null() {
    void* p = nullptr;
    asm volatile("movl $1, (%0)" : : "r"(p) : "memory");
}

// An address other than 0 shows that the report takes the number from the fault itself.
[[gnu::noinline]] void read_from_0x40() {
    void* p = reinterpret_cast<void*>(0x40);
    asm volatile("movl (%0), %%eax" : : "r"(p) : "eax", "memory");
}

// The jump itself succeeds and the fault comes from fetching the instruction at 0x10. The program
// counter is already there, so the trace starts outside any module.
[[gnu::noinline]] void call_0x10() {
    void* p = reinterpret_cast<void*>(0x10);
    asm volatile("call *%0" : : "r"(p) : "memory");
}

[[gnu::noinline]] int recurse_then_fault(int depth) {
    if (depth == 0) {
        write_to_null();
        return 0;
    }
    int r = recurse_then_fault(depth - 1);
    asm volatile("" : : : "memory");  // keeps the calls from becoming a loop
    return r + 1;
}

// Recurses until the stack runs out (the bound is never reached).
[[gnu::noinline]] int overflow_the_stack(long depth) {
    // The buffer is volatile and is read again after the call, so the frame cannot be dropped and
    // the recursion cannot become a tail call. At 4096 bytes a call, an 8 MiB stack is used up
    // after at most 2048 calls.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == 1L << 40) return 0;
    return overflow_the_stack(depth + 1) + frame[0];
}

// A game thread whose translated code recurses without end, started as the
// Game Start Thread starts the boot code's first thread; the child ends with
// it.
void overflow_on_a_game_thread() {
    // Built on the first call, so only in the child that needs it, and kept alive while the new
    // thread runs.
    static test_support::GuestSpace space;
    constexpr uint32_t record = 0x80100000, entry = 0x80010000, stack_top = 0x80200000;
    // Registers the endless recursion under the guest address that create_thread receives as the
    // entry, so that starting the thread runs it.
    portrt::set_function_at_vram(entry, [](uint8_t*, portrt::RegisterContext*) { overflow_the_stack(0); });
    hostos::set_is_game_thread();
    hostos::create_thread(space.rdram(), record, 1, entry, 0, stack_top, 10);
    hostos::start_thread(space.rdram(), record);
    // Returning would let run_child reach _exit(0), perhaps before the game thread has faulted.
    // The fatal signal ends the whole process, this loop included.
    for (;;) pause();
}

// status is the raw value from waitpid and has to be read with macros such as WIFSIGNALED. When
// ended is false the parent gave up and sent SIGKILL, so the status is no result of the body.
struct Child {
    bool ended = false;  // within the time limit
    int status = 0;
    std::string err;     // what it wrote to stderr
};

// Forks a child that installs the reporter and runs body; collects its
// stderr until it ends, killing it after the time limit.
Child run_child(void (*body)(), const fs::path& report, void (*hook)() = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Stderr becomes the pipe. Closing both original descriptors leaves descriptor 2 as the
        // child's only write end.
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // Installed after the fork, so the test process keeps its own signal handlers.
        skf::install_crash_reporter(report);
        skf::crash_reporter_set_test_hook(hook);
        body();
        // _exit skips the exit handlers and stream buffers inherited from the parent, whose
        // pending output would otherwise appear twice.
        _exit(0);
    }
    // While the parent held its own write end open, read would not see end of file after the
    // child's death, and the loop would last until the deadline.
    close(fds[1]);
    Child child;
    // One deadline covers both reading and waiting. poll receives only the time that is left, and
    // the loop ends on end of file, an error or the timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        child.err.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The end of stderr does not prove that the process is gone, so it is asked for every 10 ms
    // without blocking.
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &child.status, WNOHANG) == pid) {
            child.ended = true;
            return child;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // Blocks until the killed child is reaped, so that no zombie stays behind.
    waitpid(pid, &child.status, 0);
    return child;
}

// A newline at the start gives an empty first line, while one at the end adds nothing, so back()
// is the last line with text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> frame_lines(const std::string& text) {
    std::vector<std::string> frames;
    for (const std::string& l : lines_of(text)) {
        if (l.rfind("  #", 0) == 0) frames.push_back(l);
    }
    return frames;
}

// Gives each test a fresh directory, so that a report left by one test cannot pass for another's.
class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "skf-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        report = dir / "skf.crash.txt";
    }
    void TearDown() override {
        // With an error_code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    fs::path report;
};

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(CrashReporterTest, FaultsPrintHeaderAccessLineAndFrames) {
    struct Case {
        const char* what;
        void (*body)();
        const char* code;
        const char* access;  // null: no access line
        int signal;
    };
    // The three memory faults share one code and differ in the access line. An abort has a code of
    // its own and no access line.
    const std::vector<Case> cases = {
        {"write to 0", write_to_null, "0xC0000005", "  write to address 0x0", SIGSEGV},
        {"read of 0x40", read_from_0x40, "0xC0000005", "  read of address 0x40", SIGSEGV},
        {"execute at 0x10", call_0x10, "0xC0000005", "  execute at address 0x10", SIGSEGV},
        {"abort", [] { std::abort(); }, "0xC0000409", nullptr, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child child = run_child(c.body, report);
        ASSERT_TRUE(child.ended) << child.err;
        ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
        EXPECT_EQ(WTERMSIG(child.status), c.signal) << "the signal still ends the process";

        std::vector<std::string> lines = lines_of(child.err);
        ASSERT_GE(lines.size(), 3u) << child.err;
        EXPECT_EQ(lines[0], "");
        EXPECT_THAT(lines[1], StartsWith(std::string("=== CRASH: exception ") + c.code + " at 0x"));
        EXPECT_THAT(lines[1], testing::EndsWith(") ==="));
        EXPECT_THAT(lines[1], HasSubstr(" (thread "));
        if (c.access != nullptr) {
            EXPECT_EQ(lines[2], c.access);
        }

        std::vector<std::string> frames = frame_lines(child.err);
        ASSERT_FALSE(frames.empty());
        // Frame numbers have to start at 00 and run without gaps; index 7 is expected as "  #07 ".
        for (std::size_t i = 0; i < frames.size(); ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "  #%02d ", static_cast<int>(i));
            EXPECT_THAT(frames[i], StartsWith(number));
            EXPECT_THAT(frames[i], HasSubstr("+0x"));
        }
        EXPECT_LE(frames.size(), 40u);
        EXPECT_EQ(lines.back(), "  report written to " + report.string());
        // The closing line goes to stderr only, so it is added to the file's text here. All cases
        // use the same path, so a report appended to the previous one would fail this comparison.
        EXPECT_EQ(read_text(report) + lines.back() + "\n", child.err) << "the file holds the same report";
    }
}

TEST_F(CrashReporterTest, FramesStartAtTheFaultAndNameModulesAndSymbols) {
    Child child = run_child(write_to_null, report);
    ASSERT_TRUE(child.ended);
    std::vector<std::string> frames = frame_lines(child.err);
    ASSERT_GE(frames.size(), 3u) << child.err;
    EXPECT_THAT(frames[0], StartsWith("  #00 tests_port")) << "the faulting function, not the reporter";
    // Somewhere below, the C library's start-up names its module and symbol.
    bool libc_symbol = false;
    // The scan covers the whole trace because the depth of the start-up code is not fixed.
    for (const std::string& f : frames) libc_symbol = libc_symbol || f.find(" libc.so.6!") != std::string::npos;
    EXPECT_TRUE(libc_symbol) << child.err;

    // An address in no module is printed as "?" with the address itself.
    child = run_child(call_0x10, report);
    ASSERT_TRUE(child.ended);
    frames = frame_lines(child.err);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], "  #00 ?+0x10");
}

// Depth 100 puts 101 frames of recurse_then_fault on the stack, so the trace has to stop at its
// limit, with the numbers 00 to 39.
TEST_F(CrashReporterTest, ADeepStackPrintsFortyFrames) {
    Child child = run_child([] { recurse_then_fault(100); }, report);
    ASSERT_TRUE(child.ended);
    std::vector<std::string> frames = frame_lines(child.err);
    ASSERT_EQ(frames.size(), 40u) << child.err;
    EXPECT_THAT(frames.front(), StartsWith("  #00 "));
    EXPECT_THAT(frames.back(), StartsWith("  #39 "));
}

// A handler cannot run on a stack that is used up, so this report depends on an alternate one. The
// header code tells the overflow from other memory faults, although the signal is SIGSEGV for
// both.
TEST_F(CrashReporterTest, StackOverflowIsReportedFromTheAlternateStack) {
    Child child = run_child([] { overflow_the_stack(0); }, report);
    ASSERT_TRUE(child.ended);
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV) << child.status;
    EXPECT_THAT(child.err, StartsWith("\n=== CRASH: exception 0xC00000FD at 0x")) << child.err;
    EXPECT_EQ(frame_lines(child.err).size(), 40u);
}

// An alternate signal stack belongs to a single thread, so the test on the main thread says
// nothing about threads that hostos starts.
TEST_F(CrashReporterTest, StackOverflowOnAGameThreadIsReported) {
    Child child = run_child(overflow_on_a_game_thread, report);
    ASSERT_TRUE(child.ended) << child.err;
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV) << child.status;
    EXPECT_THAT(child.err, StartsWith("\n=== CRASH: exception 0xC00000FD at 0x")) << child.err;
    std::vector<std::string> frames = frame_lines(child.err);
    ASSERT_EQ(frames.size(), 40u) << child.err;
    EXPECT_THAT(frames[0], StartsWith("  #00 tests_port")) << "the game thread's own frames";
    EXPECT_EQ(read_text(report) + "  report written to " + report.string() + "\n", child.err);
}

// The hook causes a second fault while the first is being reported. That has to add one note and
// end the process.
TEST_F(CrashReporterTest, AFaultInsideTheReporterEndsTheProcess) {
    Child child = run_child(write_to_null, report, [] { read_from_0x40(); });
    ASSERT_TRUE(child.ended) << "no hang: " << child.err;
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV) << child.status;
    EXPECT_THAT(child.err, StartsWith("\n=== CRASH: exception 0xC0000005 at 0x"));
    EXPECT_THAT(child.err, HasSubstr("  (the crash reporter faulted; report incomplete)\n"));
    // The first header begins at position 1, after the newline, so searching from 5 finds only a
    // second one.
    EXPECT_EQ(child.err.find("=== CRASH", 5), std::string::npos) << "one header only";
}

// The directory "missing" does not exist, so the file cannot be created. The line naming the file
// must then be absent as well.
TEST_F(CrashReporterTest, AnUnwritableReportFileStillPrintsTheReport) {
    Child child = run_child(write_to_null, dir / "missing" / "skf.crash.txt");
    ASSERT_TRUE(child.ended);
    EXPECT_THAT(child.err, StartsWith("\n=== CRASH: exception 0xC0000005"));
    EXPECT_FALSE(frame_lines(child.err).empty());
    EXPECT_EQ(child.err.find("report written"), std::string::npos);
}
