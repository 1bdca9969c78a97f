// The debugger's right-click picks over a hand-built workload, the names of
// pairs and projections, and the call popup driven through a GUI context
// without a window.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <imgui.h>

#include "app/frame/workload.hpp"
#include "gbi/vi.hpp"
#include "inspector_debug/debugger.hpp"

namespace {

using namespace Vidra;

using Calls = std::vector<Debugger::PopupCall>;

// A workload whose pairs, projections and draws are added by hand, counted as
// the display-list side counts them.
struct WorkloadBuilder {
    // The workload keeps its counts beside its containers, so the helpers below raise both
    // together. A test that appended to a container directly would leave the counts behind.
    Workload workload;

    // Returns the index of the new pair. The other helpers append to the last pair, so this has to
    // be called before any of them.
    uint32_t pair() {
        workload.fbPairs.emplace_back();
        workload.fbPairCount = uint32_t(workload.fbPairs.size());
        return workload.fbPairCount - 1;
    }
    uint32_t projection(ProjectionType type) { return workload.fbPairs.back().addProjection(0, type); }
    // Adds to the newest projection of the newest pair and returns the stored call, not the
    // argument, so a test can alter what the workload holds. At least one projection must exist,
    // or projectionCount - 1 would wrap around.
    DrawCall& draw(DrawCall draw = {}) {
        workload.fbPairs.back().addDrawCall(draw);
        workload.drawCallCount++;
        Projection& p = workload.fbPairs.back().projections[workload.fbPairs.back().projectionCount - 1];
        return p.drawCalls[p.drawCount - 1];
    }
    DrawCall& rectangle(FixedRect rect) {
        DrawCall d;
        d.rect = rect;
        // A rectangle carries the count of its two triangles but no indices or vertices; its hit
        // test needs the rect alone.
        d.triangleCount = 2;
        return draw(d);
    }
    // One projected vertex per corner, indexed in order.
    DrawCall& triangle(std::initializer_list<float4> corners) {
        DrawData& data = workload.drawData;
        DrawCall d;
        // The start is taken before the indices are appended. A second triangle in the same
        // workload therefore starts at 3 and holds the indices 3, 4 and 5, because each index is
        // the current size of the shared position array.
        d.faceIndicesStart = uint32_t(data.faceIndices.size());
        // Six corners make one call of two triangles, which is how a single call comes to be hit
        // twice.
        d.triangleCount = uint32_t(corners.size() / 3);
        for (const float4& c : corners) {
            data.faceIndices.push_back(uint32_t(data.screenPositions.size()));
            data.screenPositions.push_back(c);
        }
        return draw(d);
    }
    DrawCall& rawTriangle(std::initializer_list<float4> corners) {
        DrawData& data = workload.drawData;
        DrawCall d;
        // Raw vertices have no index list and are stored as four floats each, so the start counts
        // vertices: after one triangle the array holds 12 floats and the next start is 12 / 4 = 3.
        d.rawIndicesStart = uint32_t(data.rdpTrianglePositions.size() / 4);
        d.triangleCount = uint32_t(corners.size() / 3);
        for (const float4& c : corners) {
            data.rdpTrianglePositions.insert(data.rdpTrianglePositions.end(), {c.x, c.y, c.z, c.w});
        }
        return draw(d);
    }
};

// The order counts as well as the contents, since the picks are expected nearest first.
bool same(const Calls& a, const Calls& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].framebufferPair != b[i].framebufferPair || a[i].projection != b[i].projection ||
            a[i].call != b[i].call) {
            return false;
        }
    }
    return true;
}

// Spells a list out as (pair,projection,call) triples for failure messages, with "none" for an
// empty list.
std::string text(const Calls& calls) {
    std::string s;
    for (const Debugger::PopupCall& c : calls) {
        s += "(" + std::to_string(c.framebufferPair) + "," + std::to_string(c.projection) + "," +
             std::to_string(c.call) + ")";
    }
    return s.empty() ? "none" : s;
}

