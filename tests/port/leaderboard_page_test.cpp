// The after-game panel's timing and content, the page's data document, the
// export and the page URL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "leaderboard_fixture.hpp"

namespace fs = std::filesystem;
using board_test::LeaderboardTest;
using board_test::Result;
using testing::HasSubstr;

namespace {

// Listed in the order of the game's tables, Marathon, Ultra, Sprint, while the mode numbers run
// Marathon, Sprint, Ultra. SPRINTER fills the 8-byte name field, leaving no room for a closing
// zero.
const std::string table_names[3][5] = {
    {"MARA1", "ARCH", "MARA3", "MARA4", "MARA5"},
    {"ULTRA1", "ULTRA2", "ULTRA3", "ULTRA4", "ULTRA5"},
    {"SPRINTER", "SPR2", "SPR3", "SPR4", "SPR5"},
};

// The JSON document embedded in a page.
std::string embedded_json(const std::string& page) {
    // Cuts out the text between the assignment and the first semicolon that ends a line, so the
    // document itself must not contain that pair.
    const std::string start = "var DATA=";
    std::size_t at = page.find(start);
    // EXPECT is used because ASSERT can't return from a function with a result. Without the
    // marker, npos + 9 wraps to 8 and the caller's JSON parse fails as well.
    EXPECT_NE(at, std::string::npos);
    at += start.size();
    std::size_t end = page.find(";\n", at);
    return page.substr(at, end - at);
}

}  // namespace

// The presses come 1000, 1499 and 2000 ms after the game. They fix the first accepted press to
// somewhere after 1499 ms and no later than 2000 ms.
TEST_F(LeaderboardTest, PanelShowsForItsDurationAndIgnoresEarlyDismissal) {
    skf::leaderboard_panel_configure(true, 30);
    finish({0, 1, 0, "ARCH", 1000, 10, 185});
    skf::PanelSnapshot snap;
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(snap.rows, (std::vector<skf::PanelRow>{{"ARCH", 1000, 185}}));

    advance_ms(1000);
    skf::leaderboard_panel_dismiss();
    EXPECT_TRUE(skf::leaderboard_panel_get(snap)) << "a press 1 s after the game is ignored";
    advance_ms(499);
    skf::leaderboard_panel_dismiss();
    EXPECT_TRUE(skf::leaderboard_panel_get(snap)) << "1499 ms is still too early";
    advance_ms(501);
    skf::leaderboard_panel_dismiss();
    EXPECT_FALSE(skf::leaderboard_panel_get(snap)) << "a press at 2 s hides it";

    // Undismissed, it stays exactly its duration.
    finish({0, 1, 0, "ARCH", 1000, 10, 185});
    // The end is inclusive: the panel is still there at 30000 ms and gone at 30001 ms.
    advance_ms(30000);
    EXPECT_TRUE(skf::leaderboard_panel_get(snap));
    advance_ms(1);
    EXPECT_FALSE(skf::leaderboard_panel_get(snap));
    EXPECT_FALSE(skf::leaderboard_state().panel_showing);

    // Durations below 2 s count as 1 s.
    skf::leaderboard_panel_configure(true, 0);
    finish({0, 1, 0, "ARCH", 1000, 10, 185});
    // A configured 0 acts as 1 s with the same inclusive end: shown at 1000 ms, gone at 1001 ms.
    advance_ms(1000);
    EXPECT_TRUE(skf::leaderboard_panel_get(snap));
    advance_ms(1);
    EXPECT_FALSE(skf::leaderboard_panel_get(snap));
}

TEST_F(LeaderboardTest, PanelDisabledStillRecordsAndPrints) {
    // The switch covers the panel alone; the message and the CSV row don't depend on it.
    skf::leaderboard_panel_configure(false, 30);
    EXPECT_EQ(finish({0, 1, 0, "ARCH", 1000, 10, 185}), "[leaderboard] ARCH: Marathon 1000 pts (10 lines), #1 of 1\n");
    skf::PanelSnapshot snap;
    EXPECT_FALSE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(skf::leaderboard_read_csv().size(), 1u);
}

