// The end-of-game hook through real guest memory, the CSV file and the ranking
// messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "leaderboard_fixture.hpp"
#include "portrt/entry_hooks.hpp"

namespace fs = std::filesystem;
using board_test::LeaderboardTest;
using board_test::Result;
using testing::HasSubstr;

namespace {

// Spelled out separately from skf::leaderboard_csv_header, so a change to the columns there fails
// the tests that compare with this text.
const std::string header = "date,mode,players,player,name,score,lines,seconds\n";

// The CSV rows after the header with the date column removed.
std::vector<std::string> rows_without_dates(const std::string& text) {
    // At the top of the loop pos is the line end before the next row, so the first line is skipped
    // whatever it holds.
    std::vector<std::string> rows;
    std::size_t pos = text.find('\n');
    while (pos != std::string::npos && pos + 1 < text.size()) {
        // For a last line without a line end, end is npos: substr stops at the end of the text,
        // and pos then ends the loop.
        std::size_t end = text.find('\n', pos + 1);
        std::string line = text.substr(pos + 1, end - pos - 1);
        rows.push_back(line.substr(line.find(',') + 1));
        pos = end;
    }
    return rows;
}

}  // namespace

// Each scenario plays its games in order and compares the printed rank. The rank is one more than
// the number of stored games that come strictly before the new one, among finished games of the
// same mode and player count.
TEST_F(LeaderboardTest, MessagesRankAgainstEarlierGamesOfTheSameKind) {
    struct Step {
        Result result;
        std::string message;
    };
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
    };
    // A score of 500 after 1000 and 2000 is #3 of 3. A tie with the best gives #1, as nothing is
    // strictly better, and the suffix appears at #1 once there is an earlier game. Ultra goes by
    // seconds and then by score, so 150 points in 300 s come second to 151 in 300 s. Where mode 7
    // with 0 players is followed by mode 0 with 1 player, "#1 of 2" shows that both were stored as
    // the same kind.
    const std::vector<Scenario> scenarios = {
        {"first game ever",
         {{{0, 1, 0, "ARCH", 1000, 10, 185}, "ARCH: Marathon 1000 pts (10 lines), #1 of 1"}}},
        {"a better second game is a new best, a worse third ranks below",
         {{{0, 1, 0, "ARCH", 1000, 10, 185}, "ARCH: Marathon 1000 pts (10 lines), #1 of 1"},
          {{0, 1, 0, "ARCH", 2000, 20, 300}, "ARCH: Marathon 2000 pts (20 lines), #1 of 2 - new best!"},
          {{0, 1, 0, "ARCH", 500, 5, 100}, "ARCH: Marathon 500 pts (5 lines), #3 of 3"}}},
        {"a lower second game ranks 2 of 2",
         {{{0, 1, 0, "ARCH", 1000, 10, 185}, "ARCH: Marathon 1000 pts (10 lines), #1 of 1"},
          {{0, 1, 0, "BEE", 900, 10, 185}, "BEE: Marathon 900 pts (10 lines), #2 of 2"}}},
        {"equal score and time to the best ranks first with the suffix",
         {{{1, 1, 0, "ARCH", 700, 12, 180}, "ARCH: Sprint 700 pts (12 lines), #1 of 1"},
          {{1, 1, 0, "ARCH", 700, 12, 180}, "ARCH: Sprint 700 pts (12 lines), #1 of 2 - new best!"}}},
        {"equal score, fewer seconds ranks before",
         {{{0, 1, 0, "ARCH", 700, 12, 180}, "ARCH: Marathon 700 pts (12 lines), #1 of 1"},
          {{0, 1, 0, "ARCH", 700, 12, 200}, "ARCH: Marathon 700 pts (12 lines), #2 of 2"}}},
        {"a two-player game: the second result counts the first",
         {{{0, 2, 0, "ARCH", 500, 5, 60}, "ARCH: Marathon 500 pts (5 lines), #1 of 1"},
          {{0, 2, 1, "BEE", 800, 9, 60}, "BEE: Marathon 800 pts (9 lines), #1 of 2 - new best!"}}},
        {"one- and two-player games do not rank against each other",
         {{{0, 1, 0, "ARCH", 1000, 10, 100}, "ARCH: Marathon 1000 pts (10 lines), #1 of 1"},
          {{0, 2, 0, "ARCH", 500, 5, 100}, "ARCH: Marathon 500 pts (5 lines), #1 of 1"}}},
        {"modes do not rank against each other",
         {{{0, 1, 0, "ARCH", 1000, 10, 100}, "ARCH: Marathon 1000 pts (10 lines), #1 of 1"},
          {{1, 1, 0, "ARCH", 500, 5, 180}, "ARCH: Sprint 500 pts (5 lines), #1 of 1"}}},
        {"an unfinished Ultra game is stored but never ranked; fewer seconds rank first",
         {{{2, 1, 0, "ARCH", 120, 120, 125}, "ARCH: Ultra 120/150 in 2:05 (not finished)"},
          {{2, 1, 0, "ARCH", 150, 150, 4000}, "ARCH: Ultra in 66:40, #1 of 1"},
          {{2, 1, 0, "ARCH", 151, 150, 300}, "ARCH: Ultra in 5:00, #1 of 2 - new best!"},
          {{2, 1, 0, "ARCH", 150, 150, 300}, "ARCH: Ultra in 5:00, #2 of 3"}}},
        {"a mode byte of 3 or more is Marathon; 0 players count as 1, more than 4 as 4",
         {{{7, 0, 0, "ARCH", 100, 1, 10}, "ARCH: Marathon 100 pts (1 lines), #1 of 1"},
          {{0, 1, 0, "ARCH", 200, 1, 10}, "ARCH: Marathon 200 pts (1 lines), #1 of 2 - new best!"},
          {{3, 9, 0, "ARCH", 50, 1, 10}, "ARCH: Marathon 50 pts (1 lines), #1 of 1"},
          {{0, 4, 0, "ARCH", 60, 1, 10}, "ARCH: Marathon 60 pts (1 lines), #1 of 2 - new best!"}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        // The earlier games come from the CSV file, so removing it is enough to start a scenario
        // with no history.
        fs::remove(csv());
        for (const Step& step : s.steps) {
            EXPECT_EQ(finish(step.result), "[leaderboard] " + step.message + "\n");
            int64_t age = 0;
            // The stored text must equal the printed line without its prefix and line end.
            EXPECT_EQ(skf::leaderboard_last_result(age), step.message);
        }
    }
}

// Writes four awkward names through the hook, compares the raw rows and then reads them back
// through the parser, so writer and reader are checked against each other.
TEST_F(LeaderboardTest, RowsAreAppendedWithHeaderQuotingAndSanitisedNames) {
    finish({0, 1, 0, "ARCH", 1000, 10, 185});
    // The quotes in the name are doubled within the quoted field, which gives three in a row at
    // its start.
    finish({2, 2, 1, "\"Q\"uo", 150, 150, 61});
    finish({1, 3, 2, std::string("a\x7F" "b\xC3\xA9\x01", 6), 7, 8, 9});
    finish({0, 1, 3, "12345678901", 1, 2, 3});  // longer than 8: cut at 8

    std::string text = board_test::read_file(csv());
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(rows_without_dates(text), (std::vector<std::string>{
                                            "Marathon,1,1,\"ARCH\",1000,10,185",
                                            "Ultra,2,2,\"\"\"Q\"\"uo\",150,150,61",
                                            "Sprint,3,3,\"a?b???\",7,8,9",
                                            "Marathon,1,4,\"12345678\",1,2,3",
                                        }));
    // header includes its line end, so the loop starts on the first row and steps from row start
    // to row start. A date takes 16 characters, which puts the comma at offset 16.
    for (std::size_t at = header.size(); at < text.size(); at = text.find('\n', at) + 1) {
        EXPECT_TRUE(board_test::is_date(text.substr(at, 16))) << text.substr(at);
        EXPECT_EQ(text[at + 16], ',');
    }
    EXPECT_TRUE(board_test::is_date(skf::leaderboard_local_date()));

    std::vector<skf::LeaderboardEntry> rows = skf::leaderboard_read_csv();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].name, "\"Q\"uo");
    EXPECT_EQ(rows[1].mode, 2u);
    EXPECT_EQ(rows[1].players, 2);
    // The file says 2, counting from 1; the entry holds the index 1.
    EXPECT_EQ(rows[1].player, 1);
    EXPECT_EQ(rows[1].score, 150u);
    EXPECT_EQ(rows[1].lines, 150u);
    EXPECT_EQ(rows[1].seconds, 61u);
    EXPECT_EQ(rows[2].name, "a?b???");
    EXPECT_EQ(rows[2].mode, 1u);
    EXPECT_EQ(rows[2].player, 2);
}

