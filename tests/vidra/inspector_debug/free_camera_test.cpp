// The free camera's mouse control and taking the camera from a projection,
// driven through a GUI context that has no window.

#include <gtest/gtest.h>

#include <cmath>

#include <imgui.h>

#include "app/frame/workload.hpp"
#include "inspector_debug/debugger.hpp"

namespace {

using namespace Vidra;

// Feeds mouse and key states to the free camera and checks that the view matrix and its inverse
// change together. Each update measures the drag from the last cursor position and then stores the
// new one, so with a new FreeCamera, which starts at zero, the position passed in is the whole
// drag. Input goes straight into the GUI's IO fields and no frame is begun, so nothing
// recalculates the flags between setting them and the update. The remaining tests cover the start
// values and taking the camera from a workload's projection.
constexpr int LeftCtrl = 224;  // the GUI's Left Ctrl (527) as Debian's GUI indexes keys
constexpr int LeftAlt = 226;   // Left Alt (529)

class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1000, 800);
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // A new camera has an identity view but an all-zero inverse, so the inverse is computed here.
    // Without it the checks on invViewMatrix would start from a matrix that matches no view.
    static DebuggerCamera startCamera() {
        DebuggerCamera camera;
        camera.enabled = true;
        invertByCofactors(camera.viewMatrix, camera.invViewMatrix);
        return camera;
    }
    // Writes all three states on every call, so nothing held earlier carries over into the next
    // step. Button 2 is the middle one.
    void hold(bool middle, bool ctrl, bool alt) {
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[2] = middle;
        io.KeysDown[LeftCtrl] = ctrl;
        io.KeysDown[LeftAlt] = alt;
    }

    ImGuiContext* context = nullptr;
    const int4 display{1000, 800, 0, 0};
};

TEST_F(FreeCameraTest, PanAddsHalfTheSpeedPerHalfDisplay) {
    struct Case {
        const char* name;
        int4 to;
        float dx, dy, dz;
    };
    // The speed is (far - near) / 5, here 999 / 5 = 199.8, and half a display gives 99.9. Screen y
    // grows downwards, so dragging down lowers the view's y.
    const std::vector<Case> cases = {
        {"right by half a width", {500, 0, 0, 0}, 99.9f, 0, 0},
        {"down by half a height", {0, 400, 0, 0}, 0, -99.9f, 0},
    };
    for (const Case& c : cases) {
        DebuggerCamera camera = startCamera();
        FreeCamera free;
        hold(true, false, false);
        free.update(camera, c.to, display);
        EXPECT_NEAR(camera.viewMatrix.m[3][0], c.dx, 1e-3) << c.name;
        EXPECT_NEAR(camera.viewMatrix.m[3][1], c.dy, 1e-3) << c.name;
        EXPECT_NEAR(camera.viewMatrix.m[3][2], c.dz, 1e-3) << c.name;
        // Moving the view one way moves the camera the other way, so the inverse carries the
        // opposite sign.
        EXPECT_NEAR(camera.invViewMatrix.m[3][0], -c.dx, 1e-3) << c.name;
        EXPECT_EQ(free.lastCursor, c.to) << c.name;
    }
}

TEST_F(FreeCameraTest, CtrlDolliesEvenWithAlt) {
    DebuggerCamera camera = startCamera();
    FreeCamera free;
    hold(true, true, true);
    free.update(camera, {250, 200, 0, 0}, display);
    // The drag is a quarter of the width and a quarter of the height, and the factor 0.5 equals
    // the two added up. Ctrl wins over Alt here, which the untouched rotation part confirms.
    EXPECT_NEAR(camera.viewMatrix.m[3][2], 0.5f * 999.0f / 5.0f, 1e-3);
    EXPECT_EQ(camera.viewMatrix.m[3][0], 0.0f);
    EXPECT_EQ(camera.viewMatrix.m[0][0], 1.0f);  // no rotation
}