TEST_F(LeaderboardTest, OneGameSharesOnePanelAndALaterOrOtherResultStartsANewOne) {
    finish({0, 2, 0, "ARCH", 500, 5, 60});
    // Exactly 3000 ms still counts as the same game, so the second result joins the first one's
    // panel.
    advance_ms(3000);
    finish({0, 2, 1, "BEE", 800, 9, 60});
    skf::PanelSnapshot snap;
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(snap.mode, 0u);
    // Rows stay in the order the results came in: ARCH with 500 stands before BEE with 800.
    EXPECT_EQ(snap.rows, (std::vector<skf::PanelRow>{{"ARCH", 500, 60}, {"BEE", 800, 60}}));

    advance_ms(3001);
    finish({0, 1, 0, "CAT", 10, 1, 6});
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(snap.rows, (std::vector<skf::PanelRow>{{"CAT", 10, 6}})) << "more than 3 s later";

    // No time has passed since the last result, so the change of mode alone starts the new panel.
    finish({1, 1, 0, "DOT", 20, 2, 180});
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(snap.mode, 1u);
    EXPECT_EQ(snap.rows, (std::vector<skf::PanelRow>{{"DOT", 20, 180}})) << "another mode";
}

// The panel reads the tables straight from guest memory whenever it is asked, through the memory
// base that the hook noted at the last result. Changes to memory therefore show without another
// game.
TEST_F(LeaderboardTest, PanelReadsTheGamesTableOfItsMode) {
    write_game_tables(table_names, 10000);
    // Before any game of this run the guest base is unknown: no table.
    skf::PanelSnapshot snap;
    const struct {
        uint32_t mode;
        const char* first;
        uint32_t score;
    } cases[] = {{0, "MARA1", 10000}, {1, "SPRINTER", 30000}, {2, "ULTRA1", 20000}};
    // Mode 1 must lead to table 2 and mode 2 to table 1. For Sprint the first row has 10000 * 3 =
    // 30000 points, and the fifth has 29600 points and 302 seconds.
    for (const auto& c : cases) {
        finish({c.mode, 1, 0, "ARCH", 1, 1, 1});
        ASSERT_TRUE(skf::leaderboard_panel_get(snap));
        ASSERT_TRUE(snap.table_valid) << c.mode;
        EXPECT_EQ(snap.table_rows[0].name, c.first);
        EXPECT_EQ(snap.table_rows[0].score, c.score);
        EXPECT_EQ(snap.table_rows[4].score, c.score - 400);
        EXPECT_EQ(snap.table_rows[4].seconds, 300 + skf::leaderboard_table_of_mode(c.mode));
    }

    // Names are cut at 8 bytes or a zero byte, and unprintable bytes become '?'.
    uint32_t e = board_test::save_block_addr + skf::guest::high_score_tables;
    // Twelve bytes run past the 8-byte name field, so the last four Z must not show up. The tab
    // and the 0xFF each turn into one '?'.
    portrt::copy_to_guest(rdram(), e, reinterpret_cast<const uint8_t*>("A\tB\xFFZZZZZZZZ"), 12);
    // The next row starts 24 bytes on. Its name ends at the zero byte although CD follows within
    // the field.
    portrt::copy_to_guest(rdram(), e + 24, reinterpret_cast<const uint8_t*>("AB\0CD"), 5);
    finish({0, 1, 0, "ARCH", 1, 1, 1});
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_EQ(snap.table_rows[0].name, "A?B?ZZZZ");
    EXPECT_EQ(snap.table_rows[1].name, "AB");

    // Null, below RDRAM, one byte too high for the 6400-byte block to fit, and just past the end.
    // 0x807FE700 + 0x1900 is 0x80800000, the end of RDRAM, so 0x807FE701 is the first address that
    // fails.
    for (uint32_t bad : {0u, 0x7FFFFFF0u, 0x807FE701u, 0x80800000u}) {
        portrt::write_u32(rdram(), skf::guest::save_block_ptr_addr, bad);
        // The clock stands still, so the same panel is still up and only the table's validity
        // changes.
        ASSERT_TRUE(skf::leaderboard_panel_get(snap));
        EXPECT_FALSE(snap.table_valid) << std::hex << bad;
    }
    portrt::write_u32(rdram(), skf::guest::save_block_ptr_addr, 0x807FE700);  // block ends at the top
    ASSERT_TRUE(skf::leaderboard_panel_get(snap));
    EXPECT_TRUE(snap.table_valid);
}

