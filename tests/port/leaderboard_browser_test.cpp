// The generated leaderboard page in headless Chromium: tabs, filters, tables,
// statistics and empty-state texts, with hostile names in the file. A
// screenshot is kept in test_artifacts/ in the build tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "chromium_driver.hpp"
#include "leaderboard_fixture.hpp"

namespace fs = std::filesystem;
using board_test::Chromium;
using nlohmann::json;

namespace {

// The rows of the shown tables as lists of cell texts.
const char* const table_cells =
    "[...document.querySelectorAll('#view tr')].map(r => [...r.children].map(c => c.textContent))";

// Returns script text and runs nothing itself. Dumping the name as JSON yields a quoted, escaped
// string literal, and the button is matched by its exact text, so a tab that does not exist makes
// the script throw.
std::string click_tab(const std::string& name) {
    return "[...document.querySelectorAll('#tabs button')].find(b => b.textContent === " + json(name).dump() +
           ").click()";
}

// Setting a select's value from script fires no change event, so one is dispatched by hand;
// without it the page would not redraw. The id is pasted in unescaped and must be a plain word,
// while the value may hold any text.
std::string choose(const std::string& select, const std::string& value) {
    return "(() => { const s = document.getElementById('" + select + "'); s.value = " + json(value).dump() +
           "; s.dispatchEvent(new Event('change')); })()";
}

const char* const selected_tab = "document.querySelector('#tabs button.on').textContent";
const char* const view_text = "document.getElementById('view').textContent";

using Rows = std::vector<std::vector<std::string>>;

Rows rows_of(const json& j) { return j.get<Rows>(); }

}  // namespace

class LeaderboardPageTest : public board_test::LeaderboardTest {};

