#pragma once
// The records the display-list side fills for a frame: RDP registers as the
// draws copy them, draw calls with their tiles and materials, and the fixed
// layouts of the per-draw GPU records. Plain data; the sizes are part of the
// GPU buffers' layout and are checked below.

#include <cstddef>
#include <cstdint>
#include <string>

#include "gbi/fixed_rect.hpp"

namespace Vidra {

// Plain float vectors as the shaders read them: packed, 4-byte aligned.
struct float2 {
    float x = 0.0f, y = 0.0f;
    friend bool operator==(const float2&, const float2&) = default;
};
struct float3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    friend bool operator==(const float3&, const float3&) = default;
};
struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const float4&, const float4&) = default;
};
// 4x4 floats stored row by row, used with row vectors.
struct float4x4 {
    float m[4][4] = {};
    static constexpr float4x4 identity() {
        float4x4 r;
        for (int i = 0; i < 4; i++) {
            r.m[i][i] = 1.0f;
        }
        return r;
    }
    friend bool operator==(const float4x4&, const float4x4&) = default;
};
struct uint2 {
    uint32_t x = 0, y = 0;
    friend bool operator==(const uint2&, const uint2&) = default;
};

// The light record of projections, workloads and light presets.
struct SceneLight {
    float3 position;
    float3 direction;  // not normalised
    float3 diffuseColor;
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float3 specularColor;
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

// The texture image register.
struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;  // texels per row
};
static_assert(sizeof(TextureImage) == 8);

// One RDP tile descriptor. After a block load the coordinates hold the block's
// uls, ult and lrs in texels and dxt in lrt.
struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;  // 64-bit TMEM words per row
    uint16_t tmem = 0;  // TMEM word address
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};
static_assert(sizeof(TileDescriptor) == 22);
// The tile as texture hashes, upload requests and dumps carry it.
using LoadTile = TileDescriptor;

enum class LoadOperationType : uint32_t { Tile = 0, Block = 1, TLUT = 2 };

// One TMEM load as the frame recorded it.
struct LoadOperation {
    LoadOperationType type = LoadOperationType::Tile;
    TileDescriptor tile;  // the load tile just after the command stored its coordinates
    TextureImage texture;
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;  // dxt for a block load
};
static_assert(sizeof(LoadOperation) == 48);

// Interpolation modes of one matrix group: 0 off, 1 always, 2 automatic.
struct MatrixGroup {
    static constexpr uint32_t NoGroup = 0xFFFFFFFF;

    uint32_t id = NoGroup;
    uint8_t enabled = 1;
    uint8_t translationMode = 2;
    uint8_t rotationMode = 2;
    uint8_t scaleMode = 2;
    uint8_t skewMode = 2;
    uint8_t perspectiveMode = 2;
    uint8_t vertexMode = 0;
    uint8_t tileMode = 2;
    uint8_t orderMode = 1;
    uint8_t editable = 0;
    uint16_t pad = 0;
};
static_assert(sizeof(MatrixGroup) == 16);

// The per-draw material of enhanced rendering. Zero until the full sync gives
// it its start values.
struct Material {
    // Bits of enabledAttributes: which field merge copies. 0x1000 selects nothing.
    enum Attribute : uint32_t {
        IgnoreNormalFactor = 0x1,
        UVDetailScale = 0x2,
        ReflectionFactor = 0x4,
        ReflectionFresnelFactor = 0x8,
        RoughnessFactor = 0x10,
        RefractionFactor = 0x20,
        ShadowCatcherFactor = 0x40,
        SpecularColor = 0x80,
        SpecularExponent = 0x100,
        SolidAlphaMultiplier = 0x200,
        ShadowAlphaMultiplier = 0x400,
        DepthOrderBias = 0x800,
        ShadowRayBias = 0x2000,
        SelfLight = 0x4000,
        LightGroupMaskBits = 0x8000,
        DiffuseColorMix = 0x10000,
        RSPLightDiffuseMix = 0x20000,
        DepthDecalBias = 0x40000,
    };

    float rspLightDiffuseMix = 0.0f;
    float reserved = 0.0f;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float3 specularColor;
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float3 selfLight;
    uint32_t lightGroupMaskBits = 0;
    float4 diffuseColorMix;
    uint32_t enabledAttributes = 0;

    // Copies every field whose bit is set in other's enabledAttributes; keeps
    // this material's own enabledAttributes.
    void merge(const Material& other);
};
static_assert(sizeof(Material) == 108);

// The CPU side of one texture tile of a draw.
struct DrawCallTile {
    TileDescriptor tile;
    uint64_t textureHash = 0;
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint16_t lineWidth = 0;
    uint32_t tlut = 0;  // other-mode high word & 0xC000, not shifted
    int32_t minS = INT32_MAX;
    int32_t minT = INT32_MAX;
    int32_t maxS = INT32_MIN;
    int32_t maxT = INT32_MIN;
    bool fromFramebuffer = false;
    bool tileCopyUsable = false;
    uint16_t copyWidth = 0;
    uint16_t copyHeight = 0;
    bool needsReinterpretation = false;
    uint8_t copySiz = 0;
    uint8_t copyFmt = 0;
    bool beyondTMEM = false;
    bool valid = false;
};
static_assert(sizeof(DrawCallTile) == 72);

// The pieces of RSP and RDP state a draw call snapshots, by bit number in a
// DrawAttributeSet. Values without a display name are still tracked.
enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferChange = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
};
inline constexpr uint32_t AllDrawAttributes = 0x0FFFFFFF;

