// Presenting one VI update: which image stands for the VI output (a shared
// render target, an interpolated frame or the raw RDRAM image), then for each
// frame to show the swap-chain texture is drawn, executed, paced and presented.

#include <algorithm>
#include <cmath>

#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"

namespace Vidra {

// Settings are copied first, then pending CPU writes are applied, then a source target is chosen,
// and a loop shows one or more frames from it or from the interpolated targets. The frame record
// links this thread to the producer of those targets: produced and done are read from it and
// presented is written back, under frameMutex. A source that is not marked displayed is read under
// targetMutex until its frame is finished. swapChainValid goes in and out: once false, drawing
// stops, but the record and the present id are still updated.
void PresentQueue::present(PresentSlot& slot, bool& swapChainValid) {
    SharedResources& shared = *context.sharedResources;
    RenderWorker* worker = context.presentWorker;
    RenderSwapChain* swapChain = context.swapChain;

    // Step 1: a snapshot of what the workload thread publishes.
    const uint32_t samples = shared.renderTargetManager.multisampling.sampleCount;
    float2 resolutionScale;
    EnhancementConfiguration::PresentationMode presentationMode;
    UserConfiguration::Filtering filtering;
    uint32_t gameFrameRate = 0;
    uint32_t targetPresentRate = 0;
    {
        // The values are copied so that one update uses a single consistent set and the lock is
        // not held while frames are drawn and paced.
        std::lock_guard<std::mutex> configuration(shared.configurationMutex);
        resolutionScale = float2{shared.resolutionScale[0], shared.resolutionScale[1]};
        presentationMode = shared.enhancementConfig.presentationMode;
        filtering = shared.userConfig.filtering;
        gameFrameRate = shared.gameFrameRate;
        targetPresentRate = shared.targetPresentRate;
    }
    SharedResources::FrameRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared.frameMutex);
        // The pointer is kept after the lock is released, so a later change of frameIndex does not
        // switch this update to another record.
        record = &shared.frameRecords[shared.frameIndex];
    }

    // Step 2: RDRAM pixels the CPU wrote into the shown framebuffer.
    if (!slot.framebufferOperations.empty()) {
        // Locals are destroyed in reverse order, so the worker scope ends before
        // framebufferChangeMutex is released.
        std::lock_guard<std::mutex> lock(framebufferChangeMutex);
        RenderWorkerScope scope(worker);
        shared.framebufferManager.prepareAndPerformOperations(worker, framebufferChangePool, context.shaderLibrary,
                                                              nullptr, slot.framebufferOperations,
                                                              shared.renderTargetManager, resolutionScale,
                                                              slot.presentId);
    }

    // Step 3: the image.
    RenderTarget* target = nullptr;
    uint32_t frames = 1;
    bool holdTargets = false;
    if (slot.vi.visible()) {
        Framebuffer* shown =
            forceRDRAMOutput ? nullptr : shared.framebufferManager.find(slot.vi.framebufferAddress());
        Framebuffer* wanted = shown;
        if (slot.overrideValid) {
            if (Framebuffer* override = shared.framebufferManager.find(uint32_t(slot.overrideAddress))) {
                wanted = override;
            }
        }
        // wanted starts equal to shown and is replaced only by a framebuffer that was found, so
        // shown decides the branch. With forceRDRAMOutput set, or no framebuffer at the VI
        // address, the RDRAM image is used even if the override address was found.
        if (shown != nullptr && wanted != nullptr) {
            Framebuffer* picked = nullptr;
            {
                std::lock_guard<std::mutex> interpolation(shared.interpolationMutex);
                for (uint32_t address : shared.interpolationFramebuffers) {
                    Framebuffer* fb = shared.framebufferManager.find(address);
                    if (fb == nullptr) {
                        continue;
                    }
                    // Every framebuffer visited loses its mark and the picked one gets it back
                    // below. The loop stops at the pick, so later entries keep the mark they had.
                    fb->displayed = false;
                    bool matchesHistory = false;
                    if (!slot.overrideValid &&
                        presentationMode == EnhancementConfiguration::PresentationMode::SkipBuffering) {
                        // A newer frame already drawn into one of the game's
                        // display buffers is shown before the VI switches to it.
                        for (const VIHistory::Entry& h : viHistory.entries) {
                            if (fb->addressStart == h.vi.framebufferAddress() && fb->width == h.framebufferWidth &&
                                fb->siz == h.vi.pixelType() && h.vi.sameOutputArea(slot.vi)) {
                                matchesHistory = true;
                                break;
                            }
                        }
                    }
                    // The first hit in list order wins, so a history match that stands before
                    // wanted is shown in its place.
                    if (matchesHistory || fb == wanted) {
                        picked = fb;
                        break;
                    }
                }
            }
            Framebuffer* source = wanted;
            if (picked != nullptr) {
                picked->displayed = true;
                source = picked;
            }
            if (source->displayed) {
                std::lock_guard<std::mutex> lock(shared.frameMutex);
                // A record no workload has started yet still shows its one frame.
                frames = std::max(1u, record->frameCount);
            } else {
                // Locked by hand because the lock must outlast this block. holdTargets records
                // that an unlock is owed, and the frame loop pays it after its first pass.
                shared.targetMutex.lock();
                holdTargets = true;
            }
            target = &shared.renderTargetManager.get(
                {source->addressStart, source->width, source->siz, RenderTarget::UsageColor}, true);
            // An empty target becomes null. A frame without a target is a black clear plus
            // whatever the draw hook and the inspector add.
            if (target->isEmpty()) {
                target = nullptr;
            } else if (source->isLastWriteDifferent(RenderTarget::UsageColor)) {
                // The newest pixels were written to a target of another usage type at the same
                // address. They are copied into the colour target before it is shown, limited to
                // the modified rectangle.
                RenderTarget& written = shared.renderTargetManager.get(
                    {source->addressStart, source->width, source->siz, source->lastWriteType}, true);
                if (!written.isEmpty()) {
                    const FixedRect& rect = source->modifiedRect;
                    RenderWorkerScope scope(worker);
                    target->copyFromTarget(worker, written, uint32_t(rect.left(false)), uint32_t(rect.top(false)),
                                           uint32_t(rect.width(false, true)), uint32_t(rect.height(false, true)),
                                           context.shaderLibrary);
                }
            }
            // Repeats of the same VI and paused updates add no entry. The stored width is that of
            // shown, even when an override or a pick is displayed, and the history test above
            // compares candidates with it.
            if (!slot.paused && viHistory.current().vi.differs(slot.vi)) {
                viHistory.pushVI(slot.vi, shown->width);
            }
        } else {
            const VI::Size size = slot.vi.framebufferSize();
            presentFramebuffer.addressStart = slot.vi.framebufferAddress();
            presentFramebuffer.width = size.width;
            presentFramebuffer.height = size.height;
            presentFramebuffer.siz = uint8_t(slot.vi.pixelType());
            shared.targetMutex.lock();
            holdTargets = true;
            target = &shared.renderTargetManager.get(
                {presentFramebuffer.addressStart, size.width, presentFramebuffer.siz, RenderTarget::UsageColor}, true);
            target->resize(worker, size.width, size.height);
            // The frame loop reads both fields later. RDRAM pixels map one to one onto this
            // target, so it must not keep a scale or multiplier from enhanced rendering.
            target->resolutionScale = float4{1.0f, 1.0f, 0.0f, 0.0f};
            target->downsampleMultiplier = 1;
            presentFramebuffer.transfer.resetTransfers();
            {
                RenderWorkerScope scope(worker);
                // Rows that the slot's copy does not reach keep this clear colour.
                target->clearColorTarget(worker);
                // Only the rows the slot's copy really holds are converted.
                const uint64_t rowBytes = uint64_t(size.width) * (presentFramebuffer.siz == 3 ? 4 : 2);
                // A 320 pixel row of 2-byte pixels takes 640 bytes, so a copy of 100000 bytes
                // yields 156 whole rows even if the VI asks for 240. A width of zero makes
                // rowBytes zero and is caught before the division.
                const uint32_t rows =
                    rowBytes == 0 ? 0 : uint32_t(std::min<uint64_t>(size.height, slot.rdramImage.size() / rowBytes));
                FramebufferChange* change =
                    rows == 0 ? nullptr
                              : presentFramebuffer.createChangeFromData(worker, rdramChangePool,
                                                                        RenderTarget::UsageColor, 0,
                                                                        slot.rdramImage.data(), rows,
                                                                        context.shaderLibrary);
                if (change != nullptr) {
                    target->copyFromChanges(worker, *change, size.width, rows, 0, context.shaderLibrary);
                }
            }
            // The pool is reset after the worker scope has closed, because the copy recorded
            // inside it reads a change made from this pool.
            rdramChangePool.reset();
            if (!slot.paused && viHistory.current().vi.differs(slot.vi)) {
                viHistory.pushVI(slot.vi, size.width);
            }
        }
    }

    // Step 4: one framebuffer per swap-chain texture.
    if (swapChainFramebuffers.empty()) {
        // The list is filled only while empty, so clearing it makes the next update build
        // framebuffers for the swap chain's current textures.
        const uint32_t count = swapChain->getTextureCount();
        for (uint32_t i = 0; i < count; i++) {
            const RenderTexture* attachments[] = {swapChain->getTexture(i)};
            RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(context.device->createFramebuffer(desc));
        }
    }

    // Step 5: with multisampling even the first frame is an interpolation
    // target, because the workload thread resolves into it.
    const int32_t base = samples >= 2 ? 0 : -1;
    for (uint32_t i = 0; i < frames; i++) {
        uint32_t newPresented = 0;
        if (frames >= 2 && (samples >= 2 || i > 0)) {
            // k is the index of the interpolated target. With 4 samples frame 0 takes target 0;
            // with 1 sample frame 0 shows the target chosen above and frame 1 takes target 0.
            const uint32_t k = uint32_t(int32_t(i) + base);
            std::unique_lock<std::mutex> lock(shared.frameMutex);
            // The wait ends when target k exists, when the producer finished without it, or when
            // the queue stops. produced cannot be below k here: the pass before this one saw it
            // above k - 1, or k is 0.
            shared.frameCondition.wait(lock, [&] {
                return record->produced > k || (record->produced == k && record->done) || !running;
            });
            if (record->produced > k) {
                newPresented = record->presented + 1;
            } else {
                // The producer stopped early: this and the later frames are not shown.
                frames = std::min(i + 1, k);
                // The record is marked as fully presented because no later pass will raise the
                // count. k is at most i, so frames is now i or less and the loop ends after this
                // pass.
                newPresented = record->frameCount;
            }
            target = (i < frames && k < shared.interpolatedTargets.size()) ? shared.interpolatedTargets[k].get()
                                                                            : nullptr;
        } else if (frames == 1) {
            newPresented = record->frameCount;
        }

        // After a failed acquire or present the remaining passes draw nothing, yet they still
        // follow the record, so its count goes on rising.
        bool drawn = i < frames && swapChainValid;
        uint32_t textureIndex = 0;
        if (drawn) {
            swapChainValid = swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex);
            drawn = swapChainValid;
        }
        if (drawn) {
            RenderTexture* texture = swapChain->getTexture(textureIndex);
            RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
            RenderCommandList* list = worker->commandList.get();
            list->begin();
            const RenderTextureBarrier toColor(texture, RenderTextureLayout::COLOR_WRITE);
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);

            RenderTexture* sourceTexture = nullptr;
            uint32_t sourceWidth = 0;
            uint32_t sourceHeight = 0;
            if (target != nullptr && !target->isEmpty()) {
                // The VI renderer gets the reduced size together with the unreduced scale and the
                // divisor: a target 1280 wide with a multiplier of 2 is passed as 640 wide.
                if (target->downsampleMultiplier >= 2) {
                    target->downsampleTarget(worker, context.shaderLibrary);
                    sourceTexture = target->downsampledTexture.get();
                    sourceWidth = target->width / target->downsampleMultiplier;
                    sourceHeight = target->height / target->downsampleMultiplier;
                } else {
                    target->resolveTarget(worker, context.shaderLibrary);
                    sourceTexture = target->getResolvedTexture();
                    sourceWidth = target->width;
                    sourceHeight = target->height;
                }
            }

            // Downsampling and resolving record through the same worker, so the swap-chain
            // framebuffer is bound after them.
            list->setFramebuffer(framebuffer);
            list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            if (sourceTexture != nullptr) {
                const RenderTextureBarrier toRead(sourceTexture, RenderTextureLayout::SHADER_READ);
                list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
                VIRenderer::RenderParams params;
                params.device = context.device;
                params.commandList = list;
                params.source = sourceTexture;
                params.swapChain = swapChain;
                params.shaderLibrary = context.shaderLibrary;
                params.presentQueue = this;
                params.sourceScale = target->resolutionScale;
                params.sourceDivisor = target->downsampleMultiplier;
                params.sourceWidth = sourceWidth;
                params.sourceHeight = sourceHeight;
                params.filtering = int32_t(filtering);
                params.vi = &slot.vi;
                viRenderer->render(params);
            }
            // The hook draws over the game image and under the inspector, which comes next.
            if (RenderHookDraw hook = getRenderHookDraw()) {
                hook(list, framebuffer);
            }

            // This lock lasts to the end of the block, past the wait. A thread that takes the same
            // mutex cannot replace the inspector while the commands it recorded are still
            // executing.
            std::lock_guard<std::recursive_mutex> inspectorLock(inspectorMutex);
            if (inspector != nullptr) {
                inspector->draw(list);
            }
            const RenderTextureBarrier toPresent(texture, RenderTextureLayout::PRESENT);
            list->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
            list->end();
            const RenderCommandList* lists[] = {list};
            // Drawing starts once the acquired texture is ready, and drawSemaphore later holds the
            // present back until drawing is done.
            RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            RenderCommandSemaphore* signals[] = {drawSemaphore.get()};
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
            // The GPU must have finished reading the target before targetMutex is released and the
            // frame is reported as presented below, since either may let another thread write to
            // it.
            worker->wait();
        }

        if (holdTargets) {
            shared.targetMutex.unlock();
            holdTargets = false;
        }
        // Zero means there is nothing to report: without multisampling, the first of several
        // frames does not come from an interpolated target.
        if (newPresented != 0) {
            {
                std::lock_guard<std::mutex> lock(shared.frameMutex);
                record->presented = newPresented;
            }
            shared.frameCondition.notify_all();
        }
        // The id is published after the first pass even if nothing was drawn, so a thread waiting
        // for it is not held up by the remaining interpolated frames.
        if (i == 0) {
            publishPresentedId(slot.presentId);
        }

        if (drawn && swapChainValid) {
            // At a target rate of 60 the present is held until 16666666 ns after the last one. The
            // first present has no predecessor, and a rate not above the game's own needs no
            // pacing.
            if (lastPresentTime != 0 && targetPresentRate != 0 && targetPresentRate > gameFrameRate) {
                sleepUntilNanoseconds(lastPresentTime + int64_t(1000000000u / targetPresentRate));
            }
            if (usePresentWait) {
                swapChain->wait();
            }
            // The time is taken before the present call, so time spent inside that call counts
            // towards the next interval.
            lastPresentTime = nowNanoseconds();
            RenderCommandSemaphore* waits[] = {drawSemaphore.get()};
            swapChainValid = swapChain->present(textureIndex, waits, 1);
            presentTimer.logAndRestart();
        }
    }
    if (holdTargets) {
        shared.targetMutex.unlock();
    }
}

}  // namespace Vidra
