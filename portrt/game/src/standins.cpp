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

// The menu screens' neighbours, not translated yet.

// The menu screens' neighbours, not translated yet.

// The falling piece's neighbours, not translated yet.

// The computer player's board copy and trial tests, which the landing-shadow
// hints use. Replaced by the computer player's board copy: no copy, and no
// trial placement can be moved, so no hint.

// The computer player's square building, not translated yet.

// The session's neighbours, not translated yet.

}  // namespace game::standin
