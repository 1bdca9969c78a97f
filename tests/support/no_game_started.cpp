/*
 * Clears the current game id, then sets the game status back to Waiting.
 */
#include "support/no_game_started.hpp"

#include "portrt/game.hpp"
#include "portrt/game_status.hpp"

namespace test_support {

void NoGameStarted::reset() {
    portrt::clear_current_game_id();
    portrt::set_game_status(portrt::GameStatus::Waiting);
}

}  // namespace test_support
