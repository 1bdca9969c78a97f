// The framebuffer renderer's texture slots: the copy of the texture cache's
// slot table, the GPU tiles' texture references, and the texture-array, TMEM,
// common and index descriptor sets it binds once per workload.

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/frame/workload.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// GPU tile flag bits.
constexpr uint32_t TileFlagHasReplacement = 1u << 1;
constexpr uint32_t TileFlagRawTMEM = 1u << 3;
constexpr uint32_t TileFlagHasMipmaps = 1u << 4;
constexpr uint32_t TileFlagShiftHalf = 1u << 5;
// Bits 0-5 that a TMEM texture's reference rewrites; the rest stay as the State wrote them.
constexpr uint32_t TMEMTileFlagMask = 0x3F;
// A tile copy rewrites the low five bits.
constexpr uint32_t TileCopyFlagMask = 0x1F;
constexpr uint32_t TileCopyFlags = 7;

// Bindings of the raster shaders' common set.
constexpr uint32_t FrameParamsBinding = 1;
constexpr uint32_t RDPParamsBinding = 2;
constexpr uint32_t RDPTilesBinding = 3;
constexpr uint32_t GPUTilesBinding = 4;
constexpr uint32_t RenderIndicesBinding = 5;
constexpr uint32_t DynamicRenderParamsBinding = 6;
constexpr uint64_t FrameParamsSize = 12;
// A tile that names no texture (not valid, or a tile copy not made).
constexpr uint32_t NoTextureSlot = UINT32_MAX;
// Bytes of TMEM a slot's raw image holds.
constexpr uint32_t TMEMBytes = 4096;
// The buffer that stands for a list a workload does not have: one record of
// the largest kind.
constexpr uint64_t EmptyListBytes = 128;

const RenderBuffer* gpuBufferOf(const BufferPair* drawBuffers, uint32_t index) {
    return drawBuffers != nullptr ? drawBuffers[index].gpuBuffer.get() : nullptr;
}

void bindStructured(RenderDescriptorSet* set, uint32_t descriptor, const RenderBuffer* buffer, uint32_t stride,
                    uint64_t size = 0, const RenderBuffer* fallback = nullptr) {
    if (buffer == nullptr) {
        buffer = fallback;
    }
    if (buffer == nullptr) {
        return;
    }
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(descriptor, buffer, size, &view, nullptr);
}

// Entries of the texture array on this device without descriptor indexing;
// 0 when the array follows the slot count.
uint32_t fixedTextureArrayLength(RenderDevice* device) {
    const uint32_t bound = device->getCapabilities().boundedTextureArraySize;
    return std::min(bound, RasterTextureArrayDescriptorSet::DeclaredCount);
}

}  // namespace

void FramebufferRenderer::updateTextureCache(TextureCache* textureCache) {
    std::lock_guard<std::mutex> lock(textureCache->tableMutex);
    const TextureTable& table = textureCache->textureTable;
    slotVersions = table.versions;
    slotTextures = table.textures;
    slotReplacements = table.replacements;
    // The version list is the table's slot count; the others follow it, but a
    // short one must not leave the copies unequal.
    slotTextures.resize(slotVersions.size(), nullptr);
    slotReplacements.resize(slotVersions.size(), nullptr);
    freeSlots = table.freeSlots;
    textureCount = uint32_t(slotVersions.size());
    textureGeneration = table.generation;
    replacementsEnabled = table.replacementsEnabled;
    tileCopyBindings.clear();
    pendingTextureBarriers.clear();
    fixedPageCount = 0;
    fixedEntryOfSlot.clear();
}

RasterTextureArrayDescriptorSet* FramebufferRenderer::pageTextureSet(uint32_t page) const {
    return page != 0 && page - 1 < extraTexturePages.size() ? extraTexturePages[page - 1].textures.get()
                                                            : textureSet.get();
}

RasterTextureArrayDescriptorSet* FramebufferRenderer::pageTMEMSet(uint32_t page) const {
    return page != 0 && page - 1 < extraTexturePages.size() ? extraTexturePages[page - 1].tmem.get() : tmemSet.get();
}