// Before the first result the text is empty and the age is -1; afterwards the age is in
// milliseconds on the fake clock. The text is the printed message without its prefix and line end.
TEST_F(LeaderboardTest, LastResultAge) {
    int64_t age = 0;
    EXPECT_EQ(skf::leaderboard_last_result(age), "");
    EXPECT_EQ(age, -1);
    finish({0, 1, 0, "ARCH", 1000, 10, 185});
    advance_ms(19999);
    EXPECT_EQ(skf::leaderboard_last_result(age), "ARCH: Marathon 1000 pts (10 lines), #1 of 1");
    EXPECT_EQ(age, 19999);
}

TEST(LeaderboardJson, StringsEscapeQuoteBackslashAndLessThan) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"ARCH", R"("ARCH")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\b)", R"("a\\b")"},
        {"</script>", R"("\u003c/script>")"},
        {"&'>", R"("&'>")"},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(skf::leaderboard_json_string(text), json);
        EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text);
    }
}

TEST_F(LeaderboardTest, DocumentHoldsGamesAndTablesInOrder) {
    std::vector<skf::LeaderboardEntry> games = {
        {"2024-05-06 07:08", 2, 2, 1, "A<B", 150, 151, 152},
        {"d", 0, 1, 0, "Z", 1, 2, 3},
    };
    // Without a guest memory base the tables list is empty but still present. The comparison is on
    // the exact text, so key order and spacing count.
    EXPECT_EQ(skf::leaderboard_json_document(games, nullptr, "2024-05-06 07:09"),
              R"({"generated":"2024-05-06 07:09","games":[)"
              R"({"date":"2024-05-06 07:08","mode":"Ultra","players":2,"player":2,"name":"A\u003cB","score":150,)"
              R"("lines":151,"seconds":152},)"
              R"({"date":"d","mode":"Marathon","players":1,"player":1,"name":"Z","score":1,"lines":2,"seconds":3}],)"
              R"("tables":[]})");

    // An invalid save-block pointer gives no tables either.
    EXPECT_THAT(skf::leaderboard_json_document({}, rdram(), "g"), testing::EndsWith(R"("tables":[]})"));

    write_game_tables(table_names, 10000);
    // ordered_json keeps the keys as written, which lets dump() below be compared with literal
    // text; the plain json type would sort them.
    auto doc = nlohmann::ordered_json::parse(skf::leaderboard_json_document({}, rdram(), "g"));
    ASSERT_EQ(doc["tables"].size(), 3u);
    EXPECT_EQ(doc["tables"][0]["mode"], "Marathon");
    EXPECT_EQ(doc["tables"][1]["mode"], "Ultra");
    EXPECT_EQ(doc["tables"][2]["mode"], "Sprint");
    // Table 2, row 0: 10000 * 3 points and 60 * 1 + 2 seconds.
    EXPECT_EQ(doc["tables"][2]["entries"][0].dump(), R"({"name":"SPRINTER","score":30000,"seconds":62})");
    EXPECT_EQ(doc["tables"][1]["entries"].size(), 5u);
}

