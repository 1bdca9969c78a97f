// Screen updates: whether a VI update shows a new picture, the present slot
// that carries it to the present thread, the debugger's hold of a frame, and
// the rebuild of the render targets after an antialiasing change.

#include <xxhash.h>

#include <algorithm>
#include <mutex>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "gbi/interpreter/state.hpp"

namespace Vidra {

// Decides for each VI update whether the picture is new and, if so, fills the present slot at the
// write cursor and advances the queue. A picture counts as new when the VI differs, when guest
// memory under the shown framebuffer was rewritten, or when the bytes on screen hash differently;
// an early present goes out regardless. While the debugger is paused, the last workload and
// present get fresh ids and are repeated instead. Both routes copy the debugger's choices into the
// slot, so it carries a snapshot of them.
void State::copyDebuggerView(Workload& workload) const {
    // The values are matched by position, so their order must follow the members of debuggerView.
    workload.debuggerView = {uint32_t(debugger.viewDepthBuffer), debugger.viewFramebuffer,
                             debugger.viewFramebufferAddress, debugger.viewDrawCall, debugger.interpolationWeight};
    const DebuggerCamera& camera = debugger.camera;
    workload.freeCamera.enabled = camera.enabled;
    workload.freeCamera.projectionGroupIndex = camera.targetIndex;
    workload.freeCamera.viewMatrix = camera.viewMatrix;
    workload.freeCamera.projMatrix = camera.projMatrix;
    workload.freeCamera.fieldOfView = camera.fovRadians;
    workload.freeCamera.nearPlane = camera.nearPlane;
    workload.freeCamera.farPlane = camera.farPlane;
}

// The present thread shows the framebuffer the debugger views instead of the
// VI's while one is chosen.
void State::copyDebuggerView(PresentSlot& slot) const {
    // The address is copied even when no framebuffer is chosen; overrideValid tells whether it
    // counts, and a negative viewFramebuffer means none.
    slot.overrideAddress = int32_t(debugger.viewFramebufferAddress);
    slot.overrideValid = debugger.viewFramebuffer >= 0;
}

// Returns whether the frame is still held. The flag is read again at the end, so if the pause is
// lifted during the call, updateScreen carries on with a normal update. Without both queues
// nothing is repeated, but the answer is the same.
bool State::holdDebuggedFrame() {
    if (context.userConfig != nullptr && context.userConfig->developerMode) {
        drawInspector();
    }
    WorkloadQueue* workloads = context.workloadQueue;
    PresentQueue* presents = context.presentQueue;
    if (workloads != nullptr && presents != nullptr) {
        // Both queues have to be idle before their last entries are edited in place, since those
        // entries belong to work that was already submitted.
        workloads->waitForWorkloadId(workloadId);
        presents->waitForPresentId(presentId);
        workloads->waitForIdle();
        presents->waitForIdle();
        Workload& workload = workloads->workloads[workloads->lastWorkloadIndex()];
        PresentSlot& slot = presents->slots[presents->lastPresentIndex()];
        // The workload takes presentId before it is raised and the slot takes it after. From
        // workloadId 7 and presentId 4, the workload ends up with 8 and 4, the slot with 8 and 5.
        workloadId += 1;
        workload.workloadId = workloadId;
        workload.presentId = presentId;
        copyDebuggerView(workload);
        workload.paused = true;
        presentId += 1;
        slot.presentId = presentId;
        slot.workloadId = workloadId;
        slot.paused = true;
        copyDebuggerView(slot);
        workloads->repeatLastWorkload();
        presents->repeatLastPresent();
    }
    return debugger.paused;
}

// With presentEarly set, the call skips the debugger's hold and leaves vi and the history alone,
// so the regular update that follows is still compared with the previous VI.
void State::updateScreen(const VI& newVI, bool presentEarly) {
    if (debugger.paused && !presentEarly && holdDebuggedFrame()) {
        return;
    }

    PresentQueue* presents = context.presentQueue;
    // The slot is filled in place and handed over only by advanceToNextPresent. An update that
    // shows nothing new leaves the cursor here, so leftovers from an earlier pass must be cleared
    // first.
    PresentSlot* slot = presents != nullptr ? &presents->slots[presents->writeCursor] : nullptr;
    if (slot != nullptr) {
        slot->framebufferOperations.clear();
        slot->rdramImage.clear();
    }
    const bool earlyMode = presents != nullptr &&
                           (presents->debugToggles & PresentQueue::DebugToggleNoEarlyPresent) == 0 &&
                           context.enhancementConfig != nullptr &&
                           context.enhancementConfig->presentationMode ==
                               EnhancementConfiguration::PresentationMode::PresentEarly;
    const uint32_t address = newVI.framebufferAddress();
    const VI::Size size = newVI.framebufferSize();
    const uint32_t pixelType = newVI.pixelType();
    const bool visible = newVI.visible();

    bool changed = false;
    if (!presentEarly) {
        changed = newVI.differs(vi);
        vi = newVI;
        // The count includes the present update, hence the + 1: after two unchanged visible
        // updates, a change on the third pushes 3.
        if (visible && changed) {
            viChangedTimer.logAndRestart();
            viHistory.pushVI(newVI, size.width);
            viHistory.pushUpdateCount(viUpdatesSinceChange + 1);
            viUpdatesSinceChange = 0;
        } else if (visible) {
            viUpdatesSinceChange += 1;
        }
        // In early mode the regular update only records the VI and its timing; presenting is left
        // to the calls with presentEarly set.
        if (earlyMode) {
            return;
        }
    }
    if (slot == nullptr) {
        return;
    }

    // Started after the last early return, so each start reaches its matching end.
    screenUpdateTimer.start();
    bool written = false;
    bool rdramChanged = false;
    if (visible) {
        Framebuffer* shown = framebufferManager.find(address);
        // The framebuffer is used only if width and pixel size match what the VI reads and its
        // whole span lies in guest memory, because the hash below reads all maxBytes.
        if (shown != nullptr && shown->width == size.width && shown->siz == pixelType &&
            rdramRange(shown->addressStart, shown->maxBytes)) {
            const uint64_t hash = XXH3_64bits(rdram + shown->addressStart, shown->maxBytes);
            if (hash != shown->rdramHash) {
                RenderWorker* worker = context.framebufferGraphicsWorker;
                {
                    // The present thread draws from the same targets and change pool.
                    std::lock_guard<std::mutex> lock(presents->framebufferChangeMutex);
                    // Declared after the lock, so the worker scope ends while the mutex is still
                    // held.
                    RenderWorkerScope scope(worker);
                    thread_local std::vector<uint32_t> discarded;
                    discarded.clear();
                    framebufferManager.uploadRDRAMChanges(worker, &shown, 1, presents->framebufferChangePool, rdram,
                                                          false, slot->framebufferOperations, discarded,
                                                          context.shaderLibrary);
                    discarded.clear();
                    framebufferManager.prepareAndPerformOperations(
                        worker, presents->framebufferChangePool, context.shaderLibrary, context.textureCache,
                        slot->framebufferOperations, renderTargetManager, {1.0f, 1.0f}, frameCounter);
                }
                // The stored hash moves on only when the upload really produced a write. Otherwise
                // it stays as it was, and the same comparison is made again at the next update.
                if (!slot->framebufferOperations.empty() &&
                    slot->framebufferOperations[0].type == FramebufferOperationType::WriteChanges) {
                    shown->rdramHash = hash;
                    written = true;
                } else {
                    slot->framebufferOperations.clear();
                }
            }
        }
        if (pixelType >= 2) {
            // Pixel type 2 takes 2 bytes per pixel and type 3 takes 4: a 320 by 240 picture of
            // type 2 gives 76800 << 1 = 153600 bytes. The 64-bit product keeps large sizes from
            // overflowing.
            const uint64_t bytes = (uint64_t(size.width) * size.height) << (pixelType - 1);
            // Only the part of the picture that lies in guest memory travels.
            const uint64_t inside = address < rdramSize ? std::min<uint64_t>(bytes, rdramSize - address) : 0;
            slot->rdramImage.assign(rdram + address, rdram + address + inside);
            const uint64_t hash = XXH3_64bits(slot->rdramImage.data(), slot->rdramImage.size());
            rdramChanged = hash != lastScreenHash;
            lastScreenHash = hash;
        }
    }

    if (changed || written || presentEarly || rdramChanged) {
        slot->vi = newVI;
        presentId += 1;
        slot->presentId = presentId;
        slot->workloadId = workloadId;
        slot->paused = false;
        copyDebuggerView(*slot);
        // The slot must be complete before this call, which passes it on to the present queue.
        presents->advanceToNextPresent();
        // Only the bytes on screen changed. The visible branch above has already counted this
        // update, so no + 1 is needed here.
        if (!changed && !written && !presentEarly) {
            viHistory.pushUpdateCount(viUpdatesSinceChange);
            viUpdatesSinceChange = 0;
        }
    }
    screenUpdateTimer.end();
}

// Drops everything made with the old sample count before the new description is set, so that
// targets created later all use the new one.
void State::updateMultisampling() {
    const uint32_t sampleCount = context.userConfig != nullptr ? context.userConfig->msaaSampleCount() : 1;
    const bool sampleLocations = context.device != nullptr && context.device->getCapabilities().sampleLocations;
    const RenderMultisampling multisampling(sampleCount, sampleLocations);
    if (framebufferCache != nullptr) {
        framebufferCache->reset();
    }
    renderTargetManager.destroyAll();
    renderTargetManager.setMultisampling(multisampling);
    dummyDepthTarget.reset();
    // Its next reset makes them again with the new sample count.
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->releaseDummyTargets();
    }
    // The index is the base-2 logarithm of the count, so 8 samples give 3. It follows the
    // description and not the configured number, as the two may differ without sample locations.
    // Any other count keeps the previous index.
    switch (multisampling.sampleCount) {
    case 1: sampleCountIndex = 0; break;
    case 2: sampleCountIndex = 1; break;
    case 4: sampleCountIndex = 2; break;
    case 8: sampleCountIndex = 3; break;
    default: break;
    }
}

}  // namespace Vidra
