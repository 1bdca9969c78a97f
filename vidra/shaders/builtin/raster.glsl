// The raster shaders RasterVS and RasterPS: the RDP's colour combiner (one and
// two cycle), blender with fog, texture sampling with the three-point filter,
// raw TMEM decoding and alpha compare, on the raster interface every raster
// pipeline shares. One source for every variant:
//   RASTER_VS / RASTER_PS  the stage;
//   UBER                   the five RenderParams words come per draw from
//                          DynamicRenderParams (else specialization constants 0-4);
//   FLAT_COLOR             the flat colour travels as COLOR1 (always in the uber shaders);
//   MULTISAMPLE            texture coordinates are taken at the centroid.
// The specialisable variants carry no loops and no early returns, and every
// specialization constant is first copied into a plain variable, so no
// expression of constants becomes a spec-constant operation.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

#if defined(UBER) && !defined(FLAT_COLOR)
#define FLAT_COLOR
#endif

// Length of the texture arrays of sets 1 and 2: devices without descriptor
// indexing bound their arrays, and pipelines set it to that bound.
layout(constant_id = 5) const uint textureArraySize = 8192u;

#ifndef UBER
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
#ifdef RASTER_PS
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
#endif
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif

struct RenderParams {
    uint ccL;  // the set-combine command's first word (its selectors A and C, alpha A and C)
    uint ccH;  // its second word (B and D)
    uint omL;
    uint omH;
    uint flags;
};

// RenderFlags bits the shaders read.
const uint flagRectangle = 1u << 0;
const uint flagNoDepthClip = 1u << 1;
const uint flagSmoothShading = 1u << 3;
const uint flagLinearFiltering = 1u << 4;
const uint flagUsesTexel0 = 1u << 17;
const uint flagUsesTexel1 = 1u << 18;
const uint flagUpscale2D = 1u << 27;
const uint flagScaleLOD = 1u << 28;
const uint flagCulling = 1u << 2;
const uint sampleCountLog2Shift = 30u;

// Other-mode high bits of texture LOD: levels on, and the sharpen mode.
const uint otherModeHTextureLOD = 1u << 16;
const uint otherModeHSharpen = 1u << 17;

// GPUTile flags: the bound texture has more texels than the tile (a
// replacement or a tile copy) and is sampled at its own resolution; the tile
// samples raw TMEM (its texels run past the end of TMEM); the replacement has
// mipmaps; the replacement is shifted by half of its texel.
const uint tileFlagHighResolution = 1u << 1;
const uint tileFlagRawTMEM = 1u << 3;
const uint tileFlagHasMipmaps = 1u << 4;
const uint tileFlagShiftHalf = 1u << 5;

// At a scale that is not a whole number, a rectangle drawn at the native
// resolution gets a viewport on the exact native edges moved by this much
// (framebuffer_renderer.cpp keeps the same value): its coverage stays that of
// the rounded edges, and its coordinates follow the native pixel grid.
const float nativeRectangleEdgeShift = 1.0 / 16.0;

layout(set = 0, binding = 1) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} FrParams;

struct RDPParams {
    vec4 primColor;
    vec2 primLOD;
    vec2 primDepth;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    float keyCenter[3];
    float keyScale[3];
    int convertK[6];
};
layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParamsBuffer {
    RDPParams instanceRDPParams[];
};

struct RDPTile {
    int fmt;
    int siz;
    int stride;
    int address;
    int palette;
    int masks;
    int maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    int cms;
    int cmt;
    uint nativeSampler;
};
layout(set = 0, binding = 3, std430) readonly buffer RDPTilesBuffer {
    RDPTile RDPTiles[];
};

// Scalars only: the record is 52 bytes with 4-byte alignment.
struct GPUTile {
    float ulScaleS;
    float ulScaleT;
    float tcScaleS;
    float tcScaleT;
    int texelShiftS;
    int texelShiftT;
    uint texelMaskS;
    uint texelMaskT;
    uint textureIndex;
    float textureWidth;
    float textureHeight;
    float textureDepth;
    uint flags;
};
layout(set = 0, binding = 4, std430) readonly buffer GPUTilesBuffer {
    GPUTile GPUTiles[];
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};
layout(set = 0, binding = 5, std430) readonly buffer RenderIndicesBuffer {
    RenderIndices instanceRenderIndices[];
};

#ifdef UBER
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParamsBuffer {
    RenderParams DynamicRenderParams[];
};
#endif

layout(set = 3, binding = 0) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} FbParams;

// Two floats, not a vec2: the offset stays at 4 as the host writes it.
layout(push_constant) uniform RasterParams {
    uint renderIndex;
    float halfPixelOffsetX;
    float halfPixelOffsetY;
} gConstants;

RenderParams loadRenderParams(uint instanceIndex) {
    RenderParams rp;
#ifdef UBER
    rp = DynamicRenderParams[instanceIndex];
#else
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
#ifdef RASTER_PS
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
#else
    rp.ccL = 0u;
    rp.ccH = 0u;
#endif
    rp.flags = rpFlagsValue;
#endif
    return rp;
}

uint cycleType(RenderParams rp) { return (rp.omH >> 20) & 3u; }

