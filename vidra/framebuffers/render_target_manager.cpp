// The owner of one side's render targets, keyed by the hash of their key, and
// the cache of framebuffer objects per pair of colour and depth targets.
#include "framebuffers/framebuffers.hpp"

#include <cstring>
#include <xxhash.h>

namespace Vidra {

bool RenderTargetKey::isEmpty() const { return usage == 0 || width == 0; }

uint64_t RenderTargetKey::hash() const {
    // Two keys of one hash share a target; that is accepted.
    return XXH3_64bits(this, sizeof(*this));
}

RenderFramebufferKey RenderFramebufferKey::make(const RenderTargetKey& color, const RenderTargetKey* depth,
                                                uint32_t discriminator) {
    RenderFramebufferKey key;
    // The hash runs over the raw bytes of the key, so the whole object is zeroed first, padding
    // included. Without a depth key that part stays zero.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.colorKey = color;
    if (depth != nullptr) {
        key.depthKey = *depth;
    }
    key.discriminator = discriminator;
    return key;
}

uint64_t RenderFramebufferKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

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

// Finds or creates the target for a key. An override wins unless it is null or ignored. A new
// target has no textures yet and takes the sampling and precision set at that moment, so later
// setter calls don't alter existing targets. The reference survives growth of the map, because the
// map holds pointers.
RenderTarget& RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    const uint64_t h = key.hash();
    if (!ignoreOverrides) {
        auto it = overrides.find(h);
        if (it != overrides.end() && it->second != nullptr) {
            return *it->second;
        }
    }
    std::unique_ptr<RenderTarget>& slot = targets[h];
    if (slot == nullptr) {
        slot = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, highPrecisionColor);
    }
    return *slot;
}

void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) {
    // The pointer is only borrowed, so the target has to outlive the override or be removed from
    // here first.
    overrides[key.hash()] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }

void RenderTargetManager::destroyAll() { targets.clear(); }

RenderFramebufferCache::RenderFramebufferCache(RenderDevice* device) : device(device), entries(8) {}

RenderFramebufferCache::Entry& RenderFramebufferCache::get(const RenderFramebufferKey& key,
                                                           RenderTarget* colorTarget, RenderTarget* depthTarget) {
    Entry& entry = entries[key.hash()];
    // An entry with a target is already built and is returned as it stands, without comparing the
    // arguments or revisions. Entries have to be dropped through discardTarget or reset to be
    // rebuilt. Without a device the entry stays blank.
    if (entry.colorTarget != nullptr || entry.depthTarget != nullptr || device == nullptr) {
        return entry;
    }
    entry.key = key;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    entry.colorRevision = colorTarget != nullptr ? colorTarget->textureRevision : 0;
    entry.depthRevision = depthTarget != nullptr ? depthTarget->textureRevision : 0;
    const RenderTexture* color = colorTarget != nullptr ? colorTarget->texture.get() : nullptr;
    const RenderTexture* depth = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    RenderFramebufferDesc desc;
    desc.colorAttachments = &color;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth;
    entry.framebuffer = device->createFramebuffer(desc);
    if (depth != nullptr) {
        // The second framebuffer differs only in binding depth as read-only, for passes that don't
        // write it.
        desc.depthAttachmentReadOnly = true;
        entry.readOnlyDepthFramebuffer = device->createFramebuffer(desc);
    }
    return entry;
}

void RenderFramebufferCache::reset() { entries.clear(); }

// Compares addresses only and never reads through the pointer. Both roles are checked, since a
// target can be the colour or the depth half of an entry.
void RenderFramebufferCache::discardTarget(const RenderTarget* target) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.colorTarget == target || it->second.depthTarget == target) {
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Vidra