TEST(DebuggerPicking, RectangleHitsIncludeItsEdgesInQuarterPixels) {
    WorkloadBuilder b;
    b.pair();
    b.projection(ProjectionType::Rectangle);
    // Rectangle coordinates are quarter pixels, hence 40 / 4 = 10 and 80 / 4 = 20.
    b.rectangle(FixedRect(40, 40, 80, 80));  // pixels 10 to 20
    struct Case {
        float x, y;
        bool hit;
    };
    const std::vector<Case> cases = {
        {10.0f, 10.0f, true},  {20.0f, 20.0f, true},  {15.0f, 15.0f, true},
        {9.9f, 15.0f, true},   // 39.6 rounds to 40
        {9.8f, 15.0f, false},  // 39.2 rounds to 39
        {20.1f, 15.0f, true},  // 80.4 rounds to 80
        {20.2f, 15.0f, false}, {15.0f, 20.2f, false}, {15.0f, 9.8f, false},
    };
    for (const Case& c : cases) {
        // The point is scaled by four and rounded before it is compared, and both edges count as
        // inside. At x = 20.2 the product 80.8 rounds to 81, one past the right edge, whereas 20.1
        // still lands on 80.
        const Calls calls = drawCallsAt(b.workload, {c.x, c.y});
        EXPECT_EQ(calls.size(), c.hit ? 1u : 0u) << c.x << ", " << c.y;
    }
}

