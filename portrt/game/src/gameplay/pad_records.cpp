// The controller PadRecords: clearing, numbering and input reset, the check of
// the current-pad pointer, and the gameplay start-up tables.

#include "game/pad_records.hpp"

#include "game/block_tiles.hpp"
#include "game/error_report.hpp"
#include "game/format.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/piece_colours.hpp"
#include "game/random.hpp"

namespace game {

namespace pr = pad_records;

// Prepares the start-up tables and keeps the controller records in order, reaching the current
// record and the player phase through pointers in guest memory. The start-up function must run
// once only, because the colour scaling multiplies its table in place.
SKF_GAME_FUNCTION(gameplay_static_init, 0x80053500, 0x38) {
    write_u16(rdram, pr::player_count_setting, 1);
    call(rdram, ctx, sin_table_build);
    call(rdram, ctx, block_tile_masks_scale);
    call(rdram, ctx, piece_colours_scale);
}

SKF_GAME_FUNCTION(pads_clear, 0x80053538, 0x68) {
    for (uint32_t i = 0; i < pr::count; ++i) call(rdram, ctx, mem_zero, pad_record::of(i), pad_record::size);
}

SKF_GAME_FUNCTION(pad_set_id, 0x800535A0, 0x18) {
    // The id is the first halfword of the record, so the current-pad pointer serves as its
    // address.
    write_u16(rdram, read_u32(rdram, pad_record::current), static_cast<uint16_t>(arg_u32(ctx, 0)));
}

SKF_GAME_FUNCTION(pad_input_reset, 0x800535B8, 0x54) {
    const uint32_t pad = arg_u32(ctx, 0);
    call(rdram, ctx, button_repeat_clear, pad + pad_record::repeat_set);
    write_u32(rdram, pad + pad_record::new_buttons, 0);
    // The record holds a pointer to this word. pads_clear zeroes that pointer too, so it must be
    // set again before an input reset.
    write_u32(rdram, read_u32(rdram, pad + pad_record::pad_state), 0);
    call(rdram, ctx, input_ring_reset, pad + pad_record::ring);
}

SKF_GAME_FUNCTION(pad_current_check, 0x8005360C, 0x64) {
    // The pointer has to equal the start of one of the records; an address inside a record is
    // reported as well.
    const uint32_t current = read_u32(rdram, pad_record::current);
    for (uint32_t i = 0; i < pr::count; ++i)
        if (current == pad_record::of(i)) return;
    call(rdram, ctx, fatal_error_report, pr::bad_pad_message, pr::bad_pad_detail);
}

SKF_GAME_FUNCTION(player_phase_set, 0x80053670, 0x14) {
    write_u8(rdram, read_u32(rdram, pr::current_player_phase), static_cast<uint8_t>(arg_u32(ctx, 0)));
}

}  // namespace game
