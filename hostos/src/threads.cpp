/*
 * Runs game threads as host threads that pass a single turn, the processor, among themselves. A
 * game thread without the turn sleeps on the running semaphore in its context, and the holder
 * passes the turn by popping a thread from the running queue and signalling it. Waiting threads
 * sit in priority-ordered lists linked through their guest records. Destroyed threads unwind by
 * exception and are joined by a cleaner thread, while a shutdown stop parks threads for good
 * instead of letting them run on.
 */
#include "hostos/threads.hpp"

#include "hostos/idle_queue.hpp"

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "hostos/callbacks.hpp"
#include "hostos/messages.hpp"
#include "platform/signal_stack.hpp"
#include "platform/thread.hpp"
#include "portrt/execution.hpp"
#include "portrt/exit_flag.hpp"

namespace hostos {

namespace {

// The running queue's head. Only the running game thread touches it; the
// semaphore hand-over orders every access.
uint32_t g_running_queue_head = 0;

thread_local bool t_is_game_thread = false;
// Guest address of this thread's record; 0 on a host thread without one, such as the thread that
// calls init.
thread_local uint32_t t_current_thread = 0;
// Compared with the context in the guest record to find out whether the thread was destroyed, or
// its record reused, while it slept.
thread_local UltraThreadContext* t_own_context = nullptr;
// Set when this thread woke up to find that another thread destroyed it.
thread_local bool t_destroyed_by_other = false;

IdleWaitQueue<UltraThreadContext*>& cleaner_queue() {
    // Never destroyed: host threads may still be parked at process exit.
    static auto* queue = new IdleWaitQueue<UltraThreadContext*>(192);
    return *queue;
}

std::thread& cleaner_thread() {
    static auto* thread = new std::thread();
    return *thread;
}

uint32_t queue_head(uint8_t* rdram, uint32_t queue) {
    return queue == running_queue ? g_running_queue_head : portrt::read_u32(rdram, queue);
}

void set_queue_head(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    if (queue == running_queue) {
        g_running_queue_head = thread;
    } else {
        portrt::write_u32(rdram, queue, thread);
    }
}

// Shutdown state. Never destroyed: parked threads outlive static destruction.
struct ShutdownStop {
    std::atomic<bool> stopping{false};
    std::atomic<bool> any_thread_ran{false};
    std::mutex mutex;
    std::condition_variable parked_changed;
    bool holder_parked = false;
};
ShutdownStop& shutdown_stop() {
    static auto* stop = new ShutdownStop;
    return *stop;
}

[[noreturn]] void no_threads_left() {
    std::fprintf(stderr, "No threads left to run!\n");
    portrt::fatal_exit();
}

// Parks the calling host thread until it is handed the processor again, then
// unwinds when it was destroyed in the meantime.
void wait_for_turn(uint8_t* rdram) {
    t_own_context->running.wait();
    // destroy_thread clears the record's context before it signals, so a mismatch means this
    // wake-up is an order to unwind and not a turn.
    const bool destroyed = ThreadRecord(rdram, t_current_thread).context() != t_own_context;
    // Handed the processor just as the stop began: this thread holds it now.
    if (game_threads_stopping()) park_for_shutdown(!destroyed);
    if (destroyed) {
        t_destroyed_by_other = true;
        throw thread_terminated{};
    }
}

// Passes the processor to `thread`, unless the shutdown stop has begun.
void hand_over_to(uint8_t* rdram, uint32_t thread) {
    if (game_threads_stopping()) park_for_shutdown(true);
    ThreadRecord(rdram, thread).context()->running.signal();
}

uint32_t resolve(uint32_t thread) { return thread == 0 ? t_current_thread : thread; }

}  // namespace

// Inserts by falling priority, ahead of threads with the same priority: adding a 20 to 30, 20, 10
// gives 30, new 20, old 20, 10.
void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    ThreadRecord rec(rdram, thread);
    const int32_t priority = rec.priority();
    uint32_t prev = 0;
    uint32_t cur = queue_head(rdram, queue);
    while (cur != 0 && ThreadRecord(rdram, cur).priority() > priority) {
        prev = cur;
        cur = ThreadRecord(rdram, cur).next();
    }
    rec.set_next(cur);
    if (prev == 0) {
        set_queue_head(rdram, queue, thread);
    } else {
        ThreadRecord(rdram, prev).set_next(thread);
    }
    rec.set_queue(queue);
}

