// Rendering a frame's framebuffer pairs on the display-list thread and
// writing them back into RDRAM, so that a game reading its framebuffers with
// the CPU finds them when the DP interrupt follows the full sync. Pairs are
// rendered in batches: a batch ends wherever a later pair needs what an
// earlier one drew.

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "framebuffers/rsp_processor.hpp"
#include "gbi/interpreter/state.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// What preparing a pair found: its framebuffers, targets and drawn rows.
struct PreparedPair {
    // Stays false for a pair whose draw rectangle is empty. Such a pair gets no pass and no
    // write-back, but its start and end operations still run.
    bool prepared = false;
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;  // the dummy when the pair has no depth framebuffer
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    // The pair's native size, for its pass.
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    RenderFramebufferCache::Entry* entry = nullptr;
    uint32_t colorUsedWidth = 0;
    uint32_t colorRowStart = 0;
    uint32_t colorRowEnd = 0;
    // Zero means that the pair has no depth area to mark as modified, read back or write back.
    uint32_t depthUsedWidth = 0;
    uint32_t depthRowStart = 0;
    uint32_t depthRowEnd = 0;
};

// The display-list thread's scratch, kept across frames.
struct RenderToRAMScratch {
    std::unordered_set<RenderTarget*> recreatedTargets;
    // Kept for the whole frame, because sizes are matched again for each batch once its operations
    // are prepared.
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs;
    std::vector<BufferUploader*> uploaders;
    std::vector<PreparedPair> pairs;
    // Position of the next pass within the current batch. It restarts at 0 with each batch, unlike
    // the pair index, which runs on through the frame.
    uint32_t passIndex = 0;
    uint32_t firstUnprocessedPair = 0;
    // Set by the first batch of the frame, so that the draw data, transforms and vertex processing
    // are recorded once and later batches reuse them.
    bool drawDataRecorded = false;
    // Draw tiles [resolvedTiles, *tileCursor) were replayed since the last batch.
    uint32_t resolvedTiles = 0;
    // Points at the caller's cursor, which the texture replay takes by reference, so the batch
    // code sees the current tile count without being passed it.
    const uint32_t* tileCursor = nullptr;
    Workload* workload = nullptr;
};

RenderToRAMScratch& scratch() {
    thread_local RenderToRAMScratch instance;
    return instance;
}

// A pixel edge of a rectangle, never negative.
uint32_t edge(int32_t pixels) { return uint32_t(std::max(pixels, 0)); }

// Every listed depth target takes its colour target's size; re-created
// targets leave the framebuffer cache before anything is recorded with them.
void matchDepthSizes(RenderWorker* worker, RenderToRAMScratch& s, RenderFramebufferCache* cache) {
    // A colour target shared by several pairs may have grown after an earlier pair was handled.
    // Say pair 0 uses colour A with depth B at 320x200, and pair 1 then grows A to 320x240 with
    // depth C: B is brought to 240 rows here.
    for (const auto& [color, depth] : s.targetPairs) {
        if (depth->resize(worker, color->width, color->height)) {
            s.recreatedTargets.insert(depth);
        }
    }
    if (cache != nullptr) {
        for (RenderTarget* target : s.recreatedTargets) {
            cache->discardTarget(target);
        }
    }
    s.recreatedTargets.clear();
}

}  // namespace

