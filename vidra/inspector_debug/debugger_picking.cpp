// The frame debugger's right-click picker, its call popup, the names of pairs
// and projections, and the overlay colours of highlighted draws.

#include "inspector_debug/debugger.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/frame/workload.hpp"
#include "gbi/vi.hpp"

namespace Vidra {

namespace {

// Dear ImGui hashes this name with the current ID stack, so pickDrawCalls and drawCallPopup must
// run in the same ID scope for the popup that is opened to be the one that is drawn.
constexpr const char* CallPopupId = "##popupCallindices";

// One triangle or rectangle under the point. The depth is the sort key, smaller being nearer, and
// one call can give several hits.
struct Hit {
    float depth = 0.0f;
    Debugger::PopupCall call;
};

struct ScreenPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// (u, v) are the weights of p1 and p2. A triangle without area has none.
bool hitTriangle(const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2, float2 point, float& depth) {
    // Solves point = p0 + u * e1 + v * e2 by Cramer's rule. With p0 (0, 0), p1 (10, 0), p2 (0, 10)
    // and the point (2, 3), den is 100, u is 0.2 and v is 0.3, so the point is inside.
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y;
    const float qx = point.x - p0.x, qy = point.y - p0.y;
    // Twice the signed area. Dividing by it cancels the sign, so triangles of either winding can
    // be hit.
    const float den = e1x * e2y - e2x * e1y;
    if (den == 0.0f || !std::isfinite(den)) {
        return false;
    }
    const float u = (qx * e2y - e2x * qy) / den;
    const float v = (e1x * qy - qx * e1y) / den;
    // Stated as the accepted range and then negated, so that NaN weights fail too. Points exactly
    // on an edge count as inside.
    if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) {
        return false;
    }
    // Blends the corner depths with the same weights: depths 0.2, 0.4 and 0.6 with u 0.2 and v 0.3
    // give 0.36. A hit outside the range 0 to 1 is dropped.
    depth = p0.z + (p1.z - p0.z) * u + (p2.z - p0.z) * v;
    return depth >= 0.0f && depth <= 1.0f;
}

// The three projected vertices of triangle t, read through the index buffer.
// Indices past the buffer, or naming vertices the frame does not hold, give none.
bool indexedTriangle(const DrawData& data, const DrawCall& draw, uint32_t t, ScreenPoint out[3]) {
    for (uint32_t i = 0; i < 3; i++) {
        // Computed in 64 bits, so a large start plus the offset cannot wrap round to a small,
        // valid-looking slot.
        const uint64_t slot = uint64_t(draw.faceIndicesStart) + 3ull * t + i;
        if (slot >= data.faceIndices.size()) {
            return false;
        }
        const uint32_t vertex = data.faceIndices[slot];
        if (vertex >= data.screenPositions.size()) {
            return false;
        }
        const float4& p = data.screenPositions[vertex];
        out[i] = {p.x, p.y, p.z};
    }
    return true;
}

// How many triangles of a draw the index buffer and the raw vertex array hold.
uint64_t indexedTriangleRoom(const DrawData& data, const DrawCall& draw) {
    // Ten indices with a start of 4 leave room for two triangles. The comparison comes first
    // because the unsigned subtraction would wrap for a start past the end.
    const uint64_t size = data.faceIndices.size();
    return draw.faceIndicesStart < size ? (size - draw.faceIndicesStart) / 3 : 0;
}
uint64_t rawTriangleRoom(const DrawData& data, const DrawCall& draw) {
    // The array holds single floats, four to a vertex: 48 floats are 12 vertices, and a start of 3
    // leaves room for three triangles.
    const uint64_t vertices = data.rdpTrianglePositions.size() / 4;
    return draw.rawIndicesStart < vertices ? (vertices - draw.rawIndicesStart) / 3 : 0;
}

// Triangle t of a draw's raw RDP vertices: four words per vertex, three
// vertices per triangle. A triangle that runs past the array gives none.
bool rawTriangle(const DrawData& data, const DrawCall& draw, uint32_t t, ScreenPoint out[3]) {
    // The start counts vertices, the array floats. A start of 2 and t of 1 give (2 + 3) * 4 = 20,
    // so the triangle occupies floats 20 to 31.
    const uint64_t first = (uint64_t(draw.rawIndicesStart) + 3ull * t) * 4;
    if (first + 12 > data.rdpTrianglePositions.size()) {
        return false;
    }
    for (uint32_t i = 0; i < 3; i++) {
        // The fourth word of each vertex is skipped; the hit test needs only x, y and z.
        const float* p = &data.rdpTrianglePositions[first + 4 * i];
        out[i] = {p[0], p[1], p[2]};
    }
    return true;
}

// The shared bounds check for a pair and projection index, giving null when either is out of
// range. The pointer refers into the workload's own vectors, so it must not be kept once they
// change.
const Projection* projectionAt(const Workload& workload, uint32_t pair, uint32_t projection) {
    if (pair >= workload.fbPairCount || pair >= workload.fbPairs.size()) {
        return nullptr;
    }
    const FramebufferPair& p = workload.fbPairs[pair];
    if (projection >= p.projectionCount || projection >= p.projections.size()) {
        return nullptr;
    }
    return &p.projections[projection];
}

DrawCall* drawCallAt(Workload& workload, const Debugger::PopupCall& entry) {
    const Projection* projection = projectionAt(workload, entry.framebufferPair, entry.projection);
    // A negative drawCount is raised to zero before the conversion; -1 would otherwise become
    // 4294967295 and admit any index.
    if (projection == nullptr || entry.call >= uint32_t(std::max(projection->drawCount, 0)) ||
        entry.call >= projection->drawCalls.size()) {
        return nullptr;
    }
    // projectionAt works on a const workload. The cast only restores the write access this
    // function's own reference already has, which drawCallPopup needs to set the highlight.
    return const_cast<DrawCall*>(&projection->drawCalls[entry.call]);
}

}  // namespace

