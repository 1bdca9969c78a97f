// BoardGrid: the record the set-up lays out, the wall and sky sentinels, the
// cells a drawn block overlaps, putting and placing blocks, removing a cell
// with its column collapsing, and the off-board reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fixture.hpp"
#include "game/error_report.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using namespace board_test;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

// Two words go in for each report, the first two arguments of the call in order, so a test that
// expects two reports compares four words. The list outlives a single call, and a test clears it
// before the step it checks.
std::vector<uint32_t> reports;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    reports.push_back(portrt::arg_u32(ctx, 0));
    reports.push_back(portrt::arg_u32(ctx, 1));
}

// The first four bytes of a 16-byte cell record, read raw so that the byte offsets themselves are
// tested and not just the BlockCell accessors.
struct CellBytes {
    uint8_t flags, kind, group, square;
};
CellBytes bytes(const uint8_t* rdram, uint32_t cell) {
    return {read_u8(rdram, cell), read_u8(rdram, cell + 1), read_u8(rdram, cell + 2), read_u8(rdram, cell + 3)};
}

TEST_F(Board, InitLaysOutTheGridRecord) {
    const uint32_t storage = read_u32(rdram(), grid);
    ASSERT_NE(storage, 0u);
    // The well is 10 columns by 20 rows, and cell (c, r) is entry r * 10 + c of the pointer table
    // at grid + 4. After set-up entry i points at record i. That match does not last: a collapse
    // moves pointers, so later tests look a cell up through the table and not by its storage
    // address.
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t c = storage + 16 * i;
        ASSERT_EQ(read_u32(rdram(), grid + 4 + 4 * i), c) << i;
        const CellBytes b = bytes(rdram(), c);
        // An empty cell has flag bit 2 set, kind 7, group 0 and square 255. Its link at +4 points
        // to itself, which makes it a circle of one, so a walk by next ends at once.
        EXPECT_EQ(b.flags, 2);
        EXPECT_EQ(b.kind, 7);
        EXPECT_EQ(b.group, 0);
        EXPECT_EQ(b.square, 255);
        EXPECT_EQ(read_u32(rdram(), c + 4), c);
        EXPECT_EQ(read_u8(rdram(), c + 9), 0xFF);
        EXPECT_EQ(read_u8(rdram(), c + 10), 0xFF);
        EXPECT_EQ(read_u32(rdram(), c + 12), 0u);
    }
    // The two sentinels follow the pointer table directly: 4 + 4 * 200 = 0x324, and the second
    // lies 16 bytes further on. The sky has the empty bit set (flags 3) and the wall does not
    // (flags 1). Square 254 tells both from a well cell, which starts with 255.
    const CellBytes above = bytes(rdram(), grid + 0x324), outside = bytes(rdram(), grid + 0x334);
    EXPECT_EQ(above.flags, 3);
    EXPECT_EQ(above.kind, 7);
    EXPECT_EQ(above.square, 254);
    EXPECT_EQ(read_u32(rdram(), grid + 0x328), grid + 0x324);
    EXPECT_EQ(outside.flags, 1);
    EXPECT_EQ(outside.kind, 8);
    EXPECT_EQ(outside.square, 254);
    EXPECT_EQ(read_u32(rdram(), grid + 0x338), grid + 0x334);
    // The refresh queue starts at 0x344 with 8 bytes an entry, so 600 entries end at 0x344 + 4800
    // = 0x1604, where this capacity is kept. The count of queued entries follows it.
    EXPECT_EQ(read_u16(rdram(), grid + 0x1604), 600u);
    EXPECT_EQ(read_u16(rdram(), grid + 0x1606), 0u);
    // The group pool has a slot for each of the 200 cells plus slot 0, which starts with a count
    // of 1. A placed group therefore gets a number other than 0, the value that marks a cell
    // without a group.
    EXPECT_EQ(read_u32(rdram(), grid + 0x160C), 201u);
    EXPECT_EQ(pool_count(0), 1u);
    EXPECT_EQ(read_u16(rdram(), grid + 0x1614), 200u);
    EXPECT_EQ(h.call(board_rows_occupied, 20).v0, 0u);

    h.call(board_grid_free, grid);
    EXPECT_EQ(read_u32(rdram(), grid), 0u);
    EXPECT_EQ(read_u32(rdram(), grid + 0x160C), 0u);
}

