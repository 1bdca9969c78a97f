// The whole-runtime exit request.

#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/start.hpp"

namespace portrt {

void request_exit() {
    raise_exit_flag();
    compare_exchange_game_status(GameStatus::Waiting, GameStatus::Quit);
    clear_current_game_id();
}

}  // namespace portrt
