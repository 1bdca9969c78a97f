#pragma once
// Vidra::TextureUploadRequest, Vidra::CachedTexture and the part of
// Vidra::TextureCache the display-list side calls: queued uploads and the
// replacement query. The texture thread that completes the requests is not
// built yet; requests stay queued.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gbi/draw_records.hpp"
#include "render/render_interface.hpp"
#include "textures/texture_table.hpp"

namespace Vidra {

struct TextureUploadRequest {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;  // 0: not palettised
    LoadTile loadTile;
    std::vector<uint8_t> bytes;  // a copy of TMEM, or empty
    bool decodeTMEM = false;
};

struct CachedTexture {
    uint64_t creationFrame = 0;
    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTexture> tmem;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    uint32_t mipLevels = 0;
    uint64_t memorySize = 0;
    std::vector<uint8_t> bytes;
    bool decodeTMEM = false;
};

class TextureCache {
public:
    std::vector<TextureUploadRequest> uploadQueue;
    std::mutex uploadMutex;
    std::condition_variable uploadCondition;
    TextureTable textureTable;
    std::mutex tableMutex;

    // Copies size bytes (none when bytes is null or size 0) into a new request.
    void queueUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t size, uint32_t width,
                     uint32_t height, uint32_t tlut, const LoadTile& loadTile, bool decodeTMEM);
    bool replacementExists(uint64_t hash);
};

}  // namespace Vidra
