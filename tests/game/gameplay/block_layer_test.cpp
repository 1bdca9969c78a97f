// Block layer: merging and splitting groups with their counted ids, the
// neighbour masks of the connected tiles, clearing and the refresh list, the
// player's block-layer set-up, the board rectangle, the piece entry and the
// square-highlight image.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fixture.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/next_queue.hpp"
#include "game/rom_archive.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using namespace board_test;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

// Two entries per report, the first two arguments. The recorder returns to its caller, so the code
// under test runs on after a fatal error and its later state can be checked.
std::vector<uint32_t> reports;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    reports.push_back(portrt::arg_u32(ctx, 0));
    reports.push_back(portrt::arg_u32(ctx, 1));
}

class BlockLayer : public Board {
protected:
    // The log is a global shared by the tests, so it is emptied before each one.
    BlockLayer() { reports.clear(); }
    // Puts blocks one by one and merges each into the first.
    uint32_t group_of(const std::vector<std::pair<int32_t, int32_t>>& cells, uint32_t k = 1) {
        // Every block is placed before the first merge. The list must not be empty, since its
        // first cell becomes the head whose address is returned.
        for (auto [c, r] : cells) h.call(board_cell_put, c, r, k);
        const uint32_t head = cell(cells[0].first, cells[0].second);
        for (std::size_t i = 1; i < cells.size(); ++i)
            h.call(group_merge, head, cell(cells[i].first, cells[i].second));
        return head;
    }
    // Reads the neighbour mask back from the tile chosen: tiles lie 128 bytes apart in mask order,
    // so an offset of 0x1300 from tile 0 means mask 0x26. With no tile logged it returns
    // 0xFFFFFFFF, which no 8-bit mask can equal.
    uint32_t mask_of(int32_t c, int32_t r) {
        tiles.clear();
        h.call(cell_update_tile, cell(c, r));
        EXPECT_EQ(tiles.size(), 1u);
        return tiles.empty() ? 0xFFFFFFFF : (tiles[0].tile - tile_of(0)) / 128;
    }
};

TEST_F(BlockLayer, MergingFourAndSixteenMakesOneCircleOfTwenty) {
    const uint32_t a = group_of({{0, 19}, {1, 19}, {2, 19}, {3, 19}});
    std::vector<std::pair<int32_t, int32_t>> sixteen;
    // Columns 0 to 7 of rows 18 and 17 make sixteen cells. They touch the four in row 19 but stay
    // a separate group until the explicit merge.
    for (int32_t c = 0; c < 8; ++c) sixteen.push_back({c, 18}), sixteen.push_back({c, 17});
    const uint32_t b = group_of(sixteen);
    const uint8_t ga = BlockCell{rdram(), a}.group(), gb = BlockCell{rdram(), b}.group();
    ASSERT_NE(ga, gb);
    ASSERT_EQ(pool_count(gb), 16u);
    h.call(group_merge, a, b);
    const std::vector<uint32_t> all = circle(a);
    EXPECT_EQ(all.size(), 20u);
    // The first argument's id wins: the members of the second circle are renumbered, and the pool
    // counts move with them, 4 + 16 = 20 and 0.
    for (uint32_t m : all) EXPECT_EQ(BlockCell(rdram(), m).group(), ga);
    EXPECT_EQ(pool_count(ga), 20u);
    EXPECT_EQ(pool_count(gb), 0u);
    EXPECT_EQ(read_u32(rdram(), grid + 0x1610), gb);  // released: the next search starts there

    // Two cells of one group: nothing changes.
    const uint32_t next_before = BlockCell{rdram(), a}.next();
    // The link is compared because exchanging the next links of two cells already in one circle
    // would cut it in two, and adding the counts again would give more than 20.
    h.call(group_merge, a, cell(5, 18));
    EXPECT_EQ(BlockCell(rdram(), a).next(), next_before);
    EXPECT_EQ(pool_count(ga), 20u);
}

TEST_F(BlockLayer, LeavingAGroupTakesAFreshId) {
    const uint32_t head = group_of({{0, 19}, {1, 19}, {2, 19}, {3, 19}});
    const uint8_t g = BlockCell{rdram(), head}.group();
    const uint32_t leaver = cell(2, 19);
    h.call(cell_leave_group, leaver);
    EXPECT_EQ(circle(head).size(), 3u);
    // A lone cell is a circle of one, its next link pointing to itself.
    EXPECT_EQ(circle(leaver), std::vector<uint32_t>{leaver});
    const uint8_t fresh = BlockCell{rdram(), leaver}.group();
    EXPECT_NE(fresh, g);
    // Group 0 is what a cleared cell holds, so a fresh id must not be 0.
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(pool_count(g), 3u);
    EXPECT_EQ(pool_count(fresh), 1u);
    // Alone already: nothing happens.
    h.call(cell_leave_group, leaver);
    EXPECT_EQ(BlockCell(rdram(), leaver).group(), fresh);
    EXPECT_EQ(pool_count(fresh), 1u);
}

