// The line tracker: reset and marks at their offsets, the scan of dirty rows
// above the last scanned row, the points, garbage, effect codes and
// combination sounds of a clear in the game's order, the wait for the row
// effects, and the rows above dropping once a clear is over.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "game/boot.hpp"
#include "rules_fixture.hpp"

namespace {

using namespace rules_test;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;
namespace lcc = game::line_clear_calls;
using game::LineTracker;

std::vector<uint32_t> asserts;
void record_assert(uint8_t*, portrt::RegisterContext* ctx) {
    asserts.insert(asserts.end(), {portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}
// Row effects that finish after a scripted number of steps per row (0: at once).
std::map<uint32_t, int> steps_left;
void scripted_effect_step(uint8_t*, portrt::RegisterContext* ctx) {
    int& left = steps_left[portrt::arg_u32(ctx, 0)];
    portrt::set_result(ctx, left > 0 ? (--left, 0u) : 1u);
}

class Lines : public Rules {
protected:
    Lines() {
        patches.add(game::assert_report, record_assert);
        asserts.clear();
        steps_left.clear();
    }
    LineTracker t() { return {rdram(), tracker}; }
    void fill_row(int32_t r, uint8_t k = 3) {
        for (int32_t c = 0; c < 10; ++c) h.call(game::board_cell_put, c, r, k);
    }
    // Makes the cells of a 4 x 4 area from (column, row) belong to square i of the type.
    void square_at(uint32_t i, int32_t column, int32_t row, uint8_t type) {
        portrt::write_u8(rdram(), square_set + 4 + 18 * i, type);
        for (int32_t r = row; r < row + 4; ++r)
            for (int32_t c = column; c < column + 4; ++c) view(c, r).set_square(static_cast<uint8_t>(i));
    }
    uint8_t step() {
        h.call(game::line_tracker_step);
        return t().result();
    }
    // Marks every row dirty and runs the tracker until it reports; returns the results seen.
    std::vector<uint8_t> run_clear() {
        h.call(game::line_tracker_mark_all_rows);
        t().set_state(LineTracker::scan);
        std::vector<uint8_t> results;
        for (int k = 0; k < 20 && (results.empty() || results.back() == 0); ++k) results.push_back(step());
        h.call(game::player_stats_update, stats, 1u);
        return results;
    }
    void log_starts() {
        log_calls_to<lcc::row_effect_start, 3>();
        log_calls_to<lcc::versus_attack, 1>();
        log_calls_to<lcc::versus_note_line_clear, 1>();
    }
    std::vector<Call> starts() { return calls_to(lcc::row_effect_start); }
    std::vector<uint32_t> attacks() {
        std::vector<uint32_t> out;
        for (const Call& c : calls_to(lcc::versus_attack)) out.push_back(c.a0);
        return out;
    }
    Call start(int32_t row, uint32_t code) {
        return {lcc::row_effect_start, tracker + 0x2C + 48 * static_cast<uint32_t>(row), static_cast<uint32_t>(row),
                code, 0};
    }
};

TEST_F(Lines, ResetAndMarksWriteTheTrackerAtItsOffsets) {
    for (uint32_t k = 0; k < 1016; k += 4) write_u32(rdram(), tracker + k, 0xA5A5A5A5);
    h.call(game::line_tracker_reset);
    EXPECT_EQ(read_u8(rdram(), tracker + 0), 0);
    EXPECT_EQ(read_u8(rdram(), tracker + 1), 0);
    EXPECT_EQ(read_u8(rdram(), tracker + 0x3F4), 19);
    EXPECT_EQ(read_u32(rdram(), tracker + 0x3EC), 0u);
    EXPECT_EQ(read_u32(rdram(), tracker + 0x3F0), 0u);
    for (uint32_t r = 0; r < 20; ++r) {
        EXPECT_EQ(read_u8(rdram(), tracker + 3 + 2 * r), 0) << r;
        EXPECT_EQ(read_u8(rdram(), tracker + 4 + 2 * r), 0xA5) << r;  // full flags are the scan's
    }
    // The piece's four stored cells (pairs at +21) mark their rows.
    const int8_t cells[8] = {4, 17, 5, 17, 5, 18, 6, 2};
    for (uint32_t i = 0; i < 8; ++i) write_u8(rdram(), board_test::piece + 21 + i, static_cast<uint8_t>(cells[i]));
    h.call(game::line_tracker_mark_piece_rows);
    for (uint32_t r = 0; r < 20; ++r)
        EXPECT_EQ(read_u8(rdram(), tracker + 3 + 2 * r), r == 17 || r == 18 || r == 2 ? 1 : 0) << r;
    // Rows off the board mark nothing: no byte before the flags or after them changes.
    const int8_t off_board[8] = {0, -1, 1, -100, 2, 20, 3, 100};
    for (uint32_t i = 0; i < 8; ++i) write_u8(rdram(), board_test::piece + 21 + i, static_cast<uint8_t>(off_board[i]));
    write_u8(rdram(), tracker + 3 - 200, 0x44);  // where row -100 would mark, before the tracker
    const uint32_t head = read_u32(rdram(), tracker), unused = read_u8(rdram(), tracker + 0x2B);
    const uint32_t row_100 = read_u8(rdram(), tracker + 3 + 200);
    h.call(game::line_tracker_mark_piece_rows);
    EXPECT_EQ(read_u32(rdram(), tracker), head);
    EXPECT_EQ(read_u8(rdram(), tracker + 0x2B), unused);
    EXPECT_EQ(read_u8(rdram(), tracker + 3 + 200), row_100);
    EXPECT_EQ(read_u8(rdram(), tracker + 3 - 200), 0x44);
    h.call(game::line_tracker_mark_all_rows);
    for (uint32_t r = 0; r < 20; ++r) EXPECT_EQ(read_u8(rdram(), tracker + 3 + 2 * r), 1) << r;

    h.call(game::line_tracker_set_last_row, 5u);
    EXPECT_EQ(read_u8(rdram(), tracker + 0x3F4), 5);
    EXPECT_TRUE(asserts.empty());
    h.call(game::line_tracker_set_last_row, 20u);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{0x800DD640, 0x800DD65C, 297}));
}

TEST_F(Lines, ScanFindsOnlyDirtyFullRowsUpToTheLastScannedRow) {
    fill_row(17);
    fill_row(12, 6);  // handicap blocks fill a row too
    for (int32_t c = 0; c < 9; ++c) h.call(game::board_cell_put, c, 8, 2u);
    EXPECT_EQ(h.call(game::board_row_is_full, 0xDEADu, 17).v0, 1u);
    EXPECT_EQ(h.call(game::board_row_is_full, 0u, 12).v0, 1u);
    EXPECT_EQ(h.call(game::board_row_is_full, 0u, 8).v0, 0u);

    // No dirty row: no full row, the total stays.
    t().set_state(LineTracker::scan);
    EXPECT_EQ(step(), LineTracker::no_full_row);
    EXPECT_EQ(t().state(), LineTracker::scan);
    EXPECT_EQ(t().total_lines(), 0u);

    // Below the last scanned row a full row is never found and stays dirty.
    h.call(game::line_tracker_set_last_row, 15u);
    h.call(game::line_tracker_mark_all_rows);
    EXPECT_EQ(step(), LineTracker::busy);
    EXPECT_EQ(t().state(), LineTracker::start_clears);
    EXPECT_EQ(t().rows_found(), 1u);
    EXPECT_EQ(t().total_lines(), 1u);
    for (int32_t r = 0; r < 20; ++r) {
        EXPECT_EQ(read_u8(rdram(), tracker + 4 + 2 * static_cast<uint32_t>(r)), r == 12 ? 1 : 0) << r;
        EXPECT_EQ(read_u8(rdram(), tracker + 3 + 2 * static_cast<uint32_t>(r)), r > 15 ? 1 : 0) << r;
    }

    // A state the tracker does not know: busy, nothing else.
    t().set_state(9);
    EXPECT_EQ(step(), LineTracker::busy);
    EXPECT_EQ(t().state(), 9);
}

TEST_F(Lines, FourRowsWithKindFiveScoreTheBonusAndSendFourLines) {
    log_starts();
    for (int32_t r = 16; r < 20; ++r) fill_row(r);
    write_u8(rdram(), board_test::piece + 19, 5);
    write_u8(rdram(), 0x8011EF21, 2);
    EXPECT_EQ(run_clear(), (std::vector<uint8_t>{0, 2}));  // clear and effects in the second frame
    EXPECT_EQ(score_value(), 5u);
    EXPECT_EQ(t().total_lines(), 4u);
    EXPECT_EQ(t().rows_found(), 4u);
    EXPECT_EQ(t().state(), LineTracker::idle);
    EXPECT_EQ(attacks(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(starts(), (std::vector<Call>{start(16, 4), start(17, 4), start(18, 4), start(19, 4)}));
    EXPECT_EQ(calls_to(lcc::versus_note_line_clear),
              (std::vector<Call>{{lcc::versus_note_line_clear, 2, 0, 0, 0}}));
    EXPECT_TRUE(effects.empty());
}

TEST_F(Lines, PointsGarbageAndEffectCodesOfEachClear) {
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        uint8_t piece_kind;
        std::vector<std::pair<int32_t, uint8_t>> squares;  // corner row (columns 0-3 and 4-7 by turns), type
        uint32_t points;
        std::vector<uint32_t> attacks;
        std::vector<uint32_t> codes;  // by cleared row, top down
        std::vector<uint32_t> sounds;
    };
    const Case cases[] = {
        {"one row", {19}, 0, {}, 1, {}, {1}, {}},
        {"two rows", {18, 19}, 0, {}, 2, {1}, {1, 1}, {}},
        {"three rows", {17, 18, 19}, 5, {}, 3, {2}, {1, 1, 1}, {}},
        {"four rows, kind 4", {16, 17, 18, 19}, 4, {}, 4, {4}, {1, 1, 1, 1}, {}},
        {"two rows, one through a one-kind square", {18, 19}, 0, {{15, 2}}, 12, {1, 1}, {3, 1}, {15}},
        {"one row through a mixed and a one-kind square", {19}, 0, {{16, 1}, {16, 2}}, 16, {1}, {3}, {15}},
        {"two rows through one mixed square", {18, 19}, 0, {{16, 1}}, 12, {1, 1, 1}, {2, 2}, {15, 17}},
        {"three rows with squares", {17, 18, 19}, 0, {{16, 1}}, 18, {2, 1, 1, 1}, {2, 2, 2}, {15, 17, 19}},
        {"four rows with squares, kind 5", {16, 17, 18, 19}, 5, {{16, 2}}, 45, {4, 1, 1, 1, 1}, {3, 3, 3, 3},
         {15, 17, 18, 19}},
        {"five rows with squares: no sound", {15, 16, 17, 18, 19}, 0, {{12, 1}, {16, 1}}, 30, {5, 1, 1, 1, 1, 1},
         {2, 2, 2, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_well();
        h.call(game::square_set_reset, square_set);
        h.call(game::line_tracker_reset);
        h.call(game::score_reset, score);
        log_starts();
        calls.clear();
        effects.clear();
        for (int32_t r : c.rows) fill_row(r);
        for (std::size_t i = 0; i < c.squares.size(); ++i)
            square_at(static_cast<uint32_t>(i), 4 * static_cast<int32_t>(i % 2), c.squares[i].first,
                      c.squares[i].second);
        write_u8(rdram(), board_test::piece + 19, c.piece_kind);
        EXPECT_EQ(run_clear().back(), LineTracker::rows_cleared);
        EXPECT_EQ(score_value(), c.points);
        EXPECT_EQ(attacks(), c.attacks);
        std::vector<Call> expected;
        for (std::size_t i = 0; i < c.rows.size(); ++i) expected.push_back(start(c.rows[i], c.codes[i]));
        EXPECT_EQ(starts(), expected);
        EXPECT_EQ(effects, c.sounds);
        EXPECT_EQ(read_u8(rdram(), 0x800D0540), 0);
    }
}

TEST_F(Lines, RowCountSquaresCountsEachSquareOfTheTypeOnce) {
    square_at(0, 0, 16, 1);
    square_at(1, 4, 16, 1);
    square_at(2, 6, 14, 2);  // takes columns 6-9 of rows 14-17, over square 1's columns 6 and 7
    view(9, 19).set_square(200);  // outside the set: ignored
    EXPECT_EQ(h.call(game::row_count_squares, 17, 1u).v0, 2u);
    EXPECT_EQ(h.call(game::row_count_squares, 17, 2u).v0, 1u);
    EXPECT_EQ(h.call(game::row_count_squares, 19, 1u).v0, 2u);
    EXPECT_EQ(h.call(game::row_count_squares, 19, 2u).v0, 0u);
    EXPECT_EQ(h.call(game::row_count_squares, 3, 1u).v0, 0u);
    // The marks are the count's: square 0 and 1 hold them after the last count of type 1.
    h.call(game::row_count_squares, 18, 1u);
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 3), 1);
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 + 3), 1);
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 36 + 3), 0);
    EXPECT_EQ(h.call(game::square_marks_count).v0, 2u);
}

