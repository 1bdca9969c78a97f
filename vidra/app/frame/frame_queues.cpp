// The producer's side of the workload and present rings.

#include "app/frame/frame_queues.hpp"

#include <thread>

namespace Vidra {

namespace {

// The consumer does not signal when it frees a slot, so the producer re-reads.
void waitUntilFreed(std::mutex& mutex, const int32_t& readCursor, int32_t next) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (readCursor != next) {
                return;
            }
        }
        std::this_thread::yield();
    }
}

int32_t previousSlot(int32_t writeCursor) { return writeCursor <= 0 ? 3 : writeCursor - 1; }

void waitForId(std::mutex& mutex, std::condition_variable& changed, const uint64_t& current, uint64_t id,
               const std::atomic<bool>& running) {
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
    running = false;
    cursorChanged.notify_all();
    processedIdChanged.notify_all();
}

void WorkloadQueue::setupUploadBatches(RenderDevice* device) {
    projectionBatch.setup(device);
    transformBatch.setup(device);
    tileBatch.setup(device);
}

void WorkloadQueue::advanceToNextWorkload() {
    const int32_t next = (writeCursor + 1) & 3;
    waitUntilFreed(cursorMutex, readCursor, next);
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        writeCursor = next;
    }
    cursorChanged.notify_all();
}

void WorkloadQueue::repeatLastWorkload() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        processCursor = previousSlot(writeCursor);
    }
    cursorChanged.notify_all();
}

int32_t WorkloadQueue::lastWorkloadIndex() const { return previousSlot(writeCursor); }

void WorkloadQueue::waitForIdle() { std::lock_guard<std::mutex> lock(processingMutex); }

void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    waitForId(processedIdMutex, processedIdChanged, processedWorkloadId, id, running);
}

void WorkloadQueue::publishProcessedWorkloadId(uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(processedIdMutex);
        processedWorkloadId = id;
    }
    processedIdChanged.notify_all();
}

PresentQueue::~PresentQueue() {
    running = false;
    cursorChanged.notify_all();
    presentedIdChanged.notify_all();
}

void PresentQueue::advanceToNextPresent() {
    const int32_t next = (writeCursor + 1) & 3;
    waitUntilFreed(cursorMutex, readCursor, next);
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        writeCursor = next;
    }
    cursorChanged.notify_all();
}

void PresentQueue::repeatLastPresent() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        presentCursor = previousSlot(writeCursor);
    }
    cursorChanged.notify_all();
}

int32_t PresentQueue::lastPresentIndex() const { return previousSlot(writeCursor); }

void PresentQueue::waitForIdle() { std::lock_guard<std::mutex> lock(presentMutex); }

void PresentQueue::waitForPresentId(uint64_t id) {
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