TEST_F(Board, PositionsOffTheWellReadAsSentinels) {
    const uint32_t above = grid + 0x324, outside = grid + 0x334;
    const struct {
        int32_t c, r;
        // Zero stands for an ordinary cell, whose expected address is taken from the pointer
        // table: (9, 19) is entry 199. The column decides before the row does, as (-1, -5) is wall
        // although it also lies above the well.
        uint32_t cell;
    } cases[] = {{-1, -5, outside}, {10, -1, outside}, {3, -1, above},  {3, 20, outside},
                 {-1, 0, outside},  {0, -100, above},  {9, 19, 0},      {0, 0, 0}};
    for (const auto& c : cases) {
        const uint32_t want = c.cell != 0 ? c.cell : read_u32(rdram(), grid + 4 + 4 * (c.r * 10 + c.c));
        EXPECT_EQ(cell(c.c, c.r), want) << c.c << "," << c.r;
    }
    // Twelve columns, one past the well on either side, meet rows above, inside and below it. Sky
    // counts as empty, so a piece may stick out at the top, while the side walls and the floor
    // count as taken.
    for (int32_t c = -1; c <= 10; ++c)
        for (int32_t r : {-3, -1, 0, 19, 20})
            EXPECT_EQ(h.call(board_cell_is_empty, c, r).v0, (c >= 0 && c <= 9 && r <= 19) ? 1u : 0u)
                << c << "," << r;
}

std::vector<std::pair<int32_t, int32_t>> probed;
// Answers "empty" for any cell, so the area test has no reason to stop early and the list shows
// its full set of probes in order.
void record_probe(uint8_t*, portrt::RegisterContext* ctx) {
    probed.emplace_back(portrt::arg_s32(ctx, 0), portrt::arg_s32(ctx, 1));
    portrt::set_result(ctx, 1);
}

TEST_F(Board, AreaTestProbesTheCellsADrawnBlockOverlaps) {
    using P = std::vector<std::pair<int32_t, int32_t>>;
    // Positions are in 1/256 of a cell. 0x0480 is column 4.5 and overlaps columns 4 and 5; 0x02C0
    // is row 2.75 and overlaps rows 2 and 3. A whole number touches one column or row. Negative
    // values round down: -0x80 is column -0.5 and gives -1 and 0.
    const struct {
        int32_t x, y;
        P cells;
    } cases[] = {{0x0480, 0x0200, {{4, 2}, {5, 2}}},
                 {0x0400, 0x02C0, {{4, 2}, {4, 3}}},
                 {0x0480, 0x02C0, {{4, 2}, {5, 2}, {4, 3}, {5, 3}}},
                 {0x0400, 0x0200, {{4, 2}}},
                 {-0x80, -0x100, {{-1, -1}, {0, -1}}}};
    {
        // The patch lives in this inner block so that the checks after it run against the real
        // cell test.
        test_support::FunctionPatch probe(board_cell_is_empty, record_probe);
        for (const auto& c : cases) {
            probed.clear();
            EXPECT_EQ(h.call(board_area_is_free, c.x, c.y).v0, 1u);
            EXPECT_EQ(probed, c.cells) << c.x << "," << c.y;
        }
    }
    // One block at (5, 3) blocks the area whose lower right corner reaches it. The same column at
    // row 2.0 stays clear of row 3 and is free, and column 8.5 still fits since it ends in column
    // 9.
    h.call(board_cell_put, 5, 3, 2u);
    EXPECT_EQ(h.call(board_area_is_free, 0x0480, 0x02C0).v0, 0u);
    EXPECT_EQ(h.call(board_area_is_free, 0x0480, 0x0200).v0, 1u);
    EXPECT_EQ(h.call(board_area_is_free, 0x0880, 0x0200).v0, 1u);
    EXPECT_EQ(h.call(board_area_is_free, 0x0980, 0x0200).v0, 0u);  // column 9 and the wall
}

