// The "Vidra Texture" thread: each pass takes every queued request, copies
// their TMEM into 1D textures on the copy queue, decodes them to RGBA32 on the
// direct queue behind the copy's semaphore, and enters them into the slot
// table only once the GPU has finished, so a slot never shows unfinished work.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "app/core/render_worker.hpp"
#include "app/core/timing.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> decodedTextureCounter{0};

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
    std::vector<RenderTextureBarrier> copyBarriers;
    std::vector<RenderTextureBarrier> preDecodeBarriers;
    std::vector<RenderTextureBarrier> finalBarriers;
    {
        std::unique_lock<std::mutex> lock(uploadMutex);
        uploadCondition.wait(lock, [this] { return !textureThreadRunning.load() || !uploadQueue.empty(); });
        if (!textureThreadRunning.load()) {
            return false;
        }
        // The queue keeps the requests until their slots exist, so a wait for
        // an empty queue also waits for this pass.
        requests = uploadQueue;
    }
    if (requests.empty()) {
        return true;
    }

    const size_t count = requests.size();
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        while (uploadBuffers.size() < count) {
            RenderBufferDesc desc;
            desc.size = TMEMCopyBytes;
            desc.heapType = RenderHeapType::UPLOAD;
            uploadBuffers.push_back(uploadPool->createBuffer(desc));
        }
    }
    while (decodeDescriptorSets.size() < count) {
        decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device));
    }

    RenderCommandList* copyList = copyWorker->commandList.get();
    copyList->begin();
    std::vector<CachedTexture*> created(count);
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
            void* mapped = uploadBuffers[i]->map(0, nullptr);
            std::memcpy(mapped, request.bytes.data(), request.bytes.size());
            uploadBuffers[i]->unmap(0, nullptr);
        }
        copyBarriers.emplace_back(texture->tmem.get(), RenderTextureLayout::COPY_DEST);
    }
    copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
    for (size_t i = 0; i < count; i++) {
        const TextureUploadRequest& request = requests[i];
        CachedTexture* texture = created[i];
        const auto byteCount = uint32_t(request.bytes.size());
        if (byteCount > 0) {
            copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->tmem.get()),
                                        RenderTextureCopyLocation::PlacedFootprint(uploadBuffers[i].get(),
                                                                                   RenderFormat::R8_UINT, byteCount,
                                                                                   1, 1, byteCount),
                                        0, 0, 0, nullptr);
        }
        preDecodeBarriers.emplace_back(texture->tmem.get(), RenderTextureLayout::SHADER_READ);
        if (request.decodeTMEM) {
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
        // The replacement search joins here once texture packs can be loaded.
    }
    copyList->end();
    const RenderCommandList* copyLists[] = {copyList};
    RenderCommandSemaphore* semaphores[] = {copySemaphore.get()};
    copyWorker->commandQueue->executeCommandLists(copyLists, 1, nullptr, 0, semaphores, 1, nullptr);

    RenderCommandList* directList = directWorker->commandList.get();
    directList->begin();
    directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                         preDecodeBarriers.data(), uint32_t(preDecodeBarriers.size()));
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
    directWorker->wait();
    loadUploadBuffers.clear();

    {
        std::lock_guard<std::mutex> lock(tableMutex);
        for (size_t i = 0; i < count; i++) {
            textureTable.add(requests[i].hash, created[i]->creationFrame, created[i]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(count));
    }
    drainedCondition.notify_all();
    return true;
}

}  // namespace Vidra