void FramebufferRenderer::assignFixedTextureEntries(uint32_t count, GPUTile* gpuTiles, uint32_t fixedLength) {
    const uint32_t usable = fixedLength - 1;
    auto openPage = [&]() {
        if (fixedPageSlots.size() <= fixedPageCount) {
            fixedPageSlots.emplace_back();
        }
        fixedPageSlots[fixedPageCount++].clear();
        fixedEntryOfSlot.clear();
    };
    if (fixedPageCount == 0) {
        openPage();
    }
    tilePage.assign(count, 0);
    for (uint32_t i = 0; i < count;) {
        const uint32_t n = std::max<uint32_t>(tileGroupLength[i], 1);
        // The draw's textures the page does not hold yet, each counted once.
        uint32_t fresh = 0;
        for (uint32_t k = i; k < i + n; k++) {
            const uint32_t slot = tileSlots[k];
            if (slot == NoTextureSlot || fixedEntryOfSlot.count(slot) != 0) {
                continue;
            }
            fresh += std::find(tileSlots.begin() + i, tileSlots.begin() + k, slot) == tileSlots.begin() + k ? 1 : 0;
        }
        if (fresh > 0 && !fixedPageSlots[fixedPageCount - 1].empty() &&
            fixedPageSlots[fixedPageCount - 1].size() + fresh > usable) {
            openPage();
        }
        std::vector<uint32_t>& slots = fixedPageSlots[fixedPageCount - 1];
        for (uint32_t k = i; k < i + n; k++) {
            tilePage[k] = fixedPageCount - 1;
            const uint32_t slot = tileSlots[k];
            if (slot == NoTextureSlot) {
                continue;
            }
            uint32_t entry;
            const auto found = fixedEntryOfSlot.find(slot);
            if (found != fixedEntryOfSlot.end()) {
                entry = found->second;
            } else if (slots.size() < usable) {
                entry = uint32_t(slots.size());
                slots.push_back(slot);
                fixedEntryOfSlot.emplace(slot, entry);
            } else {
                // One draw names more textures than a whole page holds.
                entry = usable;
                fixedArrayOverflowed = true;
            }
            gpuTiles[k].textureIndex = entry;
        }
        i += n;
    }
}

void FramebufferRenderer::resolveTextureReferences(const DrawCallTile* drawTiles, uint32_t count, GPUTile* gpuTiles,
                                                   FramebufferManager* framebufferManager,
                                                   TextureCache* textureCache, uint64_t frame,
                                                   uint32_t firstTile) {
    const uint32_t fixedLength = device != nullptr ? fixedTextureArrayLength(device) : 0;
    if (fixedLength > 0) {
        tileSlots.assign(count, NoTextureSlot);
    }
    // On a fixed array the entries are given once every tile's slot is known.
    auto entryOf = [&](uint32_t tile, uint32_t slot) {
        if (fixedLength == 0) {
            return slot;
        }
        tileSlots[tile] = slot;
        return 0u;
    };
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = drawTiles[i];
        if (!tile.valid) {
            continue;
        }
        GPUTile& g = gpuTiles[i];
        if (tile.tileCopyUsable) {
            if (framebufferManager == nullptr) {
                continue;
            }
            auto found = framebufferManager->tileCopies.find(tile.textureHash);
            if (found == framebufferManager->tileCopies.end()) {
                continue;
            }
            const TileCopy& copy = found->second;
            // A zero-sized tile would divide by zero; it samples the copy unscaled.
            const float e = tile.copyWidth != 0 ? float(copy.width) / float(tile.copyWidth) : 1.0f;
            const float f = tile.copyHeight != 0 ? float(copy.height) / float(tile.copyHeight) : 1.0f;
            g.tcScale = {e, f};
            g.ulScale = {copy.ulScaleS ? e : 1.0f, copy.ulScaleT ? f : 1.0f};
            g.texelShift = copy.texelShift;
            g.texelMask = copy.texelMask;
            uint32_t slot;
            if (!freeSlots.empty()) {
                slot = freeSlots.back();
                freeSlots.pop_back();
            } else {
                slot = textureCount++;
            }
            tileCopyBindings.push_back({copy.texture.get(), slot, nullptr});
            pendingTextureBarriers.emplace_back(copy.texture.get(), RenderTextureLayout::SHADER_READ);
            g.textureIndex = entryOf(i, slot);
            g.textureDimensions = {float(copy.textureWidth), float(copy.textureHeight), 1.0f};
            // The draw tile has no filtering choice of its own: the copy is
            // sampled as an unfiltered tile.
            const uint32_t filtered = 0;
            g.flags = (g.flags & ~TileCopyFlagMask) | (TileCopyFlags ^ filtered);
            continue;
        }

        uint32_t slot = 0;
        bool hasReplacement = false;
        bool hasMipmaps = false;
        bool shiftHalf = false;
        if (textureCache != nullptr) {
            textureCache->touchTexture(tile.textureHash, frame, &slot, &g.tcScale, &g.textureDimensions,
                                       &hasReplacement, &hasMipmaps, &shiftHalf);
        } else {
            g.tcScale = {1.0f, 1.0f};  // as for a hash the cache does not hold
        }
        g.ulScale = g.tcScale;
        g.texelShift = {0, 0};
        g.texelMask = {0xFFFFFFFF, 0xFFFFFFFF};
        g.textureIndex = entryOf(i, slot);
        uint32_t flags = 0;
        if (hasReplacement) {
            flags |= TileFlagHasReplacement;
        } else if (tile.beyondTMEM) {
            flags |= TileFlagRawTMEM;
        }
        if (hasMipmaps) {
            flags |= TileFlagHasMipmaps;
        }
        if (shiftHalf) {
            flags |= TileFlagShiftHalf;
        }
        g.flags = (g.flags & ~TMEMTileFlagMask) | flags;
    }
    if (fixedLength == 0) {
        return;
    }

    // The records say which tiles are one draw's: those take one page.
    const auto localTile = [&](const RenderIndices& r, uint32_t* local) {
        if (r.rdpTileCount == 0 || r.rdpTileIndex < firstTile || r.rdpTileIndex - firstTile >= count) {
            return false;
        }
        *local = r.rdpTileIndex - firstTile;
        return true;
    };
    tileGroupLength.assign(count, 0);
    uint32_t local = 0;
    for (const RenderIndices& r : renderIndices) {
        if (localTile(r, &local)) {
            tileGroupLength[local] = std::min(r.rdpTileCount, count - local);
        }
    }
    assignFixedTextureEntries(count, gpuTiles, fixedLength);
    recordTexturePage.resize(drawRecords.size(), AnyTexturePage);
    for (size_t r = 0; r < renderIndices.size() && r < recordTexturePage.size(); r++) {
        if (localTile(renderIndices[r], &local)) {
            recordTexturePage[r] = tilePage[local];
        }
    }
}

