// The "Vidra Workload" and "Vidra Idle" threads: taking workloads off the
// ring, the render settings, planning how many presented frames a game frame
// becomes, and handing them to the present thread through the frame records.

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

// The horizontal scale is measured against this ratio, so a 4:3 picture gets a scale of 1 and a
// 16:9 picture gets about 1.333.
constexpr float NativeAspectRatio = 4.0f / 3.0f;

}  // namespace

// The plan for a game frame that is shown once. It leaves the tick counters alone, so it can be
// used without a planner. A game rate of zero would divide by zero, so the duration falls back to
// 1/30 of a second.
FramePlanner::Plan FramePlanner::single(uint32_t gameFrameRate) {
    Plan plan;
    plan.frameCount = 1;
    plan.interpolating = false;
    plan.frameDuration = gameFrameRate != 0 ? 1.0f / float(gameFrameRate) : 1.0f / 30.0f;
    return plan;
}

// Two counters on a shared scale decide the frame count: each game frame adds targetRate to
// targetTicks, and each presented frame adds gameRate to gameTicks. The whole steps between them
// are the frames due now, and the remainder carries over, so uneven rates average out. At 60 over
// 20 each game frame gives 3 frames. At 50 over 30 the counts run 1, 2, 2, which is 5 presented
// frames for 3 game frames.
FramePlanner::Plan FramePlanner::plan(uint32_t targetRate, uint32_t gameRate, bool wantsInterpolation) {
    const bool noInterpolation = gameRate == 0 || targetRate <= gameRate;
    const bool interpolate = wantsInterpolation && !noInterpolation;
    // A remainder counted at other rates has no meaning at the new ones, so a rate change restarts
    // both counters. A game frame that isn't interpolated restarts them too, because it consumes
    // no ticks.
    if (gameRate != lastGameFrameRate || targetRate != lastTargetPresentRate || !interpolate) {
        targetTicks = 0;
        gameTicks = 0;
        lastGameFrameRate = gameRate;
        lastTargetPresentRate = targetRate;
    }
    // nextWeights() divides by and steps with these two, so they have to be stored before the
    // first weight is asked for.
    targetPresentRate = targetRate;
    gameFrameRate = gameRate;
    if (!interpolate) {
        return single(gameRate);
    }
    targetTicks += targetRate;
    Plan result;
    result.frameCount = uint32_t((targetTicks - gameTicks) / int64_t(gameRate));
    result.interpolating = true;
    result.frameDuration = 1.0f / float(targetRate);
    // Catches up after the workload thread had to wait for the present thread: one step is
    // consumed without a frame. At 60 over 20 the count drops from 3 to 2 and the weights begin at
    // 2/3 instead of 1/3. A plan of a single frame can't give one up, so the flag then stays set
    // for a later plan.
    if (result.frameCount >= 2 && fellBehind) {
        gameTicks += gameRate;
        result.frameCount -= 1;
        fellBehind = false;
    }
    return result;
}

// Gives the span of game time the next presented frame covers, as fractions of the current game
// frame, then consumes one step. At 60 over 20 the three calls give 0 to 1/3, 1/3 to 2/3 and 2/3
// to 1. Call it once per drawn frame, and only after an interpolating plan: that guarantees a
// target rate above zero for the division.
FramePlanner::Weights FramePlanner::nextWeights() {
    const float target = float(targetPresentRate);
    Weights weights;
    // The clamp matters when a step began before this game frame. At 50 over 30, the second game
    // frame starts with gameTicks 30 and targetTicks 100, so the start is -20/50, clamped to 0,
    // while the end is 10/50, or 0.2.
    weights.prevFrameWeight = std::clamp(float(gameTicks - targetTicks + targetPresentRate) / target, 0.0f, 1.0f);
    weights.curFrameWeight =
        std::clamp(float(gameTicks + gameFrameRate - targetTicks + targetPresentRate) / target, 0.0f, 1.0f);
    gameTicks += gameFrameRate;
    return weights;
}