TEST_F(Board, PlacingAPieceGroupsItsCellsShowsThemAndLands) {
    place({{3, 18}, {4, 18}, {4, 19}, {5, 19}}, 3);
    const uint32_t head = cell(3, 18);
    const std::vector<uint32_t> members = circle(head);
    ASSERT_EQ(members.size(), 4u);
    const uint8_t group = view(3, 18).group();
    EXPECT_NE(group, 0);
    EXPECT_EQ(pool_count(group), 4u);
    for (auto [c, r] : std::vector<std::pair<int32_t, int32_t>>{{3, 18}, {4, 18}, {4, 19}, {5, 19}}) {
        const BlockCell v = view(c, r);
        EXPECT_EQ(v.kind(), 3);
        EXPECT_EQ(v.flags() & 2, 0);
        EXPECT_EQ(v.group(), group);
        EXPECT_EQ(v.column(), c);
        EXPECT_EQ(v.row(), r);
        const uint32_t object = v.display();
        ASSERT_NE(object, 0u);
        // The current and target poses, raw.
        EXPECT_EQ(read_u16(rdram(), object + 0x08), static_cast<uint32_t>(c << 8));
        EXPECT_EQ(read_u16(rdram(), object + 0x0A), static_cast<uint32_t>(r << 8));
        EXPECT_EQ(read_u16(rdram(), object + 0x1A), static_cast<uint32_t>(c << 8));
        EXPECT_EQ(read_u16(rdram(), object + 0x1C), static_cast<uint32_t>(r << 8));
    }
    // A landing plays one sound. Its effect number is checked as a range because 5, 6 and 7 are
    // all accepted.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].player, 0x801235B0u);
    EXPECT_EQ(sounds[0].set, 0x800D3A90u);
    EXPECT_GE(sounds[0].effect, 5u);
    EXPECT_LE(sounds[0].effect, 7u);
    // Landing re-tiles the group from the head; each put queued its cell.
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0], (TileSet{view(3, 18).display() + 40, tile_of(0x02 | 0x20)}));  // right and below right
    EXPECT_EQ(refresh_count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(rdram(), grid + 0x344 + 8 * i + 4), 1u);

    // A placement reaching above the well writes nothing; one block alone does not land.
    place({{0, 19}, {0, 18}, {0, 17}, {0, -1}}, 1);
    // The first three positions are legal and empty, yet they stay empty too: one bad position
    // rejects the whole placement.
    for (int32_t r = 15; r < 20; ++r) EXPECT_EQ(kind(0, r), 7) << r;
    sounds.clear();
    place({{9, 19}}, 2);
    EXPECT_EQ(kind(9, 19), 2);
    EXPECT_TRUE(sounds.empty());
    // The argument is a number of rows counted from the top, not a row index. 19 covers rows 0 to
    // 18 and meets the blocks in row 18; 18 covers rows 0 to 17 and finds none.
    EXPECT_EQ(h.call(board_rows_occupied, 19).v0, 1u);
    EXPECT_EQ(h.call(board_rows_occupied, 18).v0, 0u);
    EXPECT_EQ(h.call(board_rows_occupied, 0).v0, 0u);
}

