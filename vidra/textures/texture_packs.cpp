// The replacement images of the loaded packs: keys, reference counts, the
// pool limit that evicts the least recently unreferenced image, unloading,
// the editable database's writer and the search for a texture's record.

#include "textures/texture_packs.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "textures/texture_cache.hpp"
#include "textures/texture_hash.hpp"

namespace Vidra {

TexturePacks::TexturePacks() = default;

// Images that unload has handed out are no longer in the map, so they are not deleted a second
// time here.
TexturePacks::~TexturePacks() {
    for (auto& [key, entry] : images) {
        delete entry.texture;
    }
}

// The index goes in as four bytes, lowest first, so index 1 is 01 00 00 00 on any machine. Its
// fixed width keeps index and path from running into each other, and the same path in two packs
// gets two keys.
uint64_t TexturePacks::imageKey(uint32_t fileSystemIndex, const std::string& relativePath) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    const uint8_t index[4] = {uint8_t(fileSystemIndex), uint8_t(fileSystemIndex >> 8), uint8_t(fileSystemIndex >> 16),
                              uint8_t(fileSystemIndex >> 24)};
    XXH3_64bits_update(state, index, sizeof(index));
    XXH3_64bits_update(state, relativePath.data(), relativePath.size());
    const uint64_t key = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return key;
}

// Returns the different texture this image held before, which the caller then owns, or null.
// Pooled images take part in reference counting and eviction; the others get no imageByTexture
// entry, so addReference and removeReference ignore them.
CachedTexture* TexturePacks::addTexture(CachedTexture* texture, uint32_t fileSystemIndex,
                                        const std::string& relativePath, bool pooled) {
    const uint64_t key = imageKey(fileSystemIndex, relativePath);
    ImageEntry& entry = images[key];
    CachedTexture* previous = nullptr;
    if (entry.texture != nullptr && entry.texture != texture) {
        // The image it held would otherwise be lost to every owner while slots
        // may still sample it: it leaves the pool and goes back to the caller.
        previous = entry.texture;
        if (entry.pooled) {
            if (entry.inUnreferenced) {
                unreferenced.erase(entry.unreferencedPosition);
            }
            if (entry.referenceCount > 0) {
                // A pooled image counts in usedBytes only while referenced. The subtractions are
                // clamped with std::min because the unsigned totals would otherwise wrap to huge
                // values.
                usedBytes -= std::min(usedBytes, previous->memorySize);
            }
            imageByTexture.erase(previous);
        } else {
            usedBytes -= std::min(usedBytes, previous->memorySize);
        }
        cachedBytes -= std::min(cachedBytes, previous->memorySize);
        // Starts the entry afresh, so the new texture does not inherit the reference count or list
        // position of the old one.
        entry = ImageEntry();
    }
    entry.fileSystemIndex = fileSystemIndex;
    entry.relativePath = relativePath;
    entry.texture = texture;
    // Going on would list the texture twice, count its bytes twice and mark it unreferenced while
    // slots still use it.
    if (pooled && previous == nullptr && entry.pooled) {
        return nullptr;  // the same image entered again
    }
    entry.pooled = pooled;
    if (pooled) {
        // A new image has no references yet. At the front of the list it is the last candidate for
        // eviction, which takes from the back.
        unreferenced.push_front(texture);
        entry.unreferencedPosition = unreferenced.begin();
        entry.inUnreferenced = true;
        imageByTexture[texture] = key;
        cachedBytes += texture->memorySize;
    }
    return previous;
}

CachedTexture* TexturePacks::getTexture(uint32_t fileSystemIndex, const std::string& relativePath) const {
    auto it = images.find(imageKey(fileSystemIndex, relativePath));
    return it == images.end() ? nullptr : it->second.texture;
}

LowMipTexture* TexturePacks::getLowMipTexture(const std::string& relativePath) {
    auto it = lowMipTextures.find(relativePath);
    return it == lowMipTextures.end() ? nullptr : &it->second;
}

void TexturePacks::addReference(const CachedTexture* texture) {
    auto found = imageByTexture.find(texture);
    if (found == imageByTexture.end()) {
        return;
    }
    ImageEntry& entry = images.at(found->second);
    // Only the step from 0 to 1 takes the image out of the eviction list and adds its size to
    // usedBytes. Three references to a 4 MB image still count as 4 MB.
    if (entry.referenceCount == 0) {
        if (entry.inUnreferenced) {
            unreferenced.erase(entry.unreferencedPosition);
            entry.inUnreferenced = false;
        }
        usedBytes += texture->memorySize;
    }
    entry.referenceCount++;
}

void TexturePacks::removeReference(const CachedTexture* texture) {
    auto found = imageByTexture.find(texture);
    if (found == imageByTexture.end()) {
        return;
    }
    ImageEntry& entry = images.at(found->second);
    if (entry.referenceCount == 0) {
        return;
    }
    // The last reference moves the image to the front of the list, so the back holds the one
    // unreferenced longest. Its bytes leave usedBytes but stay in cachedBytes, as the image is
    // still loaded.
    if (--entry.referenceCount == 0) {
        unreferenced.push_front(entry.texture);
        entry.unreferencedPosition = unreferenced.begin();
        entry.inUnreferenced = true;
        usedBytes -= std::min(usedBytes, texture->memorySize);
    }
}

uint32_t TexturePacks::referenceCount(const CachedTexture* texture) const {
    auto found = imageByTexture.find(texture);
    return found == imageByTexture.end() ? 0 : images.at(found->second).referenceCount;
}