// One long session in which the chosen tab and the filters carry over from step to step, so moving
// or removing a step changes what the later expectations see.
TEST_F(LeaderboardPageTest, TabsFiltersAndTablesInTheBrowser) {
    ASSERT_EQ(access(board_test::chromium_path, X_OK), 0) << "Chromium is part of the setup script's packages";

    std::string csv_text = std::string(skf::leaderboard_csv_header) + "\n";
    // The last three fields are score, lines and seconds: 600 appears on the page as 10:00.
    csv_text += "2024-01-01 10:00,Marathon,1,1,\"ARCH\",5000,50,600\n";
    // Quotes inside a quoted CSV field are doubled, so the name read back has single ones. If the
    // page inserted it as markup, the broken image would run its handler and set window.__xss.
    csv_text += "2024-01-02 10:00,Marathon,1,1,\"<img src=x onerror=\"\"window.__xss=1\"\">\",7000,70,700\n";
    csv_text += "2024-01-03 10:00,Marathon,2,1,\"BEE\",9000,90,900\n";
    csv_text += "2024-01-04 10:00,Marathon,1,1,\"ARCH\",7000,60,650\n";
    csv_text += "2024-01-05 10:00,Sprint,1,1,\"</script><b>bold</b>\",1200,40,180\n";
    csv_text += "2024-01-06 10:00,Ultra,1,1,\"ARCH\",150,150,300\n";
    csv_text += "2024-01-07 10:00,Ultra,1,1,\"ZED\"\"\\\",151,150,250\n";
    csv_text += "2024-01-08 10:00,Ultra,1,1,\"SLOW\",120,120,200\n";
    csv_text += "2024-01-09 10:00,Ultra,3,3,\"TRIO\",150,150,400\n";
    // The literal is split because a hex escape takes as many hex digits as follow, and b is one.
    // The page shows both odd bytes as question marks.
    csv_text += "2024-01-10 10:00,Sprint,1,1,\"a\x01\xFF" "b\",10,1,60\n";
    board_test::write_file(csv(), csv_text);
    write_game_tables({{"MARA1", "<b>x</b>", "M3", "M4", "M5"}, {"U1", "U2", "U3", "U4", "U5"},
                       {"S1", "S2", "S3", "S4", "S5"}},
                      10000);
    // Must precede the export, which reads the in-game tables through this pointer. The empty run
    // below stores null and gets a hint in their place.
    skf::leaderboard_state().guest_memory.store(rdram());
    fs::path page = skf::leaderboard_export_html();

    Chromium browser(dir / "profile");
    browser.navigate(skf::leaderboard_page_url(page));
    EXPECT_EQ(browser.eval("document.title"), "SKF Leaderboard");
    EXPECT_EQ(browser.eval("document.querySelector('h1').textContent"), "Stackfall: Leaderboard");
    std::string subtitle = browser.eval("document.getElementById('subtitle').textContent");
    EXPECT_THAT(subtitle, testing::StartsWith("10 games recorded \u00b7 updated "));
    // A date such as 2024-01-01 10:00 is 16 characters long, so the tail of the subtitle is the
    // update time.
    EXPECT_TRUE(board_test::is_date(subtitle.substr(subtitle.size() - 16))) << subtitle;
    // Totals cover all ten games: 881 lines, and 4240 seconds shown as 70:40. The best scores
    // ignore the player filter, as 9000 comes from a two-player game. The fastest Ultra is 250
    // seconds, although a game that stopped at 120 lines took 200.
    EXPECT_EQ(rows_of(browser.eval("[...document.querySelectorAll('.stat')].map(s => [...s.children].map(c => "
                                   "c.textContent))")),
              (Rows{{"10", "Games played"},
                    {"881", "Lines cleared"},
                    {"70:40", "Time played"},
                    {"9000", "Best Marathon"},
                    {"1200", "Best Sprint"},
                    {"4:10", "Fastest Ultra"}}));

    // Marathon is the default tab, one player the default filter.
    EXPECT_EQ(browser.eval(selected_tab), "Marathon");
    // Rows are games, not players, so ARCH appears twice. Of the two scores of 7000 the one with
    // the shorter time, 650 seconds against 700, comes first. BEE's 9000 is missing because two
    // played.
    EXPECT_EQ(rows_of(browser.eval(table_cells)),
              (Rows{{"#", "Name", "Score", "Lines", "Time", "Players", "Date"},
                    {"1", "ARCH", "7000", "60", "10:50", "1", "2024-01-04 10:00"},
                    {"2", "<img src=x onerror=\"window.__xss=1\">", "7000", "70", "11:40", "1", "2024-01-02 10:00"},
                    {"3", "ARCH", "5000", "50", "10:00", "1", "2024-01-01 10:00"}}));
    // The page puts its own bold text directly in table cells, so the selector skips that and
    // counts elements that a name could have created elsewhere.
    EXPECT_EQ(browser.eval("document.querySelectorAll('#view img, #view b:not(td > b)').length"), 0);
    EXPECT_EQ(browser.eval("window.__xss === undefined"), true);
    EXPECT_EQ(browser.eval("document.getElementById('filters').hidden"), false);
    // The list draws on every mode and shows a name once however many games it has. Order follows
    // character codes: the slash sorts before i, and the lower-case a after Z.
    EXPECT_EQ(browser.eval("[...document.querySelectorAll('#name option')].map(o => o.textContent)"),
              json({"Everyone", "</script><b>bold</b>", "<img src=x onerror=\"window.__xss=1\">", "ARCH", "BEE",
                    "SLOW", "TRIO", "ZED\"\\", "a??b"}));

    // Ultra ranks by time; the unfinished game and other player counts are left out.
    browser.eval(click_tab("Ultra"));
    EXPECT_EQ(browser.eval(selected_tab), "Ultra");
    EXPECT_EQ(browser.eval("localStorage.getItem('skf-tab')"), "Ultra");
    EXPECT_EQ(rows_of(browser.eval(table_cells)),
              (Rows{{"#", "Name", "Time", "Lines", "Score", "Players", "Date"},
                    {"1", "ZED\"\\", "4:10", "150", "151", "1", "2024-01-07 10:00"},
                    {"2", "ARCH", "5:00", "150", "150", "1", "2024-01-06 10:00"}}));
    EXPECT_EQ(browser.eval("document.querySelector('#view tr.r1 td b').textContent"), "4:10");
    browser.eval(choose("players", ""));
    // The header plus ZED, ARCH and TRIO; the unfinished game stays out whatever the player filter
    // says.
    EXPECT_EQ(rows_of(browser.eval(table_cells)).size(), 4u) << "any number of players";
    browser.eval(choose("players", "3"));
    EXPECT_EQ(rows_of(browser.eval(table_cells)),
              (Rows{{"#", "Name", "Time", "Lines", "Score", "Players", "Date"},
                    {"1", "TRIO", "6:40", "150", "150", "3", "2024-01-09 10:00"}}));
    browser.eval(choose("players", "2"));
    EXPECT_EQ(browser.eval(view_text), "No Ultra games with 2 players yet.");
    browser.eval(choose("players", ""));
    browser.eval(choose("name", "ARCH"));
    // Both filters apply together: the header and ARCH's one finished Ultra game.
    EXPECT_EQ(rows_of(browser.eval(table_cells)).size(), 2u);
    browser.eval(choose("name", "SLOW"));
    // SLOW does have an Ultra game, but an unfinished one, so the table is empty. The text names
    // no player count because that filter is off.
    EXPECT_EQ(browser.eval(view_text), "No Ultra games yet.");
    // Both filters go back to their defaults here, since the tabs share them and the Sprint rows
    // below expect one player and everyone.
    browser.eval(choose("name", ""));
    browser.eval(choose("players", "1"));

    browser.eval(click_tab("Sprint"));
    EXPECT_EQ(rows_of(browser.eval(table_cells)),
              (Rows{{"#", "Name", "Score", "Lines", "Time", "Players", "Date"},
                    {"1", "</script><b>bold</b>", "1200", "40", "3:00", "1", "2024-01-05 10:00"},
                    {"2", "a??b", "10", "1", "1:00", "1", "2024-01-10 10:00"}}));

    browser.eval(click_tab("Recent games"));
    EXPECT_EQ(browser.eval("document.getElementById('filters').hidden"), true);
    Rows recent = rows_of(browser.eval(table_cells));
    // A header and all ten games, newest first, with no filter applied.
    ASSERT_EQ(recent.size(), 11u);
    EXPECT_EQ(recent[0], (std::vector<std::string>{"Date", "Mode", "Name", "Score", "Lines", "Time", "Players"}));
    EXPECT_EQ(recent[1], (std::vector<std::string>{"2024-01-10 10:00", "Sprint", "a??b", "10", "1", "1:00", "1"}));
    // The unfinished Ultra game that the ranking leaves out is listed here.
    EXPECT_EQ(recent[3], (std::vector<std::string>{"2024-01-08 10:00", "Ultra", "SLOW", "120", "120", "3:20", "1"}));
    EXPECT_EQ(recent[10][0], "2024-01-01 10:00");

    browser.eval(click_tab("In-game tables"));
    EXPECT_EQ(browser.eval("[...document.querySelectorAll('#view h2')].map(h => h.textContent)"),
              json({"Marathon", "Ultra", "Sprint"}));
    Rows tables = rows_of(browser.eval(table_cells));
    // Three tables of a header and five rows each, so row 6 is the Ultra header. Ultra puts time
    // before score, as it does in its ranking.
    ASSERT_EQ(tables.size(), 18u);
    EXPECT_EQ(tables[0], (std::vector<std::string>{"#", "Name", "Score", "Time"}));
    EXPECT_EQ(tables[1], (std::vector<std::string>{"1", "MARA1", "10000", "1:00"}));
    EXPECT_EQ(tables[2], (std::vector<std::string>{"2", "<b>x</b>", "9900", "2:00"}));
    EXPECT_EQ(tables[6], (std::vector<std::string>{"#", "Name", "Time", "Score"}));
    EXPECT_EQ(tables[7], (std::vector<std::string>{"1", "U1", "1:01", "20000"}));

    // The chosen tab is remembered across a reload; an unknown one is not.
    browser.reload();
    EXPECT_EQ(browser.eval(selected_tab), "In-game tables");
    // A stored tab name that matches no button must fall back to Marathon rather than leave the
    // page without a selected tab.
    browser.eval("localStorage.setItem('skf-tab', 'bogus')");
    browser.reload();
    EXPECT_EQ(browser.eval(selected_tab), "Marathon");

    fs::create_directories("test_artifacts");
    std::string png = browser.screenshot_png();
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    board_test::write_file("test_artifacts/leaderboard_page.png", png);

    // A run without games or tables.
    fs::path empty_dir = dir / "empty";
    fs::create_directories(empty_dir);
    // The data directory has to change before the next export, so that the page is built from a
    // folder with no recorded games.
    setenv("SKF_DATA_DIR", empty_dir.c_str(), 1);
    skf::leaderboard_state().guest_memory.store(nullptr);
    browser.navigate(skf::leaderboard_page_url(skf::leaderboard_export_html()));
    EXPECT_EQ(browser.eval("document.getElementById('subtitle').textContent"),
              "No games recorded yet. Finish a game and this page fills in.");
    // Totals of nothing are zero, but a best value does not exist without a game and appears as a
    // dash.
    EXPECT_EQ(browser.eval("[...document.querySelectorAll('.stat .v')].map(v => v.textContent)"),
              json({"0", "0", "0:00", "\u2013", "\u2013", "\u2013"}));
    EXPECT_EQ(browser.eval(selected_tab), "Marathon");
    // The default filter of one player is named in the text, in the singular here and as "2
    // players" above. Clearing the filter drops that part of the sentence.
    EXPECT_EQ(browser.eval(view_text), "No Marathon games with 1 player yet.");
    browser.eval(choose("players", ""));
    EXPECT_EQ(browser.eval(view_text), "No Marathon games yet.");
    browser.eval(click_tab("Recent games"));
    EXPECT_EQ(browser.eval(view_text), "No games yet.");
    browser.eval(click_tab("In-game tables"));
    // With no guest memory to read, the tab explains how to get the tables instead of showing
    // empty ones.
    EXPECT_EQ(browser.eval(view_text),
              "The game's tables are read from its save data while it's running. Press F4 in the game to refresh "
              "this page.");
    board_test::write_file("test_artifacts/leaderboard_page_empty.png", browser.screenshot_png());
}
