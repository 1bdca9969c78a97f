/*
 * Tests the game-thread scheduler by the order in which thread bodies log. Most tests pair a
 * namespace of guest bodies with a TEST that runs its root through run_root and compares the whole
 * trace with one string, so a missing, extra or misplaced step fails. Roots start the idle thread
 * first; its priority of 0 keeps it waiting until the others block, and its log entry then closes
 * the trace. Tests that change process-wide state or leave threads behind run isolated or in a
 * death test.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cfenv>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "hostos/callbacks.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/isolated.hpp"

using namespace os_test;
using hostos::ThreadRecord;
using test_support::run_isolated;

namespace {

Scenario& sc() { return Scenario::current(); }

// Maps thread index 1 to "A", 2 to "B" and so on; index 0 is the root and has no letter.
std::string name_of(int index) { return std::string(1, static_cast<char>('A' + index - 1)); }

}  // namespace

TEST(ThreadQueue, InsertsAheadOfEqualPrioritiesAndUnlinks) {
    run_isolated([] {
        test_support::GuestSpace space;
        uint8_t* rdram = space.rdram();
        const uint32_t word = scratch(0);
        // The same steps run on a queue headed by an ordinary guest word and on the running queue,
        // which must behave alike.
        for (uint32_t queue : {word, hostos::running_queue}) {
            const struct {
                int index;
                int32_t priority;
            } inserts[] = {{0, 10}, {1, 10}, {2, 10}, {3, 20}, {4, 5}, {5, 10}};
            for (auto [index, priority] : inserts) {
                ThreadRecord(rdram, thread_record(index)).set_priority(priority);
                hostos::thread_queue_insert(rdram, queue, thread_record(index));
                EXPECT_EQ(ThreadRecord(rdram, thread_record(index)).queue(), queue);
            }
            EXPECT_EQ(hostos::thread_queue_peek(rdram, queue), thread_record(3));

            EXPECT_TRUE(hostos::thread_queue_remove(rdram, queue, thread_record(2)));
            EXPECT_EQ(ThreadRecord(rdram, thread_record(2)).next(), 0u);
            // A second removal finds nothing and must say so instead of touching the links.
            EXPECT_FALSE(hostos::thread_queue_remove(rdram, queue, thread_record(2)));

            std::string order;
            while (!hostos::thread_queue_empty(rdram, queue)) {
                uint32_t t = hostos::thread_queue_pop(rdram, queue);
                EXPECT_EQ(ThreadRecord(rdram, t).queue(), 0u);
                // Records lie 0x1B0 bytes apart, so the distance from record 0 gives the index
                // back. With 2 removed, the pops read 3 5 1 0 4.
                order += std::to_string((t - thread_record(0)) / 0x1B0);
            }
            EXPECT_EQ(order, "35104") << "queue " << std::hex << queue;
        }
    });
}

namespace started_in_order {
void letter(uint8_t* rdram, portrt::RegisterContext* ctx) {
    sc().log(name_of(self(ctx)));
    // Each letter blocks on the queue of its own index, so the three never share one; the root
    // uses queue 0.
    block_forever(rdram, self(ctx));
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    for (int i = 1; i <= 3; ++i) sc().create(i, 10 + i, letter, 10);
    for (int i = 1; i <= 3; ++i) hostos::start_thread(rdram, thread_record(i));
    for (int i = 1; i <= 3; ++i) {
        // The root's priority of 12 is above the letters' 10, so they are all still queued here
        // and must report state 1. A different state adds an entry that breaks the expected trace.
        if (ThreadRecord(rdram, thread_record(i)).state() != 1) sc().log("not-started");
    }
    sc().log("root");
    block_forever(rdram, 0);
}
}  // namespace started_in_order

TEST(GameThreads, EqualPrioritiesStartedInOrderRunNewestFirst) {
    run_isolated([] {
        Scenario s;
        // Started as A, B, C, each goes ahead of its equals, so the queue reads C B A when the
        // root blocks.
        EXPECT_EQ(run_root(s, started_in_order::root, 12), "root C B A idle");
    });
}

namespace priority_changes {
void other(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("X1");
    hostos::set_thread_priority(rdram, thread_record(0), 20);  // the queued root now outranks us
    sc().log("X2");
    block_forever(rdram, 1);
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().create(1, 2, other, 5);
    hostos::start_thread(rdram, thread_record(1));
    sc().log("M1");
    // Record address 0 means the calling thread. Dropping from 10 to 4 puts the root below the
    // other thread's 5, so X1 is logged before this call returns.
    hostos::set_thread_priority(rdram, 0, 4);  // below the queued thread: yields at once
    // Reads 20 and not 4, because the other thread raised the root while it was queued. X2 has to
    // wait until the root blocks.
    sc().log("M2:" + std::to_string(hostos::get_thread_priority(rdram, 0)));
    block_forever(rdram, 0);
}
}  // namespace priority_changes

TEST(GameThreads, PriorityChangesPreemptAtOnce) {
    run_isolated([] {
        Scenario s;
        EXPECT_EQ(run_root(s, priority_changes::root, 10), "M1 X1 M2:20 X2 idle");
    });
}

namespace stopping {
void stopper(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("S1");
    // Address 0 stops the caller itself. The call returns only after the root starts this thread
    // again, so S2 comes after M1.
    hostos::stop_thread(rdram, 0);
    sc().log("S2");
    block_forever(rdram, 1);
}
void queued(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("Q");
    block_forever(rdram, 2);
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().create(2, 3, queued, 5);
    // Priority 5 is below the root's 10, so this thread stays in the running queue until the root
    // blocks, and Q comes near the end.
    hostos::start_thread(rdram, thread_record(2));
    sc().create(1, 2, stopper, 20);
    // Priority 20 preempts the root at once: S1 is logged before this returns, and M1 only once
    // the stopper has stopped itself.
    hostos::start_thread(rdram, thread_record(1));
    sc().log("M1");
    hostos::stop_thread(rdram, thread_record(2));  // another thread: nothing happens
    if (ThreadRecord(rdram, thread_record(2)).queue() == hostos::running_queue) sc().log("Q-still-queued");
    hostos::start_thread(rdram, thread_record(1));  // resumes where it stopped
    sc().log("M2");
    block_forever(rdram, 0);
}
}  // namespace stopping

TEST(GameThreads, StoppingSelfBlocksUntilStartedAgain) {
    run_isolated([] {
        Scenario s;
        EXPECT_EQ(run_root(s, stopping::root, 10), "S1 M1 Q-still-queued S2 M2 Q idle");
    });
}

namespace destroying {
void never_runs(uint8_t*, portrt::RegisterContext*) { sc().log("never"); }
void blocked(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("B-blocks");
    sc().make_queue(1, 1);
    // Destroying this thread must end the wait without returning here; "B-woke" in the trace would
    // mean the body had carried on.
    hostos::receive_message(rdram, queue_record(1), 0, 1);
    sc().log("B-woke");
}
void self_destroying(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("D1");
    // Destroys the caller, so control must not come back and "D2" must stay out of the trace.
    hostos::destroy_thread(rdram, 0);
    sc().log("D2");
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().create(1, 2, never_runs, 5);
    // This thread was created but never started, so destroying it must work without its body
    // having run.
    hostos::destroy_thread(rdram, thread_record(1));
    if (ThreadRecord(rdram, thread_record(1)).context() == nullptr) sc().log("N-gone");

    sc().create(2, 3, blocked, 20);
    hostos::start_thread(rdram, thread_record(2));
    sc().log("M1");
    hostos::destroy_thread(rdram, thread_record(2));
    // The destroyed thread was waiting to receive on queue 1, so it must also have left that
    // queue's receiver list, or a later send would find a dead thread there.
    if (hostos::thread_queue_empty(rdram, hostos::MessageQueueRecord(rdram, queue_record(1)).receivers())) {
        sc().log("B-unlinked");
    }

    sc().create(3, 4, self_destroying, 30);
    hostos::start_thread(rdram, thread_record(3));
    sc().log("M2");
    block_forever(rdram, 0);
}
}  // namespace destroying

TEST(GameThreads, DestroyedThreadsUnwindAndAreReaped) {
    run_isolated([] {
        hostos::start_thread_cleaner();
        Scenario s;
        // Taken after the cleaner and the scenario are set up, so whatever host threads those own
        // are part of the base and only game threads add to it.
        const int base = host_thread_count();
        EXPECT_EQ(run_root(s, destroying::root, 10), "N-gone B-blocks M1 B-unlinked D1 M2 idle");
        // Left alive: the root and the idle thread; the three others are reaped.
        EXPECT_TRUE(wait_host_threads(base + 2)) << host_thread_count() << " host threads, expected " << base + 2;
        EXPECT_EQ(ThreadRecord(s.rdram(), thread_record(3)).context(), nullptr);
    });
}

namespace lonely {
void root(uint8_t* rdram, portrt::RegisterContext*) { block_forever(rdram, 0); }
}  // namespace lonely

// There is no idle thread here, so when the root blocks nothing is left to run and the process
// must exit with code 1. The root never signals done; if the process lives on, the wait times out
// and code 2 fails the test.
TEST(GameThreadsDeathTest, LastThreadBlockingEndsTheProcess) {
    EXPECT_EXIT(
        {
            Scenario s;
            s.create(0, 1, lonely::root, 10);
            hostos::start_thread(s.rdram(), thread_record(0));
            s.wait_done(std::chrono::seconds(30));
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), "No threads left to run!");
}

namespace naming {
std::string long_name(const void*) { return "A very long thread name"; }
void root(uint8_t* rdram, portrt::RegisterContext*) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    // Logged before the idle thread exists, so the name is the first trace entry, which is the one
    // the test reads.
    sc().log(name);
    start_idle(rdram);
    block_forever(rdram, 0);
}
}  // namespace naming

TEST(GameThreads, HostThreadsCarryTheGameThreadName) {
    const struct {
        std::string (*callback)(const void*);
        // Without a callback the name is built from the thread id, 6 here. Linux keeps 15
        // characters of a thread name plus the terminator, so the long one is cut to "A very long
        // thr".
        const char* expected;
    } cases[] = {{nullptr, "Game Thread 6"}, {naming::long_name, "A very long thr"}};
    for (const auto& c : cases) {
        run_isolated([&] {
            hostos::set_thread_callbacks({c.callback});
            Scenario s;
            s.create(0, 6, naming::root, 10);
            hostos::start_thread(s.rdram(), thread_record(0));
            ASSERT_TRUE(s.wait_done());
            EXPECT_EQ(s.trace().front(), c.expected);
        });
    }
}

namespace rounding {
std::string mode() {
    switch (std::fegetround()) {
        case FE_TONEAREST: return "nearest";
        case FE_UPWARD: return "upward";
        case FE_DOWNWARD: return "downward";
        default: return "zero";
    }
}
void other(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("X:" + mode());
    // Changes only this thread's mode. If it leaked across the switch, the root would log "zero"
    // instead of "upward" when it resumes.
    std::fesetround(FE_TOWARDZERO);
    block_forever(rdram, 1);
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("R:" + mode());
    std::fesetround(FE_UPWARD);
    start_idle(rdram);
    sc().create(1, 2, other, 20);  // created while this thread rounds upward
    hostos::start_thread(rdram, thread_record(1));
    // The other thread, at priority 20, has run and blocked by now, so this checks the root's mode
    // after a switch away and back.
    sc().log("R:" + mode());
    block_forever(rdram, 0);
}
}  // namespace rounding

TEST(GameThreads, EachThreadStartsRoundingToNearestAndKeepsItsMode) {
    run_isolated([] {
        Scenario s;
        // Gives the test thread an unusual mode first, so a root that took over its starter's
        // rounding would log "downward" instead of "nearest".
        std::fesetround(FE_DOWNWARD);
        EXPECT_EQ(run_root(s, rounding::root, 10), "R:nearest X:nearest R:upward idle");
    });
}

TEST(GameThreads, NativePriorityLevels) {
    // Levels 0 to 4 are the whole accepted range; 5 is the first value past it and must throw with
    // this exact text.
    for (int level = 0; level <= 4; ++level) EXPECT_NO_THROW(hostos::set_native_thread_priority(level));
    try {
        hostos::set_native_thread_priority(5);
        ADD_FAILURE() << "level 5 was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid thread priority!");
    }
}

namespace shutdown {
void waiter(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("W");
    block_forever(rdram, 1);
    // Reached only if the wait on queue 1 returns, so this entry would reveal a message delivered
    // after the stop.
    sc().log("W-woke");
}
void root(uint8_t* rdram, portrt::RegisterContext*) {
    start_idle(rdram);
    sc().create(1, 2, waiter, 20);
    hostos::start_thread(rdram, thread_record(1));
    sc().log("R");
    block_forever(rdram, 0);
}
// Holds the processor in guest code until the test lets it block.
void spinner(uint8_t* rdram, portrt::RegisterContext*) {
    sc().log("S");
    sc().finish();
    while (portrt::read_u32(rdram, scratch(0)) == 0) std::this_thread::yield();
    // Blocking is a hand-over, the point where a requested stop can take hold of this thread, so
    // the next line must not be reached.
    block_forever(rdram, 0);
    sc().log("S-woke");
}
}  // namespace shutdown

// At shutdown the processor stops: the idle thread parks instead of
// delivering, so a message arriving afterwards wakes no thread and guest
// memory is left alone.
TEST(GameThreads, AStopParksTheHolderAndLeavesLateMessagesUndelivered) {
    run_isolated([] {
        Scenario s;
        // The waiter at 20 runs first and blocks on queue 1, then the root logs and blocks, so at
        // the stop only the idle thread holds the processor.
        EXPECT_EQ(run_root(s, shutdown::root, 10), "W R idle");
        ASSERT_TRUE(hostos::stop_game_threads(std::chrono::seconds(5)));
        EXPECT_TRUE(hostos::game_threads_stopping());
        // Sent to the queue the waiter is blocked on, so a delivery would both wake it and change
        // the queue record. The pause that follows gives a wrong delivery time to show.
        hostos::enqueue_external_message(queue_record(1), 7, false, hostos::MessageSource::vi_event);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(join(s.trace()), "W R idle");
        EXPECT_EQ(portrt::read_u32(s.rdram(), queue_record(1) + 0x08), 0u) << "the message was stored";
    });
}

TEST(GameThreads, AStopReportsAHolderThatDoesNotParkInTime) {
    run_isolated([] {
        Scenario s;
        s.create(0, 1, shutdown::spinner, 10);
        hostos::start_thread(s.rdram(), thread_record(0));
        ASSERT_TRUE(s.wait_done());
        // The spinner is in its loop and reaches no hand-over, so 50 ms pass and the stop reports
        // false.
        EXPECT_FALSE(hostos::stop_game_threads(std::chrono::milliseconds(50)));
        // Releases the loop. The spinner then goes on to block and parks there, so the second stop
        // succeeds and the trace stays at "S".
        portrt::write_u32(s.rdram(), scratch(0), 1);
        EXPECT_TRUE(hostos::stop_game_threads(std::chrono::seconds(5)));
        EXPECT_EQ(join(s.trace()), "S");
    });
}
