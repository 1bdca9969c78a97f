// The render side of framebuffer operations: changes drawn into targets, tile
// copies of target rectangles and their reinterpretation into other formats.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/core/render_worker.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

using Layout = RenderTextureLayout;

// Rounds to the nearest pixel, halves away from zero, then clamps between low and MaxSide. Sizes
// pass a low of 1, so that a sliver of 0.3 still yields a one-pixel texture; origins pass 0.
uint32_t clampScaled(float value, uint32_t low) {
    return uint32_t(std::clamp<long>(std::lroundf(value), long(low), long(RenderTarget::MaxSide)));
}

// The flags cover both ways a copy is filled: performTileCopy draws into it as a render target,
// while performReinterpretTile has a compute shader write it as storage.
std::unique_ptr<RenderTexture> makeCopyTexture(RenderWorker* worker, uint32_t width, uint32_t height,
                                               bool highPrecisionColor) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.format = RenderTarget::colorBufferFormat(highPrecisionColor);
    desc.flags = RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    return worker->device->createTexture(desc);
}

void barrierAll(RenderCommandList* list, RenderBarrierStages stages, std::vector<RenderTextureBarrier>& barriers) {
    if (!barriers.empty()) {
        list->barriers(stages, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
}

}  // namespace

// Copies a pooled change into whichever target the GPU last wrote for this address. A framebuffer
// or change that cannot be found turns the operation into a no-op.
void FramebufferManager::performWriteChanges(RenderWorker* worker, FramebufferChangePool& pool,
                                             const FramebufferOperation& op, RenderTargetManager& targets,
                                             ShaderLibrary* shaderLibrary) {
    Framebuffer* fb = find(op.writeChanges.address);
    // Never drawn by the GPU: the pixels are in RDRAM already.
    if (fb == nullptr || fb->lastWriteType == 0) {
        return;
    }
    FramebufferChange* change = pool.find(op.writeChanges.changeId);
    if (change == nullptr) {
        return;
    }
    RenderTarget& target = targets.get({fb->addressStart, fb->width, fb->siz, fb->lastWriteType});
    if (!target.isEmpty()) {
        target.copyFromChanges(worker, *change, fb->width, fb->height, 0, shaderLibrary);
    }
}

// Works out the tile's rectangle in output pixels, makes sure a copy texture of at least that size
// exists and grows the source target to the framebuffer's scaled size. The results stay in
// tileCopies under the tile copy id, where performTileCopy and prepareReinterpretTile pick them
// up.
void FramebufferManager::prepareTileCopy(RenderWorker* worker, const FramebufferOperation& op, float2 scale,
                                         RenderTargetManager& targets,
                                         std::unordered_set<RenderTarget*>& resizedTargets) {
    const FramebufferOperation::CreateTileCopy& create = op.createTileCopy;
    TileCopy& tc = tileCopies[create.tileCopyId];
    Framebuffer* fb = find(create.address);
    if (fb == nullptr) {
        tc.skip = true;
        return;
    }
    const FramebufferTileRegion& region = create.region;
    // Size and origin are rounded separately. At a scale of 2.25, a region from 10 to 30 has a
    // width of 45 and a left edge of 22.5, which becomes 23.
    tc.width = clampScaled((float(region.right) - float(region.left)) * scale.x, 1);
    tc.height = clampScaled((float(region.bottom) - float(region.top)) * scale.y, 1);
    tc.left = clampScaled(float(region.left) * scale.x, 0);
    tc.top = clampScaled(float(region.top) * scale.y, 0);
    tc.offset = {tc.left, tc.top};
    tc.address = create.address;
    tc.id = create.tileCopyId;
    // The copy is at output resolution along both axes, so the tile's upper-left t scales as its s does.
    tc.ulScaleS = 1;
    tc.ulScaleT = 1;
    tc.resolutionScale = scale;
    tc.texelShift = {0, 0};
    tc.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
    tc.ditherPattern = region.ditherPattern;
    // The entry outlives one batch, so flags left from an earlier resize are lowered before grow
    // may set them again; otherwise performTileCopy would clear a target that still holds its
    // pixels.
    tc.colorTargetResized = false;
    tc.depthTargetResized = false;
    tc.skip = false;
    // A texture that is large enough is kept, which makes textureWidth and textureHeight the
    // allocated size, and width and height the part in use. The framebuffer goes first because it
    // refers to the texture.
    if (tc.textureWidth < tc.width || tc.textureHeight < tc.height) {
        tc.framebuffer.reset();
        tc.texture.reset();
    }
    if (tc.texture == nullptr) {
        tc.textureWidth = roundUp32(tc.width);
        tc.textureHeight = roundUp32(tc.height);
        tc.texture = makeCopyTexture(worker, tc.textureWidth, tc.textureHeight, targets.highPrecisionColor);
        const RenderTexture* attachment = tc.texture.get();
        RenderFramebufferDesc desc;
        desc.colorAttachments = &attachment;
        desc.colorAttachmentsCount = 1;
        tc.framebuffer = tc.texture != nullptr ? worker->device->createFramebuffer(desc) : nullptr;
    }
    uint32_t scaledWidth, scaledHeight;
    int32_t misalign;
    RenderTarget::computeScaledSize(fb->width, fb->height, scale, scaledWidth, scaledHeight, misalign);
    // Only a target whose resize returns true takes the new scale. It is then reported to the
    // caller through resizedTargets and to performTileCopy through the flag, which makes it clear
    // and reload the target.
    auto grow = [&](uint32_t usage, bool& resizedFlag) {
        RenderTarget& target = targets.get({fb->addressStart, fb->width, fb->siz, usage});
        if (target.resize(worker, scaledWidth, scaledHeight)) {
            target.resolutionScale.x = scale.x;
            target.resolutionScale.y = scale.y;
            resizedTargets.insert(&target);
            resizedFlag = true;
        }
    };
    // The colour target is grown even if the framebuffer last held depth, because performTileCopy
    // draws from the colour target and first brings the depth pixels over into it.
    grow(RenderTarget::UsageColor, tc.colorTargetResized);
    if (fb->usedAsDepth) {
        grow(RenderTarget::UsageDepth, tc.depthTargetResized);
    }
}

// Brings the colour target up to date and queues a draw from it into the copy texture. The order
// matters: a grown target is cleared and reloaded, newer depth pixels are copied over it, and only
// then is it resolved, so that the resolved texture contains both. The draw itself is recorded
// later by performOperations.
void FramebufferManager::performTileCopy(RenderWorker* worker, const FramebufferOperation& op, RDRAMCopyStore* store,
                                         RenderTargetManager& targets, uint32_t copyId,
                                         ShaderLibrary* shaderLibrary) {
    auto found = tileCopies.find(op.createTileCopy.tileCopyId);
    if (found == tileCopies.end() || found->second.skip) {
        return;
    }
    TileCopy& tc = found->second;
    Framebuffer* fb = find(op.createTileCopy.address);
    if (fb == nullptr || tc.texture == nullptr) {
        return;
    }
    RenderTarget& target = targets.get({fb->addressStart, fb->width, fb->siz, RenderTarget::UsageColor});
    // A freshly grown target starts from the RDRAM image.
    auto loadFromRDRAM = [&](RenderTarget& grown, uint32_t type) {
        // Without a store, as when called through prepareAndPerformOperations, the grown target
        // keeps just its cleared contents.
        if (store == nullptr) {
            return;
        }
        FramebufferChange* change = fb->createChangeFromRDRAMCopy(worker, *store, changePool, type, fb->fmt, copyId, 0,
                                                                  fb->height, shaderLibrary);
        if (change != nullptr) {
            grown.copyFromChanges(worker, *change, fb->width, fb->height, 0, shaderLibrary);
        }
    };
    if (tc.colorTargetResized) {
        target.clearColorTarget(worker);
        loadFromRDRAM(target, RenderTarget::UsageColor);
    }
    if (fb->lastWriteType == RenderTarget::UsageDepth) {
        RenderTarget& depth = targets.get({fb->addressStart, fb->width, fb->siz, RenderTarget::UsageDepth});
        if (tc.depthTargetResized) {
            depth.clearDepthTarget(worker);
            loadFromRDRAM(depth, RenderTarget::UsageDepth);
        }
        // The modified rectangle is kept in output pixels already.
        const FixedRect& rect = fb->modifiedRect;
        if (!rect.isNull() && !depth.isEmpty()) {
            // Clamping the origin before taking the size trims what lies off the upper-left: a
            // rectangle from -4 to 100 becomes x 0 and w 100, not w 104.
            const int32_t x = std::max(rect.left(false), 0), y = std::max(rect.top(false), 0);
            const int32_t w = rect.right(true) - x, h = rect.bottom(true) - y;
            if (w > 0 && h > 0) {
                target.copyFromTarget(worker, depth, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h),
                                      shaderLibrary);
            }
        }
        // The rectangle is dropped even when nothing was copied; after a transfer this keeps the
        // next tile copy from repeating it.
        fb->clearModified();
    }
    if (target.isEmpty()) {
        return;
    }
    target.resolveTarget(worker, shaderLibrary);
    if (std::find(copySources.begin(), copySources.end(), &target) == copySources.end()) {
        copySources.push_back(&target);
    }
    // The set is written once, on creation, and shared by the tiles cut from this target. Whatever
    // replaces the resolved texture must also drop this set, or it would go on naming the old one.
    if (target.tileCopyDescriptorSet == nullptr) {
        target.tileCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        target.tileCopyDescriptorSet->get()->setTexture(target.tileCopyDescriptorSet->gInput,
                                                        target.getResolvedTexture(), Layout::SHADER_READ,
                                                        target.getResolvedTextureView());
    }
    // The queue holds raw pointers, so the target, the copy texture and the set must stay alive
    // and in place until performOperations has recorded the draw.
    QueuedDraw draw;
    draw.source = target.getResolvedTexture();
    draw.destination = tc.texture.get();
    draw.framebuffer = tc.framebuffer.get();
    draw.descriptorSet = target.tileCopyDescriptorSet->get();
    draw.constants[0] = float(tc.left);
    draw.constants[1] = float(tc.top);
    // The size is cut to what the target covers, in float so that a negative result does not wrap.
    // For a target 640 wide, left 600 and width 100 give 40; left 700 gives -60 and the draw is
    // dropped.
    draw.constants[2] = float(std::min(target.width, tc.left + tc.width)) - float(tc.left);
    draw.constants[3] = float(std::min(target.height, tc.top + tc.height)) - float(tc.top);
    // A rectangle wholly outside the target leaves nothing to draw.
    if (draw.constants[2] > 0.0f && draw.constants[3] > 0.0f && draw.framebuffer != nullptr) {
        queuedDraws.push_back(draw);
    }
}

