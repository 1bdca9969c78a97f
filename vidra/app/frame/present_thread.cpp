// The "Vidra Present" thread: takes the newest VI update off the ring, keeps
// the swap chain and the display refresh rate current, waits for the workload
// the update depends on and presents it, or skips it when a newer one waits.

#include <SDL.h>

#include "app/core/application_window.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"

namespace Vidra {

namespace {

// Consumes a ring of four present slots on a thread of its own. A slot is taken by moving
// presentCursor and given back later by moving readCursor, so a producer can tell queued slots
// from free ones. Between those two points the loop repairs the swap chain, publishes its size and
// refresh rate to the shared resources, waits for the slot's workload, and then presents or skips.
// The helpers above the loop decide whether present wait may be used, which depends on the monitor
// count.
constexpr uint32_t UnknownRate = 0xFFFFFFFF;

// SDL reports a failure as a negative count. It is treated as one monitor, so a failed query does
// not switch present wait off.
int monitorCount() {
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 1;
}

}  // namespace

// With support, API 1 and an NVIDIA device, one monitor gives true and two give false. With
// another API or vendor the monitor count has no effect.
bool PresentQueue::presentWaitUsable(bool supported, int32_t graphicsAPI, uint32_t vendorId, int monitors) {
    return supported && !(graphicsAPI == 1 && vendorId == NvidiaVendorId && monitors > 1);
}

void PresentQueue::computeUsePresentWait() {
    usePresentWait = presentWaitUsable(context.device->getCapabilities().presentWait, context.graphicsAPI,
                                       context.device->getDescription().vendorId, monitorCount());
}

void PresentQueue::presentLoop() {
    setCurrentThreadName("Vidra Present");
    acquireSemaphore = context.device->createCommandSemaphore();
    drawSemaphore = context.device->createCommandSemaphore();
    SharedResources& shared = *context.sharedResources;
    RenderSwapChain* swapChain = context.swapChain;
    RenderWorker* worker = context.presentWorker;

    computeUsePresentWait();
    const bool displayTiming = context.device->getCapabilities().displayTiming;
    bool swapChainValid = !swapChain->needsResize();
    uint32_t lastSwapChainRate = UnknownRate;

    while (running) {
        int32_t slotIndex = -1;
        bool newerQueued = false;
        {
            std::unique_lock<std::mutex> lock(cursorMutex);
            // The predicate also tests running, so whoever clears it has to notify cursorChanged
            // or an idle thread stays asleep. Slots still queued at that moment are dropped.
            cursorChanged.wait(lock, [&] { return writeCursor != presentCursor || !running; });
            if (!running) {
                break;
            }
            slotIndex = presentCursor;
            // The mask wraps the cursor in the ring of four: 3 + 1 = 4, and 4 & 3 = 0. The
            // comparison below uses the moved cursor, so it asks whether another slot follows this
            // one.
            presentCursor = (presentCursor + 1) & 3;
            newerQueued = writeCursor != presentCursor;
        }

        // Held to the end of the iteration, including the wait for the workload.
        std::lock_guard<std::mutex> presenting(presentMutex);
        PresentSlot& slot = slots[slotIndex];
        bool refreshRateCheck = false;
        if (swapChain->needsResize() || !swapChainValid) {
            // The GPU must be done with the swap chain's textures first.
            worker->commandList->begin();
            worker->commandList->end();
            worker->execute();
            worker->wait();
            swapChainValid = swapChain->resize();
            swapChainFramebuffers.clear();
            // The monitor count may have changed along with the window, so the earlier answer can
            // be out of date.
            computeUsePresentWait();
            if (swapChainValid) {
                std::lock_guard<std::mutex> configuration(shared.configurationMutex);
                if (shared.swapChainWidth != swapChain->getWidth() ||
                    shared.swapChainHeight != swapChain->getHeight()) {
                    shared.swapChainWidth = swapChain->getWidth();
                    shared.swapChainHeight = swapChain->getHeight();
                    shared.swapChainSizeChanged = true;
                }
            }
            refreshRateCheck = true;
        } else if (context.window != nullptr && context.window->detectWindowMoved()) {
            refreshRateCheck = true;
        }

        if (refreshRateCheck && context.window != nullptr) {
            context.window->detectRefreshRate();
            std::lock_guard<std::mutex> configuration(shared.configurationMutex);
            // UnknownRate is the largest 32-bit value, so it loses to a known rate in the minimum.
            // A swap chain at 60 and a window at 144 publish 60; before the swap chain has
            // reported a rate, 144 is published.
            shared.displayRefreshRate = std::min(lastSwapChainRate, context.window->getRefreshRate());
        }
        if (displayTiming) {
            uint32_t rate = swapChain->getRefreshRate();
            // A zero would win the minimum below, so it is turned into UnknownRate first.
            if (rate == 0) {
                rate = UnknownRate;
            }
            if (rate != lastSwapChainRate) {
                const uint32_t windowRate = context.window != nullptr ? context.window->getRefreshRate() : UnknownRate;
                std::lock_guard<std::mutex> configuration(shared.configurationMutex);
                shared.displayRefreshRate = std::min(rate, windowRate);
                lastSwapChainRate = rate;
            }
        }

        const bool skip = newerQueued || swapChain->isEmpty();
        // Skipped updates wait too, so a slot is not given back before its workload id has been
        // reached. Stopping can happen during this wait, hence the second test of running.
        context.workloadQueue->waitForWorkloadId(slot.workloadId);
        if (!running) {
            break;
        }
        if (skip) {
            {
                std::lock_guard<std::mutex> lock(shared.frameMutex);
                SharedResources::FrameRecord& record = shared.frameRecords[shared.frameIndex];
                // Counts all planned frames as shown, so that a thread waiting on frameCondition
                // does not wait for frames that will not be presented.
                record.presented = record.frameCount;
            }
            shared.frameCondition.notify_all();
            publishPresentedId(slot.presentId);
        } else {
            present(slot, swapChainValid);
        }
        // A paused slot keeps its framebuffer operations, and readCursor stays where it is.
        if (!slot.paused) {
            if (!slot.framebufferOperations.empty()) {
                std::lock_guard<std::mutex> lock(framebufferChangeMutex);
                framebufferChangePool.release(slot.framebufferOperations.front().writeChanges.changeId);
                slot.framebufferOperations.clear();
            }
            {
                std::lock_guard<std::mutex> lock(cursorMutex);
                readCursor = (readCursor + 1) & 3;
            }
            slotFreed.notify_all();
        }
    }

    // Leaves one texture in a drawable layout so that the swap chain can be
    // released; it is not presented.
    if (!swapChain->isEmpty()) {
        uint32_t index = 0;
        if (swapChain->acquireTexture(acquireSemaphore.get(), &index)) {
            RenderCommandList* list = worker->commandList.get();
            list->begin();
            const RenderTextureBarrier barrier(swapChain->getTexture(index), RenderTextureLayout::COLOR_WRITE);
            list->barriers(RenderBarrierStage::NONE, nullptr, 0, &barrier, 1);
            list->end();
            const RenderCommandList* lists[] = {list};
            RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            // The list waits on the acquire semaphore, so the layout change cannot start before
            // the texture is available. The worker's wait then keeps the thread from ending while
            // the GPU still runs the list.
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->commandFence.get());
            worker->wait();
        }
    }
}

}  // namespace Vidra
