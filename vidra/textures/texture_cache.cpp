// Queued texture uploads and the replacement query of the texture cache.

#include "textures/texture_cache.hpp"

namespace Vidra {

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
        request.bytes.assign(bytes, bytes + size);
    }
    request.decodeTMEM = decodeTMEM;
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        uploadQueue.push_back(std::move(request));
    }
    uploadCondition.notify_all();
}

bool TextureCache::replacementExists(uint64_t hash) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return textureTable.packs.replacementExists(hash);
}

}  // namespace Vidra
