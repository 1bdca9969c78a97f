#pragma once
// Framebuffer-side records of a workload: projections with their light
// estimate, framebuffer operations, RDRAM snapshots, framebuffer changes and
// the render-target and framebuffer managers the renderer threads share.
//
// Every GPU operation here only records into the command list of the worker
// it is given; the one exception is a compared RDRAM upload, which must read
// its changed-pixel count back before it returns.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/render_worker.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/fixed_rect.hpp"
#include "render/render_interface.hpp"
#include "shaders/descriptor_sets.hpp"

namespace Vidra {

class State;
class RenderWorker;
struct ShaderLibrary;
class TextureCache;
struct CachedTexture;
struct OutputBuffer;

enum class ProjectionType : uint32_t {
    None = 0,
    Perspective = 1,   // RSP triangles under a perspective projection matrix
    Orthographic = 2,  // RSP triangles under an orthographic projection matrix
    Rectangle = 3,     // RDP fill and texture rectangles
    Triangle = 4,      // raw RDP triangles
};

// The kind's name as the debugger shows it; "Unknown" for None and any other value.
const char* projectionTypeName(ProjectionType type);


// The N64 lights a projection's draws used, merged by direction.
struct LightEstimate {
    struct alignas(16) Sample {
        float4 direction;  // w held at 0
        float4 colorSum;   // w held at 0
        float weight = 0.0f;
    };

    std::vector<Sample> samples;
    float3 ambientSum;
    uint32_t ambientCount = 0;

    void reset();
    // The light slot lies in the State's RSP; slots past the RSP's table add nothing.
    void addDirectionalLight(const State& state, uint8_t lightIndex);
    // Point lights (a non-zero attenuation byte) are left out when skipPointLights is set.
    void addLight(const State& state, uint8_t lightIndex, bool skipPointLights);
    void addAmbientLight(const State& state, uint8_t lightIndex);
    // One directional light from the heaviest sample, placed at distance along it.
    SceneLight estimateSunLight(float intensity, float distance) const;
};

// One run of draws of a framebuffer pair that share one way of placing
// geometry on screen. The vectors keep their elements across resets; only the
// counted prefix is valid.
struct Projection {
    ProjectionType type = ProjectionType::None;
    uint32_t transformsIndex = 0;  // meaningful for perspective and orthographic only
    std::vector<DrawCall> drawCalls;
    int32_t drawCount = 0;
    LightEstimate lightEstimate;
    std::vector<SceneLight> lights;
    uint32_t lightCount = 0;
    FixedRect rect;  // union of the non-null scissors of the draws

    void reset();
    void addDrawCall(const DrawCall& draw);
    void addLight(const SceneLight& light);
    bool usesViewport() const;
};

// A rectangle of a framebuffer read by a texture load.
struct FramebufferTileRegion {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;   // exclusive
    uint32_t bottom = 0;  // exclusive
    uint32_t width = 0;
    uint32_t ditherPattern = 0;
};

enum class FramebufferOperationType : uint32_t { None = 0, WriteChanges = 1, CreateTileCopy = 2, ReinterpretTile = 3 };

// The operation's name as the debugger shows it; "" for None.
const char* framebufferOperationTypeName(FramebufferOperationType type);

// What must happen to a framebuffer on the render side; the fields of the
// other types are left as they were constructed.
struct FramebufferOperation {
    FramebufferOperationType type = FramebufferOperationType::None;

    struct WriteChanges {
        uint32_t address = 0;
        uint64_t changeId = 0;
    } writeChanges;

    struct CreateTileCopy {
        uint32_t address = 0;
        uint64_t tileCopyId = 0;
        FramebufferTileRegion region;
    } createTileCopy;

    struct ReinterpretTile {
        uint64_t srcTileCopyId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint64_t dstTileCopyId = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        uint8_t ulScaleS = 0;
        uint8_t ulScaleT = 0;
        uint2 texelShift;
        uint2 texelMask;
        uint64_t tlutHash = 0;  // 0 when the texture has no palette
        uint32_t tlutType = 0;
        // TMEM byte address of the palette's first entry: the cache holds the
        // palette under its hash as the whole of TMEM.
        uint32_t tlutStart = 0;
    } reinterpretTile;
};

// Snapshots of RDRAM byte ranges that the display-list thread takes for the
// workload thread, which reads them after the game may have changed RDRAM.
class RDRAMCopyStore {
public:
    struct Entry {
        uint32_t copyId = 0;
        uint32_t address = 0;
        uint32_t offset = 0;  // into bytes
        uint32_t size = 0;
    };