// Turns the three configurations and the window state into one set of values without touching any
// shared state, so the caller decides on the locking. A zero size or refresh rate counts as
// unknown, and each use of one has a fallback.
WorkloadQueue::RenderSettings WorkloadQueue::computeRenderSettings(const UserConfiguration& userConfig,
                                                                   const EnhancementConfiguration& enhancementConfig,
                                                                   const EmulatorConfiguration& emulatorConfig,
                                                                   uint32_t swapChainWidth, uint32_t swapChainHeight,
                                                                   uint32_t displayRefreshRate) {
    using AspectRatio = UserConfiguration::AspectRatio;
    RenderSettings settings;
    settings.nativeAspectRatio = NativeAspectRatio;
    const bool haveSize = swapChainWidth != 0 && swapChainHeight != 0;

    if (userConfig.aspectRatio == AspectRatio::Manual) {
        settings.aspectRatio = float(userConfig.aspectTarget);
    } else if (userConfig.aspectRatio == AspectRatio::Expand && haveSize) {
        // The picture never gets narrower than 4:3: a 1000 by 1000 window still yields 1.333.
        settings.aspectRatio = std::max(NativeAspectRatio, float(swapChainWidth) / float(swapChainHeight));
    } else {
        settings.aspectRatio = NativeAspectRatio;
    }

    if (userConfig.extAspectRatio == AspectRatio::Expand) {
        settings.extendedAspectPercentage = 1.0f;
    } else if (userConfig.extAspectRatio == AspectRatio::Manual && haveSize) {
        // The percentage is the share of the width added beyond 4:3 that the extended area may
        // use. With a target of 16:9 in a 21:9 picture that is 0.444 / 1.0, or about 0.44. A
        // picture that adds no width would divide by zero, so it gets 0.
        const float extended = float(userConfig.extAspectTarget) - NativeAspectRatio;
        const float drawn = settings.aspectRatio - NativeAspectRatio;
        settings.extendedAspectPercentage =
            (extended > 0.0f && drawn > 0.0f) ? std::clamp(extended / drawn, 0.0f, 1.0f) : 0.0f;
    } else {
        settings.extendedAspectPercentage = 0.0f;
    }

    float scale = 1.0f;
    if (userConfig.resolution == UserConfiguration::Resolution::Manual) {
        scale = float(userConfig.resolutionMultiplier);
    } else if (userConfig.resolution == UserConfiguration::Resolution::WindowIntegerScale && swapChainHeight != 0) {
        // Rounds up to the next whole multiple of 240 lines: a height of 1080 gives 1319 / 240 =
        // 5, so the picture is drawn at least as tall as the window.
        scale = float(std::max(1u, (swapChainHeight + 239) / 240));
    }

    settings.aspectRatioScale = settings.aspectRatio / NativeAspectRatio;
    // Only the horizontal scale carries the wider aspect. A 16:9 picture at scale 5 is drawn at
    // about 6.67 by 5.
    settings.resolutionScale[0] = settings.aspectRatioScale * scale;
    settings.resolutionScale[1] = scale;
    settings.downsampleMultiplier = uint32_t(userConfig.downsampleMultiplier);

    switch (userConfig.refreshRate) {
    case UserConfiguration::RefreshRate::Manual:
        settings.targetPresentRate = uint32_t(userConfig.refreshRateTarget);
        if (displayRefreshRate != 0) {
            // A manual rate above the display's is cut down to it; when the display rate is
            // unknown the manual one stands.
            settings.targetPresentRate = std::min(settings.targetPresentRate, displayRefreshRate);
        }
        break;
    case UserConfiguration::RefreshRate::Display:
        settings.targetPresentRate = displayRefreshRate;
        break;
    default:
        // Zero tells processFrames() to skip matching and interpolation and to present each game
        // frame once. The Display setting ends up the same way while the display rate is unknown.
        settings.targetPresentRate = 0;
        break;
    }

    settings.rectFixLRWithScissor = enhancementConfig.rectFixLRWithScissor;
    settings.ditherNoise = emulatorConfig.ditherNoise;
    settings.ditherNoiseNegative = emulatorConfig.ditherNoiseNegative;
    return settings;
}

