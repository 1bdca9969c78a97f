// Connected-block tiles: the quadrant shapes scaled once, each tile composed
// from four shapes picked by the neighbourhood, and the mask-to-tile table.

#include "game/block_tiles.hpp"

#include "game/error_report.hpp"
#include "game/kit.hpp"

namespace game {

namespace bt = block_tiles;

namespace {

// The order in which the game scales its 13 shapes.
constexpr uint32_t scaled_shapes[] = {0x800D0690, 0x800D06B0, 0x800D06F0, 0x800D06D0, 0x800D0710,
                                      0x800D0730, 0x800D0750, 0x800D0770, 0x800D0790, 0x800D07F0,
                                      0x800D0810, 0x800D07B0, 0x800D07D0};

// Grid bytes row by row: the mask bit each cell shows (0 for the centre).
constexpr uint32_t grid_bits[9] = {bt::above_left, bt::above, bt::above_right, bt::left, 0,
                                   bt::right,      bt::below_left, bt::below, bt::below_right};

}  // namespace

// Moves each byte's low four bits into the high four, so 0x0A becomes 0xA0, and drops what was in
// the high bits. The change is made in place and must happen once: a second pass would turn every
// byte into 0.
SKF_GAME_FUNCTION(block_shape_scale, 0x80075DBC, 0x38) {
    const uint32_t shape = arg_u32(ctx, 0);
    for (uint32_t k = 0; k < bt::shape_bytes; ++k)
        write_u8(rdram, shape + k, static_cast<uint8_t>(read_u8(rdram, shape + k) * 16));
}

// Has to run before tiles are composed, because composing copies the shape data as it stands at
// that moment.
SKF_GAME_FUNCTION(block_tile_masks_scale, 0x80075DF4, 0xBC) {
    for (uint32_t shape : scaled_shapes) call(rdram, ctx, block_shape_scale, shape);
}

SKF_GAME_FUNCTION(block_tile_quadrant, 0x800758B0, 0x1D4) {
    const uint32_t x = arg_u32(ctx, 0), y = arg_u32(ctx, 1), dest = arg_u32(ctx, 2);
    auto cell = [&](uint32_t row, uint32_t column) -> uint32_t {
        return read_u8(rdram, bt::neighbour_grid + 3 * row + column);
    };
    // Reads the 2 by 2 window of the grid whose top left cell is (x, y). For quadrant (0, 0) with
    // only the block above present, the cells are 0, 1, 0 and the centre's 1, which gives 2 + 8 =
    // 10.
    const uint32_t pattern = cell(y, x) + 2 * cell(y, x + 1) + 4 * cell(y + 1, x) + 8 * cell(y + 1, x + 1);
    const uint32_t shape = read_u32(rdram, bt::quadrant_pointer(x, y, pattern));
    if (shape == 0) {
        call(rdram, ctx, fatal_error_report, bt::no_shape_message, bt::no_shape_detail);
        return;  // the report does not come back in the game
    }
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column)
            write_u16(rdram, dest + row * bt::tile_row_bytes + 2 * column, read_u16(rdram, shape + 8 * row + 2 * column));
}

SKF_GAME_FUNCTION(block_tile_compose, 0x80075A84, 0x214) {
    const uint32_t mask = arg_u32(ctx, 0) & 0xFF, tile = arg_u32(ctx, 1);
    // The grid is shared guest memory that block_tile_quadrant reads, so it must be complete
    // before the four calls. The centre cell is set whatever the mask says.
    for (uint32_t k = 0; k < 9; ++k)
        write_u8(rdram, bt::neighbour_grid + k, (k == 4 || (mask & grid_bits[k]) != 0) ? 1 : 0);
    call(rdram, ctx, block_tile_quadrant, 0u, 0u, tile);
    // Each quadrant is 4 by 4 halfwords: 8 bytes move right by one quadrant, and 64 bytes move
    // down four rows of 16.
    call(rdram, ctx, block_tile_quadrant, 1u, 0u, tile + 8);
    call(rdram, ctx, block_tile_quadrant, 0u, 1u, tile + 64);
    call(rdram, ctx, block_tile_quadrant, 1u, 1u, tile + 72);
}

SKF_GAME_FUNCTION(block_tile_table_build, 0x80075C98, 0x11C) {
    const uint32_t area = arg_u32(ctx, 0);
    uint32_t next = area, count = 0;
    for (uint32_t m = 0; m < 256; ++m) {
        const uint32_t entry = area + bt::table_offset + 4 * m;
        // Every entry first points to the first tile, and masks that are not valid keep that, so a
        // lookup with any of the 256 masks finds a tile.
        write_u32(rdram, entry, area);
        if (!bt::mask_valid(m)) continue;
        write_u32(rdram, entry, next);
        call(rdram, ctx, block_tile_compose, m, next);
        // Only valid masks use up space, so tiles lie packed in mask order: the third valid mask
        // gets area + 2 * tile_bytes.
        next += bt::tile_bytes;
        ++count;
    }
    if (count > bt::most_tiles) call(rdram, ctx, fatal_error_report, bt::too_many_message, bt::too_many_detail);
}

}  // namespace game
