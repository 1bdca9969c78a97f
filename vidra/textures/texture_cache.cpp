// The texture cache's operations for the other threads: queued uploads, the
// wait for them, slot lookups, eviction and the holds on evicted textures.

#include "textures/texture_cache.hpp"

#include <algorithm>
#include <chrono>

#include "app/core/render_worker.hpp"
#include "shaders/descriptor_sets.hpp"
#include "textures/stream_worker.hpp"

namespace Vidra {

// Gives other threads their way into the texture cache: they queue TMEM copies for the texture
// thread, wait for that queue or the stream workers to run dry, and look up, evict or replace
// textures in the slot table. The upload queue and finished loads share uploadMutex, the stream
// queue and busy count streamMutex, and the table with its packs and the hold count tableMutex.
// Where two are needed, tableMutex is taken first and uploadMutex inside it, and long waits come
// before tableMutex.
TextureCache::TextureCache() = default;

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamThreadCount,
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
    // Set before the thread starts, so that its loop cannot find the flag still false.
    textureThreadRunning.exchange(true);
    textureThread = std::thread(&TextureCache::textureThreadLoop, this);
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        // The full count must stand before the first worker exists, because each worker subtracts
        // itself on reaching its wait. With two workers it goes 2, 1, 0, and only at 0 does
        // waitForStreamIdle return.
        busyStreamWorkers = int32_t(streamThreadCount);
    }
    for (uint32_t i = 0; i < streamThreadCount; i++) {
        streamWorkers.push_back(std::make_unique<StreamWorker>(this));
    }
}

TextureCache::~TextureCache() {
    // Dropping the queued requests keeps shutdown short; a request already taken still finishes.
    // The workers are joined next, so none can add a result after the leftovers are deleted below.
    waitForStreamIdle(true);
    streamWorkers.clear();
    if (textureThread.joinable()) {
        {
            // Under the lock, so the thread cannot miss the wake between its check and its wait.
            std::lock_guard<std::mutex> lock(uploadMutex);
            textureThreadRunning.exchange(false);
        }
        uploadCondition.notify_all();
        textureThread.join();
    }
    // These are raw pointers released by a stream worker or by replaceTextureFromFile and not yet
    // picked up, so the queue still owns them.
    for (StreamResult& result : streamResults) {
        delete result.texture;
    }
    streamResults.clear();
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
        // The bytes were copied before the lock was taken, so other users of the queue are held up
        // only for a move.
        uploadQueue.push_back(std::move(request));
    }
    uploadCondition.notify_all();
}

void TextureCache::waitForUploadQueueEmpty() {
    std::unique_lock<std::mutex> lock(uploadMutex);
    if (!textureThread.joinable()) {
        return;
    }
    // A request leaves the queue only once its texture is entered, so empty means finished and not
    // merely picked up. Requests queued by others during the wait prolong it.
    drainedCondition.wait(lock, [this] { return uploadQueue.empty(); });
}

void TextureCache::waitForStreamIdle(bool clearQueue) {
    if (clearQueue) {
        std::lock_guard<std::mutex> lock(streamMutex);
        streamRequests.clear();
    }
    while (true) {
        {
            // Idle also means nothing queued: a worker woken for a request
            // counts itself busy only once it runs.
            std::lock_guard<std::mutex> lock(streamMutex);
            // Without workers nothing would ever empty the queue, so then the busy count alone
            // decides. The lock is dropped before each sleep because a worker needs it to take a
            // request or to report itself idle.
            if (busyStreamWorkers <= 0 && (streamRequests.empty() || streamWorkers.empty())) {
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

// The lock covers the lookup only. A caller that goes on using the pointer needs a hold from
// holdEvictedTextures, or a release elsewhere may destroy the texture once it is evicted.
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
    // Holds nest: after two of them the first release goes from 2 to 1 and frees nothing, and the
    // second reaches 0. Each release must pair with an earlier hold, or zero no longer means that
    // none is left.
    holdCount--;
    if (holdCount == 0) {
        textureTable.destroyEvictedTextures();
    }
}

uint64_t TextureCache::averageStreamTime() {
    std::lock_guard<std::mutex> lock(statisticsMutex);
    // Whole microseconds per request, failed reads included: 2500 over 2 requests gives 1250. The
    // test also keeps the division from running before the first request.
    return (streamTimeTotal == 0 || streamCount == 0) ? 0 : streamTimeTotal / streamCount;
}

void TextureCache::setPoolLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(tableMutex);
    textureTable.packs.poolLimit = bytes;
}

void TextureCache::getPoolStats(uint64_t* used, uint64_t* cached, uint64_t* limit) {
    std::lock_guard<std::mutex> lock(tableMutex);
    *used = textureTable.packs.usedBytes;
    *cached = textureTable.packs.cachedBytes;
    *limit = textureTable.packs.poolLimit;
}

void TextureCache::findReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                   const LoadTile* tile, const std::vector<uint8_t>* tmem, bool hashOlderVersions,
                                   std::vector<ResolvedReplacement>* out, uint64_t onlyHash) {
    // Takes the place of a null tmem without building a vector on each call. tile has no such
    // substitute and must not be null.
    static const std::vector<uint8_t> noBytes;
    ResolvedReplacement found;
    if (textureTable.packs.findReplacement(hash, width, height, tlut, *tile, tmem != nullptr ? *tmem : noBytes,
                                           hashOlderVersions, onlyHash, &found)) {
        out->push_back(std::move(found));
    }
}

bool TextureCache::replacementExists(uint64_t hash) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return textureTable.packs.replacementExists(hash);
}

