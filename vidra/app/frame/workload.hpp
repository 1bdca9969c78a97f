#pragma once
// One game frame as the display-list side records it and the workload thread
// draws it: the draw data and the GPU buffers it is copied into, the output
// buffers of the GPU vertex passes, the framebuffer pairs with their
// projections and draw calls, and the ids that tie it to the present queue.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/fixed_rect.hpp"

namespace Vidra {

// One run of draws into one colour/depth image pair.
struct FramebufferPair {
    enum FlushReason : uint32_t {
        NoReason = 0,
        SamplesColor = 1,
        SamplesDepth = 2,
        ColorImageChanged = 3,
        DepthImageChanged = 4,
        ProcessedAllDisplayLists = 5,
    };

    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;  // 2 16-bit, 3 32-bit
    uint16_t colorWidth = 0;
    bool discardColor = false;
    uint32_t depthAddress = 0;
    bool discardDepth = false;
    bool colorIsDepth = false;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool colorFormatChanged = false;
    bool depthFormatChanged = false;
    uint32_t flags = 0;  // bit 0: this pair cleared the next pair's depth image
    std::vector<Projection> projections;  // grows only; projectionCount are in use
    uint32_t projectionCount = 0;
    uint32_t drawCount = 0;
    bool depthRead = false;
    bool depthWrite = false;
    bool rdramSync = false;
    bool onlyFillRectangles = true;
    std::vector<uint32_t> discardAddresses;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    uint32_t ditherDrawCounts[4] = {};
    FixedRect scissorRect;
    FixedRect drawRect;
    FixedRect depthRect;
    uint32_t flushReason = NoReason;

    void reset();
    uint32_t addProjection(uint32_t transformsIndex, ProjectionType type);
    bool lastProjectionMatches(uint32_t transformsIndex, ProjectionType type) const;
    // Adds to the last projection in use; one must be in use.
    void addDrawCall(const DrawCall& draw);
    bool isEmpty() const;
    static constexpr uint32_t FlagClearedNextDepth = 1;
    // False only for a pair whose one draw is a rectangle whose active blender
    // cycle outputs the blend colour weighted by memory alpha.
    bool isNotBlendColorRectangle() const;
    // The debugger's text for a flush reason.
    static const char* flushReasonText(uint32_t reason);
};

// The 50 growable arrays of one frame (their element counts are parallel where
// the display-list side says so).
struct DrawData {
    std::vector<int16_t> vertexPositions;       // 3 per vertex
    std::vector<int16_t> vertexVelocities;      // 3 per vertex
    std::vector<float> vertexTexcoords;         // 2 per vertex
    std::vector<uint8_t> vertexColors;          // 4 per vertex; also read signed as normals
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;         // its count is the frame's vertex count
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;          // three per triangle
    std::vector<uint32_t> modifyEntries;        // two per vertex-modify command
    std::vector<float4> transformedPositions;
    std::vector<float4> screenPositions;
    std::vector<RDPParams> rdpParams;
    std::vector<Material> drawMaterials;
    std::vector<RenderIndices> renderIndices;
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    std::vector<float4x4> viewTransformsInterpolated;
    std::vector<float4x4> projTransformsInterpolated;
    std::vector<float4x4> viewProjTransformsAdjusted;
    std::vector<float4x4> prevViewTransformsInterpolated;
    std::vector<float4x4> prevProjTransformsInterpolated;
    std::vector<float4x4> prevViewProjTransformsAdjusted;
    std::vector<float4x4> worldTransforms;
    std::vector<float4x4> prevWorldTransforms;
    std::vector<float4x4> invTWorldTransforms;
    std::vector<float4x4> worldTransformsInterpolated;
    std::vector<RDPTile> rdpTiles;
    std::vector<RDPTile> rdpTilesInterpolated;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> tileReferences;
    std::vector<RSPViewport> viewports;
    std::vector<uint16_t> viewportOrigins;      // 2048: none
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<LoadOperation> loadOperations;
    std::vector<float> rdpTrianglePositions;    // four per vertex, three vertices per triangle
    std::vector<float> rdpTriangleTexcoords;    // two per vertex
    std::vector<float> rdpTriangleColors;       // four per vertex
    std::vector<MatrixGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroups;
    std::vector<uint32_t> viewProjTransformGroups;
    std::vector<uint32_t> worldSegmentedAddresses;
    std::vector<uint32_t> worldPhysicalAddresses;
    std::vector<uint32_t> worldFirstVertices;
    // Per draw, the uber shader's "DynamicRenderParams".
    std::vector<ShaderDescription> shaderDescriptions;
};

// One output stream of the GPU vertex passes: its buffer, the bytes that
// buffer holds and the bytes handed to this frame's passes. Declared outside
// the workload so that the renderer's headers can name it.
struct OutputBuffer {
    std::unique_ptr<RenderBuffer> buffer;
    uint64_t capacity = 0;  // bytes of the current buffer
    uint64_t used = 0;      // bytes handed to the vertex passes of this frame
};

class Workload {
public:
    static constexpr size_t DrawRangeCount = 29;
    static constexpr size_t DrawBufferCount = 29;
    static constexpr size_t OutputBufferCount = 7;
    // The vertex passes' output of face indices, after the screen and world streams.
    static constexpr uint32_t OutputFaceIndices = 6;

