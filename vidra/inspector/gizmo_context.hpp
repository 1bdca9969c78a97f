#pragma once
// The immediate-mode 3D debug-draw and gizmo context. Per frame it collects
// points, lines, triangles and text by layer and produces draw lists, the
// primitives of sorted lists ordered back to front. One instance exists per
// process; the inspector begins and ends its frames.
//
// Not locked: it is used only between the inspector's newFrame and endFrame,
// under the inspector's frame mutex, on the display-list thread.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gbi/draw_records.hpp"

namespace Vidra {

struct GizmoVertex {
    float3 position;
    float size = 0.0f;
    uint32_t color = 0;
};
static_assert(sizeof(GizmoVertex) == 20);

struct GizmoText {
    float3 position;
    uint32_t color = 0;
    uint32_t textOffset = 0;  // into the context's text buffer
};

class GizmoContext {
public:
    enum PrimitiveType : uint32_t { Triangles = 0, Lines = 1, Points = 2, PrimitiveTypeCount = 3 };
    enum GizmoMode : uint32_t { Translation = 0, Rotation = 1, Scale = 2 };
    static constexpr uint32_t KeyCount = 5;
    static constexpr uint32_t CullPlaneCount = 6;
    static constexpr float NoHotDepth = std::numeric_limits<float>::max();
    static constexpr uint32_t IdSeed = 0x811C9DC5;  // FNV-1a 32-bit offset basis

    // Vertices per primitive of each type.
    static constexpr uint32_t verticesPerPrimitive(uint32_t type) { return 3 - type; }

    struct Layer {
        uint32_t id = 0;
        // 0-2 unsorted, 3-5 sorted, each by primitive type.
        std::vector<GizmoVertex> vertices[2 * PrimitiveTypeCount];
        std::vector<GizmoText> texts;
    };
    struct PrimitiveDrawEntry {
        uint32_t layerId = 0;
        uint32_t type = 0;
        const GizmoVertex* vertexData = nullptr;
        uint32_t vertexCount = 0;
    };
    struct TextDrawEntry {
        uint32_t layerId = 0;
        const GizmoText* textData = nullptr;
        uint32_t textCount = 0;
        const char* textBuffer = nullptr;
    };

    // Gizmo state.
    bool local = false;
    uint32_t gizmoMode = Translation;
    uint32_t hotId = 0;
    uint32_t activeId = 0;
    float hotDepth = NoHotDepth;
    float gizmoHeight = 64.0f;
    float gizmoSize = 5.0f;

    // State stacks, each starting with one entry.
    std::vector<float4x4> transformStack{float4x4::identity()};
    std::vector<uint32_t> colorStack{0xFFFFFFFFu};
    std::vector<float> alphaStack{1.0f};
    std::vector<float> sizeStack{1.0f};
    std::vector<bool> sortingStack{false};
    std::vector<uint32_t> idStack{IdSeed};
    std::vector<uint32_t> layerIdStack{0};

    std::vector<Layer> layers;  // in order of first use
    std::string textBuffer;

    // Input, set by the context's user before each frame. Key 1 toggles the
    // orientation, 2 selects rotation, 3 scale, 4 translation.
    bool keyDown[KeyCount] = {};
    // A plane whose fourth component is infinite is off.
    float4 cullPlanes[CullPlaneCount];
    float3 viewOrigin;
    float3 viewDirection;
    bool projectionOrthographic = false;

    // Per frame.
    bool keyDownCurrent[KeyCount] = {};
    bool keyDownPrevious[KeyCount] = {};
    std::vector<float4> activeCullPlanes;
    std::vector<PrimitiveDrawEntry> drawList;
    std::vector<TextDrawEntry> textDrawList;
    bool sortedThisFrame = false;
    bool frameEnded = false;

    GizmoContext();

    // The process-wide context.
    static GizmoContext& instance();

    void newFrame();
    void endFrame();
    void pushLayerId(uint32_t id);

private:
    struct SortKey {
        float key;
        uint32_t primitive;
    };
    std::vector<SortKey> sortKeys[PrimitiveTypeCount];
    std::vector<GizmoVertex> sortScratch;

    Layer& layerOf(uint32_t id);
    void resetInteraction();
    void sort();
};

}  // namespace Vidra