TEST_F(LeaderboardTest, HostileFileContentStillGivesAValidPage) {
    // A quoted name field: a doubled quote, a closing script tag, a backslash,
    // a control byte, broken UTF-8 and a tab.
    std::string hostile_name = "\"\"</script><script>x=1</script>\\\x01\xC3\x28\xFF\t";
    std::string csv_text = std::string(skf::leaderboard_csv_header) + "\n";
    // The date carries a control byte and a three-byte UTF-8 character. Each byte is replaced on
    // its own, which gives one '?' and then three.
    csv_text += "2024\x01<b>\xE2\x80\xA8,Marathon,1,1,\"" + std::string("\"\"</script>\\") + "\",1,2,3\n";
    // -2147483648 is the smallest 32-bit integer. It is also put in the player column, from which
    // the reader takes 1 to get an index, so that edge is exercised too.
    csv_text += "d,Sprint,-2147483648,-2147483648,\"" + hostile_name + "\",4294967295,0,0\n";
    board_test::write_file(csv(), csv_text);

    fs::path page_path = skf::leaderboard_export_html();
    EXPECT_EQ(page_path, dir / "leaderboard.html");
    EXPECT_FALSE(fs::exists(dir / "leaderboard.html.tmp"));
    std::string page = board_test::read_file(page_path);
    // The template's placeholder must have been replaced by the document.
    EXPECT_EQ(page.find("/*DATA*/null"), std::string::npos);
    // The template may hold non-ASCII bytes of its own, so the counts are compared instead of
    // expecting none.
    EXPECT_EQ(std::count_if(page.begin(), page.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              std::count_if(skf::leaderboard_page_template().begin(), skf::leaderboard_page_template().end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << "no byte from the file reaches the page unsanitised";
    std::size_t script_ends = 0;
    for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) {
        ++script_ends;
    }
    // The one closing tag left is the page's own; one more would mean that a name had ended the
    // script.
    EXPECT_EQ(script_ends, 1u);

    auto doc = nlohmann::ordered_json::parse(embedded_json(page));
    ASSERT_EQ(doc["games"].size(), 2u);
    EXPECT_EQ(doc["games"][0]["date"], "2024?<b>???");
    EXPECT_EQ(doc["games"][0]["name"], "\"</script>\\");
    EXPECT_EQ(doc["games"][1]["name"], "\"</script><script>x=1</script>\\?\?(\?\?");
    EXPECT_EQ(doc["games"][1]["players"], -2147483648LL);
    EXPECT_EQ(doc["games"][1]["score"], 4294967295ULL);
    std::vector<std::string> keys;
    for (auto& [key, value] : doc["games"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"date", "mode", "players", "player", "name", "score", "lines", "seconds"}));
}

TEST_F(LeaderboardTest, ExportWithoutGamesAndFailedWrites) {
    std::string page = board_test::read_file(skf::leaderboard_export_html());
    auto doc = nlohmann::ordered_json::parse(embedded_json(page));
    EXPECT_TRUE(doc["games"].empty());
    EXPECT_TRUE(doc["tables"].empty());
    EXPECT_TRUE(board_test::is_date(doc["generated"].get<std::string>()));

    // A folder that cannot hold the page: a message, and the old page stays.
    fs::create_directory(dir / "leaderboard.html.tmp");
    // The export writes to the .tmp path first, and a folder there can't be opened as a file. It
    // fails before it touches the finished page.
    testing::internal::CaptureStdout();
    skf::leaderboard_export_html();
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("[leaderboard] couldn't write "));
    EXPECT_EQ(board_test::read_file(dir / "leaderboard.html"), page);
    fs::remove(dir / "leaderboard.html.tmp");

    // A page path that is a folder: the move and the copy fail; a message.
    fs::remove(dir / "leaderboard.html");
    // The inner folder keeps leaderboard.html from being empty, so a file can't be moved over it.
    // The temporary file must be gone after this failure too.
    fs::create_directories(dir / "leaderboard.html" / "x");
    testing::internal::CaptureStdout();
    skf::leaderboard_export_html();
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("[leaderboard] couldn't write "));
    EXPECT_FALSE(fs::exists(dir / "leaderboard.html.tmp"));
}

