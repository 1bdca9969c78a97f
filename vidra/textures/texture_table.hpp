#pragma once
// Vidra::TextureTable: the texture cache's slots. Hashes map to slots, each
// slot keeps its texture, its bound replacement and the numbers a shader
// samples them with, and slots are ordered by last use for eviction.
// Every operation runs under the cache's table mutex; the table takes no lock.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "gbi/draw_records.hpp"
#include "textures/texture_packs.hpp"

namespace Vidra {

struct CachedTexture;

class TextureTable {
public:
    struct LRUEntry {
        uint32_t slot = 0;
        uint64_t lastUse = 0;
    };
    // A texture unused for this many frames at least goes, and at most this many it stays.
    static constexpr uint64_t MinimumUnusedFrames = 8;
    static constexpr uint64_t MaximumUnusedFrames = 128;

    std::unordered_map<uint64_t, uint32_t> slotByHash;
    std::vector<CachedTexture*> textures;  // owned; null for a free slot
    std::vector<float3> dimensions;
    std::vector<CachedTexture*> replacements;  // owned by the packs
    std::vector<float3> replacementDimensions;
    std::vector<bool> shiftHalf;
    std::vector<bool> replacementReferenced;
    std::vector<float2> scales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t generation = 0;
    std::list<LRUEntry> lru;  // most recently used first
    std::vector<std::list<LRUEntry>::iterator> lruPositions;
    std::vector<CachedTexture*> evictedTextures;  // owned, waiting for the last hold to end
    TexturePacks packs;
    bool replacementsEnabled = true;

    TextureTable() = default;
    ~TextureTable();
    TextureTable(const TextureTable&) = delete;
    TextureTable& operator=(const TextureTable&) = delete;

    void add(uint64_t hash, uint64_t creationFrame, CachedTexture* texture);
    bool touch(uint64_t hash, uint64_t frame, uint32_t* index, float2* scale, float3* dimensions,
               bool* hasReplacement, bool* hasMipmaps, bool* shiftHalf);
    // Nothing happens when the hash has no slot.
    void setReplacement(uint64_t hash, CachedTexture* replacement, bool shiftHalf, bool referenced);
    // Frees slots unused for long enough; true when at least one was freed.
    bool evict(uint64_t frame, std::vector<uint64_t>* evictedHashes);
    // Destroys the textures in evictedTextures and empties the list.
    void destroyEvictedTextures();

    // Enters a replacement image into the packs. An image the packs held for
    // the same file gives its slots over to the new one and waits with the
    // evicted textures for the last hold to end.
    void addPackTexture(CachedTexture* texture, uint32_t fileSystemIndex, const std::string& relativePath,
                        bool pooled);
    // The packs' pool limit; evicted images go to evictedTextures, and a slot
    // still showing one without a reference (an image a Preload record bound)
    // loses it rather than keep a texture that is about to be destroyed.
    void applyPoolLimit();
    // Unbinds every slot's replacement; the generation moves on once.
    void clearReplacements();
};

}  // namespace Vidra
