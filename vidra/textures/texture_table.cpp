// The texture slot table: slot reuse, LRU order by last use, replacement
// binding and the age-based eviction whose patience grows with a texture's
// time in use.

#include "textures/texture_table.hpp"

#include <algorithm>
#include <unordered_set>

#include "textures/texture_cache.hpp"

namespace Vidra {

// Keeps parallel vectors indexed by slot, so a hash resolves once and the slot number then serves
// for everything else. add fills a slot, touch answers a lookup and moves the slot to the front of
// the LRU list, and evict walks that list from the back. The calls that bind or unbind
// replacements keep scales and versions in step with the image shown, and give back pack
// references only for bindings that took one. Textures leaving the table wait in evictedTextures
// until destroyEvictedTextures runs, which the destructor also calls.
TextureTable::~TextureTable() {
    for (CachedTexture* texture : textures) {
        delete texture;
    }
    destroyEvictedTextures();
}

void TextureTable::destroyEvictedTextures() {
    for (CachedTexture* texture : evictedTextures) {
        delete texture;
    }
    evictedTextures.clear();
}

void TextureTable::add(uint64_t hash, uint64_t creationFrame, CachedTexture* texture) {
    uint32_t slot;
    // A new slot adds a placeholder to every per-slot vector, so they stay equally long and one
    // index fits them all; a vector added to the table needs its push here too. The real values
    // are written below for new and reused slots alike.
    if (freeSlots.empty()) {
        slot = uint32_t(textures.size());
        textures.push_back(nullptr);
        dimensions.push_back({});
        replacements.push_back(nullptr);
        replacementDimensions.push_back({});
        shiftHalf.push_back(false);
        replacementReferenced.push_back(false);
        scales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        lruPositions.push_back(lru.end());
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    slotByHash[hash] = slot;
    textures[slot] = texture;
    dimensions[slot] = {float(texture->width), float(texture->height), 1.0f};
    replacements[slot] = nullptr;
    shiftHalf[slot] = false;
    replacementReferenced[slot] = false;
    scales[slot] = {1.0f, 1.0f};
    hashes[slot] = hash;
    // Counts on from the slot's previous texture, so a reader comparing versions notices that a
    // reused slot holds something else.
    versions[slot]++;
    creationFrames[slot] = creationFrame;
    generation++;
    lru.push_front({slot, creationFrame});
    lruPositions[slot] = lru.begin();
}

bool TextureTable::touch(uint64_t hash, uint64_t frame, uint32_t* index, float2* scale, float3* dimensionsOut,
                         bool* hasReplacement, bool* hasMipmaps, bool* shiftHalfOut) {
    *scale = {1.0f, 1.0f};
    *hasMipmaps = false;
    *shiftHalfOut = false;
    auto it = slotByHash.find(hash);
    // On a miss hasReplacement and dimensionsOut are left unwritten, so a caller reads them only
    // after true. Index 0 is also a valid slot and does not by itself mean a miss.
    if (it == slotByHash.end()) {
        *index = 0;
        return false;
    }
    const uint32_t slot = it->second;
    *index = slot;
    const CachedTexture* replacement = replacements[slot];
    if (replacementsEnabled && replacement != nullptr) {
        *hasReplacement = true;
        *scale = scales[slot];
        *dimensionsOut = replacementDimensions[slot];
        *hasMipmaps = replacement->mipLevels > 1;
        *shiftHalfOut = shiftHalf[slot];
    } else {
        *hasReplacement = false;
        *dimensionsOut = dimensions[slot];
    }
    lru.erase(lruPositions[slot]);
    lru.push_front({slot, frame});
    lruPositions[slot] = lru.begin();
    return true;
}

void TextureTable::setReplacement(uint64_t hash, CachedTexture* replacement, bool shiftHalfValue, bool referenced) {
    auto it = slotByHash.find(hash);
    if (it == slotByHash.end()) {
        return;
    }
    const uint32_t slot = it->second;
    // Rebinding the image already shown changes only the shift; leaving here keeps its reference
    // count and the slot's version as they were.
    if (replacements[slot] == replacement) {
        shiftHalf[slot] = shiftHalfValue;
        return;
    }
    if (replacements[slot] != nullptr && replacementReferenced[slot]) {
        packs.removeReference(replacements[slot]);
    }
    replacements[slot] = replacement;
    shiftHalf[slot] = shiftHalfValue;
    replacementReferenced[slot] = referenced;
    const CachedTexture* texture = textures[slot];
    // Sizes relative to the slot's own texture: a 128x64 image over a 32x32 texture gives {4, 2}.
    scales[slot] = {float(replacement->width) / float(texture->width),
                    float(replacement->height) / float(texture->height)};
    replacementDimensions[slot] = {float(replacement->width), float(replacement->height),
                                   float(replacement->mipLevels)};
    versions[slot]++;
    generation++;
    if (referenced) {
        packs.addReference(replacement);
    }
}

bool TextureTable::evict(uint64_t frame, std::vector<uint64_t>* evictedHashes) {
    evictedHashes->clear();
    auto it = lru.end();
    while (it != lru.begin()) {
        --it;
        const uint32_t slot = it->slot;
        const uint64_t lastUse = it->lastUse;
        const uint64_t lifetime = lastUse - creationFrames[slot];
        // The patience is the span from creation to last use, clamped to 8..128 frames. Created at
        // frame 100 and last used at 150, a texture may go from frame 200; one never touched after
        // frame 100 may go from 108.
        const uint64_t threshold = std::clamp(lifetime, MinimumUnusedFrames, MaximumUnusedFrames);
        if (frame - lastUse >= threshold) {
            evictedTextures.push_back(textures[slot]);
            textures[slot] = nullptr;
            scales[slot] = {1.0f, 1.0f};
            const uint64_t hash = hashes[slot];
            hashes[slot] = 0;
            creationFrames[slot] = 0;
            freeSlots.push_back(slot);
            lruPositions[slot] = lru.end();
            slotByHash.erase(hash);
            evictedHashes->push_back(hash);
            // erase hands back the element after this one, toward the back; the walk goes on toward the front.
            it = lru.erase(it);
            if (replacements[slot] != nullptr && replacementReferenced[slot]) {
                packs.removeReference(replacements[slot]);
            }
            replacements[slot] = nullptr;
            shiftHalf[slot] = false;
            replacementReferenced[slot] = false;
        } else if (lastUse == frame) {
            // Entries nearer the front were added or touched later, so the walk ends at one used
            // this frame. An entry that merely stays does not end it, since thresholds differ: one
            // idle for 20 frames may have a threshold of 50 while the next, idle for 10, has
            // passed its 8.
            break;
        }
    }
    return !evictedHashes->empty();
}

void TextureTable::addPackTexture(CachedTexture* texture, uint32_t fileSystemIndex, const std::string& relativePath,
                                  bool pooled) {
    CachedTexture* previous = packs.addTexture(texture, fileSystemIndex, relativePath, pooled);
    if (previous == nullptr) {
        return;
    }
    for (uint32_t slot = 0; slot < replacements.size(); slot++) {
        if (replacements[slot] != previous) {
            continue;
        }
        replacements[slot] = texture;
        // Not null here: evict clears the binding when it frees a slot, so a slot with a
        // replacement is occupied.
        const CachedTexture* own = textures[slot];
        scales[slot] = {float(texture->width) / float(own->width), float(texture->height) / float(own->height)};
        replacementDimensions[slot] = {float(texture->width), float(texture->height), float(texture->mipLevels)};
        versions[slot]++;
        generation++;
        // The flag stays as it was, and the new image takes one reference for each slot that
        // counted one on the old, so later removals balance.
        if (replacementReferenced[slot]) {
            packs.addReference(texture);
        }
    }
    evictedTextures.push_back(previous);
}

void TextureTable::applyPoolLimit() {
    std::vector<CachedTexture*> evicted;
    packs.applyPoolLimit(&evicted);
    if (evicted.empty()) {
        return;
    }
    const std::unordered_set<const CachedTexture*> gone(evicted.begin(), evicted.end());
    for (uint32_t slot = 0; slot < replacements.size(); slot++) {
        if (replacements[slot] != nullptr && gone.count(replacements[slot]) != 0) {
            // No removeReference here, because these images have already left the packs. The slot
            // falls back to its own texture.
            replacements[slot] = nullptr;
            shiftHalf[slot] = false;
            replacementReferenced[slot] = false;
            scales[slot] = {1.0f, 1.0f};
            versions[slot]++;
            generation++;
        }
    }
    evictedTextures.insert(evictedTextures.end(), evicted.begin(), evicted.end());
}

void TextureTable::clearReplacements() {
    for (uint32_t slot = 0; slot < replacements.size(); slot++) {
        if (replacements[slot] == nullptr) {
            continue;
        }
        if (replacementReferenced[slot]) {
            packs.removeReference(replacements[slot]);
        }
        replacements[slot] = nullptr;
        shiftHalf[slot] = false;
        replacementReferenced[slot] = false;
        scales[slot] = {1.0f, 1.0f};
        versions[slot]++;
    }
    generation++;
}

}  // namespace Vidra
