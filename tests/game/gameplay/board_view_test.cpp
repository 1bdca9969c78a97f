// The split-screen layout: board origins for every count and index, the
// transform, previews and score text of each layout, the theme guard, the
// count check, and the view's matrices and scissor.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "block_draw_fixture.hpp"
#include "game/error_report.hpp"
#include "game/next_queue.hpp"
#include "game/math_fixed.hpp"
#include "portrt/functions.hpp"

namespace {

using namespace game;
using namespace block_draw_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using Planter = test_support::GameDataPlanter;

// The view takes up 0xB8 bytes, which puts the stats right behind it at 0x6750 + 0xB8 = 0x6808.
// The board origin is the pair of 16-bit values at view + 0xB0.
constexpr uint32_t view = player + 0x6750;
// The score text position lies at +0x14, which the tests also reach as player + 0x681C.
constexpr uint32_t stats = player + 0x6808;

// The PreviewLayout handed to the next queue, as raw bytes.
std::vector<std::array<uint8_t, 22>> layouts;
// Copies the 22 bytes during the call, because the argument is an address in guest memory that may
// hold something else once the caller has returned.
void record_layout(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::array<uint8_t, 22> bytes{};
    for (uint32_t k = 0; k < 22; ++k) bytes[k] = portrt::read_u8(rdram, portrt::arg_u32(ctx, 0) + k);
    layouts.push_back(bytes);
}
// Holds two words for each report, the first two arguments in order.
std::vector<uint32_t> fatal_texts;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    fatal_texts.push_back(portrt::arg_u32(ctx, 0));
    fatal_texts.push_back(portrt::arg_u32(ctx, 1));
}

// Points the current view and stats globals at the scratch player and plants the preview tables in
// the ROM. The next queue's layout setter is replaced, so a test sees the layout that was computed
// and not its effect on the queue.
class Layout : public BlockDrawing {
protected:
    Layout() : BlockDrawing([](Planter& p) { p.preview_tables(); }) {
        write_u32(rdram(), 0x8011F260, view);
        write_u32(rdram(), 0x8011EF10, stats);
        patches.add(next_queue_set_layout, record_layout);
        layouts.clear();
        fatal_texts.clear();
    }
    // Sets how many players there are and which one is current, the two bytes the layout code
    // chooses its case by. Nothing is checked here, so tests can also pass pairs that have no
    // layout.
    void players(uint8_t count, uint8_t index) {
        write_u8(rdram(), 0x8011EF20, count);
        write_u8(rdram(), 0x8011EF21, index);
    }
    // Fills the origin and the score position with patterns that no layout produces. A word that
    // still holds its pattern after a call was not written.
    void mark() {
        write_u32(rdram(), view + 0xB0, 0x77777777);
        write_u32(rdram(), stats + 0x14, 0x66666666);
    }
    // The grid point the layout must give for a screen point in pixels:
    // s16(4p - screen pivot) * inverse >> 10, plus the pivot.
    std::pair<int16_t, int16_t> grid_of(int32_t x, int32_t y) {
        // The inverse scale and the screen pivot are read from the transform, so this is valid
        // only after the layout call under test has filled it. The added pivot 0x500, 0xA00 is
        // column 5, row 10, the middle of the well. The casts to 16 bits before the product and
        // after the shift are part of the expected result.
        const int32_t inverse = read_u16(rdram(), transform + 4);
        const int32_t dx = static_cast<int16_t>(4 * x - read_s16(rdram(), transform + 0x12));
        const int32_t dy = static_cast<int16_t>(4 * y - read_s16(rdram(), transform + 0x14));
        return {static_cast<int16_t>(static_cast<int16_t>((dx * inverse) >> 10) + 0x500),
                static_cast<int16_t>(static_cast<int16_t>((dy * inverse) >> 10) + 0xA00)};
    }
    // Guest data is big-endian, so the high byte comes first: the bytes FB 00 give -1280.
    static int16_t s16_at(const std::array<uint8_t, 22>& b, uint32_t k) {
        return static_cast<int16_t>(b[k] << 8 | b[k + 1]);
    }
};

