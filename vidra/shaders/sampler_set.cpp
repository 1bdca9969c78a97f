// Creation of the ten samplers of a linear or nearest sampler set.
#include "shaders/sampler_set.hpp"

#include <limits>

namespace Vidra {

// Describes and creates ten samplers that are addressed by one index. Below 9 the index is three
// times the U mode plus the V mode, in the order wrap, mirror, clamp: 5 gives 5 / 3 = 1, mirror,
// and 5 % 3 = 2, clamp. The member lists in create and at must keep that same order, or an index
// would return a sampler with other modes.
RenderSamplerDesc SamplerSet::describe(uint32_t index, bool linear) {
    static constexpr RenderTextureAddressMode modes[] = {RenderTextureAddressMode::WRAP,
                                                         RenderTextureAddressMode::MIRROR,
                                                         RenderTextureAddressMode::CLAMP};
    RenderSamplerDesc desc;
    desc.minFilter = linear ? RenderFilter::LINEAR : RenderFilter::NEAREST;
    desc.magFilter = desc.minFilter;
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    if (index < 9) {
        desc.addressU = modes[index / 3];
        desc.addressV = modes[index % 3];
    } else {
        desc.addressU = RenderTextureAddressMode::BORDER;
        desc.addressV = RenderTextureAddressMode::BORDER;
    }
    desc.addressW = RenderTextureAddressMode::CLAMP;
    // A negative bias leans towards the more detailed mip level.
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    // The limit of 16 above takes effect in the linear set alone.
    desc.anisotropyEnabled = linear;
    desc.comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    desc.comparisonEnabled = false;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // In effect no upper limit on the mip level.
    desc.maxLOD = std::numeric_limits<float>::max();
    desc.shaderVisibility = RenderShaderVisibility::ALL;
    return desc;
}

void SamplerSet::create(RenderDevice* device, bool linear) {
    std::unique_ptr<RenderSampler>* members[] = {&wrapWrap,  &wrapMirror,  &wrapClamp,  &mirrorWrap,
                                                 &mirrorMirror, &mirrorClamp, &clampWrap, &clampMirror,
                                                 &clampClamp, &borderBorder};
    for (uint32_t i = 0; i < Count; ++i) *members[i] = device->createSampler(describe(i, linear));
}

RenderSampler* SamplerSet::at(uint32_t index) const {
    const std::unique_ptr<RenderSampler>* members[] = {&wrapWrap,  &wrapMirror,  &wrapClamp,  &mirrorWrap,
                                                       &mirrorMirror, &mirrorClamp, &clampWrap, &clampMirror,
                                                       &clampClamp, &borderBorder};
    // Also null for a valid index before create has run.
    return index < Count ? members[index]->get() : nullptr;
}

} // namespace Vidra