TEST_F(Board, RemovingACellCollapsesItsColumn) {
    std::vector<uint32_t> records;
    for (int32_t r = 15; r < 20; ++r) {
        h.call(board_cell_put, 4, r, static_cast<uint32_t>(r - 15));
        records.push_back(cell(4, r));
    }
    // These addresses are taken before the removal, since afterwards the same positions lead to
    // other records.
    const uint32_t removed = cell(4, 19);
    const uint32_t object = view(4, 19).display();
    const uint32_t moved_object = view(4, 15).display();
    h.call(board_cell_remove, removed);
    // The records move down by pointer and keep their kinds: row 19 now holds the record that was
    // in row 18, with kind 3. The row stored inside a moved record has to follow.
    for (int32_t r = 16; r < 20; ++r) {
        EXPECT_EQ(cell(4, r), records[static_cast<std::size_t>(r - 16)]) << r;
        EXPECT_EQ(kind(4, r), r - 16);
        EXPECT_EQ(view(4, r).row(), r);
    }
    for (int32_t r = 1; r < 16; ++r) EXPECT_EQ(kind(4, r), 7) << r;
    // The removed record is wiped and reused as the top cell of its column, so the 200 records are
    // only rearranged.
    EXPECT_EQ(cell(4, 0), removed);
    const BlockCell gone{rdram(), removed};
    EXPECT_EQ(gone.column(), 4);
    EXPECT_EQ(gone.row(), 0);
    const CellBytes b = bytes(rdram(), removed);
    EXPECT_EQ(b.flags, 2);
    EXPECT_EQ(b.kind, 7);
    EXPECT_EQ(b.group, 0);
    EXPECT_EQ(b.square, 255);
    EXPECT_EQ(gone.display(), 0u);
    // Its object went to the falling list; the block above glides from row 15 to 16.
    EXPECT_EQ(read_u32(rdram(), read_u32(rdram(), player + 0x3BCC)), object);
    EXPECT_EQ(read_u16(rdram(), moved_object + 0x0A), 15u << 8);
    EXPECT_EQ(read_u16(rdram(), moved_object + 0x1C), 16u << 8);
}

TEST_F(Board, OffBoardSwapsAndRowsAreReported) {
    // The recorder returns to the caller, so these cases also show that a report is followed by a
    // normal return.
    test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
    // The two words of a report depend on which position is off the board, the first or the
    // second. Row -1 is refused here although reading it gives the sky, because a sentinel has no
    // table entry to swap.
    const struct {
        int32_t c1, r1, c2, r2;
        std::vector<uint32_t> report;
    } cases[] = {{-1, 0, 0, 0, {0x800DD884, 0x800DD89C}},
                 {0, 20, 0, 0, {0x800DD884, 0x800DD89C}},
                 {0, 0, 10, 0, {0x800DD8AC, 0x800DD8C4}},
                 {0, 0, 0, -1, {0x800DD8AC, 0x800DD8C4}},
                 {0, 0, 9, 19, {}}};
    for (const auto& c : cases) {
        reports.clear();
        h.call(board_cells_swap, c.c1, c.r1, c.c2, c.r2);
        EXPECT_EQ(reports, c.report) << c.c1 << "," << c.r1 << " " << c.c2 << "," << c.r2;
    }
    reports.clear();
    h.call(board_row_remove, 20);
    h.call(board_row_remove, -1);
    EXPECT_EQ(reports, (std::vector<uint32_t>{0x800DD8D4, 0x800DD8EC, 0x800DD8D4, 0x800DD8EC}));
}

TEST_F(Board, RemovingARowDropsEverythingAbove) {
    for (int32_t c = 0; c < 10; ++c) h.call(board_cell_put, c, 19, 1u);
    h.call(board_cell_put, 2, 18, 5u);
    h.call(board_row_remove, 19);
    EXPECT_EQ(kind(2, 19), 5);
    for (int32_t c = 0; c < 10; ++c) {
        if (c != 2) {
            EXPECT_EQ(kind(c, 19), 7) << c;
        }
    }
    // The block that dropped to row 19 does not count, as the argument 19 covers rows 0 to 18.
    EXPECT_EQ(h.call(board_rows_occupied, 19).v0, 0u);
}

}  // namespace
