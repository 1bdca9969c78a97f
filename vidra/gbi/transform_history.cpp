/*
 * Decides which parts of a transform may be blended between two game frames, and does the
 * blending. The check methods turn modes into flags, while push decomposes the newest matrix into
 * the older of two slots. interpolate then reads both flags and slots, and changes nothing. It
 * falls back to blending raw matrix rows when either slot lacks a valid decomposition.
 */
#include "gbi/transform_history.hpp"

#include <algorithm>
#include <cmath>

namespace Vidra {

namespace {

float length3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// A mode other than automatic clears the remembered step. The next automatic step then has no
// direction to agree with and is blended only if it is almost zero.
void TransformHistory::checkTranslation(const float4x4& prev, const float4x4& cur, uint8_t mode) {
    if (mode != 2) {
        interpolateTranslation = (mode == 1);
        lastTranslationDelta = {};
        return;
    }
    const float4 d = {cur.m[3][0] - prev.m[3][0], cur.m[3][1] - prev.m[3][1], cur.m[3][2] - prev.m[3][2],
                      cur.m[3][3] - prev.m[3][3]};
    const float len = length3(d);
    const float lastLen = length3(lastTranslationDelta);
    const float a = std::max(lastLen, 1e-6f);
    const float b = std::max(len, 1e-6f);
    const float c = (lastTranslationDelta.x / a) * (d.x / b) + (lastTranslationDelta.y / a) * (d.y / b) +
                    (lastTranslationDelta.z / a) * (d.z / b);
    // c is the cosine between the two steps. After a step of 10, one of 12 straight on gives s =
    // 12 and a ratio of 1.2, so it blends; one of 200 gives a ratio of 20 and does not. A
    // right-angle turn makes s huge.
    const float s = len / std::max(c, 1e-6f);
    // A step that, stretched by how far it turns from the last one, stays short
    // in absolute terms or next to the last step counts as continuous motion.
    interpolateTranslation = (s < 5.0f) || (s / a < 10.0f);
    lastTranslationDelta = d;
}

void TransformHistory::checkRotation(const float4x4&, const float4x4&, uint8_t rotationMode, uint8_t scaleMode,
                                     uint8_t skewMode) {
    interpolateScale = (scaleMode == 1);
    interpolateSkew = (skewMode == 1);
    // Automatic scale and skew take effect only along with automatic rotation; otherwise their
    // mode 2 means off.
    if (rotationMode == 2) {
        interpolateRotation = true;
        if (scaleMode == 2) interpolateScale = true;
        if (skewMode == 2) interpolateSkew = true;
    } else {
        interpolateRotation = (rotationMode == 1);
    }
}

void TransformHistory::checkPerspective(const float4x4&, const float4x4&, uint8_t mode) {
    interpolatePerspective = (mode == 1);
}

// A disabled push still takes a slot and leaves it invalid, so the first enabled push after it
// uses the row fallback too.
void TransformHistory::push(const float4x4& m, bool enable) {
    const uint8_t slot = currentSlot ^ 1;
    slots[slot] = TransformDecomposition{};
    if (enable) {
        slots[slot].valid = decomposeTransform(m, slots[slot]);
    }
    currentSlot = slot;
    enabled = enable;
}

float4x4 TransformHistory::interpolate(float t, const float4x4& prev, const float4x4& cur, bool slerp) const {
    const TransformDecomposition& older = slots[currentSlot ^ 1];
    const TransformDecomposition& newest = slots[currentSlot & 1];
    if (enabled && older.valid && newest.valid) {
        return composeTransform(interpolateDecomposition(older, newest, t, interpolateTranslation,
                                                         interpolateRotation, interpolateScale, interpolateSkew,
                                                         interpolatePerspective, slerp));
    }
    return blendMatrixRows(prev, cur, interpolateTranslation, interpolateRotation, interpolatePerspective, t);
}

}  // namespace Vidra
