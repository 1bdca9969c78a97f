// The preset base, the scene preset and the vector JSON forms.

#include "presets/preset_base.hpp"

namespace Vidra {

namespace {

using nlohmann::json;

float3 readVector3(const json& source, const char* key, float3 fallback) {
    if (!source.is_object()) {
        (void)source.at(key);  // the library's type error for a keyed read of a non-object
    }
    const auto it = source.find(key);
    return it == source.end() ? fallback : float3FromJson(*it);
}

}  // namespace

json float3ToJson(const float3& v) {
    // The order x, y, z is the contract with float3FromJson, which reads by position.
    return json::array({double(v.x), double(v.y), double(v.z)});
}

json float4ToJson(const float4& v) {
    return json::array({double(v.x), double(v.y), double(v.z), double(v.w)});
}

float3 float3FromJson(const json& array) {
    // Checked access makes a short array throw: [1, 2] fails at index 2. Extra elements are
    // ignored, so [1, 2, 3, 4] gives 1, 2, 3.
    return {array.at(0).get<float>(), array.at(1).get<float>(), array.at(2).get<float>()};
}

float4 float4FromJson(const json& array) {
    return {array.at(0).get<float>(), array.at(1).get<float>(), array.at(2).get<float>(), array.at(3).get<float>()};
}

bool PresetBase::readFromJson(const json& source) {
    // A preset that does not mention "enabled" is switched off, whatever it was before.
    enabled = source.value("enabled", false);
    return true;
}

bool PresetBase::writeToJson(json& target) {
    // Adds to target without clearing it, so derived presets put their own keys beside this one.
    // Target must be null, which becomes an object here, or already an object.
    target["enabled"] = enabled;
    return true;
}

bool PresetScene::readFromJson(const json& source) {
    if (!PresetBase::readFromJson(source)) {
        return false;
    }
    estimateAmbientLight = source.value("estimateAmbientLight", true);
    // The fallback's type decides the type read, so the f suffix matters: with a plain 0 as
    // fallback, a stored 0.75 would be read as the integer 0.
    ambientLightIntensity = source.value("ambientLightIntensity", 0.03f);
    ambientBaseColor = readVector3(source, "ambientBaseColor", {});
    ambientNoGIColor = readVector3(source, "ambientNoGIColor", {});
    eyeLightDiffuseColor = readVector3(source, "eyeLightDiffuseColor", {});
    eyeLightSpecularColor = readVector3(source, "eyeLightSpecularColor", {});
    giDiffuseStrength = source.value("giDiffuseStrength", 0.0f);
    giBackgroundStrength = source.value("giBackgroundStrength", 0.0f);
    tonemapExposure = source.value("tonemapExposure", 0.0f);
    tonemapWhite = source.value("tonemapWhite", 0.0f);
    tonemapBlack = source.value("tonemapBlack", 0.0f);
    // As with the other keys, a missing one overwrites the field with the default, so loading a
    // partial preset does not merge it into the current values.
    minLuminance = source.value("minLuminance", 0.0f);
    luminanceRange = source.value("luminanceRange", 0.0f);
    lumaUpdateTime = source.value("lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeToJson(json& target) {
    PresetBase::writeToJson(target);
    target["estimateAmbientLight"] = estimateAmbientLight;
    // The widened float shows its own rounding in the file: 0.03f is written as about
    // 0.0299999993, which reads back as the same float.
    target["ambientLightIntensity"] = double(ambientLightIntensity);
    target["ambientBaseColor"] = float3ToJson(ambientBaseColor);
    target["ambientNoGIColor"] = float3ToJson(ambientNoGIColor);
    target["eyeLightDiffuseColor"] = float3ToJson(eyeLightDiffuseColor);
    target["eyeLightSpecularColor"] = float3ToJson(eyeLightSpecularColor);
    target["giDiffuseStrength"] = double(giDiffuseStrength);
    target["giBackgroundStrength"] = double(giBackgroundStrength);
    target["tonemapExposure"] = double(tonemapExposure);
    target["tonemapWhite"] = double(tonemapWhite);
    target["tonemapBlack"] = double(tonemapBlack);
    target["minLuminance"] = double(minLuminance);
    target["luminanceRange"] = double(luminanceRange);
    target["lumaUpdateTime"] = double(lumaUpdateTime);
    return true;
}

}  // namespace Vidra
