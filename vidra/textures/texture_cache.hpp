#pragma once
// Vidra::TextureUploadRequest, Vidra::CachedTexture and Vidra::TextureCache:
// the display-list thread queues copies of TMEM, the "Vidra Texture" thread
// uploads them in batches, decodes them to RGBA32 on the GPU and enters them
// into the slot table, and evicted textures wait for the last hold to end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gbi/draw_records.hpp"
#include "render/render_interface.hpp"
#include "textures/texture_table.hpp"

namespace Vidra {

class RenderWorker;
class StreamWorker;
struct ShaderLibrary;
struct TextureDecodeDescriptorSet;

inline constexpr uint32_t TMEMCopyBytes = 4096;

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

    // Makes `texture` a width x height RGBA8 image of pixels (rows rowPitch
    // bytes apart), written into a new upload buffer stored in *uploadBuffer,
    // and records its barrier and copy on list. False when the GPU objects
    // cannot be created.
    bool setRGBA32(RenderDevice* device, RenderCommandList* list, const uint8_t* pixels, uint32_t width,
                   uint32_t height, uint32_t rowPitch, std::unique_ptr<RenderBuffer>* uploadBuffer);
};

// A texture from the bytes of a DDS or PNG file, its upload recorded on list
// from a new buffer stored in *uploadBuffer (kept alive by the caller until the
// list has run); the texture is left in the copy-destination layout. Null for
// other data, for a file the DDS reader refuses, and for a PNG the decoder
// refuses, that is larger than MaxReplacementDimension in either dimension or
// whose texels would take more than a texture image file may hold; both are
// refused before it is decoded.
std::unique_ptr<CachedTexture> loadTextureFromBytes(RenderDevice* device, RenderCommandList* list,
                                                    const std::vector<uint8_t>& bytes,
                                                    std::unique_ptr<RenderBuffer>* uploadBuffer);

class TextureCache {
public:
    // Names of the GPU objects the texture thread creates, each followed by a
    // process-wide counter that starts at 0.
    static constexpr const char* TMEMTextureName = "Texture Cache TMEM #";
    static constexpr const char* DecodedTextureName = "Texture Cache RGBA32 #";

    ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUploadRequest> uploadQueue;  // oldest first; removed once entered
    std::vector<ResolvedReplacement> replacementLoads;
    std::vector<StreamResult> streamResults;
    std::vector<std::unique_ptr<RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<RenderBuffer>> loadUploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadMutex;
    std::condition_variable uploadCondition;
    std::condition_variable drainedCondition;
    std::thread textureThread;
    std::atomic<bool> textureThreadRunning{false};
    std::deque<StreamRequest> streamRequests;  // the newest at the back, served first
    std::mutex streamMutex;
    std::condition_variable streamCondition;
    int32_t busyStreamWorkers = 0;
    std::list<std::unique_ptr<StreamWorker>> streamWorkers;
    std::mutex statisticsMutex;
    uint64_t streamTimeTotal = 0;
    uint64_t streamCount = 0;
    TextureTable textureTable;
    std::mutex tableMutex;
    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    std::unique_ptr<RenderCommandList> copyCommandList;
    std::unique_ptr<RenderCommandFence> copyFence;
    std::unique_ptr<RenderCommandSemaphore> copySemaphore;
    std::unique_ptr<RenderPool> uploadPool;
    std::mutex poolMutex;
    int32_t holdCount = 0;
    // The texture thread's: an upload skipped for want of a mapped buffer is
    // reported once, not at every pass that meets one.
    bool uploadSkipReported = false;

    // A cache without workers and without a texture thread: requests stay
    // queued. What the display-list side's own tests run against.
    TextureCache();
    // Starts the texture thread and streamThreadCount stream workers.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamThreadCount,
                 ShaderLibrary* shaderLibrary);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Copies size bytes (none when bytes is null or size 0; at most the 4096
    // bytes of TMEM) into a new request and wakes the texture thread.
    void queueUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t size, uint32_t width,
                     uint32_t height, uint32_t tlut, const LoadTile& loadTile, bool decodeTMEM);
    // Returns once every request queued before the call has its slot; at once
    // for a cache without a texture thread.
    void waitForUploadQueueEmpty();
    void waitForStreamIdle(bool clearQueue);
    bool touchTexture(uint64_t hash, uint64_t frame, uint32_t* index, float2* scale, float3* dimensions,
                      bool* hasReplacement, bool* hasMipmaps, bool* shiftHalf);
    bool touchTextureIndex(uint64_t hash, uint64_t frame, uint32_t* index);
    // The slot's texture; null for a free slot or a slot that does not exist.
    CachedTexture* textureAt(uint32_t index);
    bool evictUnused(uint64_t frame, std::vector<uint64_t>* evictedHashes);
    void holdEvictedTextures();
    // The release that ends the last hold destroys the evicted textures.
    void releaseEvictedTextures();
    uint64_t averageStreamTime();
    void setPoolLimit(uint64_t bytes);
    void getPoolStats(uint64_t* used, uint64_t* cached, uint64_t* limit);

    // Replacements. findReplacement expects the table mutex held.
    void findReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile* tile,
                         const std::vector<uint8_t>* tmem, bool hashOlderVersions,
                         std::vector<ResolvedReplacement>* out, uint64_t onlyHash);
    bool replacementExists(uint64_t hash);
    bool replaceTextureFromFile(uint64_t hash, const std::string& relativePath, TextureShift shift);

    // Texture packs.
    bool loadReplacementSources(const std::vector<ReplacementSource>& sources);
    bool loadReplacementSource(const ReplacementSource& source);
    void unloadReplacements();
    void recheckReplacements(bool clearPending, uint64_t onlyHash);
    bool saveDatabase();
    void setDefaultOperation(TextureOperation operation);
    void setDefaultShift(TextureShift shift);
    void setTextureOperation(uint64_t hash, TextureOperation operation);
    void setTextureShift(uint64_t hash, TextureShift shift);
    // The caller holds the table mutex.
    void storeDatabaseEntry(uint64_t hash, const TextureDatabaseEntry& entry);
    void removeUnusedEntries();

private:
    friend class StreamWorker;
    // recheckReplacements with the table mutex already held.
    void recheckReplacementsLocked(bool clearPending, uint64_t onlyHash);

    void textureThreadLoop();
    // One pass over the requests present when it starts; false once the thread is to stop.
    bool runTexturePass();
};

}  // namespace Vidra
