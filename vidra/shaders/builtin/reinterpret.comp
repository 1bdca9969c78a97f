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
    float resolutionScaleX;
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

// Both copies hold output pixels, scale of them per native pixel: a
// destination texel belongs to native texel n at the place `inside` within it,
// and reads native source pixel m at the same place within that pixel.
int sourceColumn(uint m, float scale, float inside) {
    return int(floor(float(m) * scale + inside));
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.resolution))) return;
    uint srcBits = 4u << min(cb.srcSiz, 3u);
    uint dstBits = 4u << min(cb.dstSiz, 3u);
    float scale = max(cb.resolutionScaleX, 1.0e-6);
    float centre = float(pixel.x) + 0.5;
    uint n = uint(floor(centre / scale));
    // A centre on a native pixel's edge belongs to the pixel after it; a
    // division that rounds down past the edge is put right by its products,
    // which are exact.
    if (float(n + 1u) * scale <= centre) n += 1u;
    if (n > 0u && float(n) * scale > centre) n -= 1u;
    float inside = centre - float(n) * scale;
    uint raw = 0u;
    if (dstBits <= srcBits) {
        // Several destination pixels per source texel, the first in its high bits.
        uint ratio = srcBits / dstBits;
        uint word = sourceWord(ivec2(sourceColumn(n / ratio, scale, inside), int(pixel.y)));
        uint part = ratio - 1u - n % ratio;
        uint mask = dstBits == 32u ? 0xFFFFFFFFu : (1u << dstBits) - 1u;
        raw = (word >> (part * dstBits)) & mask;
    } else {
        uint ratio = dstBits / srcBits;
        for (uint k = 0u; k < ratio; k++) {
            raw = (raw << srcBits) | sourceWord(ivec2(sourceColumn(n * ratio + k, scale, inside), int(pixel.y)));
        }
    }
    vec4 color;
    if (cb.dstFmt == FmtCI && cb.tlutFormat != 0u) {
        // The palette is TMEM as the load left it: each 16-bit entry, high
        // byte first, fills a whole 64-bit word of the upper half.
        // Until the cache holds the palette a stand-in of 4 bytes is bound:
        // entries past the bound bytes read as 0.
        uint entry = (cb.tlutStart + raw * 8u) & 4095u;
        uint value = 0u;
        if (int(entry) + 1 < textureSize(gInputTLUT, 0)) {
            value = (texelFetch(gInputTLUT, int(entry), 0).r << 8) | texelFetch(gInputTLUT, int(entry + 1u), 0).r;
        }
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