// Two threads export at once while a third keeps reading the page. Any page the reader gets must
// be whole, whichever export wrote it.
TEST_F(LeaderboardTest, ConcurrentExportsEachWriteAWholePage) {
    std::string csv_text = std::string(skf::leaderboard_csv_header) + "\n";
    // 3000 rows make each page large, which gives a half-written one more chance to be seen.
    for (int i = 0; i < 3000; ++i) csv_text += "2024-01-01 00:00,Marathon,1,1,\"P" + std::to_string(i) + "\",1,2,3\n";
    board_test::write_file(csv(), csv_text);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto exporter = [&] {
        for (int i = 0; i < 15; ++i) skf::leaderboard_export_html();
    };
    std::thread reader([&] {
        while (!stop) {
            std::string page = board_test::read_file(dir / "leaderboard.html");
            // An empty read is not counted, since the page may not exist yet. Otherwise the text
            // must have at least 1000 bytes and end in the 8 characters of the closing html tag
            // and its line end.
            if (!page.empty() && (page.size() < 1000 || page.substr(page.size() - 8) != "</html>\n")) ++bad;
        }
    });
    std::thread a(exporter), b(exporter);
    // Both exporters finish before stop is set, so the reader watches the whole run.
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    auto doc = nlohmann::json::parse(embedded_json(board_test::read_file(dir / "leaderboard.html")));
    EXPECT_EQ(doc["games"].size(), 3000u);
}

TEST(LeaderboardUrl, PathsArePercentEncoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/x y/leaderboard.html", "file:///home/x%20y/leaderboard.html"},
        {"C:/Games/x y/leaderboard.html", "file:///C:/Games/x%20y/leaderboard.html"},
        {"/d/a-b_c.d~e:f/p.html", "file:///d/a-b_c.d~e:f/p.html"},
        {"/d/#?%&+'\"/\xC3\xBC.html", "file:///d/%23%3F%25%26%2B%27%22/%C3%BC.html"},
        {"//server/p", "file:////server/p"},
        {"/a\\b", "file:///a%5Cb"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(skf::leaderboard_page_url(path), url) << path;
}

TEST_F(LeaderboardTest, OpeningThePageStartsTheOpenerWithTheUrl) {
    // A stand-in for the desktop's opener records its arguments.
    fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::path data = dir / "my data";
    fs::create_directories(data);
    // The data folder is switched to one with a space in its name, so the URL must be encoded and
    // must arrive as one argument.
    setenv("SKF_DATA_DIR", data.c_str(), 1);
    // The script writes its arguments, one per line, to a file named args beside itself, which it
    // finds through $0.
    board_test::write_file(bin / "xdg-open",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                           "exit 0\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The folder goes to the front of PATH, so this xdg-open is found before an installed one.
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

    const std::string url = skf::leaderboard_page_url(data / "leaderboard.html");
    EXPECT_THAT(url, HasSubstr("/my%20data/leaderboard.html"));
    testing::internal::CaptureStdout();
    skf::leaderboard_open_page();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[leaderboard] opening " + url + "\n");
    setenv("PATH", old_path.c_str(), 1);
    // The opener runs detached; wait for what it wrote.
    std::string args;
    // Waits up to 1000 * 10 ms, about 10 s, and goes on as soon as the text ends in a line feed,
    // so a half-written line is not compared.
    for (int i = 0; i < 1000 && (args.empty() || args.back() != '\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        args = board_test::read_file(bin / "args");
    }
    // A URL split at a space would have given two lines.
    EXPECT_EQ(args, url + "\n") << "one argument, the URL itself";
    EXPECT_TRUE(fs::exists(data / "leaderboard.html"));
}
