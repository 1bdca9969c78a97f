// The workload record: its reset rules and the transport of its draw data to the GPU.

#include "app/frame/workload.hpp"

#include <array>

namespace Vidra {

namespace {

// Keeps one frame's growable arrays and moves their new elements to the GPU in steps.
// updateDrawDataRanges records how far each array has grown, uploadDrawData turns the ranges into
// requests through a fixed table, and commitDrawDataRanges marks them as sent, in that order. The
// output buffers of the vertex passes are sized separately from the vertex and index counts.
// Arrays, pairs and buffers are reused from frame to frame, so a reset mostly rewinds counts and
// keeps the memory.
struct ArrayView {
    const void* data;
    uint64_t count;
};

// The count is in array elements, not bytes or vertices. The pointer holds only until the vector
// reallocates.
template <typename T>
ArrayView view(const std::vector<T>& array) {
    return {array.data(), array.size()};
}

// The array behind each draw range.
ArrayView rangeArray(const DrawData& d, uint32_t range) {
    switch (range) {
    case Workload::RangeVertexPositions: return view(d.vertexPositions);
    case Workload::RangeVertexVelocities: return view(d.vertexVelocities);
    case Workload::RangeVertexTexcoords: return view(d.vertexTexcoords);
    case Workload::RangeVertexColors: return view(d.vertexColors);
    case Workload::RangeViewProjIndices: return view(d.viewProjIndices);
    case Workload::RangeWorldIndices: return view(d.worldIndices);
    case Workload::RangeFogIndices: return view(d.fogIndices);
    case Workload::RangeLightIndices: return view(d.lightIndices);
    case Workload::RangeLightCounts: return view(d.lightCounts);
    case Workload::RangeLookAtIndices: return view(d.lookAtIndices);
    case Workload::RangeFaceIndices: return view(d.faceIndices);
    case Workload::RangeModifyEntries: return view(d.modifyEntries);
    case Workload::RangeRdpParams: return view(d.rdpParams);
    case Workload::RangeDrawMaterials: return view(d.drawMaterials);
    case Workload::RangeRenderIndices: return view(d.renderIndices);
    case Workload::RangeViewProjTransforms: return view(d.viewProjTransforms);
    case Workload::RangeWorldTransforms: return view(d.worldTransforms);
    case Workload::RangeRdpTiles: return view(d.rdpTiles);
    case Workload::RangeGpuTiles: return view(d.gpuTiles);
    case Workload::RangeTileReferences: return view(d.tileReferences);
    case Workload::RangeViewports: return view(d.viewports);
    case Workload::RangeFogs: return view(d.fogs);
    case Workload::RangeLights: return view(d.lights);
    case Workload::RangeLookAts: return view(d.lookAts);
    case Workload::RangeLoadOperations: return view(d.loadOperations);
    case Workload::RangeRdpTrianglePositions: return view(d.rdpTrianglePositions);
    case Workload::RangeRdpTriangleTexcoords: return view(d.rdpTriangleTexcoords);
    case Workload::RangeRdpTriangleColors: return view(d.rdpTriangleColors);
    case Workload::RangeShaderDescriptions: return view(d.shaderDescriptions);
    }
    // An index outside the enum gives an empty view, so drawDataCount returns 0 for it.
    return {nullptr, 0};
}

using namespace RenderBufferFlag;

// One request of uploadDrawData. The face indices also feed ray-tracing
// acceleration structures when the device can trace rays.
struct DrawDataUpload {
    // range selects the source array and its element range, while pair selects the destination in
    // drawBuffers. The two numberings differ after the first twelve entries.
    uint32_t range;
    uint32_t pair;
    // Bytes per array element, not per vertex. Positions hold three 2-byte values per vertex, so
    // 100 vertices are 300 elements and 600 bytes.
    uint64_t stride;
    RenderBufferFlags flags;
    // One format for each typed view of the buffer. The vertex colours have two, because the same
    // bytes are read both unsigned and signed.
    std::vector<RenderFormat> formats;
    bool accelerationStructureInput = false;
};

// Built on the first call and shared by all workloads. The order of the entries is also the order
// of the requests that drawDataUploads returns. Six ranges have no entry: draw materials,
// view-projection transforms, world transforms, GPU tiles, tile references and load operations.
// Their ends are tracked like the others, but uploadDrawData does not send them.
const std::vector<DrawDataUpload>& drawDataUploadTable() {
    static const std::vector<DrawDataUpload> table = {
        {Workload::RangeVertexPositions, 0, 2, FORMATTED, {RenderFormat::R16_SINT}},
        {Workload::RangeVertexVelocities, 1, 2, FORMATTED, {RenderFormat::R16_SINT}},
        {Workload::RangeVertexTexcoords, 2, 4, VERTEX | FORMATTED, {RenderFormat::R32_FLOAT}},
        {Workload::RangeVertexColors, 3, 1, STORAGE | FORMATTED, {RenderFormat::R8_UINT, RenderFormat::R8_SINT}},
        {Workload::RangeViewProjIndices, 4, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {Workload::RangeWorldIndices, 5, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {Workload::RangeFogIndices, 6, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {Workload::RangeLightIndices, 7, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {Workload::RangeLightCounts, 8, 1, STORAGE | FORMATTED, {RenderFormat::R8_UINT}},
        {Workload::RangeLookAtIndices, 9, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {Workload::RangeFaceIndices, 10, 4, INDEX | STORAGE, {}, true},
        {Workload::RangeModifyEntries, 11, 4, FORMATTED, {RenderFormat::R32_UINT}},
        {Workload::RangeRdpParams, Workload::BufferRdpParams, 128, STORAGE, {}},
        {Workload::RangeRenderIndices, Workload::BufferRenderIndices, 20, STORAGE, {}},
        {Workload::RangeRdpTiles, Workload::BufferRdpTiles, 64, STORAGE, {}},
        {Workload::RangeViewports, Workload::BufferViewports, 24, STORAGE, {}},
        {Workload::RangeFogs, Workload::BufferFogs, 8, STORAGE, {}},
        {Workload::RangeLights, Workload::BufferLights, 48, STORAGE, {}},
        {Workload::RangeLookAts, Workload::BufferLookAts, 24, STORAGE, {}},
        {Workload::RangeRdpTrianglePositions, Workload::BufferRdpTrianglePositions, 4, VERTEX, {}},
        {Workload::RangeRdpTriangleTexcoords, Workload::BufferRdpTriangleTexcoords, 4, VERTEX, {}},
        {Workload::RangeRdpTriangleColors, Workload::BufferRdpTriangleColors, 4, VERTEX, {}},
        {Workload::RangeShaderDescriptions, Workload::BufferShaderDescriptions, 20, STORAGE, {}},
    };
    return table;
}

// Per vertex (or per index for output 6), and the flags of each output buffer.
struct OutputLayout {
    uint64_t bytesPerElement;
    RenderBufferFlags flags;
};
// The position in this array is the output index. Entries 0 to 2 are rewound by
// resetProcessOutputs and 3 to 5 by resetWorldOutputs, so reordering them means changing those
// loops and the two constants below.
constexpr std::array<OutputLayout, Workload::OutputBufferCount> OutputLayouts = {{
    {16, VERTEX | STORAGE | UNORDERED_ACCESS},  // process pass "dstPos"
    {8, VERTEX | STORAGE | UNORDERED_ACCESS},   // process pass "dstTc"
    {16, VERTEX | STORAGE | UNORDERED_ACCESS},  // process pass "dstCol"
    {16, STORAGE | UNORDERED_ACCESS},           // world pass "dstPos"
    {16, STORAGE | UNORDERED_ACCESS},           // world pass "dstNorm"
    {16, STORAGE | UNORDERED_ACCESS},           // world pass "dstVel"
    {4, INDEX | STORAGE | UNORDERED_ACCESS},    // index output
}};
constexpr uint32_t WorldPositionOutput = 3;
constexpr uint32_t IndexOutput = 6;

}  // namespace

// Rewinds the record for another frame without giving memory back. The debugger view and the free
// camera keep their settings, and the GPU buffers stay allocated.
void Workload::reset() {
    rdram = nullptr;
    fbPairCount = 0;
    drawCallCount = 0;
    gameFrameRate = 0;
    workloadId = 0;
    outputIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    frameCounter = 0;
    submittedFbPairCount = 0;
    assignedLoadOperationCount = 0;
    debuggerMessages.clear();
    s2dCommands.clear();
    sceneLights.clear();
    changePool.reset();
    rdramCopies.reset();
    groupTransforms.clear();
    addressTransforms.clear();
    // One pair stays allocated, reset but not yet in use.
    if (fbPairs.capacity() == 0) {
        fbPairs.reserve(2);
    }
    if (fbPairs.empty()) {
        fbPairs.resize(1);
    }
    // Only pair 0 is reset here. Later pairs may still hold data of an earlier frame, which
    // addFramebufferPair clears when it takes them into use.
    fbPairs[0].reset();
    resetDrawData();
    for (DrawRange& range : drawDataRanges) {
        // Both ends go to zero, so the next upload starts at element 0 and includes the default
        // entries that resetDrawData has just added.
        range = {};
    }
    // Output 6 keeps its counter until updateOutputBuffers replaces its buffer.
    for (uint32_t i = 0; i < IndexOutput; i++) {
        outputBuffers[i].used = 0;
    }
}

void Workload::begin(uint8_t* rdramBase, uint64_t frame) {
    // Has to come first, because reset clears both fields set below.
    reset();
    rdram = rdramBase;
    frameCounter = frame;
}

void Workload::resetDrawData() {
    DrawData& d = drawData;
    // Clearing a vector keeps its capacity, so a frame of similar size needs few new allocations.
    // An array added to DrawData must be added to this call too, or its elements carry over into
    // the next frame.
    auto empty = [](auto&... arrays) { (arrays.clear(), ...); };
    empty(d.vertexPositions, d.vertexVelocities, d.vertexTexcoords, d.vertexColors, d.viewProjIndices, d.worldIndices,
          d.fogIndices, d.lightIndices, d.lightCounts, d.lookAtIndices, d.faceIndices, d.modifyEntries,
          d.transformedPositions, d.screenPositions, d.rdpParams, d.drawMaterials, d.renderIndices, d.viewTransforms,
          d.projTransforms, d.viewProjTransforms, d.viewTransformsInterpolated, d.projTransformsInterpolated,
          d.viewProjTransformsAdjusted, d.prevViewTransformsInterpolated, d.prevProjTransformsInterpolated,
          d.prevViewProjTransformsAdjusted, d.worldTransforms, d.prevWorldTransforms, d.invTWorldTransforms,
          d.worldTransformsInterpolated, d.rdpTiles, d.rdpTilesInterpolated, d.gpuTiles, d.tileReferences,
          d.viewports, d.viewportOrigins, d.fogs, d.lights, d.lookAts, d.loadOperations, d.rdpTrianglePositions,
          d.rdpTriangleTexcoords, d.rdpTriangleColors, d.transformGroups, d.worldTransformGroups,
          d.viewProjTransformGroups, d.worldSegmentedAddresses, d.worldPhysicalAddresses, d.worldFirstVertices,
          d.shaderDescriptions);

    // Entry 0 of the view-projections and of the world transforms is a default
    // one; both point at the default transform group.
    d.viewTransforms.push_back(float4x4::identity());
    d.projTransforms.push_back(float4x4::identity());
    d.viewProjTransforms.push_back(float4x4::identity());
    d.viewports.push_back({{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    d.viewportOrigins.push_back(0);
    d.viewProjTransformGroups.push_back(0);
    // The five world arrays each get one entry, so that index 0 refers to the same default
    // transform in all of them.
    d.worldTransforms.push_back(float4x4::identity());
    d.worldTransformGroups.push_back(0);
    d.worldSegmentedAddresses.push_back(0);
    d.worldPhysicalAddresses.push_back(0);
    d.worldFirstVertices.push_back(0);
    // The zeros pushed into the two group index arrays refer to this entry.
    d.transformGroups.push_back(MatrixGroup());
}

uint64_t Workload::drawDataCount(uint32_t range) const { return rangeArray(drawData, range).count; }

// Moves only the ends. If 300 elements were committed and the array has grown to 420, the range
// becomes [300, 420) and the next upload covers 120 elements.
void Workload::updateDrawDataRanges() {
    for (uint32_t i = 0; i < DrawRangeCount; i++) {
        drawDataRanges[i].end = drawDataCount(i);
    }
}

// Uses the ranges as they were last recorded, so elements appended after updateDrawDataRanges are
// not included. The requests point straight into the draw data, so the arrays must not change
// until the uploader is done with them.
void Workload::uploadDrawData(RenderWorker* worker, BufferUploader* uploader) {
    const bool raytracing = worker->device->getCapabilities().raytracing;
    const std::vector<DrawDataUpload>& table = drawDataUploadTable();
    uploads.resize(table.size());
    for (size_t i = 0; i < table.size(); i++) {
        const DrawDataUpload& entry = table[i];
        BufferUpload& upload = uploads[i];
        // The start of the whole array, not of the new part; begin and end select the elements
        // within it.
        upload.data = rangeArray(drawData, entry.range).data;
        upload.begin = drawDataRanges[entry.range].begin;
        upload.end = drawDataRanges[entry.range].end;
        upload.stride = entry.stride;
        // Assigned afresh on each call, since the request objects are reused and would otherwise
        // keep the flag added below.
        upload.bufferFlags = entry.flags;
        if (entry.accelerationStructureInput && raytracing) {
            upload.bufferFlags |= ACCELERATION_STRUCTURE_INPUT;
        }
        upload.formattedViewFormats = entry.formats;
        upload.target = &drawBuffers[entry.pair];
    }
    uploader->submit(worker, uploads);
}

// Grows output buffers that are too small for the recorded counts, so it belongs after the frame's
// vertices and outputIndexCount are known. A replaced buffer is destroyed without copying its
// contents, so the GPU must no longer be using it. With a count of zero and no buffer yet, none is
// created.
void Workload::updateOutputBuffers(RenderDevice* device) {
    const uint64_t vertexCount = drawData.worldIndices.size();
    const bool raytracing = device->getCapabilities().raytracing;
    for (uint32_t i = 0; i < OutputBufferCount; i++) {
        const OutputLayout& layout = OutputLayouts[i];
        const uint64_t elements = i == IndexOutput ? outputIndexCount : vertexCount;
        const uint64_t needed = layout.bytesPerElement * elements;
        OutputBuffer& output = outputBuffers[i];
        if (output.capacity >= needed) {
            continue;
        }
        // Half again over the need, rounded up to 256 bytes; never shrinks.
        output.capacity = (needed + needed / 2 + 255) & ~uint64_t(255);
        RenderBufferFlags flags = layout.flags;
        if (i == WorldPositionOutput && raytracing) {
            // The world positions can then serve as the vertex input of ray-tracing acceleration
            // structures.
            flags |= ACCELERATION_STRUCTURE_INPUT;
        }
        output.buffer = device->createBuffer({output.capacity, RenderHeapType::DEFAULT, flags, false});
        output.used = 0;
    }
}

// Call after the upload. Committing first would leave every range empty and nothing would be sent.
void Workload::commitDrawDataRanges() {
    for (DrawRange& range : drawDataRanges) {
        range.begin = range.end;
    }
}

// Rewinds the byte counts of the three process pass streams, so the pass can write them again from
// the start. Buffers and capacities stay.
void Workload::resetProcessOutputs() {
    for (uint32_t i = 0; i < 3; i++) {
        outputBuffers[i].used = 0;
    }
}

void Workload::resetWorldOutputs() {
    for (uint32_t i = 3; i < 6; i++) {
        outputBuffers[i].used = 0;
    }
}

// The pair is reset and given its images whether it is new or reused. Reusing an empty last pair
// means that changing images several times without drawing leaves one pair, not several.
bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    uint32_t index;
    bool appended;
    if (fbPairCount > 0 && fbPairs[fbPairCount - 1].isEmpty()) {
        index = fbPairCount - 1;
        appended = false;
    } else {
        index = fbPairCount;
        fbPairCount += 1;
        if (fbPairs.capacity() < fbPairCount) {
            // Doubling keeps reallocations rare: a third pair with room for two reserves six.
            // Growth moves the pairs, so references to them do not survive this call.
            fbPairs.reserve(2 * size_t(fbPairCount));
        }
        // The vector can be longer than the count after a larger frame. Those pairs are reused
        // together with the storage they own.
        if (fbPairs.size() < fbPairCount) {
            fbPairs.resize(fbPairCount);
        }
        appended = true;
    }
    FramebufferPair& pair = fbPairs[index];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return appended;
}

// Returns 0 both for the first pair and when no pair is in use. Index 0 is still valid after
// reset, which keeps one pair allocated, but only fbPairCount tells the two cases apart.
uint32_t Workload::currentFramebufferPairIndex() const { return fbPairCount == 0 ? 0 : fbPairCount - 1; }

}  // namespace Vidra
