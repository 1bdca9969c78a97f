// The producer's side of the workload and present rings, with the test
// playing the consumer thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/frame/frame_queues.hpp"

using namespace Vidra;

namespace {

// Frees one slot as the consumer does: under the cursor lock, read cursor on
// by one, then the producer is woken.
template <typename Queue>
void freeSlot(Queue& queue) {
    {
        std::lock_guard<std::mutex> lock(queue.cursorMutex);
        queue.readCursor = (queue.readCursor + 1) & 3;
    }
    queue.slotFreed.notify_all();
}

TEST(WorkloadQueue, FillsThreeSlotsThenWaitsForTheConsumer) {
    WorkloadQueue queue;
    EXPECT_EQ(queue.processCursor, 0);
    EXPECT_EQ(queue.writeCursor, 0);
    EXPECT_EQ(queue.readCursor, 3);
    EXPECT_EQ(queue.lastWorkloadIndex(), 3);
    queue.advanceToNextWorkload();
    queue.advanceToNextWorkload();
    EXPECT_EQ(queue.writeCursor, 2);
    EXPECT_EQ(queue.lastWorkloadIndex(), 1);

    std::atomic<bool> advanced{false};
    std::thread producer([&] {
        queue.advanceToNextWorkload();
        advanced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(advanced.load()) << "slot 3 is the read cursor's";
    freeSlot(queue);  // the consumer finished slot 0
    producer.join();
    EXPECT_TRUE(advanced.load());
    EXPECT_EQ(queue.writeCursor, 3);
}

TEST(WorkloadQueue, RepeatAndIdsAndStop) {
    WorkloadQueue queue;
    queue.advanceToNextWorkload();
    queue.repeatLastWorkload();
    EXPECT_EQ(queue.processCursor, 0);
    queue.running = true;
    std::thread consumer([&] { queue.publishProcessedWorkloadId(5); });
    queue.waitForWorkloadId(5);
    consumer.join();
    EXPECT_EQ(queue.processedWorkloadId, 5u);
    queue.running = false;
    queue.waitForWorkloadId(1000);  // returns at once when stopped
    queue.waitForIdle();
}

TEST(PresentQueue, CursorsStartAtZeroAndTheProducerNeverReachesTheReadCursor) {
    PresentQueue queue;
    EXPECT_EQ(queue.readCursor, 0);
    EXPECT_EQ(queue.lastPresentIndex(), 3);
    queue.advanceToNextPresent();
    queue.advanceToNextPresent();
    queue.advanceToNextPresent();
    EXPECT_EQ(queue.writeCursor, 3);

    std::atomic<bool> advanced{false};
    std::thread producer([&] {
        queue.advanceToNextPresent();
        advanced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(advanced.load());
    freeSlot(queue);
    producer.join();
    EXPECT_EQ(queue.writeCursor, 0);
    queue.repeatLastPresent();
    EXPECT_EQ(queue.presentCursor, 3);
    queue.waitForPresentId(9);  // not running: at once
}

}  // namespace
