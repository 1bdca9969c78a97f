// Piece shapes, rotation and collision: where the current piece's blocks lie
// on the board, the fit test, the tentative move, and the cells it locks on.

#include "game/board.hpp"
#include "game/piece.hpp"
#include "game/random.hpp"

namespace game {

namespace {

// The pivot bytes follow the rotation; the shape comes from the kind, as the
// game looks it up afresh for every move.
void refresh_pivot(const PieceRecord& p) {
    const PieceShape shape{p.rdram(), PieceShape::of_kind(p.rdram(), p.kind())};
    p.set_pivot_column(shape.pivot_column(p.rotation()));
    p.set_pivot_row(shape.pivot_row(p.rotation()));
}

// Makes the move without testing it. The rotation is stored before the pivot is refreshed, since
// the pivot is looked up by the new rotation.
void apply_move(const PieceRecord& p, int32_t dx, int32_t dy, int32_t dr) {
    p.set_column(static_cast<int8_t>(p.column() + dx));
    p.set_row(static_cast<int8_t>(p.row() + dy));
    // The mask wraps in both directions: 3 + 1 gives 0, and 0 - 1 gives 3.
    p.set_rotation(static_cast<uint8_t>((p.rotation() + dr) & 3));
    refresh_pivot(p);
}

// Needs the same three steps that were given to apply_move. The pivot is not saved anywhere but
// looked up again from the restored rotation.
void undo_move(const PieceRecord& p, int32_t dx, int32_t dy, int32_t dr) {
    p.set_column(static_cast<int8_t>(p.column() - dx));
    p.set_row(static_cast<int8_t>(p.row() - dy));
    p.set_rotation(static_cast<uint8_t>((p.rotation() - dr) & 3));
    refresh_pivot(p);
}

}  // namespace

// Turns block b about the pivot in whole cells and adds the piece's column and row. It works on
// the current piece, not on a record passed in.
SKF_GAME_FUNCTION(piece_block_cell, 0x80066C10, 0xB8) {
    const uint32_t b = arg_u32(ctx, 0) & 0xFF, out = arg_u32(ctx, 1);
    const PieceRecord p = PieceRecord::current(rdram);
    // Each table entry holds the sine and then the cosine as whole numbers. With s = 1 and c = 0,
    // a block one column right of the pivot (dx 1, dy 0) lands one row further down.
    const uint32_t entry = piece::rotation_table + piece::rotation_entry * p.rotation();
    const int32_t s = read_s32(rdram, entry), c = read_s32(rdram, entry + 4);
    const PieceShape shape{rdram, p.shape()};
    const int32_t dx = shape.block_column(b) - p.pivot_column();
    const int32_t dy = shape.block_row(b) - p.pivot_row();
    write_u8(rdram, out, static_cast<uint8_t>(p.column() + c * dx - s * dy));
    write_u8(rdram, out + 1, static_cast<uint8_t>(p.row() + s * dx + c * dy));
}

// The cells come from the current piece through piece_block_cell, and the record address the
// callers pass is not read. A record under test must therefore be the current one.
SKF_GAME_FUNCTION(piece_fits, 0x80066D0C, 0x80) {
    GuestFrame frame(ctx, 8);
    const uint32_t cell = frame.addr(0);
    uint32_t fits = 1;
    for (uint32_t b = 0; b < piece::block_count && fits == 1; ++b) {
        call(rdram, ctx, piece_block_cell, b, cell);
        // The cell bytes are read back signed, so a block above row 0 is looked up with a negative
        // row.
        const uint32_t found = call(rdram, ctx, board_cell_get, read_s8(rdram, cell), read_s8(rdram, cell + 1)).v0;
        if (read_u8(rdram, found + piece::cell_kind) != piece::empty_kind) fits = 0;
    }
    set_result(ctx, fits);
}

// Only answers the question: the move is undone whatever the result, so the record ends as it
// began.
SKF_GAME_FUNCTION(piece_can_move, 0x80066D8C, 0x148) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    const int32_t dx = arg_s32(ctx, 1), dy = arg_s32(ctx, 2), dr = arg_s32(ctx, 3);
    apply_move(p, dx, dy, dr);
    // The answer has to be taken before the undo, because the fit test reads the moved record.
    const uint32_t ok = call(rdram, ctx, piece_fits, p.addr()).v0 & 0xFF;
    undo_move(p, dx, dy, dr);
    set_result(ctx, ok);
}

