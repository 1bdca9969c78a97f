#pragma once
// Vidra::FramebufferRenderer: turns the drawn framebuffer pairs of one
// workload into GPU passes. Each pass has a small constant buffer describing
// its target, two descriptor sets binding it with the pair's colour and depth
// images (one with the depth image sampled, one with a dummy in its place) and
// draw lists of draw records, each record holding everything needed to record
// one draw without looking at the draw call again.
//
// One thread uses an instance: the workload thread for the workload queue's,
// the display-list thread for the State's. Per-frame arrays reach the GPU
// through the renderer's own buffer uploader, whose thread copies while the
// command list is recorded.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffers.hpp"
#include "framebuffers/rsp_processor.hpp"
#include "shaders/descriptor_sets.hpp"

namespace Vidra {

class ShaderCache;
class TextureCache;
struct CachedTexture;

// Constant buffer of one pass, as the raster shaders read it ("FbParams").
struct FramebufferParams {
    float2 resolution;       // target size divided by the resolution scale
    float2 resolutionScale;
    float horizontalMisalignment = 0.0f;
};
static_assert(sizeof(FramebufferParams) == 20);

// Constant buffer of one workload ("FrParams").
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
};
static_assert(sizeof(FrameParams) == 12);

// Graphics push constants of every raster draw.
struct RasterParams {
    uint32_t renderIndex = 0;
    float2 halfPixelOffset;
};
static_assert(sizeof(RasterParams) == 12);

// Compute push constants of the vertex depth test.
struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);

enum class DrawRecordType : uint32_t {
    None = 0,          // closes a vertex-test batch, records nothing
    RSPTriangles = 2,  // indexed draw of RSP-processed vertices
    RawTriangles = 3,  // non-indexed draw of raw RDP triangles
    Rectangles = 4,    // non-indexed draw of rectangle triangles
    Clear = 5,         // clear of a colour or depth rectangle
    VertexTestZ = 6,   // one dispatch writing the face indices of the draws that follow
};

struct DrawRecord {
    enum Flags : uint8_t {
        FlagTestZIndices = 0x1,        // indices come from the vertex-test output
        FlagPostBlendNoise = 0x2,      // post-blend noise passes follow the draw
        FlagPostBlendNegative = 0x4,   // the negative noise variant: one extra pass
    };

    DrawRecordType type = DrawRecordType::None;
    // Types 2-4.
    ShaderDescription shaderDescription;
    // Type 5, in target pixels; clearDepth is used for a depth-only target.
    RenderRect clearRect;
    RenderColor clearColor;
    float clearDepth = 0.0f;
    // Type 6.
    RSPVertexTestZCB testZ;
    const RenderPipeline* pipeline = nullptr;
    RenderRect scissor;
    RenderViewport viewport;
    uint32_t start = 0;  // first index (type 2) or vertex (types 3 and 4)
    uint32_t triangleCount = 0;
    uint8_t flags = 0;
};

struct FramebufferPass {
    struct ListOrder {
        uint32_t listIndex = 0;
        uint8_t flag = 0;
    };

    std::unique_ptr<RenderBuffer> paramsBuffer;  // 256 bytes, FramebufferParams
    std::unique_ptr<RasterFramebufferDescriptorSet> depthReadSet;
    std::unique_ptr<RasterFramebufferDescriptorSet> depthWriteSet;
    // Each gets a shader-read barrier when the pass is recorded.
    std::unordered_set<RenderTexture*> sampledTextures;
    RenderFramebufferCache::Entry* framebufferEntry = nullptr;
    std::vector<std::vector<uint32_t>> drawLists;  // indices into drawRecords
    std::vector<ListOrder> listOrder;
};

// What the workload queue (or the State) hands addFramebuffer per drawn pair.
struct FramebufferPassParams {
    RenderWorker* worker = nullptr;
    // Its depth target is never null: a dummy stands in for a pair without one.
    RenderFramebufferCache::Entry* framebufferEntry = nullptr;
    const Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    ShaderCache* shaderCache = nullptr;
    float4 resolutionScale;
    float nativeAspect = 4.0f / 3.0f;
    float targetAspect = 4.0f / 3.0f;
    float extendedOriginRatio = 0.0f;
    float misalignment = 0.0f;
    bool ubershadersOnly = false;
    bool rectFixLRWithScissor = false;
    bool ditherNoise = false;
    bool ditherNoiseNegative = false;
    uint32_t drawBudget = 0;
};

class FramebufferRenderer {
public:
    // An origin at or beyond this (in 1/1024 of the native width) means the
    // edge is not anchored.
    static constexpr uint16_t NoOrigin = 2048;
    static constexpr uint32_t ParamsBufferSize = 256;
    static constexpr uint32_t DummySize = 4;
    // How far a rectangle drawn at the native resolution at a scale that is
    // not a whole number has its viewport moved right and down from the exact
    // native edges, in target pixels (raster.glsl keeps the same value).
    static constexpr float NativeRectangleEdgeShift = 1.0f / 16.0f;

