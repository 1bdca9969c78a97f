// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game::standin {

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

// Replaced by the squares: the square keeps its cells.
SKF_GAME_STANDIN(square_release_cell, 0x8006A410, 0x6C) {}

// The player's sub-records, not translated yet.
// Replaced by the player stats: the fall speed stays.
SKF_GAME_STANDIN(player_fall_speed_update, 0x80052904, 0xA4) {}
// Replaced by the squares: the piece check reports no square, the board scan reports done.
SKF_GAME_STANDIN(square_set_step, 0x8006AD0C, 0x98) {
    const uint8_t state = read_u8(rdram, read_u32(rdram, 0x8011FBA0));
    set_result(ctx, state == 1 ? 1u : state == 3 ? 3u : 0u);
}
// Replaced by the line clears: no rows are marked.
SKF_GAME_STANDIN(line_tracker_mark_piece_rows, 0x80069EC0, 0x50) {}
// Replaced by the versus play: no garbage is pending.
SKF_GAME_STANDIN(garbage_phase_start, 0x80072FC4, 0x50) {}
// Replaced by the enclosed-piece sweep: the sweep ends at once without moving blocks.
SKF_GAME_STANDIN(func_8006CB10, 0x8006CB10, 0x170) {
    write_u8(rdram, arg_u32(ctx, 0), 0);
    set_result(ctx, 1);
}
// Replaced by the line clears: no rows are marked.
SKF_GAME_STANDIN(line_tracker_mark_all_rows, 0x80069E84, 0x3C) {}
// Replaced by the line clears: reports no full row.
SKF_GAME_STANDIN(line_tracker_step, 0x80069FB8, 0x98) {
    write_u8(rdram, read_u32(rdram, 0x8011FB90) + 1, 1);
}
// Replaced by the versus play: the garbage phase ends at once.
SKF_GAME_STANDIN(garbage_phase_update, 0x80072F1C, 0x94) {
    set_result(ctx, 1);
}
// Replaced by the computer player: nothing is noted.
SKF_GAME_STANDIN(cpu_note_garbage_hole, 0x8004376C, 0xA4) {}
// Replaced by the computer player: no plan is made.
SKF_GAME_STANDIN(cpu_request_plan, 0x8004370C, 0x60) {}
// Replaced by the end sequence: the sequence is over at once.
SKF_GAME_STANDIN(end_sequence_update, 0x80053040, 0x240) {
    set_result(ctx, 1);
}
// Replaced by the end sequence: shows nothing.
SKF_GAME_STANDIN(end_sequence_start, 0x800532E4, 0xAC) {}
// Replaced by the end sequence: keeps nothing.
SKF_GAME_STANDIN(end_sequence_init, 0x80053390, 0x70) {}
// Replaced by the end sequence: nothing to stop.
SKF_GAME_STANDIN(end_sequence_stop, 0x80053400, 0x4C) {}
// Replaced by the end sequence: draws nothing.
SKF_GAME_STANDIN(end_sequence_draw, 0x80053280, 0x5C) {}
// Replaced by the player controls: the pad moves nothing.
SKF_GAME_STANDIN(player_controls_update, 0x80053F50, 0x2D0) {}
// Replaced by the player stats: nothing is counted.
SKF_GAME_STANDIN(player_stats_update, 0x800529BC, 0x44) {}
// Replaced by the squares: nothing changes.
SKF_GAME_STANDIN(square_set_update, 0x8006ADEC, 0x6C) {}
// Replaced by the player stats: draws nothing.
SKF_GAME_STANDIN(player_stats_draw, 0x80052A00, 0x28) {}
// Replaced by the squares: draws nothing.
SKF_GAME_STANDIN(square_set_draw, 0x8006AE58, 0x64) {}

// The falling piece's neighbours, not translated yet.
// Replaced by the landing-shadow hints: no hint.
SKF_GAME_STANDIN(hint_square_completion, 0x8003DDA8, 0x1F8) { set_result(ctx, 0); }
SKF_GAME_STANDIN(hint_tight_rotation, 0x8003DBC0, 0x1E8) { set_result(ctx, 0); }

// Replaced by versus play: nobody exchanges garbage.
SKF_GAME_STANDIN(versus_knock_out, 0x800726A4, 0x198) {}

// The session's neighbours, not translated yet.
// Replaced by the computer player: no computer player moves.
SKF_GAME_STANDIN(func_8004311C, 0x8004311C, 0x5F0) {}
// Replaced by the versus play: no garbage is exchanged.
SKF_GAME_STANDIN(versus_setup, 0x8007287C, 0x10C) {}
// Replaced by the versus play: nothing to release.
SKF_GAME_STANDIN(versus_teardown, 0x80072988, 0xFC) {}
// Replaced by the versus indicators: draws nothing.
SKF_GAME_STANDIN(versus_draw, 0x80072A84, 0xAC) {}
// Replaced by the end sequence: loads no banners.
SKF_GAME_STANDIN(end_banner_images_load, 0x8005344C, 0x58) {}
// Replaced by the end sequence: frees nothing.
SKF_GAME_STANDIN(end_banner_images_free, 0x800534A4, 0x5C) {}
// Replaced by the player set-up: a zeroed record in play and alive, in phase 1.
SKF_GAME_STANDIN(player_setup, 0x800547F0, 0x304) {
    const uint32_t p = arg_u32(ctx, 0);
    call(rdram, ctx, mem_zero, p, 0x6848u);
    write_u8(rdram, p + 0, 1);
    write_u8(rdram, p + 2, 1);
    write_u8(rdram, p + 8, 1);
}
// Replaced by the player set-up: nothing to release.
SKF_GAME_STANDIN(player_teardown, 0x80054AF4, 0x8C) {}
// Replaced by the computer player: no board copy.
SKF_GAME_STANDIN(cpu_board_copy_create, 0x80041260, 0x3C) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_board_copy_destroy, 0x8004129C, 0x44) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_player_destroy, 0x80042B3C, 0x4C) {}
// Replaced by the end sequence: state 4, result 1.
SKF_GAME_STANDIN(end_sequence_enter_done, 0x80052D48, 0x14) {
    write_u8(rdram, arg_u32(ctx, 0), 4);
    write_u8(rdram, arg_u32(ctx, 0) + 1, 1);
}
// Replaced by the squares: no square changes.
SKF_GAME_STANDIN(square_set_alpha, 0x8006AEBC, 0x44) {}

}  // namespace game::standin
