/*
 * Keeps the guest's tick clock and runs its timers on one host thread. set_timer fills the timer's
 * record in guest memory and posts an action; the thread applies queued actions to its own
 * ActiveTimers set, waits for the earliest expiry or a new action, and sends the due timer's
 * message. Expiries count ticks since g_start_ns, so set_time, which moves only g_time_offset,
 * leaves armed timers alone.
 */
#include "hostos/timers.hpp"

#include "hostos/idle_queue.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "platform/signal_stack.hpp"

namespace hostos {

namespace {

const uint64_t g_start_ns = now_ns();
std::atomic<uint64_t> g_time_offset{0};

// Never deleted, so the queue outlives static destruction and a thread still using it at exit.
IdleWaitQueue<TimerAction>& timer_actions() {
    static auto* queue = new IdleWaitQueue<TimerAction>(192);
    return *queue;
}

// Never deleted either: destroying a std::thread that is still joinable would terminate the
// process.
std::thread& timer_thread() {
    static auto* thread = new std::thread();
    return *thread;
}

std::atomic<bool> g_timer_stop{false};

uint64_t ticks_since_start() { return ns_to_ticks(now_ns() - g_start_ns); }

// The armed timers, earliest expiry first, then lowest guest address. Each
// timer is ordered by the expiry it had when it was inserted, so that a timer
// armed again while it is in the set is moved rather than left misplaced.
class ActiveTimers {
public:
    bool empty() const { return order_.empty(); }

    // Erasing first keeps one entry per timer, so order_ and keys_ always describe the same set.
    void insert(uint32_t timer, uint64_t expiry) {
        erase(timer);
        order_.emplace(expiry, timer);
        keys_.emplace(timer, expiry);
    }

    void erase(uint32_t timer) {
        auto it = keys_.find(timer);
        if (it == keys_.end()) return;
        // Uses the stored key because the expiry in guest memory may have been rewritten since the
        // insertion.
        order_.erase({it->second, timer});
        keys_.erase(it);
    }

    // The set must not be empty; the timer thread tests empty() before it calls this.
    std::pair<uint64_t, uint32_t> take_first() {
        auto first = *order_.begin();
        order_.erase(order_.begin());
        keys_.erase(first.second);
        return first;
    }

private:
    std::set<std::pair<uint64_t, uint32_t>> order_;
    std::map<uint32_t, uint64_t> keys_;
};

// The expiry is read from guest memory when the action is applied, not when it was posted.
// Removing a timer that is not armed does nothing.
void apply(uint8_t* rdram, ActiveTimers& active, const TimerAction& action) {
    if (auto* add = std::get_if<AddTimerAction>(&action)) {
        active.insert(add->timer, TimerRecord(rdram, add->timer).expiry());
    } else {
        active.erase(std::get<RemoveTimerAction>(action).timer);
    }
}

}  // namespace

uint64_t now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t get_start_time_ns() { return g_start_ns; }

uint64_t time_since_start_ns() { return now_ns() - g_start_ns; }

uint64_t get_count() { return ticks_since_start(); }

uint64_t get_time() { return ticks_since_start() - g_time_offset.load(); }

// Unsigned wrap-around lets the clock be set ahead: at tick 100, set_time(500) stores -400 modulo
// 2^64, and get_time then returns 100 + 400 = 500.
void set_time(uint64_t ticks) { g_time_offset.store(ticks_since_start() - ticks); }

int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
                  uint32_t message) {
    // A zero countdown makes the first expiry one interval away: interval 500 at tick 1000 gives
    // 1500.
    if (countdown == 0) countdown = interval;
    TimerRecord rec(rdram, timer);
    rec.set_expiry(countdown + ticks_since_start());
    rec.set_interval(interval);
    rec.set_queue(queue);
    rec.set_message(message);
    // Posted last, since the timer thread reads the record once it has the action.
    post_timer_action(AddTimerAction{timer});
    return 0;
}

