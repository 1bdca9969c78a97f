// The overlay display list: golden words of the boxes and the panel, the walk
// of the game list, the timer rules and the bounded writer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "leaderboard_fixture.hpp"
#include "skf/frontend.hpp"
#include "skf/overlay.hpp"

using Cmd = std::pair<uint32_t, uint32_t>;
using Cmds = std::vector<Cmd>;

namespace {

// Builds small display lists in emulated memory, runs the overlay builder over them and compares
// the list it writes with expected commands. A test sets the switches, the play time or the panel
// rows, writes a game list whose colour image tells the builder where to draw, calls the build,
// and reads the result back from the overlay region. Commands are pairs of 32-bit words, so
// comparisons are exact and order counts. The switches, counters and panel state are shared by the
// whole process, so the fixture resets them before a test relies on them. The last tests check the
// row text, the fill colours and the settings without emulated memory.
constexpr uint32_t game_list = 0x100000;                 // physical
// The low bits hold the width minus one: 0x13F is 319, so 320 pixels. Tests that need another
// width put their own value there, such as 157 for 158 pixels.
constexpr uint32_t image_320_16 = 0xFF10013F;            // set colour image: 16-bit, 320 wide
constexpr uint32_t image_640_32 = 0xFF18027F;            // 32-bit, 640 wide
constexpr uint32_t framebuffer = 0x0038AD00;

// A fill rectangle in whole pixels, written out as the RDP takes it.
Cmd R(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    // Coordinates have two fraction bits, hence shifts of 14 and 2 instead of 12 and 0. The lower
    // right corner is inclusive in fill mode, so equal corners draw one pixel.
    return {0xF6000000 | lrx << 14 | lry << 2, ulx << 14 | uly << 2};
}
const Cmd pipe_sync{0xE7000000, 0};
Cmd colour(uint32_t c) { return {0xF7000000, c}; }
const Cmd full_sync{0xE9000000, 0};
const Cmd end_list{0xDF000000, 0};

// The fixed start of an overlay list: the game's colour image set again, fill mode, a cleared
// render mode and the scissor. The scissor also counts quarter pixels: in 0x005003C0, 0x500 / 4 =
// 320 and 0x3C0 / 4 = 240.
Cmds head(uint32_t image, uint32_t scissor) {
    return {pipe_sync, {image, framebuffer}, {0xE3000A01, 0x00300000}, {0xE200001C, 0}, {0xED000000, scissor}};
}

Cmds cat(std::initializer_list<Cmds> parts) {
    Cmds out;
    for (const Cmds& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Corners are inclusive whole pixels, as in R; the colour is the raw fill word, so it differs
// between 16-bit and 32-bit images.
struct Rect {
    int ulx, uly, lrx, lry;
    uint32_t colour;
};

class OverlayTest : public board_test::LeaderboardTest {
protected:
    // The switches and the rate outlive a test, so they are set again here. The fixed 59.9 makes
    // the frame rate text predictable, and a play time of 0 means no timer until a test writes
    // one.
    void SetUp() override {
        LeaderboardTest::SetUp();
        skf::overlay_reset();
        skf::overlay_fps_enabled = false;
        skf::overlay_timer_enabled = false;
        skf::renderer_counters().display_list_rate = 59.9f;
        portrt::write_u32(rdram(), skf::guest::play_timer_addr, 0);
    }
    void TearDown() override {
        skf::overlay_reset();
        LeaderboardTest::TearDown();
    }

    // Stores eight bytes per command, first word first. Setting the top bit turns the physical
    // address into the guest address that the memory helpers take, while the lists themselves are
    // named by physical address.
    void put(uint32_t physical, const Cmds& cmds) {
        for (std::size_t i = 0; i < cmds.size(); ++i) {
            portrt::write_u32(rdram(), 0x80000000 | (physical + 8 * i), cmds[i].first);
            portrt::write_u32(rdram(), 0x80000000 | (physical + 8 * i + 4), cmds[i].second);
        }
    }

    void game_list_with_image(uint32_t image) { put(game_list, {{0xE7000000, 0}, {image, framebuffer}, end_list}); }

    // The overlay list up to and including its end command.
    Cmds overlay() {
        Cmds out;
        // The region's end bounds the loop in case no end command was written. It reads whatever
        // memory holds, so after a build that drew nothing it would return an earlier list.
        for (uint32_t a = skf::overlay_list_addr; a < skf::overlay_region_end; a += 8) {
            Cmd c{portrt::read_u32(rdram(), 0x80000000 | a), portrt::read_u32(rdram(), 0x80000000 | (a + 4))};
            out.push_back(c);
            if (c.first == 0xDF000000) break;
        }
        return out;
    }

    // The rectangles of the list with the fill colour each is drawn in.
    std::vector<Rect> rects() {
        std::vector<Rect> out;
        // A fill colour stays in force until the next one, so the walk carries it along to the
        // rectangles that follow.
        uint32_t current = 0;
        for (const Cmd& c : overlay()) {
            if (c.first == 0xF7000000) current = c.second;
            if ((c.first >> 24) == 0xF6) {
                // Undoes R: shifting by 14 or 2 drops the fraction bits and the mask drops the
                // command byte. 0xF64E004C gives lrx 312 and lry 19.
                out.push_back({static_cast<int>((c.second >> 14) & 0x3FF), static_cast<int>((c.second >> 2) & 0x3FF),
                               static_cast<int>((c.first >> 14) & 0x3FF), static_cast<int>((c.first >> 2) & 0x3FF),
                               current});
            }
        }
        return out;
    }

    // Puts the panel straight into the shared leaderboard state, with its start at the fixture's
    // present fake time. A second call replaces the rows, so one test can compare two panels.
    void show_panel(uint32_t mode, std::vector<skf::PanelRow> rows) {
        skf::LeaderboardState& s = skf::leaderboard_state();
        s.guest_memory.store(rdram());
        // The panel fields are written under the state's mutex; the memory pointer is stored
        // before it is taken.
        std::lock_guard lock(s.mutex);
        s.panel_showing = true;
        s.panel_start = fake_now;
        s.panel_mode = mode;
        s.panel_rows = std::move(rows);
    }
};

}  // namespace

TEST_F(OverlayTest, TimerBoxGoldenWords) {
    skf::overlay_timer_enabled = true;
    game_list_with_image(image_320_16);
    // Play time counts 60 frames to the second and is cut, not rounded: 3599 / 60 gives 59.
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 3599);  // 0:59
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 1));
    // Digits are made of up to seven strokes, 5 pixels wide and 9 high, in a fixed order: top,
    // upper right, lower right, bottom, lower left, upper left, middle. A digit advances 7 pixels
    // and a colon 3, so "0:59" takes 24 and runs from 288 to the box's right edge at 312.
    EXPECT_EQ(overlay(), cat({head(image_320_16, 0x005003C0),
                              {pipe_sync, colour(0x00010001), {0xF64E004C, 0x00474014}},  // (285,5)-(312,19)
                              {pipe_sync, colour(0x7EFF7EFF)},
                              // '0' at (288, 8)
                              {R(288, 8, 292, 8), R(292, 8, 292, 12), R(292, 12, 292, 16), R(288, 16, 292, 16),
                               R(288, 12, 288, 16), R(288, 8, 288, 12)},
                              {R(295, 10, 295, 10), R(295, 14, 295, 14)},  // ':'
                              // '5' at 298
                              {R(298, 8, 302, 8), R(302, 12, 302, 16), R(298, 16, 302, 16), R(298, 8, 298, 12),
                               R(298, 12, 302, 12)},
                              // '9' at 305
                              {R(305, 8, 309, 8), R(309, 8, 309, 12), R(309, 12, 309, 16), R(305, 16, 309, 16),
                               R(305, 8, 305, 12), R(305, 12, 309, 12)},
                              {full_sync, end_list}}));
}

