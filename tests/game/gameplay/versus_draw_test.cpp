// What versus play draws, word for word: the bars and indicators of three-
// and four-player games under each rule, nothing but rule 1's frame with two
// players, the pulsing frame and tint, and the reports on a bad rule or
// player count. The mark drawer and the 2D bracket are fakes that leave one
// marker command each, so the list shows where they were called and how.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/display_list.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "support/display_list.hpp"
#include "versus_fixture.hpp"

namespace {

using namespace versus_test;
using test_support::DlCommand;
using test_support::DlCommands;
using test_support::GameDataPlanter;

// Compares two command lists: the one the game appends when versus_draw runs on a planted match,
// and one put together here from small builders. A test places the boards, calls start to set up
// the record and join the players, then builds the expected list and draws. The order of the
// commands counts as much as their words. Under rule 1 a draw also moves the match state on, so a
// second draw does not simply repeat the first.
constexpr uint32_t dl_buffer = 0x80300000;
// The top byte keeps the markers apart: a mark packs x and y into the 24 bits below 0x01, so no
// position can turn it into a begin or end marker.
constexpr uint32_t mark_marker = 0x01000000, begin_marker = 0xEE000001, end_marker = 0xEE000002;

void fake_image_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    EXPECT_EQ(portrt::arg_u32(ctx, 0), game::frame_state::frame_dl_write_ptr);
    EXPECT_EQ(portrt::arg_u32(ctx, 1), read_u32(rdram, game::versus::image));
    EXPECT_EQ(portrt::arg_u32(ctx, 2), 0u);
    // The first four arguments arrive in registers and the rest on the stack, so x and y are read
    // in different ways.
    const uint32_t x = portrt::arg_u32(ctx, 3), y = portrt::stack_arg_u32(rdram, ctx, 4);
    const uint32_t rgba = portrt::stack_arg_u32(rdram, ctx, 5) << 24 | portrt::stack_arg_u32(rdram, ctx, 6) << 16 |
                          portrt::stack_arg_u32(rdram, ctx, 7) << 8 | portrt::stack_arg_u32(rdram, ctx, 8);
    // Appending through the pointer the game passed in puts the marker at the very place of the
    // call. The 12-bit masks stop a negative coordinate spilling into its neighbour: -1 becomes
    // 0xFFF.
    game::DisplayListWriter(rdram, portrt::arg_u32(ctx, 0)).append(mark_marker | (x & 0xFFF) << 12 | (y & 0xFFF), rgba);
}
void fake_begin(uint8_t* rdram, portrt::RegisterContext* ctx) {
    game::DisplayListWriter(rdram, portrt::arg_u32(ctx, 0)).append(begin_marker, 0);
}
void fake_end(uint8_t* rdram, portrt::RegisterContext* ctx) {
    game::DisplayListWriter(rdram, portrt::arg_u32(ctx, 0)).append(end_marker, 0);
}

// The commands as the drawing is specified.
const DlCommand sync{0xE7000000, 0};
// Four commands long, so in a list that opens with it the first colour is at index 4 and the first
// rectangle at index 5; two tests below index by that.
void prologue(DlCommands& l) {
    l.insert(l.end(), {sync, {0xE3000A01, 0}, {0xE200001C, 0x00504240}, {0xFCFFFFFF, 0xFFFDF6FB}});
}
DlCommand prim(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return {0xFA000000, (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | (a & 0xFF)};
}
// Coordinates are whole pixels cut to 10 bits, placed above two fraction bits that stay zero. The
// lower right corner goes in the first word and the upper left in the second.
DlCommand rect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    const auto b = [](int32_t v, int s) { return (static_cast<uint32_t>(v) & 0x3FF) << s; };
    return {0xF6000000 | b(lrx, 14) | b(lry, 2), b(ulx, 14) | b(uly, 2)};
}
void mark(DlCommands& l, int32_t x, int32_t y, const uint8_t* rgb) {
    l.push_back(sync);
    l.push_back({mark_marker | (static_cast<uint32_t>(x) & 0xFFF) << 12 | (static_cast<uint32_t>(y) & 0xFFF),
                 uint32_t{rgb[0]} << 24 | uint32_t{rgb[1]} << 16 | uint32_t{rgb[2]} << 8 | 255});
}

constexpr int32_t indicator_x[4] = {61, 145, 230, 314};