TEST_F(BlockLayer, TilesFollowTheNeighboursOfTheSameGroup) {
    std::vector<std::pair<int32_t, int32_t>> nine;
    for (int32_t c = 4; c <= 6; ++c)
        for (int32_t r = 9; r <= 11; ++r) nine.push_back({c, r});
    group_of(nine);
    // The centre of the 3 x 3 square has all eight neighbours in its group, hence all eight bits.
    EXPECT_EQ(mask_of(5, 10), 0xFFu);
    // The corner cell has three neighbours in the group, at (5, 9), (4, 10) and (5, 10), which
    // give 0x26; the last, diagonal one is bit 0x20.
    EXPECT_EQ(mask_of(4, 9), 0x02u | 0x04u | 0x20u);
    h.call(board_cell_put, 5, 8, 1u);  // touching, but of another group
    EXPECT_EQ(mask_of(5, 8), 0u);
    // At the left wall no left-hand bit, even with the wall's group 0 around.
    group_of({{0, 5}, {0, 4}, {0, 6}, {1, 5}});
    // The cells at (1, 4) and (1, 6) are empty, so no diagonal bits appear and the mask is 0x07.
    EXPECT_EQ(mask_of(0, 5), 0x01u | 0x04u | 0x02u);
    // The table read is the one the tile area holds.
    write_u32(rdram(), tile_area + 0xDC00 + 4 * 0xFF, 0xCAFE);
    tiles.clear();
    // The block at (5, 8) is two rows away, so this cell still has mask 0xFF and must pick up the
    // entry just replaced, at table offset 4 * 0xFF = 0x3FC.
    h.call(cell_update_tile, cell(5, 10));
    EXPECT_EQ(tiles, (std::vector<TileSet>{{view(5, 10).display() + 40, 0xCAFE}}));
    // A cell without a display object is left alone.
    tiles.clear();
    h.call(cell_update_tile, cell(9, 0));
    EXPECT_TRUE(tiles.empty());
}

TEST_F(BlockLayer, ClearingMarksTheGroupAndEmptiesTheCell) {
    const uint32_t head = group_of({{3, 19}, {4, 19}, {5, 19}});
    const uint8_t g = BlockCell{rdram(), head}.group();
    const uint32_t target = cell(4, 19);
    // Read before the clear, which zeroes the cell's display pointer; the check on the falling
    // list needs the old value.
    const uint32_t object = BlockCell{rdram(), target}.display();
    write_u8(rdram(), target + 3, 7);  // in square 7
    h.call(cell_clear, target);
    const BlockCell t{rdram(), target};
    // An emptied cell has flags 2, kind 7, group 0 and square 255, and is linked to itself. The
    // square was set to 7 beforehand so that the 255 shows a real change.
    EXPECT_EQ(t.flags(), 2);
    EXPECT_EQ(t.kind(), 7);
    EXPECT_EQ(t.group(), 0);
    EXPECT_EQ(t.square(), 255);
    EXPECT_EQ(t.next(), target);
    EXPECT_EQ(t.display(), 0u);
    // The display object is handed on, not dropped: it is now the first entry of the player's
    // falling list.
    EXPECT_EQ(read_u32(rdram(), read_u32(rdram(), player + 0x3BCC)), object);
    // The rest of the group is marked and keeps its id.
    for (uint32_t m : circle(head)) EXPECT_EQ(BlockCell(rdram(), m).flags() & 1, 1) << m;
    EXPECT_EQ(circle(head).size(), 2u);
    // The pool's count drops from 3 to 2 along with the circle; the two must agree for an id to be
    // released at the right time.
    EXPECT_EQ(pool_count(g), 2u);
    // An empty cell: nothing at all.
    const uint32_t before = refresh_count();
    h.call(cell_clear, cell(0, 0));
    EXPECT_EQ(refresh_count(), before);
}