#ifdef RASTER_VS

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;
layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
out gl_PerVertex {
    vec4 gl_Position;
    float gl_ClipDistance[2];
};
#ifdef FLAT_COLOR
layout(location = 2) flat out vec4 oFlatColor;
#endif

void main() {
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
    RenderParams rp = loadRenderParams(indices.instanceIndex);
    // Positions arrive in native pixels with the depth in z and the clip w in w.
    // A vertex behind the camera keeps its negative w, so clipping cuts its
    // triangle in front of the camera instead of drawing it towards the
    // vertex's mirrored projection. Rectangles carry w = 1.
    float w = iPosition.w;
    if ((rp.flags & flagRectangle) != 0u && !(w > 0.0)) {
        w = 1.0;
    }
    float z = iPosition.z;
    if ((rp.omL & 4u) != 0u && cycleType(rp) < 2u) {
        // Z source primitive: the whole draw takes the primitive depth (copy
        // and fill cycles use no depth at all).
        z = instanceRDPParams[indices.instanceIndex].primDepth.x;
    }
    vec2 ndc;
    if ((rp.flags & flagRectangle) != 0u) {
        // A rectangle arrives as a unit quad with +y at the top; the draw's
        // viewport is its rectangle, already in target pixels.
        ndc = vec2(iPosition.x, -iPosition.y);
    } else {
        vec2 scale = FbParams.resolutionScale;
        float targetX = iPosition.x * scale.x - FbParams.horizontalMisalignment;
        ndc = vec2(targetX / (FbParams.resolution.x * scale.x), iPosition.y / FbParams.resolution.y) * 2.0 - 1.0;
    }
    gl_Position = vec4(ndc * w, z * w, w);
    // The near and far planes as clip planes of their own: pipelines that
    // clamp depth instead of clipping it (every uber pipeline) clip there all
    // the same, and draws that ask for no depth clipping are still cut at w = 0.
    bool depthClip = (rp.flags & flagNoDepthClip) == 0u;
    gl_ClipDistance[0] = depthClip ? z * w : w;
    gl_ClipDistance[1] = depthClip ? w - z * w : w;
    oUV = iUV;
    oSmoothColor = iColor;
#ifdef FLAT_COLOR
    oFlatColor = iColor;
#endif
}

#endif // RASTER_VS

#ifdef RASTER_PS

layout(set = 1, binding = 0) uniform texture2D gTextures[textureArraySize];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[textureArraySize];

#ifdef MULTISAMPLE
layout(location = 0) centroid in vec2 vertexUV;
#else
layout(location = 0) in vec2 vertexUV;
#endif
layout(location = 1) in vec4 vertexSmoothColor;
#ifdef FLAT_COLOR
layout(location = 2) flat in vec4 vertexFlatColor;
#endif
// Dual-source output: the colour, and in the second output's alpha the
// factor the blend unit mixes it with the target by.
layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

// The depth target, bound read-only while decal draws run (a dummy otherwise).
#ifdef MULTISAMPLE
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

// Other-mode low bits: the depth compare and z mode decal.
const uint omLDepthCompare = 1u << 4;
const uint omLZModeDecal = 3u << 10;
// The unit of the primitive delta z, the smallest range a decal compares with.
const float decalDepthStep = 1.0 / 65535.0;

// Whether a fragment survives the decal depth compare (z mode decal with the
// compare on): its depth within the decal range of the stored one, the range
// the larger of the draw's own slope per native pixel and the primitive delta
// z, at least one step. Other draws always pass. The pixel stage runs once per
// pixel, so a multisampled target is compared at its sample 0. The slope is
// taken here, before any fragment of the quad is discarded.
bool decalDepthVisible(RenderParams rp, uint instanceIndex, vec4 fragCoord) {
    bool visible = true;
    uint decalBits = omLDepthCompare | omLZModeDecal;
    if ((rp.omL & decalBits) == decalBits && cycleType(rp) < 2u) {
        float z = fragCoord.z;
        vec2 slope = abs(vec2(dFdx(z), dFdy(z))) * FbParams.resolutionScale;
        float range = max(max(slope.x + slope.y, instanceRDPParams[instanceIndex].primDepth.y), decalDepthStep);
        float stored = texelFetch(gBackgroundDepth, ivec2(fragCoord.xy), 0).r;
        visible = abs(z - stored) <= range;
    }
    return visible;
}

uint clampedTextureIndex(uint index) {
    uint arraySize = textureArraySize;
    return min(index, arraySize - 1u);
}

uint tmemByte(uint slot, uint address) {
    return texelFetch(gTMEM[slot], int(address & 4095u), 0).r;
}

vec4 rgba16ToColor(uint value) {
    // Each 5-bit channel widens as the console's colour path does: its top
    // bits repeat below it.
    uvec3 c = uvec3(value >> 11, value >> 6, value >> 1) & 31u;
    return vec4(vec3((c << 3) | (c >> 2)), float((value & 1u) * 255u)) / 255.0;
}

vec4 ia16ToColor(uint value) {
    return vec4(vec3(float(value >> 8)), float(value & 255u)) / 255.0;
}

