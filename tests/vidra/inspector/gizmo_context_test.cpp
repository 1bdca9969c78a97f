// The debug-draw context's frame: keys, cull planes, and the back-to-front
// merge of its sorted lists.

#include <gtest/gtest.h>

#include <cmath>

#include "inspector/gizmo_context.hpp"

namespace {

using namespace Vidra;

// Appends one primitive at distance sqrt(squaredDistance) from the origin.
void addSorted(GizmoContext& context, uint32_t layerIndex, uint32_t type, float squaredDistance, uint32_t tag) {
    // Each layer keeps its unsorted lists first, one for each type, and the sorted ones after
    // them, hence the offset by PrimitiveTypeCount.
    auto& list = context.layers[layerIndex].vertices[GizmoContext::PrimitiveTypeCount + type];
    for (uint32_t v = 0; v < GizmoContext::verticesPerPrimitive(type); v++) {
        // All vertices of a primitive share one position, so its distance is the same however it
        // is measured over them. A squared distance of 9 puts them at x = 3. The tag travels in
        // the colour, by which the tests recognise the primitive in the draw list.
        list.push_back({{std::sqrt(squaredDistance), 0, 0}, 0, tag});
    }
}

TEST(GizmoContextTest, EmptyFrameAndStartState) {
    GizmoContext context;
    ASSERT_EQ(context.layers.size(), 1u);
    EXPECT_EQ(context.layers[0].id, 0u);
    EXPECT_EQ(context.idStack, (std::vector<uint32_t>{0x811C9DC5u}));
    EXPECT_EQ(context.colorStack, (std::vector<uint32_t>{0xFFFFFFFFu}));
    EXPECT_EQ(context.hotDepth, 3.4028235e38f);
    context.newFrame();
    context.endFrame();
    EXPECT_TRUE(context.drawList.empty());
    EXPECT_TRUE(context.textDrawList.empty());
    EXPECT_TRUE(context.frameEnded);
    // Both flags are set even though there was nothing to sort or draw.
    EXPECT_TRUE(context.sortedThisFrame);
    EXPECT_EQ(context.gizmoMode, GizmoContext::Translation);
    EXPECT_FALSE(context.local);
    EXPECT_TRUE(context.activeCullPlanes.empty());
}

TEST(GizmoContextTest, KeysActOnPressOnly) {
    GizmoContext context;
    struct Frame {
        std::vector<int> held;
        uint32_t mode;
        bool local;
    };
    // The rows run in order on one context, so a key counts as pressed only if the row before did
    // not hold it. In the fifth row 3 and 1 are both new, giving scale and local; in the sixth 1
    // is still held and local stays as it was.
    const std::vector<Frame> frames = {
        {{2, 3}, GizmoContext::Rotation, false},  // rotation comes before scale
        {{2, 3}, GizmoContext::Rotation, false},
        {{3}, GizmoContext::Rotation, false},     // still held: no press
        {{}, GizmoContext::Rotation, false},
        {{3, 1}, GizmoContext::Scale, true},
        {{1}, GizmoContext::Scale, true},
        {{4, 1}, GizmoContext::Translation, true},  // 4 pressed, 1 still held
    };
    for (size_t f = 0; f < frames.size(); f++) {
        // Keys the row does not name must read as released, so all are cleared before the held
        // ones are set.
        for (bool& key : context.keyDown) {
            key = false;
        }
        for (int k : frames[f].held) {
            context.keyDown[k] = true;
        }
        // Set again ahead of each newFrame, so that the zero found after the loop can only come
        // from the last frame.
        context.hotId = 7;
        context.newFrame();
        {
            EXPECT_EQ(context.gizmoMode, frames[f].mode) << f;
            EXPECT_EQ(context.local, frames[f].local) << f;
        }
        context.endFrame();
    }
    // Key 4 pressed in the last frame selects translation and resets the interaction.
    EXPECT_EQ(context.gizmoMode, GizmoContext::Translation);
    EXPECT_EQ(context.hotId, 0u);
    // Held over further frames it changes nothing more.
    context.gizmoMode = GizmoContext::Scale;
    // Key 4 is still down from the last row. Were it taken as a new press, the mode set by hand
    // would go back to translation.
    context.newFrame();
    EXPECT_EQ(context.gizmoMode, GizmoContext::Scale);
}

TEST(GizmoContextTest, CullPlanesAndViewDirection) {
    struct Case {
        bool orthographic;
        size_t expected;
    };
    // Plane 3 is expected last in both cases. With a count of 1 it is the only one, so plane 0 is
    // dropped under an orthographic projection; the plane with the infinite distance is not the
    // last one in either.
    for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
        GizmoContext context;
        context.cullPlanes[0] = {0, 0, 1, 5};
        context.cullPlanes[3] = {1, 0, 0, -2};
        context.cullPlanes[4] = {1, 0, 0, INFINITY};
        context.projectionOrthographic = c.orthographic;
        // The length is 5, so newFrame has to normalise this to (0, 0.6, 0.8).
        context.viewDirection = {0, 3, 4};
        context.newFrame();
        EXPECT_EQ(context.activeCullPlanes.size(), c.expected);
        EXPECT_EQ(context.activeCullPlanes.back(), (float4{1, 0, 0, -2}));
        EXPECT_FLOAT_EQ(context.viewDirection.y, 0.6f);
        EXPECT_FLOAT_EQ(context.viewDirection.z, 0.8f);
    }
    GizmoContext zero;
    zero.newFrame();
    // Dividing by a zero length would give NaN, which compares unequal to everything and would
    // fail here.
    EXPECT_EQ(zero.viewDirection, float3());
}

