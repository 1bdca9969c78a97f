#pragma once
// Records the State holds for the presets, the inspector's
// editor, the free camera and the debugger. They carry the fields the
// display-list side reads; their behaviour comes with the inspector code.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/vi.hpp"
#include "textures/texture_tracker.hpp"

namespace Vidra {

struct PresetLight {
    SceneLight description;
    bool enabled = true;
};

struct PresetLights {
    bool enabled = false;
    std::vector<PresetLight> lights;
};

struct PresetMaterial {
    Material description;
    bool interpolationEnabled = true;
    std::string lightPresetName;
    float lightScale = 1.0f;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
};

// What the preset library matches a draw by.
struct DrawCallKey {
    DrawCallKey(const DrawCall& draw, const std::vector<DrawCallTile>& drawTiles, TextureCache* textureCache)
        : draw(&draw), drawTiles(&drawTiles), textureCache(textureCache) {}
    const DrawCall* draw;
    const std::vector<DrawCallTile>* drawTiles;
    TextureCache* textureCache;
};

struct DrawCallLibrary {
    // The presets whose conditions the draw meets, in the order they apply.
    // Preset matching comes with the inspector's library; until then no preset matches.
    std::vector<const PresetMaterial*> findMaterials(const DrawCallKey&,
                                                     const std::map<std::string, PresetMaterial>&) const {
        return {};
    }
};

struct DrawCallLibraryEditor {};

struct FreeCamera {
    bool enabled = false;
    float4x4 viewMatrix = float4x4::identity();
    float4x4 projMatrix = float4x4::identity();
    float fieldOfView = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

struct Debugger {
    bool paused = false;
    uint32_t viewDepthBuffer = 0;
    int32_t viewFramebufferIndex = -1;
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCallIndex = -1;
    float interpolationWeight = 0.0f;
    uint32_t freeCameraGroupIndex = 0;
    uint32_t viewValue = 0;
    int32_t selectionIndex = -1;
};

}  // namespace Vidra
