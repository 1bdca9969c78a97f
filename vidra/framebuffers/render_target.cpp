// A render target: the GPU image of one N64 framebuffer at output resolution.

#include "framebuffers/framebuffers.hpp"

namespace Vidra {

RenderTarget::RenderTarget(uint32_t id, uint32_t usage, const RenderMultisampling& multisampling,
                           bool highPrecisionColor)
    : multisampling(multisampling), id(id), usage(usage), highPrecisionColor(highPrecisionColor) {}

RenderTarget::~RenderTarget() {
    // Views before the textures they were made from, framebuffers after.
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
    textureFramebuffer.reset();
    resolvedFramebuffer.reset();
}

bool RenderTarget::isEmpty() const { return texture == nullptr; }

RenderFormat RenderTarget::colorBufferFormat(bool highPrecisionColor) {
    return highPrecisionColor ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

RenderFormat RenderTarget::depthBufferFormat() { return RenderFormat::D32_FLOAT; }

}  // namespace Vidra