// The hook runs at the entry of a game function that goes on with the same registers and memory,
// so a changed register or byte would alter the game's own recording.
TEST_F(LeaderboardTest, TheHookChangesNeitherRegistersNorGuestMemory) {
    finish({0, 1, 0, "ARCH", 1000, 10, 185});  // sets up guest memory as the game would
    // A copy of the whole RDRAM, so a write anywhere in it is noticed.
    std::vector<uint8_t> before(rdram(), rdram() + portrt::rdram_size);
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    // Register i gets a repeated hex digit, for example 0x3333333333333333 for register 3, so a
    // disturbed register shows up in the comparison.
    for (int i = 0; i < 32; ++i) ctx.gpr[i] = 0x1111111111111111ULL * static_cast<uint64_t>(i % 15);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(board_test::names_addr);
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(board_test::result_addr);
    ctx.gpr[portrt::reg::a2] = 0;
    for (int i = 0; i < 32; ++i) ctx.fpr[i].u64 = 0xABCD000000000000ULL + static_cast<uint64_t>(i);
    // Copied after the arguments are set, so it is exactly what the hook receives.
    portrt::RegisterContext copy = ctx;

    testing::internal::CaptureStdout();
    skf::leaderboard_game_end_hook(rdram(), &ctx);
    // Shows that the hook did its work instead of returning early. The rank is 1 because the same
    // result was already stored and a tie is not beaten.
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("#1 of 2"));
    EXPECT_EQ(std::memcmp(&ctx, &copy, sizeof ctx), 0);
    EXPECT_EQ(std::memcmp(before.data(), rdram(), before.size()), 0);
}