// Runs on the workload thread before anything of the workload is drawn, so one set of settings
// holds for all its frames. It also rebuilds from nothing after a resize or a discard request,
// which first requires the present thread to be finished with the current targets.
void WorkloadQueue::updateRenderSettings(uint64_t workloadId) {
    SharedResources& shared = *context.sharedResources;
    std::unique_lock<std::mutex> configuration(shared.configurationMutex);
    // The flag is taken and cleared under one lock. A resize that arrives during the unlocked wait
    // below sets it again and is handled with the next workload.
    const bool sizeChanged = shared.swapChainSizeChanged;
    shared.swapChainSizeChanged = false;
    renderSettings = computeRenderSettings(shared.userConfig, shared.enhancementConfig, shared.emulatorConfig,
                                           shared.swapChainWidth, shared.swapChainHeight, shared.displayRefreshRate);
    shared.resolutionScale[0] = renderSettings.resolutionScale[0];
    shared.resolutionScale[1] = renderSettings.resolutionScale[1];
    shared.targetPresentRate = renderSettings.targetPresentRate;

    if (sizeChanged || shared.discardRenderTargets) {
        // The present thread takes configurationMutex before it raises
        // `presented`, so the wait for it runs with the mutex released. A
        // present thread that waits for this very workload draws nothing and
        // will not raise `presented` before it is rendered: the targets can go.
        configuration.unlock();
        // Without this test both threads could wait for each other: this one for `presented`, the
        // other for a workload that can't be rendered until this function returns. It takes
        // processedIdMutex, so the loop calls it after frameMutex has been released.
        const auto presentWaitsForThis = [&] {
            std::lock_guard<std::mutex> lock(processedIdMutex);
            return awaitedWorkloadId >= workloadId && processedWorkloadId < awaitedWorkloadId;
        };
        for (;;) {
            {
                std::unique_lock<std::mutex> frame(shared.frameMutex);
                const SharedResources::FrameRecord& record = shared.frameRecords[shared.frameIndex];
                if (record.presented >= record.produced || !running) {
                    break;
                }
                // The record is not notified when the present thread starts
                // waiting for a workload, so the wait is bounded.
                shared.frameCondition.wait_for(frame, std::chrono::milliseconds(1));
                if (record.presented >= record.produced || !running) {
                    break;
                }
            }
            if (presentWaitsForThis()) {
                break;
            }
        }
        // From here the locks nest in the order configurationMutex, interpolationMutex,
        // targetMutex, frameMutex. Code that needs several of them has to keep that order to avoid
        // a deadlock.
        configuration.lock();
        std::lock_guard<std::mutex> interpolation(shared.interpolationMutex);
        // The present thread reads a shared target under targetMutex; none may
        // be destroyed under it.
        std::lock_guard<std::mutex> targets(shared.targetMutex);
        framebufferCache->reset();
        shared.renderTargetManager.destroyAll();
        shared.framebufferManager.clearTileCopies();
        shared.discardRenderTargets = false;
        std::lock_guard<std::mutex> frame(shared.frameMutex);
        // processFrames() refills this list as its plan requires, so it may be left empty here.
        shared.interpolatedTargets.clear();
    }

    // configurationMutex is held here on both paths. The flag is read but left set;
    // processFrames() clears it after the frames have been drawn.
    if (shared.userConfigChanged) {
        {
            std::lock_guard<std::mutex> idle(idleMutex);
            idleRequested = shared.userConfig.idleWorkActive;
        }
        idleChanged.notify_all();
    }
}

