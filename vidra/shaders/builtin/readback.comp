// Converts a render target's pixels into the framebuffer's N64 pixel words
// (colour with the requested dither, or compressed depth with DEPTH), written
// into the framebuffer's image buffer in console byte order.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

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

layout(set = 0, binding = 1) uniform writeonly uimageBuffer gOutput;
#ifdef MULTISAMPLED
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

vec4 targetPixel(uvec2 n64Pixel) {
#ifdef MULTISAMPLED
    ivec2 size = textureSize(gInput);
#else
    ivec2 size = textureSize(gInput, 0);
#endif
    // The target is the framebuffer at output resolution; its rows may have
    // grown past the framebuffer's, so its width gives the scale of both axes.
    float scale = float(size.x) / float(max(cb.resolution.x, 1u));
    ivec2 texel = clamp(ivec2((vec2(n64Pixel) + 0.5) * scale), ivec2(0), size - 1);
    // Sample 0 of a multisampled target, level 0 of a single-sample one.
    return texelFetch(gInput, texel, 0);
}

uint convert(uvec2 n64Pixel) {
    vec4 c = targetPixel(n64Pixel);
#ifdef DEPTH
    return floatToDepth(c.r);
#else
    return encodePixel(c, cb.siz, cb.fmt, ditherValue(n64Pixel, cb.ditherPattern, cb.ditherRandomSeed));
#endif
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.resolution))) return;
    uvec2 n64Pixel = cb.offset + pixel;
    uint index = n64Pixel.y * cb.resolution.x + n64Pixel.x;
    if (cb.siz == 0u) {
        // Two pixels share a byte: the even one writes both.
        if ((index & 1u) != 0u) return;
        uint high = convert(n64Pixel) & 0xFu;
        uint low = n64Pixel.x + 1u < cb.resolution.x ? convert(n64Pixel + uvec2(1u, 0u)) & 0xFu : 0u;
        imageStore(gOutput, int(index >> 1), uvec4((high << 4) | low));
        return;
    }
    imageStore(gOutput, int(index), uvec4(elementFromPixel(convert(n64Pixel), cb.siz)));
}