// The draw's TLUT type, other-mode high bits 14-15: 0 none, 3 IA16, else RGBA16.
uint drawTLUT() {
    RenderParams rp = loadRenderParams(instanceRenderIndices[gConstants.renderIndex].instanceIndex);
    return (rp.omH >> 14) & 3u;
}

// A palette entry fills a whole TMEM word of the upper half.
vec4 tmemPaletteColor(uint slot, uint index, uint tlut) {
    uint address = 2048u + index * 8u;
    uint entry = (tmemByte(slot, address) << 8) | tmemByte(slot, address + 1u);
    return tlut == 3u ? ia16ToColor(entry) : rgba16ToColor(entry);
}

// One texel of a tile read straight from TMEM bytes as the RDP lays them out:
// odd lines have their 32-bit words swapped, palettes sit quadrupled in the
// upper half, 32-bit RGBA texels keep red and green low, wrapping inside the
// lower half, and blue and alpha at the same place high. With a TLUT on,
// every 4- and 8-bit texel is a palette index, whatever its format.
vec4 tmemTexel(RDPTile tile, uint slot, int s, int t) {
    uint base = uint(tile.address) + uint(t) * uint(tile.stride);
    uint swap = (uint(t) & 1u) != 0u ? 4u : 0u;
    uint tlut = drawTLUT();
    vec4 color = vec4(0.0);
    if (tile.siz == 0) {
        uint b = tmemByte(slot, (base + uint(s) / 2u) ^ swap);
        uint nibble = (uint(s) & 1u) == 0u ? (b >> 4) : (b & 15u);
        if (tlut != 0u) {
            color = tmemPaletteColor(slot, uint(tile.palette) * 16u + nibble, tlut);
        } else if (tile.fmt == 3) {
            uint i = nibble >> 1;
            color = vec4(vec3(float((i << 5) | (i << 2) | (i >> 1)) / 255.0), float(nibble & 1u));
        } else {
            color = vec4(float(nibble * 17u) / 255.0);
        }
    } else if (tile.siz == 1) {
        uint b = tmemByte(slot, (base + uint(s)) ^ swap);
        if (tlut != 0u) {
            color = tmemPaletteColor(slot, b, tlut);
        } else if (tile.fmt == 3) {
            color = vec4(vec3(float((b >> 4) * 17u)), float((b & 15u) * 17u)) / 255.0;
        } else {
            color = vec4(float(b) / 255.0);
        }
    } else if (tile.siz == 2) {
        uint address = (base + uint(s) * 2u) ^ swap;
        uint value = (tmemByte(slot, address) << 8) | tmemByte(slot, address + 1u);
        color = tile.fmt == 3 ? ia16ToColor(value) : rgba16ToColor(value);
    } else if (tile.fmt == 0) {
        uint address = ((base + uint(s) * 2u) ^ swap) & 2047u;
        color = vec4(float(tmemByte(slot, address)), float(tmemByte(slot, address + 1u)),
                     float(tmemByte(slot, address | 2048u)), float(tmemByte(slot, (address + 1u) | 2048u))) / 255.0;
    } else {
        // Any other 32-bit tile was loaded whole, its four bytes in a row.
        uint address = (base + uint(s) * 4u) ^ swap;
        color = vec4(float(tmemByte(slot, address)), float(tmemByte(slot, address + 1u)),
                     float(tmemByte(slot, address + 2u)), float(tmemByte(slot, address + 3u))) / 255.0;
    }
    return color;
}

// Clamp, wrap and mirror of one tile coordinate, in texels. The tile record
// carries the mask as its size in texels (0: no mask, which clamps) and the
// clamp edge as the tile's extent in quarter texels; as on the RDP a mask
// wider than 1024 texels masks at 1024.
int wrapCoordinate(int c, int maskSize, int mode, int lastTexel) {
    int r = c;
    if ((mode & 2) != 0 || maskSize == 0) {
        r = clamp(r, 0, max(lastTexel, 0));
    }
    if (maskSize > 0) {
        int size = min(maskSize, 1024);
        bool mirrored = (mode & 1) != 0 && (r & size) != 0;
        r = r & (size - 1);
        r = mirrored ? size - 1 - r : r;
    }
    return r;
}

vec4 fetchTileTexel(RDPTile tile, GPUTile gpuTile, ivec2 st) {
    int s = wrapCoordinate(st.x, tile.masks, tile.cms, int(floor((tile.lrs - tile.uls) * 0.25)));
    int t = wrapCoordinate(st.y, tile.maskt, tile.cmt, int(floor((tile.lrt - tile.ult) * 0.25)));
    uint slot = clampedTextureIndex(gpuTile.textureIndex);
    vec4 color;
    if ((gpuTile.flags & tileFlagRawTMEM) != 0u) {
        color = tmemTexel(tile, slot, s, t);
    } else {
        ivec2 p = ivec2(vec2(float(s) * gpuTile.tcScaleS, float(t) * gpuTile.tcScaleT)) +
                  ivec2(gpuTile.texelShiftS, gpuTile.texelShiftT);
        p = ivec2(uvec2(p) & uvec2(gpuTile.texelMaskS, gpuTile.texelMaskT));
        ivec2 last = max(ivec2(int(gpuTile.textureWidth) - 1, int(gpuTile.textureHeight) - 1), ivec2(0));
        color = texelFetch(gTextures[slot], clamp(p, ivec2(0), last), 0);
    }
    return color;
}

