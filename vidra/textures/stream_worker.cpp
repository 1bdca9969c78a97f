// The stream workers' loop. A worker never takes the table mutex: pack loading
// waits for idle workers while holding it, and each request carries the file
// system it reads.

#include "textures/stream_worker.hpp"

#include <algorithm>
#include <vector>

#include "app/core/timing.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

// Takes image requests from the cache's shared queue on a background thread, reads each file,
// uploads it on a copy queue of its own and passes the texture on through the cache's
// streamResults. The queue and the busy count belong to streamMutex, the results to uploadMutex,
// and no two locks are held together. A request whose file cannot be read or decoded is dropped
// without a result.
StreamWorker::StreamWorker(TextureCache* cache) : cache(cache) {
    running.exchange(true);
    worker = std::make_unique<RenderWorker>(cache->directWorker->device, "Vidra Stream Worker",
                                            RenderCommandListType::COPY);
    thread = std::thread(&StreamWorker::threadLoop, this);
}

StreamWorker::~StreamWorker() {
    {
        // Under the lock, so the thread cannot miss the wake between its check and its wait.
        std::lock_guard<std::mutex> lock(cache->streamMutex);
        running.exchange(false);
    }
    cache->streamCondition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    uploadBuffer.reset();
    worker.reset();
}

void StreamWorker::threadLoop() {
    setCurrentThreadName("Vidra Stream");
    setCurrentThreadPriority(ThreadPriority::Low);
    std::vector<uint8_t> bytes;
    while (running.load()) {
        StreamRequest request;
        bool taken = false;
        {
            std::unique_lock<std::mutex> lock(cache->streamMutex);
            // The cache counts every worker as busy before starting it, so the first decrement
            // makes this one idle. The count rises again under the same lock that takes the
            // request, so waitForStreamIdle cannot see an empty queue while a request is in hand
            // but uncounted.
            cache->busyStreamWorkers--;
            cache->streamCondition.wait(lock, [this] { return !running.load() || !cache->streamRequests.empty(); });
            cache->busyStreamWorkers++;
            if (!cache->streamRequests.empty()) {
                request = std::move(cache->streamRequests.back());
                cache->streamRequests.pop_back();
                taken = true;
            }
        }
        if (!taken) {
            continue;
        }
        const Timer start = Timer::current();
        bool read = false;
        if (request.fileSystem != nullptr) {
            read = readPackFile(*request.fileSystem, request.path, PackFileKind::TextureImage, bytes);
        }
        {
            std::lock_guard<std::mutex> lock(cache->statisticsMutex);
            cache->streamTimeTotal += uint64_t(std::max<int64_t>(start.elapsedMicroseconds(), 0));
            cache->streamCount++;
        }
        if (!read) {
            continue;
        }
        RenderCommandList* list = worker->commandList.get();
        list->begin();
        std::unique_ptr<CachedTexture> texture = loadTextureFromBytes(worker->device, list, bytes, &uploadBuffer);
        list->end();
        if (texture == nullptr) {
            continue;
        }
        worker->execute();
        // Waiting here lets the next image replace uploadBuffer and reuse the list, and means that
        // a texture in streamResults already has its pixels.
        worker->wait();
        {
            std::lock_guard<std::mutex> lock(cache->uploadMutex);
            // release() hands ownership to the queue; whatever is left there is deleted by
            // ~TextureCache.
            cache->streamResults.push_back({texture.release(), request.fileSystemIndex, request.path, request.preload});
        }
        cache->uploadCondition.notify_all();
    }
}

}  // namespace Vidra