    uint32_t usedBytes = 0;
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;

    // Keeps the byte storage.
    void reset();
    void add(uint32_t copyId, uint32_t address, const uint8_t* source, uint32_t size);
    // The last entry of this address whose copy id is at most copyId.
    const Entry* find(uint32_t copyId, uint32_t address) const;
    const uint8_t* data(const Entry& entry) const;
};

// RDRAM pixels converted for the GPU: the values and a mask of changed pixels.
struct FramebufferChange {
    uint64_t id = 0;
    uint32_t isDepth = 0;
    uint32_t width = 0;   // multiple of 32
    uint32_t height = 0;  // multiple of 32
    std::unique_ptr<RenderTexture> valueTexture;
    std::unique_ptr<RenderTexture> maskTexture;
    std::unique_ptr<FramebufferChangeDrawDescriptorSet> drawDescriptorSet;
    std::unique_ptr<FramebufferChangeWriteDescriptorSet> writeDescriptorSet;
    bool used = false;
};

// Owns the framebuffer changes and hands them out by id; ids start at 1.
class FramebufferChangePool {
public:
    uint64_t nextId = 1;
    std::map<uint64_t, FramebufferChange> changes;

    FramebufferChangePool() = default;
    ~FramebufferChangePool();
    FramebufferChangePool(const FramebufferChangePool&) = delete;
    FramebufferChangePool& operator=(const FramebufferChangePool&) = delete;

    // The first free change of this kind and rounded size, else a new one.
    FramebufferChange* use(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height,
                           bool highPrecisionColor);
    // Marks every change unused.
    void reset();
    FramebufferChange* find(uint64_t id);
    // An unknown id changes nothing.
    void release(uint64_t id);
};

// ((v - 1) & ~31) + 32 in 32-bit arithmetic, as change and tile-copy sizes round.
constexpr uint32_t roundUp32(uint32_t v) { return ((v - 1) & ~31u) + 32; }

// The GPU image of one N64 colour framebuffer or depth buffer at output resolution.
class RenderTarget {
public:
    enum Usage : uint32_t { UsageNone = 0, UsageColor = 1, UsageDepth = 2 };
    static constexpr uint32_t MaxSide = 16384;

    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTexture> resolvedTexture;
    std::unique_ptr<RenderTextureView> textureView;
    std::unique_ptr<RenderTextureView> resolvedTextureView;
    std::unique_ptr<RenderTexture> downsampledTexture;
    uint32_t downsampledTextureMultiplier = 0;
    std::unique_ptr<RenderTexture> dummyTexture;
    std::unique_ptr<RenderFramebuffer> textureFramebuffer;
    std::unique_ptr<RenderFramebuffer> resolvedFramebuffer;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    std::unique_ptr<TextureCopyDescriptorSet> targetCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveDescriptorSet;
    std::unique_ptr<TextureDecodeDescriptorSet> downsampleDescriptorSet;
    std::unique_ptr<FramebufferReadbackInputDescriptorSet> readbackDescriptorSet;
    uint32_t id = 0;  // RDRAM address, for debug names
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t textureRevision = 0;
    uint32_t usage = UsageNone;
    float4 resolutionScale{1.0f, 1.0f, 0.0f, 0.0f};  // x, y used; z, w copied along
    uint32_t downsampleMultiplier = 1;
    int32_t misalignX = 0;
    int32_t invMisalignX = 0;
    bool resolvePending = false;
    bool highPrecisionColor = false;

    // Makes no texture.
    RenderTarget(uint32_t id, uint32_t usage, const RenderMultisampling& multisampling, bool highPrecisionColor);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Grows only; true when the texture was re-created.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    // Colour from a depth source or depth from a colour source; any other
    // pairing records nothing.
    void copyFromTarget(RenderWorker* worker, RenderTarget& source, uint32_t x, uint32_t y, uint32_t width,
                        uint32_t height, ShaderLibrary* shaderLibrary);
    // The texture-copy draw into the resolved texture, else the texture; the
    // caller records the barriers.
    void copyFromTextureDraw(RenderWorker* worker, RenderDescriptorSet* descriptorSet, uint32_t x, uint32_t y,
                             uint32_t width, uint32_t height, ShaderLibrary* shaderLibrary);
    void markResolvePending() { resolvePending = true; }
    void resolveTarget(RenderWorker* worker, ShaderLibrary* shaderLibrary);
    void resolveFromTarget(RenderWorker* worker, RenderTarget& source, ShaderLibrary* shaderLibrary);
    void copyFromChanges(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t rowCount,
                         uint32_t rowStart, ShaderLibrary* shaderLibrary);
    void clearColorTarget(RenderWorker* worker);
    void clearDepthTarget(RenderWorker* worker);
    void downsampleTarget(RenderWorker* worker, ShaderLibrary* shaderLibrary);
    RenderTexture* getResolvedTexture() const;
    RenderTextureView* getResolvedTextureView() const;