    // --- texture slots and descriptor sets ---------------------------------
    // The copy of the texture cache's slot table, the tile-copy slots lent
    // from it, and what the texture sets hold. Defined in
    // framebuffer_renderer_textures.cpp.
    struct TileCopyBinding {
        RenderTexture* texture = nullptr;
        uint32_t slot = 0;
        RenderTextureView* view = nullptr;
    };
    std::vector<uint32_t> slotVersions;
    std::vector<CachedTexture*> slotTextures;      // null: a free slot
    std::vector<CachedTexture*> slotReplacements;  // null: no replacement bound
    std::vector<uint32_t> freeSlots;
    uint32_t textureCount = 0;
    uint32_t textureGeneration = 0;
    bool replacementsEnabled = false;
    std::vector<TileCopyBinding> tileCopyBindings;
    // Slots bound to tile copies by the last descriptor update.
    std::vector<uint32_t> staleTileCopySlots;
    std::vector<RenderTextureBarrier> pendingTextureBarriers;
    // What the texture array holds: rebinding is incremental.
    std::unique_ptr<RasterTextureArrayDescriptorSet> textureSet;
    // The shaders read raw TMEM through a 1D texture array of their own (set
    // 2); it follows textureSet slot for slot, with tmemDummy where a slot has
    // no TMEM image.
    std::unique_ptr<RasterTextureArrayDescriptorSet> tmemSet;
    std::unique_ptr<RenderTexture> tmemDummy;
    std::vector<uint32_t> boundSlotVersions;
    // Entries of the texture array that name a texture of the cache's table.
    std::vector<bool> boundSlotTextures;
    uint32_t boundGeneration = 0;
    bool boundReplacementsEnabled = false;
    std::unique_ptr<RasterIndexDescriptorSet> indexSet;
    // Bound in the common set in place of a list the workload does not have.
    std::unique_ptr<RenderBuffer> emptyListBuffer;
    // A device without descriptor indexing has a fixed array the size its
    // shaders are built with: every entry must hold a texture, so unused ones
    // hold this one, and its last entry is kept for it so that the shaders'
    // clamped out-of-range indices land on it too.
    std::unique_ptr<RenderTexture> textureArrayDummy;
    std::unique_ptr<RenderBuffer> textureArrayDummyUpload;
    bool textureArrayDummyReady = false;
    bool textureArrayOverflowReported = false;
    // A fixed array is far shorter than the cache's slot count, so there each
    // workload's textures take its entries in the order its tiles first name
    // them, and the GPU tiles carry the entry. A workload naming more
    // textures than the array holds goes on in further pages, each a texture
    // and a TMEM set of the same length: a draw's tiles all lie in one page,
    // and a draw binds its page's sets before it is drawn.
    struct FixedTexturePage {
        std::unique_ptr<RasterTextureArrayDescriptorSet> textures;
        std::unique_ptr<RasterTextureArrayDescriptorSet> tmem;
        // Entries that hold the dummy texture.
        std::vector<bool> entryShowsDummy;
    };
    // Page 0's sets are textureSet and tmemSet; its dummy entries are these.
    std::vector<bool> fixedEntryShowsDummy;
    // Pages 1 and on, made as a workload first needs them and kept.
    std::vector<FixedTexturePage> extraTexturePages;
    // This workload's pages: entry -> slot, and slot -> entry for the last.
    std::vector<std::vector<uint32_t>> fixedPageSlots;  // the first fixedPageCount are this workload's
    uint32_t fixedPageCount = 0;
    std::unordered_map<uint32_t, uint32_t> fixedEntryOfSlot;
    // The page of each draw record (parallel to drawRecords); AnyTexturePage
    // for a record whose draw reads no texture.
    static constexpr uint32_t AnyTexturePage = UINT32_MAX;
    std::vector<uint32_t> recordTexturePage;
    bool fixedArrayOverflowed = false;
    // Scratch of resolveTextureReferences, kept so that it allocates nothing
    // in steady state.
    std::vector<uint32_t> tileSlots;
    std::vector<uint32_t> tileGroupLength;
    std::vector<uint32_t> tilePage;