void post_timer_action(const TimerAction& action) { timer_actions().enqueue(action); }

void timer_thread_func(uint8_t* rdram) {
    platform::give_thread_signal_stack();
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);
    ActiveTimers active;
    TimerAction action;
    while (!g_timer_stop.load()) {
        while (timer_actions().try_dequeue(action)) apply(rdram, active, action);
        // The drain above may have swallowed the wake-up action of join_timer_thread; without this
        // test the wait below could block for good.
        if (g_timer_stop.load()) break;
        if (active.empty()) {
            timer_actions().wait_dequeue(action);
            apply(rdram, active, action);
            continue;
        }

        auto [expiry, timer] = active.take_first();
        // Signed, so an overdue timer gives a negative value and fires without waiting.
        const int64_t remaining =
            static_cast<int64_t>(g_start_ns + ticks_to_ns(expiry)) - static_cast<int64_t>(now_ns());
        if (remaining >= 0 && timer_actions().wait_dequeue_timed(action, remaining / 1000)) {
            // An action came before the expiry. The timer goes back first, so that an action for
            // this same timer can still move or remove it.
            active.insert(timer, expiry);
            apply(rdram, active, action);
            continue;
        }
        if (g_timer_stop.load()) break;

        TimerRecord rec(rdram, timer);
        enqueue_external_message(rec.queue(), rec.message(), false, MessageSource::timer);
        // An interval of zero means a one-shot timer, which stays out of the set after firing.
        if (const uint64_t interval = rec.interval(); interval != 0) {
            // Re-armed from the time it actually fired.
            const uint64_t next = interval + ticks_since_start();
            rec.set_expiry(next);
            active.insert(timer, next);
        }
    }
}

void start_timer_thread(uint8_t* rdram) { timer_thread() = std::thread(timer_thread_func, rdram); }

void join_timer_thread() {
    if (!timer_thread().joinable()) return;
    // The flag goes up before the action is posted, so the woken thread finds it set.
    g_timer_stop.store(true);
    post_timer_action(RemoveTimerAction{0});  // wakes the thread
    timer_thread().join();
}

void sleep_until(uint64_t deadline_ns) {
    const uint64_t now = now_ns();
    if (now >= deadline_ns) return;
    // Rounds up to whole milliseconds so the sleep does not end early: 2,500,000 ns becomes 3 ms.
    // The early return above keeps the subtraction from wrapping.
    const uint64_t ms = (deadline_ns - now + 999999) / 1000000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Replacements.

[[gnu::noinline]] void get_count_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = static_cast<uint32_t>(get_count());
}

// A 64-bit result is returned in halves, high word in v0 and low word in v1.
[[gnu::noinline]] void get_time_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    const uint64_t t = get_time();
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(static_cast<uint32_t>(t >> 32));
    ctx->gpr[portrt::reg::v1] = portrt::sign_extend32(static_cast<uint32_t>(t));
}

[[gnu::noinline]] void set_time_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    // The casts drop the sign extension; otherwise a low word with bit 31 set would fill the high
    // half with ones.
    set_time((static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[a0])) << 32) | static_cast<uint32_t>(ctx->gpr[a1]));
}

[[gnu::noinline]] void set_timer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    const uint64_t sp = ctx->gpr[portrt::reg::sp];
    // The 64-bit countdown takes the aligned pair a2 and a3, so a1 is skipped and the remaining
    // arguments lie on the stack from sp + 0x10.
    const uint64_t countdown =
        (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[a2])) << 32) | static_cast<uint32_t>(ctx->gpr[a3]);
    const uint64_t interval = portrt::read_u64(rdram, sp + 0x10);
    ctx->gpr[v0] = static_cast<uint64_t>(set_timer(rdram, static_cast<uint32_t>(ctx->gpr[a0]), countdown, interval,
                                                   portrt::read_u32(rdram, sp + 0x18),
                                                   portrt::read_u32(rdram, sp + 0x1C)));
}

}  // namespace hostos
