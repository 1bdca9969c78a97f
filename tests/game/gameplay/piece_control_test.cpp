// Piece control: the per-step order (requests, drawn slide and turn, gravity,
// lock delay), requests that wait for the board, the kick order of a turn, the
// hard drop, and the lock with its lock-out.

#include <gtest/gtest.h>

#include "piece_fixture.hpp"

namespace {

using namespace game;
using namespace piece_test;
using portrt::read_u8;

constexpr uint8_t O = 1, T = 2;

TEST_F(Piece, GravityAdvancesTheRowWhenTheDrawnPieceReachesIt) {
    put(T, 4, 5, 0, 64);
    const struct {
        int row, drawn_y;
    } want[] = {{6, 1344}, {6, 1408}, {6, 1472}, {7, 1536}, {7, 1600}};
    for (const auto& w : want) {
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(p().row(), w.row);
        EXPECT_EQ(p().drawn_y(), w.drawn_y);
        EXPECT_EQ(p().lock_delay(), 20);
    }
}

TEST_F(Piece, DrawnPlacementSlidesAndTurnsInFixedSteps) {
    put(O, 4, 18);  // on the floor
    const int16_t tx = p().drawn_pivot_x(), ty = p().drawn_pivot_y();
    p().set_drawn_x(4 * 256 - 200);
    p().set_drawn_pivot_x(static_cast<int16_t>(tx + 100));
    p().set_drawn_pivot_y(static_cast<int16_t>(ty - 30));
    p().set_drawn_angle(0xE000);
    p().set_turn_step(0x1000);
    p().set_turn_count(2);
    const struct {
        int drawn_x, pivot_dx, pivot_dy;
        uint16_t angle;
        uint8_t lock_delay;
    } want[] = {{888, 36, 0, 0xF000, 20}, {952, 0, 0, 0x0000, 20}, {1016, 0, 0, 0x0000, 20}, {1024, 0, 0, 0x0000, 19}};
    for (const auto& w : want) {
        step();
        EXPECT_EQ(p().drawn_x(), w.drawn_x);
        EXPECT_EQ(p().drawn_pivot_x() - tx, w.pivot_dx);
        EXPECT_EQ(p().drawn_pivot_y() - ty, w.pivot_dy);
        EXPECT_EQ(p().drawn_angle(), w.angle);
        EXPECT_EQ(p().lock_delay(), w.lock_delay);
        EXPECT_EQ(p().drawn_y(), 18 * 256);
    }
}

TEST_F(Piece, LocksInThe21stStepAtRestAndNotWhileSliding) {
    for (const int slide : {0, 128}) {
        SCOPED_TRACE(slide);
        fresh_well();
        put(O, 4, 18);
        p().set_drawn_x(static_cast<int16_t>(4 * 256 + slide));
        p().set_result(1);  // cleared by the first step
        sounds.clear();
        const int lock_step = slide == 0 ? 21 : 22;  // two slide steps, the second already at rest
        for (int s = 1; s < lock_step; ++s) ASSERT_EQ(step(), 0) << s;
        EXPECT_EQ(p().lock_delay(), 0);
        EXPECT_EQ(p().state(), piece::falling);
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(p().state(), piece::no_piece);
        // The lock's sound, then the board's landing sound of the placed group.
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_EQ(sounds[0], 2u);
        for (const Cell& c : shape_cells(O, 4, 18, 0)) EXPECT_EQ(kind_at(c.first, c.second), O);
    }
}

TEST_F(Piece, StepsEndWithTheLockAndNoStepsLeaveTheResult) {
    put(O, 4, 18);
    p().set_lock_delay(1);
    EXPECT_EQ(step(5), 1);  // a step to count down, one to lock, none after
    EXPECT_EQ(p().state(), piece::no_piece);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0], 2u);

    put(T, 4, 5);
    p().set_result(2);
    EXPECT_EQ(step(0), 2);
    EXPECT_EQ(p().row(), 5);
    EXPECT_EQ(p().lock_delay(), 20);
}

TEST_F(Piece, ALockWithABlockAboveTheWellLocksOut) {
    const struct {
        const char* what;
        int row;
        uint8_t state, result;
    } cases[] = {{"nub in row -1", 0, piece::locked_out, 2}, {"all in the well", 19, piece::no_piece, 1}};
    for (const auto& c : cases) {
        fresh_well();
        for (int col = 3; col <= 5; ++col) fill(col, 1);
        put(T, 4, c.row);
        p().set_lock_delay(0);
        EXPECT_EQ(step(), c.result) << c.what;
        EXPECT_EQ(p().state(), c.state) << c.what;
        // A placement with a cell off the board writes none of its cells.
        EXPECT_EQ(kind_at(4, c.row), c.row == 0 ? 7 : T) << c.what;
    }
}

TEST_F(Piece, HardDropLandsWithoutLockingAndLeavesTimeToMove) {
    put(T, 4, 2);
    p().set_lock_delay(7);
    h.call(piece_hard_drop, piece_at);
    EXPECT_EQ(p().row(), 19);
    EXPECT_EQ(p().drawn_y(), 19 * 256);
    EXPECT_EQ(p().lock_delay(), 7);
    EXPECT_EQ(p().state(), piece::falling);
    EXPECT_TRUE(sounds.empty());
    p().set_requests(piece::request_left);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(p().column(), 3);
    EXPECT_EQ(p().state(), piece::falling);
    EXPECT_EQ(sounds, std::vector<uint32_t>{1});
}

