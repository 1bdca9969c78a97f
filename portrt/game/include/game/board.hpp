#pragma once
// A player's well: the BoardGrid of 200 moving BlockCells and two sentinels,
// the block groups chained through the cells, the refresh list that re-tiles
// them, the board's screen rectangle and the hold box's piece entry.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct BlockCell : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    static constexpr uint8_t flag_mark = 1, flag_free = 2, flag_counted = 4;
    static constexpr uint8_t kind_empty = 7, kind_wall = 8, kind_sentinel_setup = 9;
    static constexpr uint8_t no_square = 255, sentinel_square = 254;
    static constexpr uint32_t display_part = 8;
    GUEST_FIELD(uint8_t, flags, 0x0)
    GUEST_FIELD(uint8_t, kind, 0x1)
    GUEST_FIELD(uint8_t, group, 0x2)
    GUEST_FIELD(uint8_t, square, 0x3)
    GUEST_FIELD(uint32_t, next, 0x4)
    GUEST_FIELD(uint8_t, serial, 0x8)
    GUEST_FIELD(int8_t, column, 0x9)
    GUEST_FIELD(int8_t, row, 0xA)
    GUEST_FIELD(uint32_t, display, 0xC)
};

namespace board {
inline constexpr int32_t columns = 10, rows = 20;
inline constexpr uint32_t cells = 200;
// BoardGrid offsets.
inline constexpr uint32_t storage = 0x0000;
inline constexpr uint32_t pointers = 0x0004;
inline constexpr uint32_t above_sentinel = 0x0324;
inline constexpr uint32_t outside_sentinel = 0x0334;
inline constexpr uint32_t refresh_list = 0x0344;
inline constexpr uint32_t group_pool = 0x1608;
inline constexpr uint32_t cell_count = 0x1614;  // u16
inline constexpr uint32_t grid_size = 0x1618;
// CellRefreshList offsets.
inline constexpr uint32_t refresh_entry_size = 8;
inline constexpr uint32_t refresh_capacity = 0x12C0;  // u16
inline constexpr uint32_t refresh_count = 0x12C2;     // u16
inline constexpr uint16_t refresh_entries = 600;
// Display object pose halfwords written when a cell is placed or moved.
inline constexpr uint32_t pose_column = 0x08, pose_row = 0x0A;
inline constexpr uint32_t target_column = 0x1A, target_row = 0x1C;
inline constexpr uint32_t object_sprite = 40;
// Current player's records.
inline constexpr uint32_t current_grid = 0x8011FBD0;
inline constexpr uint32_t current_squares = 0x8011FBA0;
inline constexpr uint32_t current_serial = 0x8011FBE0;
inline constexpr uint32_t current_tile_area = 0x8011FCB0;
inline constexpr uint32_t tile_table = 0xDC00;  // in the tile area: 256 tile addresses by mask
inline constexpr uint32_t square_count = 44, square_record = 18, square_array = 4;
// Piece shapes by kind; the colour set word of a shape.
inline constexpr uint32_t shape_table = 0x800D0110;
inline constexpr uint32_t shape_colours = 0x18;
// Sound of a landing group.
inline constexpr uint32_t sfx_player = 0x801235B0, play_sfx_set = 0x800D3A90;
inline constexpr int32_t land_sound_low = 5, land_sound_high = 7;
// Records inside the falling piece.
inline constexpr uint32_t piece_grid = 0x33A8;
inline constexpr uint32_t piece_ghost_enable_byte = 0x538;
inline constexpr uint32_t display_pool_capacity = 220, falling_list_capacity = 200;
// Square highlight image.
inline constexpr uint32_t highlight_image = 0x8011FBB0;
inline constexpr uint32_t image_archive = 0x273A00;
// Fatal report texts.
inline constexpr uint32_t swap_first_message = 0x800DD884, swap_first_detail = 0x800DD89C;
inline constexpr uint32_t swap_second_message = 0x800DD8AC, swap_second_detail = 0x800DD8C4;
inline constexpr uint32_t row_message = 0x800DD8D4, row_detail = 0x800DD8EC;
inline constexpr uint32_t refresh_full_message = 0x800DD844, refresh_full_detail = 0x800DD864;
inline constexpr uint32_t refresh_flag_message = 0x800DD810, refresh_flag_detail = 0x800DD82C;
inline constexpr uint32_t highlight_message = 0x800DD72C, highlight_detail = 0x800DD754;

constexpr bool on_board(int32_t c, int32_t r) { return c >= 0 && c < columns && r >= 0 && r < rows; }
}  // namespace board

struct BoardRect : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(int16_t, x, 0x0)
    GUEST_FIELD(int16_t, y, 0x2)
    GUEST_FIELD(int16_t, cell_size, 0x4)
};

struct PieceEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, shape, 0x0)
    GUEST_FIELD(uint8_t, width, 0x4)
    GUEST_FIELD(uint8_t, height, 0x5)
};

// Board grid.
portrt::GuestFunction board_cell_get, board_cell_is_empty, board_area_is_free, board_rows_occupied, board_cell_put,
    board_place_blocks, board_cells_swap, board_cell_remove, board_row_remove, board_cell_touch, block_cell_show,
    block_cell_set_origin, block_cell_set_target, board_grid_init, board_grid_free, board_refresh_flush;
// Block layer and groups.
portrt::GuestFunction group_merge, cell_leave_group, cell_detach, group_mark, cell_clear, cell_update_tile, group_land,
    cell_init_sentinel, cell_init_empty, refresh_entry_apply, refresh_list_flush, refresh_list_add, refresh_list_init,
    board_row_has_blocks, player_board_reset, player_board_free, player_board_refresh, piece_ghost_enable,
    board_rect_set, board_rect_origin, board_rect_size, board_rect_centre, piece_entry_init, piece_entry_clear,
    piece_entry_set_kind, piece_entry_position, piece_entry_pivot, square_highlight_image_load,
    square_highlight_image_free;

}  // namespace game
