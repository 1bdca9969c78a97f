// The current player's BoardGrid: reading cells with the wall and sky
// sentinels, putting and placing blocks, exchanging cells as rows collapse,
// and building and releasing the grid.

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/slot_pool.hpp"

namespace game {

namespace {

uint32_t grid_of(const uint8_t* rdram) { return read_u32(rdram, board::current_grid); }

// No range check here, so c and r must already be on the board. The grid keeps a row-major table
// of 4-byte cell addresses, and this returns the address found there. Swaps reorder the table, so
// a cell's place in storage says nothing about where it stands.
uint32_t cell_at(const uint8_t* rdram, uint32_t grid, int32_t c, int32_t r) {
    return read_u32(rdram, grid + board::pointers + 4 * static_cast<uint32_t>(r * board::columns + c));
}

// Position goes into two adjacent halfwords as fixed point with 8 fraction bits, so column 3 is
// stored as 0x300. The listed halfwords are cleared, leaving nothing of the previous pose in them.
void write_pose(uint8_t* rdram, uint32_t object, uint32_t column_field, int32_t c, int32_t r,
                const uint32_t (&zeroed)[7]) {
    write_u16(rdram, object + column_field, static_cast<uint16_t>(c << 8));
    write_u16(rdram, object + column_field + 2, static_cast<uint16_t>(r << 8));
    for (uint32_t off : zeroed) write_u16(rdram, object + off, 0);
}

}  // namespace

SKF_GAME_FUNCTION(board_cell_get, 0x8006E5E0, 0x6C) {
    const int32_t c = arg_s32(ctx, 0), r = arg_s32(ctx, 1);
    const uint32_t grid = grid_of(rdram);
    uint32_t cell;
    // The side and bottom test comes first, so (-1, -1) is outside, a wall, rather than above.
    // Only rows above the board within its columns get the other sentinel, which board_grid_init
    // marks empty.
    if (c < 0 || c > board::columns - 1 || r >= board::rows)
        cell = grid + board::outside_sentinel;
    else if (r < 0)
        cell = grid + board::above_sentinel;
    else
        cell = cell_at(rdram, grid, c, r);
    set_result(ctx, cell);
}

SKF_GAME_FUNCTION(board_cell_is_empty, 0x8006E498, 0x50) {
    // Going through board_cell_get makes any coordinates acceptable: above the board counts as
    // empty, beside or below it as occupied.
    const uint32_t cell = call(rdram, ctx, board_cell_get, arg_s32(ctx, 0), arg_s32(ctx, 1)).v0;
    set_result(ctx, BlockCell{rdram, cell}.kind() == BlockCell::kind_empty ? 1 : 0);
}

SKF_GAME_FUNCTION(board_area_is_free, 0x8006E4E8, 0xF8) {
    const int32_t x = arg_s32(ctx, 0), y = arg_s32(ctx, 1);
    // Coordinates have 8 fraction bits and the shift rounds down: y = -0x80 gives row -1 with a
    // fraction, so rows -1 and 0 are both tested.
    const int32_t c = x >> 8, r = y >> 8;
    const bool x_frac = (x & 0xFF) != 0, y_frac = (y & 0xFF) != 0;
    auto empty = [&](int32_t cc, int32_t rr) { return call(rdram, ctx, board_cell_is_empty, cc, rr).v0 != 0; };
    // A one-cell square touches a further column or row only when that coordinate has a fraction.
    // For x = 0x180, y = 0x200 the cells tested are (1, 2) and (2, 2). Testing stops at the first
    // occupied cell.
    bool free = empty(c, r);
    if (free && x_frac) free = empty(c + 1, r);
    if (free && y_frac) {
        free = empty(c, r + 1);
        if (free && x_frac) free = empty(c + 1, r + 1);
    }
    set_result(ctx, free ? 1 : 0);
}

SKF_GAME_FUNCTION(board_rows_occupied, 0x8006DDD0, 0x70) {
    const int32_t n = arg_s32(ctx, 0);
    const uint32_t grid = grid_of(rdram);
    uint32_t hit = 0;
    // Covers the top n rows, walking the pointer table backwards until a block is found. With n =
    // 0 the loop never runs and the result is 0; n must not exceed the number of rows.
    for (int32_t i = n * board::columns - 1; i >= 0 && hit == 0; --i)
        if (BlockCell{rdram, read_u32(rdram, grid + board::pointers + 4 * static_cast<uint32_t>(i))}.kind() !=
            BlockCell::kind_empty)
            hit = 1;
    set_result(ctx, hit);
}

SKF_GAME_FUNCTION(board_cell_put, 0x8006DE40, 0xF8) {
    const int32_t c = arg_s32(ctx, 0), r = arg_s32(ctx, 1);
    const uint8_t kind = static_cast<uint8_t>(arg_u32(ctx, 2));
    // Off-board positions are ignored without a report, unlike in board_cells_swap.
    if (!board::on_board(c, r)) return;
    const uint32_t grid = grid_of(rdram);
    const BlockCell cell{rdram, cell_at(rdram, grid, c, r)};
    cell.set_kind(kind);
    const uint32_t pool = grid + board::group_pool;
    // Each new block starts in a group of its own; board_place_blocks merges the groups afterwards
    // when several blocks belong together.
    const uint32_t group = call(rdram, ctx, slot_pool_find_free, pool).v0;
    cell.set_group(static_cast<uint8_t>(group));
    // The group is read back from the cell, so the slot held is exactly the byte-sized number the
    // record stores.
    call(rdram, ctx, slot_pool_hold, pool, static_cast<uint32_t>(cell.group()));
    cell.set_flags(static_cast<uint8_t>(cell.flags() & ~BlockCell::flag_free));
    // The table holds one 4-byte shape address per kind, so kind must be a valid index into it.
    const uint32_t shape = read_u32(rdram, board::shape_table + 4 * kind);
    const uint32_t colours = read_u32(rdram, shape + board::shape_colours);
    call(rdram, ctx, block_cell_show, cell.at(BlockCell::display_part), c, r, colours);
    // Must follow set_kind, because board_cell_touch skips cells that are still empty.
    call(rdram, ctx, board_cell_touch, c, r);
}

SKF_GAME_FUNCTION(board_place_blocks, 0x8006DF38, 0x1B0) {
    // The placement record holds the address of the coordinate pairs at 0, the kind at 4 and the
    // pair count at 5. All its blocks share that one kind.
    const uint32_t placement = arg_u32(ctx, 0);
    const uint32_t pairs = read_u32(rdram, placement);
    const uint8_t kind = read_u8(rdram, placement + 4);
    const uint32_t count = read_u8(rdram, placement + 5);
    if (count == 0) return;
    // Pairs are signed bytes, column then row, so 0xFF reads as -1.
    auto column = [&](uint32_t k) { return static_cast<int32_t>(static_cast<int8_t>(read_u8(rdram, pairs + 2 * k))); };
    auto row = [&](uint32_t k) { return static_cast<int32_t>(static_cast<int8_t>(read_u8(rdram, pairs + 2 * k + 1))); };
    // All positions are checked before any block is put, so a placement lands whole or leaves the
    // board unchanged.
    for (uint32_t k = 0; k < count; ++k)
        if (!board::on_board(column(k), row(k))) return;
    for (uint32_t k = 0; k < count; ++k) call(rdram, ctx, board_cell_put, column(k), row(k), uint32_t{kind});
    // A single block keeps the group board_cell_put gave it. It has nothing to merge with, and
    // group_land is not called for it.
    if (count < 2) return;
    const uint32_t head = call(rdram, ctx, board_cell_get, column(0), row(0)).v0;
    // The first block is the head, and each later one is merged into it in list order, before
    // group_land is called once with that head.
    for (uint32_t k = 1; k < count; ++k)
        call(rdram, ctx, group_merge, head, call(rdram, ctx, board_cell_get, column(k), row(k)).v0);
    call(rdram, ctx, group_land, head);
}

SKF_GAME_FUNCTION(board_cells_swap, 0x8006E0E8, 0x1A0) {
    const int32_t c1 = arg_s32(ctx, 0), r1 = arg_s32(ctx, 1), c2 = arg_s32(ctx, 2), r2 = arg_s32(ctx, 3);
    if (!board::on_board(c1, r1)) {
        call(rdram, ctx, fatal_error_report, board::swap_first_message, board::swap_first_detail);
        return;
    }
    if (!board::on_board(c2, r2)) {
        call(rdram, ctx, fatal_error_report, board::swap_second_message, board::swap_second_detail);
        return;
    }
    const uint32_t grid = grid_of(rdram);
    const uint32_t slot1 = grid + board::pointers + 4 * static_cast<uint32_t>(r1 * board::columns + c1);
    const uint32_t slot2 = grid + board::pointers + 4 * static_cast<uint32_t>(r2 * board::columns + c2);
    const uint32_t first = read_u32(rdram, slot1), second = read_u32(rdram, slot2);
    // Only the table entries change places. The records stay where they are in storage, so a cell
    // address held elsewhere still refers to the same block after the swap.
    write_u32(rdram, slot1, second);
    write_u32(rdram, slot2, first);
    // Each record is told its new position through the target only. The origin fields of its
    // display object are left alone, so the old and new places can differ until something else
    // brings them together.
    call(rdram, ctx, block_cell_set_target, second + BlockCell::display_part, c1, r1);
    call(rdram, ctx, block_cell_set_target, first + BlockCell::display_part, c2, r2);
}

SKF_GAME_FUNCTION(board_cell_remove, 0x8006E288, 0xC4) {
    const BlockCell cell{rdram, arg_u32(ctx, 0)};
    // The position is taken before the clear, so the loops below do not depend on what cell_clear
    // leaves in the record.
    const int32_t c = cell.column(), r = cell.row();
    call(rdram, ctx, cell_clear, cell.addr());
    // The eight neighbours are queued before the column shifts, while they still stand at these
    // coordinates. Edge positions need no test, since board_cell_touch ignores off-board and empty
    // cells.
    for (int32_t dc = -1; dc <= 1; ++dc)
        for (int32_t dr = -1; dr <= 1; ++dr)
            if (dc != 0 || dr != 0) call(rdram, ctx, board_cell_touch, c + dc, r + dr);
    // Bubbles the cleared cell to the top: for r = 3 the swaps are 3-2, 2-1 and 1-0, leaving it in
    // row 0 and each cell that was above it one row lower. For r = 0 nothing moves.
    for (int32_t k = r; k >= 1; --k) call(rdram, ctx, board_cells_swap, c, k, c, k - 1);
}

SKF_GAME_FUNCTION(board_row_remove, 0x8006E34C, 0x14C) {
    const int32_t r = arg_s32(ctx, 0);
    if (r < 0 || r >= board::rows) {
        call(rdram, ctx, fatal_error_report, board::row_message, board::row_detail);
        return;
    }
    const uint32_t grid = grid_of(rdram);
    for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, cell_clear, cell_at(rdram, grid, c, r));
    // Both adjacent rows are queued before the shift changes their row numbers. For the top or
    // bottom row one of the two loops falls off the board and does nothing.
    for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, board_cell_touch, c, r - 1);
    for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, board_cell_touch, c, r + 1);
    // The same climb as in board_cell_remove, for a full row: the cleared records end up in row 0
    // and are reused there, with no allocation.
    for (int32_t k = r; k >= 1; --k)
        for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, board_cells_swap, c, k, c, k - 1);
}