// Derives the destination's size from the source tile: the height carries over and the width
// changes by a factor of two for each step between the siz codes, so that a row keeps its number
// of bits. The source tile has to be prepared first, as its stored size is read here.
void FramebufferManager::prepareReinterpretTile(RenderWorker* worker, const FramebufferOperation& op,
                                                bool highPrecisionColor) {
    const FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
    TileCopy& src = tileCopies[r.srcTileCopyId];
    if (src.texture == nullptr) {
        src.skip = true;
        return;
    }
    // Held in 64 bits for the left shift below: with the shift limited to 16, even a full 32-bit
    // width cannot overflow.
    uint64_t w = src.width;
    const uint32_t h = std::clamp<uint32_t>(src.height, 1, RenderTarget::MaxSide);
    const int32_t d = std::clamp(int32_t(r.dstSiz) - int32_t(r.srcSiz), -16, 16);
    float sampleScale = 1.0f;
    // Wider destination texels mean fewer of them per row. Going from siz 1 to siz 2, a width of
    // 640 becomes 320 and sampleScale becomes 2, the source texels that one destination texel
    // spans; the reverse gives 1280 and 0.5.
    if (d > 0) {
        w >>= d;
        sampleScale = float(1u << d);
    } else if (d < 0) {
        w <<= -d;
        sampleScale = 1.0f / float(1u << -d);
    }
    const uint32_t width = uint32_t(std::clamp<uint64_t>(w, 1, RenderTarget::MaxSide));
    TileCopy& dst = tileCopies[r.dstTileCopyId];
    dst.id = r.dstTileCopyId;
    dst.ulScaleS = r.ulScaleS;
    dst.ulScaleT = r.ulScaleT;
    dst.resolutionScale = src.resolutionScale;
    dst.texelShift = r.texelShift;
    dst.texelMask = r.texelMask;
    dst.width = width;
    dst.height = h;
    dst.sampleScale = sampleScale;
    dst.offset = src.offset;
    dst.ditherPattern = src.ditherPattern;
    src.skip = false;
    if (dst.textureWidth < width || dst.textureHeight < h) {
        dst.framebuffer.reset();
        dst.texture.reset();
    }
    if (dst.texture == nullptr) {
        dst.textureWidth = roundUp32(width);
        dst.textureHeight = roundUp32(h);
        dst.texture = makeCopyTexture(worker, dst.textureWidth, dst.textureHeight, highPrecisionColor);
    }
}