    bool isEmpty() const;
    static RenderFormat colorBufferFormat(bool highPrecisionColor);
    static RenderFormat depthBufferFormat();
    static void computeScaledSize(uint32_t width, uint32_t height, float2 resolutionScale, uint32_t& scaledWidth,
                                  uint32_t& scaledHeight, int32_t& misalignX);
    static float2 computeEvenResolutionScale(uint32_t width, float2 resolutionScale);

private:
    void releaseTextures();
    void createTextureFramebuffer(RenderWorker* worker);
    void setupTexture(RenderWorker* worker, uint32_t width, uint32_t height, bool depth);
};

// The key of a render target: {address, width, siz, usage}, hashed as raw bytes.
struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t usage = 0;

    bool isEmpty() const;
    uint64_t hash() const;
};
static_assert(sizeof(RenderTargetKey) == 16);

// The key of a framebuffer-cache entry; make() zeroes all 36 bytes first.
struct RenderFramebufferKey {
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    uint32_t discriminator = 0;  // 0 unless the colour target is a caller's output target

    static RenderFramebufferKey make(const RenderTargetKey& color, const RenderTargetKey* depth,
                                     uint32_t discriminator = 0);
    uint64_t hash() const;
};
static_assert(sizeof(RenderFramebufferKey) == 36);

// Owns the render targets of one side of the renderer.
class RenderTargetManager {
public:
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    RenderMultisampling multisampling;
    bool highPrecisionColor = false;

    // Sample count 1, standard colour precision.
    RenderTargetManager();
    ~RenderTargetManager();
    RenderTargetManager(const RenderTargetManager&) = delete;
    RenderTargetManager& operator=(const RenderTargetManager&) = delete;

    // Both apply to targets created afterwards.
    void setMultisampling(const RenderMultisampling& multisampling);
    void setHighPrecisionColor(bool highPrecisionColor);
    // The override of the key unless ignored, else the owned target, made
    // empty on first use.
    RenderTarget& get(const RenderTargetKey& key, bool ignoreOverrides = false);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void removeOverride(const RenderTargetKey& key);
    // Deletes every owned target; overrides are kept.
    void destroyAll();
};

// One framebuffer object per pair of colour and depth targets.
class RenderFramebufferCache {
public:
    struct Entry {
        RenderFramebufferKey key;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        std::unique_ptr<RenderFramebuffer> framebuffer;
        std::unique_ptr<RenderFramebuffer> readOnlyDepthFramebuffer;  // null without a depth texture
        uint64_t colorRevision = 0;
        uint64_t depthRevision = 0;
    };

    RenderDevice* device;
    std::unordered_map<uint64_t, Entry> entries;

    explicit RenderFramebufferCache(RenderDevice* device);
    // An existing entry is returned as it is: callers discard re-created targets first.
    Entry& get(const RenderFramebufferKey& key, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void reset();
    void discardTarget(const RenderTarget* target);
};

// Moves one framebuffer's pixels between RDRAM and the GPU.
class FramebufferTransfer {
public:
    struct UploadSlot {
        std::unique_ptr<RenderBuffer> gpuBuffer;
        std::unique_ptr<RenderBuffer> uploadBuffer;
        std::unique_ptr<RenderBufferFormattedView> newInputView;
        std::unique_ptr<RenderBufferFormattedView> curInputView;
        std::unique_ptr<RenderBufferFormattedView> outputView;
        std::unique_ptr<FramebufferUploadDescriptorSet> uploadDescriptorSet;
        uint32_t size = 0;
        uint8_t newInputViewSiz = 0;
        uint8_t curInputViewSiz = 0;
        uint8_t outputViewSiz = 0;
    };
    struct ReadbackSlot {
        std::unique_ptr<FramebufferReadbackOutputDescriptorSet> outputDescriptorSet;
        std::unique_ptr<RenderBuffer> readbackBuffer;
        uint32_t size = 0;
        // False when the readback recorded nothing: its copy must not hand an
        // older frame's rows to RDRAM.
        bool filled = false;
    };

