// One presented frame of a game frame on the "Vidra Workload" thread: the
// interpolated data, the vertex passes, render targets of the right size with
// their current contents, the framebuffer operations and the passes of every
// framebuffer pair, recorded, submitted and waited for.

#include <algorithm>
#include <cmath>

#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Pairs at least this high halve a resolution scale of 2 or more.
constexpr uint32_t HighResolutionLines = 360;

// Either pointer may be null, and a target whose texture has not been created is skipped. The
// remaining transitions go out in one barrier call, or none is recorded when nothing is left.
void barrierToShaderRead(RenderWorker* worker, RenderTarget* color, RenderTarget* depth) {
    RenderTextureBarrier barriers[2];
    uint32_t count = 0;
    if (color != nullptr && color->texture != nullptr) {
        barriers[count++] = RenderTextureBarrier(color->texture.get(), RenderTextureLayout::SHADER_READ);
    }
    if (depth != nullptr && depth->texture != nullptr) {
        barriers[count++] = RenderTextureBarrier(depth->texture.get(), RenderTextureLayout::SHADER_READ);
    }
    if (count > 0) {
        worker->commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    }
}

}  // namespace

// Spreads one draw limit over the pairs in order. With counts {3, 4, 5} and a viewed draw call of
// 4 the limit is 5, which gives budgets {3, 2, 0}. A negative index means no draw call is being
// viewed, so the limit is drawCallCount. The result has one entry per input, which lets
// processWorkload index it by pair.
std::vector<uint32_t> WorkloadQueue::drawBudgets(const std::vector<uint32_t>& pairDrawCounts,
                                                 int32_t viewDrawCallIndex, uint32_t drawCallCount) {
    // Widened to 64 bits before adding 1, so the largest int32_t index cannot overflow.
    const uint64_t drawLimit = viewDrawCallIndex < 0 ? drawCallCount : uint64_t(viewDrawCallIndex) + 1;
    std::vector<uint32_t> budgets;
    uint64_t drawn = 0;
    for (uint32_t count : pairDrawCounts) {
        // The comparison comes first because drawn adds up full counts and can pass drawLimit,
        // where the unsigned subtraction would wrap to a huge budget.
        budgets.push_back(drawn >= drawLimit ? 0 : uint32_t(std::min<uint64_t>(count, drawLimit - drawn)));
        drawn += count;
    }
    return budgets;
}