// The four texels around a sample, f its place between them: the four-texel
// bilinear filter where asked for, else the RDP's three-point filter.
vec4 filterTexels(RenderParams rp, vec4 t00, vec4 t10, vec4 t01, vec4 t11, vec2 f) {
    vec4 color;
    if ((rp.flags & flagLinearFiltering) != 0u) {
        color = mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
    } else if (f.x + f.y < 1.0) {
        color = t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
    } else {
        color = t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
    }
    return color;
}

// The clamp, wrap and mirror of wrapCoordinate for a texture `scale` texels
// per tile texel: the tile's edge and mask size are carried into the
// texture's texels, so a texel inside a tile texel keeps its place.
int wrapScaledCoordinate(int c, int maskSize, int mode, int lastTexel, float scale) {
    int r = c;
    if ((mode & 2) != 0 || maskSize == 0) {
        r = clamp(r, 0, max(int(ceil(float(max(lastTexel, 0) + 1) * scale)) - 1, 0));
    }
    if (maskSize > 0) {
        int size = max(int(round(float(min(maskSize, 1024)) * scale)), 1);
        int period = int(floor(float(r) / float(size)));
        int inside = r - period * size;
        bool mirrored = (mode & 1) != 0 && (period & 1) != 0;
        r = mirrored ? size - 1 - inside : inside;
    }
    return r;
}

// One texel of mip level `level` of a texture bound at more than the tile's
// resolution, `scale` texels of that level per tile texel. The texel shift and
// mask of a tile copy address whole tile texels.
vec4 fetchScaledTexel(RDPTile tile, GPUTile gpuTile, ivec2 p, vec2 scale, int level) {
    int s = wrapScaledCoordinate(p.x, tile.masks, tile.cms, int(floor((tile.lrs - tile.uls) * 0.25)), scale.x);
    int t = wrapScaledCoordinate(p.y, tile.maskt, tile.cmt, int(floor((tile.lrt - tile.ult) * 0.25)), scale.y);
    ivec2 q = ivec2(s, t);
    ivec2 tileTexel = ivec2(floor((vec2(q) + 0.5) / scale));
    ivec2 inside = q - ivec2(floor(vec2(tileTexel) * scale + 0.5));
    ivec2 moved = ivec2(uvec2(tileTexel + ivec2(gpuTile.texelShiftS, gpuTile.texelShiftT)) &
                        uvec2(gpuTile.texelMaskS, gpuTile.texelMaskT));
    q = ivec2(floor(vec2(moved) * scale + 0.5)) + inside;
    ivec2 size = max(ivec2(int(gpuTile.textureWidth), int(gpuTile.textureHeight)) >> level, ivec2(1));
    uint slot = clampedTextureIndex(gpuTile.textureIndex);
    return texelFetch(gTextures[slot], clamp(q, ivec2(0), size - 1), level);
}

// A tile whose bound texture has more texels than the tile (a replacement or
// a tile copy), sampled at its own texels: st (in tile texels) is carried into
// the texture before a texel is chosen, and filters blend the texture's own
// neighbours. A replacement with mipmaps takes the level its screen size asks
// for.
vec4 sampleScaledTile(RenderParams rp, RDPTile tile, GPUTile gpuTile, vec2 st) {
    vec2 scale = max(vec2(gpuTile.tcScaleS, gpuTile.tcScaleT), vec2(1.0e-6));
    vec2 coord = st * scale;
    if ((gpuTile.flags & tileFlagShiftHalf) != 0u) {
        coord -= 0.5;
    }
    if ((rp.flags & flagRectangle) != 0u) {
        // A rectangle's pixel centres fall on texel edges at many starts, tile
        // corners and steps, and the value interpolated across its two
        // triangles lands a hair before the edge on a share of them. Rounded
        // to 1/2048 texel it is back on the edge, which belongs to the texel
        // after it; an exact coordinate off an edge lies further from it than
        // that at the scales and steps rectangles are drawn with. Rounded in
        // texels of the first level, whose halving for the levels below is
        // exact.
        coord = round(coord * 2048.0) / 2048.0;
    }
    int level = 0;
    if ((gpuTile.flags & tileFlagHasMipmaps) != 0u) {
        // The steps of the interpolated coordinate itself: a value computed in
        // a branch is not kept for the pixels of a quad beside a triangle's
        // edge on every driver, so its differences there are not its steps.
        vec2 texelsPerTexel = vec2(tile.shifts, tile.shiftt) * scale;
        float texelsPerPixel =
            max(length(dFdx(vertexUV) * texelsPerTexel), length(dFdy(vertexUV) * texelsPerTexel));
        level = clamp(int(floor(log2(max(texelsPerPixel, 1.0e-6)) + 0.5)), 0,
                      max(int(gpuTile.textureDepth) - 1, 0));
    }
    float levelScale = 1.0 / float(1 << level);
    coord *= levelScale;
    scale *= levelScale;
    uint filterMode = (rp.omH >> 12) & 3u;
    vec4 color;
    if (filterMode == 0u || cycleType(rp) == 2u) {
        color = fetchScaledTexel(tile, gpuTile, ivec2(floor(coord)), scale, level);
    } else {
        vec2 corner = coord - 0.5;
        ivec2 i = ivec2(floor(corner));
        vec2 f = corner - floor(corner);
        vec4 t00 = fetchScaledTexel(tile, gpuTile, i, scale, level);
        vec4 t10 = fetchScaledTexel(tile, gpuTile, i + ivec2(1, 0), scale, level);
        vec4 t01 = fetchScaledTexel(tile, gpuTile, i + ivec2(0, 1), scale, level);
        vec4 t11 = fetchScaledTexel(tile, gpuTile, i + ivec2(1, 1), scale, level);
        color = filterTexels(rp, t00, t10, t01, t11, f);
    }
    return color;
}

