#pragma once
// Whether a game was started: the status the Game Start Thread waits on.

#include <chrono>
#include <cstdint>

namespace portrt {

enum class GameStatus : int32_t {
    Waiting = 0,  // no game started yet
    Running = 1,  // a game was started
    Quit = 2,     // the player left before any game started
};

GameStatus get_game_status();

// A game was started (the status is no longer "waiting").
bool is_game_started();

// Stores the status and wakes every waiter.
void set_game_status(GameStatus status);

// Stores `desired` only when the status is `expected`, in one step, and wakes
// every waiter; returns whether it did.
bool compare_exchange_game_status(GameStatus expected, GameStatus desired);

// Blocks while the status equals `from`; returns the status that ended the wait.
GameStatus wait_for_game_status_change(GameStatus from);

// As above, but gives up after `timeout` and returns the status at that time.
GameStatus wait_for_game_status_change(GameStatus from, std::chrono::milliseconds timeout);

}  // namespace portrt