// The queue must not be empty: a head of 0 would be used as a record address.
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue) {
    uint32_t head = queue_head(rdram, queue);
    ThreadRecord rec(rdram, head);
    set_queue_head(rdram, queue, rec.next());
    rec.set_queue(0);
    return head;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t thread) {
    uint32_t prev = 0;
    uint32_t cur = queue_head(rdram, queue);
    while (cur != 0 && cur != thread) {
        prev = cur;
        cur = ThreadRecord(rdram, cur).next();
    }
    if (cur == 0) return false;
    ThreadRecord rec(rdram, thread);
    if (prev == 0) {
        set_queue_head(rdram, queue, rec.next());
    } else {
        ThreadRecord(rdram, prev).set_next(rec.next());
    }
    rec.set_next(0);
    return true;
}

bool thread_queue_empty(uint8_t* rdram, uint32_t queue) { return queue_head(rdram, queue) == 0; }

uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue) { return queue_head(rdram, queue); }

void schedule_thread(uint8_t* rdram, uint32_t thread) {
    thread_queue_insert(rdram, running_queue, thread);
    ThreadRecord(rdram, thread).set_state(1);
}

// Switches only for a strictly higher priority: with the current thread at 10, a head at 10 keeps
// waiting and a head at 11 takes over. Threads without a record return at once.
void check_running_queue(uint8_t* rdram) {
    const uint32_t current = t_current_thread;
    if (current == 0 || g_running_queue_head == 0) return;
    if (ThreadRecord(rdram, g_running_queue_head).priority() > ThreadRecord(rdram, current).priority()) {
        uint32_t next = thread_queue_pop(rdram, running_queue);
        schedule_thread(rdram, current);
        yield_to_thread(rdram, next);
    }
}

void yield_to_thread(uint8_t* rdram, uint32_t thread) {
    hand_over_to(rdram, thread);
    wait_for_turn(rdram);
}

// Gives up the processor without queueing the caller, which must already be on a queue or be
// scheduled later by another thread, or it never gets another turn.
void run_next_thread_and_wait(uint8_t* rdram) {
    if (game_threads_stopping()) park_for_shutdown(true);
    // With nothing runnable, no thread could be signalled and the game would hang.
    if (g_running_queue_head == 0) no_threads_left();
    uint32_t next = thread_queue_pop(rdram, running_queue);
    hand_over_to(rdram, next);
    wait_for_turn(rdram);
}

void create_thread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint64_t argument, uint32_t stack_top,
                   int32_t priority) {
    ThreadRecord rec(rdram, thread);
    rec.set_next(0);
    rec.set_queue(0);
    rec.set_priority(priority);
    rec.set_id(id);
    rec.set_state(0);
    rec.set_stack(stack_top - 16);
    auto* context = new UltraThreadContext;
    rec.set_context(context);
    context->host_thread = std::thread(game_thread_func, rdram, thread, entry, argument, context);
    // Returns once the new thread has set itself up; it then sleeps until its running semaphore is
    // signalled.
    context->initialized.wait();
}

void start_thread(uint8_t* rdram, uint32_t thread) {
    if (t_current_thread != 0) {
        schedule_thread(rdram, thread);
        check_running_queue(rdram);
    } else {
        // The Game Start Thread running the boot code: the thread runs at once.
        ThreadRecord rec(rdram, thread);
        rec.set_state(1);
        rec.context()->running.signal();
    }
}

void stop_thread(uint8_t* rdram, uint32_t thread) {
    if (thread == 0 || thread == t_current_thread) run_next_thread_and_wait(rdram);
}

