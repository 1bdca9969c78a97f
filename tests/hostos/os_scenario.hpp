#pragma once
// A small world for console-OS scenarios: guest memory, thread bodies
// registered at guest addresses, a trace that the bodies append to, and a
// "done" signal the test waits on with a timeout. The test's own thread plays
// the Game Start Thread: a game thread without a thread record.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include "portrt/context.hpp"
#include "support/guest_space.hpp"

namespace os_test {

inline constexpr uint32_t thread_record(int i) { return 0x80100000u + static_cast<uint32_t>(i) * 0x1B0u; }
inline constexpr uint32_t stack_top(int i) { return 0x80200000u + static_cast<uint32_t>(i + 1) * 0x1000u; }
// A queue record with its message slots right behind it (up to 56 slots).
inline constexpr uint32_t queue_record(int i) { return 0x80300000u + static_cast<uint32_t>(i) * 0x100u; }
inline constexpr uint32_t scratch(int i) { return 0x80380000u + static_cast<uint32_t>(i) * 4u; }

class Scenario {
public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    static Scenario& current();

    uint8_t* rdram() const { return space_.rdram(); }

    // Creates thread `index` (record thread_record(index), stack stack_top(index))
    // running `body` with a0 = index.
    void create(int index, int32_t id, portrt::GuestFunction* body, int32_t priority);
    void make_queue(int index, int32_t capacity);

    // From game threads.
    void log(const std::string& event);
    void finish();

    // From the test thread.
    bool wait_done(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<std::string> trace() const;

private:
    test_support::GuestSpace space_;
    std::vector<std::string> trace_;  // written by the one running game thread
    moodycamel::LightweightSemaphore done_;
};

// Registers a host function at a fresh guest address and returns it.
uint32_t entry_for(portrt::GuestFunction* fn);

// The thread index a body was created with.
inline int self(const portrt::RegisterContext* ctx) { return static_cast<int>(ctx->gpr[portrt::reg::a0]); }

// Body of an idle thread: logs "idle", signals done, then idles for ever.
void idle_body(uint8_t* rdram, portrt::RegisterContext* ctx);

// Blocks the calling game thread for good on a fresh empty queue.
void block_forever(uint8_t* rdram, int queue_index);

// Number of host threads of this process.
int host_thread_count();
// Polls until host_thread_count() == n; false after the timeout.
bool wait_host_threads(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

std::string join(const std::vector<std::string>& events);

// The idle thread's slot: created at priority 99 by start_idle.
inline constexpr int idle_index = 9;

// Creates and starts the idle thread from the calling game thread.
void start_idle(uint8_t* rdram);

// Runs `root` as thread 0 from the test thread, waits for the idle thread and
// returns the trace.
std::string run_root(Scenario& s, portrt::GuestFunction* root, int32_t priority);

}  // namespace os_test
