// TMEM to RGBA32: one thread per texel reads the texel's bytes from the raw
// TMEM copy (rows `stride` bytes apart from `address`, odd rows with the
// halves of each 64-bit word swapped back) and expands it to 8-bit channels,
// through the palette in the upper half of TMEM when a TLUT is on.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} gConstants;

// One texel per TMEM byte, in the console's byte order.
layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D RGBA32;

const uint FMT_RGBA = 0u;
const uint FMT_IA = 3u;
const uint FMT_I = 4u;
const uint TLUT_IA16 = 0xC000u;
const uint TMEM_MASK = 0xFFFu;
const uint HALF_MASK = 0x7FFu;
const uint UPPER_HALF = 0x800u;
const uint PALETTE_ENTRY_BYTES = 8u;

uint tmemByte(uint byteAddress) {
    return texelFetch(TMEM, int(byteAddress & TMEM_MASK), 0).r;
}

uint tmemHalf(uint byteAddress) {
    return (tmemByte(byteAddress) << 8) | tmemByte(byteAddress + 1u);
}

uvec4 fromRGBA16(uint value) {
    uvec3 c = uvec3(value >> 11, value >> 6, value >> 1) & 31u;
    return uvec4((c << 3) | (c >> 2), (value & 1u) * 255u);
}

uvec4 fromIA16(uint value) {
    return uvec4(uvec3(value >> 8), value & 0xFFu);
}

uvec4 fromPalette(uint index) {
    uint entry = tmemHalf(UPPER_HALF + index * PALETTE_ENTRY_BYTES);
    return gConstants.tlut == TLUT_IA16 ? fromIA16(entry) : fromRGBA16(entry);
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= gConstants.Resolution.x || texel.y >= gConstants.Resolution.y) {
        return;
    }
    // Odd rows keep the two 32-bit halves of every TMEM word swapped.
    uint swap = (texel.y & 1u) * 4u;
    uint row = gConstants.address + texel.y * gConstants.stride;
    uint fmt = gConstants.fmt;
    uint siz = gConstants.siz;
    uvec4 color;
    if (siz == 0u) {
        uint packed = tmemByte((row + (texel.x >> 1)) ^ swap);
        uint nibble = ((texel.x & 1u) == 0u) ? (packed >> 4) : (packed & 15u);
        if (gConstants.tlut != 0u) {
            color = fromPalette((gConstants.palette << 4) | nibble);
        } else if (fmt == FMT_IA) {
            uint i = nibble >> 1;
            color = uvec4(uvec3((i << 5) | (i << 2) | (i >> 1)), (nibble & 1u) * 255u);
        } else {
            color = uvec4(nibble * 17u);
        }
    } else if (siz == 1u) {
        uint value = tmemByte((row + texel.x) ^ swap);
        if (gConstants.tlut != 0u) {
            color = fromPalette(value);
        } else if (fmt == FMT_IA) {
            color = uvec4(uvec3((value >> 4) * 17u), (value & 15u) * 17u);
        } else {
            color = uvec4(value);
        }
    } else if (siz == 2u) {
        uint at = (row + texel.x * 2u) ^ swap;
        uint value = tmemHalf(at);
        color = (fmt == FMT_IA) ? fromIA16(value) : fromRGBA16(value);
    } else if (fmt == FMT_RGBA) {
        // Red and green in the lower half, blue and alpha at the same place in the upper half.
        uint at = ((row + texel.x * 2u) ^ swap) & HALF_MASK;
        color = uvec4(tmemByte(at), tmemByte(at + 1u), tmemByte(at | UPPER_HALF), tmemByte((at + 1u) | UPPER_HALF));
    } else {
        uint at = (row + texel.x * 4u) ^ swap;
        color = uvec4(tmemByte(at), tmemByte(at + 1u), tmemByte(at + 2u), tmemByte(at + 3u));
    }
    imageStore(RGBA32, ivec2(texel), vec4(color) / 255.0);
}
