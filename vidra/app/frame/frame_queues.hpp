#pragma once
// The rings that carry recorded frames to the workload thread and VI updates
// to the present thread, with the producer's operations. The display-list
// thread fills the slot at writeCursor and advances; the consumer takes slots
// at its own cursor and frees them by moving readCursor on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/frame/interpolation.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/vi.hpp"

namespace Vidra {

class WorkloadQueue {
public:
    static constexpr int32_t SlotCount = 4;

    Workload workloads[SlotCount];
    // The producer can fill slots 0, 1 and 2 before it waits for the first to be freed.
    int32_t processCursor = 0;
    int32_t writeCursor = 0;
    int32_t readCursor = 3;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    uint64_t processedWorkloadId = 0;
    uint64_t lastPresentId = 0;
    std::mutex processedIdMutex;
    std::condition_variable processedIdChanged;
    std::mutex processingMutex;
    std::atomic<bool> running{false};

    WorkloadQueue();
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    Workload& currentWorkload() { return workloads[writeCursor]; }
    // Publishes the slot at writeCursor; waits while the next slot is not yet freed.
    void advanceToNextWorkload();
    void repeatLastWorkload();
    int32_t lastWorkloadIndex() const;
    // Returns once the consumer is between workloads.
    void waitForIdle();
    // Returns at once when the queue is not running.
    void waitForWorkloadId(uint64_t id);
    // The consumer's side: publishes the id of the workload it rendered.
    void publishProcessedWorkloadId(uint64_t id);

    // Uploads of the blended projections, world transforms and tile records
    // of a present; each batch has its own uploader so the three copy at once.
    BufferUploadBatch projectionBatch;
    BufferUploadBatch transformBatch;
    BufferUploadBatch tileBatch;
    // Gives the three batches their uploaders on device.
    void setupUploadBatches(RenderDevice* device);
};

struct PresentSlot {
    VI vi;
    std::vector<uint8_t> rdramImage;
    std::vector<FramebufferOperation> framebufferOperations;
    int32_t overrideAddress = 0;
    bool overrideValid = false;
    bool paused = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

class PresentQueue {
public:
    static constexpr int32_t SlotCount = 4;

    PresentSlot slots[SlotCount];
    int32_t presentCursor = 0;
    int32_t writeCursor = 0;
    int32_t readCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    uint64_t presentedId = 0;
    std::mutex presentedIdMutex;
    std::condition_variable presentedIdChanged;
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    std::mutex framebufferChangeMutex;
    FramebufferChangePool framebufferChangePool;
    // Debug switches flipped by hotkeys; bit 0 holds presents back from the full sync.
    uint8_t debugToggles = 0;
    static constexpr uint8_t DebugToggleNoEarlyPresent = 0x01;

    PresentQueue() = default;
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    void advanceToNextPresent();
    void repeatLastPresent();
    int32_t lastPresentIndex() const;
    void waitForIdle();
    void waitForPresentId(uint64_t id);
    void publishPresentedId(uint64_t id);
};

}  // namespace Vidra