TEST_F(Layout, BoardOriginsByCountAndIndex) {
    struct Case {
        uint8_t count, index;
        bool placed;
        int16_t x, y;
    };
    // Origins are in quarter pixels. One player gets the same origin whatever the index. Three and
    // four players share a row that starts at 136 and advances by 336 for each index, which gives
    // 472, 808 and 1144. A pair without a place must leave the origin as it was.
    const Case cases[] = {
        {1, 0, true, 332, 144},   {1, 1, true, 332, 144},   {1, 3, true, 332, 144},   {2, 0, true, 228, 172},
        {2, 1, true, 988, 172},   {2, 2, false, 0, 0},      {3, 0, true, 136, 272},   {3, 1, true, 472, 272},
        {3, 2, true, 808, 272},   {3, 3, false, 0, 0},      {4, 0, true, 136, 272},   {4, 1, true, 472, 272},
        {4, 2, true, 808, 272},   {4, 3, true, 1144, 272},  {4, 4, false, 0, 0},      {0, 0, false, 0, 0},
        {5, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        players(c.count, c.index);
        // Marking before each case keeps the origin of the previous case from passing as a fresh
        // one.
        mark();
        h.call(board_view_place);
        if (c.placed) {
            EXPECT_EQ(read_s16(rdram(), view + 0xB0), c.x) << int{c.count} << "/" << int{c.index};
            EXPECT_EQ(read_s16(rdram(), view + 0xB2), c.y) << int{c.count} << "/" << int{c.index};
        } else {
            EXPECT_EQ(read_u32(rdram(), view + 0xB0), 0x77777777u) << int{c.count} << "/" << int{c.index};
        }
    }
}

// Each count's transform, preview layout and score text, for every index.
TEST_F(Layout, EachCountSetsTransformPreviewsAndScoreText) {
    // When score is false, the score position must keep its pattern. One player with index 2 and
    // three players with index 3 show that the rest of the layout is still set up for an index
    // that has no score position.
    struct Case {
        uint8_t count, index;
        uint16_t scale;
        uint8_t far_alpha, near_alpha;
        uint16_t far_scale, near_scale;
        bool score;
        int16_t score_x, score_y;
    };
    const Case cases[] = {
        {1, 0, 0xB00, 255, 255, 192, 192, true, 295, 183}, {2, 0, 0xA00, 255, 255, 192, 192, true, 169, 186},
        {2, 1, 0xA00, 255, 255, 192, 192, true, 169, 217}, {3, 0, 0x800, 128, 255, 128, 216, true, 39, 248},
        {3, 1, 0x800, 128, 255, 128, 216, true, 123, 248}, {3, 2, 0x800, 128, 255, 128, 216, true, 207, 248},
        {4, 0, 0x800, 192, 255, 128, 216, true, 39, 248},  {4, 1, 0x800, 192, 255, 128, 216, true, 123, 248},
        {4, 2, 0x800, 192, 255, 128, 216, true, 207, 248}, {4, 3, 0x800, 192, 255, 128, 216, true, 292, 248},
        {1, 2, 0xB00, 255, 255, 192, 192, false, 0, 0},     {3, 3, 0x800, 128, 255, 128, 216, false, 0, 0},
    };
    const uint32_t theme = 5;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.count) + "/" + std::to_string(c.index);
        players(c.count, c.index);
        mark();
        // Three players have no origin for index 3, so the marker would stay in place. This puts
        // the origin of index 2 there instead, and the transform is then checked against realistic
        // numbers.
        if (c.count == 3 && c.index == 3) write_u32(rdram(), view + 0xB0, (808u << 16) | 272u);
        layouts.clear();
        h.call(player_layout_setup, theme);
        // The origin is read back after the call and the transform is compared with it. The
        // origins themselves are checked in the test above.
        const int16_t ox = read_s16(rdram(), view + 0xB0), oy = read_s16(rdram(), view + 0xB2);
        EXPECT_EQ(read_u16(rdram(), transform + 2), c.scale) << what;
        EXPECT_EQ(read_s16(rdram(), transform + 0x0E), 0x500) << what;
        EXPECT_EQ(read_s16(rdram(), transform + 0x10), 0xA00) << what;
        EXPECT_EQ(read_s16(rdram(), transform + 0x1A), ox) << what;
        EXPECT_EQ(read_s16(rdram(), transform + 0x1C), oy) << what;
        // The screen pivot is the scaled middle column plus the origin plus a term that grows with
        // the scale. For one player this is (0xB00 * 0x500) >> 14 = 220, plus 332, plus 0xB00 >> 7
        // = 22, together 574.
        EXPECT_EQ(read_s16(rdram(), transform + 0x12), ((c.scale * 0x500) >> 14) + ox + (c.scale >> 7)) << what;
        EXPECT_EQ(read_u8(rdram(), transform), 0u) << what;
        EXPECT_EQ(read_u16(rdram(), transform + 2) >> 8, c.scale >> 8) << what;

        ASSERT_EQ(layouts.size(), 1u) << what;
        const auto& b = layouts[0];
        std::pair<int16_t, int16_t> want[4];
        // One and two players take their preview points from the theme's table, with the middle
        // preview halfway between the outer two. A single player reads the entry of index 0
        // whatever the index is. The sum is cut to 16 bits before it is halved.
        if (c.count <= 2) {
            const Planter::PreviewPoints p = Planter::preview_points(c.count, theme, c.count == 1 ? 0 : c.index);
            const int16_t bx = static_cast<int16_t>(static_cast<int16_t>(p.ax + p.cx) >> 1);
            const int16_t by = static_cast<int16_t>(static_cast<int16_t>(p.ay + p.cy) >> 1);
            want[0] = grid_of(p.ax, p.ay);
            want[1] = grid_of(bx, by);
            want[2] = want[3] = grid_of(p.cx, p.cy);
        } else {
            // Three and four players ignore the theme. The previews stand at columns 1, 4.5 and 8,
            // five rows above the well: 1152 / 256 = 4.5 and -1280 / 256 = -5.
            want[0] = {256, -1280};
            want[1] = {1152, -1280};
            want[2] = want[3] = {2048, -1280};
        }
        // Four points of two 16-bit values fill bytes 0 to 15, the two alphas follow at 0x10 and
        // 0x11, and the two scales end the 22 bytes. The fourth point repeats the third.
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(s16_at(b, 4 * i), want[i].first) << what << " preview " << i;
            EXPECT_EQ(s16_at(b, 4 * i + 2), want[i].second) << what << " preview " << i;
        }
        EXPECT_EQ(b[0x10], c.far_alpha) << what;
        EXPECT_EQ(b[0x11], c.near_alpha) << what;
        EXPECT_EQ(static_cast<uint16_t>(b[0x12] << 8 | b[0x13]), c.far_scale) << what;
        EXPECT_EQ(static_cast<uint16_t>(b[0x14] << 8 | b[0x15]), c.near_scale) << what;
        if (c.score) {
            EXPECT_EQ(read_s16(rdram(), player + 0x681C), c.score_x) << what;
            EXPECT_EQ(read_s16(rdram(), player + 0x681E), c.score_y) << what;
        } else {
            EXPECT_EQ(read_u32(rdram(), player + 0x681C), 0x66666666u) << what;
        }
    }
}

