// The two families of immutable samplers the built-in shaders bake into their
// layouts: nine U-major wrap/mirror/clamp pairs and a border pair.
#pragma once

#include "render/render_interface.hpp"

#include <memory>

namespace Vidra {

struct SamplerSet {
    std::unique_ptr<RenderSampler> wrapWrap;
    std::unique_ptr<RenderSampler> wrapMirror;
    std::unique_ptr<RenderSampler> wrapClamp;
    std::unique_ptr<RenderSampler> mirrorWrap;
    std::unique_ptr<RenderSampler> mirrorMirror;
    std::unique_ptr<RenderSampler> mirrorClamp;
    std::unique_ptr<RenderSampler> clampWrap;
    std::unique_ptr<RenderSampler> clampMirror;
    std::unique_ptr<RenderSampler> clampClamp;
    std::unique_ptr<RenderSampler> borderBorder;

    static constexpr uint32_t Count = 10;

    // The description of sampler `index` (0-9, in member order) of a linear or nearest set.
    static RenderSamplerDesc describe(uint32_t index, bool linear);
    void create(RenderDevice* device, bool linear);
    // Member `index` in member order; null past the end.
    RenderSampler* at(uint32_t index) const;
};

} // namespace Vidra