// Works out the framebuffers, targets, scale and sizes of one pair from the current state of the
// managers. processWorkload calls it in three separate loops, to size targets, to register passes
// and to record them, so it has to give matching answers for the same pair. It returns false when
// the pair has an empty draw rectangle, and then only values.scale has been filled in.
bool WorkloadQueue::prepareFramebufferPair(const Workload& workload, uint32_t pairIndex, const FrameTarget& frame,
                                           PairValues& values) {
    SharedResources& shared = *context.sharedResources;
    const FramebufferPair& pair = workload.fbPairs[pairIndex];
    // Set before the early return because processWorkload passes values.scale to prepareOperations
    // even for a pair that draws nothing.
    values.scale = float2{renderSettings.resolutionScale[0], renderSettings.resolutionScale[1]};
    if (pair.drawRect.isEmpty()) {
        return false;
    }

    values.colorFramebuffer = nullptr;
    values.depthFramebuffer = nullptr;
    values.fbWidth = pair.colorWidth;
    // The height reaches from the framebuffer's first row to the bottom edge of the draw
    // rectangle, not just over the rectangle itself. A bottom edge above row 0 is clamped to 0
    // before the unsigned conversion.
    values.fbHeight = uint32_t(std::max(0, pair.drawRect.bottom(true)));
    uint32_t downsample = renderSettings.downsampleMultiplier;

    // At a scale of 4 and a downsample multiplier of 4, a pair 480 lines high drops to 2 and 2,
    // while one 240 lines high keeps both. Only scale.y is tested, so scale.x may be below 2 and
    // the floor of 1 keeps it from falling under native size.
    if (values.fbHeight >= HighResolutionLines && values.scale.y >= 2.0f) {
        values.scale.x = std::max(values.scale.x / 2.0f, 1.0f);
        values.scale.y = std::max(values.scale.y / 2.0f, 1.0f);
        downsample = downsample >= 2 ? downsample / 2 : 1;
    }

    // When the colour image is really the depth buffer, the depth framebuffer is looked up at the
    // colour address and no colour framebuffer is set below. Such a pair draws into a depth target
    // alone.
    if (pair.depthRead || pair.depthWrite || pair.colorIsDepth) {
        const uint32_t address = pair.colorIsDepth ? pair.colorAddress : pair.depthAddress;
        values.depthFramebuffer = &shared.framebufferManager.get(address, 2, values.fbWidth, values.fbHeight);
        values.depthFramebuffer->usedAsDepth = true;
    }

    values.framebufferKey = RenderFramebufferKey::make(RenderTargetKey{}, nullptr, 0);
    if (!pair.colorIsDepth) {
        values.colorFramebuffer =
            &shared.framebufferManager.get(pair.colorAddress, pair.colorSiz, values.fbWidth, values.fbHeight);
    }

    values.colorTarget = nullptr;
    if (values.colorFramebuffer != nullptr) {
        const Framebuffer& fb = *values.colorFramebuffer;
        values.framebufferKey.colorKey = {fb.addressStart, fb.width, fb.siz, RenderTarget::UsageColor};
        values.colorTarget = &shared.renderTargetManager.get(values.framebufferKey.colorKey, false);
        // The two are equal when the override set by processWorkload makes the manager return the
        // interpolation target for this key.
        if (values.colorTarget == frame.target) {
            // Keeps the cache's framebuffers apart per interpolation target.
            values.framebufferKey.discriminator = frame.targetNumber;
        }
    }

    // The adjusted scale replaces values.scale before anything is derived from it, so the scaled
    // size, the misalignment and the resolutionScale stored in the targets agree with one another.
    values.scale = RenderTarget::computeEvenResolutionScale(values.fbWidth, values.scale);
    RenderTarget::computeScaledSize(values.fbWidth, values.fbHeight, values.scale, values.scaledWidth,
                                    values.scaledHeight, values.misalignX);
    // The target size starts at the scaled size and is then raised to the current size of the
    // depth and colour targets, so a pair asks for one common size that shrinks neither. With a
    // scaled size of 640x480 and a depth target already at 640x576, both are asked to be 640x576.
    // scaledWidth and scaledHeight stay as they are for the pass itself.
    values.targetWidth = values.scaledWidth;
    values.targetHeight = values.scaledHeight;

    values.depthTarget = nullptr;
    if (values.depthFramebuffer != nullptr) {
        const Framebuffer& fb = *values.depthFramebuffer;
        values.framebufferKey.depthKey = {fb.addressStart, fb.width, fb.siz, RenderTarget::UsageDepth};
        values.depthTarget = &shared.renderTargetManager.get(values.framebufferKey.depthKey, false);
        values.depthTarget->resolutionScale = float4{values.scale.x, values.scale.y, 0.0f, 0.0f};
        values.targetWidth = std::max(values.targetWidth, values.depthTarget->width);
        values.targetHeight = std::max(values.targetHeight, values.depthTarget->height);
    }
    if (values.colorTarget != nullptr) {
        values.targetWidth = std::max(values.targetWidth, values.colorTarget->width);
        values.targetHeight = std::max(values.targetHeight, values.colorTarget->height);
    }

    // A pair without a colour framebuffer keeps its scaling data on the depth target.
    // processWorkload makes the same choice when it reads misalignX back.
    RenderTarget* mainTarget = values.colorTarget != nullptr ? values.colorTarget : values.depthTarget;
    if (mainTarget != nullptr) {
        mainTarget->resolutionScale = float4{values.scale.x, values.scale.y, 0.0f, 0.0f};
        mainTarget->downsampleMultiplier = downsample;
        mainTarget->misalignX = values.misalignX;
        // The inverse is what remains of one scaled pixel step: a vertical scale of 4 with a
        // misalignment of 1 gives 3. An aligned target gets 0 rather than the full scale.
        mainTarget->invMisalignX = values.misalignX != 0 ? int32_t(lroundf(values.scale.y)) - values.misalignX : 0;
    }
    return true;
}

