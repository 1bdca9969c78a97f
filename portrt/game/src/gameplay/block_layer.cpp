// The block layer: cell groups as circular lists with counted ids, connected
// tiles chosen from the neighbours of the same group, the refresh list, the
// player's block-layer set-up, the board rectangle, the hold box's piece
// entry and the square-highlight image.

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/next_queue.hpp"
#include "game/piece_colours.hpp"
#include "game/random.hpp"
#include "game/rom_archive.hpp"
#include "game/slot_pool.hpp"
#include "game/squares.hpp"

namespace game {

namespace {

// Each set of joined cells forms a ring through next and shares a group id, which the current
// grid's slot pool counts with one hold per member. Merging and leaving therefore change ring and
// counts together, and a cell's tile follows from which of its eight neighbours carry the same id.
// Clearing a cell first goes through cell_detach, which settles square, marks and ring while the
// links are intact, and then hands the display object to the falling list. The refresh list stores
// cells whose tiles are recomputed when it is flushed.
uint32_t group_pool_of(const uint8_t* rdram) { return read_u32(rdram, board::current_grid) + board::group_pool; }

// Neighbour offsets and the mask bit each sets when it shares the group.
struct Neighbour {
    int32_t dc, dr;
    uint32_t bit;
};
// The four side neighbours use the low nibble and the four diagonals the high one, so the bits
// never clash. The combined mask indexes the tile table, which ties these values to the table's
// order.
constexpr Neighbour neighbours[] = {{-1, -1, 0x80}, {0, -1, 0x01}, {1, -1, 0x10}, {-1, 0, 0x08},
                                    {1, 0, 0x02},   {-1, 1, 0x40}, {0, 1, 0x04},  {1, 1, 0x20}};

void write_pair(uint8_t* rdram, uint32_t out, int32_t a, int32_t b) {
    write_u16(rdram, out, static_cast<uint16_t>(a));
    write_u16(rdram, out + 2, static_cast<uint16_t>(b));
}

}  // namespace

SKF_GAME_FUNCTION(group_merge, 0x8006D450, 0xB0) {
    const BlockCell a{rdram, arg_u32(ctx, 0)}, b{rdram, arg_u32(ctx, 1)};
    // Needed for more than speed: exchanging the next links of two cells in the same ring would
    // split it in two.
    if (a.group() == b.group()) return;
    const uint32_t pool = group_pool_of(rdram);
    const uint32_t g = a.group();
    uint32_t cell = b.addr();
    do {
        const BlockCell member{rdram, cell};
        // Each member of b's ring gives up its hold on the old id and takes one on a's id, so the
        // counts keep matching the number of members. The links are not touched until the walk is
        // over.
        call(rdram, ctx, slot_pool_drop, pool, uint32_t{member.group()});
        member.set_group(static_cast<uint8_t>(g));
        call(rdram, ctx, slot_pool_hold, pool, g);
        cell = member.next();
    } while (cell != b.addr());
    // Exchanging the two next links joins the rings: a-x-a and b-y-b become a-y-b-x-a.
    const uint32_t a_next = a.next();
    a.set_next(b.next());
    b.set_next(a_next);
}

SKF_GAME_FUNCTION(cell_leave_group, 0x8006D500, 0xBC) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    // A cell alone in its ring already has a group of its own and keeps its id.
    if (c.next() == c.addr()) return;
    const uint32_t pool = group_pool_of(rdram);
    // At least one other member still holds the old id here, so the search that follows does not
    // find it free.
    call(rdram, ctx, slot_pool_drop, pool, uint32_t{c.group()});
    c.set_group(static_cast<uint8_t>(call(rdram, ctx, slot_pool_find_free, pool).v0));
    call(rdram, ctx, slot_pool_hold, pool, uint32_t{c.group()});
    // The ring has links in one direction only, so the predecessor is found by walking round until
    // a cell points back to this one.
    uint32_t p = c.addr();
    while (BlockCell{rdram, p}.next() != c.addr()) p = BlockCell{rdram, p}.next();
    BlockCell{rdram, p}.set_next(c.next());
    c.set_next(c.addr());
}

