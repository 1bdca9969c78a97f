// The free camera's mouse control and taking the camera from a projection.

#include "inspector_debug/debugger.hpp"

#include <cmath>

#include <imgui.h>

#include "app/frame/workload.hpp"
#include "gbi/matrix.hpp"

namespace Vidra {

namespace {

// Debian's Dear ImGui indexes its key state by SDL scancode: these stand for
// the GUI's Left Ctrl (527) and Left Alt (529).
constexpr int LeftCtrlKey = 224;
constexpr int LeftAltKey = 226;
// Dear ImGui numbers the mouse buttons 0 for left, 1 for right and 2 for middle.
constexpr int MiddleMouseButton = 2;

// Plain matrix product a times b, built in a local result, so an argument may itself be the
// product of another call, as in the nested use below. The w of each row is not part of the 3x3
// and is written as zero.
float3x3 multiply3(const float3x3& a, const float3x3& b) {
    float3x3 r;
    // Reads one column of a row by number; a j other than 0 or 1 reads z, so j must stay within 0
    // to 2.
    auto at = [](const float3x3& m, int i, int j) {
        const float4& row = m.rows[i];
        return j == 0 ? row.x : j == 1 ? row.y : row.z;
    };
    for (int i = 0; i < 3; i++) {
        float v[3];
        for (int j = 0; j < 3; j++) {
            v[j] = at(a, i, 0) * at(b, 0, j) + at(a, i, 1) * at(b, 1, j) + at(a, i, 2) * at(b, 2, j);
        }
        r.rows[i] = {v[0], v[1], v[2], 0.0f};
    }
    return r;
}

}  // namespace

// Treats the matrix as 16 floats in row order, so m[6] is row 1, column 2. The signed cofactors go
// into inv already transposed and out is written last, which lets both arguments name the same
// matrix.
bool invertByCofactors(const float4x4& matrix, float4x4& out) {
    const float* m = &matrix.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands the determinant along the first row, reusing the first column of inv. For a diagonal
    // of 2, 1, 1, 1, inv[0] is 1 and the determinant 2, so the first element of the inverse
    // becomes 1/2.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A NaN compares unequal to zero and would get past the first test, so the finite check is
    // needed as well; it also stops a determinant that overflowed.
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    for (int i = 0; i < 16; i++) {
        out.m[i / 4][i % 4] = inv[i] / det;
    }
    return true;
}

// Moves the camera by the cursor's travel since the previous call, so it must also be called while
// nothing is dragged. Each branch edits one of the two view matrices and derives the other by
// inversion, which keeps them a pair.
void FreeCamera::update(DebuggerCamera& camera, int4 cursor, int4 displaySize) {
    const bool middleDown = ImGui::IsMouseDown(MiddleMouseButton);
    // A zero display size (a minimised window) would make the drag infinite.
    const bool sized = displaySize.x != 0 && displaySize.y != 0;
    // The drag is ignored while the GUI claims the mouse, so dragging over a window leaves the
    // camera still.
    if (camera.enabled && !ImGui::GetIO().WantCaptureMouse && middleDown && sized) {
        // Movement scales with the depth range: with the default planes 1 and 1000 the speed is
        // 199.8, the distance covered by a drag across the whole display.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const bool ctrl = ImGui::IsKeyDown(LeftCtrlKey);
        const bool alt = ImGui::IsKeyDown(LeftAltKey);
        // The travel is a fraction of the display, so 192 pixels on a width of 1920 give 0.1 at
        // any resolution.
        const float dx = float(cursor.x - lastCursor.x) / float(displaySize.x);
        const float dy = float(cursor.y - lastCursor.y) / float(displaySize.y);
        // Ctrl wins when both keys are held. The X turn is multiplied in from the left and the Y
        // turn from the right, so they act in different spaces, and swapping them would change the
        // axes the drag turns about.
        if (!ctrl && alt) {
            const float3x3 r = multiply3(multiply3(rotationMatrixX(5.0f * dy), upperLeft3x3(camera.invViewMatrix)),
                                         rotationMatrixY(5.0f * dx));
            // Only the upper 3x3 is replaced; the remaining elements, and with them the camera's
            // position, stay as they were.
            for (int i = 0; i < 3; i++) {
                camera.invViewMatrix.m[i][0] = r.rows[i].x;
                camera.invViewMatrix.m[i][1] = r.rows[i].y;
                camera.invViewMatrix.m[i][2] = r.rows[i].z;
            }
            invertByCofactors(camera.invViewMatrix, camera.viewMatrix);
        } else {
            // Dolly adds both axes, so dx 0.1 and dy 0.05 at speed 199.8 move 29.97 along z. Pan
            // negates dy because the cursor's y grows downwards.
            const float4 t = ctrl ? float4{0.0f, 0.0f, (dx + dy) * speed, 1.0f} : float4{dx * speed, -dy * speed, 0.0f, 1.0f};
            camera.viewMatrix = multiply(camera.viewMatrix, translationMatrix(t));
            invertByCofactors(camera.viewMatrix, camera.invViewMatrix);
        }
    }
    // Stored on every call, dragging or not; otherwise a new drag would start with a jump from
    // wherever the last one ended.
    lastCursor = cursor;
}

float Debugger::takeCameraFromProjection(const Workload& workload, uint32_t framebufferPairIndex,
                                         uint32_t projectionIndex) {
    // The count in use and the vector's length are separate values, so an index has to be below
    // both.
    if (framebufferPairIndex >= workload.fbPairCount || framebufferPairIndex >= workload.fbPairs.size()) {
        return camera.fovRadians;
    }
    const FramebufferPair& pair = workload.fbPairs[framebufferPairIndex];
    if (projectionIndex >= pair.projectionCount || projectionIndex >= pair.projections.size()) {
        return camera.fovRadians;
    }
    // One index selects both the view and the projection transform, so it is checked against both
    // lists before the camera is touched.
    const uint32_t index = pair.projections[projectionIndex].transformsIndex;
    const DrawData& data = workload.drawData;
    if (index >= data.viewTransforms.size() || index >= data.projTransforms.size()) {
        return camera.fovRadians;
    }
    camera.enabled = true;
    camera.targetIndex = 0;
    camera.viewMatrix = data.viewTransforms[index];
    invertByCofactors(camera.viewMatrix, camera.invViewMatrix);
    camera.projMatrix = data.projTransforms[index];
    // The planes and the field of view are derived from the matrix stored just above, so that
    // assignment has to come first. The planes then set the speed of later drags.
    camera.nearPlane = projectionNearPlane(camera.projMatrix);
    camera.farPlane = projectionFarPlane(camera.projMatrix);
    camera.fovRadians = projectionFov(camera.projMatrix);
    return camera.fovRadians;
}

}  // namespace Vidra