// The colours are packed once, on the first call, and every caller gets a reference to the same
// object.
const DebuggerHighlights& DebuggerHighlights::get() {
    static const DebuggerHighlights highlights = [] {
        DebuggerHighlights h;
        h.hovered = float4ToRgba32({1.0f, 0.0f, 1.0f, 0.5f});
        h.noTextures = float4ToRgba32({0.25f, 0.25f, 0.25f, 0.5f});
        h.noNativeSamplers = float4ToRgba32({0.75f, 0.25f, 0.25f, 0.5f});
        h.someNativeSamplers = float4ToRgba32({0.25f, 0.25f, 0.75f, 0.5f});
        h.allNativeSamplers = float4ToRgba32({0.25f, 0.75f, 0.25f, 0.5f});
        h.transformGroupZero = float4ToRgba32({0.25f, 0.25f, 0.25f, 0.5f});
        h.ungroupedBase = {0.0f, 0.0f, 0.25f, 0.5f};
        h.groupedBase = {0.25f, 0.0f, 0.0f, 0.5f};
        return h;
    }();
    return highlights;
}

std::string framebufferPairName(uint32_t index) { return "Framebuffers #" + std::to_string(index); }

// Indices the workload does not hold still give a label, with the name of the type None, so
// callers need no check of their own.
std::string projectionName(const Workload& workload, uint32_t pair, uint32_t projection) {
    const Projection* p = projectionAt(workload, pair, projection);
    const ProjectionType type = p != nullptr ? p->type : ProjectionType::None;
    return std::string(projectionTypeName(type)) + " #" + std::to_string(projection);
}