SKF_GAME_FUNCTION(cell_detach, 0x8006D5BC, 0xB8) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    // Only an index below square_count names a square record; other values, such as the no_square
    // written afterwards, must not be turned into an address.
    if (c.square() < board::square_count) {
        const uint32_t square =
            read_u32(rdram, board::current_squares) + board::square_array + board::square_record * c.square();
        call(rdram, ctx, square_release_cell, square, c.at(BlockCell::display_part));
        c.set_square(BlockCell::no_square);
    }
    // Marking comes before leaving, because group_mark walks the ring: the other way round, the
    // cells left behind would not be marked.
    call(rdram, ctx, group_mark, c.addr());
    call(rdram, ctx, cell_leave_group, c.addr());
    call(rdram, ctx, board_cell_touch, int32_t{c.column()}, int32_t{c.row()});
}

SKF_GAME_FUNCTION(group_mark, 0x8006D998, 0x40) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    // A mark on this cell is taken to mean that its whole ring has been marked, so the walk is
    // skipped. Free cells are not marked at all.
    if ((c.flags() & (BlockCell::flag_mark | BlockCell::flag_free)) != 0) return;
    uint32_t cell = c.addr();
    do {
        const BlockCell member{rdram, cell};
        member.set_flags(static_cast<uint8_t>(member.flags() | BlockCell::flag_mark));
        cell = member.next();
    } while (cell != c.addr());
}

SKF_GAME_FUNCTION(cell_clear, 0x8006D674, 0xB4) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    if (c.kind() == BlockCell::kind_empty) return;
    // Must run before the fields are reset: it needs the old square index and ring links, and
    // group_mark would skip a cell that already has flag_free.
    call(rdram, ctx, cell_detach, c.addr());
    // After the detach the cell is the sole member of its group, so this gives up that group's
    // last hold.
    call(rdram, ctx, slot_pool_drop, group_pool_of(rdram), uint32_t{c.group()});
    c.set_flags(BlockCell::flag_free);
    c.set_kind(BlockCell::kind_empty);
    c.set_group(0);
    c.set_square(BlockCell::no_square);
    c.set_next(c.addr());
    // The display object passes from the cell to the falling list and stays in use in the pool.
    // Setting the cell's own pointer to 0 afterwards leaves the falling slot as its holder.
    const uint32_t slot = call(rdram, ctx, falling_block_slot_alloc).v0;
    write_u32(rdram, slot, c.display());
    c.set_display(0);
}

SKF_GAME_FUNCTION(cell_update_tile, 0x8006D728, 0x1E8) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    const uint32_t display = c.display();
    // Cells without a display object, such as cleared ones, have no sprite to change.
    if (display == 0) return;
    const int32_t col = c.column(), row = c.row();
    const uint8_t g = c.group();
    uint32_t mask = 0;
    for (const Neighbour& n : neighbours) {
        // For a cell in column 0 this asks for column -1, so the lookup has to answer for
        // positions just outside the board too. Only group ids are compared, not kinds or colours.
        const uint32_t other = call(rdram, ctx, board_cell_get, col + n.dc, row + n.dr).v0;
        if (BlockCell{rdram, other}.group() == g) mask |= n.bit;
    }
    // The table holds one 4-byte entry per mask. Same-group neighbours on both sides in the row
    // give 0x08 | 0x02 = 0x0A, the entry at byte offset 40.
    const uint32_t tile = read_u32(rdram, read_u32(rdram, board::current_tile_area) + board::tile_table + 4 * mask);
    call(rdram, ctx, block_sprite_set_tile, display + board::object_sprite, tile);
}