    std::unique_ptr<RenderBuffer> counterBuffer;
    std::unique_ptr<RenderBuffer> counterReadbackBuffer;
    std::unique_ptr<FramebufferUploadCountDescriptorSet> counterDescriptorSet;
    std::vector<UploadSlot> uploadSlots;
    std::vector<ReadbackSlot> readbackSlots;
    uint32_t uploadSlotsUsed = 0;
    uint32_t readbackSlotsUsed = 0;
    uint32_t readbackCursor = 0;

    FramebufferTransfer() = default;
    ~FramebufferTransfer();
    FramebufferTransfer(FramebufferTransfer&&) = default;
    FramebufferTransfer& operator=(FramebufferTransfer&&) = default;

    static RenderFormat viewFormat(uint8_t siz);

    void resetTransfers();
    // The changed pixels, or width x rowCount when not compared. A compared
    // upload ends, executes, waits for and reopens the worker's command list.
    uint32_t uploadRDRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t rowCount,
                         uint8_t siz, uint8_t fmt, const uint32_t* swappedWords, bool noCompare,
                         ShaderLibrary* shaderLibrary);
    void recordReadback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                        uint32_t rowEnd, uint8_t siz, uint8_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed,
                        ShaderLibrary* shaderLibrary);
    // Valid once the list holding the matching recordReadback has completed;
    // false when no readback is left or the rows were never read back. Every
    // recordReadback takes one slot, so copies stay paired with their records.
    bool copyReadback(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t* destination);
    void resizeUploadSlot(RenderWorker* worker, UploadSlot& slot, uint32_t size);
};

// The push constants of the upload and readback conversions.
struct FbCommonCB {
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint32_t resolutionX = 0;
    uint32_t resolutionY = 0;
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbCommonCB) == 36);

// The push constants of the reinterpretation.
struct FbReinterpretCB {
    uint32_t resolutionX = 0;
    uint32_t resolutionY = 0;
    float sampleScale = 0.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    uint32_t tlutFormat = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t ditherOffsetX = 0;
    uint32_t ditherOffsetY = 0;
    uint32_t usesHDR = 0;
    uint32_t tlutStart = 0;  // where the palette's entries start in the bound TMEM bytes
    // Output pixels per native pixel across the source copy: the destination
    // is laid out per output pixel too, and its texels find their native
    // pixel's bytes through it.
    float resolutionScaleX = 1.0f;
};
static_assert(sizeof(FbReinterpretCB) == 60);

// One N64 framebuffer as the display-list side registers it, keyed by its
// RDRAM address.
class Framebuffer {
public:
    static constexpr uint8_t DepthFormat = 5;

    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t rowsFromRDRAM = 0;
    FramebufferTransfer transfer;
    std::vector<uint32_t> rdramWords;
    FixedRect modifiedRect;
    uint8_t fmt = 0;
    uint32_t lastWriteType = 0;
    uint64_t lastWriteTimestamp = 0;
    uint32_t cpuWrittenBytes = 0;
    uint32_t maxBytes = 0;
    uint64_t rdramHash = 0;
    uint32_t ditherPatternCounts[4] = {};
    bool widthChanged = false;
    bool sizChanged = false;
    bool overlapped = false;
    bool displayed = false;
    bool usedAsDepth = false;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) / 2; }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    void clearModified();
    bool isLastWriteDifferent(uint32_t type) const { return lastWriteType != 0 && lastWriteType != type; }
    uint32_t copyRDRAMToChange(RenderWorker* worker, FramebufferChange* change, const uint8_t* rdramRows,
                               uint32_t rowCount, uint8_t fmt, bool noCompare, ShaderLibrary* shaderLibrary);
    FramebufferChange* createChangeFromData(RenderWorker* worker, FramebufferChangePool& pool, uint32_t type,
                                            uint8_t fmt, const uint8_t* rdramRows, uint32_t rowCount,
                                            ShaderLibrary* shaderLibrary);
    // Converts at most the snapshot's whole rows.
    FramebufferChange* createChangeFromRDRAMCopy(RenderWorker* worker, RDRAMCopyStore& store,
                                                 FramebufferChangePool& pool, uint32_t type, uint8_t fmt,
                                                 uint32_t copyId, uint32_t rowStart, uint32_t rowCount,
                                                 ShaderLibrary* shaderLibrary);
    void recordReadback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                        uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed, ShaderLibrary* shaderLibrary);
    uint32_t mostUsedDitherPattern() const;
    // rdram points at addressStart and holds bytesAvailable bytes from there:
    // rows past them are not written.
    void copyReadbackToRDRAM(uint8_t* rdram, uint64_t bytesAvailable, uint32_t width, uint32_t rowStart,
                             uint32_t rowEnd);
    void clearFormatChangeFlags();
    void addDitherPatternCounts(const uint32_t counts[4]);
};

