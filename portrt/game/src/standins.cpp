// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/format.hpp"
#include "game/kit.hpp"

namespace game::standin {

namespace {
// Gameplay and front-end records.
constexpr uint32_t pad_records = 0x8011EF30, pad_record_bytes = 184, current_pad_record = 0x8011F210;
constexpr uint32_t pads_in_use = 0x800CFED4;

}  // namespace

// Replaced by gameplay: zeroes the four PadRecords.
SKF_GAME_STANDIN(pads_clear, 0x80053538, 0x68) {
    call(rdram, ctx, mem_zero, pad_records, 4 * pad_record_bytes);
}

// Replaced by gameplay: one controller in use; no tables are built.
SKF_GAME_STANDIN(gameplay_static_init, 0x80053500, 0x38) { write_u16(rdram, pads_in_use, 1); }

// Replaced by gameplay: stores the channel in the current PadRecord.
SKF_GAME_STANDIN(pad_set_id, 0x800535A0, 0x18) {
    write_u16(rdram, read_u32(rdram, current_pad_record), static_cast<uint16_t>(arg_u32(ctx, 0)));
}

// Replaced by the front end's screen dispatcher: draws nothing.
SKF_GAME_STANDIN(func_8006CF14, 0x8006CF14, 0x17C) {}

}  // namespace game::standin
