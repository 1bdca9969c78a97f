// Operations on the draw records: material merging and the RDP parameter block.

#include "gbi/draw_records.hpp"

#include <cstring>
#include <type_traits>

namespace Vidra {

void Material::merge(const Material& other) {
    const uint32_t bits = other.enabledAttributes;
    auto take = [bits](uint32_t bit, auto& field, const auto& value) {
        if ((bits & bit) != 0) {
            field = value;
        }
    };
    take(RSPLightDiffuseMix, rspLightDiffuseMix, other.rspLightDiffuseMix);
    take(IgnoreNormalFactor, ignoreNormalFactor, other.ignoreNormalFactor);
    take(UVDetailScale, uvDetailScale, other.uvDetailScale);
    take(ReflectionFactor, reflectionFactor, other.reflectionFactor);
    take(ReflectionFresnelFactor, reflectionFresnelFactor, other.reflectionFresnelFactor);
    take(RoughnessFactor, roughnessFactor, other.roughnessFactor);
    take(RefractionFactor, refractionFactor, other.refractionFactor);
    take(ShadowCatcherFactor, shadowCatcherFactor, other.shadowCatcherFactor);
    take(SpecularColor, specularColor, other.specularColor);
    take(SpecularExponent, specularExponent, other.specularExponent);
    take(SolidAlphaMultiplier, solidAlphaMultiplier, other.solidAlphaMultiplier);
    take(ShadowAlphaMultiplier, shadowAlphaMultiplier, other.shadowAlphaMultiplier);
    take(DepthOrderBias, depthOrderBias, other.depthOrderBias);
    take(DepthDecalBias, depthDecalBias, other.depthDecalBias);
    take(ShadowRayBias, shadowRayBias, other.shadowRayBias);
    take(SelfLight, selfLight, other.selfLight);
    take(LightGroupMaskBits, lightGroupMaskBits, other.lightGroupMaskBits);
    take(DiffuseColorMix, diffuseColorMix, other.diffuseColorMix);
}

RDPParams DrawCall::rdpParams() const {
    RDPParams params;
    static_assert(std::is_trivially_copyable_v<RDPParams>);
    std::memcpy(static_cast<void*>(&params), &primColor, sizeof(params));
    return params;
}

}  // namespace Vidra
