// The empty pack set and its reference counts.

#include "textures/texture_packs.hpp"

namespace Vidra {

bool TexturePacks::replacementExists(uint64_t) const { return false; }

void TexturePacks::addReference(const CachedTexture* texture) { references[texture]++; }

void TexturePacks::removeReference(const CachedTexture* texture) {
    auto it = references.find(texture);
    if (it == references.end()) {
        return;
    }
    if (--it->second == 0) {
        references.erase(it);
    }
}

uint32_t TexturePacks::referenceCount(const CachedTexture* texture) const {
    auto it = references.find(texture);
    return it == references.end() ? 0 : it->second;
}

}  // namespace Vidra
