// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/board.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game::standin {

namespace {
namespace versus {
constexpr uint32_t state = 0x8011FC70, entry_size = 36, entry_count = 4;
}  // namespace versus
namespace row_effect {
constexpr uint32_t state = 0, finished = 2, frame_done = 3, cells = 8;
constexpr uint32_t collapse = 3;
}  // namespace row_effect

}  // namespace

// The screens the dispatcher runs that are not translated yet. Each hands on
// at once where its screen leads on by itself, else draws nothing.
namespace screens {
constexpr uint32_t screen_state = 0x800CFEE8;  // u8
}
// Replaced by the logo pictures (state 1): on to the intro.
SKF_GAME_STANDIN(func_80080B50, 0x80080B50, 0x300) { write_u8(rdram, screens::screen_state, 3); }
// Replaced by the first screen after the accessory check (state 2): on to the logo pictures.
SKF_GAME_STANDIN(model_screen_update, 0x80083160, 0x1C0) { write_u8(rdram, screens::screen_state, 1); }
// Replaced by the front-end menus (state 4): draws nothing.
SKF_GAME_STANDIN(menu_screen_update, 0x80090E08, 0x638) {}
// Replaced by the text pages (state 16): draws nothing.
SKF_GAME_STANDIN(textpages_screen_update, 0x80083470, 0xF0) {}
// Replaced by the stage scene (state 7): draws nothing.
SKF_GAME_STANDIN(func_800444A4, 0x800444A4, 0x138) {}
SKF_GAME_STANDIN(func_80045968, 0x80045968, 0x274) {}
// Replaced by the stage gallery (state 8): draws nothing and opens nothing.
SKF_GAME_STANDIN(func_80046A34, 0x80046A34, 0xF4) {}
SKF_GAME_STANDIN(stage_gallery_draw, 0x800471F8, 0xF8) {}
SKF_GAME_STANDIN(stage_gallery_open, 0x800472F0, 0x16C) {}
// Replaced by the end-of-game screen (state 10): draws nothing.
SKF_GAME_STANDIN(end_screen_frame, 0x80055744, 0x193C) {}
// Replaced by the accessory-pak screen (state 14): on to the first screen after the check.
SKF_GAME_STANDIN(func_8004AD7C, 0x8004AD7C, 0x57A4) { write_u8(rdram, screens::screen_state, 2); }

// The player's sub-records, not translated yet.
// Replaced by the versus play: no garbage is pending.
SKF_GAME_STANDIN(garbage_phase_start, 0x80072FC4, 0x50) {}
// Replaced by the enclosed-piece sweep: the sweep ends at once without moving blocks.
SKF_GAME_STANDIN(func_8006CB10, 0x8006CB10, 0x170) {
    write_u8(rdram, arg_u32(ctx, 0), 0);
    set_result(ctx, 1);
}
// Replaced by the versus play: the garbage phase ends at once.
SKF_GAME_STANDIN(garbage_phase_update, 0x80072F1C, 0x94) {
    set_result(ctx, 1);
}
// Replaced by the computer player: nothing is noted.
SKF_GAME_STANDIN(cpu_note_garbage_hole, 0x8004376C, 0xA4) {}
// Replaced by the computer player: no plan is made.
SKF_GAME_STANDIN(cpu_request_plan, 0x8004370C, 0x60) {}

// The falling piece's neighbours, not translated yet.
// Replaced by the landing-shadow hints: no hint.
SKF_GAME_STANDIN(hint_square_completion, 0x8003DDA8, 0x1F8) { set_result(ctx, 0); }
SKF_GAME_STANDIN(hint_tight_rotation, 0x8003DBC0, 0x1E8) { set_result(ctx, 0); }

// Replaced by versus play: nobody exchanges garbage.
SKF_GAME_STANDIN(versus_knock_out, 0x800726A4, 0x198) {}