TEST_F(BlockLayer, RefreshListQueuesFlushesAndReportsItsFaults) {
    test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
    EXPECT_EQ(refresh_count(), 0u);
    h.call(board_refresh_flush, grid, 0u);  // empty: nothing
    EXPECT_EQ(refresh_count(), 0u);
    EXPECT_TRUE(tiles.empty());

    h.call(board_cell_put, 1, 1, 0u);
    h.call(board_cell_touch, 1, 1);
    h.call(board_cell_touch, 2, 1);   // empty: not queued
    h.call(board_cell_touch, -1, 1);  // off the board
    // Repeated entries for one cell are kept, so the flush below sets its tile twice.
    EXPECT_EQ(refresh_count(), 2u);   // the put and the touch: queued twice
    h.call(player_board_refresh, piece, 0u);
    EXPECT_EQ(tiles.size(), 2u);
    EXPECT_EQ(refresh_count(), 0u);

    const uint32_t list = grid + 0x344;
    // Plants a full count instead of queuing 600 cells. The add must then report and leave the
    // count at 600.
    write_u16(rdram(), list + 0x12C2, 600);
    h.call(refresh_list_add, list, cell(1, 1), 1u);
    EXPECT_EQ(reports, (std::vector<uint32_t>{0x800DD844, 0x800DD864}));
    EXPECT_EQ(read_u16(rdram(), list + 0x12C2), 600u);
    // Without this reset the next add would be refused as full and the wrong report would be
    // logged.
    write_u16(rdram(), list + 0x12C2, 0);
    reports.clear();
    // The third argument is 2 where the add above passed 1. The add and the flush together must
    // give exactly one report.
    h.call(refresh_list_add, list, cell(1, 1), 2u);
    h.call(board_refresh_flush, grid, 0u);
    EXPECT_EQ(reports, (std::vector<uint32_t>{0x800DD810, 0x800DD82C}));
}

TEST_F(BlockLayer, RowHasBlocksLooksAtTheTenCellsOfTheRow) {
    EXPECT_EQ(h.call(board_row_has_blocks, 12).v0, 0u);
    // Column 9 is the last of the ten, so a scan that stops one short would miss it. The empty
    // rows on both sides catch a scan that runs into a neighbouring row.
    h.call(board_cell_put, 9, 12, 4u);
    EXPECT_EQ(h.call(board_row_has_blocks, 12).v0, 1u);
    EXPECT_EQ(h.call(board_row_has_blocks, 13).v0, 0u);
    EXPECT_EQ(h.call(board_row_has_blocks, 11).v0, 0u);
}

uint32_t queue_bag = 0;
void record_fill(uint8_t*, portrt::RegisterContext* ctx) { queue_bag = portrt::arg_u32(ctx, 0); }

TEST_F(BlockLayer, PlayerSetUpBuildsPoolsGridAndQueueAndTeardownFreesThem) {
    h.call(board_grid_free, grid);
    write_u8(rdram(), piece, 5);
    // Nonzero values are planted so that the reset is visible: without it the serial would end at
    // 9 + 202 = 211 instead of 202.
    write_u8(rdram(), player + 0x3BD4, 9);
    test_support::FunctionPatches patches;
    // Filling the queue is replaced by a recorder, which shows that the second argument of the
    // set-up is passed on as the bag.
    patches.add(next_queue_fill, record_fill);
    h.call(player_board_reset, piece, 0x80380000u, 0x80380100u);
    EXPECT_EQ(read_u8(rdram(), player + 0x3BC4), 220u);   // pool capacity
    EXPECT_EQ(read_u32(rdram(), player + 0x3BC8), 0x80380100u);
    EXPECT_EQ(read_u8(rdram(), player + 0x3BD0), 200u);   // falling list capacity
    EXPECT_EQ(read_u8(rdram(), player + 0x3BD4), 202u);  // 0, then a serial for each of the 202 cells
    EXPECT_NE(read_u32(rdram(), grid), 0u);
    EXPECT_EQ(queue_bag, 0x80380000u);
    EXPECT_EQ(read_u8(rdram(), piece + 0x538), 1u);
    EXPECT_EQ(read_u8(rdram(), piece), 0u);
    h.call(player_board_free, piece);
    // Teardown must zero the grid, pool and falling list pointers as well as free them, which is
    // what these three checks look at.
    EXPECT_EQ(read_u32(rdram(), grid), 0u);
    EXPECT_EQ(read_u32(rdram(), player + 0x3BC0), 0u);
    EXPECT_EQ(read_u32(rdram(), player + 0x3BCC), 0u);
}