TEST_F(OverlayTest, FrameRateBoxGoldenWords) {
    skf::overlay_fps_enabled = true;
    game_list_with_image(image_640_32);
    // The last argument is the display list number, which the box prints under the rate; 12345
    // gives five different digits to check.
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 12345));
    EXPECT_EQ(overlay(), cat({head(image_640_32, 0x00A00780),
                              {pipe_sync, colour(0x000000FF), {0xF60B407C, 0x00014014}},  // (5,5)-(45,31)
                              {pipe_sync, colour(0xFFD600FF)},
                              // "59.9" at (8, 8)
                              {R(8, 8, 12, 8), R(12, 12, 12, 16), R(8, 16, 12, 16), R(8, 8, 8, 12), R(8, 12, 12, 12)},
                              {R(15, 8, 19, 8), R(19, 8, 19, 12), R(19, 12, 19, 16), R(15, 16, 19, 16),
                               R(15, 8, 15, 12), R(15, 12, 19, 12)},
                              {R(22, 16, 22, 16)},
                              {R(25, 8, 29, 8), R(29, 8, 29, 12), R(29, 12, 29, 16), R(25, 16, 29, 16),
                               R(25, 8, 25, 12), R(25, 12, 29, 12)},
                              {pipe_sync, colour(0xFFFFFFFF)},
                              // "12345" at (8, 20)
                              {R(12, 20, 12, 24), R(12, 24, 12, 28)},
                              {R(15, 20, 19, 20), R(19, 20, 19, 24), R(15, 28, 19, 28), R(15, 24, 15, 28),
                               R(15, 24, 19, 24)},
                              {R(22, 20, 26, 20), R(26, 20, 26, 24), R(26, 24, 26, 28), R(22, 28, 26, 28),
                               R(22, 24, 26, 24)},
                              {R(33, 20, 33, 24), R(33, 24, 33, 28), R(29, 20, 29, 24), R(29, 24, 33, 24)},
                              {R(36, 20, 40, 20), R(40, 24, 40, 28), R(36, 28, 40, 28), R(36, 20, 36, 24),
                               R(36, 24, 40, 24)},
                              {full_sync, end_list}}));

    // Too narrow a colour image (7n + 12 > t) leaves the box out.
    game_list_with_image(0xFF100000 | 46);
    // With n = 5 digits, 7 * 5 + 12 = 47 exceeds the 46 in the width field. The build still
    // succeeds, and the list holds just the five starting commands, the full sync and the end.
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 12345));
    EXPECT_EQ(overlay().size(), 7u);
}

