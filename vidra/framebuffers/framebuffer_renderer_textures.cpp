// The framebuffer renderer's texture slots and its per-workload descriptor sets.

#include <cstdio>
#include <mutex>

#include "framebuffers/framebuffer_renderer.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

constexpr uint32_t TMEMBytes = 4096;

void bindStructured(RenderDescriptorSet* set, uint32_t index, const RenderBuffer* buffer, uint32_t stride,
                    uint64_t size = 0) {
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, buffer, size, &view);
}

std::unique_ptr<RenderTexture> makeDummy(RenderDevice* device, RenderTextureDimension dimension, uint32_t width,
                                         uint32_t height, RenderFormat format, const char* name) {
    RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    std::unique_ptr<RenderTexture> texture = device->createTexture(desc);
    if (texture != nullptr) {
        texture->setName(name);
    }
    return texture;
}

}  // namespace

void FramebufferRenderer::updateTextureCache(TextureCache* textureCache) {
    std::lock_guard lock(textureCache->tableMutex);
    const TextureTable& table = textureCache->textureTable;
    slotVersions = table.versions;
    slotTextures = table.textures;
    slotReplacements = table.replacements;
    freeSlots = table.freeSlots;
    textureCount = uint32_t(table.textures.size());
    textureGeneration = table.generation;
    replacementsEnabled = table.replacementsEnabled;
    tileCopyBindings.clear();
    pendingTextureBarriers.clear();
}

void FramebufferRenderer::resolveTextureReferences(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                                                   FramebufferManager* framebufferManager, TextureCache* textureCache,
                                                   uint64_t frame) {
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        if (!tile.valid) {
            continue;
        }
        GPUTile& g = gpuTiles[i];
        if (tile.tileCopyUsable) {
            const auto it = framebufferManager->tileCopies.find(tile.textureHash);
            if (it == framebufferManager->tileCopies.end()) {
                continue;
            }
            const TileCopy& tc = it->second;
            const float e = tile.sampleWidth != 0 ? float(tc.width) / float(tile.sampleWidth) : 1.0f;
            const float f = tile.sampleHeight != 0 ? float(tc.height) / float(tile.sampleHeight) : 1.0f;
            g.tcScale = {e, f};
            g.ulScale = {tc.ulScaleS != 0 ? e : 1.0f, tc.ulScaleT != 0 ? f : 1.0f};
            g.texelShift = tc.texelShift;
            g.texelMask = tc.texelMask;
            uint32_t slot;
            if (!freeSlots.empty()) {
                slot = freeSlots.back();
                freeSlots.pop_back();
            } else {
                slot = textureCount++;
            }
            tileCopyBindings.push_back({tc.texture.get(), slot, nullptr});
            pendingTextureBarriers.emplace_back(tc.texture.get(), RenderTextureLayout::SHADER_READ);
            g.textureIndex = slot;
            g.textureDimensions = {float(tc.textureWidth), float(tc.textureHeight), 1.0f};
            g.flags = (g.flags & ~0x1Fu) | 7u;
        } else {
            uint32_t slot = 0;
            bool hasReplacement = false;
            bool hasMipmaps = false;
            bool slotFlag = false;
            textureCache->touchTexture(tile.textureHash, frame, &slot, &g.tcScale, &g.textureDimensions,
                                       &hasReplacement, &hasMipmaps, &slotFlag);
            g.ulScale = g.tcScale;
            g.texelShift = {0, 0};
            g.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
            g.textureIndex = slot;
            uint32_t flags = g.flags & ~0x3Fu;
            flags |= hasReplacement ? 0x2u : 0u;
            flags |= (!hasReplacement && tile.beyondTMEM) ? 0x8u : 0u;
            flags |= hasMipmaps ? 0x10u : 0u;
            flags |= slotFlag ? 0x20u : 0u;
            g.flags = flags;
        }
    }
}