// Goes through the runtime's lookup by address instead of calling the hook directly. The address
// is written out, so registering the hook anywhere else fails the test.
TEST_F(LeaderboardTest, TheRuntimeRunsTheHookAtTheEntryOfTheResultRecorder) {
    skf::register_leaderboard_hook();
    EXPECT_EQ(portrt::entry_hook_at(0x8007875C), &skf::leaderboard_game_end_hook);
    Result r{1, 1, 0, "ARCH", 700, 12, 180};
    call_hook(r, 0, 0, 0);  // fills guest memory; the null name records nothing
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(board_test::names_addr);
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(board_test::result_addr);
    testing::internal::CaptureStdout();
    portrt::run_entry_hooks(0x8007875C, rdram(), &ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[leaderboard] ARCH: Sprint 700 pts (12 lines), #1 of 1\n");
    // The fixture's tear-down doesn't unregister entry hooks, so the test has to do it for the
    // tests that follow.
    portrt::register_entry_hook(0x8007875C, nullptr);
}

// Each case spoils one argument while memory holds a result that would otherwise be recorded. The
// second half then checks the last addresses that must still work.
TEST_F(LeaderboardTest, ArgumentsOutOfRangeOrAnEmptyNameRecordNothing) {
    struct Case {
        const char* what;
        uint64_t a0, a1, a2;
        // The default lets the cases leave the name out; one of them overrides it with an empty
        // one.
        std::string name = "ARCH";
    };
    const uint64_t name = portrt::sign_extend32(board_test::names_addr);
    const uint64_t result = portrt::sign_extend32(board_test::result_addr);
    // RDRAM ends at 0x80800000. A name needs 8 bytes, so at 0x807FFFF9 it ends one byte too late.
    // A result record needs 76 (0x4C), so at 0x807FFFC0 it ends at 0x8080000C, 12 bytes too late.
    // 0x00300000 fails because it lacks the 0x80000000 base of a guest address.
    const std::vector<Case> cases = {
        {"null name pointer", 0, result, 0},
        {"name pointer below RDRAM", 0x7FFFFFF0, result, 0},
        {"name pointer whose 8 bytes leave RDRAM", portrt::sign_extend32(0x807FFFF9), result, 0},
        {"name pointer above RDRAM", portrt::sign_extend32(0x80800000), result, 0},
        {"empty name", name, result, 0, ""},
        {"result pointer below RDRAM", name, 0x00300000, 0},
        {"result record leaving RDRAM", name, portrt::sign_extend32(0x807FFFC1), 0},
        {"result record whose last 12 of 76 bytes leave RDRAM", name, portrt::sign_extend32(0x807FFFC0), 0},
        {"player index 4", name, result, 4},
        {"player index 0xFF", name, result, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        skf::leaderboard_reset();
        testing::internal::CaptureStdout();
        call_hook(Result{0, 1, 0, c.name, 100, 1, 1}, c.a0, c.a1, c.a2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Neither the CSV file nor the page may be created, not even empty: an empty CSV file
        // would make the next row read as the header.
        EXPECT_FALSE(fs::exists(csv()));
        EXPECT_FALSE(fs::exists(dir / "leaderboard.html"));
        EXPECT_EQ(skf::leaderboard_state().guest_memory.load(), rdram()) << "the guest base is recorded anyway";
        skf::PanelSnapshot snap;
        EXPECT_FALSE(skf::leaderboard_panel_get(snap));
    }
    // Only the low byte of a2 is the player index, and a name ending exactly at
    // the end of RDRAM is still read.
    testing::internal::CaptureStdout();
    // 0x7703 has the low byte 3, so the hook must read slot 3, and the name pointer is the
    // matching names_addr + 48. Taken whole, the value would be out of range.
    call_hook(Result{0, 1, 3, "ZED", 100, 1, 1}, portrt::sign_extend32(board_test::names_addr + 48), result, 0x7703);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[leaderboard] ZED: Marathon 100 pts (1 lines), #1 of 1\n");
    // 0x807FFFF8 + 8 is exactly the end of RDRAM. The name fills all 8 bytes, so the hook must
    // stop at that length without looking for a closing zero.
    portrt::copy_to_guest(rdram(), 0x807FFFF8, reinterpret_cast<const uint8_t*>("LASTBYTE"), 8);
    testing::internal::CaptureStdout();
    // The Result's own name is empty, so LASTBYTE can only have come through the pointer.
    call_hook(Result{0, 1, 0, "", 100, 1, 1}, portrt::sign_extend32(0x807FFFF8), result, 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("LASTBYTE: Marathon"));
    // A whole 76-byte record ending exactly at the end of RDRAM is read.
    constexpr uint32_t last_result = 0x807FFFB4;
    // call_hook stores its result at result_addr only, so this record's fields are written by
    // hand. 0x807FFFB4 + 0x4C is 0x80800000.
    portrt::write_u8(rdram(), last_result + skf::guest::game_result_players, 1);
    portrt::write_u32(rdram(), last_result + skf::guest::game_result_seconds, 7);
    portrt::write_u32(rdram(), last_result + skf::guest::game_result_score, 4321);
    portrt::write_u32(rdram(), last_result + skf::guest::game_result_lines, 9);
    testing::internal::CaptureStdout();
    call_hook(Result{0, 1, 0, "EDGE", 100, 1, 1}, name, portrt::sign_extend32(last_result), 0);
    // 4321 points instead of the 100 passed to call_hook show that the record at the very end was
    // the one read.
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("EDGE: Marathon 4321 pts (9 lines)"));
}

TEST_F(LeaderboardTest, AnExistingEmptyFileGetsNoHeader) {
    board_test::write_file(csv(), "");
    // The header is written only when the file doesn't exist yet. The new row therefore becomes
    // the first line, which the reader skips, and the total is 0.
    EXPECT_EQ(finish({0, 1, 0, "ARCH", 1000, 10, 185}), "[leaderboard] ARCH: Marathon 1000 pts (10 lines), #1 of 0\n")
        << "the first row is read as the header";
    // The second row is the first one the reader counts: 900 ranks #1 of 1 although 1000 stands in
    // the line above.
    EXPECT_EQ(finish({0, 1, 0, "ARCH", 900, 10, 185}), "[leaderboard] ARCH: Marathon 900 pts (10 lines), #1 of 1\n");
    std::string text = board_test::read_file(csv());
    EXPECT_EQ(text.find("date,mode"), std::string::npos);
    // The helper drops the first line, so a dummy line in front keeps both real rows in the count.
    EXPECT_EQ(rows_without_dates("skipped\n" + text).size(), 2u);
}

// A result that can't be stored must leave no other trace: one line is printed, and the last
// result, the panel and the page stay as they were.
TEST_F(LeaderboardTest, FileErrorsPrintALineAndRecordNothing) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*make)(const fs::path& csv);
        const char* expected;
    };
    // A folder in the file's place passes the existence test but can't be opened for appending. A
    // symbolic link to itself fails one step earlier, because following it ends in a loop error.
    const std::vector<Case> cases = {
        {"the file cannot be opened for appending", [](const fs::path& p) { fs::create_directory(p); },
         "[leaderboard] couldn't append to "},
        {"the existence test fails", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "[leaderboard] couldn't check "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        skf::leaderboard_reset();
        // remove_all also takes away the folder an earlier case left, and it removes a link itself
        // without following it.
        fs::remove_all(csv());
        c.make(csv());
        std::string out = finish({0, 1, 0, "ARCH", 1000, 10, 185});
        EXPECT_THAT(out, testing::StartsWith(c.expected));
        EXPECT_THAT(out, HasSubstr("the result of ARCH was not recorded\n"));
        // Exactly one line end means that the ranking message did not follow the error.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        int64_t age = 0;
        EXPECT_EQ(skf::leaderboard_last_result(age), "");
        EXPECT_EQ(age, -1);
        skf::PanelSnapshot snap;
        EXPECT_FALSE(skf::leaderboard_panel_get(snap));
        EXPECT_FALSE(fs::exists(dir / "leaderboard.html"));
    }
}

