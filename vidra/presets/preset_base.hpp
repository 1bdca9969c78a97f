#pragma once
// Presets: small records that tune how the renderer draws, with their JSON
// forms. The renderer itself reads and writes no preset file; the scene
// preset's constructor values are the ones in force at run time.
//
// Readers and writers catch nothing: a JSON type or range error reaches the
// caller, and the fields read before the failing key keep their new values.

#include <nlohmann/json.hpp>

#include "gbi/draw_records.hpp"

namespace Vidra {

class PresetBase {
public:
    bool enabled = false;

    virtual ~PresetBase() = default;
    // "enabled", false when missing.
    virtual bool readFromJson(const nlohmann::json& source);
    virtual bool writeToJson(nlohmann::json& target);
};

// Float vectors as JSON arrays; reading takes the first elements by index.
nlohmann::json float3ToJson(const float3& v);
nlohmann::json float4ToJson(const float4& v);
float3 float3FromJson(const nlohmann::json& array);
float4 float4FromJson(const nlohmann::json& array);

// Lighting, global illumination and tone mapping of a whole scene.
class PresetScene : public PresetBase {
public:
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    float3 ambientBaseColor{0.03f, 0.03f, 0.03f};
    float3 ambientNoGIColor{0.03f, 0.03f, 0.03f};
    float3 eyeLightDiffuseColor{0.008f, 0.008f, 0.008f};
    float3 eyeLightSpecularColor{0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    PresetScene() { enabled = true; }
    // A missing key takes the reader's default, which for most fields is
    // zero (black for colours), not the constructor's value.
    bool readFromJson(const nlohmann::json& source) override;
    bool writeToJson(nlohmann::json& target) override;
};

}  // namespace Vidra
