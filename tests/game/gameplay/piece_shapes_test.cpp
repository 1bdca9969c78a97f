// Piece shapes, rotation and collision: block cells by the rotation table, the
// fit test against walls, floor and blocks, the tentative move undone exactly,
// the locked cells placed through a stack record, and the cell measures.

#include <gtest/gtest.h>

#include "piece_fixture.hpp"

namespace {

using namespace game;
using namespace piece_test;
using portrt::read_s16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u8;

constexpr uint8_t I = 0, T = 2;

TEST_F(Piece, BlockCellsFollowTheRotationTable) {
    // One case worked by hand: the T turned once stands upright with its nub right.
    put(T, 4, 8, 1);
    // The four cells are the column through the pivot cell (4, 8), rows 7 to 9, plus the nub at
    // (5, 8). This fixed answer does not lean on shape_cells, so an error shared by that helper
    // and the code under test would still show here for the T.
    EXPECT_EQ(piece_cells(), (Cells{{4, 7}, {4, 8}, {4, 9}, {5, 8}}));
    for (uint8_t kind = 0; kind < 7; ++kind)
        for (uint8_t r = 0; r < 4; ++r) {
            put(kind, 4, 8, r);
            EXPECT_EQ(piece_cells(), shape_cells(kind, 4, 8, r)) << int(kind) << " r" << int(r);
        }
    // Negative cells come out as signed bytes.
    put(T, 0, 0, 0);
    // The frame lends eight bytes of guest stack for the cell that piece_block_cell writes: the
    // column byte first, then the row byte. Block 0 of the unturned T lies one column left of the
    // pivot cell, so at column 0 it is -1, read back as 0xFF. Block 3, the nub, lies one row up
    // and gives the same byte for its row.
    GuestFrame frame(h.ctx(), 8);
    h.call(piece_block_cell, 0u, frame.addr(0));
    EXPECT_EQ(read_u8(rdram(), frame.addr(0)), 0xFF);
    EXPECT_EQ(read_u8(rdram(), frame.addr(0) + 1), 0);
    h.call(piece_block_cell, 3u, frame.addr(0));
    EXPECT_EQ(read_u8(rdram(), frame.addr(0)), 0);
    EXPECT_EQ(read_u8(rdram(), frame.addr(0) + 1), 0xFF);
}

TEST_F(Piece, FitsAboveTheWellButNotInTheWallsFloorOrBlocks) {
    // Rows above 0 are allowed, while columns outside 0 to 9 and rows past 19 are not, even when
    // some blocks are still inside. The upright bar in rotation 1 reaches two rows above its pivot
    // row and one below, so at row 0 it covers rows -2 to 1 and fits, and at row 19 it reaches row
    // 20 and does not.
    const struct {
        const char* what;
        uint8_t kind;
        int column, row;
        uint8_t rotation;
        std::vector<Cell> blocks;
        uint32_t fits;
    } cases[] = {
        {"open board", T, 4, 10, 0, {}, 1},
        {"a block above row 0", T, 4, 0, 0, {}, 1},
        {"two blocks above row 0", I, 4, 0, 1, {}, 1},
        {"column -1", T, 0, 5, 0, {}, 0},
        {"column -1, upright bar", I, -1, 5, 1, {}, 0},
        {"column 10", T, 9, 5, 0, {}, 0},
        {"row 19 is the last", I, 4, 19, 0, {}, 1},
        {"row 20", I, 4, 19, 1, {}, 0},
        {"row 20 with the nub above", T, 4, 20, 0, {}, 0},
        {"a block on a cell", T, 4, 10, 0, {{5, 10}}, 0},
        {"a block beside", T, 4, 10, 0, {{5, 11}, {3, 9}}, 1},
    };
    for (const auto& c : cases) {
        fresh_well();
        for (const Cell& b : c.blocks) fill(b.first, b.second);
        put(c.kind, c.column, c.row, c.rotation);
        EXPECT_EQ(h.call(piece_fits, piece_at).v0, c.fits) << c.what;
    }
}

TEST_F(Piece, TentativeMovesAreUndoneExactly) {
    // The bar's pivot differs in every rotation, so a missed refresh shows.
    const auto placement = [&] {
        // These bytes run from the rotation at 0x0A to the kind at 0x13, with the turn state,
        // pivot cell, column and row between them, so a partly undone move shows whichever field
        // it left behind.
        std::vector<uint8_t> bytes;
        for (uint32_t off = 0x0A; off <= 0x13; ++off) bytes.push_back(read_u8(rdram(), piece_at + off));
        return bytes;
    };
    // The flat bar at (4, 10) covers columns 3 to 6. A step right reaches the block at (7, 10),
    // while a step left and down covers columns 2 to 5 of row 11 and just clears the block at (6,
    // 11).
    fill(7, 10);
    fill(6, 11);
    const struct {
        int dx, dy, dr;
        uint32_t fits;
    } moves[] = {{0, 0, -1, 1}, {0, 0, 1, 1}, {1, 0, 0, 0}, {-1, 1, 0, 1}, {0, 0, 2, 0}, {-5, 0, -1, 0}};
    for (const auto& m : moves) {
        put(I, 4, 10, 0);
        const std::vector<uint8_t> before = placement();
        // The query must restore the placement whether or not the move fits. The try that follows
        // restores it only on failure, and it has to start from the same placement to give the
        // same answer.
        EXPECT_EQ(h.call(piece_can_move, piece_at, m.dx, m.dy, m.dr).v0, m.fits) << m.dx << m.dy << m.dr;
        EXPECT_EQ(placement(), before) << m.dx << m.dy << m.dr;
        EXPECT_EQ(h.call(piece_try_move, piece_at, m.dx, m.dy, m.dr).v0, m.fits);
        if (m.fits == 0) {
            EXPECT_EQ(placement(), before) << m.dx << m.dy << m.dr;
        }
    }
    // Rotation -1 from 0 is 3, with rotation 3's pivot already in place.
    put(I, 4, 10, 0);
    ASSERT_EQ(h.call(piece_try_move, piece_at, 0, 0, -1).v0, 1u);
    EXPECT_EQ(p().rotation(), 3);
    EXPECT_EQ(p().pivot_column(), 1);
    EXPECT_EQ(p().pivot_row(), 2);
    EXPECT_EQ(piece_cells(), shape_cells(I, 4, 10, 3));
    // Rotation 3 plus 1 wraps to 0, and the pivot row must go back from 2 to 1 with it.
    ASSERT_EQ(h.call(piece_try_move, piece_at, 0, 0, 1).v0, 1u);
    EXPECT_EQ(p().rotation(), 0);
    EXPECT_EQ(p().pivot_column(), 1);
    EXPECT_EQ(p().pivot_row(), 1);
}

struct PlacementSeen {
    uint32_t at, sp, word0, word1;
};
PlacementSeen seen;
// Takes the place of board_place_blocks and copies the record out while the call is running,
// because the record lies in the caller's stack frame and may be overwritten once that returns.
void record_placement(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t at = portrt::arg_u32(ctx, 0);
    seen = {at, static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]), read_u32(rdram, at), read_u32(rdram, at + 4)};
}