void FramebufferRenderer::updateTextureDescriptorSet(RenderWorker* worker, const BufferPair* drawBuffers) {
    RenderDevice* device = worker->device;
    const uint32_t fixedLength = fixedTextureArrayLength(device);
    bool recreated = false;
    if (fixedLength > 0) {
        // The array's length is fixed: it is made once, and growth past it
        // cannot help.
        if (textureSet == nullptr) {
            textureSet = std::make_unique<RasterTextureArrayDescriptorSet>(fixedLength, device);
            tmemSet = std::make_unique<RasterTextureArrayDescriptorSet>(fixedLength, device);
            recreated = true;
        }
    } else if (textureSet == nullptr || textureSet->boundlessSize < textureCount + 1) {
        const uint32_t size = (3 * textureCount + 3) / 2;
        textureSet.reset();
        tmemSet.reset();
        textureSet = std::make_unique<RasterTextureArrayDescriptorSet>(size, device);
        tmemSet = std::make_unique<RasterTextureArrayDescriptorSet>(size, device);
        recreated = true;
    }
    if (recreated || boundReplacementsEnabled != replacementsEnabled) {
        boundSlotVersions.clear();
        boundGeneration = 0;
        boundReplacementsEnabled = replacementsEnabled;
    }
    RenderDescriptorSet* textures = textureSet->get();
    RenderDescriptorSet* tmem = tmemSet->get();

    // The shaders read raw TMEM through a 1D array of their own, slot for slot
    // with the texture array; a slot without a TMEM image shows this one.
    if (tmemDummy == nullptr) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_1D;
        desc.width = TMEMBytes;
        desc.height = 1;
        desc.format = RenderFormat::R8_UINT;
        tmemDummy = device->createTexture(desc);
        if (tmemDummy != nullptr) {
            tmemDummy->setName("Framebuffer Renderer TMEM Dummy");
            const RenderTextureBarrier toRead(tmemDummy.get(), RenderTextureLayout::SHADER_READ);
            worker->commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        }
    }
    if (recreated && tmem != nullptr && tmemDummy != nullptr) {
        for (uint32_t i = 0; i < tmemSet->boundlessSize; i++) {
            tmem->setTexture(tmemSet->gTMEM + i, tmemDummy.get(), RenderTextureLayout::SHADER_READ, nullptr);
        }
    }

    // Slots the array can hold: without descriptor indexing the last entry is the dummy's.
    const uint32_t usableSlots = fixedLength > 0 ? fixedLength - 1 : textureSet->boundlessSize;
    // An entry that once named a texture must go on naming a live one: a
    // freed slot's texture and a remade tile copy are destroyed while the set
    // still names them, and a draw with such an entry bound is invalid even
    // when its shader never reads it. Those entries, and every entry of a
    // fixed array, show this texture.
    if (textureArrayDummy == nullptr) {
        CachedTexture image;
        const uint8_t transparentBlack[4] = {0, 0, 0, 0};
        image.setRGBA32(device, worker->commandList.get(), transparentBlack, 1, 1, 4, &textureArrayDummyUpload);
        textureArrayDummy = std::move(image.texture);
        textureArrayDummyReady = false;
    }
    RenderTexture* dummy = textureArrayDummy.get();
    if (dummy != nullptr && !textureArrayDummyReady) {
        const RenderTextureBarrier toRead(dummy, RenderTextureLayout::SHADER_READ);
        worker->commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        textureArrayDummyReady = true;
    }
    if (recreated) {
        boundSlotTextures.clear();
    }
    if (fixedLength > 0) {
        if (recreated && dummy != nullptr) {
            for (uint32_t i = 0; i < fixedLength; i++) {
                textures->setTexture(textureSet->gTextures + i, dummy, RenderTextureLayout::SHADER_READ, nullptr);
            }
            fixedEntryShowsDummy.assign(fixedLength, true);
        }
        if (fixedArrayOverflowed && !textureArrayOverflowReported) {
            std::fprintf(stderr,
                         "The texture array holds %u textures on this device; a draw's textures past that many are "
                         "drawn blank.\n",
                         usableSlots);
            textureArrayOverflowReported = true;
        }
        fixedArrayOverflowed = false;
    }

    if (commonSet != nullptr) {
        // Every raster shader reads every list of the common set: a list this
        // workload has none of (no draw with a texture has no GPU tiles) is
        // bound to an empty buffer, so no draw finds a binding never written.
        if (emptyListBuffer == nullptr) {
            emptyListBuffer = device->createBuffer(
                {EmptyListBytes, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
        }
        const RenderBuffer* empty = emptyListBuffer.get();
        RenderDescriptorSet* common = commonSet->get();
        const uint32_t* index = commonSet->bindingIndex;
        if (frameParamsBuffers.gpuBuffer != nullptr) {
            common->setBuffer(index[FrameParamsBinding], frameParamsBuffers.gpuBuffer.get(), FrameParamsSize, nullptr,
                              nullptr);
        }
        bindStructured(common, index[RDPParamsBinding], gpuBufferOf(drawBuffers, Workload::BufferRdpParams),
                       sizeof(RDPParams), 0, empty);
        bindStructured(common, index[RDPTilesBinding], gpuBufferOf(drawBuffers, Workload::BufferRdpTiles),
                       sizeof(RDPTile), 0, empty);
        bindStructured(common, index[GPUTilesBinding], gpuBufferOf(drawBuffers, Workload::BufferGpuTiles),
                       sizeof(GPUTile), 0, empty);
        bindStructured(common, index[RenderIndicesBinding], renderIndicesBuffers.gpuBuffer.get(),
                       sizeof(RenderIndices), 0, empty);
        bindStructured(common, index[DynamicRenderParamsBinding],
                       gpuBufferOf(drawBuffers, Workload::BufferShaderDescriptions), sizeof(ShaderDescription), 0,
                       empty);
    }

    if (fixedLength > 0) {
        const uint32_t pages = std::max<uint32_t>(fixedPageCount, 1);
        // A new page's entries are all written below: none shows the dummy yet.
        while (extraTexturePages.size() + 1 < pages) {
            FixedTexturePage& page = extraTexturePages.emplace_back();
            page.textures = std::make_unique<RasterTextureArrayDescriptorSet>(fixedLength, device);
            page.tmem = std::make_unique<RasterTextureArrayDescriptorSet>(fixedLength, device);
        }
        static const std::vector<uint32_t> noSlots;
        bindFixedTextureEntries(textureSet.get(), tmemSet.get(), fixedPageCount > 0 ? fixedPageSlots[0] : noSlots,
                                fixedEntryShowsDummy, fixedLength);
        for (uint32_t page = 1; page < pages; page++) {
            FixedTexturePage& extra = extraTexturePages[page - 1];
            bindFixedTextureEntries(extra.textures.get(), extra.tmem.get(), fixedPageSlots[page],
                                    extra.entryShowsDummy, fixedLength);
        }
        return;
    }

    boundSlotVersions.resize(textureCount, 0);
    boundSlotTextures.resize(std::max<size_t>(boundSlotTextures.size(), std::min(textureCount, usableSlots)), false);
    auto showDummy = [&](uint32_t slot) {
        if (dummy != nullptr) {
            textures->setTexture(textureSet->gTextures + slot, dummy, RenderTextureLayout::SHADER_READ, nullptr);
        }
        if (tmem != nullptr && tmemDummy != nullptr) {
            tmem->setTexture(tmemSet->gTMEM + slot, tmemDummy.get(), RenderTextureLayout::SHADER_READ, nullptr);
        }
        if (slot < boundSlotTextures.size()) {
            boundSlotTextures[slot] = false;
        }
    };
    // The slots tile copies held in the last update still name those copies'
    // textures, which may be gone by now (a copy is remade when its size
    // changes, and slots past the table's are never the cache's): each goes
    // back to the dummy, and to the cache's own texture below, before a draw
    // can read it.
    const bool tileCopySlotsStale = !staleTileCopySlots.empty();
    for (uint32_t slot : staleTileCopySlots) {
        if (slot >= usableSlots) {
            continue;
        }
        if (slot < boundSlotVersions.size()) {
            boundSlotVersions[slot] = 0;
        }
        showDummy(slot);
    }
    staleTileCopySlots.clear();
    if (textureGeneration != boundGeneration || tileCopySlotsStale) {
        const uint32_t slots = std::min<uint32_t>(uint32_t(slotVersions.size()), uint32_t(boundSlotVersions.size()));
        for (uint32_t i = 0; i < slots; i++) {
            if (slotVersions[i] == boundSlotVersions[i] || i >= usableSlots) {
                continue;
            }
            const CachedTexture* cached = slotTextures[i];
            const CachedTexture* replacement = slotReplacements[i];
            const RenderTexture* texture = nullptr;
            if (cached != nullptr) {
                texture = replacementsEnabled && replacement != nullptr ? replacement->texture.get()
                                                                        : cached->texture.get();
            }
            if (texture == nullptr) {
                // A free slot, or one whose image is not made yet, shows the
                // dummy; the version stays unbound until a texture can take
                // the entry.
                if (cached == nullptr) {
                    boundSlotVersions[i] = slotVersions[i];
                }
                showDummy(i);
                continue;
            }
            boundSlotVersions[i] = slotVersions[i];
            boundSlotTextures[i] = true;
            textures->setTexture(textureSet->gTextures + i, texture, RenderTextureLayout::SHADER_READ, nullptr);
            if (tmem != nullptr) {
                const RenderTexture* tmemImage = cached->tmem != nullptr ? cached->tmem.get() : tmemDummy.get();
                if (tmemImage != nullptr) {
                    tmem->setTexture(tmemSet->gTMEM + i, tmemImage, RenderTextureLayout::SHADER_READ, nullptr);
                }
            }
        }
        boundGeneration = textureGeneration;
    }
    // Eviction frees slots without a new generation; the textures they named
    // are destroyed once no GPU work holds them.
    for (uint32_t slot : freeSlots) {
        if (slot < boundSlotTextures.size() && boundSlotTextures[slot]) {
            showDummy(slot);
        }
    }

    for (const TileCopyBinding& binding : tileCopyBindings) {
        if (binding.slot >= usableSlots) {
            continue;
        }
        textures->setTexture(textureSet->gTextures + binding.slot, binding.texture, RenderTextureLayout::SHADER_READ,
                             binding.view);
        // A tile copy has no TMEM image: the slot's old one may be gone.
        if (tmem != nullptr && tmemDummy != nullptr) {
            tmem->setTexture(tmemSet->gTMEM + binding.slot, tmemDummy.get(), RenderTextureLayout::SHADER_READ,
                             nullptr);
        }
        // The cache's own texture is bound again once the slot is the cache's.
        boundSlotVersions[binding.slot] = 0;
        if (binding.slot < boundSlotTextures.size()) {
            boundSlotTextures[binding.slot] = false;
        }
        staleTileCopySlots.push_back(binding.slot);
    }
}

void FramebufferRenderer::bindFixedTextureEntries(RasterTextureArrayDescriptorSet* textureHolder,
                                                  RasterTextureArrayDescriptorSet* tmemHolder,
                                                  const std::vector<uint32_t>& entrySlots,
                                                  std::vector<bool>& entryShowsDummy, uint32_t fixedLength) {
    const RenderTexture* dummy = textureArrayDummy.get();
    RenderDescriptorSet* textures = textureHolder->get();
    RenderDescriptorSet* tmem = tmemHolder != nullptr ? tmemHolder->get() : nullptr;
    entryShowsDummy.resize(fixedLength, false);
    // Every entry this workload uses is written again, whatever it held: a
    // texture destroyed since may have left its address to a new one.
    for (uint32_t entry = 0; entry < entrySlots.size(); entry++) {
        const uint32_t slot = entrySlots[entry];
        const RenderTexture* texture = nullptr;
        const RenderTextureView* view = nullptr;
        const RenderTexture* tmemImage = tmemDummy.get();
        const auto copy = std::find_if(tileCopyBindings.begin(), tileCopyBindings.end(),
                                       [&](const TileCopyBinding& b) { return b.slot == slot; });
        if (copy != tileCopyBindings.end()) {
            texture = copy->texture;
            view = copy->view;
        } else if (slot < slotTextures.size() && slotTextures[slot] != nullptr) {
            const CachedTexture* cached = slotTextures[slot];
            const CachedTexture* replacement = slotReplacements[slot];
            texture = replacementsEnabled && replacement != nullptr ? replacement->texture.get()
                                                                    : cached->texture.get();
            if (cached->tmem != nullptr) {
                tmemImage = cached->tmem.get();
            }
        }
        if (texture == nullptr) {
            texture = dummy;
            view = nullptr;
        }
        if (texture != nullptr) {
            textures->setTexture(textureHolder->gTextures + entry, texture, RenderTextureLayout::SHADER_READ, view);
        }
        if (tmem != nullptr && tmemImage != nullptr) {
            tmem->setTexture(tmemHolder->gTMEM + entry, tmemImage, RenderTextureLayout::SHADER_READ, nullptr);
        }
        entryShowsDummy[entry] = texture == dummy;
    }
    // Entries past them show the dummy, the last one always.
    for (uint32_t entry = uint32_t(entrySlots.size()); entry < fixedLength; entry++) {
        if (entryShowsDummy[entry]) {
            continue;
        }
        if (dummy != nullptr) {
            textures->setTexture(textureHolder->gTextures + entry, dummy, RenderTextureLayout::SHADER_READ, nullptr);
        }
        if (tmem != nullptr && tmemDummy != nullptr) {
            tmem->setTexture(tmemHolder->gTMEM + entry, tmemDummy.get(), RenderTextureLayout::SHADER_READ, nullptr);
        }
        entryShowsDummy[entry] = true;
    }
}

void FramebufferRenderer::updateIndexDescriptorSet(RenderWorker* worker, const BufferPair* drawBuffers,
                                                   const OutputBuffer* outputs) {
    if (indexSet == nullptr) {
        indexSet = std::make_unique<RasterIndexDescriptorSet>(worker->device);
    }
    RenderDescriptorSet* set = indexSet->get();
    if (outputs != nullptr) {
        bindStructured(set, indexSet->screenPos, outputs[0].buffer.get(), 16);
    }
    if (drawBuffers != nullptr) {
        const BufferPair& faceIndices = drawBuffers[Workload::BufferFaceIndices];
        bindStructured(set, indexSet->srcFaceIndices, faceIndices.gpuBuffer.get(), 4, faceIndices.allocatedSize);
    }
    if (outputs != nullptr) {
        const OutputBuffer& faceOutput = outputs[Workload::OutputFaceIndices];
        bindStructured(set, indexSet->dstFaceIndices, faceOutput.buffer.get(), 4, faceOutput.capacity);
    }
}

}  // namespace Vidra