// Works in two stages. The first looks up the framebuffers and targets of all pairs and settles
// their sizes before any recording. The second walks the pairs in order, replaying their texture
// loads and handing finished batches to processFramebufferPairs.
void State::renderToRAM(Workload& workload, uint32_t& loadCursor, uint32_t& tileCursor) {
    RenderWorker* worker = context.framebufferGraphicsWorker;
    FramebufferRenderer* renderer = framebufferRenderer.get();
    RenderToRAMScratch& s = scratch();
    s.recreatedTargets.clear();
    s.targetPairs.clear();
    s.pairs.assign(workload.fbPairCount, PreparedPair{});
    s.workload = &workload;
    s.tileCursor = &tileCursor;
    s.resolvedTiles = tileCursor;
    // Held until the full sync releases them after this frame's GPU work.
    if (context.textureCache != nullptr) {
        context.textureCache->holdEvictedTextures();
    }
    // Without a worker or renderer nothing can be drawn, but the loads are still replayed pair by
    // pair so that the cursors follow the display list.
    if (worker == nullptr || renderer == nullptr) {
        for (uint32_t i = 0; i < workload.fbPairCount; i++) {
            replayTextureLoads(workload, workload.fbPairs[i], loadCursor, tileCursor);
        }
        return;
    }

    for (uint32_t i = 0; i < workload.fbPairCount; i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        PreparedPair& p = s.pairs[i];
        if (pair.drawRect.isEmpty()) {
            continue;
        }
        // The height is counted from the framebuffer's first row, not from the top of the
        // rectangle, so a draw covering rows 100 to 239 needs 240 rows.
        const uint32_t rows = edge(pair.drawRect.bottom(true));
        const uint32_t width = pair.colorWidth;
        // With more than one row the readback covers full rows; with a single row it stops at the
        // right edge of the area. For a width of 320 and a right edge at 100, one row gives 100
        // and 240 rows give 320.
        auto usedWidth = [&](const FixedRect& area) {
            return rows > 1 ? width : std::min(edge(area.right(true)), width);
        };
        p.prepared = true;
        p.framebufferWidth = int32_t(width);
        p.framebufferHeight = int32_t(rows);
        p.color = &framebufferManager.get(pair.colorAddress, pair.colorSiz, width, rows);
        p.colorUsedWidth = usedWidth(pair.drawRect);
        p.colorRowStart = edge(pair.drawRect.top(false));
        p.colorRowEnd = rows;
        if (pair.depthRead || pair.depthWrite) {
            p.depth = &framebufferManager.get(pair.depthAddress, 2, width, rows);
            p.depth->usedAsDepth = true;
            if (!pair.depthRect.isEmpty()) {
                p.depthUsedWidth = usedWidth(pair.depthRect);
                p.depthRowStart = edge(pair.depthRect.top(false));
                p.depthRowEnd = edge(pair.depthRect.bottom(true));
            }
        }
        p.colorKey = {p.color->addressStart, p.color->width, p.color->siz, RenderTarget::UsageColor};
        p.colorTarget = &renderTargetManager.get(p.colorKey);
        // Taking the larger of the framebuffer and the existing target means that the pair does
        // not ask its colour target to shrink. A 320x240 target keeps its size when only 320x100
        // is needed.
        uint32_t targetWidth = std::max(p.color->width, p.colorTarget->width);
        uint32_t targetHeight = std::max(p.color->height, p.colorTarget->height);
        if (p.depth != nullptr) {
            p.depthKey = {p.depth->addressStart, p.depth->width, p.depth->siz, RenderTarget::UsageDepth};
            p.depthTarget = &renderTargetManager.get(p.depthKey);
            targetWidth = std::max({targetWidth, p.depth->width, p.depthTarget->width});
            targetHeight = std::max({targetHeight, p.depth->height, p.depthTarget->height});
        }

        p.color->transfer.resetTransfers();
        if (p.depth != nullptr) {
            p.depth->transfer.resetTransfers();
        }
        // A re-created target has lost its contents. Setting rowsFromRDRAM to 0 makes the refresh
        // before the pass load all its rows from RDRAM again.
        if (p.colorTarget->resize(worker, targetWidth, targetHeight)) {
            s.recreatedTargets.insert(p.colorTarget);
            p.color->rowsFromRDRAM = 0;
        }
        // A pair without depth still gets a depth target for its pass. One dummy serves all such
        // pairs; it is created on first use and resized for the pair at hand.
        if (p.depth == nullptr) {
            if (dummyDepthTarget == nullptr) {
                dummyDepthTarget = std::make_unique<RenderTarget>(0, RenderTarget::UsageDepth,
                                                                  renderTargetManager.multisampling,
                                                                  renderTargetManager.highPrecisionColor);
                dummyDepthTarget->setupDepth(worker, targetWidth, targetHeight);
            } else if (dummyDepthTarget->resize(worker, targetWidth, targetHeight)) {
                s.recreatedTargets.insert(dummyDepthTarget.get());
            }
            p.depthTarget = dummyDepthTarget.get();
            p.depthKey = {0, 0, 0, RenderTarget::UsageDepth};
        } else if (p.depthTarget->resize(worker, targetWidth, targetHeight)) {
            s.recreatedTargets.insert(p.depthTarget);
            p.depth->rowsFromRDRAM = 0;
        }
        s.targetPairs.emplace_back(p.colorTarget, p.depthTarget);
    }
    matchDepthSizes(worker, s, framebufferCache.get());

    // Reuses the change pool and the descriptor sets, which works because processFramebufferPairs
    // waits for the GPU before it returns. Each beginBatch opens the command list that the next
    // processFramebufferPairs closes, so the two must alternate.
    auto beginBatch = [&] {
        framebufferChangePool.reset();
        worker->commandList->begin();
        framebufferManager.resetReinterpretDescriptorSets();
        renderer->resetFramebuffers(worker, false, workload.ditherNoiseStrength, renderTargetManager.multisampling);
        s.passIndex = 0;
    };
    beginBatch();
    s.firstUnprocessedPair = 0;
    s.drawDataRecorded = false;

    const bool gpuCopies = context.emulatorConfig == nullptr || context.emulatorConfig->framebufferCopyWithGPU;
    for (uint32_t i = 0; i < workload.fbPairCount; i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        bool sync;
        if (gpuCopies) {
            sync = pair.rdramSync;
        } else {
            // Without GPU copies every later pair reads what the earlier ones wrote to RDRAM.
            sync = i != 0;
            pair.rdramSync = sync;
        }
        // The earlier pairs are rendered and written to RDRAM before pair i replays its texture
        // loads, since those loads may read what was drawn. If i is 0 the range is empty, yet the
        // list is still closed and submitted, so a new batch can begin.
        if (sync) {
            processFramebufferPairs(i);
            beginBatch();
        }
        replayTextureLoads(workload, pair, loadCursor, tileCursor);
    }
    processFramebufferPairs(workload.fbPairCount);
}

