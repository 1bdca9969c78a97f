#pragma once
// Material and light presets with their JSON forms, and the JSON forms of the
// material record and the scene light they carry.
//
// Like every preset reader, these catch nothing: a JSON type or range error
// reaches the caller and the fields read before it keep their new values.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "gbi/draw_records.hpp"
#include "presets/preset_base.hpp"

namespace Vidra {

// The 19 keys, each named as its field; a missing key takes the reader's default.
void to_json(nlohmann::json& target, const Material& material);
void from_json(const nlohmann::json& source, Material& material);

// The 12 keys of a light; a missing key takes the reader's default.
void to_json(nlohmann::json& target, const SceneLight& light);
void from_json(const nlohmann::json& source, SceneLight& light);

// Overrides chosen properties of the material of the draws a draw-call preset
// picks out, and may attach a light preset to them.
class PresetMaterial : public PresetBase {
public:
    Material description;
    std::string lightPresetName;  // empty: no lights
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    // False, with only "enabled" read, when the source has no "description".
    bool readFromJson(const nlohmann::json& source) override;
    bool writeToJson(nlohmann::json& target) override;

    // One light of the attached light preset as it goes into a draw's scene:
    // scaled, moved to the draw's world position and tinted by the draw's
    // primitive and environment colours.
    SceneLight lightForDraw(const SceneLight& light, const float4x4& worldTransform, const float4& primColor,
                            const float4& envColor) const;
};

// A named set of scene lights.
class PresetLights : public PresetBase {
public:
    struct Light {
        SceneLight description;
        bool enabled = false;
    };

    std::map<std::string, Light> lights;

    // Adds to the map (a later light of the same name wins); false when the
    // source has no "lights". Each light must hold "name", "description" and
    // "enabled".
    bool readFromJson(const nlohmann::json& source) override;
    // Appends every light to target["lights"].
    bool writeToJson(nlohmann::json& target) override;
};

}  // namespace Vidra
