// Reinterprets a tile copy's pixels as another N64 size and format: each
// source texel becomes its console word, the words are cut or joined at the
// destination's size, and the result is decoded (through the palette for
// colour-indexed destinations with one).
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "framebuffer_formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
    uint tlutStart;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3) uniform writeonly image2D gOutput;

// tlutFormat - 1 is the other-mode TLUT field: 0x8000 RGBA16, 0xC000 IA16.
const uint TlutIA16 = 0xC000u;

uint sourceWord(ivec2 texel) {
    ivec2 size = textureSize(gInputColor, 0);
    texel = clamp(texel, ivec2(0), size - 1);
    uvec2 ditherPosition = uvec2(texel) + cb.ditherOffset;
    vec4 c = texelFetch(gInputColor, texel, 0);
    return encodePixel(c, cb.srcSiz, cb.srcFmt, ditherValue(ditherPosition, cb.ditherPattern, cb.ditherRandomSeed));
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.resolution))) return;
    uint srcBits = 4u << min(cb.srcSiz, 3u);
    uint dstBits = 4u << min(cb.dstSiz, 3u);
    uint raw = 0u;
    if (dstBits <= srcBits) {
        // Several destination pixels per source texel, the first in its high bits.
        uint ratio = srcBits / dstBits;
        uint word = sourceWord(ivec2(pixel.x / ratio, pixel.y));
        uint part = ratio - 1u - pixel.x % ratio;
        uint mask = dstBits == 32u ? 0xFFFFFFFFu : (1u << dstBits) - 1u;
        raw = (word >> (part * dstBits)) & mask;
    } else {
        uint ratio = dstBits / srcBits;
        for (uint k = 0u; k < ratio; k++) {
            raw = (raw << srcBits) | sourceWord(ivec2(pixel.x * ratio + k, pixel.y));
        }
    }
    vec4 color;
    if (cb.dstFmt == FmtCI && cb.tlutFormat != 0u) {
        // The palette is TMEM as the load left it: each 16-bit entry, high
        // byte first, fills a whole 64-bit word of the upper half.
        uint entry = (cb.tlutStart + raw * 8u) & 4095u;
        uint value = (texelFetch(gInputTLUT, int(entry), 0).r << 8) | texelFetch(gInputTLUT, int(entry + 1u), 0).r;
        if (((cb.tlutFormat - 1u) & TlutIA16) == TlutIA16) {
            color = vec4(vec3(float(value >> 8) / 255.0), float(value & 255u) / 255.0);
        } else {
            color = rgba16ToFloat4(value);
        }
    } else {
        color = decodePixel(raw, cb.dstSiz, cb.dstFmt);
    }
    imageStore(gOutput, ivec2(pixel), color);
}
