/*
 * Exercises guest message queues, both through the replacements that translated code calls and
 * through direct hostos calls. Tests of non-blocking behaviour call in from the test body, while
 * tests of blocking run a root guest thread at priority 10 and compare the logged order of events.
 * Messages from host threads and events wait in an external queue, and reach their guest queue
 * when dequeue_external_messages, a receive or the idle loop takes them in. Requeue flags and
 * event registrations persist between the steps of one test body, so the order of those steps
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/isolated.hpp"

using namespace os_test;
using hostos::MessageSource;
using test_support::run_isolated;

namespace {

// Guest thread functions have a fixed signature with no room for user data, so they reach the
// running test's scenario through this.
Scenario& sc() { return Scenario::current(); }

// Calls a message replacement the way translated code does and returns v0.
int64_t call(portrt::GuestFunction* fn, uint8_t* rdram, uint32_t a0, uint32_t a1, uint32_t a2) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    // 32-bit values sit sign-extended in the 64-bit registers, so an address such as 0x80400000
    // must arrive as 0xFFFFFFFF80400000.
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(a0);
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(a1);
    ctx.gpr[portrt::reg::a2] = portrt::sign_extend32(a2);
    // Neither 0 nor -1, so a replacement that forgets to set its result fails the comparison.
    ctx.gpr[portrt::reg::v0] = 0x1234;
    fn(rdram, &ctx);
    return static_cast<int64_t>(ctx.gpr[portrt::reg::v0]);
}

// Receives without blocking until the queue is empty.
std::vector<uint32_t> drain(uint8_t* rdram, uint32_t queue) {
    // Uses scratch(1), so a value the caller keeps in scratch(0) survives. A receive also takes in
    // waiting external messages, so kept ones follow as slots come free, even with a capacity of
    // 1.
    std::vector<uint32_t> got;
    while (hostos::receive_message(rdram, queue, scratch(1), 0) == 0) got.push_back(portrt::read_u32(rdram, scratch(1)));
    return got;
}

}  // namespace

TEST(MessageQueues, NonBlockingCallsThroughTheReplacements) {
    run_isolated([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 1);
        s.make_queue(1, 2);
        const uint32_t q0 = queue_record(0), q1 = queue_record(1), out = scratch(0);
        enum Op { send, jam, recv };
        // The steps share state: each starts with the queues and the out word as the step before
        // left them. out_after is therefore also checked after sends, where it must still show the
        // last value received.
        const struct {
            Op op;
            uint32_t queue;
            uint32_t value;  // message, or the receive address
            int64_t result;
            uint32_t out_after;
        } steps[] = {
            {send, q0, 1, 0, 0},     {send, q0, 2, -1, 0},        // capacity 1: the second send fails
            {recv, q0, out, 0, 1},   {recv, q0, out, -1, 1},      // empty: -1 and nothing written
            {send, q1, 10, 0, 1},    {jam, q1, 20, 0, 1},         // the jammed message goes first
            {recv, q1, out, 0, 20},  {recv, q1, out, 0, 10},
            {send, q0, 5, 0, 10},    {recv, q0, 0, 0, 10},        // address 0 consumes without writing
            {recv, q0, out, -1, 10},
        };
        int n = 0;
        for (const auto& st : steps) {
            portrt::GuestFunction* fn = st.op == send  ? hostos::send_message_portrt
                                        : st.op == jam ? hostos::jam_message_portrt
                                                       : hostos::receive_message_portrt;
            EXPECT_EQ(call(fn, rdram, st.queue, st.value, 0), st.result) << "step " << n;
            EXPECT_EQ(portrt::read_u32(rdram, out), st.out_after) << "step " << n;
            ++n;
        }
    });
}

TEST(MessageQueues, ExternalMessagesToAFullQueueAreKeptOnlyForKeptSources) {
    run_isolated([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        // The flags are indexed by message source: 0x47 has bits 0, 1, 2 and 6 set, so those four
        // sources are kept.
        hostos::set_message_requeue_flags({true, true, true, false, false, false, true});  // the port's 0x47
        s.make_queue(0, 1);
        ASSERT_EQ(hostos::send_message(rdram, queue_record(0), 100, 0), 0);
        for (uint32_t src = 0; src < hostos::message_source_count; ++src) {
            // The value carries the source number, so the drained list shows which sources
            // survived.
            hostos::enqueue_external_message(queue_record(0), 200 + src, false, static_cast<MessageSource>(src));
        }
        hostos::dequeue_external_messages(rdram);  // the queue is full: 3, 4 and 5 are dropped
        EXPECT_EQ(drain(rdram, queue_record(0)), (std::vector<uint32_t>{100, 200, 201, 202, 206}));

        // Sends from host threads that are not game threads go through the
        // external queue and are never kept.
        s.make_queue(1, 1);
        // Both sends return 0 despite the blocking flag and the single slot, because here 0 only
        // means the message was handed to the external queue. On delivery 300 takes the slot and
        // 301 is dropped.
        std::thread host([&] {
            EXPECT_EQ(hostos::send_message(rdram, queue_record(1), 300, 1), 0);
            EXPECT_EQ(hostos::send_message(rdram, queue_record(1), 301, 1), 0);
        });
        host.join();
        EXPECT_EQ(drain(rdram, queue_record(1)), (std::vector<uint32_t>{300}));

        // An external jam goes to the front.
        s.make_queue(2, 4);
        hostos::send_message(rdram, queue_record(2), 1, 0);
        hostos::enqueue_external_message(queue_record(2), 2, true, MessageSource::pi_dma);
        EXPECT_EQ(drain(rdram, queue_record(2)), (std::vector<uint32_t>{2, 1}));
    });
}

TEST(MessageQueues, EventsPostTheirRegisteredMessageWithTheirSource) {
    run_isolated([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 8);
        // Each message is 10 plus its event number, so the drained 14, 15 and 19 tie SP to event
        // 4, SI to 5 and DP to 9.
        for (uint32_t event : {4u, 5u, 9u}) call(hostos::set_event_message_portrt, rdram, event, queue_record(0), 10 + event);
        call(hostos::set_event_message_portrt, rdram, 14, queue_record(1), 777);  // ignored
        hostos::send_sp_complete();
        hostos::send_si_complete();
        hostos::send_dp_complete();
        EXPECT_EQ(drain(rdram, queue_record(0)), (std::vector<uint32_t>{14, 15, 19}));

        // With only the SP source kept, a full queue keeps the SP message alone.
        hostos::set_message_requeue_flags({false, true, false, false, false, false, false});
        // Rebuilding the queue at the same address leaves the event registrations valid, now aimed
        // at a queue with one slot.
        s.make_queue(0, 1);
        hostos::send_message(rdram, queue_record(0), 1, 0);
        hostos::send_sp_complete();
        hostos::send_si_complete();
        hostos::send_dp_complete();
        hostos::dequeue_external_messages(rdram);
        EXPECT_EQ(drain(rdram, queue_record(0)), (std::vector<uint32_t>{1, 14}));

        // An event that was never registered posts nothing.
        hostos::set_event_message(5, 0, 0);
        // Event 5 was registered above, and setting its queue to 0 cleared that. The queue has
        // just been drained, so a posted message would have fitted and an empty result cannot come
        // from a drop.
        hostos::send_si_complete();
        hostos::dequeue_external_messages(rdram);
        EXPECT_TRUE(drain(rdram, queue_record(0)).empty());
    });
}

namespace receiver_wake {
// Set by the test before the root thread starts, since thread functions take no parameters of
// their own.
int32_t g_receiver_priority;
void receiver(uint8_t* rdram, portrt::RegisterContext*) {
    hostos::receive_message(rdram, queue_record(0), scratch(0), 1);
    sc().log("R:got" + std::to_string(portrt::read_u32(rdram, scratch(0))));
    block_forever(rdram, 6);
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().make_queue(0, 1);
    sc().create(1, 2, receiver, 20);
    hostos::start_thread(rdram, thread_record(1));  // runs at once and blocks
    // Lowering a blocked thread keeps it in the queue's receiver list.
    hostos::set_thread_priority(rdram, thread_record(1), g_receiver_priority);
    // At priority 20 the receiver outranks the root and logs before this call returns. At 10 it
    // only ties, so the root carries on and the receiver runs once the root blocks.
    hostos::send_message(rdram, queue_record(0), 7, 1);
    sc().log("M:sent");
    block_forever(rdram, 5);
}
}  // namespace receiver_wake

TEST(MessageQueues, ASendWakesABlockedReceiverWhichPreemptsOnlyWhenItOutranks) {
    const struct {
        int32_t receiver_priority;
        const char* trace;
    } cases[] = {{20, "R:got7 M:sent idle"}, {10, "M:sent R:got7 idle"}};
    for (const auto& c : cases) {
        // Each case needs its own run, because the trace and the thread records must start fresh.
        run_isolated([&] {
            receiver_wake::g_receiver_priority = c.receiver_priority;
            Scenario s;
            EXPECT_EQ(run_root(s, receiver_wake::root, 10), c.trace);
        });
    }
}

namespace sender_wake {
void sender(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("S:send");
    hostos::send_message(rdram, queue_record(0), 2, 1);  // full: blocks
    sc().log("S:sent");
    block_forever(rdram, 1);
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().make_queue(0, 1);
    // Fills the only slot, so the sender's message has to wait.
    hostos::send_message(rdram, queue_record(0), 1, 1);
    sc().create(1, 2, sender, 20);
    hostos::start_thread(rdram, thread_record(1));
    sc().log("M:recv");
    // The woken sender has priority 20 against 10, so it stores 2 and logs S:sent before this
    // receive returns. The root still reads 1, the message it took out.
    hostos::receive_message(rdram, queue_record(0), scratch(0), 1);  // makes room: the sender runs
    sc().log("M:got" + std::to_string(portrt::read_u32(rdram, scratch(0))));
    hostos::receive_message(rdram, queue_record(0), scratch(0), 1);
    sc().log("M:got" + std::to_string(portrt::read_u32(rdram, scratch(0))));
    block_forever(rdram, 5);
}
}  // namespace sender_wake

TEST(MessageQueues, ABlockedSenderStoresItsMessageOnceThereIsRoom) {
    run_isolated([] {
        Scenario s;
        EXPECT_EQ(run_root(s, sender_wake::root, 10), "S:send M:recv S:sent M:got1 M:got2 idle");
    });
}

namespace idle_delivery {
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().make_queue(0, 1);
    sc().log("R:wait");
    hostos::receive_message(rdram, queue_record(0), scratch(0), 1);
    sc().log("R:got" + std::to_string(portrt::read_u32(rdram, scratch(0))));
    // Must follow the log call: it releases the test's wait_done, after which the trace is read.
    sc().finish();
    block_forever(rdram, 1);
}
}  // namespace idle_delivery

TEST(MessageQueues, TheIdleLoopDeliversMessagesFromHostThreads) {
    run_isolated([] {
        Scenario s;
        // Returns with the root still blocked in its receive, and the idle entry shows that no
        // other guest thread had work.
        EXPECT_EQ(run_root(s, idle_delivery::root, 10), "R:wait idle");
        // This only fills the external queue. With the root blocked, no guest call is left to take
        // the message in, so delivery depends on the idle loop.
        std::thread timer_like([] { hostos::enqueue_external_message(queue_record(0), 42, false, MessageSource::timer); });
        timer_like.join();
        // The root logs on another thread, so the trace is complete only after this wait succeeds.
        ASSERT_TRUE(s.wait_done());
        EXPECT_EQ(join(s.trace()), "R:wait idle R:got42");
    });
}