class VersusDraw : public Versus {
protected:
    VersusDraw() {
        patches.add(game::image_draw, fake_image_draw);
        patches.add(game::sprite_mode_begin, fake_begin);
        patches.add(game::sprite_mode_end, fake_end);
    }
    // Boards at these pixel x positions, kept in quarter pixels (with a
    // remainder the shift drops).
    void boards(std::vector<int32_t> xs) {
        for (uint32_t h = 0; h < xs.size(); ++h) {
            // In this loop h is the board's index and hides the harness of the same name that the
            // other methods call through.
            const uint32_t record = 0x80600000 + 0x7000 * h;
            write_u32(rdram(), game::versus::players + 4 * h, record);
            // For x 20 this stores 83, and 83 >> 2 is 20 again; rounding instead of shifting would
            // give 21.
            write_u16(rdram(), record + 0x6800, static_cast<uint16_t>(xs[h] * 4 + 3));
        }
        board_x = xs;
    }
    DlCommands draw() {
        // The capture has to exist before the call, because the drawing appends through the
        // frame's write pointer.
        test_support::DisplayListCapture capture(rdram(), game::frame_state::frame_dl_write_ptr, dl_buffer);
        h.call(game::versus_draw);
        return capture.take();
    }
    // Needs boards() first, since the rectangles come from board_x. A board at x 20 gets a bar
    // from 20 to 100, two lines high.
    void bars(DlCommands& l, uint32_t players) {
        prologue(l);
        for (uint32_t p = 0; p < players; ++p) {
            const uint8_t* c = GameDataPlanter::versus_player_colours[p];
            l.push_back(prim(c[0], c[1], c[2], 128));
            l.push_back(rect(board_x[p], 228, board_x[p] + 80, 230));
        }
        l.push_back(sync);
    }
    // Indicator i: the closed slots' marks, then the target mark if shown.
    void indicator(DlCommands& l, uint32_t i, std::vector<uint32_t> closed, int target) {
        // Slots are expected in the order given, so callers list them ascending. A target of -1
        // stands for no target mark.
        for (uint32_t s : closed)
            mark(l, indicator_x[i] + GameDataPlanter::versus_slot_offsets[s][0],
                 267 + GameDataPlanter::versus_slot_offsets[s][1], GameDataPlanter::versus_closed_colour);
        if (target >= 0)
            mark(l, indicator_x[i] + GameDataPlanter::versus_slot_offsets[target][0],
                 267 + GameDataPlanter::versus_slot_offsets[target][1], GameDataPlanter::versus_player_colours[target]);
    }
    // Takes the sine from the game's own routine, so the tests check the centre of 160 and the
    // scaling by 512, not the sine itself.
    int16_t alpha_at(uint16_t angle) { return static_cast<int16_t>(160 + (game::sin_fixed_value(rdram(), angle) >> 9)); }
    std::vector<int32_t> board_x;
};

TEST_F(VersusDraw, RuleZeroFourPlayersClosedMarksNoTargetsAndBars) {
    boards({20, 110, 200, 290});
    start(4, 0);
    DlCommands expected;
    bars(expected, 4);
    expected.push_back({begin_marker, 0});
    for (uint32_t i = 0; i < 4; ++i) indicator(expected, i, {0, 1, 2, 3}, -1);
    expected.push_back({end_marker, 0});
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));
}

TEST_F(VersusDraw, RuleTwoFourPlayersOwnSlotClosedMarkOnTheTargetAndAfterAKnockOut) {
    boards({20, 110, 200, 290});
    start(4, 2);
    DlCommands expected;
    bars(expected, 4);
    expected.push_back({begin_marker, 0});
    // Joining under rule 2 aims each player at the next one, with player 3 wrapping round to 0.
    for (uint32_t i = 0; i < 4; ++i) indicator(expected, i, {i}, static_cast<int>((i + 1) % 4));
    expected.push_back({end_marker, 0});
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));

    h.call(game::versus_knock_out, V, 2u);
    expected.clear();
    // The knocked-out player keeps a bar, so there are still four.
    bars(expected, 4);
    expected.push_back({begin_marker, 0});
    indicator(expected, 0, {0, 2}, 1);
    // Player 1 was aiming at player 2 and has moved on to 3; the targets of players 0 and 3 were
    // not affected.
    indicator(expected, 1, {1, 2}, 3);
    indicator(expected, 2, {0, 1, 2, 3}, -1);
    indicator(expected, 3, {2, 3}, 0);
    expected.push_back({end_marker, 0});
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));
}

TEST_F(VersusDraw, TwoPlayersDrawNothingButRuleOnesFrame) {
    for (uint8_t rule : {0, 2}) {
        boards({50, 250});
        start(2, rule);
        EXPECT_TRUE(draw().empty()) << "rule " << int{rule};
        // Frees this round's record before the next start builds another.
        h.call(game::versus_teardown, V);
    }
    boards({50, 250});
    start(2, 1);
    // The common target is drawn at random in set-up, so the expected frame follows whichever
    // board was picked.
    const uint32_t x = static_cast<uint32_t>(board_x[read_u8(rdram(), V + 0x30)]);
    const int32_t xi = static_cast<int32_t>(x);
    DlCommands expected;
    prologue(expected);
    expected.push_back(prim(255, 0, 0, static_cast<uint32_t>(alpha_at(0))));
    // With two players the frame is 100 wide and has a bottom strip; the three-player frame below
    // is 80 wide with sides alone.
    expected.insert(expected.end(), {rect(xi, 243, xi + 100, 245), rect(xi - 3, 43, xi, 246),
                                     rect(xi + 100, 43, xi + 103, 246), sync});
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));
}