// The session's neighbours, not translated yet.
// Replaced by the computer player: no computer player moves.
SKF_GAME_STANDIN(func_8004311C, 0x8004311C, 0x5F0) {}
// Replaced by the versus play: only the array of four zeroed entries, none handed out.
SKF_GAME_STANDIN(versus_setup, 0x8007287C, 0x10C) {
    const uint32_t state = arg_u32(ctx, 0);
    const uint32_t entries = call(rdram, ctx, heap_alloc, versus::entry_count * versus::entry_size).v0;
    call(rdram, ctx, mem_zero, entries, versus::entry_count * versus::entry_size);
    write_u32(rdram, state, entries);
    write_u8(rdram, state + 4, 0);
}
// Replaced by the versus play: frees the entry array.
SKF_GAME_STANDIN(versus_teardown, 0x80072988, 0xFC) {
    const uint32_t state = arg_u32(ctx, 0);
    if (read_u32(rdram, state) != 0) call(rdram, ctx, heap_free, read_u32(rdram, state));
    write_u32(rdram, state, 0);
    write_u8(rdram, state + 5, 0);
}
// Replaced by the versus indicators: draws nothing.
SKF_GAME_STANDIN(versus_draw, 0x80072A84, 0xAC) {}
// Replaced by the computer player: no board copy.
SKF_GAME_STANDIN(cpu_board_copy_create, 0x80041260, 0x3C) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_board_copy_destroy, 0x8004129C, 0x44) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_player_destroy, 0x80042B3C, 0x4C) {}
// Neighbours of the player set-up, the line clears, the squares and the end sequence.
// Replaced by the row clear effects: a row keeps its ten cells until its
// one step removes them, so the rows above drop.
SKF_GAME_STANDIN(row_effect_reset, 0x80069668, 0x1C) {
    const uint32_t r = arg_u32(ctx, 0);
    write_u8(rdram, r + row_effect::state, 0);
    write_u8(rdram, r + 1, 0);
    write_u8(rdram, r + row_effect::finished, 1);
    write_u8(rdram, r + row_effect::frame_done, 1);
}
SKF_GAME_STANDIN(func_800696F4, 0x800696F4, 0x13C) {
    const uint32_t r = arg_u32(ctx, 0);
    const int32_t row = arg_s32(ctx, 1);
    const uint32_t grid = read_u32(rdram, 0x8011FBD0);
    for (uint32_t c = 0; c < 10; ++c)
        write_u32(rdram, r + row_effect::cells + 4 * c, read_u32(rdram, grid + 4 + static_cast<uint32_t>(row) * 40 + 4 * c));
    write_u8(rdram, r + 1, static_cast<uint8_t>(arg_u32(ctx, 2)));
    const bool busy = (arg_u32(ctx, 2) & 0xFF) != 0;
    write_u8(rdram, r + row_effect::state, busy ? row_effect::collapse : 0);
    write_u8(rdram, r + row_effect::finished, busy ? 0 : 1);
}
SKF_GAME_STANDIN(func_8006952C, 0x8006952C, 0x13C) {
    const uint32_t r = arg_u32(ctx, 0);
    if (read_u8(rdram, r + row_effect::state) != 0) {
        for (uint32_t c = 0; c < 10; ++c) call(rdram, ctx, board_cell_remove, read_u32(rdram, r + row_effect::cells + 4 * c));
        write_u8(rdram, r + row_effect::state, 0);
    }
    write_u8(rdram, r + row_effect::finished, 1);
    write_u8(rdram, r + row_effect::frame_done, 1);
    set_result(ctx, 1);
}
// Replaced by the versus play: the next zeroed entry of the array, none exchanges garbage.
SKF_GAME_STANDIN(versus_entry_alloc, 0x8007283C, 0x40) {
    const uint32_t state = read_u32(rdram, versus::state);
    const uint32_t entries = read_u32(rdram, state), handed = read_u8(rdram, state + 4);
    uint32_t entry = 0;
    if (entries != 0 && handed < versus::entry_count) {
        entry = entries + versus::entry_size * handed;
        call(rdram, ctx, mem_zero, entry, versus::entry_size);
        write_u8(rdram, state + 4, static_cast<uint8_t>(handed + 1));
    }
    set_result(ctx, entry);
}
SKF_GAME_STANDIN(versus_entry_init, 0x80072D38, 0xEC) {}
SKF_GAME_STANDIN(versus_entry_set_active, 0x80072E2C, 0x8) {}
SKF_GAME_STANDIN(versus_entry_end_garbage, 0x80072E24, 0x8) {}
SKF_GAME_STANDIN(versus_set_may_target, 0x800723A0, 0x6C) {}
SKF_GAME_STANDIN(versus_set_target, 0x8007240C, 0x88) {}
SKF_GAME_STANDIN(versus_target_prev, 0x80072508, 0x74) {}
SKF_GAME_STANDIN(versus_target_next, 0x8007257C, 0x94) {}
SKF_GAME_STANDIN(versus_attack, 0x80073030, 0x100) {}
SKF_GAME_STANDIN(versus_note_line_clear, 0x80072300, 0x2C) {}

}  // namespace game::standin
