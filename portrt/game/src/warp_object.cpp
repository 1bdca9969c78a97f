// Warp objects: the grid, mode, routine and source set-up of the image warp
// effect, and the board effect's object with its source from the image archive.

#include <cstdint>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/warp_object.hpp"

namespace game {

namespace {

namespace wo = warp_object;

// (0x10000 / n) << 16. Mended: the game divides without a check; a zero
// count gives a step of 0 instead of faulting the host.
uint32_t grid_step(uint32_t count) { return count == 0 ? 0 : (0x10000u / count) << 16; }

}  // namespace

// Sets up and releases the objects of the image warp. The mode selects the cell routine and
// decides which source sizes are accepted, so it must be set before the source. warp_effect_create
// builds the grid, loads the source into heap memory, resets the object and then gives it its mode
// and source. The object keeps the heap address in loaded_source, apart from source_image, so that
// warp_effect_free can still find the buffer after clearing the object.
SKF_GAME_FUNCTION(warp_nop, 0x800756E0, 0x20) {}

// For 8 columns and 8 rows both steps are 0x20000000, an eighth as a 32-bit fraction, and cells is
// 64. A count of 1 gives a step of 0, because the full 0x10000 is shifted out of the word.
SKF_GAME_FUNCTION(warp_grid_set, 0x80075700, 0x60) {
    const uint32_t grid = arg_u32(ctx, 0), columns = arg_u32(ctx, 1), rows = arg_u32(ctx, 2);
    write_u32(rdram, grid + wo::grid_field::columns, columns);
    write_u32(rdram, grid + wo::grid_field::rows, rows);
    write_u32(rdram, grid + wo::grid_field::third, arg_u32(ctx, 3));
    write_u32(rdram, grid + wo::grid_field::column_step, grid_step(columns));
    write_u32(rdram, grid + wo::grid_field::row_step, grid_step(rows));
    write_u32(rdram, grid + wo::grid_field::cells, columns * rows);
}

SKF_GAME_FUNCTION(warp_set_mode, 0x80075760, 0x5C) {
    const uint32_t object = arg_u32(ctx, 0);
    const uint8_t mode = static_cast<uint8_t>(arg_u32(ctx, 1));
    // The mode byte is stored even when no routine below belongs to it.
    write_u8(rdram, object + wo::mode, mode);
    // Any other mode keeps the routine set before.
    if (mode == wo::mode_none) write_u32(rdram, object + wo::cell_routine, 0);
    if (mode == wo::mode_grid) write_u32(rdram, object + wo::cell_routine, wo::routine_grid);
    if (mode == wo::mode_cell_8x8) write_u32(rdram, object + wo::cell_routine, wo::routine_cell_8x8);
}

// Source and size are written whether or not they are accepted; the result alone tells the caller.
// Mode none takes any size, the grid and 8x8 modes need 128 by 128, and any other mode answers 0.
SKF_GAME_FUNCTION(warp_set_source, 0x800757BC, 0x74) {
    const uint32_t object = arg_u32(ctx, 0);
    // Sizes are cut to 16 bits before the check, so 0x10080 counts as 128.
    const uint16_t width = static_cast<uint16_t>(arg_u32(ctx, 2)), height = static_cast<uint16_t>(arg_u32(ctx, 3));
    write_u32(rdram, object + wo::source_image, arg_u32(ctx, 1));
    write_u16(rdram, object + wo::source_width, width);
    write_u16(rdram, object + wo::source_height, height);
    const uint8_t mode = read_u8(rdram, object + wo::mode);
    uint32_t accepted = 0;
    if (mode == wo::mode_none) accepted = 1;
    if (mode == wo::mode_grid || mode == wo::mode_cell_8x8)
        accepted = width == wo::source_side && height == wo::source_side ? 1 : 0;
    set_result(ctx, accepted);
}

SKF_GAME_FUNCTION(warp_reset, 0x80075830, 0x40) {
    const uint32_t object = arg_u32(ctx, 0);
    call(rdram, ctx, warp_nop);
    // With mode none set first, the empty source of size 0 is accepted.
    call(rdram, ctx, warp_set_mode, object, uint32_t{wo::mode_none});
    call(rdram, ctx, warp_set_source, object, 0u, 0u, 0u);
}

SKF_GAME_FUNCTION(warp_clear, 0x80075870, 0x40) {
    const uint32_t object = arg_u32(ctx, 0);
    call(rdram, ctx, warp_set_mode, object, uint32_t{wo::mode_none});
    call(rdram, ctx, warp_set_source, object, 0u, 0u, 0u);
}

SKF_GAME_FUNCTION(warp_effect_create, 0x80075EB0, 0xAC) {
    const uint32_t object = arg_u32(ctx, 0);
    call(rdram, ctx, warp_grid_set, object + wo::grid, 8u, 8u, 1u);
    call(rdram, ctx, wait_frame);
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, wo::effect_source_entry).v0;
    write_u32(rdram, object + wo::loaded_source, call(rdram, ctx, heap_alloc, size).v0);
    call(rdram, ctx, archive_load_entry, rom_archive::images, read_u32(rdram, object + wo::loaded_source),
         wo::effect_source_entry);
    // Clears source_image but leaves loaded_source alone, so the address just loaded is still
    // there for the calls below.
    call(rdram, ctx, warp_reset, object);
    call(rdram, ctx, warp_set_mode, object, uint32_t{wo::mode_cell_8x8});
    call(rdram, ctx, warp_set_source, object, read_u32(rdram, object + wo::loaded_source), wo::source_side,
         wo::source_side);
}

SKF_GAME_FUNCTION(warp_effect_free, 0x80075F5C, 0x44) {
    const uint32_t object = arg_u32(ctx, 0);
    // The object lets go of the image and its routine before the memory is freed. loaded_source
    // keeps the old address, so one create allows one free.
    call(rdram, ctx, warp_clear, object);
    call(rdram, ctx, heap_free, read_u32(rdram, object + wo::loaded_source));
}

}  // namespace game