void FramebufferRenderer::updateTextureDescriptorSet(RenderWorker* worker, BufferPair* drawBuffers) {
    RenderDevice* workerDevice = worker->device;
    // Without descriptor indexing the arrays have the length the device
    // bounds them to, and every entry must hold a texture.
    const uint32_t bounded = workerDevice->getCapabilities().boundedTextureArraySize;
    const bool recreate =
        textureSet == nullptr || (bounded == 0 && textureSet->boundlessSize < textureCount + 1);
    if (recreate) {
        const uint32_t size = bounded != 0 ? bounded : (3 * textureCount + 3) / 2;
        textureSet = std::make_unique<RasterTextureArrayDescriptorSet>(size, workerDevice);
        tmemSet = std::make_unique<RasterTextureArrayDescriptorSet>(size, workerDevice);
        boundSlotVersions.clear();
        boundGeneration = 0;
        boundReplacementsEnabled = replacementsEnabled;
        if (textureDummy == nullptr) {
            textureDummy = makeDummy(workerDevice, RenderTextureDimension::TEXTURE_2D, DummySize, DummySize,
                                     RenderFormat::R8G8B8A8_UNORM, "Framebuffer Renderer Texture Dummy");
            tmemDummy = makeDummy(workerDevice, RenderTextureDimension::TEXTURE_1D, TMEMBytes, 1,
                                  RenderFormat::R8_UINT, "Framebuffer Renderer TMEM Dummy");
            pendingTextureBarriers.emplace_back(textureDummy.get(), RenderTextureLayout::SHADER_READ);
            pendingTextureBarriers.emplace_back(tmemDummy.get(), RenderTextureLayout::SHADER_READ);
        }
        if (textureSet->get() != nullptr && tmemSet->get() != nullptr) {
            for (uint32_t i = 0; i < size; i++) {
                textureSet->get()->setTexture(textureSet->gTextures + i, textureDummy.get(),
                                              RenderTextureLayout::SHADER_READ);
                tmemSet->get()->setTexture(tmemSet->gTMEM + i, tmemDummy.get(), RenderTextureLayout::SHADER_READ);
            }
        }
    } else if (boundReplacementsEnabled != replacementsEnabled) {
        boundSlotVersions.clear();
        boundGeneration = 0;
        boundReplacementsEnabled = replacementsEnabled;
    }

    if (commonSet != nullptr && commonSet->get() != nullptr) {
        RenderDescriptorSet* set = commonSet->get();
        const uint32_t* b = commonSet->bindingIndex;
        set->setBuffer(b[1], frameParamsBuffers.gpuBuffer.get(), sizeof(FrameParams));
        bindStructured(set, b[2], drawBuffers[Workload::BufferRdpParams].gpuBuffer.get(), sizeof(RDPParams));
        bindStructured(set, b[3], drawBuffers[Workload::BufferRdpTiles].gpuBuffer.get(), sizeof(RDPTile));
        bindStructured(set, b[4], drawBuffers[Workload::BufferGpuTiles].gpuBuffer.get(), sizeof(GPUTile));
        bindStructured(set, b[5], renderIndicesBuffers.gpuBuffer.get(), sizeof(RenderIndices));
        bindStructured(set, b[6], drawBuffers[Workload::BufferShaderDescriptions].gpuBuffer.get(),
                       sizeof(ShaderDescription));
    }

    RenderDescriptorSet* textures = textureSet->get();
    RenderDescriptorSet* tmem = tmemSet->get();
    const uint32_t arraySize = textureSet->boundlessSize;
    auto bindSlot = [&](uint32_t slot, const RenderTexture* texture, const RenderTexture* tmemTexture) {
        if (slot >= arraySize) {
            if (!slotsPastArrayReported) {
                std::fprintf(stderr, "Texture slot %u lies past the %u textures the device can bind; it samples the dummy.\n",
                             slot, arraySize);
                slotsPastArrayReported = true;
            }
            return;
        }
        if (textures != nullptr && texture != nullptr) {
            textures->setTexture(textureSet->gTextures + slot, texture, RenderTextureLayout::SHADER_READ);
        }
        if (tmem != nullptr && tmemTexture != nullptr) {
            tmem->setTexture(tmemSet->gTMEM + slot, tmemTexture, RenderTextureLayout::SHADER_READ);
        }
    };

    boundSlotVersions.resize(textureCount, 0);
    if (textureGeneration != boundGeneration) {
        for (uint32_t i = 0; i < slotVersions.size() && i < boundSlotVersions.size(); i++) {
            if (slotVersions[i] == boundSlotVersions[i]) {
                continue;
            }
            boundSlotVersions[i] = slotVersions[i];
            const CachedTexture* cached = i < slotTextures.size() ? slotTextures[i] : nullptr;
            if (cached == nullptr) {
                continue;
            }
            const CachedTexture* replacement = i < slotReplacements.size() ? slotReplacements[i] : nullptr;
            const CachedTexture* shown = replacementsEnabled && replacement != nullptr ? replacement : cached;
            bindSlot(i, shown->texture.get(), cached->tmem.get());
        }
        boundGeneration = textureGeneration;
    }
    for (const TileCopyBinding& binding : tileCopyBindings) {
        bindSlot(binding.slot, binding.texture, nullptr);
        if (binding.slot < boundSlotVersions.size()) {
            boundSlotVersions[binding.slot] = 0;
        }
    }
}

void FramebufferRenderer::updateIndexDescriptorSet(RenderWorker* worker, BufferPair* drawBuffers,
                                                   Workload::OutputBuffer* outputs) {
    if (indexSet == nullptr) {
        indexSet = std::make_unique<RasterIndexDescriptorSet>(worker->device);
    }
    RenderDescriptorSet* set = indexSet->get();
    if (set == nullptr) {
        return;
    }
    bindStructured(set, indexSet->screenPos, outputs[OutputScreenPositions].buffer.get(), 16);
    const BufferPair& faces = drawBuffers[Workload::RangeFaceIndices];
    bindStructured(set, indexSet->srcFaceIndices, faces.gpuBuffer.get(), 4, faces.allocatedSize);
    bindStructured(set, indexSet->dstFaceIndices, outputs[6].buffer.get(), 4, outputs[6].capacity);
}

}  // namespace Vidra