// Fills in the constants and the descriptor set of one compute dispatch and queues it;
// performOperations records it after the draws that may produce its source. The tiles are looked
// up with find, so an operation that was never prepared ends here without creating entries.
void FramebufferManager::performReinterpretTile(RenderWorker* worker, const FramebufferOperation& op,
                                                TextureCache* textureCache, uint64_t textureFrame,
                                                bool highPrecisionColor) {
    const FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
    auto src = tileCopies.find(r.srcTileCopyId);
    auto dst = tileCopies.find(r.dstTileCopyId);
    if (src == tileCopies.end() || src->second.skip || src->second.texture == nullptr || dst == tileCopies.end() ||
        dst->second.texture == nullptr) {
        return;
    }
    const TileCopy& destination = dst->second;
    QueuedDispatch dispatch;
    FbReinterpretCB& cb = dispatch.constants;
    cb.resolutionX = destination.width;
    cb.resolutionY = destination.height;
    cb.sampleScale = destination.sampleScale;
    cb.srcSiz = r.srcSiz;
    cb.srcFmt = r.srcFmt;
    cb.dstSiz = r.dstSiz;
    cb.dstFmt = r.dstFmt;
    // Zero is reserved for no palette, so the type moves up by one: tlutType 0 is sent as 1.
    cb.tlutFormat = r.tlutHash != 0 ? r.tlutType + 1 : 0;
    cb.ditherPattern = destination.ditherPattern;
    cb.ditherRandomSeed = uint32_t(r.dstTileCopyId) + uint32_t(writeTimestamp);
    cb.ditherOffsetX = destination.offset.x;
    cb.ditherOffsetY = destination.offset.y;
    cb.usesHDR = highPrecisionColor ? 1 : 0;
    cb.tlutStart = r.tlutStart;
    cb.resolutionScaleX = destination.resolutionScale.x;

    // Each dispatch takes a set of its own: the sets are all written before the first dispatch is
    // recorded, so a shared one would show every dispatch the last tile's textures.
    if (reinterpretDescriptorSets.size() <= reinterpretDescriptorSetsUsed) {
        reinterpretDescriptorSets.resize(reinterpretDescriptorSetsUsed + 1);
    }
    std::unique_ptr<FramebufferReinterpretDescriptorSet>& set = reinterpretDescriptorSets[reinterpretDescriptorSetsUsed++];
    if (set == nullptr) {
        set = std::make_unique<FramebufferReinterpretDescriptorSet>(worker->device);
    }
    // The barriers in performOperations have to deliver the layouts named here: SHADER_READ for
    // the source after the draws, GENERAL for the output just before the dispatches.
    set->get()->setTexture(set->gInputColor, src->second.texture.get(), Layout::SHADER_READ, nullptr);
    set->get()->setTexture(set->gOutput, destination.texture.get(), Layout::GENERAL, nullptr);

    const RenderTexture* palette = nullptr;
    if (r.tlutHash != 0 && textureCache != nullptr) {
        std::lock_guard<std::mutex> lock(textureCache->tableMutex);
        TextureTable& table = textureCache->textureTable;
        uint32_t slot = 0;
        float2 scale;
        float3 dimensions;
        bool hasReplacement = false, hasMipmaps = false, shiftHalf = false;
        if (table.touch(r.tlutHash, textureFrame, &slot, &scale, &dimensions, &hasReplacement, &hasMipmaps,
                        &shiftHalf) &&
            slot < table.textures.size() && table.textures[slot] != nullptr) {
            // Palettes are uploaded undecoded: the entry holds TMEM's bytes only.
            palette = table.textures[slot]->tmem.get();
        }
    }
    // A palette the cache does not hold would leave the binding unwritten on a
    // new set: the dummy palette stands in.
    if (palette == nullptr) {
        // Made on first need and kept. Its barrier is recorded at once, ahead of the queued
        // dispatches, and is not repeated because the texture is only read afterwards.
        if (dummyPaletteTexture == nullptr) {
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            desc.width = 4;
            desc.height = 1;
            desc.format = RenderFormat::R8_UINT;
            dummyPaletteTexture = worker->device->createTexture(desc);
            const RenderTextureBarrier toRead(dummyPaletteTexture.get(), Layout::SHADER_READ);
            worker->commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        }
        palette = dummyPaletteTexture.get();
    }
    set->get()->setTexture(set->gInputTLUT, palette, Layout::SHADER_READ, nullptr);
    dispatch.source = src->second.texture.get();
    dispatch.destination = destination.texture.get();
    dispatch.descriptorSet = set->get();
    queuedDispatches.push_back(dispatch);
}