SKF_GAME_FUNCTION(group_land, 0x8006D910, 0x88) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    if (c.kind() == BlockCell::kind_empty) return;
    // One random sound is played for the whole group, however many cells it has; the tiles are
    // then updated cell by cell.
    const uint32_t sound = call(rdram, ctx, rand_range, board::land_sound_low, board::land_sound_high).v0;
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, sound);
    uint32_t cell = c.addr();
    do {
        call(rdram, ctx, cell_update_tile, cell);
        cell = BlockCell{rdram, cell}.next();
    } while (cell != c.addr());
}

SKF_GAME_FUNCTION(cell_init_sentinel, 0x8006DA8C, 0x64) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    // Starting with the mark set makes group_mark return at once for a sentinel.
    c.set_flags(BlockCell::flag_mark);
    c.set_kind(BlockCell::kind_sentinel_setup);
    c.set_group(0);
    c.set_square(BlockCell::sentinel_square);
    c.set_next(c.addr());
    call(rdram, ctx, cell_display_reset, c.at(BlockCell::display_part));
}

SKF_GAME_FUNCTION(cell_init_empty, 0x8006DAF0, 0x64) {
    const BlockCell c{rdram, arg_u32(ctx, 0)};
    c.set_flags(BlockCell::flag_free);
    c.set_kind(BlockCell::kind_empty);
    c.set_group(0);
    c.set_square(BlockCell::no_square);
    // A ring of one cell: the walks that follow next until they return to their start end after a
    // single step.
    c.set_next(c.addr());
    call(rdram, ctx, cell_display_reset, c.at(BlockCell::display_part));
}

SKF_GAME_FUNCTION(refresh_entry_apply, 0x8006DB54, 0x64) {
    const uint32_t entry = arg_u32(ctx, 0);
    // An entry is a cell address followed by a flag byte at offset 4. The value 1 is the one flag
    // accepted; others are reported as a fatal error.
    if (read_u8(rdram, entry + 4) == 1)
        call(rdram, ctx, cell_update_tile, read_u32(rdram, entry));
    else
        call(rdram, ctx, fatal_error_report, board::refresh_flag_message, board::refresh_flag_detail);
}

SKF_GAME_FUNCTION(refresh_list_flush, 0x8006DBB8, 0x64) {
    const uint32_t list = arg_u32(ctx, 0), w = arg_u32(ctx, 1);
    // The count is read again on each pass, so an entry appended during the flush is handled as
    // well. It is reset only after the last entry.
    for (uint32_t i = 0; i < read_u16(rdram, list + board::refresh_count); ++i)
        call(rdram, ctx, refresh_entry_apply, list + board::refresh_entry_size * i, w);
    write_u16(rdram, list + board::refresh_count, 0);
}

SKF_GAME_FUNCTION(refresh_list_add, 0x8006DC1C, 0xA4) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint16_t count = read_u16(rdram, list + board::refresh_count);
    // A full list is reported and left unchanged, so entries never grow past the capacity.
    // Duplicates are not looked for; a cell added twice just has its tile computed twice.
    if (count >= read_u16(rdram, list + board::refresh_capacity)) {
        call(rdram, ctx, fatal_error_report, board::refresh_full_message, board::refresh_full_detail);
        return;
    }
    const uint32_t entry = list + board::refresh_entry_size * count;
    write_u32(rdram, entry, arg_u32(ctx, 1));
    write_u8(rdram, entry + 4, static_cast<uint8_t>(arg_u32(ctx, 2)));
    write_u16(rdram, list + board::refresh_count, static_cast<uint16_t>(count + 1));
}

SKF_GAME_FUNCTION(refresh_list_init, 0x8006DCC0, 0x10) {
    const uint32_t list = arg_u32(ctx, 0);
    write_u16(rdram, list + board::refresh_capacity, board::refresh_entries);
    write_u16(rdram, list + board::refresh_count, 0);
}

