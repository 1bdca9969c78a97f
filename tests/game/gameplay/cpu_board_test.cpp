// The computer player's board copy, trial stamps, placement score and the
// randomised ranking.

#include "cpu_fixture.hpp"
#include "game/cpu_plan.hpp"
#include "game/board.hpp"
#include "game/random.hpp"
#include "game/slot_pool.hpp"

namespace cpu_test {
namespace {

namespace cc = game::cpu_copy;

using CpuBoard = Cpu;

TEST_F(CpuBoard, CopyTakesStateKindAndGroupOfEveryCell) {
    // A grid of raw BlockCells: 200 pointers at +4 and the group pool at +0x1608.
    const uint32_t grid = 0x80420000, cells = 0x80430000, counts = 0x80428000;
    // The copy is taken from whatever grid the global names, so a hand-made one will do. Just the
    // fields set below are filled in, and all cells start as empty: kind 7 and no square.
    write_u32(m(), game::board::current_grid, grid);
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t c = cells + 16 * i;
        write_u32(m(), grid + 4 + 4 * i, c);
        write_u8(m(), c + 1, 7);
        write_u8(m(), c + 2, static_cast<uint8_t>(i));
        write_u8(m(), c + 3, 255);
    }
    write_u32(m(), grid + 0x1608, counts);
    write_u32(m(), grid + 0x160C, 3);
    write_u32(m(), grid + 0x1610, 2);
    for (uint32_t i = 0; i < 3; ++i) write_u8(m(), counts + i, static_cast<uint8_t>(5 + i));

    // Starts as 0 so that the 20 checked below must come from the call. The byte is the topmost
    // row that holds a block, and 20, one past the last row, stands for an empty board.
    write_u8(m(), scratch, 0);
    EXPECT_EQ(h.call(game::cpu_board_copy_take, scratch).v0, 0u);
    EXPECT_EQ(read_u8(m(), scratch), 20);
    // A copied cell is three bytes: state, kind and group. An empty cell has 7 for both state and
    // kind but still keeps its group number, here 4 for cell 4.
    EXPECT_EQ(three(cell(0, 4)), 0x070704u);