// Reverses the byte order of each of count words.
void swapWordBytes(uint32_t* words, size_t count);
void swapWordBytes(const uint8_t* source, uint32_t* destination, size_t count);

// One range of TMEM words [start, end) that a load filled from a framebuffer.
struct FramebufferTMEMRegion {
    uint32_t start = 0;
    uint32_t end = 0;
    FramebufferTileRegion region;  // address is the framebuffer's even without a rectangle
    uint64_t tileCopyId = 0;       // 0: none
    bool overlapsDrawnArea = false;
};

// The tile copy a sampled tile can use instead of its TMEM texels.
struct TMEMRegionMatch {
    uint64_t tileCopyId = 0;  // 0: no usable region
    uint32_t width = 0;       // texels of the tile
    uint32_t height = 0;
    uint32_t line = 0;  // the tile's line width in texels after adjustment
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool needsReinterpretation = false;
    bool anyOverlapsDrawnArea = false;  // a region holding the tile overlapped a framebuffer's drawn area
};

// A rectangle of a framebuffer's render target copied into a texture of its own.
struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<RenderTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t generation = 0;
    uint8_t ulScaleS = 0;
    uint8_t ulScaleT = 0;
    uint2 texelShift;
    uint2 texelMask;
    uint2 offset;
    uint32_t ditherPattern = 0;
    float sampleScale = 0.0f;
    // The resolution scale the copy was taken at; a reinterpretation keeps its source's.
    float2 resolutionScale{1.0f, 1.0f};
    bool colorTargetResized = false;
    bool depthTargetResized = false;
    bool skip = false;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