// The screen-space derivatives of the texture coordinate, taken in main()
// where control flow is uniform.
vec2 uvPerPixelX = vec2(0.0);
vec2 uvPerPixelY = vec2(0.0);

// Where a rectangle reads its texels: at a pixel's upper-left corner, as the
// RDP reads and filters them. A rectangle's coordinate is affine in screen
// space, so it is moved there from this pixel's centre by its derivatives.
// Not upscaled (bit 27 clear), the corner is that of the native pixel whose
// area holds this pixel's centre, so all the output pixels of one native
// pixel read one coordinate and show its scale-1 colour whatever the filter.
// The result is rounded to 1/2048 texel, a grid native corners lie on, so a
// corner on a texel's edge never falls into the texel before it.
bool rectangleCorner(RenderParams rp, GPUTile gpuTile, vec2 uv, out vec2 corner) {
    bool rectangle = (rp.flags & flagRectangle) != 0u && (gpuTile.flags & tileFlagHighResolution) == 0u;
    corner = uv;
    if (rectangle) {
        vec2 pixel = gl_FragCoord.xy;
        vec2 scale = FbParams.resolutionScale;
        // A widened target scales native pixels differently per rectangle,
        // and a multisampled one keeps a rectangle's edges rounded at a scale
        // that is not a whole number: there it is drawn at the output resolution.
        bool wholeScale = scale == floor(scale);
        bool native = (rp.flags & flagUpscale2D) == 0u && scale.x == scale.y && scale.x >= 1.0 &&
                      (wholeScale || (rp.flags >> sampleCountLog2Shift) == 0u);
        vec2 target = floor(pixel);
        if (native) {
            vec2 shift = wholeScale ? vec2(0.0) : vec2(nativeRectangleEdgeShift);
            target = floor((pixel - shift) / scale) * scale + shift;
        }
        vec2 offset = target - pixel;
        corner = uv + uvPerPixelX * offset.x + uvPerPixelY * offset.y;
        corner = round(corner * 2048.0) / 2048.0;
    }
    return rectangle;
}

// A tile sampled at a texture coordinate in texels: point sampling, the
// RDP's three-point filter, or a four-texel bilinear filter where asked for.
vec4 sampleTile(RenderParams rp, uint tileIndex, vec2 uv) {
    RDPTile tile = RDPTiles[tileIndex];
    GPUTile gpuTile = GPUTiles[tileIndex];
    uint filterMode = (rp.omH >> 12) & 3u;
    bool pointSampled = filterMode == 0u || cycleType(rp) == 2u;
    // The record's shifts are already the factors the tile's shifts give, and
    // its upper-left corner is in quarter texels. The corner is scaled by
    // ulScale in texels of the bound texture, which are tcScale tile texels.
    vec2 tcScale = max(vec2(gpuTile.tcScaleS, gpuTile.tcScaleT), vec2(1.0e-6));
    vec2 readAt;
    bool atCorner = rectangleCorner(rp, gpuTile, uv, readAt);
    vec2 st = readAt * vec2(tile.shifts, tile.shiftt) -
              vec2(tile.uls, tile.ult) * 0.25 * vec2(gpuTile.ulScaleS, gpuTile.ulScaleT) / tcScale;
    if (atCorner && !pointSampled) {
        // The filters weigh the texels around st - 0.5.
        st += 0.5;
    }
    vec4 color;
    if ((gpuTile.flags & tileFlagHighResolution) != 0u) {
        color = sampleScaledTile(rp, tile, gpuTile, st);
    } else if (pointSampled) {
        color = fetchTileTexel(tile, gpuTile, ivec2(floor(st)));
    } else {
        vec2 corner = st - 0.5;
        ivec2 i = ivec2(floor(corner));
        vec2 f = corner - floor(corner);
        vec4 t00 = fetchTileTexel(tile, gpuTile, i);
        vec4 t10 = fetchTileTexel(tile, gpuTile, i + ivec2(1, 0));
        vec4 t01 = fetchTileTexel(tile, gpuTile, i + ivec2(0, 1));
        vec4 t11 = fetchTileTexel(tile, gpuTile, i + ivec2(1, 1));
        color = filterTexels(rp, t00, t10, t01, t11, f);
    }
    return color;
}