TEST_F(Piece, LockedCellsAreStoredAndPlacedThroughAStackRecord) {
    put(T, 4, 18, 0);
    h.call(piece_store_cells);
    // Raw bytes +0x15..+0x1C: {column, row} of blocks 0..3 in shape order.
    const uint8_t want[] = {3, 18, 4, 18, 5, 18, 4, 17};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u8(rdram(), piece_at + 0x15 + i), want[i]) << i;
    const uint32_t caller_sp = static_cast<uint32_t>(h.ctx()->gpr[portrt::reg::sp]);
    {
        // The patch lasts only for this block, so the second piece_write_to_board below reaches
        // the real routine and fills the board.
        test_support::FunctionPatch patch(board_place_blocks, record_placement);
        h.call(piece_write_to_board);
    }
    EXPECT_EQ(seen.word0, piece_at + 0x15);
    EXPECT_EQ(seen.word1 >> 16, (uint32_t{T} << 8) | 4u);  // kind byte, count byte
    // The guest stack grows down, so a record in the callee's frame lies at or above the sp seen
    // inside the call and below the sp from before it.
    EXPECT_GE(seen.at, seen.sp);
    EXPECT_LT(seen.at, caller_sp);
    h.call(piece_write_to_board);
    for (const Cell& c : {Cell{3, 18}, Cell{4, 18}, Cell{5, 18}, Cell{4, 17}})
        EXPECT_EQ(kind_at(c.first, c.second), T) << c.first << "," << c.second;
    // The cell right under the piece is not one of the four and still reads 7, a value outside the
    // kinds 0 to 6.
    EXPECT_EQ(kind_at(4, 19), 7);
}

TEST_F(Piece, StoredCellsGiveTopRowBoundsAndHeight) {
    const struct {
        const char* what;
        // Each pair is column then row. Bounds include both ends, so the height is y1 - y0 + 1:
        // rows 1 to 5 give 5, and rows -1 to 0 give 2. Rows outside the well are measured as they
        // are, without clamping.
        int8_t cells[4][2];
        int32_t top;
        int16_t bounds[4];  // x0, y0, x1, y1
        uint32_t height;
    } cases[] = {
        {"upright bar", {{4, 0}, {4, 1}, {4, 2}, {4, 3}}, 0, {4, 0, 4, 3}, 4},
        {"flat bar", {{2, 7}, {3, 7}, {4, 7}, {5, 7}}, 7, {2, 7, 5, 7}, 1},
        {"below the well", {{1, 20}, {2, 21}, {3, 22}, {4, 20}}, 20, {1, 20, 4, 22}, 3},
        {"a block in row -1", {{4, -1}, {3, 0}, {4, 0}, {5, 0}}, -1, {3, -1, 5, 0}, 2},
        {"any order", {{5, 3}, {2, 5}, {7, 1}, {3, 4}}, 1, {2, 1, 7, 5}, 5},
    };
    GuestFrame frame(h.ctx(), 8);
    for (const auto& c : cases) {
        for (uint32_t b = 0; b < 4; ++b) {
            // The cells are written straight into the record, with no piece placed to match, so
            // the measures must come from the stored bytes. A row of -1 is stored as 0xFF and has
            // to be read back signed to count as the top row.
            write_u8(rdram(), piece_at + 0x15 + 2 * b, static_cast<uint8_t>(c.cells[b][0]));
            write_u8(rdram(), piece_at + 0x16 + 2 * b, static_cast<uint8_t>(c.cells[b][1]));
        }
        EXPECT_EQ(static_cast<int32_t>(h.call(piece_top_row, piece_at).v0), c.top) << c.what;
        h.call(piece_cell_bounds, piece_at, frame.addr(0));
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_s16(rdram(), frame.addr(0) + 2 * i), c.bounds[i]) << c.what << i;
        EXPECT_EQ(h.call(piece_cell_height, piece_at).v0, c.height) << c.what;
    }
}

}  // namespace