TEST_F(OverlayTest, PanelGoldenWordsAndLineColours) {
    write_game_tables(
        {{"MARA1", "ARCH", "MARA3", "MARA4", "MARA5"}, {"U", "U", "U", "U", "U"}, {"S", "S", "S", "S", "S"}}, 10000);
    // ARCH's result is the table's second entry; ZED's did not enter it.
    show_panel(0, {{"ARCH", 9900, 120}, {"ZED", 5, 7}});
    game_list_with_image(image_320_16);
    // The height is 10 per line plus 14: 10 * 10 + 14 = 114, and (240 - 114) / 2 = 63. The width
    // is 24 characters of 6 pixels plus a margin of 8 on both sides, 160 in all.
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 1));

    // Ten lines: box 160 x 114 centred at (80, 63); text from (88, 71).
    Cmds list = overlay();
    Cmds expected_start = cat({head(image_320_16, 0x005003C0),
                               {pipe_sync, colour(0xDD4FDD4F), R(80, 63, 239, 176)},
                               {pipe_sync, colour(0x08890889), R(81, 64, 238, 175)},
                               {pipe_sync, colour(0xFE51FE51)},
                               // 'M' of the title, after two blanks: (100, 71)
                               {R(100, 71, 100, 71), R(104, 71, 104, 71), R(100, 72, 101, 72), R(103, 72, 104, 72),
                                R(100, 73, 100, 73), R(102, 73, 102, 73), R(104, 73, 104, 73), R(100, 74, 100, 74),
                                R(102, 74, 102, 74), R(104, 74, 104, 74), R(100, 75, 100, 75), R(104, 75, 104, 75),
                                R(100, 76, 100, 76), R(104, 76, 104, 76), R(100, 77, 100, 77), R(104, 77, 104, 77)}});
    // Must stop the test here, since the next line steps an iterator that far into the list.
    ASSERT_GE(list.size(), expected_start.size());
    EXPECT_EQ(Cmds(list.begin(), list.begin() + static_cast<long>(expected_start.size())), expected_start);
    EXPECT_EQ(list.back(), end_list);

    // Every text rectangle lies on one line and has that line's colour.
    const uint32_t title = 0xFE51FE51, header = 0x8CAD8CAD, plain = 0xEF7DEF7D, result = 0x5F1F5F1F;
    std::map<int, std::set<uint32_t>> colours_by_line;
    for (const Rect& r : rects()) {
        if (r.colour == 0xDD4FDD4F || r.colour == 0x08890889) continue;
        // Lines are 10 pixels apart and glyphs 7 high, so the division names the line: the dash at
        // y = 164 gives 93 / 10 = 9. The next check catches a rectangle that crosses into another
        // line.
        int line = (r.uly - 71) / 10;
        EXPECT_EQ((r.lry - 71) / 10, line);
        EXPECT_GE(r.ulx, 88);
        colours_by_line[line].insert(r.colour);
    }
    const std::map<int, std::set<uint32_t>> expected = {
        {0, {title}}, {2, {header}}, {3, {plain}}, {4, {result}}, {5, {plain}},
        {6, {plain}}, {7, {plain}},  {9, {result}},  // line 8 is empty
    };
    EXPECT_EQ(colours_by_line, expected);
    // The unmatched result's row starts with the '-' rank: (88, 164)-(92, 164).
    EXPECT_THAT(list, testing::Contains(R(88, 164, 92, 164)));
    // One colour change per change of line kind: border, background and 1,2,0,3,0,3.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Cmd& c) { return c.first == 0xF7000000; }), 8);
}