// Takes each workload of the current game frame through recording, submission and waiting before
// it starts the next, because the uploader list, the change pool and the target lists are reused
// between them. The pairs are walked three times: the first walk settles target sizes, the second
// registers passes with framebuffers of those sizes, and the third records commands. Merging the
// walks would let a later pair resize a target that an earlier pass already refers to.
void WorkloadQueue::processWorkload(const Workload::DebuggerView& debuggerView, const FrameTarget& frame) {
    SharedResources& shared = *context.sharedResources;
    RenderWorker* worker = context.worker;
    // Held until the function returns, so the override and the target sizes stay put while the GPU
    // work runs. workerMutex is taken later, inside this lock; other code that needs both must
    // keep that order.
    std::lock_guard<std::mutex> targetLock(shared.targetMutex);
    const uint32_t samples = shared.renderTargetManager.multisampling.sampleCount;
    rendererTimer.start();

    GameFrame& current = gameFrames[currentFrameIndex];
    GameFrame& previous = gameFrames[previousFrameIndex];
    InterpolationParams interpolation;
    interpolation.worker = worker;
    interpolation.queue = this;
    interpolation.frame = &current;
    interpolation.previousFrame = &previous;
    interpolation.curWeight = frame.curFrameWeight;
    interpolation.prevWeight = frame.prevFrameWeight;
    interpolation.aspectScale = renderSettings.aspectRatioScale;

    bool projectionsUploaded = false;
    bool transformsUploaded = false;
    bool tilesUploaded = false;
    // Projections are also needed without a matched previous frame, when the aspect ratio is
    // changed or a workload is flagged. The three booleans record which batches were really
    // uploaded, so that only those are waited for later.
    if (std::fabs(renderSettings.aspectRatioScale - 1.0f) > 1e-6f || previous.matched ||
        current.anyWorkloadFlagged(workloads)) {
        interpolateProjections(interpolation);
        projectionBatch.uploadProjections(interpolation);
        projectionsUploaded = true;
    }
    if (previous.matched) {
        interpolateTransforms(interpolation);
        transformBatch.uploadTransforms(interpolation);
        transformsUploaded = true;
    }
    if (frame.tilesNeedInterpolation) {
        interpolateTiles(interpolation);
        tileBatch.uploadTiles(interpolation);
        tilesUploaded = true;
    }

    shared.framebufferManager.resetFrameTracking();
    // With multisampling the frame is drawn into the manager's own target instead, and resolved
    // into frame.target right after the presented pair is recorded.
    const bool overridePresented = frame.target != nullptr && samples <= 1;
    if (overridePresented) {
        // While this frame is drawn the interpolated framebuffer's colour
        // target is the interpolation target.
        shared.renderTargetManager.setOverride(frame.presentKey, frame.target);
    }

    bool firstWorkload = true;
    for (uint32_t workloadIndex : current.workloadIndices) {
        Workload& w = workloads[workloadIndex];
        VertexPassParams vertexParams;
        vertexParams.drawData = &w.drawData;
        vertexParams.drawBuffers = w.drawBuffers;
        vertexParams.outputs = w.outputBuffers;
        vertexParams.prevFrameWeight = frame.prevFrameWeight;
        vertexParams.curFrameWeight = frame.curFrameWeight;
        w.resetProcessOutputs();
        rspProcessor->update(vertexParams);
        // Must stay the same condition as the one that passes rspWorldProcessor to recordSetup, or
        // the world pass would be recorded without having been updated for this workload.
        if (previous.matched) {
            w.resetWorldOutputs();
            rspWorldProcessor->update(vertexParams);
        }

        resizedTargets.clear();
        targetPairs.clear();
        // Viewing framebuffer 2 of 5 processes pairs 0 to 2; a negative index processes them all.
        // The later loops share this limit, which keeps their indices in step with budgets.
        const uint32_t pairLimit = debuggerView.viewFramebufferIndex < 0
                                       ? w.fbPairCount
                                       : std::min(w.fbPairCount, uint32_t(debuggerView.viewFramebufferIndex) + 1);

        for (uint32_t p = 0; p < pairLimit; p++) {
            FramebufferPair& pair = w.fbPairs[p];
            PairValues values;
            if (prepareFramebufferPair(w, p, frame, values)) {
                if (values.colorFramebuffer != nullptr) {
                    values.colorFramebuffer->transfer.resetTransfers();
                }
                if (values.depthFramebuffer != nullptr) {
                    values.depthFramebuffer->transfer.resetTransfers();
                }
                if (values.colorTarget != nullptr &&
                    values.colorTarget->resize(worker, values.targetWidth, values.targetHeight)) {
                    resizedTargets.insert(values.colorTarget);
                    // With the count back at 0, the recording loop copies the rows from RDRAM
                    // again from the top, so the resized target gets its contents back.
                    values.colorFramebuffer->rowsFromRDRAM = 0;
                }
                if (values.depthFramebuffer != nullptr) {
                    if (values.colorTarget != nullptr) {
                        targetPairs.emplace_back(values.colorTarget, values.depthTarget);
                    }
                    if (values.depthTarget->resize(worker, values.targetWidth, values.targetHeight)) {
                        resizedTargets.insert(values.depthTarget);
                        values.depthFramebuffer->rowsFromRDRAM = 0;
                    }
                } else {
                    // A pair without a depth framebuffer still gets a depth attachment. This one
                    // is created on first need, shared by such pairs and kept between calls,
                    // growing with the sizes they ask for.
                    if (spareDepthTarget == nullptr) {
                        spareDepthTarget = std::make_unique<RenderTarget>(
                            0, RenderTarget::UsageDepth, shared.renderTargetManager.multisampling,
                            shared.renderTargetManager.highPrecisionColor);
                        spareDepthTarget->setupDepth(worker, values.targetWidth, values.targetHeight);
                    }
                    if (spareDepthTarget->resize(worker, values.targetWidth, values.targetHeight)) {
                        resizedTargets.insert(spareDepthTarget.get());
                    }
                    if (values.colorTarget != nullptr) {
                        targetPairs.emplace_back(values.colorTarget, spareDepthTarget.get());
                    }
                }
            }
            // Also done for a pair with an empty draw rectangle, because the recording loop
            // performs the operations of those pairs too.
            shared.framebufferManager.prepareOperations(worker, pair.startOperations, values.scale,
                                                        shared.renderTargetManager, resizedTargets);
            shared.framebufferManager.prepareOperations(worker, pair.endOperations, values.scale,
                                                        shared.renderTargetManager, resizedTargets);
        }

        // A colour target can grow after its depth partner was sized. If pair 0 uses colour A with
        // depth Z at 640x480 and pair 1 then raises A to 640x576 with another depth target, Z is
        // still too small for pair 0. This second walk brings the partners level.
        for (auto& [color, depth] : targetPairs) {
            if (depth->resize(worker, color->width, color->height)) {
                resizedTargets.insert(depth);
            }
        }
        // Cached framebuffers refer to the textures from before the resize, so they are dropped
        // before the registering loop asks the cache for entries.
        for (RenderTarget* target : resizedTargets) {
            framebufferCache->discardTarget(target);
        }

        // Pairs with an empty draw rectangle are counted as well, so that budgets can be indexed
        // by p.
        std::vector<uint32_t> pairDrawCounts;
        for (uint32_t p = 0; p < pairLimit; p++) {
            pairDrawCounts.push_back(w.fbPairs[p].drawCount);
        }
        const std::vector<uint32_t> budgets =
            drawBudgets(pairDrawCounts, debuggerView.viewDrawCallIndex, w.drawCallCount);

        uploaders.clear();
        // Textures evicted from here on are kept alive until releaseEvictedTextures, which is
        // called after the worker has finished, since the commands recorded below may still use
        // them.
        if (context.textureCache != nullptr) {
            context.textureCache->holdEvictedTextures();
        }
        if (context.textureCache != nullptr) {
            framebufferRenderer->updateTextureCache(context.textureCache);
        }

        for (uint32_t p = 0; p < pairLimit; p++) {
            shared.framebufferManager.discardFramebuffers(w.fbPairs[p].discardAddresses);
        }
        // This pool belongs to the queue and serves the copies from RDRAM; the framebuffer
        // operations use w.changePool. The previous submission has been waited for by now, so its
        // changes are no longer in use.
        changePool.reset();
        shared.framebufferManager.resetReinterpretDescriptorSets();

        framebufferRenderer->resetFramebuffers(worker, ubershadersVisible, w.ditherNoiseStrength,
                                                shared.renderTargetManager.multisampling);

        for (uint32_t p = 0; p < pairLimit; p++) {
            PairValues values;
            if (!prepareFramebufferPair(w, p, frame, values)) {
                continue;
            }
            // The spare target exists here because the sizing loop created it for this same pair,
            // which had no depth framebuffer there either.
            RenderTarget* depth = values.depthTarget != nullptr ? values.depthTarget : spareDepthTarget.get();
            RenderFramebufferCache::Entry& entry =
                framebufferCache->get(values.framebufferKey, values.colorTarget, depth);
            RenderTarget* mainTarget = values.colorTarget != nullptr ? values.colorTarget : values.depthTarget;
            FramebufferPassParams params;
            params.worker = worker;
            params.framebufferEntry = &entry;
            params.workload = &w;
            params.pairIndex = p;
            params.framebufferWidth = int32_t(values.fbWidth);
            params.framebufferHeight = int32_t(values.fbHeight);
            // The pass covers the scaled size, which can be smaller than the target's texture when
            // another pair needed a larger one.
            params.targetWidth = values.scaledWidth;
            params.targetHeight = values.scaledHeight;
            params.shaderCache = context.shaderCache;
            params.resolutionScale = float4{values.scale.x, values.scale.y, 0.0f, 0.0f};
            params.nativeAspect = renderSettings.nativeAspectRatio;
            params.targetAspect = renderSettings.aspectRatio;
            params.extendedOriginRatio = renderSettings.extendedAspectPercentage;
            params.misalignment = mainTarget != nullptr ? float(mainTarget->misalignX) : 0.0f;
            params.ubershadersOnly = ubershadersOnly;
            params.rectFixLRWithScissor = renderSettings.rectFixLRWithScissor;
            params.ditherNoise = renderSettings.ditherNoise;
            params.ditherNoiseNegative = renderSettings.ditherNoiseNegative;
            params.drawBudget = budgets[p];
            framebufferRenderer->addFramebuffer(params);
        }

        // The references are resolved before the tiles are uploaded, and after the pairs have been
        // registered. The count is the smaller of the two array sizes, so neither is read past its
        // end.
        if (!w.drawData.gpuTiles.empty()) {
            framebufferRenderer->resolveTextureReferences(
                w.drawData.tileReferences.data(),
                uint32_t(std::min(w.drawData.tileReferences.size(), w.drawData.gpuTiles.size())),
                w.drawData.gpuTiles.data(), &shared.framebufferManager, context.textureCache, w.frameCounter);
            BufferUpload upload;
            upload.data = w.drawData.gpuTiles.data();
            upload.begin = 0;
            upload.end = w.drawData.gpuTiles.size();
            upload.stride = 52;
            upload.bufferFlags = RenderBufferFlag::STORAGE;
            upload.target = &w.drawBuffers[Workload::BufferGpuTiles];
            if (context.bufferUploaders[2] != nullptr) {
                context.bufferUploaders[2]->submit(worker, {upload});
                uploaders.push_back(context.bufferUploaders[2]);
            }
        }
        // The interpolated data is uploaded once per presented frame, so its uploaders join the
        // first workload's list. Later workloads run after that submission has completed and need
        // not wait for it again.
        if (firstWorkload) {
            if (frame.matchUploaded && context.bufferUploaders[1] != nullptr) {
                uploaders.push_back(context.bufferUploaders[1]);
            }
            if (projectionsUploaded) {
                uploaders.push_back(projectionBatch.uploader.get());
            }
            if (transformsUploaded) {
                uploaders.push_back(transformBatch.uploader.get());
            }
            if (tilesUploaded) {
                uploaders.push_back(tileBatch.uploader.get());
            }
        }

        {
            // Covers recording, execution and the wait, so another thread that takes this mutex
            // cannot touch the worker's command list halfway through.
            std::lock_guard<std::mutex> workerLock(workerMutex);
            worker->commandList->begin();
            framebufferRenderer->endFramebuffers(worker, w.drawBuffers, w.outputBuffers);
            framebufferRenderer->recordSetup(worker, uploaders, rspProcessor.get(),
                                             previous.matched ? rspWorldProcessor.get() : nullptr, w.outputBuffers);

            // Counts the registered passes, not the pairs. With three pairs of which the middle
            // one is empty, pairs 0 and 2 are passes 0 and 1, so p would select the wrong pass.
            uint32_t pass = 0;
            for (uint32_t p = 0; p < pairLimit; p++) {
                FramebufferPair& pair = w.fbPairs[p];
                PairValues values;
                const bool ok = prepareFramebufferPair(w, p, frame, values);
                shared.framebufferManager.performOperations(worker, w.changePool, &w.rdramCopies,
                                                            context.shaderLibrary, context.textureCache,
                                                            pair.startOperations, shared.renderTargetManager, p,
                                                            w.frameCounter);
                // An empty pair still performs its start and end operations, but it has no
                // registered pass and so leaves the pass counter alone.
                if (!ok) {
                    shared.framebufferManager.performOperations(worker, w.changePool, &w.rdramCopies,
                                                                context.shaderLibrary, context.textureCache,
                                                                pair.endOperations, shared.renderTargetManager, p,
                                                                w.frameCounter);
                    continue;
                }

                // Brings the colour target up to date before the pass draws on it. Contents last
                // written under another usage are copied over first, unless the pair discards
                // them, and then the rows still missing are loaded from RDRAM.
                if (Framebuffer* fb = values.colorFramebuffer) {
                    if (pair.discardColor) {
                        fb->clearModified();
                    } else if (fb->isLastWriteDifferent(RenderTarget::UsageColor)) {
                        // The same memory has separate targets per usage, so the latest pixels sit
                        // in the one keyed by lastWriteType. If that target is empty there is
                        // nothing to copy, and the modified area is left as it was.
                        RenderTarget& source = shared.renderTargetManager.get(
                            {fb->addressStart, fb->width, fb->siz, fb->lastWriteType}, false);
                        if (!source.isEmpty()) {
                            values.colorTarget->copyFromTarget(
                                worker, source, uint32_t(fb->modifiedRect.left(false)),
                                uint32_t(fb->modifiedRect.top(false)), uint32_t(fb->modifiedRect.width(false, true)),
                                uint32_t(fb->modifiedRect.height(false, true)), context.shaderLibrary);
                            fb->clearModified();
                        }
                    }
                    if (pair.discardColor) {
                        // Resetting the row count along with the clear makes the block below load
                        // the whole height from RDRAM onto the cleared target.
                        values.colorTarget->clearColorTarget(worker);
                        fb->rowsFromRDRAM = 0;
                    }
                    // Only missing rows are loaded: with 200 rows present and a maxHeight of 240,
                    // 40 rows are copied starting at row 200.
                    if (fb->maxHeight > fb->rowsFromRDRAM) {
                        const uint32_t rows = fb->maxHeight - fb->rowsFromRDRAM;
                        FramebufferChange* change =
                            fb->createChangeFromRDRAMCopy(worker, w.rdramCopies, changePool, RenderTarget::UsageColor,
                                                          pair.colorFmt, p, fb->rowsFromRDRAM, rows,
                                                          context.shaderLibrary);
                        if (change != nullptr) {
                            values.colorTarget->copyFromChanges(worker, *change, fb->width, rows, fb->rowsFromRDRAM,
                                                                context.shaderLibrary);
                        }
                        // Advanced even when no change was returned, so the next pair using this
                        // framebuffer does not try the same rows again.
                        fb->rowsFromRDRAM = fb->maxHeight;
                    }
                }

                bool depthFromRAM = false;
                bool wasColor = false;
                if (Framebuffer* fb = values.depthFramebuffer) {
                    // Read before the tracking update after the pass, which may set lastWriteType
                    // to depth and hide that the contents came from colour.
                    wasColor = fb->lastWriteType == RenderTarget::UsageColor;
                    // Without a colour framebuffer the pair draws into depth memory through its
                    // colour image, so the colour discard flag is the one that applies.
                    const bool discard = values.colorFramebuffer != nullptr ? pair.discardDepth : pair.discardColor;
                    if (discard) {
                        fb->clearModified();
                        values.depthTarget->clearDepthTarget(worker);
                        fb->rowsFromRDRAM = 0;
                    } else if (fb->isLastWriteDifferent(RenderTarget::UsageDepth)) {
                        RenderTarget& source = shared.renderTargetManager.get(
                            {fb->addressStart, fb->width, fb->siz, fb->lastWriteType}, false);
                        if (!source.isEmpty()) {
                            values.depthTarget->copyFromTarget(
                                worker, source, uint32_t(fb->modifiedRect.left(false)),
                                uint32_t(fb->modifiedRect.top(false)), uint32_t(fb->modifiedRect.width(false, true)),
                                uint32_t(fb->modifiedRect.height(false, true)), context.shaderLibrary);
                            fb->clearModified();
                        }
                    }
                    if (fb->maxHeight > fb->rowsFromRDRAM) {
                        const uint32_t rows = fb->maxHeight - fb->rowsFromRDRAM;
                        FramebufferChange* change = fb->createChangeFromRDRAMCopy(
                            worker, w.rdramCopies, changePool, RenderTarget::UsageDepth, Framebuffer::DepthFormat, p,
                            fb->rowsFromRDRAM, rows, context.shaderLibrary);
                        if (change != nullptr) {
                            values.depthTarget->copyFromChanges(worker, *change, fb->width, rows, fb->rowsFromRDRAM,
                                                                context.shaderLibrary);
                            depthFromRAM = true;
                        }
                        fb->rowsFromRDRAM = fb->maxHeight;
                    }
                }

                framebufferRenderer->recordFramebuffer(worker, pass);
                barrierToShaderRead(worker, values.colorTarget, values.depthTarget);

                // Resolving straight after the presented pair keeps the drawing of later pairs out
                // of the shown image. The barrier above has already made the source readable by
                // shaders, and the destination is first resized to match it.
                if (int32_t(p) == frame.presentPairIndex && samples >= 2 && frame.target != nullptr &&
                    values.colorTarget != nullptr) {
                    frame.target->resize(worker, values.colorTarget->width, values.colorTarget->height);
                    frame.target->resolveFromTarget(worker, *values.colorTarget, context.shaderLibrary);
                }

                // One timestamp is shared by the colour and depth framebuffers, as both were
                // written by the same pass.
                const uint64_t timestamp = shared.framebufferManager.nextTimestamp();
                if (Framebuffer* fb = values.colorFramebuffer) {
                    // The modified area is kept in scaled pixels: a 320x240 rectangle at scale 2
                    // is merged as 640x480. The copies between colour and depth targets above use
                    // it directly as texture coordinates.
                    fb->modifiedRect.merge(pair.drawRect.scaled(values.scale.x, values.scale.y));
                    fb->lastWriteType = RenderTarget::UsageColor;
                    fb->fmt = pair.colorFmt;
                    fb->lastWriteTimestamp = timestamp;
                }
                if (Framebuffer* fb = values.depthFramebuffer) {
                    // Depth counts as changed if rows came from RDRAM, if its last write was as
                    // colour, if the pair draws to depth alone, or if it writes depth. A pair that
                    // just tests against current depth leaves the tracking untouched.
                    const bool depthWritten =
                        depthFromRAM || wasColor || values.colorFramebuffer == nullptr || pair.depthWrite;
                    if (depthWritten && !pair.depthRect.isNull()) {
                        fb->modifiedRect.merge(pair.depthRect.scaled(values.scale.x, values.scale.y));
                        fb->lastWriteType = RenderTarget::UsageDepth;
                        fb->fmt = Framebuffer::DepthFormat;
                        fb->lastWriteTimestamp = timestamp;
                    }
                }
                pass++;

                // Performed after the tracking update, so the end operations see what this pair
                // has just written.
                shared.framebufferManager.performOperations(worker, w.changePool, &w.rdramCopies,
                                                            context.shaderLibrary, context.textureCache,
                                                            pair.endOperations, shared.renderTargetManager, p,
                                                            w.frameCounter);
            }

            worker->commandList->end();
            // Uploads have to be complete before execution, because the submitted commands read
            // the uploaded buffers. The wait afterwards is what allows the next workload to reuse
            // the shared lists and pools.
            framebufferRenderer->waitForUploads();
            worker->execute();
            worker->wait();
        }
        if (context.textureCache != nullptr) {
            context.textureCache->releaseEvictedTextures();
        }
        firstWorkload = false;
    }

    // Removed while targetMutex is still held, so the next holder gets the manager's own target
    // for presentKey again.
    if (overridePresented) {
        shared.renderTargetManager.removeOverride(frame.presentKey);
    }
    framebufferRenderer->advanceFrame();
    rendererTimer.end();
    rendererTimer.log();
    rendererTimer.clear();
}

}  // namespace Vidra