void destroy_thread(uint8_t* rdram, uint32_t thread) {
    // Caught in game_thread_func once the stack has unwound, which then hands the processor on.
    if (thread == 0 || thread == t_current_thread) throw thread_terminated{};
    ThreadRecord rec(rdram, thread);
    if (rec.state() != 0 && rec.queue() != 0) thread_queue_remove(rdram, rec.queue(), thread);
    if (UltraThreadContext* context = rec.context()) {
        // Cleared before the signal: with its context still in place the thread would take the
        // wake-up for its turn and run beside the caller.
        rec.set_context(nullptr);
        context->running.signal();  // it wakes, sees the mismatch and unwinds
    }
}

void set_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority) {
    thread = resolve(thread);
    ThreadRecord rec(rdram, thread);
    if (rec.priority() == priority) return;
    rec.set_priority(priority);
    // A waiting thread is taken out and put back so that its list stays sorted, whether that is
    // the running queue or a list of a message queue.
    if (thread != t_current_thread && rec.state() != 0 && rec.queue() != 0) {
        const uint32_t queue = rec.queue();
        thread_queue_remove(rdram, queue, thread);
        thread_queue_insert(rdram, queue, thread);
    }
    // Lowering the caller from 20 to 5 while a 10 is runnable switches to the 10 here.
    check_running_queue(rdram);
}

int32_t get_thread_priority(uint8_t* rdram, uint32_t thread) { return ThreadRecord(rdram, resolve(thread)).priority(); }

uint32_t get_current_thread() { return t_current_thread; }

void set_is_game_thread() { t_is_game_thread = true; }

bool is_game_thread() { return t_is_game_thread; }

std::string get_game_thread_name(uint8_t* rdram, uint32_t thread) {
    if (auto cb = thread_callbacks().get_game_thread_name) return cb(portrt::guest_ptr(rdram, thread));
    return "Game Thread " + std::to_string(ThreadRecord(rdram, thread).id());
}

void set_native_thread_name(const std::string& name) { platform::set_current_thread_name(name); }

void set_native_thread_priority(int level) {
    if (level > 4) throw std::runtime_error("Invalid thread priority!");
    // The host scheduler is left to itself: the levels are hints only.
}

// Body of a game thread's host thread: sets up the thread-locals, waits for its first turn, runs
// the guest entry, then passes the processor on and queues its context for the cleaner.
void game_thread_func(uint8_t* rdram, uint32_t thread, uint32_t entry, uint64_t argument, UltraThreadContext* context) {
    platform::give_thread_signal_stack();
    t_current_thread = thread;
    t_is_game_thread = true;
    t_own_context = context;
    // A new host thread inherits its creator's rounding mode; a game thread
    // starts with a zeroed FCSR, which is round to nearest.
    std::fesetround(FE_TONEAREST);
    set_native_thread_name(get_game_thread_name(rdram, thread));
    context->initialized.signal();

    ThreadRecord rec(rdram, thread);
    context->running.wait();
    shutdown_stop().any_thread_ran = true;
    if (game_threads_stopping()) park_for_shutdown(rec.context() == context);
    if (rec.context() != context) {
        t_destroyed_by_other = true;  // destroyed before it ever ran
    } else {
        try {
            portrt::run_thread_entry(rdram, entry, portrt::sign_extend32(rec.stack()), argument);
        } catch (const thread_terminated&) {
            // destroyed itself, or was destroyed while it waited
        }
    }

    if (!t_destroyed_by_other) {
        // The entry returned or the thread destroyed itself: hand the
        // processor on. A thread destroyed by another leaves that to the
        // destroyer, which keeps running.
        if (game_threads_stopping()) park_for_shutdown(true);
        // Cleared while this thread still holds the processor, so a later destroy_thread finds
        // null and does not signal a context the cleaner may have deleted.
        rec.set_context(nullptr);
        if (g_running_queue_head == 0) no_threads_left();
        uint32_t next = thread_queue_pop(rdram, running_queue);
        hand_over_to(rdram, next);
    }
    // A thread cannot join itself, so the cleaner does that and frees the context.
    cleaner_queue().enqueue(context);
}

bool game_threads_stopping() { return shutdown_stop().stopping.load(std::memory_order_acquire); }

