/*
 * Implements the game's message queues, ring buffers kept in guest memory, and a host-side queue
 * that brings in messages from threads outside the game. A game thread works on the guest records
 * directly, while a send from another thread only appends to the external queue. Game threads move
 * those messages into the guest queues when they send, receive or idle, so the thread that holds
 * the processor makes the change. Storing or taking a message may ready a blocked thread, and
 * check_running_queue then decides whether to switch to it.
 */
#include "hostos/messages.hpp"

#include <concurrentqueue.h>

#include <atomic>
#include <vector>

#include "hostos/threads.hpp"
#include "platform/semaphore.hpp"

namespace hostos {

namespace {

// The messages and the semaphore that counts them. The idle thread waits on
// the count as on a hand-over: a spin bounded by time, then the OS.
struct ExternalQueue {
    moodycamel::ConcurrentQueue<QueuedMessage> messages{192};
    platform::HandOverSemaphore count;

    // The element a taken count promised may still be on its way in.
    QueuedMessage take_promised() {
        QueuedMessage m;
        while (!messages.try_dequeue(m)) {
        }
        return m;
    }
};

ExternalQueue& external_queue() {
    // Never destroyed: the idle thread may still wait on it at process exit.
    static auto* queue = new ExternalQueue;
    return *queue;
}

std::atomic<uint32_t> g_keep_when_full_mask{0};

struct EventRegistration {
    uint32_t queue = 0;
    uint32_t message = 0;
};
// Events 4 (SP), 5 (SI), 6 (retrace) and 9 (DP).
std::array<EventRegistration, 4> g_events{};

int event_slot(uint32_t event) {
    switch (event) {
        case 4: return 0;
        case 5: return 1;
        case 6: return 2;
        case 9: return 3;
        default: return -1;
    }
}

// A capacity of 0 also counts as full, which keeps the modulo in store_message from dividing by
// zero.
bool queue_full(const MessageQueueRecord& q) { return q.valid() >= q.capacity(); }

// Stores a message into a queue known to have room and readies its first
// blocked receiver.
void store_message(uint8_t* rdram, uint32_t queue, uint32_t message, bool jam) {
    MessageQueueRecord q(rdram, queue);
    const int32_t capacity = q.capacity();
    int32_t slot;
    if (jam) {
        // Steps first back by one with wrap-around: with capacity 8, first 0 becomes 7 and first 3
        // becomes 2, so this message is the next one received.
        slot = (q.first() + capacity - 1) % capacity;
        q.set_first(slot);
    } else {
        // The slot after the newest message: capacity 8, first 6 and 3 valid messages give 9 % 8 =
        // 1.
        slot = (q.first() + q.valid()) % capacity;
    }
    q.set_slot(slot, message);
    q.set_valid(q.valid() + 1);
    if (!thread_queue_empty(rdram, q.receivers())) schedule_thread(rdram, thread_queue_pop(rdram, q.receivers()));
}

// No queue lives at guest address 0: a message to it only wakes the idle wait.
constexpr uint32_t shutdown_wake_queue = 0;

void push_external(const QueuedMessage& m) {
    ExternalQueue& q = external_queue();
    // The message goes in before the count rises, since a taken count promises a message.
    q.messages.enqueue(m);
    q.count.signal();
}

}  // namespace

// Returns false only when the queue is full and block is false. A blocking caller joins the
// senders list and gives up the processor; mesg_queue_remove readies it when a slot frees.
bool mesg_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t message, bool jam, bool block) {
    MessageQueueRecord q(rdram, queue);
    // Checked again after each wake-up, because another thread may have filled the free slot
    // before this one ran.
    while (queue_full(q)) {
        if (!block) return false;
        thread_queue_insert(rdram, q.senders(), get_current_thread());
        run_next_thread_and_wait(rdram);
    }
    store_message(rdram, queue, message, jam);
    return true;
}

bool mesg_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t message_address, bool block) {
    MessageQueueRecord q(rdram, queue);
    while (q.valid() == 0) {
        if (!block) return false;
        thread_queue_insert(rdram, q.receivers(), get_current_thread());
        run_next_thread_and_wait(rdram);
    }
    // A zero address still consumes the message but stores it nowhere.
    if (message_address != 0) portrt::write_u32(rdram, message_address, q.slot(q.first()));
    q.set_first((q.first() + 1) % q.capacity());
    q.set_valid(q.valid() - 1);
    if (!thread_queue_empty(rdram, q.senders())) schedule_thread(rdram, thread_queue_pop(rdram, q.senders()));
    return true;
}

namespace {
// Common path of send and jam. From a host thread the message is queued externally, flags are
// ignored and 0 comes back before delivery; if the game queue is full at delivery, the message is
// dropped, as its keep flag is false.
int32_t post(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags, bool jam) {
    if (!is_game_thread()) {
        push_external({queue, message, jam, false});
        return 0;
    }
    // Messages already waiting outside are delivered first, so a plain send lands behind them.
    dequeue_external_messages(rdram);
    bool stored = mesg_queue_insert(rdram, queue, message, jam, flags == 1);
    // The stored message may have readied a receiver with a higher priority, which then runs
    // before this call returns.
    check_running_queue(rdram);
    return stored ? 0 : -1;
}
}  // namespace

int32_t send_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags) {
    return post(rdram, queue, message, flags, false);
}

int32_t jam_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags) {
    return post(rdram, queue, message, flags, true);
}