TEST(GizmoContextTest, SortedPrimitivesComeBackToFrontMergedCyclically) {
    GizmoContext context;
    // Has to come before the primitives are added, since newFrame empties the lists.
    context.newFrame();
    // The nearer triangle goes in first, so insertion order would give the wrong result. The last
    // digit of each tag is the squared distance.
    addSorted(context, 0, GizmoContext::Triangles, 1, 11);
    addSorted(context, 0, GizmoContext::Triangles, 9, 19);
    addSorted(context, 0, GizmoContext::Lines, 4, 24);
    context.endFrame();
    // The line at 4 falls between the triangles at 9 and 1, so they cannot share an entry and
    // three draws result.
    ASSERT_EQ(context.drawList.size(), 3u);
    const uint32_t types[3] = {GizmoContext::Triangles, GizmoContext::Lines, GizmoContext::Triangles};
    const uint32_t tags[3] = {19, 24, 11};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(context.drawList[i].type, types[i]) << i;
        EXPECT_EQ(context.drawList[i].vertexCount, GizmoContext::verticesPerPrimitive(types[i])) << i;
        EXPECT_EQ(context.drawList[i].vertexData[0].color, tags[i]) << i;
    }
}

TEST(GizmoContextTest, RunsOfOneTypeShareAnEntryAndLayersKeepTheirOrder) {
    GizmoContext context;
    // Layer 0 exists from the start, so this one gets index 1. It is still there after newFrame,
    // which empties the lists but keeps the layers.
    context.pushLayerId(5);
    EXPECT_EQ(context.layerIdStack.back(), 5u);
    context.pushLayerId(0);  // known already: no new layer
    ASSERT_EQ(context.layers.size(), 2u);
    context.newFrame();
    // Layer 0: an unsorted point, and sorted points at 16, 1 and a line at 9.
    context.layers[0].vertices[GizmoContext::Points].push_back({{0, 0, 0}, 0, 1});
    // Added as 16, 25, 1 so that the points have to be reordered.
    addSorted(context, 0, GizmoContext::Points, 16, 16);
    addSorted(context, 0, GizmoContext::Points, 25, 25);
    addSorted(context, 0, GizmoContext::Points, 1, 1);
    addSorted(context, 0, GizmoContext::Lines, 9, 9);
    addSorted(context, 1, GizmoContext::Triangles, 2, 2);
    context.endFrame();
    ASSERT_EQ(context.drawList.size(), 5u);
    // The unsorted list first; its entry never grows into the sorted list.
    EXPECT_EQ(context.drawList[0].type, uint32_t(GizmoContext::Points));
    EXPECT_EQ(context.drawList[0].vertexCount, 1u);
    // The entry points into the layer's own vector, so growing that list after endFrame could
    // leave the pointer dangling.
    EXPECT_EQ(context.drawList[0].vertexData, context.layers[0].vertices[GizmoContext::Points].data());
    // Then 25 and 16 as one run of points, the line, the last point, layer 5.
    EXPECT_EQ(context.drawList[1].vertexCount, 2u);
    // The two points are neighbours once sorted, with no line between them, so one entry covers
    // both, the farther first.
    EXPECT_EQ(context.drawList[1].vertexData[0].color, 25u);
    EXPECT_EQ(context.drawList[1].vertexData[1].color, 16u);
    EXPECT_EQ(context.drawList[2].type, uint32_t(GizmoContext::Lines));
    EXPECT_EQ(context.drawList[3].vertexData[0].color, 1u);
    // The triangle at 2 is farther than the point at 1 yet comes after it: distance orders
    // primitives only within a layer.
    EXPECT_EQ(context.drawList[4].layerId, 5u);

    // The next frame starts empty.
    context.newFrame();
    EXPECT_TRUE(context.drawList.empty());
    EXPECT_TRUE(context.layers[0].vertices[GizmoContext::PrimitiveTypeCount].empty());
    EXPECT_FALSE(context.frameEnded);
}

TEST(GizmoContextTest, OneProcessWideInstance) {
    // Both calls must return the same object, so its address is compared and not its contents.
    EXPECT_EQ(&GizmoContext::instance(), &GizmoContext::instance());
}

}  // namespace
