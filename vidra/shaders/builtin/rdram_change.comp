// Converts RDRAM pixels into a framebuffer change: the colour (or depth, for
// the depth format) and the mask of the pixels to draw. With COMPARE, only the
// pixels that differ from the previous upload are marked, and counted.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "framebuffer_formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} cb;

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;
#ifdef COMPARE
layout(set = 0, binding = 2) uniform usamplerBuffer gCurInput;
layout(set = 0, binding = 3, std430) buffer OutputCount { uint count[]; } gOutputCount;
#endif
layout(set = 1, binding = 0) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2) uniform writeonly uimage2D gOutputChangeBoolean;

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.resolution))) return;
    uint index = (cb.offset.y + pixel.y) * cb.resolution.x + cb.offset.x + pixel.x;
    uint element = elementIndex(index, cb.siz);
    uint raw = pixelFromElement(texelFetch(gNewInput, int(element)).r, index, cb.siz);
    bool changed = true;
#ifdef COMPARE
    changed = raw != pixelFromElement(texelFetch(gCurInput, int(element)).r, index, cb.siz);
    if (changed) atomicAdd(gOutputCount.count[0], 1u);
#endif
    // The change's one value image sits behind both outputs: only the one of
    // this format's kind is written.
    if (cb.fmt == FmtDepth) {
        imageStore(gOutputChangeDepth, ivec2(pixel), vec4(depthToFloat(raw)));
    } else {
        imageStore(gOutputChangeColor, ivec2(pixel), decodePixel(raw, cb.siz, cb.fmt));
    }
    imageStore(gOutputChangeBoolean, ivec2(pixel), uvec4(changed ? 1u : 0u));
}