// A last line someone saved without its line end keeps its row; the new row
// starts a line of its own.
TEST_F(LeaderboardTest, ARowIsNeverGluedOntoALastLineWithoutItsLineEnd) {
    // The text ends right after the last number, as some editors save it. Appending directly would
    // give "60" followed by the new date in one field.
    const std::string earlier = std::string(skf::leaderboard_csv_header) +
                                "\n2024-01-01 10:00,Marathon,1,1,\"BO\",900,9,60";
    board_test::write_file(csv(), earlier);
    // "of 2" shows that the older row was still read as a row of its own.
    EXPECT_EQ(finish({0, 1, 0, "ARCH", 1000, 10, 185}),
              "[leaderboard] ARCH: Marathon 1000 pts (10 lines), #1 of 2 - new best!\n");
    const std::string text = board_test::read_file(csv());
    // rfind from position 0 tests for a prefix: the old bytes are unchanged and only the missing
    // line end follows them.
    EXPECT_EQ(text.rfind(earlier + "\n", 0), 0u) << text;
    const std::vector<skf::LeaderboardEntry> rows = skf::leaderboard_parse_csv(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "BO");
    EXPECT_EQ(rows[0].seconds, 60u);
    EXPECT_EQ(rows[1].name, "ARCH");
}

// Writes that fail part-way (here at a file-size limit, in a child process)
// leave the file as it was: a file the append created is removed, so no empty
// file makes the next row read as a header.
TEST_F(LeaderboardTest, AFailedAppendLeavesTheFileAsItWas) {
    const std::string earlier = std::string(skf::leaderboard_csv_header) + "\n2024-01-01 10:00,Marathon,1,1,\"BO\",900,9,60\n";
    struct Case {
        const char* what;
        bool exists;
        rlim_t limit;
    };
    // The limits fail the write at different points: before the first byte, after "date,mode," in
    // the header, and five bytes into the new row of an existing file.
    const Case cases[] = {
        {"a first append", false, 0},
        {"a first append that writes part of the header", false, 10},
        {"an append to an existing file", true, earlier.size() + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(csv());
        if (c.exists) board_test::write_file(csv(), earlier);
        // The child prints into a pipe: the limit applies to files only.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        // Output still buffered at the fork would be in both processes and would be printed twice.
        std::fflush(stdout);
        // The size limit can't always be raised again, so it is set in a child and the test
        // process keeps its own.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const rlimit limit{c.limit, c.limit};
            // Going over the limit raises SIGXFSZ, which by default kills the process. With the
            // signal ignored, the write fails with "File too large" and the hook's error path
            // runs.
            std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            // Calls call_hook instead of finish, because the capture in finish collects the output
            // in a file, which the limit would cut as well.
            const Result r{0, 1, 0, "ARCH", 1000, 10, 185};
            call_hook(r, portrt::sign_extend32(board_test::names_addr), portrt::sign_extend32(board_test::result_addr),
                      0);
            // _exit doesn't flush stdio, so the message has to be pushed into the pipe first. It
            // also keeps the child out of the fixture's tear-down, which would delete the folder
            // the parent still checks.
            std::fflush(stdout);
            _exit(0);
        }
        // While the parent holds the write end open, its read loop would not see the end of the
        // pipe.
        close(out[1]);
        std::string printed;
        char buf[512];
        // The pipe is drained before waitpid, so the child can't block on a full pipe while the
        // parent waits for it.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_THAT(printed, testing::MatchesRegex("\\[leaderboard\\] couldn't append to .*leaderboard.csv: File too "
                                                   "large; the result of ARCH was not recorded\n"));
        if (c.exists) {
            // The five bytes that still fitted must have been taken back out.
            EXPECT_EQ(board_test::read_file(csv()), earlier);
        } else {
            EXPECT_FALSE(fs::exists(csv()));
        }
    }
}

