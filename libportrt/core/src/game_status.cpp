/*
 * Holds one process-wide game status that threads can read, set or sleep on. Writers store under
 * the mutex and notify after releasing it; waiters test the value under the same mutex, so a
 * change made just before the wait is not missed.
 */
#include "portrt/game_status.hpp"

#include <condition_variable>
#include <mutex>

namespace portrt {

namespace {

struct StatusCell {
    std::mutex mutex;
    std::condition_variable changed;
    GameStatus value = GameStatus::Waiting;
};

StatusCell& cell() {
    static StatusCell c;
    return c;
}

}  // namespace

GameStatus get_game_status() {
    auto& c = cell();
    std::lock_guard lock(c.mutex);
    return c.value;
}

bool is_game_started() { return get_game_status() != GameStatus::Waiting; }

void set_game_status(GameStatus status) {
    auto& c = cell();
    {
        std::lock_guard lock(c.mutex);
        c.value = status;
    }
    c.changed.notify_all();
}

bool compare_exchange_game_status(GameStatus expected, GameStatus desired) {
    auto& c = cell();
    {
        std::lock_guard lock(c.mutex);
        // A mismatch changes nothing and wakes nobody.
        if (c.value != expected) return false;
        c.value = desired;
    }
    c.changed.notify_all();
    return true;
}

GameStatus wait_for_game_status_change(GameStatus from) {
    auto& c = cell();
    std::unique_lock lock(c.mutex);
    c.changed.wait(lock, [&] { return c.value != from; });
    return c.value;
}

// Returns `from` itself when the timeout passes without a change, so callers must compare the
// result.
GameStatus wait_for_game_status_change(GameStatus from, std::chrono::milliseconds timeout) {
    auto& c = cell();
    std::unique_lock lock(c.mutex);
    c.changed.wait_for(lock, timeout, [&] { return c.value != from; });
    return c.value;
}

}  // namespace portrt