TEST_F(Piece, HeldMoveAgainstAWallWaitsUntilThePieceFallsPastIt) {
    for (int row = 0; row <= 7; ++row) fill(3, row);
    put(O, 4, 5);
    p().set_requests(piece::request_left);
    for (int s = 0; s < 6; ++s) {
        const int start_row = p().row();
        step();
        if (start_row < 8) {
            EXPECT_EQ(p().column(), 4) << start_row;
            EXPECT_EQ(p().requests(), piece::request_left) << start_row;
        } else {
            // Both rows the drawn piece overlaps are free only here, in the step that reaches row 8.
            EXPECT_EQ(start_row, 8);
            EXPECT_EQ(p().column(), 3);
            EXPECT_EQ(p().requests(), 0);
            EXPECT_EQ(sounds, std::vector<uint32_t>{1});
            return;
        }
    }
    FAIL() << "the move never happened";
}

TEST_F(Piece, TurnsTryFiveKicksInOrder) {
    // In place and one row down collide; one column to the right collides.
    const struct {
        int dir;
        uint8_t rotation;
        int16_t turn_step;
    } cases[] = {{-1, 3, -4096}, {+1, 1, 4096}};
    for (const auto& c : cases) {
        fresh_well();
        fill(4, 11);
        fill(5, 9);
        put(T, 4, 10);
        p().set_requests(piece::request_turn_plus | piece::request_turn_minus | piece::request_left);
        sounds.clear();
        h.call(piece_rotate, piece_at, c.dir);
        // dir -1: third try (-1, 0), though the fifth (0, -1) fits too; dir +1: fourth try (-1, 0).
        EXPECT_EQ(p().column(), 3) << c.dir;
        EXPECT_EQ(p().row(), 10) << c.dir;
        EXPECT_EQ(p().rotation(), c.rotation) << c.dir;
        EXPECT_EQ(p().turn_step(), c.turn_step) << c.dir;
        EXPECT_EQ(p().turn_count(), 4) << c.dir;
        EXPECT_EQ(p().requests(), piece::request_left) << c.dir;
        EXPECT_EQ(sounds, std::vector<uint32_t>{0}) << c.dir;
    }
    // The fifth try, one row up, when the first four collide.
    fresh_well();
    for (const Cell& b : {Cell{4, 11}, Cell{5, 9}, Cell{2, 10}}) fill(b.first, b.second);
    put(T, 4, 10);
    h.call(piece_rotate, piece_at, -1);
    EXPECT_EQ(piece_cells(), shape_cells(T, 4, 9, 3));
}

// With the turn in place and one row down blocked and both sideways kicks
// free, the turn's own direction is tried first: left for -1, right for +1.
TEST_F(Piece, TurnsKickTowardsTheirOwnDirectionWhenBothSidesFit) {
    const struct {
        int dir;
        uint8_t rotation;
        int column;
    } cases[] = {{-1, 3, 3}, {+1, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        fresh_well();
        fill(4, 11);  // under the pivot: in both turned shapes in place and one row down, in neither kick
        put(T, 4, 10);
        ASSERT_EQ(shape_cells(T, 3, 10, c.rotation).count({4, 11}) + shape_cells(T, 5, 10, c.rotation).count({4, 11}), 0u);
        h.call(piece_rotate, piece_at, c.dir);
        EXPECT_EQ(p().column(), c.column);
        EXPECT_EQ(p().row(), 10);
        EXPECT_EQ(p().rotation(), c.rotation);
        EXPECT_EQ(piece_cells(), shape_cells(T, c.column, 10, c.rotation));
    }
}

TEST_F(Piece, TurnRequestsWaitForTheAnimationAndForRoom) {
    put(T, 4, 10);
    p().set_turn_count(2);
    p().set_requests(piece::request_turn_plus);
    h.call(piece_apply_inputs, piece_at);
    EXPECT_EQ(p().rotation(), 0);
    EXPECT_EQ(p().requests(), piece::request_turn_plus);
    // Boxed in: nothing fits, the request stays and no sound plays.
    fresh_well();
    for (int col = 2; col <= 6; ++col)
        for (int row = 8; row <= 12; ++row)
            if (!shape_cells(T, 4, 10, 0).count({col, row})) fill(col, row);
    put(T, 4, 10);
    p().set_requests(piece::request_turn_minus);
    h.call(piece_apply_inputs, piece_at);
    EXPECT_EQ(p().rotation(), 0);
    EXPECT_EQ(p().requests(), piece::request_turn_minus);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Piece, RequestsAreReadAfreshInOrder) {
    put(T, 4, 10);
    p().set_requests(piece::request_left | piece::request_right | piece::request_turn_plus | piece::request_turn_minus);
    h.call(piece_apply_inputs, piece_at);
    // Left then right cancel out; the +1 turn clears both turn bits, so -1 never runs.
    EXPECT_EQ(p().column(), 4);
    EXPECT_EQ(p().rotation(), 1);
    EXPECT_EQ(p().turn_step(), 4096);
    EXPECT_EQ(p().requests(), 0);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{1, 1, 0}));
}

}  // namespace
