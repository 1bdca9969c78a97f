// Conversions between N64 pixel words and colours or depths, shared by the
// framebuffer shaders. Buffers hold RDRAM bytes in console order, read as
// little-endian elements of 8, 16 or 32 bits (the element size follows siz).

const uint FmtRGBA = 0u;
const uint FmtYUV = 1u;
const uint FmtCI = 2u;
const uint FmtIA = 3u;
const uint FmtI = 4u;
const uint FmtDepth = 5u;

const uint DitherPatternMagicSquare = 0u;
const uint DitherPatternBayer = 1u;
const uint DitherPatternNoise = 2u;
const uint DitherPatternNone = 3u;

uint swap16(uint v) { return ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu); }
uint swap32(uint v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The console word of pixel `index` from a buffer element (the byte for 4-bit pixels).
uint pixelFromElement(uint element, uint index, uint siz) {
    if (siz == 0u) return (index & 1u) == 0u ? (element >> 4) & 0xFu : element & 0xFu;
    if (siz == 1u) return element & 0xFFu;
    if (siz == 2u) return swap16(element);
    return swap32(element);
}

uint elementIndex(uint index, uint siz) { return siz == 0u ? index >> 1 : index; }

uint elementFromPixel(uint pixel, uint siz) {
    if (siz <= 1u) return pixel & 0xFFu;
    if (siz == 2u) return swap16(pixel);
    return swap32(pixel);
}

vec4 rgba16ToFloat4(uint c) {
    uvec3 c5 = uvec3(c >> 11, c >> 6, c >> 1) & 31u;
    uvec3 c8 = (c5 << 3) | (c5 >> 2);
    return vec4(vec3(c8) / 255.0, (c & 1u) != 0u ? 1.0 : 0.0);
}

vec4 rgba32ToFloat4(uint c) {
    return vec4(float(c >> 24), float((c >> 16) & 255u), float((c >> 8) & 255u), float(c & 255u)) / 255.0;
}

// The console's 14-bit compressed depth (3-bit exponent, 11-bit mantissa, 2
// dz bits) as an 18-bit linear depth in 0..1.
float depthToFloat(uint z) {
    uint e = (z >> 13) & 7u;
    uint m = (z >> 2) & 0x7FFu;
    uint value = (m << uint(max(6 - int(e), 0))) - (0x40000u >> e) + 0x40000u;
    return float(value) / 262143.0;
}

// The inverse of depthToFloat, dz bits 0.
uint floatToDepth(float depth) {
    uint value = uint(clamp(depth, 0.0, 1.0) * 262143.0 + 0.5);
    // The exponent counts the leading ones of the 18-bit value, up to 7.
    uint e = 0u;
    while (e < 7u && value >= 0x40000u - (0x40000u >> (e + 1u))) e++;
    uint base = 0x40000u - (0x40000u >> e);
    uint m = min((value - base) >> uint(max(6 - int(e), 0)), 0x7FFu);
    return (e << 13) | (m << 2);
}

// 0..255 per channel: a fraction above one half rounds up, one half exactly rounds down.
uvec4 float4ToRgba8(vec4 v) {
    vec4 x = clamp(v * 255.0, 0.0, 255.0);
    vec4 i = trunc(x);
    return uvec4(i + trunc((x - i) * 1.99999988));
}

vec4 decodePixel(uint raw, uint siz, uint fmt) {
    if (fmt == FmtDepth) {
        float d = depthToFloat(raw);
        return vec4(d, d, d, 1.0);
    }
    if (siz == 3u) return rgba32ToFloat4(raw);
    if (fmt == FmtIA) {
        if (siz == 2u) return vec4(vec3(float(raw >> 8) / 255.0), float(raw & 255u) / 255.0);
        if (siz == 1u) return vec4(vec3(float(raw >> 4) / 15.0), float(raw & 15u) / 15.0);
        return vec4(vec3(float(raw >> 1) / 7.0), float(raw & 1u));
    }
    if (siz == 2u) return rgba16ToFloat4(raw);
    float i = siz == 1u ? float(raw) / 255.0 : float(raw) / 15.0;
    return vec4(i);
}

uint ditherValue(uvec2 position, uint pattern, uint seed) {
    const uint magicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
    const uint bayer[16] = uint[16](0u, 4u, 1u, 5u, 6u, 2u, 7u, 3u, 1u, 5u, 0u, 4u, 7u, 3u, 6u, 2u);
    uint cell = (position.y & 3u) * 4u + (position.x & 3u);
    if (pattern == DitherPatternMagicSquare) return magicSquare[cell];
    if (pattern == DitherPatternBayer) return bayer[cell];
    if (pattern == DitherPatternNoise) {
        uint h = position.x * 0x8DA6B343u ^ position.y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        return (h >> 15) & 7u;
    }
    return 0u;
}

// A colour as the console word of the given size and format; the dither is
// added to 16-bit colour channels before they lose their low three bits.
uint encodePixel(vec4 c, uint siz, uint fmt, uint dither) {
    uvec4 c8 = float4ToRgba8(c);
    if (siz == 3u) return (c8.r << 24) | (c8.g << 16) | (c8.b << 8) | c8.a;
    if (fmt == FmtIA) {
        if (siz == 2u) return (c8.r << 8) | c8.a;
        if (siz == 1u) return ((c8.r >> 4) << 4) | (c8.a >> 4);
        return ((c8.r >> 5) << 1) | (c8.a >= 128u ? 1u : 0u);
    }
    if (siz == 2u) {
        uvec3 c5 = min(c8.rgb + uvec3(dither), uvec3(255u)) >> 3;
        return (c5.r << 11) | (c5.g << 6) | (c5.b << 1) | (c8.a >= 128u ? 1u : 0u);
    }
    return siz == 1u ? c8.r : c8.r >> 4;
}