TEST_F(BlockLayer, BoardRectangleAndPieceEntry) {
    const uint32_t rect = player + 0x6838, out = 0x80390200;
    h.call(board_rect_set, rect, (20u << 16) | 30u, 8u);
    EXPECT_EQ(read_u32(rdram(), rect), (20u << 16) | 30u);
    EXPECT_EQ(read_u16(rdram(), rect + 4), 8u);
    EXPECT_EQ(h.call(board_rect_size, out, rect).v0, out);
    // Ten columns and twenty rows of 8 pixels each: 80 in the high half, 160 in the low half.
    EXPECT_EQ(read_u32(rdram(), out), (80u << 16) | 160u);
    EXPECT_EQ(h.call(board_rect_centre, out, rect).v0, out);
    // The origin plus half the size: 20 + 40 = 60 and 30 + 80 = 110.
    EXPECT_EQ(read_u32(rdram(), out), (60u << 16) | 110u);
    EXPECT_EQ(h.call(board_rect_origin, out, rect).v0, out);
    EXPECT_EQ(read_u32(rdram(), out), (20u << 16) | 30u);

    // A shape spawning at column -1, row 2, with the pivot of rotation 1 at (1, -1).
    const uint32_t shape = shapes + 32 * 3;
    // The shape's bytes are signed, so 0xFF stands for -1 here and in the pivot below.
    write_u8(rdram(), shape + 28, 0xFF);
    write_u8(rdram(), shape + 29, 2);
    write_u8(rdram(), shape + 30, 1);
    write_u8(rdram(), shape + 16, 1);
    write_u8(rdram(), shape + 17, 0xFF);
    const uint32_t entry = 0x80390300;
    write_u32(rdram(), entry + 4, 0xFFFFFFFF);
    h.call(piece_entry_init, entry, 10u, 4u);
    EXPECT_EQ(read_u32(rdram(), entry), 0u);
    // The two arguments, 10 and 4, fill the top bytes; the low half still reads as the planted
    // ones, also after the clear at the end.
    EXPECT_EQ(read_u32(rdram(), entry + 4), 0x0A04FFFFu);
    h.call(piece_entry_set_kind, entry, 3u);
    EXPECT_EQ(read_u32(rdram(), entry), shape);
    EXPECT_EQ(h.call(piece_entry_position, out, entry).v0, out);
    // Positions are in 1/256 of a cell: column -1 plus 5 gives 4 cells, or 1024, and row 2 less 1
    // gives 256.
    EXPECT_EQ(static_cast<int16_t>(read_u16(rdram(), out)), -256 + 5 * 256);
    EXPECT_EQ(static_cast<int16_t>(read_u16(rdram(), out + 2)), 512 - 256);
    h.call(piece_entry_pivot, out, entry);
    // Half a cell is added to reach the middle of the pivot cell: 1 becomes 384 and -1 becomes
    // -128.
    EXPECT_EQ(static_cast<int16_t>(read_u16(rdram(), out)), 256 + 128);
    EXPECT_EQ(static_cast<int16_t>(read_u16(rdram(), out + 2)), -256 + 128);
    h.call(piece_entry_clear, entry);
    EXPECT_EQ(read_u32(rdram(), entry), 0u);
    EXPECT_EQ(read_u32(rdram(), entry + 4), 0x0000FFFFu);
}

std::vector<uint32_t> archive_calls;
// Logs the archive and the entry and answers with a size of 0x40 bytes, so the loader has
// something to allocate.
void fake_size(uint8_t*, portrt::RegisterContext* ctx) {
    archive_calls.push_back(portrt::arg_u32(ctx, 0));
    archive_calls.push_back(portrt::arg_u32(ctx, 1));
    portrt::set_result(ctx, 0x40);
}
// Logs the destination and the entry, leaving out the first argument. Nothing is written to the
// destination, as the test looks only at which calls are made.
void fake_load(uint8_t*, portrt::RegisterContext* ctx) {
    archive_calls.push_back(portrt::arg_u32(ctx, 1));
    archive_calls.push_back(portrt::arg_u32(ctx, 2));
}
// Takes the place of wait_frame and returns at once, so a frame wait inside the loader cannot hold
// up the test.
void no_wait(uint8_t*, portrt::RegisterContext*) {}

TEST_F(BlockLayer, TheHighlightImageFollowsThePlayerCount) {
    test_support::FunctionPatches patches;
    patches.add(archive_entry_size, fake_size);
    patches.add(archive_load_entry, fake_load);
    patches.add(wait_frame, no_wait);
    patches.add(fatal_error_report, record_fatal);
    // Three and four players share entry 129. An entry of 0 marks the counts outside 1 to 4, which
    // must report an error without touching the archive.
    const struct {
        uint32_t players, entry;
    } cases[] = {{1, 127}, {2, 128}, {3, 129}, {4, 129}, {0, 0}, {5, 0}};
    for (const auto& c : cases) {
        archive_calls.clear();
        reports.clear();
        // Planted anew for each case, because the free leaves the previous image's address in this
        // word.
        write_u32(rdram(), board::highlight_image, 0x11);
        h.call(square_highlight_image_load, c.players);
        if (c.entry == 0) {
            EXPECT_TRUE(archive_calls.empty()) << c.players;
            EXPECT_EQ(reports, (std::vector<uint32_t>{0x800DD72C, 0x800DD754})) << c.players;
            continue;
        }
        const uint32_t image = read_u32(rdram(), board::highlight_image);
        // The size query and the load must name the same entry, and the load must write to the
        // address stored in the image pointer.
        EXPECT_EQ(archive_calls, (std::vector<uint32_t>{0x273A00, c.entry, image, c.entry})) << c.players;
        h.call(square_highlight_image_free);
        EXPECT_EQ(read_u32(rdram(), board::highlight_image), image);  // not cleared by the free
    }
}

}  // namespace