TEST_F(FreeCameraTest, AltTurnsAboutTheCameraPosition) {
    DebuggerCamera camera = startCamera();
    // An offset from the origin is needed: a turn about the world origin would go unnoticed if the
    // camera stood there. The inverse of this translation puts it at (3, -4, -12).
    camera.viewMatrix.m[3][0] = -3;
    camera.viewMatrix.m[3][1] = 4;
    camera.viewMatrix.m[3][2] = 12;
    ASSERT_TRUE(invertByCofactors(camera.viewMatrix, camera.invViewMatrix));
    const float4x4 before = camera.invViewMatrix;
    FreeCamera free;
    hold(true, false, true);
    free.update(camera, {100, 50, 0, 0}, display);
    for (int j = 0; j < 4; j++) {
        // Row 3 of the inverse is the camera's position and column 3 is constant. Both are
        // compared exactly, since a turn in place has no reason to touch them.
        EXPECT_EQ(camera.invViewMatrix.m[3][j], before.m[3][j]) << j;
        EXPECT_EQ(camera.invViewMatrix.m[j][3], before.m[j][3]) << j;
    }
    EXPECT_NE(camera.invViewMatrix.m[0][0], 1.0f);
    // RotX(5 * 50/800) * I * RotY(5 * 100/1000).
    const float ax = 5.0f * 50.0f / 800.0f, ay = 5.0f * 100.0f / 1000.0f;
    // These three elements hold a single term of the product. Row 0 of RotX is (1, 0, 0), so row 0
    // of the result is RotY's own row, and column 1 of RotY is (0, 1, 0), which leaves cos(ax) at
    // [1][1]. Here ax is 0.3125 and ay is 0.5.
    EXPECT_NEAR(camera.invViewMatrix.m[0][0], std::cos(ay), 1e-6);
    EXPECT_NEAR(camera.invViewMatrix.m[0][2], std::sin(ay), 1e-6);
    EXPECT_NEAR(camera.invViewMatrix.m[1][1], std::cos(ax), 1e-6);
    // The view is the inverse of the turned camera.
    float4x4 product{};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 4; k++) {
                product.m[i][j] += camera.viewMatrix.m[i][k] * camera.invViewMatrix.m[k][j];
            }
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-4) << i << j;
        }
    }
}

TEST_F(FreeCameraTest, OnlyTheCursorIsKeptWhenNothingSteers) {
    struct Case {
        const char* name;
        bool enabled, captured, middle;
        int4 display;
    };
    // The first three rows each withhold one condition for steering. The last two would divide the
    // drag by zero and put infinities or NaN into the matrices.
    const std::vector<Case> cases = {
        {"disabled", false, false, true, {1000, 800, 0, 0}},
        {"captured by the GUI", true, true, true, {1000, 800, 0, 0}},
        {"middle button up", true, false, false, {1000, 800, 0, 0}},
        {"zero display width", true, false, true, {0, 800, 0, 0}},
        {"zero display height", true, false, true, {1000, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DebuggerCamera camera = startCamera();
        camera.enabled = c.enabled;
        const DebuggerCamera before = camera;
        FreeCamera free;
        hold(c.middle, false, false);
        ImGui::GetIO().WantCaptureMouse = c.captured;
        free.update(camera, {300, 200, 0, 0}, c.display);
        EXPECT_EQ(camera.viewMatrix, before.viewMatrix) << c.name;
        EXPECT_EQ(camera.invViewMatrix, before.invViewMatrix) << c.name;
        EXPECT_EQ(free.lastCursor, (int4{300, 200, 0, 0})) << c.name;
        // A later drag starts from that position: no jump.
        ImGui::GetIO().WantCaptureMouse = false;
        camera.enabled = true;
        hold(true, false, false);
        free.update(camera, {300, 200, 0, 0}, display);
        // Had the first update not stored its cursor, this one would see a drag of 300 of 1000
        // pixels and shift x by 0.3 * 199.8 = 59.94.
        EXPECT_EQ(camera.viewMatrix.m[3][0], 0.0f) << c.name;
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                EXPECT_TRUE(std::isfinite(camera.viewMatrix.m[i][j])) << c.name;
            }
        }
    }
}