// The debugger's name of an attribute; "Unknown" for the unnamed ones and
// for any value past 27.
std::string drawAttributeName(DrawAttribute attribute);

// A set of draw attributes, bit n standing for attribute n.
struct DrawAttributeSet {
    uint32_t bits = 0;

    constexpr DrawAttributeSet() = default;
    constexpr explicit DrawAttributeSet(uint32_t mask) : bits(mask) {}

    void clear() { bits = 0; }
    void set(DrawAttribute attribute) { bits |= 1u << (uint32_t(attribute) & 31); }
    bool test(DrawAttribute attribute) const { return (bits >> (uint32_t(attribute) & 31)) & 1; }
    bool any() const { return bits != 0; }
    friend bool operator==(const DrawAttributeSet&, const DrawAttributeSet&) = default;
};

// The five words a raster shader is specialised on ("RenderParams" in the
// shaders; "DynamicRenderParams" holds one per draw for the uber shader).
struct ShaderDescription {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;
    friend bool operator==(const ShaderDescription&, const ShaderDescription&) = default;
    // XXH3-64 (seed 0) over the 20 bytes: the shader cache's key.
    uint64_t hash() const;
    // HLSL statements that fill a local RenderParams with these words.
    std::string toHLSL() const;
};
static_assert(sizeof(ShaderDescription) == 20);

// "instanceRDPParams": the RDP colours of one draw.
struct RDPParams {
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6] = {};
};
static_assert(sizeof(RDPParams) == 128);
static_assert(offsetof(RDPParams, keyScale) == 92 && offsetof(RDPParams, convertK) == 104);

// "RDPTiles": the GPU side of one tile.
struct RDPTile {
    int32_t fmt = 0;
    int32_t siz = 0;
    int32_t stride = 0;
    int32_t address = 0;
    int32_t palette = 0;
    int32_t masks = 0;
    int32_t maskt = 0;
    float shifts = 0.0f;
    float shiftt = 0.0f;
    float uls = 0.0f;
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    int32_t cms = 0;
    int32_t cmt = 0;
    uint32_t nativeSampler = 0;
};
static_assert(sizeof(RDPTile) == 64);

// "GPUTiles": how the shaders address the texture of one tile.
struct GPUTile {
    float2 ulScale;
    float2 tcScale;
    uint2 texelShift;
    uint2 texelMask;
    uint32_t textureIndex = 0;
    float3 textureDimensions;
    uint32_t flags = 0;
};
static_assert(sizeof(GPUTile) == 52 && offsetof(GPUTile, textureDimensions) == 36);

// "instanceRenderIndices".
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};
static_assert(sizeof(RenderIndices) == 20);

// "rspViewportVector": screen pixels for x and y, depth units / 1024 for z.
struct RSPViewport {
    float3 scale;
    float3 translate;
};
static_assert(sizeof(RSPViewport) == 24);

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};
static_assert(sizeof(RSPFog) == 8);

struct RSPLight {
    float3 posDir;
    float3 col;
    float3 colc;
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;
};
static_assert(sizeof(RSPLight) == 48);

struct RSPLookAt {
    float3 x;
    float3 y;
};
static_assert(sizeof(RSPLookAt) == 24);

// One draw of a workload. The display-list side fills the fields up to
// changedAttributes while it gathers primitives; the full sync the rest.
struct DrawCall {
    uint32_t instanceIndex = 0;
    uint16_t minWorldIndex = 0;
    uint16_t maxWorldIndex = 0;
    uint32_t triangleCount = 0;  // a rectangle counts 2
    FixedRect rect;
    int16_t dsdx = 0;  // s5.10
    int16_t dtdy = 0;  // s5.10
    uint16_t rectLeftOrigin = 0;
    uint16_t rectRightOrigin = 0;
    FixedRect scissor;
    uint8_t scissorMode = 0;
    uint16_t scissorLeftOrigin = 0;
    uint16_t scissorRightOrigin = 0;
    uint64_t colorCombiner = 0;  // low word: first word of the set-combine command
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    // primColor to convertK is one RDPParams record, appended to the workload unchanged.
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6] = {};
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadOperationIndex = 0;
    uint32_t loadOperationCount = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t NoN = 0;
    uint8_t vertexTestZMode = 0;  // 0 none, 1 a vertex depth test begins, 2 it ends
    uint32_t vertexTestZIndex = 0;
    uint32_t extendedFlags = 0;
    Material material;
    DrawAttributeSet changedAttributes;
    ShaderDescription shaderDescription;
    uint32_t rawIndicesStart = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t highlightColor = 0;
    bool interpolationEnabled = false;

    RDPParams rdpParams() const;
    // Both texture-rectangle steps are exactly one texel per pixel, either way.
    bool isUnitStepTexRect() const;
};
static_assert(offsetof(DrawCall, convertK) + sizeof(DrawCall::convertK) - offsetof(DrawCall, primColor) ==
              sizeof(RDPParams));

// The draw-call group of one S2DEX object command, as the debugger's
// "S2D Commands" list shows it: where its first draw call lies, how many
// draws it made and the texture hash that identifies it (0: no group open).
struct S2DCommandRecord {
    uint32_t framebufferPairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t drawCallIndex = 0;
    uint32_t drawCallCount = 0;
    uint64_t key = 0;
};

}  // namespace Vidra