struct CombinerInputs {
    vec4 combined;
    vec4 texel0;
    vec4 texel1;
    vec4 prim;
    vec4 shade;
    vec4 env;
    vec3 keyCenter;
    vec3 keyScale;
    float noise;
    float lodFraction;
    float primLodFraction;
    float k4;
    float k5;
};

vec3 colorA(CombinerInputs c, uint s) {
    vec3 v = vec3(0.0);
    switch (s) {
    case 0u: v = c.combined.rgb; break;
    case 1u: v = c.texel0.rgb; break;
    case 2u: v = c.texel1.rgb; break;
    case 3u: v = c.prim.rgb; break;
    case 4u: v = c.shade.rgb; break;
    case 5u: v = c.env.rgb; break;
    case 6u: v = vec3(1.0); break;
    case 7u: v = vec3(c.noise); break;
    default: break;
    }
    return v;
}

vec3 colorB(CombinerInputs c, uint s) {
    vec3 v = vec3(0.0);
    switch (s) {
    case 0u: v = c.combined.rgb; break;
    case 1u: v = c.texel0.rgb; break;
    case 2u: v = c.texel1.rgb; break;
    case 3u: v = c.prim.rgb; break;
    case 4u: v = c.shade.rgb; break;
    case 5u: v = c.env.rgb; break;
    case 6u: v = c.keyCenter; break;
    case 7u: v = vec3(c.k4); break;
    default: break;
    }
    return v;
}

vec3 colorC(CombinerInputs c, uint s) {
    vec3 v = vec3(0.0);
    switch (s) {
    case 0u: v = c.combined.rgb; break;
    case 1u: v = c.texel0.rgb; break;
    case 2u: v = c.texel1.rgb; break;
    case 3u: v = c.prim.rgb; break;
    case 4u: v = c.shade.rgb; break;
    case 5u: v = c.env.rgb; break;
    case 6u: v = c.keyScale; break;
    case 7u: v = vec3(c.combined.a); break;
    case 8u: v = vec3(c.texel0.a); break;
    case 9u: v = vec3(c.texel1.a); break;
    case 10u: v = vec3(c.prim.a); break;
    case 11u: v = vec3(c.shade.a); break;
    case 12u: v = vec3(c.env.a); break;
    case 13u: v = vec3(c.lodFraction); break;
    case 14u: v = vec3(c.primLodFraction); break;
    case 15u: v = vec3(c.k5); break;
    default: break;
    }
    return v;
}

vec3 colorD(CombinerInputs c, uint s) {
    vec3 v = vec3(0.0);
    switch (s) {
    case 0u: v = c.combined.rgb; break;
    case 1u: v = c.texel0.rgb; break;
    case 2u: v = c.texel1.rgb; break;
    case 3u: v = c.prim.rgb; break;
    case 4u: v = c.shade.rgb; break;
    case 5u: v = c.env.rgb; break;
    case 6u: v = vec3(1.0); break;
    default: break;
    }
    return v;
}

float alphaABD(CombinerInputs c, uint s) {
    float v = 0.0;
    switch (s) {
    case 0u: v = c.combined.a; break;
    case 1u: v = c.texel0.a; break;
    case 2u: v = c.texel1.a; break;
    case 3u: v = c.prim.a; break;
    case 4u: v = c.shade.a; break;
    case 5u: v = c.env.a; break;
    case 6u: v = 1.0; break;
    default: break;
    }
    return v;
}

float alphaC(CombinerInputs c, uint s) {
    float v = 0.0;
    switch (s) {
    case 0u: v = c.lodFraction; break;
    case 1u: v = c.texel0.a; break;
    case 2u: v = c.texel1.a; break;
    case 3u: v = c.prim.a; break;
    case 4u: v = c.shade.a; break;
    case 5u: v = c.env.a; break;
    case 6u: v = c.primLodFraction; break;
    default: break;
    }
    return v;
}

// (A - B) * C + D on colour and alpha, clamped like the combiner's output.
// Selectors travel as scalars so that specialisation folds every switch on them.
vec4 combineCycle(CombinerInputs c, uint colorSelA, uint colorSelB, uint colorSelC, uint colorSelD, uint alphaSelA,
                  uint alphaSelB, uint alphaSelC, uint alphaSelD) {
    vec3 rgb = (colorA(c, colorSelA) - colorB(c, colorSelB)) * colorC(c, colorSelC) + colorD(c, colorSelD);
    float a = (alphaABD(c, alphaSelA) - alphaABD(c, alphaSelB)) * alphaC(c, alphaSelC) + alphaABD(c, alphaSelD);
    return clamp(vec4(rgb, a), 0.0, 1.0);
}

vec4 combineSecondCycle(CombinerInputs c, RenderParams rp) {
    return combineCycle(c, (rp.ccL >> 5) & 15u, (rp.ccH >> 24) & 15u, rp.ccL & 31u, (rp.ccH >> 6) & 7u,
                        (rp.ccH >> 21) & 7u, (rp.ccH >> 3) & 7u, (rp.ccH >> 18) & 7u, rp.ccH & 7u);
}

// A blender term: colour = k + memory colour * m.
struct BlendTerm {
    vec3 k;
    float m;
};

