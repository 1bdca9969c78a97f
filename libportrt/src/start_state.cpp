// The runtime's exit flag and shutdown signal, and the game-status view of
// start-up.

#include <atomic>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/start.hpp"

namespace portrt {

namespace {
std::atomic<bool> g_exit_flag{false};

moodycamel::LightweightSemaphore& exit_semaphore() {
    // Never destroyed: the Gfx Thread may still wait on it at process exit.
    static auto* semaphore = new moodycamel::LightweightSemaphore(0, 10000);
    return *semaphore;
}
}  // namespace

bool exit_requested() { return g_exit_flag.load(); }

void request_exit() {
    g_exit_flag.store(true);
    compare_exchange_game_status(GameStatus::Waiting, GameStatus::Quit);
    clear_current_game_id();
}

bool is_game_started() { return get_game_status() != GameStatus::Waiting; }

void signal_exit_semaphore() { exit_semaphore().signal(); }

void wait_exit_semaphore() { exit_semaphore().wait(); }

}  // namespace portrt