int32_t receive_message(uint8_t* rdram, uint32_t queue, uint32_t message_address, int32_t flags) {
    dequeue_external_messages(rdram);
    bool received = mesg_queue_remove(rdram, queue, message_address, flags == 1);
    check_running_queue(rdram);
    return received ? 0 : -1;
}

void enqueue_external_message(uint32_t queue, uint32_t message, bool jam, MessageSource source) {
    const bool keep = (g_keep_when_full_mask.load(std::memory_order_relaxed) >> static_cast<uint32_t>(source)) & 1;
    push_external({queue, message, jam, keep});
}

void dequeue_external_messages(uint8_t* rdram) {
    std::vector<QueuedMessage> kept;
    ExternalQueue& q = external_queue();
    while (q.count.try_wait()) {
        const QueuedMessage m = q.take_promised();
        if (m.queue == shutdown_wake_queue) continue;
        if (!queue_full(MessageQueueRecord(rdram, m.queue))) {
            store_message(rdram, m.queue, m.message, m.jam);
        } else if (m.keep_when_full) {
            kept.push_back(m);
        }
    }
    // Put back only after the loop: pushed inside it, a message for a full queue would raise the
    // count again and the loop would never end.
    for (const QueuedMessage& k : kept) push_external(k);
}

void wait_for_external_message(uint8_t* rdram) {
    ExternalQueue& q = external_queue();
    q.count.wait();
    const QueuedMessage m = q.take_promised();
    // stop_game_threads sends a wake-up for this wait; the idle thread holds the processor here,
    // so it reports itself as the parked holder.
    if (game_threads_stopping()) park_for_shutdown(true);
    if (m.queue == shutdown_wake_queue) return;  // left over from an earlier run
    if (!queue_full(MessageQueueRecord(rdram, m.queue))) {
        store_message(rdram, m.queue, m.message, m.jam);
    } else if (m.keep_when_full) {
        push_external(m);
    }
}

void wake_external_wait() { push_external({shutdown_wake_queue, 0, false, false}); }

void set_message_requeue_flags(const std::array<bool, message_source_count>& keep_when_full) {
    uint32_t mask = 0;
    for (std::size_t i = 0; i < keep_when_full.size(); ++i) {
        // Bit i belongs to the source with enum value i: flags set for sources 1 and 2 give 2 | 4
        // = 6.
        if (keep_when_full[i]) mask |= 1u << i;
    }
    g_keep_when_full_mask.store(mask);
}

std::mutex& event_vi_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

void set_event_message(uint32_t event, uint32_t queue, uint32_t message) {
    const int slot = event_slot(event);
    if (slot < 0) return;
    std::lock_guard lock(event_vi_mutex());
    g_events[slot] = {queue, message};
}

// The caller must hold event_vi_mutex, which guards g_events; it is not recursive, so this
// function cannot take it again.
void post_event_message_locked(uint32_t event, MessageSource source) {
    const int slot = event_slot(event);
    // Queue 0 means nothing is registered for the event, so it is dropped.
    if (slot < 0 || g_events[slot].queue == 0) return;
    enqueue_external_message(g_events[slot].queue, g_events[slot].message, false, source);
}

void send_sp_complete() {
    std::lock_guard lock(event_vi_mutex());
    post_event_message_locked(4, MessageSource::sp_task);
}

void send_dp_complete() {
    std::lock_guard lock(event_vi_mutex());
    post_event_message_locked(9, MessageSource::dp);
}

void send_si_complete() {
    std::lock_guard lock(event_vi_mutex());
    post_event_message_locked(5, MessageSource::si);
}

// Replacements.

namespace {
uint32_t arg32(const portrt::RegisterContext* ctx, int reg) { return static_cast<uint32_t>(ctx->gpr[reg]); }
void set_result(portrt::RegisterContext* ctx, int32_t result) {
    // Sign-extends to the 64-bit register, so -1 becomes 0xFFFFFFFFFFFFFFFF.
    ctx->gpr[portrt::reg::v0] = static_cast<uint64_t>(static_cast<int64_t>(result));
}
}  // namespace

[[gnu::noinline]] void create_message_queue_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    // Only the header is written; the message buffer at a1 keeps its old bytes, which are not read
    // while valid is 0.
    const uint32_t queue = arg32(ctx, a0);
    portrt::write_u32(rdram, queue + MessageQueueRecord::receivers_offset, 0);
    portrt::write_u32(rdram, queue + MessageQueueRecord::senders_offset, 0);
    portrt::write_u32(rdram, queue + MessageQueueRecord::valid_offset, 0);
    portrt::write_u32(rdram, queue + MessageQueueRecord::first_offset, 0);
    portrt::write_u32(rdram, queue + MessageQueueRecord::capacity_offset, arg32(ctx, a2));
    portrt::write_u32(rdram, queue + MessageQueueRecord::messages_offset, arg32(ctx, a1));
}

[[gnu::noinline]] void receive_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    set_result(ctx, receive_message(rdram, arg32(ctx, a0), arg32(ctx, a1), static_cast<int32_t>(arg32(ctx, a2))));
}

[[gnu::noinline]] void send_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    set_result(ctx, send_message(rdram, arg32(ctx, a0), arg32(ctx, a1), static_cast<int32_t>(arg32(ctx, a2))));
}

[[gnu::noinline]] void jam_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    set_result(ctx, jam_message(rdram, arg32(ctx, a0), arg32(ctx, a1), static_cast<int32_t>(arg32(ctx, a2))));
}

[[gnu::noinline]] void set_event_message_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    using namespace portrt::reg;
    set_event_message(arg32(ctx, a0), arg32(ctx, a1), arg32(ctx, a2));
}

}  // namespace hostos
