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
// Block layer records of the current player.
namespace versus {
constexpr uint32_t state = 0x8011FC70, entry_size = 36, entry_count = 4;
}  // namespace versus
namespace row_effect {
constexpr uint32_t state = 0, finished = 2, frame_done = 3, cells = 8;
constexpr uint32_t collapse = 3;
}  // namespace row_effect
namespace block_layer {
constexpr uint32_t current_pool = 0x8011FBF0, current_falling = 0x8011FC00;
constexpr uint32_t object_size = 352;
}  // namespace block_layer
namespace block_transform {
constexpr uint32_t current = 0x8011FC10, scale = 2;
constexpr uint32_t player_count = 0x8011EF20;
}  // namespace block_transform

}  // namespace

// The screens the dispatcher runs that are not translated yet. Each hands on
// at once where its screen leads on by itself, else draws nothing.
namespace screens {
constexpr uint32_t screen_state = 0x800CFEE8;  // u8
}
// Replaced by the stage scene (state 7): draws nothing.
SKF_GAME_STANDIN(func_800444A4, 0x800444A4, 0x138) {}
SKF_GAME_STANDIN(func_80045968, 0x80045968, 0x274) {}
// Replaced by the stage gallery (state 8): draws nothing and opens nothing.
SKF_GAME_STANDIN(func_80046A34, 0x80046A34, 0xF4) {}
SKF_GAME_STANDIN(stage_gallery_draw, 0x800471F8, 0xF8) {}
SKF_GAME_STANDIN(stage_gallery_open, 0x800472F0, 0x16C) {}
// Replaced by the accessory-pak screen (state 14): on to the first screen after the check.
SKF_GAME_STANDIN(func_8004AD7C, 0x8004AD7C, 0x57A4) { write_u8(rdram, screens::screen_state, 2); }

// The menu screens' neighbours, not translated yet.
// Replaced by the menu page frame: no input, no items, no requests.
SKF_GAME_STANDIN(menu_page_frame, 0x80099674, 0x3D8C) {}
// Replaced by the computer player: every player stays human.
SKF_GAME_STANDIN(cpu_players_create, 0x80042800, 0x33C) {}
// Replaced by the player slots: the selectors keep their state.
SKF_GAME_STANDIN(player_slots_reset, 0x800A2E2C, 0xC4) {}
// Replaced by the stage scene: opens nothing.
SKF_GAME_STANDIN(stage_scene_open, 0x80045BDC, 0xC0) {}

// The player's sub-records, not translated yet.
// Replaced by the computer player: nothing is noted.
SKF_GAME_STANDIN(cpu_note_garbage_hole, 0x8004376C, 0xA4) {}
// Replaced by the computer player: no plan is made.
SKF_GAME_STANDIN(cpu_request_plan, 0x8004370C, 0x60) {}

// The falling piece's neighbours, not translated yet.
// Replaced by the landing-shadow hints: no hint.
SKF_GAME_STANDIN(hint_square_completion, 0x8003DDA8, 0x1F8) { set_result(ctx, 0); }
SKF_GAME_STANDIN(hint_tight_rotation, 0x8003DBC0, 0x1E8) { set_result(ctx, 0); }

// The session's neighbours, not translated yet.
// Replaced by the computer player: no computer player moves.
SKF_GAME_STANDIN(func_8004311C, 0x8004311C, 0x5F0) {}
// Replaced by the computer player: no board copy.
SKF_GAME_STANDIN(cpu_board_copy_create, 0x80041260, 0x3C) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_board_copy_destroy, 0x8004129C, 0x44) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_player_destroy, 0x80042B3C, 0x4C) {}
// Neighbours of the player set-up, the line clears, the squares and the end sequence.

}  // namespace game::standin