TEST_F(VersusDraw, ThreePlayersCloseSlotThreeAndRuleOneTintsTheTarget) {
    // Player 0's board at x 1: the frame's left edge at -2 is cut to 10 bits.
    boards({1, 110, 200});
    write_u8(rdram(), V + 0x30, 0);
    start(3, 1);
    write_u8(rdram(), V + 0x30, 0);
    // Joining gave the players the randomly picked target, so each must be moved to player 0 to
    // match the byte written above.
    for (uint32_t p = 0; p < 3; ++p) h.call(game::versus_set_target, p, 0u);
    EXPECT_EQ(read_u8(rdram(), V + 0x0C), 4);
    DlCommands expected;
    prologue(expected);
    expected.push_back(prim(255, 0, 0, static_cast<uint32_t>(alpha_at(0))));
    expected.insert(expected.end(), {rect(-2, 68, 1, 231), rect(81, 68, 84, 231), sync, prim(255, 255, 255, 32),
                                     rect(1, 68, 81, 228), sync});
    bars(expected, 3);
    expected.push_back({begin_marker, 0});
    // Under rule 1 a player's own slot stays open, so player 0 is shown aiming at itself.
    for (uint32_t i = 0; i < 3; ++i) indicator(expected, i, {3}, 0);
    indicator(expected, 3, {0, 1, 2, 3}, -1);
    expected.push_back({end_marker, 0});
    // These two checks are on the expected list itself, to prove that the builders cut -2 to
    // 0x3FE.
    EXPECT_EQ(expected[4].w1 >> 24, 0xFFu);
    EXPECT_EQ(expected[5].w1, (0x3FEu << 14) | (68u << 2));
    EXPECT_TRUE(test_support::same_display_list(expected, draw()));
}

TEST_F(VersusDraw, FrameAlphaPulsesOverThirtyTwoFrames) {
    boards({50, 250});
    start(2, 1);
    std::vector<int16_t> alphas, expected;
    // The angle grows by 0x800 a draw and wraps at 16 bits after 32 draws, so frame 32 matches
    // frame 0. Frame 8 is at 0x4000, the peak, and frame 24 at 0xC000, the trough.
    for (uint32_t frame = 0; frame < 33; ++frame) {
        EXPECT_EQ(read_u16(rdram(), V + 0x42), static_cast<uint16_t>(0x800 * frame));
        draw();
        alphas.push_back(read_s16(rdram(), V + 0x30 + 8));
        expected.push_back(alpha_at(static_cast<uint16_t>(0x800 * frame)));
    }
    EXPECT_EQ(alphas, expected);
    EXPECT_EQ(alphas[32], alphas[0]);
    EXPECT_GT(alphas[8], alphas[0]);
    EXPECT_LT(alphas[24], alphas[0]);
}

TEST_F(VersusDraw, PickRequestIsServedBeforeTheFrameIsDrawn) {
    boards({50, 250});
    start(2, 1);
    const uint8_t before = read_u8(rdram(), V + 0x30);
    write_u8(rdram(), V + 0x31, 1);
    const DlCommands list = draw();
    const uint8_t after = read_u8(rdram(), V + 0x30);
    // With two players a pick can only land on the other one, so no scripted draw is needed.
    EXPECT_EQ(after, 1 - before);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 0);
    ASSERT_GE(list.size(), 6u);
    EXPECT_EQ(list[5], rect(board_x[after], 243, board_x[after] + 100, 245));
}

TEST_F(VersusDraw, BadRuleOrPlayerCountIsReported) {
    boards({50, 250});
    start(2, 2);
    // The rule is spoiled after a valid start, so that set-up does not report it first. The
    // recording fakes return, which lets the test carry on, and their lists keep growing until the
    // next fixture.
    write_u8(rdram(), V + 5, 3);
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(fatal_messages, (std::vector<uint32_t>{0x800DDA38}));
    write_u8(rdram(), game::versus::player_count, 5);
    h.call(game::rotation_update_draw, V + 0x30);
    EXPECT_EQ(fatal_messages, (std::vector<uint32_t>{0x800DDA38, 0x800DDAF0}));
    write_u8(rdram(), game::versus::player_count, 0);
    h.call(game::indicator_set_create, V + 8);
    EXPECT_EQ(asserted_lines, (std::vector<uint32_t>{407}));
}

}  // namespace
