#pragma once
// Records the State holds for the presets, the inspector's
// editor, the free camera and the debugger. They carry the fields the
// display-list side reads; their behaviour comes with the inspector code.

#include <cstdint>
#include <string>
#include <vector>

#include "gbi/draw_records.hpp"
#include "gbi/vi.hpp"
#include "textures/texture_tracker.hpp"

namespace Vidra {

struct PresetLights {
    bool enabled = false;
};

struct PresetMaterial {
    Material description;
    bool interpolationEnabled = true;
    std::string lightPresetName;
};

struct DrawCallLibrary {};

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