// Draws one workload as one or more presented frames. It applies the settings, rotates the two
// game frames, picks the framebuffer to present, matches the game frames and plans the count, then
// draws each frame and reports it through a frame record. takenTimeNs is when the workload was
// taken up, and the time budget is counted from it.
void WorkloadQueue::processFrames(int32_t workloadIndex, int64_t takenTimeNs) {
    SharedResources& shared = *context.sharedResources;
    Workload& workload = workloads[workloadIndex];

    updateRenderSettings(workload.workloadId);

    // A held workload that is already the current game frame keeps both frames.
    {
        const std::vector<uint32_t>& indices = gameFrames[currentFrameIndex].workloadIndices;
        if (!workload.paused || (!indices.empty() && indices.front() != uint32_t(workloadIndex))) {
            previousFrameIndex = currentFrameIndex;
            currentFrameIndex = 1 - currentFrameIndex;
        }
    }
    GameFrame& current = gameFrames[currentFrameIndex];
    GameFrame& previous = gameFrames[previousFrameIndex];
    const uint32_t index = uint32_t(workloadIndex);
    current.set(workloads, &index, 1);

    FrameTarget frame;
    {
        std::lock_guard<std::mutex> interpolation(shared.interpolationMutex);
        shared.interpolationFramebuffers.clear();
        shared.interpolationFramebufferSet.clear();
        // Walking backwards lets the last pair drawn to an address decide for it. The set
        // remembers every address met, while the list takes only those whose last pair is more
        // than a blend rectangle. An earlier pair of the same address is then skipped, and the
        // first displayed match becomes the one to present.
        for (int32_t p = int32_t(workload.fbPairCount) - 1; p >= 0; p--) {
            const FramebufferPair& pair = workload.fbPairs[p];
            if (pair.drawRect.isEmpty() || shared.interpolationFramebufferSet.count(pair.colorAddress) != 0) {
                continue;
            }
            const bool notBlendRectangle = pair.isNotBlendColorRectangle();
            if (notBlendRectangle) {
                shared.interpolationFramebuffers.push_back(pair.colorAddress);
            }
            shared.interpolationFramebufferSet.insert(pair.colorAddress);
            if (notBlendRectangle && frame.presentKey.isEmpty()) {
                const Framebuffer* fb = shared.framebufferManager.find(pair.colorAddress);
                if (fb != nullptr && fb->displayed) {
                    frame.presentKey = {pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTarget::UsageColor};
                    frame.presentPairIndex = p;
                }
            }
        }
    }

    const uint32_t targetRate = renderSettings.targetPresentRate;
    const uint32_t gameRate = workload.gameFrameRate;
    FramePlanner::Plan plan;
    // Matching against the previous game frame only serves interpolation, so without a target rate
    // it is left out entirely.
    if (targetRate == 0) {
        plan = FramePlanner::single(gameRate);
    } else {
        matchingTimer.clear();
        matchingTimer.start();
        current.match(context.worker, this, previous, context.bufferUploaders[1], frame.matchUploaded,
                      frame.tilesNeedInterpolation);
        matchingTimer.end();
        matchingTimer.log();
        // A paused workload, or one with no displayed framebuffer, is planned as a single frame,
        // which also restarts the planner's counters.
        plan = planner.plan(targetRate, gameRate, !workload.paused && !frame.presentKey.isEmpty());
    }
    {
        std::lock_guard<std::mutex> configuration(shared.configurationMutex);
        shared.gameFrameRate = gameRate;
    }
    frame.frameDuration = plan.frameDuration;

    // Frame record: a new present id starts the other record; a repeat of the
    // same id waits until the present thread has shown what it started on.
    SharedResources::FrameRecord* old = nullptr;
    bool startedNewRecord = false;
    uint32_t samples = 1;
    {
        std::unique_lock<std::mutex> lock(shared.frameMutex);
        // After a new present id `old` is the other record, still describing the previous game
        // frame. For a repeated id it is the same record that is reset below.
        old = &shared.frameRecords[shared.frameIndex];
        if (workload.presentId != lastPresentId) {
            shared.frameIndex = 1 - shared.frameIndex;
            lastPresentId = workload.presentId;
            startedNewRecord = true;
        } else if (plan.interpolating) {
            shared.frameCondition.wait(lock, [&] {
                // The present thread must be either not started or finished with this record.
                // Resetting the counts halfway would make it lose its place.
                return old->presented == 0 || old->presented >= old->produced || !running;
            });
        }
        SharedResources::FrameRecord& record = shared.frameRecords[shared.frameIndex];
        record.done = false;
        record.presented = 0;
        record.produced = 0;
        record.frameCount = plan.frameCount;

        // Without multisampling the first frame draws into the framebuffer's
        // own target; with it every frame is resolved into an interpolation target.
        samples = shared.renderTargetManager.multisampling.sampleCount;
        // At 60 over 20 this needs 2 targets without multisampling and 3 with it. A plan that
        // doesn't interpolate needs none, as its count is 1.
        const uint32_t needed = (plan.interpolating && samples >= 2) ? plan.frameCount : plan.frameCount - 1;
        // The list grows and is never trimmed here. Each target sits behind its own pointer, so
        // growing the list doesn't move the targets already in use.
        while (shared.interpolatedTargets.size() < needed) {
            shared.interpolatedTargets.push_back(std::make_unique<RenderTarget>(
                frame.presentKey.address, RenderTarget::UsageColor, RenderMultisampling(),
                shared.renderTargetManager.highPrecisionColor));
        }
    }
    SharedResources::FrameRecord& record = shared.frameRecords[shared.frameIndex];

    // The budget, in microseconds, is what matching and waiting have left of the game frame. At 20
    // frames per second the frame time is 50000; if 8000 are already gone, 42000 remain, or 14000
    // for each of 3 frames.
    const int64_t frameTime = gameRate != 0 ? 1000000 / int64_t(gameRate) : 0;
    const int64_t start = elapsedMicroseconds(takenTimeNs, nowNanoseconds());
    const int64_t remaining = frameTime - start;
    const int64_t budget = remaining / int64_t(plan.frameCount);
    uint32_t nextTarget = 0;
    bool skipped = false;
    bool stopped = false;
    int64_t work = 0;
    int64_t rendered = 0;
    for (uint32_t f = 0; f < plan.frameCount && !stopped; f++) {
        // The first frame is drawn however late it is, which also keeps `rendered` above zero for
        // the division. With the numbers above, the second frame is dropped once 14000 have
        // passed, or when the average drawing time so far would carry it past 42000. A later frame
        // is tested afresh and may still be drawn.
        if (frameTime > 0 && f > 0) {
            const int64_t elapsed = elapsedMicroseconds(takenTimeNs, nowNanoseconds()) - start;
            if (elapsed > int64_t(f) * budget || work / rendered + elapsed > remaining) {
                planner.dropFrame();
                skipped = true;
                // nextTarget isn't advanced for a dropped frame, so the drawn frames fill the
                // targets without gaps.
                continue;
            }
        }

        FrameTarget drawn = frame;
        // No target and number 0 stand for the framebuffer's own target; interpolation targets are
        // numbered from 1.
        drawn.target = nullptr;
        drawn.targetNumber = 0;
        if (plan.interpolating) {
            const FramePlanner::Weights weights = planner.nextWeights();
            drawn.prevFrameWeight = weights.prevFrameWeight;
            drawn.curFrameWeight = weights.curFrameWeight;
            if (samples >= 2 || f > 0) {
                {
                    std::lock_guard<std::mutex> lock(shared.frameMutex);
                    drawn.target = shared.interpolatedTargets[nextTarget].get();
                }
                drawn.targetNumber = nextTarget + 1;
                if (startedNewRecord) {
                    std::unique_lock<std::mutex> lock(shared.frameMutex);
                    // Both game frames share one list of targets. `produced` counts the targets
                    // filled for the previous one and `presented` those already shown, so target n
                    // is free once `presented` exceeds n. Having to wait for it sets fellBehind,
                    // which shortens a later plan by a frame.
                    if (old->produced > nextTarget) {
                        // The present thread still shows this target of the previous game frame.
                        if (old->presented <= nextTarget) {
                            planner.fellBehind = true;
                        }
                        shared.frameCondition.wait(lock, [&] { return old->presented > nextTarget || !running; });
                    }
                }
                nextTarget++;
            }
        } else if (workload.paused) {
            drawn.curFrameWeight = workload.debuggerView.interpolationWeight;
            drawn.prevFrameWeight = 1.0f - drawn.curFrameWeight;
        } else {
            drawn.prevFrameWeight = 0.0f;
            drawn.curFrameWeight = 1.0f;
        }

        const int64_t renderStart = nowNanoseconds();
        processWorkload(workload.debuggerView, drawn);
        work += elapsedMicroseconds(renderStart, nowNanoseconds());
        rendered++;

        // The id is published after the first frame rather than the last, so a thread waiting for
        // this workload can go on while the remaining frames are still being drawn.
        if (f == 0) {
            publishProcessedWorkloadId(workload.workloadId);
        }

        // The same condition that chose an interpolation target above, so `produced` matches the
        // number of targets filled.
        if (plan.interpolating && (f > 0 || samples >= 2)) {
            bool more = false;
            bool newer = false;
            {
                std::lock_guard<std::mutex> lock(cursorMutex);
                more = plan.frameCount > f + 1;
                // workloadLoop() moved processCursor past this workload before calling, so a
                // difference means that a newer one is queued. Finishing the remaining frames
                // would then only add delay.
                newer = writeCursor != processCursor;
            }
            {
                std::lock_guard<std::mutex> lock(shared.frameMutex);
                // `done` marks that fewer than frameCount frames will come, so a reader can't rely
                // on the count alone. It is set together with the last `produced`, under one lock,
                // so no reader sees one without the other.
                record.done = more && newer;
                record.produced += 1;
                if (more && newer) {
                    planner.abandonFrames(plan.frameCount - f - 1);
                    stopped = true;
                }
            }
            shared.frameCondition.notify_all();
        }
    }

    // Dropped frames leave `produced` below frameCount, so the record has to be closed explicitly.
    // After an early stop that has already happened.
    if (skipped && !stopped) {
        {
            std::lock_guard<std::mutex> lock(shared.frameMutex);
            record.done = true;
        }
        shared.frameCondition.notify_all();
    }
    std::lock_guard<std::mutex> configuration(shared.configurationMutex);
    if (shared.userConfigChanged) {
        shared.userConfigApplied = true;
        shared.userConfigChanged = false;
    }
}

