// The producer's side of the workload and present rings, and the lifetime of
// both queues: set-up starts their threads, destruction stops and joins them.

#include "app/frame/frame_queues.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/frame/shared_resources.hpp"

namespace Vidra {

namespace {

// Waits until the consumer has freed the slot the producer moves to next.
void waitUntilFreed(std::mutex& mutex, std::condition_variable& freed, const int32_t& readCursor, int32_t next) {
    // The producer may not enter the slot the consumer is reading: with the write cursor at 3,
    // next is 0, and it waits while readCursor is 0. The cursor is passed by reference, so each
    // wake-up tests its current value under the mutex.
    std::unique_lock<std::mutex> lock(mutex);
    freed.wait(lock, [&] { return readCursor != next; });
}

// A thread that cannot be joined leaves the queue's objects in use: end the process.
void joinOrEnd(std::thread& thread, const char* name) {
    // This is false when setup never started the thread, so a queue that was not set up can still
    // be destroyed.
    if (!thread.joinable()) {
        return;
    }
    try {
        thread.join();
    } catch (const std::system_error& error) {
        fprintf(stderr, "%s thread could not be joined: %s\n", name, error.what());
        std::abort();
    }
}

// The write cursor is on the slot being filled, so the last submitted one is the slot before it: 2
// gives 1, and 0 wraps to 3.
int32_t previousSlot(int32_t writeCursor) { return writeCursor <= 0 ? 3 : writeCursor - 1; }

void waitForId(std::mutex& mutex, std::condition_variable& changed, const uint64_t& current, uint64_t id,
               const std::atomic<bool>& running) {
    // Stopping the queue also ends the wait, so a return does not prove that the id was reached.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return current >= id || !running.load(); });
}

}  // namespace

WorkloadQueue::WorkloadQueue() {
    for (Workload& workload : workloads) {
        workload.reset();
    }
}

WorkloadQueue::~WorkloadQueue() {
    // The flag is cleared before the notifications, so a woken thread finds it false and can leave
    // its loop.
    running = false;
    cursorChanged.notify_all();
    idleChanged.notify_all();
    // The workload thread may wait for the present thread's frame records;
    // it re-checks running when woken.
    if (context.sharedResources != nullptr) {
        { std::lock_guard<std::mutex> lock(context.sharedResources->frameMutex); }
        // The empty lock above closes the gap between a waiter's test of running and its sleep; a
        // notification falling into that gap would be lost and the join would hang.
        context.sharedResources->frameCondition.notify_all();
    }
    joinOrEnd(workloadThread, "Vidra Workload");
    joinOrEnd(idleThread, "Vidra Idle");
    processedIdChanged.notify_all();
}

void WorkloadQueue::setupUploadBatches(RenderDevice* device) {
    projectionBatch.setup(device);
    transformBatch.setup(device);
    tileBatch.setup(device);
}

void WorkloadQueue::setup(const Context& newContext) {
    context = newContext;
    RenderDevice* device = context.device;
    rspProcessor = std::make_unique<RSPProcessor>(device);
    rspWorldProcessor = std::make_unique<RSPWorldProcessor>(device);
    framebufferRenderer = std::make_unique<FramebufferRenderer>(context.worker, true, uint32_t(context.graphicsAPI),
                                                                context.shaderLibrary);
    framebufferCache = std::make_unique<RenderFramebufferCache>(device);
    setupUploadBatches(device);
    // The threads may use the context, the processors and the batches as soon as they start, so
    // those are built first. running must already be true, or the loops could take it for a stop.
    running = true;
    workloadThread = std::thread(&WorkloadQueue::workloadLoop, this);
    idleThread = std::thread(&WorkloadQueue::idleLoop, this);
}

void WorkloadQueue::updateMultisampling() {
    // The null tests allow a call before setup has built these objects.
    if (framebufferCache != nullptr) {
        framebufferCache->reset();
    }
    spareDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->releaseDummyTargets();
    }
}

void WorkloadQueue::advanceToNextWorkload() {
    // The mask wraps the four slots, 3 to 0. next is computed outside the lock, so this relies on
    // a single producer thread moving writeCursor.
    const int32_t next = (writeCursor + 1) & 3;
    waitUntilFreed(cursorMutex, slotFreed, readCursor, next);
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        writeCursor = next;
    }
    cursorChanged.notify_all();
}

void WorkloadQueue::repeatLastWorkload() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        // Moving the consumer's cursor back makes it take the last submitted slot again, with no
        // new slot used and no wait for a free one.
        processCursor = previousSlot(writeCursor);
    }
    cursorChanged.notify_all();
}

int32_t WorkloadQueue::lastWorkloadIndex() const { return previousSlot(writeCursor); }

// Taking the mutex blocks until its current holder lets go. Work that starts after the return is
// not held back.
void WorkloadQueue::waitForIdle() { std::lock_guard<std::mutex> lock(processingMutex); }

void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    std::unique_lock<std::mutex> lock(processedIdMutex);
    // There is one field for the awaited id, so it can describe one waiter at a time; 0 means that
    // none waits.
    awaitedWorkloadId = id;
    processedIdChanged.wait(lock, [&] { return processedWorkloadId >= id || !running.load(); });
    awaitedWorkloadId = 0;
}

void WorkloadQueue::publishProcessedWorkloadId(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(processedIdMutex);
        // Waiters test the id under the same mutex, so the change cannot slip in between their
        // test and their sleep.
        processedWorkloadId = id;
    }
    processedIdChanged.notify_all();
}

PresentQueue::~PresentQueue() {
    running = false;
    cursorChanged.notify_all();
    presentedIdChanged.notify_all();
    if (context.sharedResources != nullptr) {
        { std::lock_guard<std::mutex> lock(context.sharedResources->frameMutex); }
        context.sharedResources->frameCondition.notify_all();
    }
    // The present thread uses the inspector, the VI renderer, the semaphores and the framebuffers,
    // so it must have ended before they are released.
    joinOrEnd(thread, "Vidra Present");
    inspector.reset();
    viRenderer.reset();
    drawSemaphore.reset();
    acquireSemaphore.reset();
    swapChainFramebuffers.clear();
}

void PresentQueue::setup(const Context& newContext) {
    context = newContext;
    viRenderer = std::make_unique<VIRenderer>();
    running = true;
    thread = std::thread(&PresentQueue::presentLoop, this);
}

void PresentQueue::advanceToNextPresent() {
    const int32_t next = (writeCursor + 1) & 3;
    waitUntilFreed(cursorMutex, slotFreed, readCursor, next);
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        writeCursor = next;
    }
    cursorChanged.notify_all();
}

void PresentQueue::repeatLastPresent() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        // The slot still holds its last contents, so the same image is presented again without the
        // producer filling a new slot.
        presentCursor = previousSlot(writeCursor);
    }
    cursorChanged.notify_all();
}

int32_t PresentQueue::lastPresentIndex() const { return previousSlot(writeCursor); }

void PresentQueue::waitForIdle() { std::lock_guard<std::mutex> lock(presentMutex); }

void PresentQueue::waitForPresentId(uint64_t id) {
    // present publishes the id after its first frame, so interpolated frames of that update may
    // still follow when this returns.
    waitForId(presentedIdMutex, presentedIdChanged, presentedId, id, running);
}

void PresentQueue::publishPresentedId(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(presentedIdMutex);
        presentedId = id;
    }
    presentedIdChanged.notify_all();
}

}  // namespace Vidra
