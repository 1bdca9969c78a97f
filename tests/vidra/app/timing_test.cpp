// Profiling timers, the precise sleep on a test clock, thread names and priorities.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/core/timing.hpp"

namespace {

using namespace Vidra;

TEST(ProfilingTimerTest, HistoryWrapsAfter120Logs) {
    ProfilingTimer timer(120);
    EXPECT_EQ(timer.size(), 120u);
    EXPECT_EQ(timer.average(), 0.0);
    // Leaves a measured time in the timer, which clear has to drop for the exact 0.0 at the end of
    // this test.
    timer.start();
    timer.end();
    // The index names the next slot to write: 119 logs fill slots 0 to 118 and leave it at 119,
    // and one more brings it back to 0.
    for (int i = 0; i < 119; i++) {
        timer.log();
    }
    EXPECT_EQ(timer.index(), 119u);
    timer.log();
    EXPECT_EQ(timer.index(), 0u);
    timer.clear();
    timer.log();
    EXPECT_EQ(timer.index(), 1u);
    EXPECT_EQ(timer.data()[0].load(), 0.0);
}

TEST(ProfilingTimerTest, EndAccumulatesAndLogKeepsTheSum) {
    ProfilingTimer timer(4);
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The return value is in microseconds while the history holds milliseconds, hence the division
    // by 1000 below.
    const int64_t elapsed = timer.end();
    EXPECT_GE(elapsed, 2000);
    timer.log();
    // Nothing was timed between the two logs, so equal values show that log doesn't reset the sum.
    timer.log();
    EXPECT_EQ(timer.data()[0].load(), timer.data()[1].load());
    EXPECT_NEAR(timer.data()[0].load(), double(elapsed) / 1000.0, 1e-9);
    // The average divides by all 4 slots, written or not: two logs of elapsed / 1000 add up to
    // elapsed / 500, and a quarter of that is elapsed / 2000.
    EXPECT_NEAR(timer.average(), double(elapsed) / 2000.0, 1e-9);
}

TEST(ProfilingTimerTest, LogAndRestartOnANewTimerLogsAboutZero) {
    ProfilingTimer timer(8);
    // The timer was never started, so it must not measure from a zero time point, which would log
    // a huge value.
    timer.logAndRestart();
    EXPECT_EQ(timer.index(), 1u);
    EXPECT_LT(timer.data()[0].load(), 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Measures from the previous logAndRestart, so the 2 ms sleep lands in slot 1 without any call
    // to start.
    timer.logAndRestart();
    EXPECT_GE(timer.data()[1].load(), 2.0);
}

TEST(TimingTest, ElapsedMicrosecondsTruncatesTowardZero) {
    EXPECT_EQ(elapsedMicroseconds(0, 1999), 1);
    // Reversed arguments give -1999 ns. Rounding down would make that -2, so this pins the
    // rounding toward zero.
    EXPECT_EQ(elapsedMicroseconds(1999, 0), -1);
    const Timer timer = Timer::current();
    EXPECT_GE(timer.elapsedMicroseconds(), 0);
}

// A clock that advances only when read or when a sleep step runs.
struct TestClock {
    int64_t now = 1'000'000'000;
    int64_t stepNs = 1'000'000;
    // With 0, time stands still between readings and a spin toward a later deadline would never
    // end. Tests that reach the spin set a positive value.
    int64_t readAdvanceNs = 0;
    int reads = 0;
    int steps = 0;

    SleepClock clock() {
        // Returns the time from before the advance, so the first reading is the value the test
        // set. The clock carries a pointer to this object, which must outlive the sleep.
        return {[](void* self) {
                    auto* c = static_cast<TestClock*>(self);
                    c->reads++;
                    const int64_t t = c->now;
                    c->now += c->readAdvanceNs;
                    return t;
                },
                [](void* self) {
                    auto* c = static_cast<TestClock*>(self);
                    c->steps++;
                    c->now += c->stepNs;
                },
                this};
    }
};

// Each case runs on a thread of its own, which starts with fresh statistics.
template <typename Body>
void onFreshThread(Body body) {
    // The join makes it fine for a body to capture the caller's locals by reference. The
    // statistics belong to the thread, so a body has to read them itself, before it ends.
    std::thread(body).join();
}

TEST(PreciseSleepTest, PastDeadlineReturnsAtOnceAndEqualDeadlineAfterOneReading) {
    onFreshThread([] {
        TestClock c;
        // The first reading finds -1 ns remaining, and the call returns without a second one.
        preciseSleepUntil(c.now - 1, c.clock());
        EXPECT_EQ(c.reads, 1);
        EXPECT_EQ(c.steps, 0);
        TestClock d;
        d.readAdvanceNs = 1;
        // Zero remaining doesn't count as past, so the call goes on to the spin. The three
        // readings are the deadline, 1 ns after it and 2 ns after it.
        preciseSleepUntil(d.now, d.clock());
        EXPECT_EQ(d.steps, 0);
        EXPECT_EQ(d.reads, 3);  // the remaining time, the start, one spin reading
    });
}

TEST(PreciseSleepTest, ShortWaitsOnlySpin) {
    onFreshThread([] {
        TestClock c;
        c.readAdvanceNs = 1000;
        // 50 microseconds is below the starting estimate of 0.1 ms for one sleep step, so a step
        // could overshoot and the whole wait is spun.
        preciseSleepUntil(c.now + 50'000, c.clock());
        EXPECT_EQ(c.steps, 0);
        EXPECT_GE(c.now, 1'000'050'000);
    });
}

TEST(PreciseSleepTest, SleepStepsUpdateTheStatistics) {
    onFreshThread([] {
        TestClock c;
        c.readAdvanceNs = 1000;
        preciseSleepUntil(c.now + 5'000'000, c.clock());
        // 5 ms with a 0.1 ms estimate: several steps, each one sample, then a spin.
        EXPECT_GE(c.steps, 2);
        // The count starts at 1 for the built-in first estimate, and each step adds one.
        EXPECT_EQ(currentSleepStatistics().count, 1u + uint64_t(c.steps));
    });
    onFreshThread([] {
        TestClock c;
        c.now = 0;
        c.readAdvanceNs = 1000;
        // Only one step fits: after it 1.5 - 1.001 = 0.499 ms remain, while the new estimate is
        // about 1.83 ms, so the rest is spun.
        preciseSleepUntil(1'500'000, c.clock());
        // One step observed from the start reading (1000) to the end reading (1 002 000).
        const double observed = 1.001e-3;
        SleepStatistics expected;
        expected.count = 2;
        // Running mean and variance, where the order counts: delta uses the old mean and the m2
        // line the new one. The mean becomes (0.1 + 1.001) / 2 = 0.5505 ms, and the variance is m2
        // / (count - 1), here m2 / 1.
        const double delta = observed - expected.mean;
        expected.mean += delta / 2.0;
        expected.m2 += (observed - expected.mean) * delta;
        expected.estimate = expected.mean + 2.0 * std::sqrt(expected.m2 / 1.0);
        const SleepStatistics& s = currentSleepStatistics();
        EXPECT_EQ(c.steps, 1);
        EXPECT_EQ(s.count, 2u);
        EXPECT_DOUBLE_EQ(s.mean, expected.mean);
        EXPECT_DOUBLE_EQ(s.m2, expected.m2);
        EXPECT_DOUBLE_EQ(s.estimate, expected.estimate);
        EXPECT_GE(c.now, 1'500'000);
    });
}

TEST(PreciseSleepTest, AThreeMillisecondStepLeavesTheStatisticsUnchanged) {
    onFreshThread([] {
        TestClock c;
        c.now = 0;
        // A step is observed as 3.001 ms and must be left out of the statistics. Had the first one
        // counted, the estimate would rise to about 5.65 ms, more than the 2 ms left, and the
        // second step would not happen.
        c.stepNs = 3'000'000;
        c.readAdvanceNs = 1000;
        const int64_t deadline = 5'000'000;
        preciseSleepUntil(deadline, c.clock());
        const SleepStatistics& s = currentSleepStatistics();
        EXPECT_EQ(c.steps, 2);  // 5 ms, then 2 ms left, then below zero
        EXPECT_EQ(s.count, 1u);
        // Exact comparison of doubles works here because these are the untouched starting values.
        EXPECT_EQ(s.mean, 1e-4);
        EXPECT_EQ(s.m2, 0.0);
        EXPECT_EQ(s.estimate, 1e-4);
        EXPECT_GE(c.now, deadline);
    });
}

TEST(PreciseSleepTest, RealClockReachesTheDeadline) {
    const int64_t deadline = steadyNowNanoseconds() + 3'000'000;
    preciseSleepUntil(deadline);
    // Only the lower bound is checked, as the scheduler may delay the thread by an unknown amount.
    EXPECT_GE(steadyNowNanoseconds(), deadline);
}

TEST(ThreadTest, PriorityTable) {
    // Levels 6 and 7 lie past the end of the graded range and give 0, the same as level 3.
    const struct {
        uint32_t level;
        int32_t priority;
    } table[] = {{0, -15}, {1, -2}, {2, -1}, {3, 0}, {4, 1}, {5, 2}, {6, 0}, {7, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(threadPriorityValue(ThreadPriority(row.level)), row.priority) << row.level;
    }
    // On Linux the nice value belongs to a single thread, and lowering it again can need
    // privileges. A thread of its own keeps the test runner's priority as it was.
    onFreshThread([] {
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority::Normal));
        const int before = getpriority(PRIO_PROCESS, id_t(gettid()));
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority::Highest));
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), before) << "raising does nothing";
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority::Low));
        // A higher nice value means a lower priority. The maximum covers a run started with a
        // raised value: from 5, asking for 1 leaves 5.
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), std::max(before, 1));
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority::Idle));
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), std::max(before, 15));
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority(7)));
        // After Idle the value is at least 15, so Low would be a raise. The call still returns
        // true but changes nothing.
        EXPECT_TRUE(setCurrentThreadPriority(ThreadPriority::Low));
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), std::max(before, 15)) << "never raised again";
    });
}

TEST(ThreadTest, NamesAreCutTo15Bytes) {
    // Linux allows 16 bytes for a thread name including the terminating zero, and
    // pthread_setname_np refuses a longer one outright. Without the cut, the 19 byte name would
    // not be set at all.
    const struct {
        std::string given;
        std::string seen;
    } names[] = {{"Vidra Workload", "Vidra Workload"}, {"Vidra Stream Worker", "Vidra Stream Wo"}};
    for (const auto& n : names) {
        onFreshThread([&] {
            setCurrentThreadName(n.given);
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            EXPECT_EQ(std::string(name), n.seen);
        });
    }
}

TEST(RenderHookTest, NoHooksAreInstalled) {
    // Null stands for no hook, so code that calls a hook has to test the pointer first.
    EXPECT_EQ(getRenderHookInit(), nullptr);
    EXPECT_EQ(getRenderHookDraw(), nullptr);
    EXPECT_EQ(getRenderHookDeinit(), nullptr);
}

}  // namespace