TEST_F(OverlayTest, HighResolutionPanelDoublesTheText) {
    show_panel(0, {{"ARCH", 10, 20}});  // no valid save block: no table rows
    game_list_with_image(image_640_32);
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 1));
    // Five lines: box 320 x 128 at (160, 176), text from (176, 192), 2x2 pixels.
    Cmds list = overlay();
    EXPECT_THAT(list, testing::Contains(R(160, 176, 479, 303)));
    EXPECT_THAT(list, testing::Contains(R(162, 178, 477, 301)));
    auto title = std::find(list.begin(), list.end(), colour(0xFFC846FF));
    // The two lines below look past the found colour, so a missing title has to end the test.
    ASSERT_NE(title, list.end());
    // Two blanks of 12 pixels move the title from 176 to 200. Text pixels become 2x2 blocks, and
    // the gap between the sides of the 'M' grows from 4 to 8.
    EXPECT_EQ(*(title + 1), R(200, 192, 201, 193));
    EXPECT_EQ(*(title + 2), R(208, 192, 209, 193));
    // The result row: '-' at (176, 192 + 4 * 20), its middle row doubled.
    EXPECT_THAT(list, testing::Contains(R(176, 278, 185, 279)));
}

TEST_F(OverlayTest, PanelLeftOutWhenItDoesNotFit) {
    show_panel(0, {{"ARCH", 10, 20}});
    skf::overlay_timer_enabled = true;
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 60);
    // The limit lets the box be one pixel wider than the image: 159 - 160 = -1 passes, and the
    // left edge stays at 0 instead of going negative.
    game_list_with_image(0xFF100000 | 157);  // W = 158: the box needs 160, 158 - 160 < -1
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 1));
    for (const Rect& r : rects()) EXPECT_NE(r.colour, 0xDD4FDD4F);
    EXPECT_THAT(overlay(), testing::Contains(colour(0x7EFF7EFF))) << "the timer is still drawn";

    game_list_with_image(0xFF100000 | 158);  // W = 159 fits (left = 0)
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 2));
    EXPECT_THAT(overlay(), testing::Contains(R(0, 88, 159, 151)));
}

TEST_F(OverlayTest, LettersAreUpperCaseAndUnknownCharactersAreQuestionMarks) {
    game_list_with_image(image_320_16);
    show_panel(0, {{"ab@~", 1, 2}});
    // Comparing whole lists proves the glyphs equal without spelling them out; the scores and
    // times match, so the name is the one difference.
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 1));
    Cmds lower = overlay();
    show_panel(0, {{"AB??", 1, 2}});
    ASSERT_TRUE(skf::overlay_build(rdram(), game_list, 2));
    EXPECT_EQ(overlay(), lower);
}