    // Copies the cache's slot table under its table mutex.
    void updateTextureCache(TextureCache* textureCache);
    // Gives the tiles of a fixed array their entries (from tileSlots), draw
    // by draw: a draw whose new textures do not fit in the current page
    // starts the next one. tileGroupLength[i] is the tile count of the draw
    // whose tiles start at i (0: a tile of no recorded draw, on its own).
    void assignFixedTextureEntries(uint32_t count, GPUTile* gpuTiles, uint32_t fixedLength);
    // The sets of a fixed array's page (0: textureSet and tmemSet).
    RasterTextureArrayDescriptorSet* pageTextureSet(uint32_t page) const;
    RasterTextureArrayDescriptorSet* pageTMEMSet(uint32_t page) const;
    // Binds a page's entries to its textures and every other entry to the dummy.
    void bindFixedTextureEntries(RasterTextureArrayDescriptorSet* textures, RasterTextureArrayDescriptorSet* tmem,
                                 const std::vector<uint32_t>& entrySlots, std::vector<bool>& entryShowsDummy,
                                 uint32_t fixedLength);
    // Completes the GPU tile of every used draw tile: tile copies take a free
    // slot, TMEM textures the cache's slot (slot 0 for a hash it does not hold).
    // drawTiles[0] is the workload's tile firstTile; the draw records added
    // so far say which tiles belong to one draw.
    void resolveTextureReferences(const DrawCallTile* drawTiles, uint32_t count, GPUTile* gpuTiles,
                                  FramebufferManager* framebufferManager, TextureCache* textureCache,
                                  uint64_t frame, uint32_t firstTile = 0);
    // drawBuffers: the workload's Workload::DrawBufferCount GPU copies of its draw data.
    void updateTextureDescriptorSet(RenderWorker* worker, const BufferPair* drawBuffers);
    // outputs: the workload's Workload::OutputBufferCount vertex-pass outputs.
    void updateIndexDescriptorSet(RenderWorker* worker, const BufferPair* drawBuffers, const OutputBuffer* outputs);
    // --- end of texture slots and descriptor sets --------------------------

    std::vector<DrawRecord> drawRecords;
    std::vector<RenderIndices> renderIndices;  // parallel to drawRecords
    std::unique_ptr<BufferUploader> uploader;
    RenderInputSlot rspInputSlots[3];
    RenderVertexBufferView rspVertexViews[3];
    RenderVertexBufferView rdpVertexViews[3];
    RenderIndexBufferView faceIndexView;
    RenderBuffer* testZIndexBuffer = nullptr;
    RenderIndexBufferView testZIndexView;
    BufferPair renderIndicesBuffers;
    BufferPair frameParamsBuffers;
    const RenderPipelineLayout* rasterLayout = nullptr;
    const RenderPipeline* postBlendPipelines[3] = {};
    std::unique_ptr<RasterCommonDescriptorSet> commonSet;
    std::unique_ptr<RenderTexture> colorDummy;
    std::unique_ptr<RenderTexture> depthDummy;
    std::unique_ptr<RenderTextureView> colorDummyView;
    std::unique_ptr<RenderTextureView> depthDummyView;
    bool colorDummyReady = false;
    bool depthDummyReady = false;
    FrameParams frameParams;
    ShaderLibrary* shaderLibrary = nullptr;
    std::vector<FramebufferPass> passes;
    uint32_t passCount = 0;
    std::vector<BufferUploader*> extraUploaders;

    // The worker's device makes the uploader's and the descriptor sets'
    // objects; without a shader library there is no common set.
    FramebufferRenderer(RenderWorker* worker, bool hardwareResolveTargets, uint32_t graphicsAPI,
                        ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                           const RenderMultisampling& multisampling);
    void addFramebuffer(const FramebufferPassParams& params);
    void endFramebuffers(RenderWorker* worker, BufferPair* drawBuffers, Workload::OutputBuffer* outputs);
    void releaseDummyTargets();
    void advanceFrame() { frameParams.frameCount += 1; }

    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& extraUploaders,
                     RSPProcessor* rspProcessor, RSPWorldProcessor* rspWorldProcessor,
                     Workload::OutputBuffer* outputs);
    // passIndex counts the passes in the order of the addFramebuffer calls.
    void recordFramebuffer(RenderWorker* worker, uint32_t passIndex);
    void waitForUploads();

    // Map a quarter-pixel rectangle of a native framebuffer onto a scaled,
    // possibly widened target, squeezing horizontal positions towards each
    // edge's anchor. The scissor floors its left and ceils its right edge so
    // it never cuts a partly covered column; the viewport rounds both.
    static RenderRect computeScissorRect(const FixedRect& rect, float4 resolutionScale, int32_t width, float ratio,
                                         float originRatio, int32_t misalignment, uint16_t leftOrigin,
                                         uint16_t rightOrigin);
    static RenderViewport computeViewportRect(const FixedRect& rect, float4 resolutionScale, int32_t width,
                                              float ratio, float originRatio, float misalignment,
                                              uint16_t leftOrigin, uint16_t rightOrigin);

private:
    void recordDrawList(RenderWorker* worker, FramebufferPass& pass, RenderFramebufferCache::Entry& entry,
                        const std::vector<uint32_t>& drawList, bool& readOnlyDepth);
    void buildRecord(DrawRecord& record, const DrawCall& draw, const FramebufferPassParams& params,
                     const FramebufferPair& pair, ProjectionType type, uint16_t origin, float offset,
                     int32_t& testZRecord, uint32_t& testZCursor);

    RenderDevice* device = nullptr;
    // Per-pair values of the pass being built.
    FixedRect pairScissor;
    float fullWidth = 0.0f;
    float nativeWidth = 0.0f;
    float squeeze = 1.0f;
    float targetHeight = 0.0f;
};

}  // namespace Vidra