TEST_F(Lines, ResultTwoComesInTheFrameTheLastRowEffectFinishes) {
    replace_at(lcc::row_effect_step, scripted_effect_step);
    for (int32_t r = 18; r < 20; ++r) fill_row(r);
    steps_left[tracker + 0x2C + 48 * 19] = 3;
    steps_left[tracker + 0x2C + 48 * 18] = 1;
    EXPECT_EQ(run_clear(), (std::vector<uint8_t>{0, 0, 0, 0, 2}));
    EXPECT_EQ(t().state(), LineTracker::idle);
}

TEST_F(Lines, ClearedRowsLeaveTheBoardAndTheRowsAboveDrop) {
    fill_row(19, 1);
    fill_row(17, 2);
    h.call(game::board_cell_put, 3, 18, 4u);
    h.call(game::board_cell_put, 8, 16, 5u);
    EXPECT_EQ(run_clear(), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(score_value(), 2u);
    for (int32_t c = 0; c < 10; ++c) {
        EXPECT_EQ(kind(c, 19), c == 3 ? 4 : 7) << c;
        EXPECT_EQ(kind(c, 18), c == 8 ? 5 : 7) << c;
        EXPECT_EQ(kind(c, 17), 7) << c;
    }
    // The moved blocks know where they are.
    EXPECT_EQ(view(3, 19).column(), 3);
    EXPECT_EQ(view(3, 19).row(), 19);
}

}  // namespace