SKF_GAME_FUNCTION(board_row_has_blocks, 0x8006DD64, 0x6C) {
    const int32_t row = arg_s32(ctx, 0);
    const uint32_t grid = read_u32(rdram, board::current_grid);
    uint32_t hit = 0;
    // Stops at the first cell that is not empty. The pointers are stored row by row, so column c
    // of a row is entry row * columns + c.
    for (int32_t c = 0; c < board::columns && hit == 0; ++c) {
        const uint32_t slot = grid + board::pointers + 4 * static_cast<uint32_t>(row * board::columns + c);
        if (BlockCell{rdram, read_u32(rdram, slot)}.kind() != BlockCell::kind_empty) hit = 1;
    }
    set_result(ctx, hit);
}

SKF_GAME_FUNCTION(player_board_reset, 0x8006D200, 0x78) {
    const uint32_t piece = arg_u32(ctx, 0), bag = arg_u32(ctx, 1), transform = arg_u32(ctx, 2);
    call(rdram, ctx, block_pool_create, board::display_pool_capacity, transform);
    call(rdram, ctx, falling_list_create, board::falling_list_capacity);
    // Reset ahead of board_grid_init, since cell initialisers draw serial numbers through
    // cell_display_reset.
    write_u8(rdram, read_u32(rdram, board::current_serial), 0);
    call(rdram, ctx, board_grid_init, piece + board::piece_grid);
    call(rdram, ctx, next_queue_fill, bag);
    call(rdram, ctx, piece_ghost_enable, piece);
    write_u8(rdram, piece, 0);
}

SKF_GAME_FUNCTION(player_board_free, 0x8006D278, 0x48) {
    // Teardown runs in reverse order of creation; the falling list refers to objects in the pool's
    // array, so the pool goes last.
    call(rdram, ctx, board_grid_free, arg_u32(ctx, 0) + board::piece_grid);
    call(rdram, ctx, falling_list_free);
    call(rdram, ctx, block_pool_free);
}

