// Profiling timers, time points and the precise sleep.

#include "app/core/timing.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace Vidra {

// Measures and waits on one monotonic clock, held as signed nanoseconds, so wall-clock changes do
// not disturb it. ProfilingTimer sums start/end spans in milliseconds and writes samples to a ring
// of atomics that can be read through data or average. The sleep learns per thread how long a
// short sleep really takes, then spins through the last stretch.
int64_t steadyNowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t elapsedMicroseconds(int64_t startNs, int64_t endNs) { return (endNs - startNs) / 1000; }

ProfilingTimer::ProfilingTimer(uint64_t historySize)
    : history(new std::atomic<double>[historySize]), historyLength(historySize) {
    for (uint64_t i = 0; i < historyLength; i++) {
        history[i].store(0.0, std::memory_order_relaxed);
    }
}

void ProfilingTimer::clear() { accumulatedMs = 0.0; }

void ProfilingTimer::start() { startTime = steadyNowNanoseconds(); }

// Needs a start before it. Spans add up across start/end pairs until clear or logAndRestart resets
// the sum; log leaves it in place.
int64_t ProfilingTimer::end() {
    const int64_t elapsed = elapsedMicroseconds(startTime, steadyNowNanoseconds());
    accumulatedMs += double(elapsed) / 1000.0;
    startTime = 0;
    return elapsed;
}

void ProfilingTimer::store(double milliseconds) {
    if (historyLength == 0) {
        return;
    }
    history[historyIndex].store(milliseconds, std::memory_order_relaxed);
    // The index names the slot written next, which holds the oldest sample once the ring is full.
    // With a length of 3 it runs 0, 1, 2, 0.
    historyIndex += 1;
    if (historyIndex >= historyLength) {
        historyIndex = 0;
    }
}

void ProfilingTimer::log() { store(accumulatedMs); }

void ProfilingTimer::logAndRestart() {
    // A startTime of 0 marks a stopped timer, which starts here and stores a sample near 0. A
    // running one with 1.5 ms accumulated and 2500 microseconds elapsed stores 4.0.
    if (startTime == 0) {
        accumulatedMs = 0.0;
        startTime = steadyNowNanoseconds();
    }
    const int64_t elapsed = elapsedMicroseconds(startTime, steadyNowNanoseconds());
    store(double(elapsed) / 1000.0 + accumulatedMs);
    accumulatedMs = 0.0;
    startTime = steadyNowNanoseconds();
}

uint32_t ProfilingTimer::index() const { return historyIndex; }

uint64_t ProfilingTimer::size() const { return historyLength; }

const std::atomic<double>* ProfilingTimer::data() const { return history.get(); }

double ProfilingTimer::average() const {
    if (historyLength == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (uint64_t i = 0; i < historyLength; i++) {
        sum += history[i].load(std::memory_order_relaxed);
    }
    // Unwritten slots count as 0: two samples of 4 ms in a ring of 8 average 1 ms.
    return sum / double(historyLength);
}

Timer Timer::current() { return Timer{steadyNowNanoseconds()}; }

int64_t Timer::elapsedMicroseconds() const { return Vidra::elapsedMicroseconds(timePoint, steadyNowNanoseconds()); }

SleepStatistics& currentSleepStatistics() {
    thread_local SleepStatistics statistics;
    return statistics;
}

void preciseSleepUntil(int64_t deadlineNs, const SleepClock& clock) {
    const int64_t remaining = deadlineNs - clock.now(clock.user);
    if (remaining < 0) {
        return;
    }
    SleepStatistics& statistics = currentSleepStatistics();
    double seconds = double(remaining) / 1e9;
    int64_t start = clock.now(clock.user);
    // The estimate is the mean step plus two standard deviations, so sleeping stops once another
    // step might overshoot the deadline.
    while (seconds > statistics.estimate) {
        clock.sleepStep(clock.user);
        const int64_t end = clock.now(clock.user);
        const double observed = double(end - start) / 1e9;
        // Steps of 2 ms or more are scheduling delays, not the sleep granularity.
        if (observed < 0.002) {
            statistics.count += 1;
            // Running variance: delta must be taken before the mean moves, and m2 then uses the
            // moved mean.
            const double delta = observed - statistics.mean;
            statistics.mean += delta / double(statistics.count);
            statistics.m2 += (observed - statistics.mean) * delta;
            statistics.estimate = statistics.mean + 2.0 * std::sqrt(statistics.m2 / double(statistics.count - 1));
        }
        // Long steps are subtracted too, since that time has passed even when it is kept out of
        // the statistics.
        seconds -= observed;
        start = end;
    }
    while (clock.now(clock.user) < deadlineNs) {
    }
}

void preciseSleepUntil(int64_t deadlineNs) {
    static const SleepClock steadyClock{
        [](void*) { return steadyNowNanoseconds(); },
        [](void*) { std::this_thread::sleep_for(std::chrono::microseconds(100)); },
        nullptr,
    };
    preciseSleepUntil(deadlineNs, steadyClock);
}

}  // namespace Vidra
