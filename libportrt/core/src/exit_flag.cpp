// The runtime's exit flag and shutdown signal.

#include "portrt/exit_flag.hpp"

#include <atomic>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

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

void raise_exit_flag() { g_exit_flag.store(true); }

void signal_exit_semaphore() { exit_semaphore().signal(); }

void wait_exit_semaphore() { exit_semaphore().wait(); }

}  // namespace portrt