// Tests each rectangle and triangle in use, sorts the hits by depth and then reduces them to one
// entry per call.
std::vector<Debugger::PopupCall> drawCallsAt(const Workload& workload, float2 point) {
    std::vector<Debugger::PopupCall> calls;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return calls;
    }
    // Far outside the screen nothing is hit; the bound keeps the fixed-point
    // conversion inside 32 bits.
    constexpr float Bound = 1.0e6f;
    // The rectangle test gets quarter-pixel fixed point: 10.25 becomes 41. At the bound the value
    // is 4,000,000, well inside 32 bits.
    const int32_t fixedX = int32_t(std::lround(4.0f * std::clamp(point.x, -Bound, Bound)));
    const int32_t fixedY = int32_t(std::lround(4.0f * std::clamp(point.y, -Bound, Bound)));
    // Kept at 1 or more because it divides the draw counter below.
    const float total = workload.drawCallCount > 0 ? float(workload.drawCallCount) : 1.0f;
    const DrawData& data = workload.drawData;

    std::vector<Hit> hits;
    // Runs on across all projections and pairs. It advances in the loop header, so draws left by
    // continue are counted too.
    uint32_t counter = 0;
    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    for (uint32_t i = 0; i < pairCount; i++) {
        const FramebufferPair& pair = workload.fbPairs[i];
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            const uint32_t drawCount =
                std::min<uint32_t>(uint32_t(std::max(projection.drawCount, 0)), uint32_t(projection.drawCalls.size()));
            // Chooses where the triangles come from: the indexed screen positions, or the raw RDP
            // vertices for projections without a viewport.
            const bool indexed = projection.usesViewport();
            for (uint32_t k = 0; k < drawCount; k++, counter++) {
                const DrawCall& draw = projection.drawCalls[k];
                if (projection.type == ProjectionType::Rectangle) {
                    if (draw.rect.contains(fixedX, fixedY)) {
                        // Rectangles get a depth from draw order, so later ones sort as nearer:
                        // with four draws in total the first gets 1.0 and the last 0.25. These
                        // values are compared directly with triangle depths.
                        hits.push_back({1.0f - float(counter) / total, {i, j, k}});
                    }
                    continue;
                }
                // Triangles whose words lie past the frame's arrays are skipped.
                const uint32_t triangles = std::min<uint64_t>(draw.triangleCount, indexed ? indexedTriangleRoom(data, draw)
                                                                                          : rawTriangleRoom(data, draw));
                for (uint32_t t = 0; t < triangles; t++) {
                    ScreenPoint v[3];
                    const bool read = indexed ? indexedTriangle(data, draw, t, v) : rawTriangle(data, draw, t, v);
                    if (!read) {
                        continue;
                    }
                    float depth = 0.0f;
                    if (hitTriangle(v[0], v[1], v[2], point, depth)) {
                        hits.push_back({depth, {i, j, k}});
                    }
                }
            }
        }
    }

    // Being stable, the sort leaves hits of equal depth in the order they were drawn.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    for (const Hit& hit : hits) {
        // Hits arrive nearest first, so the first one seen for a call fixes its place and its
        // farther triangles are ignored.
        const bool seen = std::any_of(calls.begin(), calls.end(), [&](const Debugger::PopupCall& c) {
            return c.framebufferPair == hit.call.framebufferPair && c.projection == hit.call.projection &&
                   c.call == hit.call.call;
        });
        if (!seen) {
            calls.push_back(hit.call);
        }
    }
    return calls;
}

// A click that hits nothing returns before popupCalls is touched, so the earlier list survives it.
void Debugger::pickDrawCalls(const Workload& workload, float2 n64Point) {
    if (ImGui::GetIO().WantCaptureMouse) {
        return;
    }
    std::vector<PopupCall> calls = drawCallsAt(workload, n64Point);
    if (calls.empty()) {
        return;
    }
    popupCalls = std::move(calls);
    ImGui::OpenPopup(CallPopupId);
}

void Debugger::selectCall(uint32_t framebufferPair, uint32_t projection, uint32_t call) {
    selectedFramebufferPair = framebufferPair;
    selectedProjection = projection;
    selectedCall = call;
    // Load operation and tile numbers belong to the call selected before, so they are reset along
    // with it.
    selectedLoadOperation = -1;
    selectedTextureTile = -1;
    focusRequested = true;
}

// Runs once per frame. The hover fields are cleared first and set again only while an entry is
// under the mouse, so no hover outlasts its frame.
bool Debugger::drawCallPopup(Workload& workload) {
    hoveredFramebufferPair = 0;
    hoveredProjection = 0;
    hoveredCall = 0;
    callHovered = false;
    if (!ImGui::BeginPopup(CallPopupId)) {
        // Reached when the popup is closed, so the list is dropped here. EndPopup may only follow
        // a BeginPopup that returned true, hence the early return.
        popupCalls.clear();
        return focusRequested;
    }
    for (const PopupCall& entry : popupCalls) {
        // The entries are plain indices kept over several frames and are looked up again each
        // time, because the workload may by now hold fewer calls.
        DrawCall* draw = drawCallAt(workload, entry);
        if (draw == nullptr) {
            continue;
        }
        // The label is also the widget's ID. It contains all three indices and each call is listed
        // once, so no two entries clash.
        const std::string label = framebufferPairName(entry.framebufferPair) + " - " +
                                  projectionName(workload, entry.framebufferPair, entry.projection) + " - Call #" +
                                  std::to_string(entry.call);
        const bool clicked = ImGui::Selectable(label.c_str());
        // Refers to the item drawn last, so it must directly follow the Selectable.
        if (ImGui::IsItemHovered()) {
            draw->highlightColor = DebuggerHighlights::get().hovered;
            hoveredFramebufferPair = entry.framebufferPair;
            hoveredProjection = entry.projection;
            hoveredCall = entry.call;
            callHovered = true;
        }
        if (clicked) {
            selectCall(entry.framebufferPair, entry.projection, entry.call);
            // This only requests the close; the loop runs on and EndPopup is still reached.
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
    return focusRequested;
}

}  // namespace Vidra