BlendTerm blendColorInput(uint s, BlendTerm pixel, vec4 blendColor, vec4 fogColor) {
    BlendTerm t = pixel;
    if (s == 1u) {
        t.k = vec3(0.0);
        t.m = 1.0;
    } else if (s == 2u) {
        t.k = blendColor.rgb;
        t.m = 0.0;
    } else if (s == 3u) {
        t.k = fogColor.rgb;
        t.m = 0.0;
    }
    return t;
}

// One blender cycle, P x A + M x B. The last cycle without FORCE_BL passes P
// through, as the RDP does for fully covered pixels.
BlendTerm blendCycle(uint omL, uint cycle, bool lastCycle, BlendTerm pixel, float combinedAlpha, float shadeAlpha,
                     vec4 blendColor, vec4 fogColor) {
    uint shift = cycle == 0u ? 0u : 2u;
    uint selP = (omL >> (30u - shift)) & 3u;
    uint selA = (omL >> (26u - shift)) & 3u;
    uint selM = (omL >> (22u - shift)) & 3u;
    uint selB = (omL >> (18u - shift)) & 3u;
    BlendTerm p = blendColorInput(selP, pixel, blendColor, fogColor);
    BlendTerm result = p;
    bool forceBlend = (omL & (1u << 14)) != 0u;
    if (forceBlend || !lastCycle) {
        BlendTerm m = blendColorInput(selM, pixel, blendColor, fogColor);
        float a = 0.0;
        if (selA == 0u) {
            a = combinedAlpha;
        } else if (selA == 1u) {
            a = fogColor.a;
        } else if (selA == 2u) {
            a = shadeAlpha;
        }
        float b = 0.0;
        if (selB == 0u) {
            b = 1.0 - a;
        } else if (selB != 3u) {
            // Memory coverage counts as full; the one selector is 1 as well.
            b = 1.0;
        }
        result.k = p.k * a + m.k * b;
        result.m = p.m * a + m.m * b;
    }
    return result;
}

float noiseAt(vec2 fragCoord) {
    uvec2 p = uvec2(fragCoord);
    uint h = p.x * 1973u + p.y * 9277u + FrParams.frameCount * 26699u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 255u) / 255.0;
}

vec4 unpackRGBA8(uint c) {
    return vec4(float(c >> 24), float((c >> 16) & 255u), float((c >> 8) & 255u), float(c & 255u)) / 255.0;
}

// The two adjacent levels a texture-LOD draw samples here, as tiles after its
// first, and the LOD fraction between them. The rate is level-0 texels per
// native pixel along the steeper screen axis, unless the draw scales its LOD
// with the output. Between levels n and n + 1 the fraction runs linearly with
// the rate, from 2^n to 2^(n + 1), as the RDP's does; from 2^last on both
// texels are the last level's and the fraction is 1, so a combiner that reads
// either texel alone sees the last level too. Magnified, the fraction is 0,
// except that sharpen extrapolates from level 0 away from level 1 by
// rate - 1, the rate kept at least the primitive's minimum.
struct TextureLevels {
    uint first;
    uint second;
    float fraction;
};

TextureLevels textureLevelsAt(RenderParams rp, RDPParams rdp, uint levelCount, vec2 uv) {
    vec2 perPixelX = abs(dFdx(uv));
    vec2 perPixelY = abs(dFdy(uv));
    if ((rp.flags & flagScaleLOD) == 0u) {
        perPixelX *= FbParams.resolutionScale.x;
        perPixelY *= FbParams.resolutionScale.y;
    }
    float rate = max(max(perPixelX.x, perPixelX.y), max(perPixelY.x, perPixelY.y));
    bool sharpen = (rp.omH & otherModeHSharpen) != 0u;
    if (sharpen) {
        rate = max(rate, rdp.primLOD.y);
    }
    uint lastLevel = levelCount - 1u;
    float level = rate >= 1.0 ? floor(log2(rate)) : 0.0;
    bool lastReached = rate >= 1.0 && level >= float(lastLevel);
    TextureLevels l;
    l.first = lastReached ? lastLevel : uint(level);
    l.second = lastReached ? lastLevel : min(l.first + 1u, lastLevel);
    l.fraction = lastReached ? 1.0 : clamp(rate / exp2(level) - 1.0, 0.0, 1.0);
    if (rate < 1.0) {
        l.fraction = sharpen ? rate - 1.0 : 0.0;
    }
    return l;
}