TEST_F(OverlayTest, TimerTextsAndLimits) {
    skf::overlay_timer_enabled = true;
    game_list_with_image(image_320_16);
    // Widths are 7 per digit and 3 per colon. 215999 frames are 59:59, or 4 * 7 + 3 = 31; one more
    // frame gives 1:00:00, or 5 * 7 + 2 * 3 = 41. 5184000 frames are 24 hours, the last value
    // shown. Zero shows no timer either.
    const struct {
        uint32_t frames;
        int width;  // of the text; 0: no timer
    } cases[] = {
        {0, 0}, {1, 24}, {3599, 24}, {3600, 24}, {215999, 31}, {216000, 41}, {5184000, 48}, {5184001, 0},
        {0xFFFFFFFF, 0},
    };
    uint64_t dl = 1;
    for (const auto& c : cases) {
        portrt::write_u32(rdram(), skf::guest::play_timer_addr, c.frames);
        // With the timer as the one thing switched on, the return value tells whether it was
        // drawn. The frame count differs from case to case, so the rule that hides a stopped timer
        // does not interfere.
        bool built = skf::overlay_build(rdram(), game_list, dl++);
        EXPECT_EQ(built, c.width != 0) << c.frames;
        if (c.width != 0) {
            EXPECT_THAT(overlay(), testing::Contains(R(320 - c.width - 11, 5, 312, 19))) << c.frames;
        }
    }
    // A switched-off timer reads nothing.
    skf::overlay_timer_enabled = false;
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 100);
    EXPECT_FALSE(skf::overlay_build(rdram(), game_list, dl++));
}

TEST_F(OverlayTest, TimerHidesWhenThePlayTimeStopsAndReturnsWhenItMoves) {
    skf::overlay_timer_enabled = true;
    game_list_with_image(image_320_16);
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 100);
    EXPECT_TRUE(skf::overlay_build(rdram(), game_list, 1));
    // Idle time is counted in display list numbers, not in clock time: 301 - 1 = 300 lists without
    // a change still show the timer, and the next one hides it. A single changed frame brings it
    // back at once.
    EXPECT_TRUE(skf::overlay_build(rdram(), game_list, 301));
    EXPECT_FALSE(skf::overlay_build(rdram(), game_list, 302));
    EXPECT_FALSE(skf::overlay_build(rdram(), game_list, 5000));
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 101);
    EXPECT_TRUE(skf::overlay_build(rdram(), game_list, 5001));
}

TEST_F(OverlayTest, NothingSwitchedOnDrawsNothing) {
    game_list_with_image(image_320_16);
    portrt::write_u32(rdram(), skf::guest::play_timer_addr, 100);
    // The pattern shows that a build returning false leaves the start of the overlay region
    // untouched, not merely that it reports nothing drawn.
    portrt::fill_guest(rdram(), 0x80000000 | skf::overlay_list_addr, 0xAA, 256);
    for (uint64_t dl = 1; dl < 5; ++dl) EXPECT_FALSE(skf::overlay_build(rdram(), game_list, dl));
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(portrt::read_u8(rdram(), 0x80000000 | (skf::overlay_list_addr + i)), 0xAA) << i;
    }
}