TEST(DebuggerPicking, HitsComeNearestFirstAndEachCallOnce) {
    struct Case {
        const char* name;
        void (*build)(WorkloadBuilder&);
        Calls expected;
    };
    // Smaller depths are nearer. A rectangle has no depth of its own and gets 1 - c/N, with c its
    // place among all N draws of the workload. In the first row N is 3, so the depths are 1, 2/3
    // and 1/3, and the rectangle in the second pair comes first.
    const std::vector<Case> cases = {
        {"later rectangles lie nearer: depth 1 - c/N",
         [](WorkloadBuilder& b) {
             b.pair();
             b.projection(ProjectionType::Rectangle);
             b.rectangle(FixedRect(0, 0, 400, 400));
             b.rectangle(FixedRect(0, 0, 400, 400));
             b.pair();
             b.projection(ProjectionType::Rectangle);
             b.rectangle(FixedRect(0, 0, 400, 400));
         },
         {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"one call hit twice keeps its nearer place",
         [](WorkloadBuilder& b) {
             // Sorted by depth the hits are call 0 at 0.3, call 1 at 0.5 and call 0 again at 0.7.
             // Dropping the later repeat leaves call 0 in front of call 1.
             b.pair();
             b.projection(ProjectionType::Perspective);
             b.triangle({{0, 0, 0.7f, 0}, {100, 0, 0.7f, 0}, {0, 100, 0.7f, 0},
                         {0, 0, 0.3f, 0}, {100, 0, 0.3f, 0}, {0, 100, 0.3f, 0}});
             b.triangle({{0, 0, 0.5f, 0}, {100, 0, 0.5f, 0}, {0, 100, 0.5f, 0}});
         },
         {{0, 0, 0}, {0, 0, 1}}},
        {"triangle depth against rectangles and raw triangles",
         [](WorkloadBuilder& b) {
             // The three kinds of draw are sorted on one scale: 0.2 for the raw triangle, 0.9 for
             // the indexed one and 1 for the rectangle, which gives the projections in the order
             // 2, 1, 0.
             b.pair();
             b.projection(ProjectionType::Rectangle);
             b.rectangle(FixedRect(0, 0, 400, 400));  // c 0 of 3: depth 1
             b.projection(ProjectionType::Orthographic);
             b.triangle({{0, 0, 0.9f, 0}, {100, 0, 0.9f, 0}, {0, 100, 0.9f, 0}});
             b.projection(ProjectionType::Triangle);
             b.rawTriangle({{0, 0, 0.2f, 1}, {100, 0, 0.2f, 1}, {0, 100, 0.2f, 1}});
         },
         {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"depth interpolated across the triangle, outside 0..1 missing",
         [](WorkloadBuilder& b) {
             // The range test applies to the depth at the picked point, not to the corners: the
             // first triangle is hit although two of its corners lie at 1.5.
             b.pair();
             b.projection(ProjectionType::Perspective);
             // At (10, 10) the depth is 0.5 + 0.1 + 0.1 = 0.7.
             b.triangle({{0, 0, 0.5f, 0}, {100, 0, 1.5f, 0}, {0, 100, 1.5f, 0}});
             // At (10, 10) the depth is 1.2.
             b.triangle({{0, 0, 1.0f, 0}, {100, 0, 2.0f, 0}, {0, 100, 2.0f, 0}});
             // At (10, 10) the depth is -0.2.
             b.triangle({{0, 0, -0.4f, 0}, {100, 0, 0.6f, 0}, {0, 100, 0.6f, 0}});
         },
         {{0, 0, 0}}},
        {"degenerate triangles hit nothing, even on their line",
         [](WorkloadBuilder& b) {
             // The picked point (10, 10) lies on the line through these corners. With zero area
             // there is nothing to divide the barycentric weights by, so such a triangle has to be
             // dropped instead of yielding NaN or infinity.
             b.pair();
             b.projection(ProjectionType::Perspective);
             b.triangle({{0, 0, 0.5f, 0}, {20, 20, 0.5f, 0}, {40, 40, 0.5f, 0}});
             b.triangle({{10, 10, 0.5f, 0}, {10, 10, 0.5f, 0}, {10, 10, 0.5f, 0}});
             b.projection(ProjectionType::Triangle);
             b.rawTriangle({{0, 0, 0.5f, 1}, {20, 20, 0.5f, 1}, {40, 40, 0.5f, 1}});
         },
         {}},
        {"the point outside every triangle",
         [](WorkloadBuilder& b) {
             // The point is inside the bounding box but beyond the long edge, where x + y is 15
             // while the point has 20. A test on the box alone would report a hit.
             b.pair();
             b.projection(ProjectionType::Perspective);
             b.triangle({{0, 0, 0.5f, 0}, {15, 0, 0.5f, 0}, {0, 15, 0.5f, 0}});
         },
         {}},
    };
    for (const Case& c : cases) {
        WorkloadBuilder b;
        c.build(b);
        // Every row is picked at the same point, so the geometry of a row has to be laid out
        // around (10, 10).
        const Calls calls = drawCallsAt(b.workload, {10.0f, 10.0f});
        EXPECT_TRUE(same(calls, c.expected)) << c.name << ": " << text(calls);
    }
}

TEST(DebuggerPicking, ReadsOutsideTheFrameArraysAreSkipped) {
    struct Case {
        const char* name;
        void (*spoil)(WorkloadBuilder&, DrawCall&);
    };
    // Each row damages one value of an otherwise good draw. A count of 0xFFFFFFFF also overflows
    // 32 bits when multiplied by three, so a limit computed in that width could come out wrong.
    const std::vector<Case> cases = {
        {"vertex index past the projected vertices",
         [](WorkloadBuilder& b, DrawCall&) { b.workload.drawData.faceIndices[1] = 1000000; }},
        {"first face index past the index buffer",
         [](WorkloadBuilder&, DrawCall& d) { d.faceIndicesStart = 0xFFFFFFF0u; }},
        {"triangle count far past the index buffer", [](WorkloadBuilder&, DrawCall& d) { d.triangleCount = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        WorkloadBuilder b;
        b.pair();
        b.projection(ProjectionType::Perspective);
        DrawCall& spoilt = b.triangle({{0, 0, 0.5f, 0}, {100, 0, 0.5f, 0}, {0, 100, 0.5f, 0}});
        // The damage is done before the second draw is added, while the reference to the stored
        // call is still fresh.
        c.spoil(b, spoilt);
        b.triangle({{0, 0, 0.6f, 0}, {100, 0, 0.6f, 0}, {0, 100, 0.6f, 0}});
        const Calls calls = drawCallsAt(b.workload, {10.0f, 10.0f});
        // The sound draw is still found; the spoilt one only when its words are in range.
        ASSERT_FALSE(calls.empty()) << c.name;
        // Only the last entry is checked because the first draw may still be hit through indices
        // that are in range, as with the oversized count. At 0.5 it would lie before the good draw
        // at 0.6, so the good draw comes last either way.
        EXPECT_EQ(calls.back().call, 1u) << c.name << ": " << text(calls);
    }

    // Raw triangles: a first vertex past the array, and a count past it.
    for (uint32_t start : {0x40000000u, 1u}) {
        WorkloadBuilder b;
        b.pair();
        b.projection(ProjectionType::Triangle);
        DrawCall& d = b.rawTriangle({{0, 0, 0.5f, 1}, {100, 0, 0.5f, 1}, {0, 100, 0.5f, 1}});
        d.rawIndicesStart = start;
        d.triangleCount = 0xFFFFFFFFu;
        EXPECT_TRUE(drawCallsAt(b.workload, {10.0f, 10.0f}).empty()) << start;
    }
}

TEST(DebuggerPicking, APointThatIsNotFiniteHitsNothing) {
    // A game image of zero size maps the mouse to infinities or NaN.
    WorkloadBuilder b;
    b.pair();
    b.projection(ProjectionType::Rectangle);
    // The rectangle covers almost everything a quarter-pixel integer can express, so a miss below
    // comes from the point and not from the bounds. Halving the limits keeps even the width,
    // 2147483647, within 32 bits.
    b.rectangle(FixedRect(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting infinity or NaN to an integer is undefined in C++, so the check has to come
    // before the rounding. One bad coordinate is enough to reject the point.
    for (float2 p : {float2{inf, 10}, float2{10, -inf}, float2{nan, nan}, float2{10, nan}}) {
        EXPECT_TRUE(drawCallsAt(b.workload, p).empty()) << p.x << ", " << p.y;
    }
    // The control: an ordinary point hits the same rectangle.
    EXPECT_EQ(drawCallsAt(b.workload, {10, 10}).size(), 1u);
}

TEST(DebuggerNames, PairsAndProjectionsByTypeAndIndex) {
    EXPECT_EQ(framebufferPairName(0), "Framebuffers #0");
    EXPECT_EQ(framebufferPairName(12), "Framebuffers #12");

    WorkloadBuilder b;
    b.pair();
    // The row number is the projection index, because the loop below adds the projections in this
    // order. The value 9 stands for a type outside the named ones and still gets its index in the
    // name.
    const std::vector<std::pair<ProjectionType, std::string>> table = {
        {ProjectionType::None, "Unknown #0"},        {ProjectionType::Perspective, "Perspective #1"},
        {ProjectionType::Orthographic, "Orthographic #2"}, {ProjectionType::Rectangle, "Rectangle #3"},
        {ProjectionType::Triangle, "Triangle #4"},   {ProjectionType(9), "Unknown #5"},
    };
    for (const auto& [type, name] : table) {
        b.projection(type);
    }
    for (uint32_t i = 0; i < table.size(); i++) {
        EXPECT_EQ(projectionName(b.workload, 0, i), table[i].second);
    }
    // A projection the workload does not hold has no type.
    EXPECT_EQ(projectionName(b.workload, 0, 40), "Unknown #40");
    // The pair index is checked too: 3 is past the only pair, and no projection may be read from
    // it.
    EXPECT_EQ(projectionName(b.workload, 3, 0), "Unknown #0");
}

TEST(DebuggerHighlightColors, PackedFromTheirFloatColours) {
    const DebuggerHighlights& h = DebuggerHighlights::get();
    // Alpha sits in the lowest byte. An alpha of 0.5 gives 127.5, which is cut down to 127 (0x7F)
    // and not rounded up to 0x80.
    EXPECT_EQ(h.hovered, 0xFF00FF7Fu);
    EXPECT_EQ(h.noTextures, 0x4040407Fu);
    EXPECT_EQ(h.noNativeSamplers, 0xBF40407Fu);
    EXPECT_EQ(h.someNativeSamplers, 0x4040BF7Fu);
    EXPECT_EQ(h.allNativeSamplers, 0x40BF407Fu);
    EXPECT_EQ(h.transformGroupZero, 0x4040407Fu);
    // Ties the constant to the packing function, so a change of byte order in only one of them is
    // noticed.
    EXPECT_EQ(h.hovered, float4ToRgba32({1.0f, 0.0f, 1.0f, 0.5f}));
}

// The popup through a GUI context without a window: a frame per step.
class CallPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        // Without a file name the GUI neither reads nor writes its settings file, so window state
        // cannot leak from one run into another.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels builds the font atlas. A renderer would normally do that, and
        // NewFrame needs it built.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        b.pair();
        b.projection(ProjectionType::Rectangle);
        // Two equal rectangles, both under the picked point (10, 10), so the pick has two entries
        // whose order depends on the draw order alone.
        b.rectangle(FixedRect(0, 0, 400, 400));
        b.rectangle(FixedRect(0, 0, 400, 400));
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One GUI frame: the pick when asked, then the popup.
    bool frame(ImVec2 mouse, bool down, bool pick = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        // The inputs are set before this call because NewFrame works out clicks and hovering from
        // them.
        ImGui::NewFrame();
        if (pick) {
            // Picking may open a popup, which needs a frame in progress. It runs in the same ID
            // scope as drawCallPopup, so both mean the same popup.
            debugger.pickDrawCalls(b.workload, {10.0f, 10.0f});
        }
        // True on the frame in which an entry is chosen, which the tests read as a request to
        // bring the debugger forward.
        const bool focus = debugger.drawCallPopup(b.workload);
        ImGui::Render();
        return focus;
    }

    ImGuiContext* context = nullptr;
    WorkloadBuilder b;
    Debugger debugger;
};

TEST_F(CallPopupTest, HoverHighlightsAndAClickSelectsTheCall) {
    const ImVec2 origin(200, 200);
    frame(origin, false, true);
    ASSERT_EQ(debugger.popupCalls.size(), 2u);
    EXPECT_EQ(debugger.popupCalls[0].call, 1u);  // the later draw lies nearer
    // The popup sizes itself to its entries, so it gets two frames to settle before the mouse is
    // placed on one.
    frame(origin, false);
    frame(origin, false);

    // The first entry lies one padding below and right of where the popup opened.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 first(origin.x + style.WindowPadding.x + 4, origin.y + style.WindowPadding.y + 4);
    frame(first, false);
    // The first frame brings the mouse to the entry and the second is the one examined. Hovering
    // alone must not ask for focus.
    EXPECT_FALSE(frame(first, false));
    // The first entry is call 1, so the second draw gets the colour and the first keeps 0.
    EXPECT_EQ(b.workload.fbPairs[0].projections[0].drawCalls[1].highlightColor, DebuggerHighlights::get().hovered);
    EXPECT_EQ(b.workload.fbPairs[0].projections[0].drawCalls[0].highlightColor, 0u);
    EXPECT_EQ(debugger.hoveredCall, 1u);
    EXPECT_TRUE(debugger.callHovered);

    // Values other than -1, so that the reset on selecting another call can be seen.
    debugger.selectedLoadOperation = 3;
    debugger.selectedTextureTile = 4;
    // A click takes two frames, press and release, and the entry is chosen on the release.
    frame(first, true);
    EXPECT_TRUE(frame(first, false));
    EXPECT_TRUE(debugger.focusRequested);
    EXPECT_EQ(debugger.selectedFramebufferPair, 0u);
    EXPECT_EQ(debugger.selectedProjection, 0u);
    EXPECT_EQ(debugger.selectedCall, 1u);
    EXPECT_EQ(debugger.selectedLoadOperation, -1);
    EXPECT_EQ(debugger.selectedTextureTile, -1);

    // Closed by the click: the entries go and the hovered triple is reset.
    frame(first, false);
    EXPECT_TRUE(debugger.popupCalls.empty());
    EXPECT_EQ(debugger.hoveredCall, 0u);
    EXPECT_FALSE(debugger.callHovered);
}

TEST_F(CallPopupTest, AnEntryTheWorkloadNoLongerHoldsIsSkipped) {
    frame({200, 200}, false, true);
    // One entry names a pair that does not exist and the other a call past the two in the
    // projection, as when a popup stays open while the workload changes.
    debugger.popupCalls.push_back({5, 0, 0});
    debugger.popupCalls.push_back({0, 0, 9});
    frame({200, 200}, false);
    frame({200, 200}, false);
    // The two stale entries stay in the list beside the two real ones. They are passed over while
    // drawing, not erased.
    EXPECT_EQ(debugger.popupCalls.size(), 4u);
}

TEST_F(CallPopupTest, NoHitOpensNothingAndAClickTheGuiTakesPicksNothing) {
    ImGui::NewFrame();
    // The rectangles end at 400 / 4 = 100 pixels, so this point misses both.
    debugger.pickDrawCalls(b.workload, {500.0f, 500.0f});
    EXPECT_FALSE(ImGui::IsPopupOpen("##popupCallindices"));
    // Set after NewFrame, which recalculates the flag and would overwrite an earlier value.
    ImGui::GetIO().WantCaptureMouse = true;
    debugger.pickDrawCalls(b.workload, {10.0f, 10.0f});
    EXPECT_FALSE(ImGui::IsPopupOpen("##popupCallindices"));
    EXPECT_TRUE(debugger.popupCalls.empty());
    // Ends the frame begun above before TearDown destroys the context.
    ImGui::Render();
}

}  // namespace