// The renderer's records of N64 framebuffers, keyed by RDRAM address.
class FramebufferManager {
public:
    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    void storeRDRAMCopies(RDRAMCopyStore& store, const uint8_t* rdram, uint32_t copyId);
    void hashFramebuffers(const uint8_t* rdram);
    void findModifiedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& modified, bool updateHashes);
    void uploadRDRAMChanges(RenderWorker* worker, Framebuffer* const* framebuffers, size_t count,
                            FramebufferChangePool& pool, const uint8_t* rdram, bool allowDiscard,
                            std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded,
                            ShaderLibrary* shaderLibrary);
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    void resetFrameTracking();

    // The framebuffer at an address, created on first use; a change of width
    // or pixel size starts its rows over, otherwise it only grows.
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    uint64_t nextTimestamp() { return ++writeTimestamp; }
    // Flags every framebuffer but the writer whose bytes [start, end) touches.
    void markOverlapped(const Framebuffer& writer, uint32_t start, uint32_t end);
    Framebuffer* findMostRecentOverlapping(uint32_t start, uint32_t end);

    bool computeTileRegion(const Framebuffer& fb, uint32_t loadStart, uint32_t loadEnd, uint32_t loadWidth,
                           uint32_t loadHeight, FramebufferTileRegion& out);
    // Empties newRegions when given, then adds every node made.
    void insertTMEMRegions(uint32_t framebufferAddress, uint32_t tmemAddress, uint32_t words, uint32_t mask,
                           bool upperHalf, bool overlap, std::vector<FramebufferTMEMRegion*>* newRegions);
    void discardTMEMRegions(uint32_t tmemAddress, uint32_t words, uint32_t mask);
    TMEMRegionMatch findTMEMRegion(uint32_t tmemAddress, uint32_t line, uint8_t siz, uint8_t fmt) const;
    // Past the limit, a request with no copy of its rounded size takes a past
    // generation's copy instead of a new id: without render-to-RAM the State's
    // copies never get a texture, and the ids would grow every frame.
    static constexpr size_t TileCopyLimit = 1024;
    uint64_t allocateTileCopyId(uint32_t width, uint32_t height);
    void nextGeneration();
    static FramebufferOperation makeCreateTileCopy(uint64_t id, const FramebufferTileRegion& region);
    static FramebufferOperation makeReinterpretTile(uint64_t srcTileCopyId, uint8_t srcSiz, uint8_t srcFmt,
                                                    uint64_t dstTileCopyId, uint8_t dstSiz, uint8_t dstFmt,
                                                    uint8_t ulScaleS, uint8_t ulScaleT, uint2 texelShift,
                                                    uint2 texelMask, uint64_t tlutHash, uint32_t tlutType);

    void prepareOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                           float2 resolutionScale, RenderTargetManager& targets,
                           std::unordered_set<RenderTarget*>& resizedTargets);
    void performOperations(RenderWorker* worker, FramebufferChangePool& pool, RDRAMCopyStore* store,
                           ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                           const std::vector<FramebufferOperation>& operations, RenderTargetManager& targets,
                           uint32_t copyId, uint64_t textureFrame);
    // For "WriteChanges" lists, which re-create no target.
    void prepareAndPerformOperations(RenderWorker* worker, FramebufferChangePool& pool, ShaderLibrary* shaderLibrary,
                                     TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                                     RenderTargetManager& targets, float2 resolutionScale, uint64_t textureFrame);
    void resetReinterpretDescriptorSets() { reinterpretDescriptorSetsUsed = 0; }
    void clearTileCopies();

    std::map<uint32_t, Framebuffer> framebuffers;
    // Ordered by id, so that reuse picks the lowest free id.
    std::map<uint64_t, TileCopy> tileCopies;
    std::unique_ptr<RenderTexture> dummyPaletteTexture;
    std::vector<std::unique_ptr<FramebufferReinterpretDescriptorSet>> reinterpretDescriptorSets;
    uint32_t reinterpretDescriptorSetsUsed = 0;
    std::list<FramebufferTMEMRegion> tmemRegions;
    FramebufferChangePool changePool;
    uint64_t tileCopyGeneration = 0;
    uint64_t writeTimestamp = 0;
    // Bytes of guest memory from the rdram base: hashes, snapshots and
    // uploads read only inside them.
    uint64_t rdramSize = 0x00800000;

private:
    struct QueuedDraw {
        RenderTexture* source = nullptr;
        RenderTexture* destination = nullptr;
        RenderFramebuffer* framebuffer = nullptr;
        RenderDescriptorSet* descriptorSet = nullptr;
        float constants[4] = {};
    };
    struct QueuedDispatch {
        RenderTexture* source = nullptr;
        RenderTexture* destination = nullptr;
        RenderDescriptorSet* descriptorSet = nullptr;
        FbReinterpretCB constants;
    };

    // Bytes of [address, address + size) that lie inside guest memory.
    uint32_t bytesInside(uint32_t address, uint64_t size) const;
    void performWriteChanges(RenderWorker* worker, FramebufferChangePool& pool, const FramebufferOperation& op,
                             RenderTargetManager& targets, ShaderLibrary* shaderLibrary);
    void prepareTileCopy(RenderWorker* worker, const FramebufferOperation& op, float2 scale,
                         RenderTargetManager& targets, std::unordered_set<RenderTarget*>& resizedTargets);
    void performTileCopy(RenderWorker* worker, const FramebufferOperation& op, RDRAMCopyStore* store,
                         RenderTargetManager& targets, uint32_t copyId, ShaderLibrary* shaderLibrary);
    void prepareReinterpretTile(RenderWorker* worker, const FramebufferOperation& op, bool highPrecisionColor);
    void performReinterpretTile(RenderWorker* worker, const FramebufferOperation& op, TextureCache* textureCache,
                                uint64_t textureFrame, bool highPrecisionColor);

    std::vector<QueuedDraw> queuedDraws;
    std::vector<RenderTarget*> copySources;
    std::vector<QueuedDispatch> queuedDispatches;
    std::vector<RenderTextureBarrier> queuedBarriers;
};

// The framebuffer renderer and the GPU vertex passes; declared with the
// workload records they read.
class FramebufferRenderer;
class RSPProcessor;
class RSPWorldProcessor;

}  // namespace Vidra
