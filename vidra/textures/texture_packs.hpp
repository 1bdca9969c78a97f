#pragma once
// Vidra::TexturePacks: the loaded replacement packs of the texture table:
// their file systems and resolved maps, the replacement images read so far
// with their reference counts, and the byte pool that evicts the images no
// slot references, least recently unreferenced first. Every operation runs
// under the texture cache's table mutex.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "gbi/draw_records.hpp"
#include "textures/file_system.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture_database.hpp"

namespace Vidra {

struct CachedTexture;

struct ReplacementSource {
    std::filesystem::path path;    // a directory or a pack file
    std::string packSubdirectory;  // inside a pack file; "" for its root
};

struct StreamRequest {
    uint32_t fileSystemIndex = 0;
    std::string path;
    bool preload = false;
    // The file system the path belongs to, held by the request so that a
    // worker reads it without the table mutex even while packs are swapped.
    std::shared_ptr<FileSystem> fileSystem;
};

struct StreamResult {
    CachedTexture* texture = nullptr;  // owned until entered into the packs
    uint32_t fileSystemIndex = 0;
    std::string path;
    bool preload = false;
};

class TexturePacks {
public:
    struct ImageEntry {
        uint32_t fileSystemIndex = 0;
        std::string relativePath;
        CachedTexture* texture = nullptr;  // owned
        uint32_t referenceCount = 0;
        std::list<CachedTexture*>::iterator unreferencedPosition;
        bool inUnreferenced = false;
        bool pooled = false;
    };

    std::unordered_map<uint64_t, ImageEntry> images;
    std::unordered_map<const CachedTexture*, uint64_t> imageByTexture;  // pooled image -> its key in images
    std::list<CachedTexture*> unreferenced;                            // most recently unreferenced first
    std::vector<uint32_t> hashVersionsInUse;
    LowMipTextureMap lowMipTextures;
    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    std::vector<ResolvedReplacementMap> resolvedMaps;
    std::vector<uint32_t> fileSystemHashVersions;
    std::vector<std::set<std::string>> requestedPaths;
    std::vector<std::multimap<std::string, ResolvedReplacement>> waitingLoads;
    std::vector<ReplacementSource> sources;
    uint64_t usedBytes = 0;
    uint64_t cachedBytes = 0;
    uint64_t poolLimit = 0;
    TextureDatabase database;
    bool editable = false;
    // Moves on at every unload, so that work begun on packs that are gone
    // since is not bound to slots.
    std::atomic<uint64_t> loadGeneration{0};

    TexturePacks();
    ~TexturePacks();
    TexturePacks(const TexturePacks&) = delete;
    TexturePacks& operator=(const TexturePacks&) = delete;

    // The key of a (file system, path) image.
    static uint64_t imageKey(uint32_t fileSystemIndex, const std::string& relativePath);

    // Takes ownership of texture. When the key already holds another image,
    // that image leaves the packs and is returned, for the caller to unbind
    // and release; null otherwise.
    CachedTexture* addTexture(CachedTexture* texture, uint32_t fileSystemIndex, const std::string& relativePath,
                              bool pooled);
    CachedTexture* getTexture(uint32_t fileSystemIndex, const std::string& relativePath) const;
    LowMipTexture* getLowMipTexture(const std::string& relativePath);
    // References to images that are not pooled change nothing.
    void addReference(const CachedTexture* texture);
    void removeReference(const CachedTexture* texture);
    uint32_t referenceCount(const CachedTexture* texture) const;
    void applyPoolLimit(std::vector<CachedTexture*>* evicted);
    void unload(std::vector<CachedTexture*>* released);
    bool writeDatabase(std::ostream& stream);
    void removeUnusedEntries();

    // The newest source's record for the texture, each source searched with
    // the hash of its own version; tmem may be empty when hashOlderVersions is off.
    bool findReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& tile,
                         const std::vector<uint8_t>& tmem, bool hashOlderVersions, uint64_t onlyHash,
                         ResolvedReplacement* out) const;
    bool replacementExists(uint64_t hash) const;
};

}  // namespace Vidra