TEST_F(LeaderboardTest, ReaderSplitsQuotedFieldsAndSkipsShortLines) {
    const std::string text =
        "whatever the first line holds\n"
        "2024-01-02 03:04,Ultra,2,2,\"a,b \"\"c\"\"\",150,151,152\r\n"
        "d,Sprint,1,1,x,1,2\n"                       // seven fields: skipped
        "d,Marathon,1,1,\"BEE\"tail,x9,-1,99999999999,extra,fields\n"
        "\n"
        "d,ultra,-3,0,\"\",4294967295,0,0\n"          // mode names are exact
        "d,Sprint,1,1,\"open,1,2,3,4\n"                // an unclosed quote swallows the line: skipped
        "d,Sprint,4,4,\"un,\"closed,1,2,3";            // no line end at the end
    // Skipped are the first line, the empty line and the two lines with fewer than eight fields;
    // extra fields are ignored.
    std::vector<skf::LeaderboardEntry> rows = skf::leaderboard_parse_csv(text);
    ASSERT_EQ(rows.size(), 4u);
    // The line's CR is dropped, the comma inside the quotes stays in the name, and the doubled
    // quotes become single ones.
    EXPECT_EQ(rows[0], (skf::LeaderboardEntry{"2024-01-02 03:04", 2, 2, 1, "a,b \"c\"", 150, 151, 152}));
    // Text after a closing quote joins the name. "x9", "-1" and a number too large for 32 bits all
    // read as 0.
    EXPECT_EQ(rows[1], (skf::LeaderboardEntry{"d", 0, 1, 0, "BEEtail", 0, 0, 0}));
    // "ultra" in lower case matches no mode and falls back to 0. A player column of 0 becomes
    // index -1, and the largest unsigned 32-bit score is kept.
    EXPECT_EQ(rows[2], (skf::LeaderboardEntry{"d", 0, -3, -1, "", 4294967295u, 0, 0}));
    // A quote in the middle of a name closes the quoted part and the text goes on without quotes,
    // up to the next comma.
    EXPECT_EQ(rows[3], (skf::LeaderboardEntry{"d", 1, 4, 3, "un,closed", 1, 2, 3}));

    EXPECT_TRUE(skf::leaderboard_read_csv().empty()) << "no file";
    board_test::write_file(csv(), text);
    EXPECT_EQ(skf::leaderboard_read_csv(), rows);
}