// Takes workloads off the ring of four in order. processCursor moves on when one is taken,
// readCursor when its slot may be reused, so a slot stays occupied for as long as its workload is
// being drawn.
void WorkloadQueue::workloadLoop() {
    setCurrentThreadName("Vidra Workload");
    planner = FramePlanner();
    while (running) {
        int32_t index = -1;
        {
            std::unique_lock<std::mutex> lock(cursorMutex);
            cursorChanged.wait(lock, [&] { return writeCursor != processCursor || !running; });
            if (running) {
                // The index stays -1 when the wake-up came from shutdown; the loop then ends at
                // its own condition.
                index = processCursor;
                processCursor = (index + 1) & 3;
            }
        }
        if (index < 0) {
            continue;
        }

        // Held until the end of the iteration, so whoever takes processingMutex knows that no
        // workload is halfway through.
        std::lock_guard<std::mutex> processing(processingMutex);
        Workload& workload = workloads[index];
        // This wait can also end through shutdown, so `running` is tested again before drawing.
        context.presentQueue->waitForPresentId(workload.presentId);
        if (!running) {
            continue;
        }
        const int64_t taken = nowNanoseconds();
        workloadTimer.start();
        processFrames(index, taken);
        // A paused workload keeps its slot: readCursor stays, so the slot isn't given back to the
        // writer.
        if (!workload.paused) {
            {
                std::lock_guard<std::mutex> lock(cursorMutex);
                readCursor = (readCursor + 1) & 3;
            }
            slotFreed.notify_all();
        }
        workloadTimer.end();
        workloadTimer.log();
        workloadTimer.clear();
    }
}

// While idle work is requested, this submits a minimal compute dispatch about once per millisecond
// whenever the worker is free.
void WorkloadQueue::idleLoop() {
    setCurrentThreadName("Vidra Idle");
    while (running) {
        {
            std::unique_lock<std::mutex> lock(idleMutex);
            idleChanged.wait(lock, [&] { return idleRequested || !running; });
        }
        if (!running) {
            return;
        }
        // Trying the lock instead of waiting for it means that the idle dispatch gives way
        // whenever the worker is in use.
        if (workerMutex.try_lock()) {
            RenderCommandList* list = context.worker->commandList.get();
            list->begin();
            list->setPipeline(context.shaderLibrary->idle.pipeline.get());
            list->setComputePipelineLayout(context.shaderLibrary->idle.pipelineLayout.get());
            list->dispatch(1, 1, 1);
            list->end();
            context.worker->execute();
            // The command list is shared with the other users of the worker, so the GPU must be
            // finished with it before the mutex is released.
            context.worker->wait();
            workerMutex.unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace Vidra
