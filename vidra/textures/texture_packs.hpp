#pragma once
// Vidra::TexturePacks: the loaded replacement packs of the texture table.
// Packs are not loaded yet, so the set starts and stays empty: searches find
// nothing. It keeps the references slots take on bound replacements.

#include <cstdint>
#include <unordered_map>

namespace Vidra {

struct CachedTexture;

class TexturePacks {
public:
    bool replacementExists(uint64_t hash) const;
    void addReference(const CachedTexture* texture);
    // A texture without references is ignored.
    void removeReference(const CachedTexture* texture);
    uint32_t referenceCount(const CachedTexture* texture) const;

private:
    std::unordered_map<const CachedTexture*, uint32_t> references;
};

}  // namespace Vidra