// The file is read whole at every result and export: one past its bound is
// refused unread (a sparse file costs no disk), named once with the limit and
// kept, and the game goes on with an empty table. One at the bound is read.
TEST_F(LeaderboardTest, AFileLargerThanItsBoundIsNamedKeptAndReadAsEmpty) {
    // 16 << 20 is 16777216 bytes, the 16 MiB named in the message.
    constexpr off_t limit = 16 << 20;
    const std::string row = "2024-01-01 10:00,Marathon,1,1,\"BO\",5000,50,600\n";
    // Writes a header and one good row, then stretches the file to the wanted size with ftruncate,
    // which fills the rest with zero bytes.
    auto sparse = [&](off_t size) {
        board_test::write_file(csv(), header + row);
        const int fd = ::open(csv().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };

    // One byte over the bound is the smallest file that must be refused.
    sparse(limit + 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(skf::leaderboard_read_csv().empty());
    // The second read must also be empty but add no second message; the capture below expects
    // exactly one.
    EXPECT_TRUE(skf::leaderboard_read_csv().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[leaderboard] couldn't read " + csv().string() +
                  ": it is larger than 16 MiB; the leaderboard shows no earlier games, and the file is left as it is\n");
    EXPECT_EQ(fs::file_size(csv()), static_cast<uintmax_t>(limit + 1));

    // The hook appends its row to the kept file and ranks against no rows.
    EXPECT_EQ(finish({0, 1, 0, "ARCH", 1000, 10, 185}), "[leaderboard] ARCH: Marathon 1000 pts (10 lines), #1 of 0\n");
    // The row was appended even though the file is too large to be read back, which is why the
    // message says "of 0".
    EXPECT_GT(fs::file_size(csv()), static_cast<uintmax_t>(limit + 1));
    skf::PanelSnapshot snap;
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    // The panel takes the row from the result itself, so it doesn't need the file to be readable.
    EXPECT_EQ(snap.rows, (std::vector<skf::PanelRow>{{"ARCH", 1000, 185}}));
    EXPECT_THAT(board_test::read_file(dir / "leaderboard.html"), HasSubstr("\"games\":[]"));

    // Exactly at the bound the file is read, and the good row at its start comes back.
    sparse(limit);
    const std::vector<skf::LeaderboardEntry> rows = skf::leaderboard_read_csv();
    ASSERT_EQ(rows.size(), 1u) << "the zero bytes after the row make one short line";
    EXPECT_EQ(rows[0], (skf::LeaderboardEntry{"2024-01-01 10:00", 0, 1, 0, "BO", 5000, 50, 600}));
}

TEST(LeaderboardText, ModeNamesTimesAndRankingOrder) {
    // Negative numbers give Marathon and those above 2 give Ultra. This differs from the hook,
    // where a mode byte of 3 or more is taken as Marathon.
    const std::vector<std::pair<int32_t, std::string>> modes = {
        {0, "Marathon"}, {1, "Sprint"}, {2, "Ultra"}, {-1, "Marathon"}, {3, "Ultra"}, {1000, "Ultra"}};
    for (const auto& [mode, name] : modes) EXPECT_EQ(skf::leaderboard_mode_name(mode), name) << mode;

    // Minutes are not turned into hours: 4000 s is 66 * 60 + 40. The largest value, 4294967295, is
    // 71582788 * 60 + 15, so the sum must not overflow on the way.
    const std::vector<std::pair<uint32_t, std::string>> times = {
        {0, "0:00"}, {59, "0:59"}, {185, "3:05"}, {4000, "66:40"}, {4294967295u, "71582788:15"}};
    for (const auto& [s, text] : times) EXPECT_EQ(skf::leaderboard_format_time(s), text) << s;

    // Builds an entry from the three fields that this order depends on; the others are the same in
    // each.
    auto e = [](uint32_t mode, uint32_t score, uint32_t seconds) {
        return skf::LeaderboardEntry{"", mode, 1, 0, "", score, 0, seconds};
    };
    EXPECT_TRUE(skf::leaderboard_entry_before(e(0, 2, 50), e(0, 1, 10)));
    EXPECT_TRUE(skf::leaderboard_entry_before(e(0, 1, 10), e(0, 1, 11)));
    // Equal entries are not before each other. A sort needs this strict order, and it lets a tie
    // with the best still rank first.
    EXPECT_FALSE(skf::leaderboard_entry_before(e(0, 1, 10), e(0, 1, 10)));
    // Read as a signed 32-bit number, 4000000000 would be negative and lose to 5.
    EXPECT_TRUE(skf::leaderboard_entry_before(e(1, 4000000000u, 0), e(1, 5, 0))) << "unsigned comparison";
    // In Ultra the time decides first, so 150 points in 10 s beat 999 in 11 s; the score only
    // breaks a tie in time.
    EXPECT_TRUE(skf::leaderboard_entry_before(e(2, 150, 10), e(2, 999, 11)));
    EXPECT_TRUE(skf::leaderboard_entry_before(e(2, 160, 10), e(2, 150, 10)));
    EXPECT_FALSE(skf::leaderboard_entry_before(e(2, 150, 10), e(2, 150, 10)));
}
