// The hand-over semaphore: counting, a spin bounded by the clock rather than
// by a number of tries, idle waits that never spin, and a timed-out wait that
// gives its count back. Clocks are the test's own; no test sleeps.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/semaphore.hpp"

namespace {

using platform::HandOverSemaphore;
using namespace std::chrono_literals;

// A clock that moves one microsecond on every read.
std::atomic<int64_t> fake_now{0};
std::atomic<int> clock_reads{0};
int64_t ticking_clock() {
    clock_reads.fetch_add(1);
    return fake_now.fetch_add(1000) + 1000;
}

class SemaphoreTest : public testing::Test {
protected:
    void SetUp() override {
        fake_now = 0;
        clock_reads = 0;
    }
};

// Waits on `s` on another thread until the waiter has parked, then releases it.
void expect_parks_then_wakes(HandOverSemaphore& s) {
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        s.wait();
        woke = true;
    });
    while (s.count() >= 0) std::this_thread::yield();  // the waiter took the count below zero: it parks
    EXPECT_FALSE(woke.load());
    s.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(s.count(), 0);
}

TEST_F(SemaphoreTest, SignalsAreCountedAndEachWaitTakesOne) {
    struct Case {
        int signals;
        int waits;
    };
    for (const Case c : {Case{1, 1}, Case{3, 2}, Case{5, 5}, Case{2, 0}}) {
        HandOverSemaphore s(0ns, ticking_clock);
        for (int i = 0; i < c.signals; ++i) s.signal();
        for (int i = 0; i < c.waits; ++i) s.wait();  // none of them blocks
        EXPECT_EQ(s.count(), c.signals - c.waits) << c.signals << " " << c.waits;
        for (int i = c.waits; i < c.signals; ++i) EXPECT_TRUE(s.try_wait());
        EXPECT_FALSE(s.try_wait());
    }
    HandOverSemaphore many(0ns, ticking_clock);
    many.signal(4);
    EXPECT_EQ(many.count(), 4);
    EXPECT_EQ(clock_reads.load(), 0);  // a wait that finds a count reads no clock
}

TEST_F(SemaphoreTest, SpinEndsWhenItsTimeIsUpAndTheWaiterParks) {
    // Ten microseconds of the clock that ticks one per read: the start, ten
    // reads until the limit, and no more while the waiter is parked.
    HandOverSemaphore s(10us, ticking_clock);
    expect_parks_then_wakes(s);
    EXPECT_EQ(clock_reads.load(), 11);

    HandOverSemaphore no_spin(0ns, ticking_clock);
    clock_reads = 0;
    expect_parks_then_wakes(no_spin);
    EXPECT_EQ(clock_reads.load(), 0);
}

TEST_F(SemaphoreTest, SignalDuringTheSpinNeedsNoOperatingSystemWake) {
    // A clock that stands still: the waiter spins until the signal comes.
    static std::atomic<bool> spinning{false};
    spinning = false;
    HandOverSemaphore s(1s, [] {
        spinning = true;
        return int64_t(0);
    });
    std::thread waiter([&] { s.wait(); });
    while (!spinning.load()) std::this_thread::yield();
    s.signal();
    waiter.join();
    EXPECT_EQ(s.count(), 0);
}

TEST_F(SemaphoreTest, TimedWaitsNeverSpinAndGiveTheirCountBackOnTimeout) {
    HandOverSemaphore s(1s, ticking_clock);
    EXPECT_FALSE(s.wait_for(0us));
    EXPECT_FALSE(s.wait_for(200us));
    EXPECT_EQ(s.count(), 0);  // nothing left taken by the waits that timed out
    EXPECT_EQ(clock_reads.load(), 0);
    s.signal();
    EXPECT_TRUE(s.wait_for(0us));
    s.signal();
    EXPECT_TRUE(s.try_wait());  // the signal was not swallowed by an earlier timeout
    EXPECT_FALSE(s.try_wait());

    std::thread waiter([&] { EXPECT_TRUE(s.wait_for(std::chrono::microseconds(60'000'000))); });
    while (s.count() >= 0) std::this_thread::yield();
    s.signal();
    waiter.join();
    EXPECT_EQ(s.count(), 0);
}

}  // namespace
