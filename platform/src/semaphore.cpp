// The hand-over semaphore over a POSIX semaphore.

#include "platform/semaphore.hpp"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// Tries between two clock reads: the clock costs more than a try.
constexpr int tries_per_clock_read = 32;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

int64_t HandOverSemaphore::steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HandOverSemaphore::HandOverSemaphore(std::chrono::nanoseconds spin_limit, Clock clock)
    : spin_ns_(spin_limit.count()), clock_(clock) {
    sem_init(&os_semaphore_, 0, 0);
}

HandOverSemaphore::~HandOverSemaphore() { sem_destroy(&os_semaphore_); }

void HandOverSemaphore::signal(int count) {
    if (count <= 0) return;
    // The count before the add tells how many waiters need a post: with two parked (-2), signal(3)
    // posts twice and leaves a count of 1 for a later wait.
    const int64_t old = count_.fetch_add(count, std::memory_order_release);
    // Only the waiters already parked (or about to park) need the OS.
    const int64_t to_release = old < 0 ? (-old < count ? -old : count) : 0;
    for (int64_t i = 0; i < to_release; ++i) sem_post(&os_semaphore_);
}

bool HandOverSemaphore::try_wait() {
    int64_t old = count_.load(std::memory_order_relaxed);
    while (old > 0) {
        // A failed exchange reloads old, so the loop ends once other threads have taken the last
        // unit.
        if (count_.compare_exchange_weak(old, old - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void HandOverSemaphore::park() {
    while (sem_wait(&os_semaphore_) != 0 && errno == EINTR) {
    }
}

void HandOverSemaphore::wait() {
    if (try_wait()) return;
    if (spin_ns_ > 0) {
        const int64_t until = clock_() + spin_ns_;
        do {
            for (int i = 0; i < tries_per_clock_read; ++i) {
                if (count_.load(std::memory_order_relaxed) > 0 && try_wait()) return;
                cpu_relax();
            }
        } while (clock_() < until);
    }
    // Subtracts even when nothing is left, which registers this waiter below zero. An old value
    // above zero means a signal came after the last try: the unit is taken and no post will
    // follow.
    if (count_.fetch_sub(1, std::memory_order_acquire) > 0) return;
    park();
}

bool HandOverSemaphore::wait_for(std::chrono::microseconds timeout) {
    if (try_wait()) return true;
    if (count_.fetch_sub(1, std::memory_order_acquire) > 0) return true;
    if (timeout.count() > 0) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // Carries nanoseconds into seconds: 1.2 s added to a tv_nsec of 900000000 gives ns =
        // 1100000000, so tv_sec grows by 1 + 1 and tv_nsec becomes 100000000.
        const int64_t ns = deadline.tv_nsec + (timeout.count() % 1000000) * 1000;
        deadline.tv_sec += static_cast<time_t>(timeout.count() / 1000000 + ns / 1000000000);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        int rc;
        // The deadline is absolute, so a retry after an interruption does not lengthen the wait.
        while ((rc = sem_clockwait(&os_semaphore_, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
        }
        if (rc == 0) return true;
    }
    // Timed out with the count still taken: give it back, unless a signal
    // arrived meanwhile and released the OS semaphore for this waiter.
    while (true) {
        int64_t old = count_.load(std::memory_order_acquire);
        // A count of zero or more without a post means signal() is between its add and its
        // sem_post. The loop runs until that post arrives, since leaving it behind would wake a
        // later waiter without a signal.
        if (old >= 0 && sem_trywait(&os_semaphore_) == 0) return true;
        if (old < 0 &&
            count_.compare_exchange_strong(old, old + 1, std::memory_order_relaxed, std::memory_order_relaxed)) {
            return false;
        }
    }
}

}  // namespace platform
