// The "Vidra Texture" thread: each pass takes every queued request, copies
// their TMEM into 1D textures on the copy queue, decodes them to RGBA32 on the
// direct queue behind the copy's semaphore, and enters them into the slot
// table only once the GPU has finished, so a slot never shows unfinished work.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/render_worker.hpp"
#include "app/core/timing.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"
#include "textures/texture_packs.hpp"

namespace Vidra {

namespace {

// Turns queued work into table slots and bindings, one pass at a time. textureThreadLoop repeats
// runTexturePass, which sleeps on uploadCondition, takes the work over under uploadMutex and then
// records one copy list and one direct list. Replacement records, whether queued, released by a
// finished stream or found for a new request, become binds that are applied in record order after
// the GPU wait. tableMutex is held in short stretches and dropped in between, so loadGeneration is
// compared again before records or binds are used. The request queue is shortened last, which is
// what ends a wait for it to drain.
std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> decodedTextureCounter{0};

// Push constants of the decode shader, eight 32-bit words without padding; address and stride are
// in bytes.
struct TextureDecodeCB {
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};
static_assert(sizeof(TextureDecodeCB) == 32);

}  // namespace

// A pass returns false only when it finds the flag cleared after its wait, so clearing
// textureThreadRunning has to come with a notify on uploadCondition, or a sleeping thread may not
// see it.
void TextureCache::textureThreadLoop() {
    setCurrentThreadName("Vidra Texture");
    while (textureThreadRunning.load()) {
        if (!runTexturePass()) {
            break;
        }
    }
}

bool TextureCache::runTexturePass() {
    std::vector<TextureUploadRequest> requests;
    std::vector<ResolvedReplacement> records;
    std::vector<StreamResult> results;
    std::vector<RenderTextureBarrier> copyBarriers;
    std::vector<RenderTextureBarrier> preDecodeBarriers;
    std::vector<RenderTextureBarrier> finalBarriers;
    // Records taken now belong to the packs loaded now; work for packs
    // unloaded since is dropped.
    uint64_t packGeneration = 0;
    {
        std::unique_lock<std::mutex> lock(uploadMutex);
        uploadCondition.wait(lock, [this] {
            return !textureThreadRunning.load() || !uploadQueue.empty() || !replacementLoads.empty() ||
                   !streamResults.empty();
        });
        if (!textureThreadRunning.load()) {
            return false;
        }
        // The queue keeps the requests until their slots exist, so a wait for
        // an empty queue also waits for this pass.
        requests = uploadQueue;
        records = std::move(replacementLoads);
        replacementLoads.clear();
        packGeneration = textureTable.packs.loadGeneration.load();
        results = std::move(streamResults);
        streamResults.clear();
    }

    // While this pass works with pack images it holds them like any GPU user,
    // so that an unload on another thread cannot destroy one the pass still
    // records barriers for or binds.
    bool holdingPackImages = false;
    // Two stretches below may call this in one pass, each under tableMutex. The flag lets the
    // count rise once, matching the single decrement at the end.
    auto holdPackImages = [&] {
        if (!holdingPackImages) {
            holdingPackImages = true;
            holdCount++;
        }
    };

    if (!results.empty()) {
        std::lock_guard<std::mutex> lock(tableMutex);
        holdPackImages();
        TexturePacks& packs = textureTable.packs;
        for (const StreamResult& result : results) {
            // All results are entered before the waiting records are released, so a released
            // record finds its image in the packs. A preloaded image goes in unpooled, and its
            // size is added to both totals here.
            textureTable.addPackTexture(result.texture, result.fileSystemIndex, result.path, !result.preload);
            if (result.preload) {
                packs.usedBytes += result.texture->memorySize;
                packs.cachedBytes += result.texture->memorySize;
            }
        }
        for (const StreamResult& result : results) {
            finalBarriers.emplace_back(result.texture->texture.get(), RenderTextureLayout::SHADER_READ);
            if (result.fileSystemIndex >= packs.waitingLoads.size()) {
                continue;
            }
            auto& waiting = packs.waitingLoads[result.fileSystemIndex];
            // Several hashes may wait for one path, so the range can hold several records. They
            // join this pass's records and are bound through the getTexture lookup below; the
            // emptied nodes are erased only once the loop is done with its iterators.
            auto range = waiting.equal_range(result.path);
            for (auto it = range.first; it != range.second; ++it) {
                records.push_back(std::move(it->second));
            }
            waiting.erase(range.first, range.second);
        }
    }
    if (requests.empty() && records.empty() && results.empty()) {
        return true;
    }

    const size_t count = requests.size();
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        // Upload buffers and descriptor sets are kept by request index and grow to the largest
        // pass so far. They can be reused because a pass that records work waits for the GPU
        // before it returns.
        while (uploadBuffers.size() < count) {
            RenderBufferDesc desc;
            desc.size = TMEMCopyBytes;
            desc.heapType = RenderHeapType::UPLOAD;
            uploadBuffers.push_back(uploadPool->createBuffer(desc));
        }
    }
    // Each dispatch needs its own set: rewriting a shared one while recording would change what
    // the earlier dispatches read.
    while (decodeDescriptorSets.size() < count) {
        decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device));
    }

    RenderCommandList* copyList = copyWorker->commandList.get();
    copyList->begin();
    std::vector<CachedTexture*> created(count);
    // Requests whose bytes reached their upload buffer; the others get no copy.
    std::vector<bool> uploaded(count, false);
    for (size_t i = 0; i < count; i++) {
        TextureUploadRequest& request = requests[i];
        // The decoder may read any TMEM address: a shorter copy is filled out
        // with zeros rather than leaving the shader reads past the texture.
        if (request.decodeTMEM && request.bytes.size() < TMEMCopyBytes) {
            request.bytes.resize(TMEMCopyBytes, 0);
        }
        // An empty image has nothing to decode into.
        if (request.width == 0 || request.height == 0) {
            request.decodeTMEM = false;
        }
        auto* texture = new CachedTexture();
        created[i] = texture;
        texture->creationFrame = request.creationFrame;
        texture->format = RenderFormat::R8_UINT;
        texture->width = request.width;
        texture->height = request.height;
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_1D;
        // A request without bytes still gets a one-texel texture, since a texture of width 0
        // cannot be created.
        desc.width = std::max(uint32_t(request.bytes.size()), 1u);
        desc.height = 1;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.format = RenderFormat::R8_UINT;
        texture->tmem = copyWorker->device->createTexture(desc);
        if (texture->tmem != nullptr) {
            texture->tmem->setName(TMEMTextureName + std::to_string(tmemTextureCounter.fetch_add(1)));
        }
        texture->bytes = request.bytes;
        texture->loadTile = request.loadTile;
        texture->tlut = request.tlut;
        texture->decodeTMEM = request.decodeTMEM;
        if (!request.bytes.empty()) {
            void* mapped = uploadBuffers[i] != nullptr ? uploadBuffers[i]->map(0, nullptr) : nullptr;
            if (mapped != nullptr) {
                std::memcpy(mapped, request.bytes.data(), request.bytes.size());
                uploadBuffers[i]->unmap(0, nullptr);
                uploaded[i] = true;
            } else if (!uploadSkipReported) {
                // The slot is still entered, so the display-list side's wait
                // for the queue ends; the texture just holds no TMEM.
                std::fprintf(stderr, "A texture upload buffer could not be mapped; TMEM uploads that meet one are "
                                     "skipped.\n");
                uploadSkipReported = true;
            }
        }
        copyBarriers.emplace_back(texture->tmem.get(), RenderTextureLayout::COPY_DEST);
    }
    if (!copyBarriers.empty()) {
        copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
    }
    for (size_t i = 0; i < count; i++) {
        const TextureUploadRequest& request = requests[i];
        CachedTexture* texture = created[i];
        const auto byteCount = uint32_t(request.bytes.size());
        if (uploaded[i]) {
            copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->tmem.get()),
                                        RenderTextureCopyLocation::PlacedFootprint(uploadBuffers[i].get(),
                                                                                   RenderFormat::R8_UINT, byteCount,
                                                                                   1, 1, byteCount),
                                        0, 0, 0, nullptr);
        }
        preDecodeBarriers.emplace_back(texture->tmem.get(), RenderTextureLayout::SHADER_READ);
        if (request.decodeTMEM) {
            // Only a decoded request has this second, two-dimensional texture; otherwise the
            // format stays R8_UINT. The shader writes it as storage in the GENERAL layout, and a
            // final barrier makes it readable after the dispatch.
            texture->format = RenderFormat::R8G8B8A8_UNORM;
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_2D;
            desc.width = request.width;
            desc.height = request.height;
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.format = RenderFormat::R8G8B8A8_UNORM;
            desc.flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
            texture->texture = directWorker->device->createTexture(desc);
            if (texture->texture != nullptr) {
                texture->texture->setName(DecodedTextureName +
                                          std::to_string(decodedTextureCounter.fetch_add(1)));
            }
            TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
            set.get()->setTexture(set.input, texture->tmem.get(), RenderTextureLayout::SHADER_READ, nullptr);
            set.get()->setTexture(set.output, texture->texture.get(), RenderTextureLayout::GENERAL, nullptr);
            preDecodeBarriers.emplace_back(texture->texture.get(), RenderTextureLayout::GENERAL);
        }
    }
    if (count > 0) {
        // The packs change under the table mutex on other threads; the search
        // reads them under it too.
        std::lock_guard<std::mutex> lock(tableMutex);
        for (size_t i = 0; i < count; i++) {
            const TextureUploadRequest& request = requests[i];
            ResolvedReplacement found;
            // The search comes after the zero fill, so hashes of older versions see a full TMEM.
            // With decodeTMEM off the older versions are not hashed, and the bytes may then be
            // short or empty.
            if (textureTable.packs.findReplacement(request.hash, request.width, request.height, request.tlut,
                                                   request.loadTile, request.bytes, request.decodeTMEM, 0, &found)) {
                // Appended behind the queued and released records. Binds run in this order, so
                // when one hash has two records the later image stays.
                records.push_back(std::move(found));
            }
        }
    }

    // Binding replacements. Records whose image must be read now are read
    // without the table mutex, from the file system they hold, and their
    // binds keep their place in record order.
    struct Bind {
        uint64_t hash = 0;
        // Null while an immediate read is due, and still null if it fails; the final loop passes
        // over such a bind.
        CachedTexture* texture = nullptr;
        TextureShift shift = TextureShift::None;
        // True takes a counted pack reference, which keeps the image out of pool eviction; Preload
        // and low-mip binds take none.
        bool referenced = false;
    };
    struct ImmediateRead {
        // An index and not a pointer, since binds may reallocate as later records are pushed.
        size_t bindIndex = 0;
        ResolvedReplacement record;
        std::shared_ptr<FileSystem> fileSystem;
    };
    std::vector<Bind> binds;
    std::vector<ImmediateRead> reads;
    if (!records.empty()) {
        std::lock_guard<std::mutex> lock(tableMutex);
        holdPackImages();
        TexturePacks& packs = textureTable.packs;
        bool streamRequested = false;
        for (ResolvedReplacement& r : records) {
            if (packs.loadGeneration != packGeneration || r.fileSystemIndex >= packs.fileSystems.size()) {
                continue;
            }
            if (CachedTexture* t = packs.getTexture(r.fileSystemIndex, r.relativePath)) {
                binds.push_back({r.hash, t, r.shift, r.operation != TextureOperation::Preload});
            } else if (r.operation == TextureOperation::Stream) {
                // The low-mip image stands in until the streamed one arrives. Its transitioned
                // flag lets the layout barrier be issued once, however many records share the
                // image.
                LowMipTexture* lowMip = packs.getLowMipTexture(r.relativePath);
                if (lowMip != nullptr && !lowMip->transitioned) {
                    finalBarriers.emplace_back(lowMip->texture->texture.get(), RenderTextureLayout::SHADER_READ);
                    lowMip->transitioned = true;
                }
                // The insertion succeeds only for a path not requested yet. Two hashes sharing a
                // new path give one stream request and two entries in waitingLoads, and both
                // records are released when the image arrives.
                if (packs.requestedPaths[r.fileSystemIndex].insert(r.relativePath).second) {
                    // streamMutex is taken inside tableMutex here; code that needs both has to
                    // keep that order or it can deadlock.
                    std::lock_guard<std::mutex> streamLock(streamMutex);
                    streamRequests.push_back({r.fileSystemIndex, r.relativePath, false,
                                              packs.fileSystems[r.fileSystemIndex]});
                    streamRequested = true;
                }
                if (lowMip != nullptr) {
                    binds.push_back({r.hash, lowMip->texture.get(), r.shift, false});
                }
                packs.waitingLoads[r.fileSystemIndex].emplace(r.relativePath, r);
            } else {
                // binds.size() is the index of the bind pushed next, which holds this record's
                // place until the read fills it in.
                reads.push_back({binds.size(), r, packs.fileSystems[r.fileSystemIndex]});
                binds.push_back({r.hash, nullptr, r.shift, r.operation != TextureOperation::Preload});
            }
        }
        if (streamRequested) {
            streamCondition.notify_all();
        }
    }
    std::vector<uint8_t> readBytes;
    std::vector<std::unique_ptr<CachedTexture>> readTextures(reads.size());
    for (size_t i = 0; i < reads.size(); i++) {
        const ImmediateRead& read = reads[i];
        if (!readPackFile(*read.fileSystem, read.record.relativePath, PackFileKind::TextureImage, readBytes)) {
            continue;
        }
        // The copy recorded from this buffer runs only after submission, so the buffer stays in
        // loadUploadBuffers until the GPU wait below.
        loadUploadBuffers.emplace_back();
        readTextures[i] = loadTextureFromBytes(copyWorker->device, copyList, readBytes, &loadUploadBuffers.back());
    }
    if (!reads.empty()) {
        std::lock_guard<std::mutex> lock(tableMutex);
        // The packs may have been unloaded while the mutex was free for the reads, so the
        // generation is compared again before images are entered.
        const bool packsStayed = textureTable.packs.loadGeneration == packGeneration;
        for (size_t i = 0; i < reads.size(); i++) {
            if (readTextures[i] == nullptr) {
                continue;
            }
            CachedTexture* t = readTextures[i].release();
            finalBarriers.emplace_back(t->texture.get(), RenderTextureLayout::SHADER_READ);
            if (packsStayed) {
                textureTable.addPackTexture(t, reads[i].record.fileSystemIndex, reads[i].record.relativePath, true);
                binds[reads[i].bindIndex].texture = t;
            } else {
                // Its copy is recorded already; it goes once the GPU is done with it.
                textureTable.evictedTextures.push_back(t);
            }
        }
    }

    copyList->end();
    const RenderCommandList* copyLists[] = {copyList};
    RenderCommandSemaphore* semaphores[] = {copySemaphore.get()};
    // Submitted even when no copy was recorded: the direct list waits on copySemaphore in every
    // submission and would not start without this signal.
    copyWorker->commandQueue->executeCommandLists(copyLists, 1, nullptr, 0, semaphores, 1, nullptr);

    RenderCommandList* directList = directWorker->commandList.get();
    directList->begin();
    if (!preDecodeBarriers.empty()) {
        directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                             preDecodeBarriers.data(), uint32_t(preDecodeBarriers.size()));
    }
    for (size_t i = 0; i < count; i++) {
        const TextureUploadRequest& request = requests[i];
        if (!request.decodeTMEM) {
            continue;
        }
        const LibraryPipeline& decode = shaderLibrary->textureDecode;
        directList->setPipeline(decode.pipeline.get());
        directList->setComputePipelineLayout(decode.pipelineLayout.get());
        const TextureDecodeCB constants = {{request.width, request.height},
                                           request.loadTile.fmt,
                                           request.loadTile.siz,
                                           uint32_t(request.loadTile.tmem) * 8,
                                           uint32_t(request.loadTile.line) * 8,
                                           request.tlut,
                                           request.loadTile.palette};
        directList->setComputePushConstants(0, &constants);
        directList->setComputeDescriptorSet(decodeDescriptorSets[i]->get(), 0);
        // One group covers 8x8 texels, rounded up so that a partial block is decoded too: 33x16
        // gives 5x2 groups.
        directList->dispatch((request.width + 7) / 8, (request.height + 7) / 8, 1);
        finalBarriers.emplace_back(created[i]->texture.get(), RenderTextureLayout::SHADER_READ);
    }
    if (!finalBarriers.empty()) {
        directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                             finalBarriers.data(), uint32_t(finalBarriers.size()));
    }
    directList->end();
    const RenderCommandList* directLists[] = {directList};
    directWorker->commandQueue->executeCommandLists(directLists, 1, semaphores, 1, nullptr, 0,
                                                    directWorker->commandFence.get());
    // The direct list ran behind the copy, so its fence covers both. Only now may the load buffers
    // be freed, the per-request ones be refilled by the next pass, and the slots be shown.
    directWorker->wait();
    loadUploadBuffers.clear();

    {
        std::lock_guard<std::mutex> lock(tableMutex);
        for (size_t i = 0; i < count; i++) {
            // Slots come first, since setReplacement ignores a hash without one.
            textureTable.add(requests[i].hash, created[i]->creationFrame, created[i]);
        }
        // After an unload during the GPU wait the collected images belong to packs that are gone,
        // so all binds are dropped; the new slots stay and show their own textures.
        if (textureTable.packs.loadGeneration == packGeneration) {
            for (const Bind& bind : binds) {
                if (bind.texture != nullptr) {
                    textureTable.setReplacement(bind.hash, bind.texture, bind.shift == TextureShift::Half,
                                                bind.referenced);
                }
            }
        }
        // Runs after the binds, so images just bound with a reference are not among the
        // unreferenced ones the limit may evict.
        textureTable.applyPoolLimit();
        // The count drops only if this pass raised it. Reaching zero destroys the evicted
        // textures; with another holder left they stay in the list.
        if (holdingPackImages && --holdCount == 0) {
            textureTable.destroyEvictedTextures();
        }
    }
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        // Requests queued during the pass sit behind these and stay. The slots were entered before
        // this erase, so a thread that wakes to an empty queue can look its textures up.
        uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(count));
    }
    drainedCondition.notify_all();
    return true;
}

}  // namespace Vidra