TEST_F(OverlayTest, WalkFindsTheLastColourImageWithinItsBounds) {
    // The frame rate box needs no play time or panel, so here the build's result depends on
    // whether the walk found a colour image.
    skf::overlay_fps_enabled = true;
    const Cmd image{image_320_16, framebuffer};
    const Cmd other_image{image_640_32, 0x00123450};
    const Cmd noop{0x00000000, 0};
    auto call = [](uint32_t target) { return Cmd{0xDE000000, target}; };
    auto branch = [](uint32_t target) { return Cmd{0xDE010000, target}; };

    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, Cmds>> lists;  // physical address, commands
        uint32_t start;
        bool found;
        Cmd recorded = {};
    };
    // 18 nested calls reach the innermost list; a 19th ends the walk.
    auto nested = [&](int depth) {
        // A chain in which list i calls list i + 1, 0x100 bytes further on. The image sits in the
        // last list, so it is found only if the walk follows all depth calls.
        std::vector<std::pair<uint32_t, Cmds>> lists;
        for (int i = 0; i < depth; ++i) lists.push_back({0x200000 + 0x100u * i, {call(0x200000 + 0x100u * (i + 1))}});
        lists.push_back({0x200000 + 0x100u * depth, {image, end_list}});
        return lists;
    };
    // The segment case sets segment 5 to 0x240000, so 0x05000010 leads to 0x240010. In the texture
    // rectangle case the image command falls in the second 8 bytes and is skipped as data. The
    // cases near 0x7FFFF8 show that call targets wrap at 8 MiB, while stepping past the end stops
    // the walk instead of going on at address 0, where an image waits.
    const std::vector<Case> cases = {
        {"one image", {{game_list, {noop, image, end_list}}}, game_list, true, image},
        {"none before the end", {{game_list, {noop, end_list, image}}}, game_list, false},
        {"the last one counts", {{game_list, {image, other_image, end_list}}}, game_list, true, other_image},
        {"through a segment into a called list and back",
         {{game_list, {{0xDB060014, 0x00240000}, call(0x05000010), other_image, end_list}},
          {0x240010, {image, end_list}}},
         game_list, true, other_image},
        {"a call returns to the caller", {{game_list, {call(0x240000), image, end_list}}, {0x240000, {end_list}}},
         game_list, true, image},
        {"a branch does not return", {{game_list, {branch(0x240000), image, end_list}}, {0x240000, {end_list}}},
         game_list, false},
        {"18 nested calls", nested(18), 0x200000, true, image},
        {"19 nested calls", nested(19), 0x200000, false},
        {"texture rectangles are 16 bytes", {{game_list, {{0xE4000000, 0}, image, end_list}}}, game_list, false},
        {"a command at 0x7FFFF8 is read", {{0x7FFFF0, {noop, image}}}, 0x7FFFF0, true, image},
        {"the walk ends at 0x7FFFF9", {{0x7FFFF0, {{0xE5000000, 0}}}, {0x000000, {image, end_list}}}, 0x7FFFF0,
         false},
        {"an address is masked to 8 MiB", {{0x7FFFF8, {call(0x00800008)}}, {0x000008, {image, end_list}}},
         0x7FFFF8, true, image},
        {"a list that branches to itself", {{game_list, {branch(game_list)}}}, game_list, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases put a list at the bottom of memory or could run into it, so it starts out as
        // zeros, which the walk passes over as no-ops.
        portrt::fill_guest(rdram(), 0x80000000, 0, 0x400);
        for (const auto& [addr, cmds] : c.lists) put(addr, cmds);
        skf::overlay_reset();
        // Clears the previous case's list, so that the image read back below can come only from
        // this build.
        portrt::fill_guest(rdram(), 0x80000000 | skf::overlay_list_addr, 0, 64);
        EXPECT_EQ(skf::overlay_build(rdram(), c.start, 1), c.found);
        if (c.found) {
            // The second command of the overlay list is the colour image taken from the game list,
            // right after the pipe sync.
            EXPECT_EQ(overlay()[1], c.recorded);
        }
        // Zeroes the case's lists again, so that a later walk cannot find an image left by this
        // one.
        for (const auto& [addr, cmds] : c.lists) {
            Cmds zero(cmds.size(), Cmd{0, 0});
            put(addr, zero);
        }
    }

    // At most 500,000 commands are executed.
    for (uint32_t count : {499999u, 500000u}) {
        // With 499,999 no-ops the image is command 500,000 and is still executed; with one more it
        // comes just too late.
        Cmds list(count, noop);
        list.push_back(image);
        list.push_back(end_list);
        put(game_list, list);
        EXPECT_EQ(skf::overlay_build(rdram(), game_list, 1), count < 500000) << count;
    }
}