// The tables hold eight themes; a theme byte of 8 or more reads theme 0's.
TEST_F(Layout, AThemeOutsideTheTablesReadsThemeZero) {
    for (const uint8_t count : {uint8_t{1}, uint8_t{2}}) {
        std::vector<std::array<uint8_t, 22>> seen;
        for (const uint32_t theme : {0u, 8u, 200u, 0x107u}) {
            // Uses the last index of each count, 0 for one player and 1 for two, so the second
            // player's table is covered as well.
            players(count, count - 1);
            layouts.clear();
            h.call(player_layout_setup, theme);
            ASSERT_EQ(layouts.size(), 1u);
            seen.push_back(layouts[0]);
        }
        EXPECT_EQ(seen[1], seen[0]) << int{count};
        EXPECT_EQ(seen[2], seen[0]) << int{count};
        // Needs the planted points of theme 7 to differ from those of theme 0; with equal tables
        // it could not tell which byte was used.
        EXPECT_NE(seen[3], seen[0]) << "only the low byte is the theme: 0x107 is theme 7";
    }
}

TEST_F(Layout, ACountOutsideOneToFourReports) {
    // With the recorder in place the report returns, so the test can also see that no layout is
    // passed on after a bad count.
    patches.add(fatal_error_report, record_fatal);
    for (const uint8_t count : {uint8_t{0}, uint8_t{5}, uint8_t{255}}) {
        players(count, 0);
        fatal_texts.clear();
        h.call(player_layout_setup, 0u);
        EXPECT_EQ(fatal_texts, (std::vector<uint32_t>{0x800DD290, 0x800DD2B4})) << int{count};
        EXPECT_TRUE(layouts.empty());
    }
}