    // Cell 37 (row 3) a plain block, cell 150 part of square 43, cell 199 square 44 (none).
    struct Block { uint32_t index; uint8_t kind, group, square; uint32_t words; };
    // The state byte is 9 for a plain block and 0x0A for one in a square. Squares 43 and 44 sit on
    // either side of the limit: 43 still counts as a square, and 44 is copied as a plain block.
    // Cell 37 lies in row 3, the topmost row in use.
    const Block blocks[] = {{37, 2, 9, 255, 0x090209u}, {150, 6, 1, 43, 0x0A0601u}, {199, 0, 0, 44, 0x090000u}};
    for (const Block& b : blocks) {
        write_u8(m(), cells + 16 * b.index + 1, b.kind);
        write_u8(m(), cells + 16 * b.index + 2, b.group);
        write_u8(m(), cells + 16 * b.index + 3, b.square);
    }
    EXPECT_EQ(h.call(game::cpu_board_copy_take, scratch).v0, 3u);
    EXPECT_EQ(read_u8(m(), scratch), 3);
    for (const Block& b : blocks) {
        EXPECT_EQ(three(copy() + 3 * b.index), b.words) << b.index;
    }
    // The group counts are copied along with the cells, so trial stamps can change the copy's pool
    // and leave the real one as it is.
    const game::SlotPool pool{m(), copy() + cc::pool};
    EXPECT_EQ(pool.capacity(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pool.count(i), 5 + i);
}

// A stamp must check all four cells before it writes, because a half-written trial would upset the
// score and could not be erased as a whole.
TEST_F(CpuBoard, StampPlacesAllFourOrNothing) {
    set_piece(kind_square, 0, 0, 0);
    struct Case { const char* name; int column, row; bool blocked; uint32_t done; };
    // The anchor is the square's lower left cell. At column 3, row 10 it covers columns 3 and 4 of
    // rows 9 and 10, so column 9 reaches the wall and row 0 reaches above the well. Unlike a
    // placed piece, a trial may not stick out at the top.
    const Case cases[] = {
        {"fits", 3, 10, false, 1}, {"left of the well", -1, 10, false, 0}, {"right of the well", 9, 10, false, 0},
        {"above the well", 3, 0, false, 0}, {"below the well", 3, 20, false, 0}, {"on a block", 3, 10, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_copy();
        // Blocks just one of the four cells, the upper right one, so the other three would show a
        // partial stamp.
        if (c.blocked) put(9, 4);
        EXPECT_EQ(h.call(game::cpu_trial_stamp, c.column, c.row, 0, cc::place).v0, c.done);
        int trial = 0;
        for (int r = 0; r < 20; ++r)
            for (int col = 0; col < 10; ++col) trial += state(r, col) == cc::trial;
        EXPECT_EQ(trial, c.done ? 4 : 0);
        if (c.done) {
            EXPECT_EQ(three(cell(9, 3)), 0x080000u);  // {8, kind 0, id 0}
            // The trial piece takes group 0 and raises its count to 1. Erasing brings it back to
            // 0, so repeated trials do not use up the pool.
            EXPECT_EQ(game::SlotPool(m(), copy() + cc::pool).count(0), 1);
            EXPECT_EQ(h.call(game::cpu_trial_stamp, c.column, c.row, 0, cc::erase).v0, 1u);
            // Erasing writes an empty cell with group 0; it does not bring back the group number
            // an empty cell may have had before.
            EXPECT_EQ(three(cell(9, 3)), 0x070700u);
            EXPECT_EQ(game::SlotPool(m(), copy() + cc::pool).count(0), 0);
        }
    }
    // Kind 7 is the value of an empty cell and has no shape, so there is nothing to stamp.
    set_piece(7, 0, 0, 0);
    EXPECT_EQ(h.call(game::cpu_trial_stamp, 3, 10, 0, cc::place).v0, 0u);
}

// One board, one landing and the score expected for it. A hole_column of -1 names no column.
struct ScoreCase {
    const char* name;
    std::vector<std::string> rows;  // bottom rows of the board
    uint8_t kind;
    int column, row;
    uint32_t danger;
    int hole_column;
    int16_t score;
};

TEST_F(CpuBoard, PlacementScoreTable) {
    // A trial cell earns its place in the window, 1 to 4 from the top, plus its row number. The
    // window is the landing row and up to three rows above it. A landing without holes adds 16,
    // and danger adds the row numbers again: 2 * 18 + 2 * 19 = 74. Holes in the chosen hole column
    // cost double, so 48 becomes 72 when one of two equal columns is counted twice.
    const ScoreCase cases[] = {
        // Cells (18,0) (18,1) (19,0) (19,1): 2*(3+18) + 2*(4+19), no hole: +16.
        {"flat landing", {}, kind_square, 0, 19, 0, -1, 104},
        {"flat landing with danger", {}, kind_square, 0, 19, 1, -1, 104 + 2 * 18 + 2 * 19},
        // Row 19 full: bonus 10, the in-window hole search skips the full row.
        {"full row", {"..########"}, kind_square, 0, 19, 0, -1, 88 + 10 + 16},
        {"full row with danger", {"..########"}, kind_square, 0, 19, 1, -1, 88 + 74 + 10 + 16 + 16},
        // Floating over rows 18-19: 2*(3+16) + 2*(4+17), each column loses 2*12 below the window.
        {"holes below the window", {}, kind_square, 0, 17, 0, -1, 80 - 48},
        {"hole column doubles", {}, kind_square, 0, 17, 0, 0, 80 - 72},
        {"hole column elsewhere", {}, kind_square, 0, 17, 0, 9, 80 - 48},
        // Cell (19,4) empty below two trial cells of column 4: counted twice, -4 each.
        {"one hole under two cells", {}, kind_step, 4, 19, 0, -1, 84 - 8},
        {"one hole under two cells, hole column", {}, kind_step, 4, 19, 0, 4, 84 - 16},
        // Rows 0-1: the window starts at row 0; 18 empty rows under each column.
        {"short window at the top", {}, kind_square, 0, 1, 0, -1, 2 * (1 + 0) + 2 * (2 + 1) - 2 * 18 * 12},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        board(c.rows);
        set_piece(c.kind, 0, 0, 0);
        // The score is worked out from the trial cells in the copy, so the stamp has to succeed
        // first.
        ASSERT_EQ(h.call(game::cpu_trial_stamp, c.column, c.row, 0, cc::place).v0, 1u);
        EXPECT_EQ(static_cast<int16_t>(h.call(game::cpu_placement_score, c.danger, c.hole_column).v0), c.score);
        h.call(game::cpu_trial_stamp, c.column, c.row, 0, cc::erase);
    }
}

TEST_F(CpuBoard, ScoreWrapsInSixteenBits) {
    // Both tables are raised to 127, the largest signed byte. The expected total of 1169 does not
    // fit in a byte, so the sum has to be kept in a wider type.
    for (uint32_t i = 0; i < 20; ++i) write_u8(m(), game::cpu_score::board_row_weight + i, 127);
    for (uint32_t i = 0; i < 5; ++i) write_u8(m(), game::cpu_score::full_row_bonus + i, 127);
    board({"##########", "##########", "##########"});
    // A bar standing in column 0 over rows 13-16: window 13-16, no full row.
    set_piece(kind_bar, 0, 0, 1);
    ASSERT_EQ(h.call(game::cpu_trial_stamp, 0, 16, 1, cc::place).v0, 1u);
    // 4 cells * (w + 2*127) = (1+2+3+4) + 8*127 = 1026, full bonus 127, no hole 16.
    EXPECT_EQ(static_cast<int16_t>(h.call(game::cpu_placement_score, 1, -1).v0), 1026 + 127 + 16);
}

// Ranked entries {score, column, row, rotation, left, bottom} written raw.
struct Entry {
    // A ranked entry takes eight bytes in guest memory: the score in the first two, then one byte
    // for each of the other fields, and a last byte that carries no value.
    int16_t score;
    uint8_t column, row, rotation, left, bottom;
};

// The ranked list is created once per test, before any entry is written through its address.
class CpuRanking : public Cpu {
protected:
    CpuRanking() { create_ranked(); }
    void write_entries(const std::vector<Entry>& entries) {
        for (std::size_t n = 0; n < entries.size(); ++n) {
            const uint32_t e = ranked() + 8 * static_cast<uint32_t>(n);
            const Entry& x = entries[n];
            // The score is made unsigned before the shift, so the sign of a negative one cannot
            // spread over the other fields. The last byte is filled with 0xEE to show whether the
            // sort touches it.
            write_u32(m(), e, (static_cast<uint32_t>(static_cast<uint16_t>(x.score)) << 16) | (x.column << 8) | x.row);
            write_u32(m(), e + 4, (static_cast<uint32_t>(x.rotation) << 24) | (x.left << 16) | (x.bottom << 8) | 0xEE);
        }
    }
    // Column bytes of the first n entries, the order the sort left.
    std::vector<int> order(std::size_t n) {
        // The tests give each entry its own column number, which then serves as a name tag and
        // shows where the entry ended up.
        std::vector<int> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(read_u8(m(), ranked() + 8 * static_cast<uint32_t>(i) + 2));
        return out;
    }
};

inline std::vector<std::pair<uint32_t, uint32_t>> draws;
// Returns the lower bound of the requested range, which makes the first entry of a range the pivot
// and the sort repeatable. The result goes into register 2, where the caller expects a return
// value.
inline void draw_low(uint8_t*, portrt::RegisterContext* ctx) {
    draws.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
    ctx->gpr[2] = portrt::arg_u32(ctx, 0);
}

TEST_F(CpuRanking, SortDrawsPivotsInRecursionOrder) {
    draws.clear();
    patches.add(game::rand_range, draw_low);
    write_entries({{1, 1, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}, {3, 3, 0, 0, 0, 0}});
    h.call(game::cpu_ranked_sort, 3);
    EXPECT_EQ(order(3), (std::vector<int>{3, 2, 1}));
    // The pivot of the first range, score 1, is the lowest and ends up last, which leaves entries
    // 0 and 1 for the second draw. A range of one entry draws nothing.
    EXPECT_EQ(draws, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {0, 1}}));
    // The unused byte +7 is never moved.
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(read_u8(m(), ranked() + 8 * n + 7), 0xEE);
}

TEST_F(CpuRanking, TiesInTheTopThreeAreBrokenByDepthCentreAndTurns) {
    set_piece(kind_square, 5, 0, 1);  // the piece's rotation, for the turn key
    struct Case { const char* name; std::vector<Entry> entries; std::vector<int> top; };
    // Each later key decides only when the earlier ones are equal. Turns are counted the shorter
    // way round from the piece's rotation 1: rotation 1 needs none, 0 needs one and 3 needs two.
    // For the column key, left columns 5, 6 and 0 are 0, 1 and 5 away.
    const Case cases[] = {
        {"score first", {{5, 1, 0, 1, 5, 19}, {9, 2, 0, 1, 5, 10}, {7, 3, 0, 1, 5, 10}}, {2, 3, 1}},
        {"then deeper", {{5, 1, 0, 1, 5, 10}, {5, 2, 0, 1, 5, 19}, {5, 3, 0, 1, 5, 15}}, {2, 3, 1}},
        {"then nearer column 5", {{5, 1, 0, 1, 0, 19}, {5, 2, 0, 1, 6, 19}, {5, 3, 0, 1, 5, 19}}, {3, 2, 1}},
        {"then fewer turns", {{5, 1, 0, 3, 5, 19}, {5, 2, 0, 0, 5, 19}, {5, 3, 0, 1, 5, 19}}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_entries(c.entries);
        h.call(game::cpu_ranked_sort, 3);
        EXPECT_EQ(order(3), c.top);
    }
    // Runs starting at rank 3 or lower stay as the score sort left them.
    std::vector<Entry> many;
    // Scores 100, 99, 98 and 97 are followed by four equal scores of 10. The first four have one
    // possible order, while the order of the tied ones depends on how the sort moves them, so it
    // is not checked.
    for (uint8_t i = 0; i < 8; ++i) many.push_back({static_cast<int16_t>(i < 4 ? 100 - i : 10), i, 0, 1, 5, static_cast<uint8_t>(i)});
    write_entries(many);
    draws.clear();
    patches.add(game::rand_range, draw_low);
    h.call(game::cpu_ranked_sort, 8);
    EXPECT_EQ(order(4), (std::vector<int>{0, 1, 2, 3}));
    for (const auto& d : draws) EXPECT_LT(d.first, 8u);
}

TEST_F(CpuRanking, SortOfNothingOrTooManyDoesNothing) {
    write_entries({{1, 1, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}});
    draws.clear();
    patches.add(game::rand_range, draw_low);
    // The list holds at most 200 entries, so 201 is the first count that is refused. The two
    // entries stand in ascending order, and a sort that ran on them would swap them.
    for (uint32_t count : {0u, 201u, 255u}) {
        h.call(game::cpu_ranked_sort, count);
        EXPECT_EQ(order(2), (std::vector<int>{1, 2})) << count;
    }
    EXPECT_TRUE(draws.empty());
}

inline std::vector<uint32_t> sorted_counts;
// Stands in for the sort and leaves the list alone, so entry 0 is still the first candidate that
// was scored.
inline void record_sort(uint8_t*, portrt::RegisterContext* ctx) { sorted_counts.push_back(portrt::arg_u32(ctx, 0)); }
inline uint32_t viable = 1;
// Gives the answer the test has stored in viable, so no real square sites have to be set up on the
// board.
inline void sites_viable(uint8_t*, portrt::RegisterContext* ctx) { ctx->gpr[2] = viable; }

TEST_F(CpuRanking, RankScoresAtMostTwoHundredCandidates) {
    h.call(game::cpu_candidates_create);
    const uint32_t cand = read_u32(m(), game::cpu_player::candidates_pointer);
    set_piece(kind_square, 5, 0, 0);
    // 250 candidates in slot 1 at alternating columns of row 19.
    write_u8(m(), cand + 1, 250);
    for (uint32_t k = 0; k < 250; ++k) {
        write_u8(m(), cand + 2 + 1200 + 3 * k, static_cast<uint8_t>(k % 9));
        write_u8(m(), cand + 3 + 1200 + 3 * k, 19);
        write_u8(m(), cand + 4 + 1200 + 3 * k, 0);
    }
    sorted_counts.clear();
    patches.add(game::cpu_ranked_sort, record_sort);
    h.call(game::cpu_rank_placements, 0, 1, -1);
    EXPECT_EQ(sorted_counts, (std::vector<uint32_t>{200}));
    // Entry 0: column 0 row 19, score 104, left column 0, bottom row 19; the copy is empty again.
    EXPECT_EQ(read_u32(m(), ranked()), 0x00680013u);
    EXPECT_EQ(read_u8(m(), ranked() + 5), 0);
    EXPECT_EQ(read_u8(m(), ranked() + 6), 19);
    // Each candidate is stamped on the same copy, so a trial left behind would block the
    // candidates after it and change their scores.
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(state(r, c), cc::empty);
}

TEST_F(CpuRanking, SpoilingASquareSiteCostsFiftyWithoutDanger) {
    write_u8(m(), game::cpu_player::use_custom, 1);
    h.call(game::cpu_players_create, 2, 0, 0);
    const uint32_t cand = read_u32(m(), game::cpu_player::candidates_pointer);
    write_u8(m(), cand, 1);
    write_u8(m(), cand + 2, 0);
    write_u8(m(), cand + 3, 19);
    write_u8(m(), cand + 4, 0);
    set_piece(kind_square, 5, 0, 0);
    patches.add(game::square_sites_all_viable, sites_viable);
    struct Case { uint32_t viable, danger; int16_t score; };
    // The flat landing of the score table is worth 104, and spoiling a site brings it down to 54.
    // With danger the score is 104 + 74 = 178 with nothing taken off, so survival outweighs
    // keeping a square site open.
    for (const Case& c : {Case{1, 0, 104}, Case{0, 0, 54}, Case{0, 1, 178}}) {
        viable = c.viable;
        h.call(game::cpu_rank_placements, c.danger, 0, -1);
        EXPECT_EQ(read_s16(m(), ranked()), c.score) << c.viable << c.danger;
    }
}

}  // namespace
}  // namespace cpu_test