TEST_F(OverlayTest, WriterStopsAtTheEndOfItsRegion) {
    const uint32_t end = skf::overlay_region_end;
    portrt::fill_guest(rdram(), 0x80000000 | end, 0x5A, 0x100);
    // Starting 16 bytes before the end leaves room for exactly two commands.
    skf::OverlayList near_end(rdram(), false, end - 16);
    EXPECT_TRUE(near_end.push(1, 2));
    EXPECT_TRUE(near_end.push(3, 4));
    EXPECT_FALSE(near_end.push(5, 6));
    // A rectangle has no result to check, so the overflow flag is how a caller learns that it was
    // dropped. The size stays at 16 bytes, as refused commands are not counted.
    near_end.rect(1, 2, 3, 4);
    EXPECT_TRUE(near_end.overflowed());
    EXPECT_EQ(near_end.size_bytes(), 16u);
    // The last word before the end is the second word of the second command, so the region is used
    // to its final byte.
    EXPECT_EQ(portrt::read_u32(rdram(), 0x80000000 | (end - 4)), 4u);
    for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(portrt::read_u8(rdram(), 0x80000000 | (end + i)), 0x5A) << i;

    // The whole region holds 8160 commands (65,280 bytes).
    skf::OverlayList whole(rdram(), false);
    for (int i = 0; i < 8160; ++i) ASSERT_TRUE(whole.push(0xE7000000, 0)) << i;
    EXPECT_FALSE(whole.push(0xE7000000, 0));
    EXPECT_EQ(whole.size_bytes(), 65280u);
    for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(portrt::read_u8(rdram(), 0x80000000 | (end + i)), 0x5A) << i;
}

TEST(OverlayText, PanelRowsAndFillColours) {
    // Names are cut or padded to 8 characters, which keeps the later columns in place. Times are
    // in seconds and have no hours part: 4000 is 66:40.
    EXPECT_EQ(skf::overlay_panel_row("1", "ARCH", 1234, 185), "1  ARCH      1234   3:05");
    EXPECT_EQ(skf::overlay_panel_row("-", "ABCDEFGHIJ", 5, 4000), "-  ABCDEFGH     5  66:40");
    EXPECT_EQ(skf::overlay_panel_row("5", "", 123456, 0), "5           123456   0:00");

    const struct {
        uint8_t r, g, b;
        uint32_t c32, c16;
    } colours[] = {
        {0, 0, 0, 0x000000FF, 0x00010001},         {255, 214, 0, 0xFFD600FF, 0xFE81FE81},
        {255, 255, 255, 0xFFFFFFFF, 0xFFFFFFFF},   {120, 220, 255, 0x78DCFFFF, 0x7EFF7EFF},
        {222, 170, 60, 0xDEAA3CFF, 0xDD4FDD4F},    {14, 16, 36, 0x0E1024FF, 0x08890889},
    };
    // A 16-bit colour keeps the top five bits of each channel plus a set alpha bit, and is
    // repeated to fill the word with two pixels. 120, 220, 255 become 15, 27, 31, giving 0x7EFF
    // twice. A 32-bit colour keeps the full bytes with alpha 255.
    for (const auto& c : colours) {
        EXPECT_EQ(skf::overlay_fill_colour(c.r, c.g, c.b, true), c.c32);
        EXPECT_EQ(skf::overlay_fill_colour(c.r, c.g, c.b, false), c.c16);
    }
}

TEST(OverlaySettings, SwitchesFromSettingsAndEnvironment) {
    // A value inherited from the shell would override the settings tested first.
    unsetenv("SKF_OVERLAY");
    skf::overlay_configure({false, true});
    EXPECT_FALSE(skf::overlay_fps_enabled);
    EXPECT_TRUE(skf::overlay_timer_enabled);
    // Only the first character counts: a leading '0' switches the frame rate off, and anything
    // else, even an empty value, switches it on.
    for (const auto& [env, fps] : std::vector<std::pair<const char*, bool>>{{"1", true}, {"", true}, {"0", false},
                                                                             {"0yes", false}, {"no", true}}) {
        setenv("SKF_OVERLAY", env, 1);
        // The setting is given the opposite value, so the check passes only if the environment
        // wins. The variable leaves the timer to its setting.
        skf::overlay_configure({!fps, false});
        EXPECT_EQ(skf::overlay_fps_enabled, fps) << env;
        EXPECT_FALSE(skf::overlay_timer_enabled);
    }
    // The environment belongs to the whole process, so the variable must not stay set for tests
    // that run later.
    unsetenv("SKF_OVERLAY");
}