TEST_F(Layout, ApplyResetsTheMatricesAndEmitsThemWithTheScissor) {
    struct Case {
        int32_t left, top, right, bottom;
        uint32_t w0, w1;
    };
    // Scissor edges are in quarter pixels with 12 bits each, and the right and bottom edges name
    // the last pixel inside: (400 - 1) * 4 = 1596 and (300 - 1) * 4 = 1196. In the third case 1024
    // * 4 = 4096 is masked to 0 and 1999 * 4 = 7996 to 3900, so neither spills into its
    // neighbour's bits.
    const Case cases[] = {
        {0, 0, 400, 300, 0xED000000, (1596u << 12) | 1196u},
        {10, 20, 200, 150, 0xED000000 | (40u << 12) | 80u, (796u << 12) | 596u},
        {0, 0, 1025, 2000, 0xED000000, (4096u & 0xFFF) << 12 | ((7996u) & 0xFFF)},  // masked to 12 bits
    };
    uint32_t identity = 0x80437000;
    // The reference matrix comes from the game's own identity routine, so both sides use the same
    // fixed-point layout.
    h.call(mtx_identity_fixed, identity);
    for (const Case& c : cases) {
        // The whole view is filled with a pattern so that the checks below can also show which
        // fields the call leaves alone.
        for (uint32_t k = 0; k < 0xB8; k += 4) write_u32(rdram(), view + k, 0x5A5A5A5A);
        write_u32(rdram(), 0x800CFD60, static_cast<uint32_t>(c.left));
        write_u32(rdram(), 0x800CFD64, static_cast<uint32_t>(c.top));
        write_u32(rdram(), 0x800CFD68, static_cast<uint32_t>(c.right));
        write_u32(rdram(), 0x800CFD6C, static_cast<uint32_t>(c.bottom));
        h.call(board_view_apply);
        // The projection matrix at +0x50 is loaded first, then the perspective scale 0xFFFF, then
        // the modelview matrix at +0x10, and the scissor comes last. The commands hold addresses
        // and not copies, so the matrices must stay in place until the list has been run.
        EXPECT_TRUE(test_support::same_display_list(
            {{0xDA380007, view + 0x50}, {0xDB0E0000, 0xFFFF}, {0xDA380003, view + 0x10}, {c.w0, c.w1}}, take()))
            << c.right << "x" << c.bottom;
        for (uint32_t k = 0; k < 64; k += 4) {
            EXPECT_EQ(read_u32(rdram(), view + 0x10 + k), read_u32(rdram(), identity + k)) << k;
            EXPECT_EQ(read_u32(rdram(), view + 0x50 + k), read_u32(rdram(), identity + k)) << k;
        }
        EXPECT_EQ(read_u16(rdram(), view + 0x90), 0xFFFFu);
        // The perspective scale is a single 16-bit field. The two bytes after it and the origin
        // keep the pattern, so applying a view does not move the board.
        EXPECT_EQ(read_u16(rdram(), view + 0x92), 0x5A5Au);
        EXPECT_EQ(read_u32(rdram(), view + 0xB0), 0x5A5A5A5Au);
    }
    // The two resets the game never calls.
    for (uint32_t k = 0; k < 0xB8; k += 4) write_u32(rdram(), view + k, 0x5A5A5A5A);
    // Each reset is limited to its own matrix. The projection reset also sets the perspective
    // scale, and the modelview reset leaves it alone.
    h.call(board_view_reset_modelview);
    EXPECT_EQ(read_u32(rdram(), view + 0x10), read_u32(rdram(), identity));
    EXPECT_EQ(read_u32(rdram(), view + 0x50), 0x5A5A5A5Au);
    EXPECT_EQ(read_u16(rdram(), view + 0x90), 0x5A5Au);
    h.call(board_view_reset_projection);
    EXPECT_EQ(read_u32(rdram(), view + 0x50), read_u32(rdram(), identity));
    EXPECT_EQ(read_u16(rdram(), view + 0x90), 0xFFFFu);
    // The resets change the view in memory without adding a drawing command.
    EXPECT_TRUE(take().empty());
}

TEST_F(Layout, OriginInWholePixelsAtAnyAlignment) {
    struct Case {
        int16_t x, y, px, py;
    };
    // Quarter pixels become whole pixels by rounding down, also below zero: -6 gives -2 and -1
    // gives -1, where a division would give -1 and 0. 1147 gives 286 and drops the remaining 3.
    for (const Case c : {Case{332, 144, 83, 36}, Case{-6, -1, -2, -1}, Case{1147, 3, 286, 0}}) {
        write_u16(rdram(), view + 0xB0, static_cast<uint16_t>(c.x));
        write_u16(rdram(), view + 0xB2, static_cast<uint16_t>(c.y));
        // The second address is odd, so the result has to be stored in a way that works at any
        // alignment, and it is read back byte by byte.
        for (const uint32_t out : {0x80438000u, 0x80438011u}) {
            write_u32(rdram(), out & ~3u, 0xCCCCCCCC);
            write_u32(rdram(), (out & ~3u) + 4, 0xCCCCCCCC);
            EXPECT_EQ(h.call(board_view_origin, out, view).v0, out);
            EXPECT_EQ(static_cast<int16_t>(read_u8(rdram(), out) << 8 | read_u8(rdram(), out + 1)), c.px) << c.x;
            EXPECT_EQ(static_cast<int16_t>(read_u8(rdram(), out + 2) << 8 | read_u8(rdram(), out + 3)), c.py) << c.y;
            // The result is four bytes long, so the byte after it must keep the fill. The eight
            // filled bytes reach that far for the odd address too.
            EXPECT_EQ(read_u8(rdram(), out + 4), 0xCCu);
        }
    }
}

}  // namespace