SKF_GAME_FUNCTION(board_cell_touch, 0x8006E64C, 0xA8) {
    const int32_t c = arg_s32(ctx, 0), r = arg_s32(ctx, 1);
    if (!board::on_board(c, r)) return;
    const uint32_t grid = grid_of(rdram);
    const uint32_t cell = cell_at(rdram, grid, c, r);
    if (BlockCell{rdram, cell}.kind() == BlockCell::kind_empty) return;
    // Queued cells wait in the grid's own list until board_refresh_flush is called for that grid.
    call(rdram, ctx, refresh_list_add, grid + board::refresh_list, cell, 1);
}

SKF_GAME_FUNCTION(block_cell_show, 0x8006E940, 0x88) {
    const uint32_t part = arg_u32(ctx, 0);
    const int32_t c = arg_s32(ctx, 1), r = arg_s32(ctx, 2);
    const uint32_t colours = arg_u32(ctx, 3);
    const uint32_t object = call(rdram, ctx, block_object_alloc).v0;
    // Stored before the position calls, which find the object through this field and would skip
    // its pose if it were zero.
    write_u32(rdram, part + 4, object);
    call(rdram, ctx, block_sprite_set_colours, object + board::object_sprite, colours);
    // Origin and target receive the same cell, so a new block starts out already at its
    // destination.
    call(rdram, ctx, block_cell_set_origin, part, c, r);
    call(rdram, ctx, block_cell_set_target, part, c, r);
    call(rdram, ctx, block_sprite_init, object + board::object_sprite);
}

