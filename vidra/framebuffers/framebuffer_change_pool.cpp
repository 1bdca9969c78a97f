// The pool of framebuffer changes, recycled between frames by id.

#include "framebuffers/framebuffers.hpp"

namespace Vidra {

FramebufferChangePool::~FramebufferChangePool() {
    // Each change releases its mask texture before its value texture.
    for (auto& [id, change] : changes) {
        change.maskTexture.reset();
        change.valueTexture.reset();
    }
}

void FramebufferChangePool::reset() {
    for (auto& [id, change] : changes) {
        change.used = false;
    }
}

FramebufferChange* FramebufferChangePool::find(uint64_t id) {
    auto it = changes.find(id);
    return it == changes.end() ? nullptr : &it->second;
}

void FramebufferChangePool::release(uint64_t id) {
    if (FramebufferChange* change = find(id)) {
        change->used = false;
    }
}

}  // namespace Vidra