// Never returns, so the caller touches no guest state afterwards. holds_processor must be true
// just for the thread whose turn it is, since stop_game_threads takes that report to mean the
// holder has halted.
void park_for_shutdown(bool holds_processor) {
    ShutdownStop& stop = shutdown_stop();
    if (holds_processor) {
        std::lock_guard lock(stop.mutex);
        stop.holder_parked = true;
        stop.parked_changed.notify_all();
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool stop_game_threads(std::chrono::milliseconds timeout) {
    ShutdownStop& stop = shutdown_stop();
    stop.stopping.store(true, std::memory_order_release);
    // If no thread ran, none would report itself parked and the wait would use up the whole
    // timeout.
    if (!stop.any_thread_ran) return true;
    wake_external_wait();  // the idle thread may be waiting for a message
    std::unique_lock lock(stop.mutex);
    // False means the holder did not reach a stop check in time, for instance because guest code
    // ran on without a switch.
    return stop.parked_changed.wait_for(lock, timeout, [&] { return stop.holder_parked; });
}

// Prepares a new run. Threads already parked stay parked, since their loop has no exit.
void allow_game_threads() {
    ShutdownStop& stop = shutdown_stop();
    std::lock_guard lock(stop.mutex);
    stop.holder_parked = false;
    stop.any_thread_ran = false;
    stop.stopping.store(false, std::memory_order_release);
}

// Delivers outside messages while it holds the processor. The idle thread needs a lower priority
// than the threads it serves, because check_running_queue does not switch to an equal one.
void idle_loop(uint8_t* rdram) {
    for (;;) {
        wait_for_external_message(rdram);
        check_running_queue(rdram);
    }
}

void thread_cleaner_func() {
    platform::give_thread_signal_stack();
    platform::set_current_thread_name("Thread Cleaner");
    UltraThreadContext* context = nullptr;
    while (!portrt::exit_requested()) {
        // The time limit lets the loop see the exit flag even when no thread ends.
        if (cleaner_queue().wait_dequeue_timed(context, 10000)) {
            context->host_thread.join();
            delete context;
        }
    }
}

// join_thread_cleaner must come before a second start, since assigning to a joinable std::thread
// terminates the process.
void start_thread_cleaner() { cleaner_thread() = std::thread(thread_cleaner_func); }

void join_thread_cleaner() {
    if (cleaner_thread().joinable()) cleaner_thread().join();
}

// Replacements: arguments in a0-a3 and on the guest stack from sp + 0x10.

namespace {
uint32_t arg32(const portrt::RegisterContext* ctx, int reg) { return static_cast<uint32_t>(ctx->gpr[reg]); }
uint32_t stack_arg(const uint8_t* rdram, const portrt::RegisterContext* ctx, uint32_t offset) {
    return portrt::read_u32(rdram, ctx->gpr[portrt::reg::sp] + offset);
}
}  // namespace

[[gnu::noinline]] void create_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    // a3 keeps all 64 bits as the entry's argument, while the other register values are cut to 32.
    // Stack top and priority are the fifth and sixth arguments and so come from the guest stack.
    create_thread(rdram, arg32(ctx, a0), static_cast<int32_t>(arg32(ctx, a1)), arg32(ctx, a2), ctx->gpr[a3],
                  stack_arg(rdram, ctx, 0x10), static_cast<int32_t>(stack_arg(rdram, ctx, 0x14)));
}

[[gnu::noinline]] void start_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    start_thread(rdram, arg32(ctx, portrt::reg::a0));
}

[[gnu::noinline]] void stop_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    stop_thread(rdram, arg32(ctx, portrt::reg::a0));
}

[[gnu::noinline]] void destroy_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    destroy_thread(rdram, arg32(ctx, portrt::reg::a0));
}

[[gnu::noinline]] void set_thread_priority_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    set_thread_priority(rdram, arg32(ctx, portrt::reg::a0), static_cast<int32_t>(arg32(ctx, portrt::reg::a1)));
}

[[gnu::noinline]] void get_thread_priority_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] =
        static_cast<uint64_t>(static_cast<int64_t>(get_thread_priority(rdram, arg32(ctx, portrt::reg::a0))));
}

}  // namespace hostos