    // Indices into drawDataRanges.
    enum DrawRangeIndex : uint32_t {
        RangeVertexPositions = 0,
        RangeVertexVelocities,
        RangeVertexTexcoords,
        RangeVertexColors,
        RangeViewProjIndices,
        RangeWorldIndices,
        RangeFogIndices,
        RangeLightIndices,
        RangeLightCounts,
        RangeLookAtIndices,
        RangeFaceIndices,
        RangeModifyEntries,
        RangeRdpParams,
        RangeDrawMaterials,
        RangeRenderIndices,
        RangeViewProjTransforms,
        RangeWorldTransforms,
        RangeRdpTiles,
        RangeGpuTiles,
        RangeTileReferences,
        RangeViewports,
        RangeFogs,
        RangeLights,
        RangeLookAts,
        RangeLoadOperations,
        RangeRdpTrianglePositions,
        RangeRdpTriangleTexcoords,
        RangeRdpTriangleColors,
        RangeShaderDescriptions,
    };
    static_assert(RangeShaderDescriptions + 1 == DrawRangeCount);

    // Indices into drawBuffers.
    enum DrawBufferIndex : uint32_t {
        BufferVertexVelocities = 1,
        BufferFaceIndices = 10,
        BufferRdpParams = 12,
        BufferShaderDescriptions = 13,
        BufferRenderIndices = 15,
        BufferRdpTiles = 16,
        BufferGpuTiles = 17,
        BufferViewports = 18,
        BufferFogs = 19,
        BufferLights = 20,
        BufferLookAts = 21,
        BufferWorldTransforms = 22,
        BufferViewProjTransforms = 23,
        BufferPrevWorldTransforms = 24,
        BufferInvTWorldTransforms = 25,
        BufferRdpTrianglePositions = 26,
        BufferRdpTriangleTexcoords = 27,
        BufferRdpTriangleColors = 28,
    };

    // Elements [begin, end) were appended since the last upload.
    struct DrawRange {
        uint64_t begin = 0;
        uint64_t end = 0;
        friend bool operator==(const DrawRange&, const DrawRange&) = default;
    };

    using OutputBuffer = Vidra::OutputBuffer;

    struct DebuggerView {
        uint32_t viewDepthBuffer = 0;
        int32_t viewFramebufferIndex = -1;  // -1: all pairs
        uint32_t viewFramebufferAddress = 0;
        int32_t viewDrawCallIndex = -1;     // -1: all draws
        float interpolationWeight = 0.0f;
    };

    struct FreeCameraState {
        bool enabled = false;
        uint32_t projectionGroupIndex = 0;
        float4x4 viewMatrix = float4x4::identity();
        float fieldOfView = 0.0f;
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
        float4x4 projMatrix = float4x4::identity();
    };

    struct DebuggerMessage {
        uint32_t kind = 0;  // 0 load operation, 1 texture tile, 2 draw
        std::string text;
        uint32_t index = 0;
        uint32_t fbPairIndex = 0;
        uint32_t projectionIndex = 0;
        uint32_t drawCallIndex = 0;
    };

    uint8_t* rdram = nullptr;
    DrawData drawData;
    DrawRange drawDataRanges[DrawRangeCount];
    BufferPair drawBuffers[DrawBufferCount];
    OutputBuffer outputBuffers[OutputBufferCount];
    std::vector<FramebufferPair> fbPairs;  // only grows; fbPairCount are in use
    std::vector<DebuggerMessage> debuggerMessages;
    std::vector<S2DCommandRecord> s2dCommands;
    std::vector<SceneLight> sceneLights;
    uint32_t fbPairCount = 0;
    uint32_t drawCallCount = 0;
    FramebufferChangePool changePool;
    RDRAMCopyStore rdramCopies;
    uint32_t gameFrameRate = 0;  // 0: unknown
    DebuggerView debuggerView;
    FreeCameraState freeCamera;
    std::multimap<uint32_t, uint32_t> groupTransforms;
    std::multimap<uint32_t, uint32_t> addressTransforms;
    std::vector<uint32_t> ungroupedTransforms;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    bool paused = false;
    uint32_t outputIndexCount = 0;
    float ditherNoiseStrength = 1.0f;
    // The display-list side's frame counter when the workload was begun.
    uint64_t frameCounter = 0;
    // Pairs already ended by the display-list side, and loads already given to draws.
    uint32_t submittedFbPairCount = 0;
    uint32_t assignedLoadOperationCount = 0;

    Workload() = default;
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    void reset();
    void begin(uint8_t* rdram, uint64_t frameCounter);
    void resetDrawData();
    void updateDrawDataRanges();
    void uploadDrawData(RenderWorker* worker, BufferUploader* uploader);
    void updateOutputBuffers(RenderDevice* device);
    void commitDrawDataRanges();
    void resetProcessOutputs();
    void resetWorldOutputs();

    // Opens a pair for new draws; false when the last pair was empty and reused.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    uint32_t currentFramebufferPairIndex() const;

    // Element count of the array a range belongs to.
    uint64_t drawDataCount(uint32_t range) const;
    // The requests of the last uploadDrawData, in table order.
    const std::vector<BufferUpload>& drawDataUploads() const { return uploads; }

private:
    std::vector<BufferUpload> uploads;
};

}  // namespace Vidra
