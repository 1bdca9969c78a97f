// The pool of framebuffer changes, recycled between frames by id.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>

#include "app/core/render_worker.hpp"

namespace Vidra {

// The descriptor sets refer to the textures, so they are released first.
FramebufferChangePool::~FramebufferChangePool() {
    for (auto& [id, change] : changes) {
        change.drawDescriptorSet.reset();
        change.writeDescriptorSet.reset();
        change.maskTexture.reset();
        change.valueTexture.reset();
    }
}

// Hands out a change, reusing a free one of the same kind and rounded size before creating
// another. Rounding makes reuse likelier: requests for 300 by 240 and 310 by 250 both get 320 by
// 256. Nothing is cleared here, so a reused change still holds its earlier contents, and the
// caller has to fill it.
FramebufferChange* FramebufferChangePool::use(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height,
                                              bool highPrecisionColor) {
    // A zero side would wrap to zero in the rounding; the smallest change is 32 wide.
    const uint32_t roundedWidth = roundUp32(std::max(width, 1u)), roundedHeight = roundUp32(std::max(height, 1u));
    for (auto& [id, change] : changes) {
        if (!change.used && change.isDepth == uint32_t(isDepth) && change.width == roundedWidth &&
            change.height == roundedHeight) {
            change.used = true;
            return &change;
        }
    }
    // Ids count upwards and stay with their change when it is reused, so an id names a pair of
    // textures rather than one particular use of them.
    const uint64_t id = nextId++;
    FramebufferChange& change = changes[id];
    change.id = id;
    change.isDepth = isDepth ? 1 : 0;
    change.width = roundedWidth;
    change.height = roundedHeight;
    change.used = true;

    RenderDevice* device = worker->device;
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = roundedWidth;
    desc.height = roundedHeight;
    desc.format = isDepth ? RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(highPrecisionColor);
    desc.flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    change.valueTexture = device->createTexture(desc);
    // The mask has the same size and flags as the values, so only the format in the description
    // changes.
    desc.format = RenderFormat::R8_UINT;
    change.maskTexture = device->createTexture(desc);

    // One value texture is bound as both colour and depth, since a change holds one or the other
    // and isDepth tells which. This set expects the textures in the SHADER_READ layout and the
    // write set expects GENERAL, so they need a transition between writing and drawing.
    change.drawDescriptorSet = std::make_unique<FramebufferChangeDrawDescriptorSet>(device);
    RenderDescriptorSet* draw = change.drawDescriptorSet->get();
    draw->setTexture(change.drawDescriptorSet->gColor, change.valueTexture.get(), RenderTextureLayout::SHADER_READ,
                     nullptr);
    draw->setTexture(change.drawDescriptorSet->gDepth, change.valueTexture.get(), RenderTextureLayout::SHADER_READ,
                     nullptr);
    draw->setTexture(change.drawDescriptorSet->gBoolean, change.maskTexture.get(), RenderTextureLayout::SHADER_READ,
                     nullptr);
    change.writeDescriptorSet = std::make_unique<FramebufferChangeWriteDescriptorSet>(device);
    RenderDescriptorSet* write = change.writeDescriptorSet->get();
    write->setTexture(change.writeDescriptorSet->gOutputChangeColor, change.valueTexture.get(),
                      RenderTextureLayout::GENERAL, nullptr);
    write->setTexture(change.writeDescriptorSet->gOutputChangeDepth, change.valueTexture.get(),
                      RenderTextureLayout::GENERAL, nullptr);
    write->setTexture(change.writeDescriptorSet->gOutputChangeBoolean, change.maskTexture.get(),
                      RenderTextureLayout::GENERAL, nullptr);
    return &change;
}

// Makes every change available again but keeps its textures. Pointers and ids handed out earlier
// must no longer be relied on, as the next use() may give the same change to someone else.
void FramebufferChangePool::reset() {
    for (auto& [id, change] : changes) {
        change.used = false;
    }
}

// Looks at all changes, whether in use or not; an unknown id gives null, which release() ignores.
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
