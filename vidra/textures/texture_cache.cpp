// The texture cache's operations for the other threads: queued uploads, the
// wait for them, slot lookups, eviction and the holds on evicted textures.

#include "textures/texture_cache.hpp"

#include <algorithm>
#include <chrono>

#include "app/core/render_worker.hpp"
#include "shaders/descriptor_sets.hpp"

namespace Vidra {

TextureCache::TextureCache() = default;

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t,
                           ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), directWorker(directWorker), copyWorker(copyWorker) {
    copyCommandList = copyWorker->commandQueue->createCommandList(RenderCommandListType::COPY);
    copyFence = copyWorker->device->createCommandFence();
    copySemaphore = directWorker->device->createCommandSemaphore();
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    uploadPool = directWorker->device->createPool(poolDesc);
    textureThreadRunning.exchange(true);
    textureThread = std::thread(&TextureCache::textureThreadLoop, this);
}

TextureCache::~TextureCache() {
    waitForStreamIdle(true);
    if (textureThread.joinable()) {
        {
            // Under the lock, so the thread cannot miss the wake between its check and its wait.
            std::lock_guard<std::mutex> lock(uploadMutex);
            textureThreadRunning.exchange(false);
        }
        uploadCondition.notify_all();
        textureThread.join();
    }
    decodeDescriptorSets.clear();
    uploadBuffers.clear();
    loadUploadBuffers.clear();
    uploadPool.reset();
    copySemaphore.reset();
    copyFence.reset();
    copyCommandList.reset();
}

void TextureCache::queueUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t size,
                               uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                               bool decodeTMEM) {
    TextureUploadRequest request;
    request.hash = hash;
    request.creationFrame = creationFrame;
    request.width = width;
    request.height = height;
    request.tlut = tlut;
    request.loadTile = loadTile;
    if (bytes != nullptr && size > 0) {
        // The upload buffers hold one TMEM each.
        request.bytes.assign(bytes, bytes + std::min(size, TMEMCopyBytes));
    }
    request.decodeTMEM = decodeTMEM;
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        uploadQueue.push_back(std::move(request));
    }
    uploadCondition.notify_all();
}

void TextureCache::waitForUploadQueueEmpty() {
    std::unique_lock<std::mutex> lock(uploadMutex);
    if (!textureThread.joinable()) {
        return;
    }
    drainedCondition.wait(lock, [this] { return uploadQueue.empty(); });
}

void TextureCache::waitForStreamIdle(bool) {
    // No stream requests exist until the packs bring their workers; the
    // busy count is then the only state to wait on.
    while (true) {
        {
            std::lock_guard<std::mutex> lock(streamMutex);
            if (busyStreamWorkers <= 0) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TextureCache::touchTexture(uint64_t hash, uint64_t frame, uint32_t* index, float2* scale, float3* dimensions,
                                bool* hasReplacement, bool* hasMipmaps, bool* shiftHalf) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return textureTable.touch(hash, frame, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf);
}

bool TextureCache::touchTextureIndex(uint64_t hash, uint64_t frame, uint32_t* index) {
    float2 scale;
    float3 dimensions;
    bool hasReplacement, hasMipmaps, shiftHalf;
    return touchTexture(hash, frame, index, &scale, &dimensions, &hasReplacement, &hasMipmaps, &shiftHalf);
}

CachedTexture* TextureCache::textureAt(uint32_t index) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return index < textureTable.textures.size() ? textureTable.textures[index] : nullptr;
}

bool TextureCache::evictUnused(uint64_t frame, std::vector<uint64_t>* evictedHashes) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return textureTable.evict(frame, evictedHashes);
}

void TextureCache::holdEvictedTextures() {
    std::lock_guard<std::mutex> lock(tableMutex);
    holdCount++;
}

void TextureCache::releaseEvictedTextures() {
    std::lock_guard<std::mutex> lock(tableMutex);
    holdCount--;
    if (holdCount == 0) {
        textureTable.destroyEvictedTextures();
    }
}

uint64_t TextureCache::averageStreamTime() {
    std::lock_guard<std::mutex> lock(statisticsMutex);
    return (streamTimeTotal == 0 || streamCount == 0) ? 0 : streamTimeTotal / streamCount;
}

bool TextureCache::replacementExists(uint64_t hash) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return textureTable.packs.replacementExists(hash);
}

}  // namespace Vidra