SKF_GAME_FUNCTION(block_cell_set_origin, 0x8006E8B0, 0x48) {
    const uint32_t part = arg_u32(ctx, 0);
    const int32_t c = arg_s32(ctx, 1), r = arg_s32(ctx, 2);
    write_u8(rdram, part + 1, static_cast<uint8_t>(c));
    write_u8(rdram, part + 2, static_cast<uint8_t>(r));
    const uint32_t object = read_u32(rdram, part + 4);
    // A part without an object still records its column and row; only the pose is skipped.
    if (object != 0)
        write_pose(rdram, object, board::pose_column, c, r, {0x02, 0x04, 0x06, 0x0C, 0x0E, 0x10, 0x12});
}

SKF_GAME_FUNCTION(block_cell_set_target, 0x8006E8F8, 0x48) {
    const uint32_t part = arg_u32(ctx, 0);
    const int32_t c = arg_s32(ctx, 1), r = arg_s32(ctx, 2);
    write_u8(rdram, part + 1, static_cast<uint8_t>(c));
    write_u8(rdram, part + 2, static_cast<uint8_t>(r));
    const uint32_t object = read_u32(rdram, part + 4);
    // These offsets are the origin's shifted by 0x12, so the object carries two pose records of
    // the same shape, one for the origin and one for the target.
    if (object != 0)
        write_pose(rdram, object, board::target_column, c, r, {0x14, 0x16, 0x18, 0x1E, 0x20, 0x22, 0x24});
}

