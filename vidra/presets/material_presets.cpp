// Material and light presets and their JSON forms.

#include "presets/material_presets.hpp"

namespace Vidra {

namespace {

using nlohmann::json;

// A keyed read of a non-object fails with the library's type error, as a
// read of a present key would.
const json* findKey(const json& source, const char* key) {
    if (!source.is_object()) {
        (void)source.at(key);
    }
    const auto it = source.find(key);
    // The pointer refers into source and is valid only as long as source is neither changed nor
    // destroyed. A key holding null gives a non-null pointer, so the conversion throws rather than
    // using the fallback.
    return it == source.end() ? nullptr : &*it;
}

float3 readVector3(const json& source, const char* key, float3 fallback) {
    const json* value = findKey(source, key);
    return value == nullptr ? fallback : float3FromJson(*value);
}

float4 readVector4(const json& source, const char* key, float4 fallback) {
    const json* value = findKey(source, key);
    return value == nullptr ? fallback : float4FromJson(*value);
}

float readFloat(const json& source, const char* key, float fallback) {
    const json* value = findKey(source, key);
    return value == nullptr ? fallback : value->get<float>();
}

uint32_t readU32(const json& source, const char* key, uint32_t fallback) {
    const json* value = findKey(source, key);
    return value == nullptr ? fallback : value->get<uint32_t>();
}

// Scales one colour channel towards the draw's colour: 1 + t * (c - 1).
void tint(float3& color, const float4& by, float amount) {
    // An amount of 0 leaves the colour alone and 1 multiplies it fully by the draw's. Between
    // them, a component of 0.2 with amount 0.5 gives a factor of 1 + 0.5 * (0.2 - 1) = 0.6.
    color.x *= 1.0f + amount * (by.x - 1.0f);
    color.y *= 1.0f + amount * (by.y - 1.0f);
    color.z *= 1.0f + amount * (by.z - 1.0f);
}

}  // namespace

void to_json(json& target, const Material& m) {
    // Whatever target held before is discarded. The floats are widened to double, which is exact,
    // so a finite value converts back to the same float.
    target = json::object();
    target["rspLightDiffuseMix"] = double(m.rspLightDiffuseMix);
    target["ignoreNormalFactor"] = double(m.ignoreNormalFactor);
    target["uvDetailScale"] = double(m.uvDetailScale);
    target["reflectionFactor"] = double(m.reflectionFactor);
    target["reflectionFresnelFactor"] = double(m.reflectionFresnelFactor);
    target["roughnessFactor"] = double(m.roughnessFactor);
    target["refractionFactor"] = double(m.refractionFactor);
    target["shadowCatcherFactor"] = double(m.shadowCatcherFactor);
    target["specularColor"] = float3ToJson(m.specularColor);
    target["specularExponent"] = double(m.specularExponent);
    target["solidAlphaMultiplier"] = double(m.solidAlphaMultiplier);
    target["shadowAlphaMultiplier"] = double(m.shadowAlphaMultiplier);
    target["depthOrderBias"] = double(m.depthOrderBias);
    target["depthDecalBias"] = double(m.depthDecalBias);
    target["shadowRayBias"] = double(m.shadowRayBias);
    target["selfLight"] = float3ToJson(m.selfLight);
    target["lightGroupMaskBits"] = m.lightGroupMaskBits;
    target["diffuseColorMix"] = float4ToJson(m.diffuseColorMix);
    target["enabledAttributes"] = m.enabledAttributes;
}

// Every field is assigned, so a missing key resets it to the default here instead of keeping what
// m held. The specular colour, the specular exponent and the two alpha multipliers fall back to 1,
// the other scalars to 0. Key names must stay in step with to_json, since a misspelt one silently
// yields the default.
void from_json(const json& source, Material& m) {
    m.rspLightDiffuseMix = readFloat(source, "rspLightDiffuseMix", 0.0f);
    m.ignoreNormalFactor = readFloat(source, "ignoreNormalFactor", 0.0f);
    m.uvDetailScale = readFloat(source, "uvDetailScale", 0.0f);
    m.reflectionFactor = readFloat(source, "reflectionFactor", 0.0f);
    m.reflectionFresnelFactor = readFloat(source, "reflectionFresnelFactor", 0.0f);
    m.roughnessFactor = readFloat(source, "roughnessFactor", 0.0f);
    m.refractionFactor = readFloat(source, "refractionFactor", 0.0f);
    m.shadowCatcherFactor = readFloat(source, "shadowCatcherFactor", 0.0f);
    m.specularColor = readVector3(source, "specularColor", {1.0f, 1.0f, 1.0f});
    m.specularExponent = readFloat(source, "specularExponent", 1.0f);
    m.solidAlphaMultiplier = readFloat(source, "solidAlphaMultiplier", 1.0f);
    m.shadowAlphaMultiplier = readFloat(source, "shadowAlphaMultiplier", 1.0f);
    m.depthOrderBias = readFloat(source, "depthOrderBias", 0.0f);
    m.depthDecalBias = readFloat(source, "depthDecalBias", 0.0f);
    m.shadowRayBias = readFloat(source, "shadowRayBias", 0.0f);
    m.selfLight = readVector3(source, "selfLight", {});
    m.lightGroupMaskBits = readU32(source, "lightGroupMaskBits", 0);
    m.diffuseColorMix = readVector4(source, "diffuseColorMix", {});
    m.enabledAttributes = readU32(source, "enabledAttributes", 0);
}

void to_json(json& target, const SceneLight& light) {
    target = json::object();
    target["position"] = float3ToJson(light.position);
    target["direction"] = float3ToJson(light.direction);
    target["attenuationRadius"] = double(light.attenuationRadius);
    target["pointRadius"] = double(light.pointRadius);
    target["spotFalloffCosine"] = double(light.spotFalloffCosine);
    target["spotMaxCosine"] = double(light.spotMaxCosine);
    target["diffuseColor"] = float3ToJson(light.diffuseColor);
    target["specularColor"] = float3ToJson(light.specularColor);
    target["shadowOffset"] = double(light.shadowOffset);
    target["attenuationExponent"] = double(light.attenuationExponent);
    target["flickerIntensity"] = double(light.flickerIntensity);
    target["groupBits"] = light.groupBits;
}

void from_json(const json& source, SceneLight& light) {
    light.position = readVector3(source, "position", {});
    // The default direction has length 10, so code that uses a light's direction cannot take it to
    // be a unit vector.
    light.direction = readVector3(source, "direction", {0.0f, -10.0f, 0.0f});
    light.attenuationRadius = readFloat(source, "attenuationRadius", 500.0f);
    light.pointRadius = readFloat(source, "pointRadius", 5.0f);
    light.spotFalloffCosine = readFloat(source, "spotFalloffCosine", 1.0f);
    light.spotMaxCosine = readFloat(source, "spotMaxCosine", 1.0f);
    light.diffuseColor = readVector3(source, "diffuseColor", {1.0f, 1.0f, 1.0f});
    light.specularColor = readVector3(source, "specularColor", {0.5f, 0.5f, 0.5f});
    light.shadowOffset = readFloat(source, "shadowOffset", 5.0f);
    light.attenuationExponent = readFloat(source, "attenuationExponent", 1.0f);
    light.flickerIntensity = readFloat(source, "flickerIntensity", 0.0f);
    // A light without this key gets the lowest group bit, not an empty set of groups.
    light.groupBits = readU32(source, "groupBits", 1);
}

bool PresetMaterial::readFromJson(const json& source) {
    PresetBase::readFromJson(source);
    const json* material = findKey(source, "description");
    // The preset keeps its previous description and light settings here; only the base's enabled
    // flag has changed.
    if (material == nullptr) {
        return false;
    }
    // Reading into a local keeps description whole: a type error halfway through the material
    // leaves the old one in place. The fields after it are stored one by one, so an error there
    // keeps those already read.
    Material read;
    from_json(*material, read);
    description = read;
    lightPresetName = source.value("lightPresetName", std::string());
    lightPrimColorTint = readFloat(source, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = readFloat(source, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = readFloat(source, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = readFloat(source, "lightEnvAlphaAttenuation", 0.0f);
    lightScale = readFloat(source, "lightScale", 1.0f);
    interpolationEnabled = source.value("interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeToJson(json& target) {
    PresetBase::writeToJson(target);
    json material;
    // The material goes into an object of its own, because to_json replaces its target and would
    // wipe the "enabled" value just written.
    to_json(material, description);
    target["description"] = std::move(material);
    target["lightPresetName"] = lightPresetName;
    target["lightPrimColorTint"] = double(lightPrimColorTint);
    target["lightPrimAlphaAttenuation"] = double(lightPrimAlphaAttenuation);
    target["lightEnvColorTint"] = double(lightEnvColorTint);
    target["lightEnvAlphaAttenuation"] = double(lightEnvAlphaAttenuation);
    target["lightScale"] = double(lightScale);
    target["interpolationEnabled"] = interpolationEnabled;
    return true;
}

SceneLight PresetMaterial::lightForDraw(const SceneLight& light, const float4x4& worldTransform,
                                        const float4& primColor, const float4& envColor) const {
    // Direction, point radius, shadow offset and the other fields not touched below pass through
    // from this copy unchanged.
    SceneLight out = light;
    // Row 3 of the matrix holds the translation; its rotation and scale are not applied to the
    // light. With a light scale of 2, a position of 10 and a translation of 100 the result is 120.
    out.position.x = lightScale * light.position.x + worldTransform.m[3][0];
    out.position.y = lightScale * light.position.y + worldTransform.m[3][1];
    out.position.z = lightScale * light.position.z + worldTransform.m[3][2];
    out.attenuationRadius = lightScale * light.attenuationRadius;
    auto colourBy = [&out](const float4& color, float colorTint, float alphaAttenuation) {
        // Zero or a negative amount switches the tint off. Diffuse and specular take the same
        // factors, so their ratio in each channel is kept.
        if (colorTint > 0.0f) {
            tint(out.diffuseColor, color, colorTint);
            tint(out.specularColor, color, colorTint);
        }
        if (alphaAttenuation > 0.0f) {
            // The radius is already scaled at this point. With an attenuation of 0.5 and an alpha
            // of 0.4 the factor is 1 + 0.5 * (0.4 - 1) = 0.7, so a radius of 1000 becomes 700.
            out.attenuationRadius *= 1.0f + alphaAttenuation * (color.w - 1.0f);
        }
    };
    // The two colours compound, because each call multiplies what the one before left: factors of
    // 0.6 and 0.5 give 0.3 together.
    colourBy(primColor, lightPrimColorTint, lightPrimAlphaAttenuation);
    colourBy(envColor, lightEnvColorTint, lightEnvAlphaAttenuation);
    return out;
}

bool PresetLights::readFromJson(const json& source) {
    PresetBase::readFromJson(source);
    const json* list = findKey(source, "lights");
    if (list == nullptr) {
        return false;
    }
    auto readLight = [this](const json& element) {
        // The three keys are required: checked access turns a missing one
        // into the library's out-of-range error.
        const std::string name = element.at("name").get<std::string>();
        // An unnamed light is dropped before its other keys are looked up, so it may lack them
        // without causing an error.
        if (name.empty()) {
            return;
        }
        // The light is completed here before it enters the map. If a key is missing or has the
        // wrong type, the exception leaves the map without a half-read light, though lights from
        // earlier elements stay.
        Light light;
        from_json(element.at("description"), light.description);
        light.enabled = element.at("enabled").get<bool>();
        lights[name] = light;
    };
    // Iterating over an object visits its values, so the lights may also come as an object of
    // light objects. Its keys are ignored, and the name still comes from each element.
    if (list->is_array() || list->is_object()) {
        for (const json& element : *list) {
            readLight(element);
        }
    } else if (!list->is_null()) {
        readLight(*list);
    }
    return true;
}

bool PresetLights::writeToJson(json& target) {
    PresetBase::writeToJson(target);
    // The map yields the lights in name order. With no lights the loop writes no "lights" key, and
    // readFromJson returns false for a source without one.
    for (const auto& [name, light] : lights) {
        json description;
        to_json(description, light.description);
        json element = json::object();
        element["name"] = name;
        element["description"] = std::move(description);
        element["enabled"] = light.enabled;
        // The first push_back turns the missing entry into an array. A target that already has a
        // "lights" array keeps its elements, so writing twice into one target lists each light
        // twice.
        target["lights"].push_back(std::move(element));
    }
    return true;
}

}  // namespace Vidra
