#pragma once
// Framebuffer-side records of a workload: projections with their light
// estimate, framebuffer operations, RDRAM snapshots, framebuffer changes and
// the render-target and framebuffer managers the renderer threads share.
//
// The change pool, the two managers and the render target hold what the rest
// of the renderer already relies on (construction, destruction, destroyAll,
// the multisampling and colour-precision settings); their drawing operations
// come with the framebuffer renderer.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gbi/draw_records.hpp"
#include "gbi/fixed_rect.hpp"
#include "render/render_interface.hpp"

namespace Vidra {

class State;

enum class ProjectionType : uint32_t {
    None = 0,
    Perspective = 1,   // RSP triangles under a perspective projection matrix
    Orthographic = 2,  // RSP triangles under an orthographic projection matrix
    Rectangle = 3,     // RDP fill and texture rectangles
    Triangle = 4,      // raw RDP triangles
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

    // Keeps the sample storage.
    void reset();
    // The directional estimate from the State's RSP lights: nothing is
    // gathered until the scene-light estimate is built.
    void addLight(const State* state, uint32_t light, bool pointLighting);
    void addAmbientLight(const State* state);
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

    // Marks every change unused.
    void reset();
    FramebufferChange* find(uint64_t id);
    // An unknown id changes nothing.
    void release(uint64_t id);
};

// The GPU image of one N64 colour framebuffer or depth buffer at output resolution.
class RenderTarget {
public:
    enum Usage : uint32_t { UsageNone = 0, UsageColor = 1, UsageDepth = 2 };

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

    bool isEmpty() const;
    static RenderFormat colorBufferFormat(bool highPrecisionColor);
    static RenderFormat depthBufferFormat();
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
    // Deletes every owned target; overrides are kept.
    void destroyAll();
};

class RenderWorker;
class ShaderLibrary;

// One N64 framebuffer as the display-list side registers it, keyed by its
// RDRAM address. The fields the transfers and the render side use come with
// the framebuffer renderer.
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
    void clearFormatChangeFlags();
    void addDitherPatternCounts(const uint32_t counts[4]);
};

// What TMEM words hold when a framebuffer was loaded into them.
struct FramebufferTMEMRegion {
    uint64_t tileCopyId = 0;  // 0: no tile copy
    uint32_t copyWidth = 0;
    uint32_t copyHeight = 0;
    uint8_t copySiz = 0;
    uint8_t copyFmt = 0;
    bool reinterpret = false;
    bool fromFramebuffer = false;
};

// One range of TMEM words [start, end) that a load filled from a framebuffer.
struct FramebufferTMEMRegionNode {
    uint32_t start = 0;
    uint32_t end = 0;
    FramebufferTileRegion region;  // address is the framebuffer's even without a rectangle
    uint64_t tileCopyId = 0;       // 0: none
    bool overlapsDrawnArea = false;
};

// The renderer's records of N64 framebuffers, keyed by RDRAM address.
// The RDRAM comparison calls record nothing and find nothing until the
// framebuffer records are built.
class FramebufferManager {
public:
    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    void storeRDRAMCopies(RDRAMCopyStore& store, const uint8_t* rdram, uint32_t copyId);
    void findModifiedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& modified, bool updateHashes);
    void uploadRDRAMChanges(RenderWorker* worker, Framebuffer* const* framebuffers, size_t count,
                            FramebufferChangePool& pool, const uint8_t* rdram, bool allowDiscard,
                            std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded,
                            ShaderLibrary* shaderLibrary);
    void discardFramebuffers(std::vector<uint32_t>& addresses);

    // The framebuffer at an address, created on first use; a change of width
    // or pixel size starts its rows over, otherwise it only grows.
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    // No TMEM region is recorded from framebuffers until the texture loads
    // that record them are built: every region answers "not from a framebuffer".
    FramebufferTMEMRegion findTMEMRegion(uint16_t tmem, uint16_t lineWidth, uint8_t siz, uint8_t fmt) const;
    uint64_t nextTimestamp() { return ++writeTimestamp; }
    // Flags every framebuffer but the writer whose bytes [start, end) touches.
    void markOverlapped(const Framebuffer& writer, uint32_t start, uint32_t end);

    // Until framebuffer-backed TMEM is built, no framebuffer overlaps a load:
    // nothing is found, no tile region is made and no TMEM range is kept.
    Framebuffer* findMostRecentOverlapping(uint32_t start, uint32_t end);
    bool computeTileRegion(const Framebuffer& fb, uint32_t start, uint32_t end, uint32_t width, uint32_t height,
                           FramebufferTileRegion* out);
    // Empties newRegions when given.
    void insertTMEMRegions(uint32_t framebufferAddress, uint32_t tmemAddress, uint32_t words, uint32_t mask,
                           bool upperHalf, bool overlap, std::vector<FramebufferTMEMRegionNode*>* newRegions);
    void discardTMEMRegions(uint32_t tmemAddress, uint32_t words, uint32_t mask);
    // A new id, one more than the largest so far; the first is 1.
    uint64_t allocateTileCopyId(uint32_t width, uint32_t height);
    static FramebufferOperation makeCreateTileCopy(uint64_t id, const FramebufferTileRegion& region);

    std::map<uint32_t, Framebuffer> framebuffers;
    uint64_t writeTimestamp = 0;
    uint64_t largestTileCopyId = 0;
};

// The GPU objects of the render-to-RAM path. They hold no GPU work until the
// framebuffer renderer is built.
class FramebufferRenderer {
public:
    FramebufferRenderer(RenderWorker* worker, bool hardwareResolveTargets, uint32_t graphicsAPI,
                        ShaderLibrary* shaderLibrary);
};

class RenderFramebufferCache {
public:
    explicit RenderFramebufferCache(RenderDevice* device);
    void reset();
};

class RSPProcessor {
public:
    explicit RSPProcessor(RenderDevice* device);
};

}  // namespace Vidra