// Evicts from the back until the total fits. With a limit of 100, a total of 130 and sizes 20, 15
// and 40 from the back, it removes 20 and 15 and stops at 95. Referenced images are not in the
// list, so the total can stay above the limit. The caller takes ownership of the evicted textures.
void TexturePacks::applyPoolLimit(std::vector<CachedTexture*>* evicted) {
    while (cachedBytes > poolLimit && !unreferenced.empty()) {
        CachedTexture* texture = unreferenced.back();
        evicted->push_back(texture);
        auto found = imageByTexture.find(texture);
        if (found != imageByTexture.end()) {
            auto image = images.find(found->second);
            if (image != images.end()) {
                const uint32_t index = image->second.fileSystemIndex;
                if (index < requestedPaths.size()) {
                    // The path must no longer count as requested, since its image is gone and has
                    // to be streamed again when next needed.
                    requestedPaths[index].erase(image->second.relativePath);
                }
                images.erase(image);
            }
            imageByTexture.erase(found);
        }
        unreferenced.pop_back();
        cachedBytes -= std::min(cachedBytes, texture->memorySize);
    }
}

// Hands all textures to the caller instead of deleting them. It leaves database and requestedPaths
// as they are; the caller deals with those.
void TexturePacks::unload(std::vector<CachedTexture*>* released) {
    for (auto& [key, entry] : images) {
        released->push_back(entry.texture);
    }
    for (auto& [path, lowMip] : lowMipTextures) {
        // release() gives up ownership, so clearing lowMipTextures below does not destroy a
        // texture the caller now holds.
        released->push_back(lowMip.texture.release());
    }
    images.clear();
    imageByTexture.clear();
    unreferenced.clear();
    lowMipTextures.clear();
    sources.clear();
    hashVersionsInUse.clear();
    fileSystems.clear();
    resolvedMaps.clear();
    fileSystemHashVersions.clear();
    waitingLoads.clear();
    editable = false;
    usedBytes = 0;
    cachedBytes = 0;
    // Counted up rather than reset, so that a number noted before the unload differs from the
    // present one.
    loadGeneration++;
}

bool TexturePacks::writeDatabase(std::ostream& stream) {
    try {
        // dump throws on strings that are not valid UTF-8. std::endl flushes, so a failed write
        // can already show in the stream state checked below.
        stream << database.toJson().dump(4) << std::endl;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
    return !stream.bad();
}

// Drops an entry only if it has no path of its own and no file was matched to its hash. An entry
// with an empty path survives when the resolved map names a file for it.
void TexturePacks::removeUnusedEntries() {
    std::vector<TextureDatabaseEntry> kept;
    for (const TextureDatabaseEntry& entry : database.textures) {
        bool resolved = false;
        if (!resolvedMaps.empty()) {
            auto it = resolvedMaps[0].find(TextureDatabase::stringToHash(entry.hashes.vidra));
            resolved = it != resolvedMaps[0].end() && !it->second.relativePath.empty();
        }
        if (!entry.path.empty() || resolved) {
            kept.push_back(entry);
        }
    }
    database.textures = std::move(kept);
    // Removing entries shifts those behind them, so the lookup by hash has to be rebuilt.
    database.buildHashMap();
}

bool TexturePacks::findReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                   const LoadTile& tile, const std::vector<uint8_t>& tmem, bool hashOlderVersions,
                                   uint64_t onlyHash, ResolvedReplacement* out) const {
    // One hash per version, with the given hash as the starting value. With packs of versions 3
    // and 5 and hashOlderVersions set, only element 3 is computed again; without it, each pack is
    // searched with the given hash.
    uint64_t versionHashes[TextureDatabaseConfiguration::CurrentHashVersion + 1];
    std::vector<uint8_t> fullTmem;
    for (uint32_t v = 0; v <= TextureDatabaseConfiguration::CurrentHashVersion; v++) {
        versionHashes[v] = hash;
    }
    for (uint32_t v : hashVersionsInUse) {
        if (hashOlderVersions && v < CurrentTextureHashVersion) {
            // The hash reads all of TMEM; a shorter copy counts as zeros beyond its end.
            if (fullTmem.empty()) {
                fullTmem.assign(TMEMCopyBytes, 0);
                std::memcpy(fullTmem.data(), tmem.data(), std::min<size_t>(tmem.size(), TMEMCopyBytes));
            }
            versionHashes[v] = hashTmemTexture(fullTmem.data(), tile, width, height, tlut, v);
        }
    }
    // The last source is asked first and the first hit wins, so a later pack overrides an earlier
    // one.
    for (size_t i = resolvedMaps.size(); i-- > 0;) {
        const uint32_t version = i < fileSystemHashVersions.size() ? fileSystemHashVersions[i] : 0;
        const uint64_t h = versionHashes[std::min(version, TextureDatabaseConfiguration::CurrentHashVersion)];
        // onlyHash is compared with the hash in this pack's version, the form in which its map and
        // database name the texture.
        if (onlyHash != 0 && onlyHash != h) {
            continue;
        }
        auto it = resolvedMaps[i].find(h);
        if (it != resolvedMaps[i].end()) {
            *out = it->second;
            return true;
        }
    }
    return false;
}

// Compares the hash as given, without converting it to each pack's version as findReplacement
// does.
bool TexturePacks::replacementExists(uint64_t hash) const {
    for (size_t i = resolvedMaps.size(); i-- > 0;) {
        if (resolvedMaps[i].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Vidra
