#pragma once
// Services the renderer's threads share: profiling timers with a fixed
// history, a steady-clock time point, a precise sleep that paces presents,
// naming and prioritising of threads, and the three render hooks. Times are
// steady-clock nanoseconds unless a name says otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vidra {

class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;

// Steady-clock nanoseconds.
int64_t steadyNowNanoseconds();
// (endNs - startNs) / 1000, truncated toward zero.
int64_t elapsedMicroseconds(int64_t startNs, int64_t endNs);

// Written by its owner's thread; the history may be read from another thread
// while it is written, and a reader sees an entry from before or after the write.
class ProfilingTimer {
public:
    explicit ProfilingTimer(uint64_t historySize);

    void clear();
    void start();
    // Elapsed microseconds of the running measurement, added to the accumulated time.
    int64_t end();
    // Stores the accumulated milliseconds in the next history entry; keeps them.
    void log();
    // Logs the time since the last call (plus the accumulated time) and restarts.
    void logAndRestart();
    uint32_t index() const;
    uint64_t size() const;
    // The history, one relaxed atomic double per entry.
    const std::atomic<double>* data() const;
    // The mean over the whole ring, entries never written included.
    double average() const;

private:
    void store(double milliseconds);

    std::unique_ptr<std::atomic<double>[]> history;
    uint64_t historyLength = 0;
    uint32_t historyIndex = 0;
    double accumulatedMs = 0.0;
    int64_t startTime = 0;  // 0: no measurement runs
};

struct Timer {
    int64_t timePoint = 0;

    static Timer current();
    int64_t elapsedMicroseconds() const;
};

// The calling thread's running estimate of how long one sleep step takes.
struct SleepStatistics {
    double estimate = 1e-4;  // seconds; no further sleep step below this
    double mean = 1e-4;      // seconds
    double m2 = 0.0;
    uint64_t count = 1;      // the seed sample equal to the initial mean
};

// The calling thread's statistics, created on first use.
SleepStatistics& currentSleepStatistics();

// Returns when the steady clock has reached deadlineNs.
void preciseSleepUntil(int64_t deadlineNs);

// The clock and the sleep step that preciseSleepUntil runs on; tests give their own.
struct SleepClock {
    int64_t (*now)(void* user) = nullptr;
    void (*sleepStep)(void* user) = nullptr;
    void* user = nullptr;
};
void preciseSleepUntil(int64_t deadlineNs, const SleepClock& clock);

enum class ThreadPriority : uint32_t { Idle = 0, Lowest = 1, Low = 2, Normal = 3, High = 4, Highest = 5 };

// The scheduling priority a level stands for (Idle -15 up to Highest 2);
// levels above Highest stand for 0.
int32_t threadPriorityValue(ThreadPriority level);

// Names the calling thread; names longer than the host allows are cut to 15
// bytes and a failure is ignored.
void setCurrentThreadName(const std::string& utf8Name);
// Only levels below Normal act: they lower the thread's scheduling priority,
// which needs no privilege. Returns the host's success flag.
bool setCurrentThreadPriority(ThreadPriority level);

using RenderHookInit = void (*)(RenderInterface* renderInterface, RenderDevice* device);
using RenderHookDraw = void (*)(RenderCommandList* commandList, RenderFramebuffer* framebuffer);
using RenderHookDeinit = void (*)();

// Null unless an embedding host set them before the Application's set-up.
RenderHookInit getRenderHookInit();
RenderHookDraw getRenderHookDraw();
RenderHookDeinit getRenderHookDeinit();

}  // namespace Vidra