bool TextureCache::replaceTextureFromFile(uint64_t hash, const std::string& relativePath, TextureShift shift) {
    // Both waits come before tableMutex is taken, so work that needs the table can still finish
    // and let them end.
    waitForStreamIdle(false);
    {
        std::unique_lock<std::mutex> lock(uploadMutex);
        if (textureThread.joinable()) {
            drainedCondition.wait(lock, [this] { return uploadQueue.empty(); });
        }
    }
    std::lock_guard<std::mutex> tableLock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    // Only the first pack, index 0, is ever edited. A cache built without workers has no
    // copyWorker and is turned away here as well.
    if (!packs.editable || packs.fileSystems.empty() || copyWorker == nullptr) {
        return false;
    }
    // Separators are made '/' before the read: on this host '\\' is no separator.
    std::string normalised = relativePath;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    FileSystem& fileSystem = *packs.fileSystems[0];
    std::vector<uint8_t> bytes;
    if (!readPackFile(fileSystem, normalised, PackFileKind::TextureImage, bytes)) {
        return false;
    }
    CachedTexture* texture = packs.getTexture(0, normalised);
    const bool created = texture == nullptr;
    if (created) {
        // Must outlive the copy that reads from it, which is why the fence is waited for before
        // this scope ends.
        std::unique_ptr<RenderBuffer> uploadBuffer;
        copyCommandList->begin();
        std::unique_ptr<CachedTexture> loaded =
            loadTextureFromBytes(copyWorker->device, copyCommandList.get(), bytes, &uploadBuffer);
        copyCommandList->end();
        if (loaded == nullptr) {
            return false;
        }
        const RenderCommandList* lists[] = {copyCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copyFence.get());
        copyWorker->commandQueue->waitForCommandFence(copyFence.get());
        texture = loaded.release();
    }
    TextureDatabaseEntry entry;
    // The path is stored without its extension, since resolveReplacements tries the known ones
    // itself; "ui\a.png" ends up as "ui/a".
    entry.path = TextureDatabase::removeKnownExtension(normalised);
    entry.hashes.vidra = TextureDatabase::hashToString(hash);
    entry.operation = TextureOperation::Auto;
    entry.shift = shift;
    packs.database.addReplace(entry);
    ResolvedReplacement record;
    record.fileSystemIndex = 0;
    record.hash = hash;
    record.relativePath = normalised;
    record.operation = packs.database.resolveOperation(normalised, TextureOperation::Auto);
    record.databaseOperation = TextureOperation::Auto;
    // The record keeps both the settled shift and the one asked for, so that resolveShifts can
    // settle an Auto again after the filters or the default change.
    record.shift = packs.database.resolveShift(normalised, shift);
    record.databaseShift = shift;
    packs.resolvedMaps[0][hash] = record;
    {
        // Nested inside tableMutex; code that needs both must take them in this order, or two
        // threads can block each other.
        std::lock_guard<std::mutex> lock(uploadMutex);
        if (created) {
            // A new texture takes the same road as a stream worker's result and hands its
            // ownership to that queue, while its record waits under the path. A texture the pack
            // already had needs only its record queued.
            streamResults.push_back({texture, 0, normalised, false});
            packs.waitingLoads[0].emplace(normalised, record);
        } else {
            replacementLoads.push_back(record);
        }
    }
    uploadCondition.notify_all();
    return true;
}

}  // namespace Vidra