SKF_GAME_FUNCTION(board_grid_init, 0x8006E724, 0x148) {
    const uint32_t grid = arg_u32(ctx, 0);
    write_u16(rdram, grid + board::cell_count, board::cells);
    call(rdram, ctx, refresh_list_init, grid + board::refresh_list);
    const uint32_t count = read_u16(rdram, grid + board::cell_count);
    // One slot more than there are cells: slot 0 is held at once and kept from use, which still
    // leaves a separate group for every cell on a full board.
    call(rdram, ctx, slot_pool_create, grid + board::group_pool, count + 1);
    call(rdram, ctx, slot_pool_hold, grid + board::group_pool, 0);
    // All cells share one allocation, which board_grid_free releases in one call.
    const uint32_t storage = call(rdram, ctx, heap_alloc, count * BlockCell::record_size).v0;
    write_u32(rdram, grid + board::storage, storage);
    for (uint32_t i = 0; i < count; ++i) call(rdram, ctx, cell_init_empty, storage + BlockCell::record_size * i);
    // Both sentinels live inside the grid record and are absent from the pointer table, so swaps
    // cannot move them.
    const BlockCell above{rdram, grid + board::above_sentinel};
    call(rdram, ctx, cell_init_sentinel, above.addr());
    above.set_kind(BlockCell::kind_empty);
    above.set_flags(static_cast<uint8_t>(above.flags() | BlockCell::flag_free));
    const BlockCell outside{rdram, grid + board::outside_sentinel};
    call(rdram, ctx, cell_init_sentinel, outside.addr());
    outside.set_kind(BlockCell::kind_wall);
    // The table starts in storage order, entry i pointing at record i; later swaps permute it but
    // never drop or duplicate an address.
    for (uint32_t i = 0; i < count; ++i)
        write_u32(rdram, grid + board::pointers + 4 * i, storage + BlockCell::record_size * i);
}

SKF_GAME_FUNCTION(board_grid_free, 0x8006E86C, 0x44) {
    const uint32_t grid = arg_u32(ctx, 0);
    call(rdram, ctx, heap_free, read_u32(rdram, grid + board::storage));
    // Zeroed so that the grid keeps no address of released storage. The grid record itself is not
    // freed here.
    write_u32(rdram, grid + board::storage, 0);
    call(rdram, ctx, slot_pool_free, grid + board::group_pool);
}

SKF_GAME_FUNCTION(board_refresh_flush, 0x8006E6F4, 0x30) {
    // Works on the grid passed in, not the current player's; the second argument is handed on
    // unchanged.
    call(rdram, ctx, refresh_list_flush, arg_u32(ctx, 0) + board::refresh_list, arg_u32(ctx, 1));
}

}  // namespace game
