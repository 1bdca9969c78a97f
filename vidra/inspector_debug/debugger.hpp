#pragma once
// The frame debugger's state behind the "Debugger" tab and the free camera
// that can take over the view of the 3D scene while the inspector is open.

#include <cstdint>
#include <vector>

#include "gbi/draw_records.hpp"
#include "inspector_debug/texture_replacement.hpp"

namespace Vidra {

class Workload;

struct int4 {
    int32_t x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const int4&, const int4&) = default;
};

class FramebufferManager;
class TextureCache;
struct DrawCallKey;
struct VI;

// The camera record the frame pipeline uses in place of the game's
// perspective transforms while it is enabled.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t targetIndex = 0;
    float4x4 viewMatrix = float4x4::identity();
    float4x4 invViewMatrix;  // zero until the first update
    float4x4 projMatrix;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;
};

// Steers the camera with the mouse: middle-button drags pan, with Left Ctrl
// dolly, with Left Alt turn about the camera's position.
struct FreeCamera {
    int4 lastCursor;

    // Reads the GUI's mouse and keys; cursor and displaySize are the GUI's,
    // truncated to integers.
    void update(DebuggerCamera& camera, int4 cursor, int4 displaySize);
};

class Debugger {
public:
    struct PopupCall {
        uint32_t framebufferPair = 0;
        uint32_t projection = 0;
        uint32_t call = 0;
    };

    // ---- Texture replacement: the section drawn for one texture hash ----
    // The shift a database entry made by "Replace" gets for a texture tile:
    // Auto when the other mode filters textures and the cycle type is not
    // copy, else None. S2D commands pass Auto.
    static TextureShift tileNewEntryShift(uint32_t otherModeH);
    // The chosen file's path relative to the pack directory, '/'-separated,
    // both taken weakly canonical (symbolic links resolved); empty when the
    // file does not lie inside the directory.
    static std::string packRelativePath(const std::filesystem::path& packDirectory,
                                        const std::filesystem::path& chosen);
    // The action of "Replace" without its popups: the checks in order, the
    // file dialog, and the cache's replacement with the new entry's shift.
    static ReplaceOutcome replaceTexture(TextureCache& cache, const ReplacementFileChooser& chooseFile, uint64_t hash,
                                         TextureShift newEntryShift);
    // The hash line with "Replace" and "Copy hash", the three refusal popups
    // and, when a pack replaces the hash, its path, shift and operation.
    static void drawReplacementPopup(const ReplacementContext& context, uint64_t hash, TextureShift newEntryShift);
    // ---- end of texture replacement ----

    int32_t selectedLoadOperation = -1;
    int32_t selectedTextureTile = -1;
    uint32_t selectedFramebufferPair = 0;
    uint32_t selectedProjection = 0;
    uint32_t selectedCall = 0;
    uint32_t hoveredFramebufferPair = 0;
    uint32_t hoveredProjection = 0;
    uint32_t hoveredCall = 0;
    bool focusRequested = false;
    std::vector<PopupCall> popupCalls;
    bool paused = false;
    bool viewDepthBuffer = false;
    int32_t viewFramebuffer = -1;
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    // ---- The frame debugger's window, its right-click picker and call popup ----
    // Whether the hovered triple names a call the popup hovers this frame: the
    // triple alone cannot tell the first draw of the frame from no draw.
    bool callHovered = false;

    // Opens one call in the tree, with no load operation or tile chosen,
    // and asks for the "Debugger" tab.
    void selectCall(uint32_t framebufferPair, uint32_t projection, uint32_t call);

    // Collects the draw calls under a point of the 320x240 screen, nearest
    // first, and opens the call popup when there is any. A point that is not
    // finite (a game image of zero size) or a click the GUI takes picks nothing.
    void pickDrawCalls(const Workload& workload, float2 n64Point);
    // Draws the call popup while it is open; true while a selection waits for
    // the next drawWindow, which the game editor takes to select the tab.
    bool drawCallPopup(Workload& workload);
    // The "Debugger" tab's contents. createDrawCallPreset is cleared on entry
    // and set, with drawCallKey filled, when a preset is asked for.
    void drawWindow(const VI& vi, Workload& workload, const FramebufferManager& framebufferManager,
                    TextureCache* textureCache, DrawCallKey& drawCallKey, bool& createDrawCallPreset);
    // ---- end of the frame debugger's window ----

    // Sets the camera up from one projection of the workload and returns its
    // field of view. A pair, projection or transform the workload does not
    // hold leaves the camera as it was.
    float takeCameraFromProjection(const Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex);
};

// The inverse by cofactors over the determinant. A singular matrix leaves
// out unchanged and gives false.
bool invertByCofactors(const float4x4& m, float4x4& out);

// The overlays the debugger paints draw calls with, packed RGBA8.
struct DebuggerHighlights {
    uint32_t hovered = 0;
    uint32_t noTextures = 0;
    uint32_t noNativeSamplers = 0;
    uint32_t someNativeSamplers = 0;
    uint32_t allNativeSamplers = 0;
    uint32_t transformGroupZero = 0;
    float4 ungroupedBase;
    float4 groupedBase;

    static const DebuggerHighlights& get();
};

// The hits of a pick: every draw call under the point once, nearest first.
std::vector<Debugger::PopupCall> drawCallsAt(const Workload& workload, float2 n64Point);
// "Framebuffers #" and the index.
std::string framebufferPairName(uint32_t index);
// The projection type's name, " #" and the projection's index.
std::string projectionName(const Workload& workload, uint32_t pair, uint32_t projection);

}  // namespace Vidra