SKF_GAME_FUNCTION(player_board_refresh, 0x8006D1B0, 0x30) {
    call(rdram, ctx, board_refresh_flush, arg_u32(ctx, 0) + board::piece_grid, arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(piece_ghost_enable, 0x80068090, 0x10) {
    write_u8(rdram, arg_u32(ctx, 0) + board::piece_ghost_enable_byte, 1);
}

SKF_GAME_FUNCTION(board_rect_set, 0x8006D2C0, 0x24) {
    const BoardRect rect{rdram, arg_u32(ctx, 0)};
    const uint32_t origin = arg_u32(ctx, 1);
    // The origin arrives as one packed word, x in the upper half and y in the lower, both signed:
    // 0x0010FFF0 gives x 16 and y -16.
    rect.set_x(static_cast<int16_t>(origin >> 16));
    rect.set_y(static_cast<int16_t>(origin & 0xFFFF));
    rect.set_cell_size(static_cast<int16_t>(arg_u32(ctx, 2)));
}

SKF_GAME_FUNCTION(board_rect_origin, 0x8006D32C, 0x18) {
    const uint32_t out = arg_u32(ctx, 0);
    const BoardRect rect{rdram, arg_u32(ctx, 1)};
    write_pair(rdram, out, rect.x(), rect.y());
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(board_rect_size, 0x8006D2E4, 0x48) {
    const uint32_t out = arg_u32(ctx, 0);
    const BoardRect rect{rdram, arg_u32(ctx, 1)};
    write_pair(rdram, out, rect.cell_size() * board::columns, rect.cell_size() * board::rows);
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(board_rect_centre, 0x8006D344, 0x7C) {
    const uint32_t out = arg_u32(ctx, 0);
    const BoardRect rect{rdram, arg_u32(ctx, 1)};
    // The extents are narrowed to 16 bits before halving, and the shift rounds down: a width of 75
    // adds 37.
    const int16_t width = static_cast<int16_t>(rect.cell_size() * board::columns);
    const int16_t height = static_cast<int16_t>(rect.cell_size() * board::rows);
    write_pair(rdram, out, rect.x() + (width >> 1), rect.y() + (height >> 1));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(piece_entry_init, 0x8006D17C, 0x18) {
    const PieceEntry e{rdram, arg_u32(ctx, 0)};
    // The shape stays 0 until piece_entry_set_kind fills it in; the width and height are kept from
    // here.
    e.set_shape(0);
    e.set_width(static_cast<uint8_t>(arg_u32(ctx, 1)));
    e.set_height(static_cast<uint8_t>(arg_u32(ctx, 2)));
}

SKF_GAME_FUNCTION(piece_entry_clear, 0x8006D194, 0x1C) {
    const PieceEntry e{rdram, arg_u32(ctx, 0)};
    e.set_shape(0);
    e.set_width(0);
    e.set_height(0);
}

SKF_GAME_FUNCTION(piece_entry_set_kind, 0x8006D090, 0x1C) {
    const PieceEntry e{rdram, arg_u32(ctx, 0)};
    // The kind is cut to its low byte and picks a 4-byte table entry, so kind 3 reads at offset
    // 12. The range is not checked here, so the caller must pass a kind the table covers.
    e.set_shape(read_u32(rdram, board::shape_table + 4 * (arg_u32(ctx, 1) & 0xFF)));
}

SKF_GAME_FUNCTION(piece_entry_position, 0x8006D0AC, 0x70) {
    const uint32_t out = arg_u32(ctx, 0);
    const PieceEntry e{rdram, arg_u32(ctx, 1)};
    // The callee writes its pair of 16-bit values through a guest address, so the temporary must
    // live in guest memory and not in a host variable.
    GuestFrame frame(ctx, 8);
    call(rdram, ctx, shape_spawn_anchor, frame.addr(0), e.shape());
    // Half the width, rounded down, is scaled by 256: a width of 5 moves x by 512. The halfwords
    // are sign-extended first, so negative anchors work.
    const int32_t x = static_cast<int16_t>(read_u16(rdram, frame.addr(0))) + (e.width() >> 1) * 256;
    const int32_t y = static_cast<int16_t>(read_u16(rdram, frame.addr(0) + 2)) - 256;
    write_pair(rdram, out, x, y);
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(piece_entry_pivot, 0x8006D11C, 0x60) {
    const uint32_t out = arg_u32(ctx, 0);
    const PieceEntry e{rdram, arg_u32(ctx, 1)};
    GuestFrame frame(ctx, 8);
    call(rdram, ctx, shape_pivot_anchor, frame.addr(0), e.shape());
    // Adds 128 to both coordinates, half of the 256 step used in piece_entry_position.
    write_pair(rdram, out, static_cast<int16_t>(read_u16(rdram, frame.addr(0))) + 128,
               static_cast<int16_t>(read_u16(rdram, frame.addr(0) + 2)) + 128);
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(square_highlight_image_load, 0x8006B248, 0x13C) {
    const uint8_t players = static_cast<uint8_t>(arg_u32(ctx, 0));
    call(rdram, ctx, wait_frame);
    uint32_t entry;
    // Three and four players share an image. Any other count is reported and returns before
    // allocating, leaving the stored image pointer as it was.
    switch (players) {
        case 1: entry = 127; break;
        case 2: entry = 128; break;
        case 3:
        case 4: entry = 129; break;
        default:
            call(rdram, ctx, fatal_error_report, board::highlight_message, board::highlight_detail);
            return;
    }
    const uint32_t size = call(rdram, ctx, archive_entry_size, board::image_archive, entry).v0;
    const uint32_t image = call(rdram, ctx, heap_alloc, size).v0;
    // The buffer belongs to this global from here on, until square_highlight_image_free hands it
    // back to the heap.
    write_u32(rdram, board::highlight_image, image);
    call(rdram, ctx, archive_load_entry, board::image_archive, image, entry);
}

SKF_GAME_FUNCTION(square_highlight_image_free, 0x8006B384, 0x2C) {
    // The global keeps its old value, so another load must come before the next free.
    call(rdram, ctx, heap_free, read_u32(rdram, board::highlight_image));
}

}  // namespace game