// What one pixel of a draw becomes: false drops it (alpha compare), else the
// colour and, in resultAlpha.a, the share of it the blend unit keeps.
bool rasterPS(RenderParams rp, RenderIndices indices, vec4 fragCoord, vec2 uv, vec4 shade, out vec4 resultColor,
              out vec4 resultAlpha) {
    RDPParams rdp = instanceRDPParams[indices.instanceIndex];
    uint cycle = cycleType(rp);
    uint tile0 = indices.rdpTileIndex;
    uint tile1 = indices.rdpTileIndex + (indices.rdpTileCount > 1u ? 1u : 0u);
    float lodFraction = 0.0;
    if ((rp.omH & otherModeHTextureLOD) != 0u && cycle < 2u && indices.rdpTileCount > 0u) {
        TextureLevels levels = textureLevelsAt(rp, rdp, indices.rdpTileCount, uv);
        tile0 = indices.rdpTileIndex + levels.first;
        tile1 = indices.rdpTileIndex + levels.second;
        lodFraction = levels.fraction;
    }
    vec4 texel0 = vec4(0.0);
    vec4 texel1 = vec4(0.0);
    if ((rp.flags & flagUsesTexel0) != 0u && indices.rdpTileCount > 0u) {
        texel0 = sampleTile(rp, tile0, uv);
    }
    if ((rp.flags & flagUsesTexel1) != 0u && indices.rdpTileCount > 0u) {
        texel1 = sampleTile(rp, tile1, uv);
    }

    CombinerInputs c;
    c.combined = vec4(0.0);
    c.texel0 = texel0;
    c.texel1 = texel1;
    c.prim = rdp.primColor;
    c.shade = shade;
    c.env = rdp.envColor;
    c.keyCenter = vec3(rdp.keyCenter[0], rdp.keyCenter[1], rdp.keyCenter[2]);
    c.keyScale = vec3(rdp.keyScale[0], rdp.keyScale[1], rdp.keyScale[2]);
    c.noise = noiseAt(fragCoord.xy);
    c.lodFraction = lodFraction;
    c.primLodFraction = rdp.primLOD.x;
    c.k4 = float(rdp.convertK[4]) / 255.0;
    c.k5 = float(rdp.convertK[5]) / 255.0;


    vec4 combined;
    if (cycle == 2u) {
        combined = texel0;
    } else if (cycle == 3u) {
        combined = shade;
    } else if (cycle == 1u) {
        c.combined = combineCycle(c, (rp.ccL >> 20) & 15u, (rp.ccH >> 28) & 15u, (rp.ccL >> 15) & 31u,
                                  (rp.ccH >> 15) & 7u, (rp.ccL >> 12) & 7u, (rp.ccH >> 12) & 7u, (rp.ccL >> 9) & 7u,
                                  (rp.ccH >> 9) & 7u);
        // The second cycle reads the texels the other way round.
        c.texel0 = texel1;
        c.texel1 = texel0;
        combined = combineSecondCycle(c, rp);
    } else {
        // One cycle runs the second cycle's selectors.
        combined = combineSecondCycle(c, rp);
    }

    bool keep = true;
    uint alphaCompare = rp.omL & 3u;
    if (cycle == 2u) {
        keep = alphaCompare == 0u || combined.a > 0.0;
    } else if (cycle != 3u) {
        if (alphaCompare == 1u) {
            keep = combined.a >= rdp.blendColor.a;
        } else if (alphaCompare == 3u) {
            keep = combined.a >= c.noise;
        }
    }

    BlendTerm pixel;
    pixel.k = combined.rgb;
    pixel.m = 0.0;
    if (cycle == 0u) {
        pixel = blendCycle(rp.omL, 0u, true, pixel, combined.a, shade.a, rdp.blendColor, rdp.fogColor);
    } else if (cycle == 1u) {
        pixel = blendCycle(rp.omL, 0u, false, pixel, combined.a, shade.a, rdp.blendColor, rdp.fogColor);
        pixel = blendCycle(rp.omL, 1u, true, pixel, combined.a, shade.a, rdp.blendColor, rdp.fogColor);
    }
    // colour = k + memory x m becomes source x f + memory x (1 - f).
    float keepShare = clamp(1.0 - pixel.m, 0.0, 1.0);
    vec3 color = keepShare > 0.0 ? clamp(pixel.k / keepShare, 0.0, 1.0) : vec3(0.0);
    if (indices.highlightColor != 0u) {
        color = mix(color, unpackRGBA8(indices.highlightColor).rgb, 0.5);
    }
#ifdef UBER
    if (FrParams.viewUbershaders != 0u) {
        color = mix(color, vec3(1.0, 0.0, 1.0), 0.5);
    }
#endif
    resultColor = vec4(color, combined.a);
    resultAlpha = vec4(0.0, 0.0, 0.0, keepShare);
    return keep;
}

void main() {
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
    RenderParams rp = loadRenderParams(indices.instanceIndex);
    vec4 shade = vertexSmoothColor;
#ifdef FLAT_COLOR
    if ((rp.flags & flagSmoothShading) == 0u) {
        shade = vertexFlatColor;
    }
#endif
    uvPerPixelX = dFdx(vertexUV);
    uvPerPixelY = dFdy(vertexUV);
    bool decalVisible = decalDepthVisible(rp, indices.instanceIndex, gl_FragCoord);
    vec4 resultColor;
    vec4 resultAlpha;
    bool keep = rasterPS(rp, indices, gl_FragCoord, vertexUV, shade, resultColor, resultAlpha);
#ifdef UBER
    // The uber pipelines rasterise both faces; the faces a specialised
    // pipeline's cull state drops (front faces in the pipelines' winding,
    // except in copy cycle) are dropped here.
    if ((rp.flags & flagCulling) != 0u && cycleType(rp) != 2u && gl_FrontFacing) {
        keep = false;
    }
#endif
    if (!keep) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
    if (!decalVisible) {
        discard;
    }
}

#endif // RASTER_PS
