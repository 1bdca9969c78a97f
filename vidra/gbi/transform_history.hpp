#pragma once
// Vidra::TransformHistory: the two newest decomposed states of one transform
// and which of its components may be blended between game frames. Frame
// matching updates it once per game frame; the presents in between read it.

#include <cstdint>

#include "gbi/matrix.hpp"

namespace Vidra {

struct TransformHistory {
    TransformDecomposition slots[2] = {};
    float4 lastTranslationDelta;
    uint8_t currentSlot = 0;
    bool interpolateTranslation = false;
    bool interpolateRotation = false;
    bool interpolateScale = false;
    bool interpolateSkew = false;
    bool interpolatePerspective = false;
    bool enabled = true;
    // Frame matching: the transform of the previous game frame this one continues.
    uint32_t previousIndex = 0;
    bool matched = false;

    // Modes: 0 off, 1 always, 2 automatic.
    void checkTranslation(const float4x4& prev, const float4x4& cur, uint8_t mode);
    void checkRotation(const float4x4& prev, const float4x4& cur, uint8_t rotationMode, uint8_t scaleMode,
                       uint8_t skewMode);
    void checkPerspective(const float4x4& prev, const float4x4& cur, uint8_t mode);
    void push(const float4x4& m, bool enabled);
    // The transform at weight t, prev at 0 and cur at 1.
    float4x4 interpolate(float t, const float4x4& prev, const float4x4& cur, bool slerp) const;
};

}  // namespace Vidra
