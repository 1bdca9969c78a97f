// The debug-draw context's frame: clearing, input, back-to-front sorting and
// the merged draw lists.

#include "inspector/gizmo_context.hpp"

#include <algorithm>
#include <cmath>

namespace Vidra {

// Turns the vertices and texts gathered per layer during a frame into draw lists. newFrame empties
// the lists, normalises the view direction, latches the key states and picks the active cull
// planes; endFrame then emits the unsorted lists, the sorted primitives merged far to near, and
// last the texts. Draw entries hold raw pointers into the layers' vectors and textBuffer, so they
// hold good only until those change or newFrame clears them. Layers are created on first use and
// kept from frame to frame, which fixes their draw order.
GizmoContext::GizmoContext() {
    const float inf = std::numeric_limits<float>::infinity();
    for (float4& plane : cullPlanes) {
        plane = {inf, inf, inf, inf};
    }
    layerOf(0);
}

GizmoContext& GizmoContext::instance() {
    static GizmoContext context;
    return context;
}

// Linear search that appends a layer when the id is new. The append may reallocate layers, so a
// reference returned earlier must not be kept across a call with a new id.
GizmoContext::Layer& GizmoContext::layerOf(uint32_t id) {
    for (Layer& layer : layers) {
        if (layer.id == id) {
            return layer;
        }
    }
    Layer& layer = layers.emplace_back();
    layer.id = id;
    return layer;
}

void GizmoContext::pushLayerId(uint32_t id) {
    layerOf(id);
    layerIdStack.push_back(id);
}

void GizmoContext::resetInteraction() {
    hotId = 0;
    activeId = 0;
    hotDepth = NoHotDepth;
}

void GizmoContext::newFrame() {
    for (Layer& layer : layers) {
        for (auto& list : layer.vertices) {
            list.clear();
        }
        layer.texts.clear();
    }
    textBuffer.clear();
    drawList.clear();
    textDrawList.clear();
    sortedThisFrame = false;
    frameEnded = false;

    // A zero direction has no normal form; it stays zero rather than turning
    // into NaNs that would poison every depth comparison.
    const float length = std::sqrt(viewDirection.x * viewDirection.x + viewDirection.y * viewDirection.y +
                                   viewDirection.z * viewDirection.z);
    if (length > 0.0f) {
        viewDirection = {viewDirection.x / length, viewDirection.y / length, viewDirection.z / length};
    }

    // The old current state has to move to previous before the new input is taken. A key then
    // counts as pressed only in the first frame it is down, so holding key 1 toggles local once.
    for (uint32_t i = 0; i < KeyCount; i++) {
        keyDownPrevious[i] = keyDownCurrent[i];
        keyDownCurrent[i] = keyDown[i];
    }

    activeCullPlanes.clear();
    for (uint32_t i = 0; i < CullPlaneCount; i++) {
        if (i == 0 && projectionOrthographic) {
            continue;
        }
        if (std::isfinite(cullPlanes[i].w)) {
            activeCullPlanes.push_back(cullPlanes[i]);
        }
    }

    auto pressed = [this](uint32_t key) { return keyDownCurrent[key] && !keyDownPrevious[key]; };
    // If several mode keys go down in one frame, 4 wins over 2 and 2 over 3. Key 1 is tested
    // separately and can act in the same frame.
    if (pressed(4)) {
        gizmoMode = Translation;
        resetInteraction();
    } else if (pressed(2)) {
        gizmoMode = Rotation;
        resetInteraction();
    } else if (pressed(3)) {
        gizmoMode = Scale;
        resetInteraction();
    }
    if (pressed(1)) {
        local = !local;
        resetInteraction();
    }
}

void GizmoContext::endFrame() {
    frameEnded = true;
    // Unsorted lists of all layers go in before any sorted primitive, so layer 0's sorted
    // primitives follow even a later layer's unsorted ones.
    for (const Layer& layer : layers) {
        for (uint32_t type = 0; type < PrimitiveTypeCount; type++) {
            const auto& list = layer.vertices[type];
            if (!list.empty()) {
                drawList.push_back({layer.id, type, list.data(), uint32_t(list.size())});
            }
        }
    }
    if (!sortedThisFrame) {
        sort();
    }
    for (const Layer& layer : layers) {
        if (!layer.texts.empty()) {
            textDrawList.push_back({layer.id, layer.texts.data(), uint32_t(layer.texts.size()), textBuffer.c_str()});
        }
    }
}

void GizmoContext::sort() {
    for (Layer& layer : layers) {
        size_t remaining[PrimitiveTypeCount] = {};
        for (uint32_t type = 0; type < PrimitiveTypeCount; type++) {
            auto& list = layer.vertices[PrimitiveTypeCount + type];
            auto& keys = sortKeys[type];
            keys.clear();
            const uint32_t n = verticesPerPrimitive(type);
            const size_t count = list.size() / n;
            list.resize(count * n);  // a partial primitive at the end is not drawn
            for (size_t p = 0; p < count; p++) {
                float sum = 0.0f;
                for (uint32_t v = 0; v < n; v++) {
                    const float3& pos = list[p * n + v].position;
                    const float dx = pos.x - viewOrigin.x, dy = pos.y - viewOrigin.y, dz = pos.z - viewOrigin.z;
                    sum += dx * dx + dy * dy + dz * dz;
                }
                // The key is the mean squared distance of the vertices from viewOrigin: a line
                // with ends at distances 3 and 5 gets (9 + 25) / 2 = 17.
                keys.push_back({sum / float(n), uint32_t(p)});
            }
            std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.key > b.key; });
            // Reordering reads from a copy, since writing in place would overwrite vertices still
            // to be moved. Afterwards primitive p in the list belongs to keys[p], so one head
            // index serves both in the merge below.
            sortScratch.assign(list.begin(), list.end());
            for (size_t p = 0; p < count; p++) {
                std::copy_n(sortScratch.begin() + keys[p].primitive * n, n, list.begin() + p * n);
            }
            remaining[type] = count;
        }

        size_t head[PrimitiveTypeCount] = {};
        auto available = [&](uint32_t type) { return head[type] < remaining[type]; };
        int last = -1;
        for (;;) {
            int start = -1;
            // The search starts at the type drawn last, and only a strictly greater key replaces
            // it. Ties therefore stay with that type and lengthen its run: triangles at 9 and 4
            // with a line at 4 give one entry of 6 vertices, then the line.
            const uint32_t from = last < 0 ? 0u : uint32_t(last);
            for (uint32_t k = 0; k < PrimitiveTypeCount; k++) {
                const uint32_t type = (from + k) % PrimitiveTypeCount;
                if (available(type)) {
                    start = int(type);
                    break;
                }
            }
            if (start < 0) {
                break;
            }
            uint32_t best = uint32_t(start);
            for (uint32_t k = 1; k < PrimitiveTypeCount; k++) {
                const uint32_t type = (uint32_t(start) + k) % PrimitiveTypeCount;
                if (available(type) && sortKeys[type][head[type]].key > sortKeys[best][head[best]].key) {
                    best = type;
                }
            }
            const uint32_t n = verticesPerPrimitive(best);
            const auto& list = layer.vertices[PrimitiveTypeCount + best];
            if (!drawList.empty() && drawList.back().layerId == layer.id && drawList.back().type == best &&
                drawList.back().vertexData + drawList.back().vertexCount == list.data() + head[best] * n) {
                drawList.back().vertexCount += n;
            } else {
                drawList.push_back({layer.id, best, list.data() + head[best] * n, n});
            }
            head[best]++;
            last = int(best);
        }
    }
    sortedThisFrame = true;
}

}  // namespace Vidra
