// The owner of one side's render targets, keyed by the hash of their key.

#include "framebuffers/framebuffers.hpp"

#include <xxhash.h>

namespace Vidra {

bool RenderTargetKey::isEmpty() const { return usage == 0 || width == 0; }

uint64_t RenderTargetKey::hash() const {
    // Two keys of one hash share a target; that is accepted.
    return XXH3_64bits(this, sizeof(*this));
}

RenderTargetManager::RenderTargetManager() : targets(8), overrides(8) {
    targets.max_load_factor(1.0f);
    overrides.max_load_factor(1.0f);
}

RenderTargetManager::~RenderTargetManager() {
    overrides.clear();
    targets.clear();
}

void RenderTargetManager::setMultisampling(const RenderMultisampling& value) { multisampling = value; }

void RenderTargetManager::setHighPrecisionColor(bool value) { highPrecisionColor = value; }

void RenderTargetManager::destroyAll() { targets.clear(); }

}  // namespace Vidra
