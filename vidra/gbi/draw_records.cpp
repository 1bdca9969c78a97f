// Operations on the draw records: material merging, the RDP parameter block,
// the texture-rectangle step test and the draw attributes' names.

#include "gbi/draw_records.hpp"

#include <cstring>
#include <type_traits>

namespace Vidra {

// Merging several materials in turn layers them: a later one wins only for the fields it enables.
// With enabledAttributes 0x90 only roughnessFactor and specularColor change. A new field needs
// both its own bit and its own line here, or it is never merged.
void Material::merge(const Material& other) {
    const uint32_t bits = other.enabledAttributes;
    // Generic because the fields are floats, vectors and an integer mask. The bit alone decides,
    // so an enabled field holding zero still overwrites.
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

// Copies the 128 bytes from primColor through convertK in one go, so the members in DrawCall must
// keep the order and types of RDPParams. The size check beside DrawCall would not notice two
// members of equal size changing places.
RDPParams DrawCall::rdpParams() const {
    RDPParams params;
    // Copying raw bytes into an object is only defined for trivially copyable types, so a member
    // with its own copy logic must fail to compile here.
    static_assert(std::is_trivially_copyable_v<RDPParams>);
    std::memcpy(static_cast<void*>(&params), &primColor, sizeof(params));
    return params;
}

bool DrawCall::isUnitStepTexRect() const {
    // s5.10: 0x0400 is +1.0 and 0xFC00 is -1.0.
    auto unit = [](int16_t step) { return uint16_t(step) == 0x0400 || uint16_t(step) == 0xFC00; };
    // The signs are tested separately, so a rectangle mirrored on one axis still qualifies.
    return unit(dsdx) && unit(dtdy);
}

std::string drawAttributeName(DrawAttribute attribute) {
    switch (attribute) {
    case DrawAttribute::Zero: return "Zero";
    case DrawAttribute::UID: return "UID";
    case DrawAttribute::Tris: return "Tris";
    case DrawAttribute::Scissor: return "Scissor";
    case DrawAttribute::Combine: return "Combine";
    case DrawAttribute::Texture: return "Texture";
    case DrawAttribute::OtherMode: return "OtherMode";
    case DrawAttribute::GeometryMode: return "GeometryMode";
    case DrawAttribute::PrimColor: return "PrimColor";
    case DrawAttribute::EnvColor: return "EnvColor";
    case DrawAttribute::FogColor: return "FogColor";
    case DrawAttribute::FillColor: return "FillColor";
    case DrawAttribute::BlendColor: return "BlendColor";
    case DrawAttribute::Lights: return "Lights";
    case DrawAttribute::Extended: return "Extended";
    // Tracked attributes such as PrimDepth end here too. Because of this default, compilers
    // usually give no warning when a new attribute lacks a case.
    default: return "Unknown";
    }
}

}  // namespace Vidra
