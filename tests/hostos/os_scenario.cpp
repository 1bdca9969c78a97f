/*
 * Gives console-OS tests a world to run in: a Scenario makes the test's thread a game thread,
 * creates guest threads from host functions and collects what their bodies log. Bodies receive no
 * scenario pointer, so they reach it through one global that the constructor sets and the
 * destructor clears. In a usual run the test starts a root body, the root starts the idle thread,
 * and once the others have blocked the idle body logs and signals, which lets the waiting test
 * read the trace.
 */
#include "os_scenario.hpp"

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/functions.hpp"

namespace os_test {

namespace {
Scenario* g_current = nullptr;
}

Scenario::Scenario() {
    g_current = this;
    hostos::set_is_game_thread();
}

// Game threads are never joined, and one may still be on its way to its last
// wait when the test is done (a root that signals and then blocks). Each is
// stopped at its next hand-over before the trace and guest memory go away.
Scenario::~Scenario() {
    hostos::stop_game_threads(std::chrono::seconds(10));
    // Cleared only after the stop, because bodies that still run until then call current().
    g_current = nullptr;
}

Scenario& Scenario::current() {
    if (g_current == nullptr) throw std::logic_error("no scenario");
    return *g_current;
}

void Scenario::create(int index, int32_t id, portrt::GuestFunction* body, int32_t priority) {
    hostos::create_thread(rdram(), thread_record(index), id, entry_for(body), static_cast<uint64_t>(index),
                          stack_top(index), priority);
}

void Scenario::make_queue(int index, int32_t capacity) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(queue_record(index));
    // The slots start 0x20 bytes into a record spacing of 0x100, which leaves 0xE0 bytes, or 56
    // four-byte slots, before the next queue record.
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(queue_record(index) + 0x20);
    ctx.gpr[portrt::reg::a2] = static_cast<uint64_t>(capacity);
    hostos::create_message_queue_portrt(rdram(), &ctx);
}

void Scenario::log(const std::string& event) { trace_.push_back(event); }

void Scenario::finish() { done_.signal(); }

// A finish() that came before this call still counts, because the semaphore keeps the signal.
bool Scenario::wait_done(std::chrono::milliseconds timeout) {
    return done_.wait(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

std::vector<std::string> Scenario::trace() const { return trace_; }

uint32_t entry_for(portrt::GuestFunction* fn) {
    static std::map<portrt::GuestFunction*, uint32_t> known;
    auto it = known.find(fn);
    if (it != known.end()) return it->second;
    // The map's size before the insertion picks the address: the first function gets 0x80010000,
    // the second 0x80010020. A function seen before keeps its address.
    const uint32_t address = 0x80010000u + static_cast<uint32_t>(known.size()) * 0x20u;
    portrt::set_function_at_vram(address, fn);
    known.emplace(fn, address);
    return address;
}

void idle_body(uint8_t* rdram, portrt::RegisterContext*) {
    Scenario::current().log("idle");
    Scenario::current().finish();
    hostos::idle_loop(rdram);
}

// The queue is created anew here, so the index must not belong to a queue that another thread is
// using.
void block_forever(uint8_t* rdram, int queue_index) {
    Scenario::current().make_queue(queue_index, 1);
    hostos::receive_message(rdram, queue_record(queue_index), 0, 1);
}

int host_thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
    }
    return n;
}

bool wait_host_threads(int n, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (host_thread_count() != n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string join(const std::vector<std::string>& events) {
    std::string s;
    for (const auto& e : events) {
        if (!s.empty()) s += ' ';
        s += e;
    }
    return s;
}

void start_idle(uint8_t* rdram) {
    // 99 is the thread id. The priority is 0, so the idle body runs once the threads above it have
    // blocked.
    Scenario::current().create(idle_index, 99, idle_body, 0);
    hostos::start_thread(rdram, thread_record(idle_index));
}

std::string run_root(Scenario& s, portrt::GuestFunction* root, int32_t priority) {
    s.create(0, 1, root, priority);
    hostos::start_thread(s.rdram(), thread_record(0));
    EXPECT_TRUE(s.wait_done()) << "the scenario did not reach its idle thread: " << join(s.trace());
    return join(s.trace());
}

}  // namespace os_test