// Runs in list order, since a reinterpretation takes its size from a source tile that an earlier
// entry may have just prepared. WriteChanges needs nothing allocated and is passed over.
void FramebufferManager::prepareOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                           float2 resolutionScale, RenderTargetManager& targets,
                                           std::unordered_set<RenderTarget*>& resizedTargets) {
    for (const FramebufferOperation& op : operations) {
        if (op.type == FramebufferOperationType::CreateTileCopy) {
            prepareTileCopy(worker, op, resolutionScale, targets, resizedTargets);
        } else if (op.type == FramebufferOperationType::ReinterpretTile) {
            prepareReinterpretTile(worker, op, targets.highPrecisionColor);
        }
    }
}

// Works in two stages. The first loop walks the operations and fills the queues; then all draws
// are recorded, followed by all dispatches, each group between two batches of barriers. The draws
// go first because the dispatches may read the copies they produce.
void FramebufferManager::performOperations(RenderWorker* worker, FramebufferChangePool& pool, RDRAMCopyStore* store,
                                           ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                                           const std::vector<FramebufferOperation>& operations,
                                           RenderTargetManager& targets, uint32_t copyId, uint64_t textureFrame) {
    queuedDraws.clear();
    copySources.clear();
    queuedDispatches.clear();
    if (shaderLibrary == nullptr) {
        return;
    }
    for (const FramebufferOperation& op : operations) {
        switch (op.type) {
        case FramebufferOperationType::WriteChanges:
            performWriteChanges(worker, pool, op, targets, shaderLibrary);
            break;
        case FramebufferOperationType::CreateTileCopy:
            performTileCopy(worker, op, store, targets, copyId, shaderLibrary);
            break;
        case FramebufferOperationType::ReinterpretTile:
            performReinterpretTile(worker, op, textureCache, textureFrame, targets.highPrecisionColor);
            break;
        default: break;
        }
    }
    RenderCommandList* list = worker->commandList.get();
    std::vector<RenderTextureBarrier>& barriers = queuedBarriers;
    barriers.clear();
    if (!queuedDraws.empty()) {
        for (const QueuedDraw& draw : queuedDraws) {
            barriers.emplace_back(draw.destination, Layout::COLOR_WRITE);
        }
        for (RenderTarget* source : copySources) {
            barriers.emplace_back(source->getResolvedTexture(), Layout::SHADER_READ);
        }
        barrierAll(list, RenderBarrierStage::GRAPHICS, barriers);
        list->setPipeline(shaderLibrary->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(shaderLibrary->textureCopy.pipelineLayout.get());
        // No vertex buffer is bound: the three vertices drawn below carry no data, so the shader
        // has to derive the triangle from the vertex index alone.
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        const RenderDescriptorSet* boundSet = nullptr;
        for (const QueuedDraw& draw : queuedDraws) {
            list->setFramebuffer(draw.framebuffer);
            const float w = draw.constants[2], h = draw.constants[3];
            // The copy lands at the texture's upper-left corner; where it is read from in the
            // target is told by the first two constants.
            const RenderViewport viewport{0.0f, 0.0f, w, h, 0.0f, 1.0f};
            const RenderRect scissor{0, 0, int32_t(std::lroundf(w)), int32_t(std::lroundf(h))};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            if (draw.descriptorSet != boundSet) {
                list->setGraphicsDescriptorSet(draw.descriptorSet, 0);
                boundSet = draw.descriptorSet;
            }
            list->setGraphicsPushConstants(0, draw.constants);
            list->drawInstanced(3, 1, 0, 0);
        }
        barriers.clear();
        for (const QueuedDraw& draw : queuedDraws) {
            barriers.emplace_back(draw.destination, Layout::SHADER_READ);
        }
        barrierAll(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, barriers);
    }
    if (!queuedDispatches.empty()) {
        barriers.clear();
        for (const QueuedDispatch& dispatch : queuedDispatches) {
            barriers.emplace_back(dispatch.destination, Layout::GENERAL);
        }
        barrierAll(list, RenderBarrierStage::COMPUTE, barriers);
        list->setPipeline(shaderLibrary->reinterpret.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->reinterpret.pipelineLayout.get());
        // No barrier separates the dispatches, so within one batch a reinterpretation must not
        // read the output of another.
        for (const QueuedDispatch& dispatch : queuedDispatches) {
            list->setComputeDescriptorSet(dispatch.descriptorSet, 0);
            list->setComputePushConstants(0, &dispatch.constants);
            // Rounded up to whole groups of 8 by 8, so that a partial group at the edge still
            // runs: a width of 321 takes 41 groups.
            list->dispatch((dispatch.constants.resolutionX + 7) / 8, (dispatch.constants.resolutionY + 7) / 8, 1);
        }
        barriers.clear();
        for (const QueuedDispatch& dispatch : queuedDispatches) {
            barriers.emplace_back(dispatch.destination, Layout::SHADER_READ);
        }
        barrierAll(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, barriers);
    }
}

// Does both stages in one call for use without an RDRAM copy store: grown targets are cleared but
// not reloaded, and the list of resized targets is discarded. The descriptor sets are reset first
// because performReinterpretTile only moves its counter forward.
void FramebufferManager::prepareAndPerformOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                                     ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                                                     const std::vector<FramebufferOperation>& operations,
                                                     RenderTargetManager& targets, float2 resolutionScale,
                                                     uint64_t textureFrame) {
    resetReinterpretDescriptorSets();
    std::unordered_set<RenderTarget*> resized;
    prepareOperations(worker, operations, resolutionScale, targets, resized);
    performOperations(worker, pool, nullptr, shaderLibrary, textureCache, operations, targets, 0, textureFrame);
}

}  // namespace Vidra