// Keeps the move when it fits and undoes it when it does not. The stored cell list is not touched;
// piece_store_cells fills that separately.
SKF_GAME_FUNCTION(piece_try_move, 0x80066ED4, 0x14C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    const int32_t dx = arg_s32(ctx, 1), dy = arg_s32(ctx, 2), dr = arg_s32(ctx, 3);
    apply_move(p, dx, dy, dr);
    if ((call(rdram, ctx, piece_fits, p.addr()).v0 & 0xFF) != 0) {
        set_result(ctx, 1);
        return;
    }
    undo_move(p, dx, dy, dr);
    set_result(ctx, 0);
}

// Saves the cells as two-byte pairs, so block 2 goes 4 bytes into the list. Run it after the last
// move and before piece_write_to_board, which reads the saved list.
SKF_GAME_FUNCTION(piece_store_cells, 0x800675A8, 0x5C) {
    const PieceRecord p = PieceRecord::current(rdram);
    for (uint32_t b = 0; b < piece::block_count; ++b)
        call(rdram, ctx, piece_block_cell, b, p.at(PieceRecord::cells_offset + 2 * b));
}

SKF_GAME_FUNCTION(piece_write_to_board, 0x80066CC8, 0x44) {
    const PieceRecord p = PieceRecord::current(rdram);
    GuestFrame frame(ctx, block_placement::size);
    const uint32_t placement = frame.addr(0);
    // Hands over the address of the saved pairs and does not work them out again, so stale cells
    // would be placed as they stand.
    write_u32(rdram, placement + block_placement::pairs, p.at(PieceRecord::cells_offset));
    write_u8(rdram, placement + block_placement::kind, p.kind());
    write_u8(rdram, placement + block_placement::count, static_cast<uint8_t>(piece::block_count));
    call(rdram, ctx, board_place_blocks, placement);
}

SKF_GAME_FUNCTION(piece_top_row, 0x80067BC0, 0x5C) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    // Smaller rows are higher. The start value lies below the well, so any block inside it
    // replaces it.
    int32_t top = piece::below_well;
    for (uint32_t b = 0; b < piece::block_count; ++b)
        if (p.cell_row(b) < top) top = p.cell_row(b);
    set_result(ctx, static_cast<uint32_t>(top));
}

SKF_GAME_FUNCTION(piece_cell_bounds, 0x80067C1C, 0x100) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    const uint32_t rect = arg_u32(ctx, 1);
    // Block 0 gives the rectangle a real starting point, so the loop can begin at block 1 and only
    // widen it. Columns 3, 4, 4 and 5 end as x0 = 3 and x1 = 5.
    call(rdram, ctx, rect_set_point, rect, int32_t{p.cell_column(0)}, int32_t{p.cell_row(0)});
    for (uint32_t b = 1; b < piece::block_count; ++b) {
        const int16_t column = p.cell_column(b), row = p.cell_row(b);
        auto widen = [&](uint32_t field, int16_t v, bool take) {
            if (take) write_u16(rdram, rect + field, static_cast<uint16_t>(v));
        };
        widen(cell_rect::x0, column, column < read_s16(rdram, rect + cell_rect::x0));
        widen(cell_rect::x1, column, column > read_s16(rdram, rect + cell_rect::x1));
        widen(cell_rect::y0, row, row < read_s16(rdram, rect + cell_rect::y0));
        widen(cell_rect::y1, row, row > read_s16(rdram, rect + cell_rect::y1));
    }
}

SKF_GAME_FUNCTION(piece_cell_height, 0x80067D1C, 0x34) {
    GuestFrame frame(ctx, cell_rect::size);
    const uint32_t rect = frame.addr(0);
    call(rdram, ctx, piece_cell_bounds, arg_u32(ctx, 0), rect);
    // Both bounds are inclusive, hence the 1: rows 17 to 18 give a height of 2.
    set_result(ctx, static_cast<uint32_t>(read_s16(rdram, rect + cell_rect::y1) - read_s16(rdram, rect + cell_rect::y0) + 1));
}

}  // namespace game
