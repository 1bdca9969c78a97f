#pragma once
// A counting semaphore for handing the processor from one host thread to
// another: an atomic count in front of an OS semaphore, so a signal touches
// the OS only when the other side is parked. A wait spins briefly before it
// parks, bounded by time rather than by a count of tries, so its cost does not
// grow with the machine's speed or its load; a wait with a timeout is an idle
// wait and parks at once.

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class HandOverSemaphore {
public:
    // Nanoseconds of a monotonic clock; tests pass their own.
    using Clock = int64_t (*)();
    static int64_t steady_now_ns();

    // Long enough for a partner thread that hands straight back (a message
    // answered at once) to find this side still awake; far shorter than
    // parking and waking through the OS.
    static constexpr std::chrono::nanoseconds default_spin{4000};

    explicit HandOverSemaphore(std::chrono::nanoseconds spin_limit = default_spin, Clock clock = steady_now_ns);
    ~HandOverSemaphore();
    HandOverSemaphore(const HandOverSemaphore&) = delete;
    HandOverSemaphore& operator=(const HandOverSemaphore&) = delete;

    void signal(int count = 1);
    bool try_wait();
    // Spins for at most the spin limit, then parks until signalled.
    void wait();
    // Parks at once; false when `timeout` passed without a signal.
    bool wait_for(std::chrono::microseconds timeout);

    // The count; below zero, the number of parked (or parking) waiters.
    int64_t count() const { return count_.load(std::memory_order_acquire); }

private:
    // Parks after the count was already taken below zero by this waiter.
    void park();

    std::atomic<int64_t> count_{0};
    sem_t os_semaphore_;
    int64_t spin_ns_;
    Clock clock_;
};

}  // namespace platform