TEST(DebuggerCameraTest, StartValues) {
    const Debugger debugger;
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.targetIndex, 0u);
    EXPECT_EQ(debugger.camera.viewMatrix, float4x4::identity());
    // The inverse starts as zeros and not as the identity, so it must be filled in before it is
    // used.
    EXPECT_EQ(debugger.camera.invViewMatrix, float4x4());
    EXPECT_EQ(debugger.camera.projMatrix, float4x4());
    EXPECT_EQ(debugger.camera.nearPlane, 1.0f);
    EXPECT_EQ(debugger.camera.farPlane, 1000.0f);
    EXPECT_EQ(debugger.camera.fovRadians, 0.75f);
    EXPECT_EQ(debugger.viewFramebuffer, -1);
    EXPECT_EQ(debugger.viewDrawCall, -1);
    EXPECT_EQ(debugger.interpolationWeight, 1.0f);
    EXPECT_EQ(FreeCamera().lastCursor, int4());
}

// A row-vector perspective matrix for near n, far f, vertical field of view fov.
float4x4 perspective(float n, float f, float fov) {
    float4x4 p;
    const float cot = 1.0f / std::tan(fov / 2.0f);
    p.m[0][0] = cot;
    p.m[1][1] = cot;
    // Near and far can be recovered from these two elements: near is m[3][2] / (m[2][2] - 1) and
    // far is m[3][2] / (m[2][2] + 1). With 10 and 5000, m[2][2] is about -1.004, so the far
    // division uses a small difference and loses digits.
    p.m[2][2] = -(f + n) / (f - n);
    p.m[2][3] = -1.0f;
    p.m[3][2] = -2.0f * f * n / (f - n);
    return p;
}

TEST(DebuggerCameraTest, TakenFromAProjection) {
    Workload workload;
    workload.fbPairs.resize(2);
    workload.fbPairCount = 2;
    workload.fbPairs[1].projections.resize(2);
    workload.fbPairs[1].projectionCount = 2;
    // One index selects both the view and the projection matrix. Entry 0 of each is the identity,
    // so reading the wrong entry would fail the comparisons.
    workload.fbPairs[1].projections[1].transformsIndex = 1;
    float4x4 view = float4x4::identity();
    view.m[3][0] = 5;
    view.m[3][2] = -7;
    workload.drawData.viewTransforms = {float4x4::identity(), view};
    workload.drawData.projTransforms = {float4x4::identity(), perspective(10.0f, 5000.0f, 1.0f)};

    Debugger debugger;
    const float fov = debugger.takeCameraFromProjection(workload, 1, 1);
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.viewMatrix, view);
    EXPECT_NEAR(debugger.camera.invViewMatrix.m[3][0], -5.0f, 1e-6);
    EXPECT_NEAR(debugger.camera.invViewMatrix.m[3][2], 7.0f, 1e-6);
    EXPECT_EQ(debugger.camera.projMatrix, workload.drawData.projTransforms[1]);
    EXPECT_NEAR(debugger.camera.nearPlane, 10.0f, 1e-3);
    // The tolerance is wider than for the near plane because of that lost precision.
    EXPECT_NEAR(debugger.camera.farPlane, 5000.0f, 1.0);
    EXPECT_NEAR(fov, 1.0f, 1e-5);
    EXPECT_EQ(fov, debugger.camera.fovRadians);

    // Indices the workload does not hold change nothing.
    struct Case {
        uint32_t pair, projection, transform;
    };
    // In turn: a pair equal to the count, a pair without projections, a projection equal to the
    // count, and a transform index past the two stored matrices.
    for (const Case& c : {Case{2, 0, 0}, Case{0, 0, 0}, Case{1, 2, 0}, Case{1, 1, 9}}) {
        Debugger other;
        workload.fbPairs[1].projections[1].transformsIndex = c.transform;
        // 0.75 is the start value of the field of view, so the return value stays usable when
        // nothing was taken.
        EXPECT_EQ(other.takeCameraFromProjection(workload, c.pair, c.projection), 0.75f);
        EXPECT_FALSE(other.camera.enabled);
    }
}

}  // namespace