// Takes the pairs from firstUnprocessedPair up to end through one batch: operations and passes are
// prepared, textures resolved, commands recorded, submitted and waited for, and the results copied
// to RDRAM. The caller must have begun the command list, and must begin it again before the next
// call.
void State::processFramebufferPairs(uint32_t end) {
    RenderToRAMScratch& s = scratch();
    RenderWorker* worker = context.framebufferGraphicsWorker;
    if (s.workload == nullptr || worker == nullptr) {
        return;
    }
    Workload& workload = *s.workload;
    end = std::min(end, workload.fbPairCount);
    const uint32_t first = std::min(s.firstUnprocessedPair, end);
    ShaderLibrary* library = context.shaderLibrary;
    FramebufferRenderer* renderer = framebufferRenderer.get();
    if (renderer == nullptr) {
        return;
    }

    // Preparing operations can re-create targets, which land in recreatedTargets. All pairs of the
    // batch go through this before any framebuffer is fetched from the cache, so that no entry is
    // built on a target that a later pair replaces.
    for (uint32_t i = first; i < end; i++) {
        const FramebufferPair& pair = workload.fbPairs[i];
        framebufferManager.prepareOperations(worker, pair.startOperations, {1.0f, 1.0f}, renderTargetManager,
                                             s.recreatedTargets);
        framebufferManager.prepareOperations(worker, pair.endOperations, {1.0f, 1.0f}, renderTargetManager,
                                             s.recreatedTargets);
    }
    matchDepthSizes(worker, s, framebufferCache.get());

    const bool ditherNoise = context.emulatorConfig != nullptr && context.emulatorConfig->ditherNoise;
    const bool ditherNoiseNegative = context.emulatorConfig != nullptr && context.emulatorConfig->ditherNoiseNegative;
    // Passes are added in pair order here and recorded in the same order below, which is what
    // keeps passIndex in step with them.
    for (uint32_t i = first; i < end; i++) {
        PreparedPair& p = s.pairs[i];
        p.entry = nullptr;
        if (p.prepared && framebufferCache != nullptr) {
            const RenderFramebufferKey key = RenderFramebufferKey::make(p.colorKey, &p.depthKey);
            p.entry = &framebufferCache->get(key, p.colorTarget, p.depthTarget);
            // Drawn at native resolution and aspect, every draw of the pair.
            FramebufferPassParams params;
            params.worker = worker;
            params.framebufferEntry = p.entry;
            params.workload = &workload;
            params.pairIndex = i;
            params.framebufferWidth = p.framebufferWidth;
            params.framebufferHeight = p.framebufferHeight;
            params.targetWidth = p.colorTarget->width;
            params.targetHeight = p.colorTarget->height;
            params.shaderCache = context.shaderCache;
            params.resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
            params.ditherNoise = ditherNoise;
            params.ditherNoiseNegative = ditherNoiseNegative;
            params.drawBudget = UINT32_MAX;
            params.ubershadersOnly = context.workloadQueue != nullptr && context.workloadQueue->ubershadersOnly.load();
            renderer->addFramebuffer(params);
        }
    }
    // Loads replayed for this batch may still be uploading. The queue has to drain before the
    // renderer takes up the texture cache and resolves tiles against it.
    if (context.textureCache != nullptr) {
        context.textureCache->waitForUploadQueueEmpty();
        renderer->updateTextureCache(context.textureCache);
    }

    s.uploaders.clear();
    const uint32_t replayedTiles = s.tileCursor != nullptr ? *s.tileCursor : s.resolvedTiles;
    if (replayedTiles > s.resolvedTiles && context.tilesUploader != nullptr) {
        DrawData& data = workload.drawData;
        const uint32_t tileEnd = uint32_t(std::min<size_t>(
            replayedTiles, std::min(data.gpuTiles.size(), data.tileReferences.size())));
        if (tileEnd > s.resolvedTiles && context.textureCache != nullptr) {
            renderer->resolveTextureReferences(data.tileReferences.data() + s.resolvedTiles,
                                               tileEnd - s.resolvedTiles, data.gpuTiles.data() + s.resolvedTiles,
                                               &framebufferManager, context.textureCache, workload.frameCounter,
                                               s.resolvedTiles);
        }
        // Only tiles new since the last batch are uploaded. With 40 resolved and the cursor at 64,
        // that is the range from 40 up to but not including 64. The upload follows the resolve
        // step so that the buffer receives the resolved tiles.
        std::vector<BufferUpload> tiles(1);
        tiles[0] = {data.gpuTiles.data(), s.resolvedTiles, tileEnd, sizeof(GPUTile), RenderBufferFlag::STORAGE, {},
                    &workload.drawBuffers[Workload::BufferGpuTiles]};
        context.tilesUploader->submit(worker, tiles);
        s.resolvedTiles = replayedTiles;
        s.uploaders.push_back(context.tilesUploader);
    }
    RSPProcessor* vertexProcessor = nullptr;
    if (!s.drawDataRecorded) {
        for (BufferUploader* uploader : {context.drawDataUploader, context.transformsUploader}) {
            if (uploader != nullptr) {
                s.uploaders.push_back(uploader);
            }
        }
        vertexProcessor = rspProcessor.get();
        s.drawDataRecorded = true;
    }
    renderer->endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers);
    // The vertex passes need the library's pipelines.
    renderer->recordSetup(worker, s.uploaders, library != nullptr ? vertexProcessor : nullptr, nullptr,
                          workload.outputBuffers);

    for (uint32_t i = first; i < end; i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        PreparedPair& p = s.pairs[i];
        // Start operations come before the refresh and the pass, as they may change the targets
        // the pass draws on; end operations come after it. Both run for pairs without a pass too.
        framebufferManager.performOperations(worker, framebufferChangePool, &workload.rdramCopies, library,
                                             context.textureCache, pair.startOperations, renderTargetManager, i,
                                             workload.frameCounter);
        if (p.prepared) {
            // Brings a target up to date with what RDRAM and the other usage hold before the pass draws.
            auto refresh = [&](Framebuffer& fb, RenderTarget& target, uint32_t usage, uint8_t format,
                               bool formatChanged) {
                bool copied = false;
                // After a format change the old contents are dropped: the modified area is
                // forgotten, and the target is cleared and reloaded from RDRAM in the new format.
                if (formatChanged) {
                    fb.clearModified();
                } else if (fb.isLastWriteDifferent(usage)) {
                    const uint32_t otherUsage =
                        usage == RenderTarget::UsageColor ? RenderTarget::UsageDepth : RenderTarget::UsageColor;
                    RenderTarget& source = renderTargetManager.get({fb.addressStart, fb.width, fb.siz, otherUsage});
                    if (!source.isEmpty() && !fb.modifiedRect.isEmpty()) {
                        const FixedRect& area = fb.modifiedRect;
                        target.copyFromTarget(worker, source, edge(area.left(false)), edge(area.top(false)),
                                              edge(area.width(false, true)), edge(area.height(false, true)), library);
                        copied = true;
                    }
                    fb.clearModified();
                }
                // A target with no rows loaded and nothing copied in holds no usable contents, so
                // it starts from a clear. After a GPU copy the clear is skipped, because it would
                // wipe the copied area.
                if ((!copied && fb.rowsFromRDRAM == 0) || formatChanged) {
                    if (usage == RenderTarget::UsageColor) {
                        target.clearColorTarget(worker);
                    } else {
                        target.clearDepthTarget(worker);
                    }
                    fb.rowsFromRDRAM = 0;
                }
                // Loads just the rows that RDRAM has not yet supplied. With a height of 240, 200
                // rows loaded and 640 bytes a row, reading starts 128000 bytes in and covers 25600
                // bytes.
                if (fb.rowsFromRDRAM < fb.height) {
                    const uint32_t rowBytes = fb.imageRowBytes(fb.width);
                    const uint64_t start = fb.addressStart + uint64_t(fb.rowsFromRDRAM) * rowBytes;
                    const uint64_t wanted = uint64_t(fb.height - fb.rowsFromRDRAM) * rowBytes;
                    // Rows past the end of guest memory are not read.
                    const uint64_t inside = start < rdramSize ? std::min(wanted, rdramSize - start) : 0;
                    if (inside > 0) {
                        workload.rdramCopies.add(i, uint32_t(start), rdram + start, uint32_t(inside));
                        FramebufferChange* change = fb.createChangeFromRDRAMCopy(
                            worker, workload.rdramCopies, framebufferChangePool, usage, format, i, fb.rowsFromRDRAM,
                            fb.height - fb.rowsFromRDRAM, library);
                        if (change != nullptr) {
                            target.copyFromChanges(worker, *change, fb.width, fb.height - fb.rowsFromRDRAM,
                                                   fb.rowsFromRDRAM, library);
                        }
                    }
                    // Marked as loaded even when some rows lay outside guest memory or no change
                    // was created, so they are not tried again for the next pair.
                    fb.rowsFromRDRAM = fb.height;
                }
                return copied;
            };
            refresh(*p.color, *p.colorTarget, RenderTarget::UsageColor, pair.colorFmt, pair.colorFormatChanged);
            bool depthCopied = false;
            if (p.depth != nullptr) {
                depthCopied = refresh(*p.depth, *p.depthTarget, RenderTarget::UsageDepth, Framebuffer::DepthFormat,
                                      pair.depthFormatChanged);
            }
            if (p.entry != nullptr) {
                renderer->recordFramebuffer(worker, s.passIndex);
            }
            s.passIndex += 1;

            p.color->modifiedRect.merge(pair.drawRect);
            p.color->lastWriteType = RenderTarget::UsageColor;
            // Depth counts as written when the pair writes it, but also after a copy or a format
            // change, because refresh has then cleared the old record while the depth target holds
            // the current contents. A pair that only tests depth leaves the record as it was.
            if (p.depth != nullptr && p.depthUsedWidth > 0 &&
                (depthCopied || pair.depthFormatChanged || pair.depthWrite)) {
                p.depth->modifiedRect.merge(pair.depthRect);
                p.depth->lastWriteType = RenderTarget::UsageDepth;
            }
            if (library != nullptr) {
                p.color->recordReadback(worker, p.colorTarget, p.colorUsedWidth, p.colorRowStart, p.colorRowEnd,
                                        pair.colorFmt, readbackCounter++, library);
                if (p.depth != nullptr && p.depthUsedWidth > 0) {
                    p.depth->recordReadback(worker, p.depthTarget, p.depthUsedWidth, p.depthRowStart, p.depthRowEnd,
                                            Framebuffer::DepthFormat, readbackCounter++, library);
                }
            }
        }
        framebufferManager.performOperations(worker, framebufferChangePool, &workload.rdramCopies, library,
                                             context.textureCache, pair.endOperations, renderTargetManager, i,
                                             workload.frameCounter);
    }

    worker->commandList->end();
    // The uploads fill buffers that the recorded commands read, so they must finish before the
    // list is executed. The wait after it is needed because the write-back reads the results on
    // the CPU.
    renderer->waitForUploads();
    worker->execute();
    worker->wait();

    for (uint32_t i = first; i < end; i++) {
        const PreparedPair& p = s.pairs[i];
        if (!p.prepared || library == nullptr) {
            continue;
        }
        // A framebuffer may start inside guest memory and run past its end. The copy is told how
        // many bytes are left, and one starting beyond the end is skipped, which also keeps the
        // subtraction from wrapping.
        auto writeBack = [&](Framebuffer& fb, uint32_t width, uint32_t rowStart, uint32_t rowEnd) {
            if (fb.addressStart >= rdramSize) {
                return;
            }
            const uint64_t available = rdramSize - fb.addressStart;
            fb.copyReadbackToRDRAM(rdram + fb.addressStart, available, width, rowStart,
                                   std::min(fb.height, rowEnd));
        };
        writeBack(*p.color, p.colorUsedWidth, p.colorRowStart, p.colorRowEnd);
        if (p.depth != nullptr && p.depthUsedWidth > 0) {
            writeBack(*p.depth, p.depthUsedWidth, p.depthRowStart, p.depthRowEnd);
        }
    }
    s.firstUnprocessedPair = end;
}

}  // namespace Vidra
