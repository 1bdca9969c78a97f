// The GPU vertex passes of a workload.

#include "framebuffers/rsp_processor.hpp"

#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

// GPU copies of the per-vertex streams, in the workload's upload order.
enum VertexStream : uint32_t {
    StreamPositions = 0,
    StreamVelocities = 1,
    StreamTexcoords = 2,
    StreamColors = 3,  // first view unsigned colour bytes, second view signed normal bytes
    StreamViewProjIndices = 4,
    StreamWorldIndices = 5,
    StreamFogIndices = 6,
    StreamLightIndices = 7,
    StreamLightCounts = 8,
    StreamLookAtIndices = 9,
    // These values index the draw buffers directly, so they must follow the upload order. The step
    // from 9 to 11 is deliberate in that sense: index 10 isn't bound by the passes here.
    StreamModifyEntries = 11,
};

// Element sizes used to advance the outputs' fill marks. They have to equal the strides with which
// the same buffers are bound in the update methods.
constexpr uint64_t ScreenPositionBytes = 16;
constexpr uint64_t ScreenTexcoordBytes = 8;
constexpr uint64_t ScreenColorBytes = 16;
constexpr uint64_t WorldVectorBytes = 16;
// Each modify command takes two entries of the list, so six entries make three commands.
constexpr uint64_t ModifyCommandWords = 2;

// The stream's view by position; without one the binding is made without a view.
void bindFormatted(RenderDescriptorSet* set, uint32_t index, const BufferPair& stream, size_t view) {
    const RenderBufferFormattedView* formatted =
        view < stream.formattedViews.size() ? stream.formattedViews[view].get() : nullptr;
    set->setBuffer(index, stream.gpuBuffer.get(), 0, nullptr, formatted);
}

void bindStructured(RenderDescriptorSet* set, uint32_t index, const RenderBuffer* buffer, uint32_t stride) {
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, buffer, 0, &view);
}

uint32_t groupCount(uint32_t count) {
    // Rounds up so that a partly filled last group is still dispatched.
    return (count + RSPProcessor::GroupSize - 1) / RSPProcessor::GroupSize;
}

void outputBarriers(RenderCommandList* list, RenderBarrierStages stages, RenderBufferAccessBits access,
                    const Workload::OutputBuffer* outputs, std::initializer_list<uint32_t> which) {
    // Room for three outputs, the most that a pass here writes. A longer list passed in would need
    // a larger array.
    RenderBufferBarrier barriers[3];
    uint32_t count = 0;
    for (uint32_t output : which) {
        barriers[count++] = RenderBufferBarrier(outputs[output].buffer.get(), access);
    }
    list->barriers(stages, barriers, count, nullptr, 0);
}

// The vertices of the frame not yet handed to a pass writing `output`.
RSPProcessCB vertexRange(const VertexPassParams& params, uint32_t output) {
    RSPProcessCB constants;
    const uint64_t vertices = params.drawData->worldIndices.size();
    // The fill mark in bytes gives the first new vertex. The division by 16 suits both callers, as
    // screen and world positions each take 16 bytes. With 100 vertices and 960 bytes used, the
    // start is 60 and the count 40.
    const uint64_t start = params.outputs[output].used / ScreenPositionBytes;
    constants.vertexStart = uint32_t(start);
    // The comparison comes before the subtraction because the values are unsigned: a start beyond
    // the end would wrap to a huge count.
    constants.vertexCount = start < vertices ? uint32_t(vertices - start) : 0;
    constants.prevFrameWeight = params.prevFrameWeight;
    constants.curFrameWeight = params.curFrameWeight;
    return constants;
}

}  // namespace

RSPProcessor::RSPProcessor(RenderDevice* device) {
    processSet = std::make_unique<RSPProcessDescriptorSet>(device);
    modifySet = std::make_unique<RSPModifyDescriptorSet>(device);
}

RSPProcessor::~RSPProcessor() {
    modifySet.reset();
    processSet.reset();
}

// Prepares the passes that recordCommandList later records: it picks the vertex range, advances
// the outputs and binds all buffers. It has to run first, and a second call without new vertices
// leaves a count of zero, so the process pass is then skipped.
void RSPProcessor::update(const VertexPassParams& params) {
    // Taken before the fill marks move. Computed after them, the range would start past the new
    // vertices and come out empty.
    processConstants = vertexRange(params, OutputScreenPositions);
    Workload::OutputBuffer* outputs = params.outputs;
    // All three outputs advance by the same vertex count, which keeps one vertex index valid
    // across positions, texture coordinates and colours.
    outputs[OutputScreenPositions].used += processConstants.vertexCount * ScreenPositionBytes;
    outputs[OutputScreenTexcoords].used += processConstants.vertexCount * ScreenTexcoordBytes;
    outputs[OutputScreenColors].used += processConstants.vertexCount * ScreenColorBytes;

    const BufferPair* streams = params.drawBuffers;
    RSPProcessDescriptorSet& p = *processSet;
    RenderDescriptorSet* set = p.get();
    if (set != nullptr) {
        bindFormatted(set, p.srcPos, streams[StreamPositions], 0);
        bindFormatted(set, p.srcVel, streams[StreamVelocities], 0);
        bindFormatted(set, p.srcTc, streams[StreamTexcoords], 0);
        bindFormatted(set, p.srcCol, streams[StreamColors], 0);
        // The colour stream is bound twice, through its unsigned view as colours and through its
        // signed view as normals, so the same bytes serve both inputs.
        bindFormatted(set, p.srcNorm, streams[StreamColors], 1);
        bindFormatted(set, p.srcViewProjIndices, streams[StreamViewProjIndices], 0);
        bindFormatted(set, p.srcWorldIndices, streams[StreamWorldIndices], 0);
        bindFormatted(set, p.srcFogIndices, streams[StreamFogIndices], 0);
        bindFormatted(set, p.srcLightIndices, streams[StreamLightIndices], 0);
        bindFormatted(set, p.srcLightCounts, streams[StreamLightCounts], 0);
        bindFormatted(set, p.srcLookAtIndices, streams[StreamLookAtIndices], 0);
        bindStructured(set, p.rspViewportVector, streams[Workload::BufferViewports].gpuBuffer.get(), 24);
        bindStructured(set, p.rspFogVector, streams[Workload::BufferFogs].gpuBuffer.get(), 8);
        bindStructured(set, p.rspLightVector, streams[Workload::BufferLights].gpuBuffer.get(), 48);
        bindStructured(set, p.rspLookAtVector, streams[Workload::BufferLookAts].gpuBuffer.get(), 24);
        bindStructured(set, p.viewProjTransforms, streams[Workload::BufferViewProjTransforms].gpuBuffer.get(), 64);
        bindStructured(set, p.worldTransforms, streams[Workload::BufferWorldTransforms].gpuBuffer.get(), 64);
        bindStructured(set, p.dstPos, outputs[OutputScreenPositions].buffer.get(), 16);
        bindStructured(set, p.dstTc, outputs[OutputScreenTexcoords].buffer.get(), 8);
        bindStructured(set, p.dstCol, outputs[OutputScreenColors].buffer.get(), 16);
    }

    // Counts the commands of the entire list, unlike the vertex range, which covers only what is
    // new.
    modifyCount = uint32_t(params.drawData->modifyEntries.size() / ModifyCommandWords);
    RSPModifyDescriptorSet& m = *modifySet;
    if (m.get() != nullptr) {
        bindFormatted(m.get(), m.srcModifyPos, streams[StreamModifyEntries], 0);
        // The modify pass writes into the same screen positions that the process pass fills.
        bindStructured(m.get(), m.screenPos, outputs[OutputScreenPositions].buffer.get(), 16);
    }
}

// Records up to two compute passes from the state that update left behind. The outputs must be the
// ones given to update, since the descriptor sets already point at their buffers and the barriers
// here have to cover those same buffers.
void RSPProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* library,
                                     const Workload::OutputBuffer* outputs) const {
    RenderCommandList* list = worker->commandList.get();
    // The process pass comes first because the modify pass changes positions that it has written;
    // in the other order the changes would be overwritten. Each pass has its own test, so
    // modifications still run when there are no new vertices.
    if (processConstants.vertexCount != 0) {
        const std::initializer_list<uint32_t> written = {OutputScreenPositions, OutputScreenTexcoords,
                                                         OutputScreenColors};
        outputBarriers(list, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, outputs, written);
        list->setPipeline(library->rspProcess.pipeline.get());
        list->setComputePipelineLayout(library->rspProcess.pipelineLayout.get());
        list->setComputePushConstants(0, &processConstants);
        list->setComputeDescriptorSet(processSet->get(), 0);
        list->dispatch(groupCount(processConstants.vertexCount), 1, 1);
        // Ends the write before the graphics stage reads the vertices.
        outputBarriers(list, RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, outputs, written);
    }
    if (modifyCount != 0) {
        // Positions were just made readable for graphics, so they go back to compute writes. This
        // barrier also makes the second pass wait for the first pass's results.
        outputBarriers(list, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, outputs, {OutputScreenPositions});
        list->setPipeline(library->rspModify.pipeline.get());
        list->setComputePipelineLayout(library->rspModify.pipelineLayout.get());
        list->setComputePushConstants(0, &modifyCount);
        list->setComputeDescriptorSet(modifySet->get(), 0);
        list->dispatch(groupCount(modifyCount), 1, 1);
        outputBarriers(list, RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, outputs, {OutputScreenPositions});
    }
}

RSPWorldProcessor::RSPWorldProcessor(RenderDevice* device) {
    worldSet = std::make_unique<RSPWorldDescriptorSet>(device);
}

RSPWorldProcessor::~RSPWorldProcessor() = default;

void RSPWorldProcessor::update(const VertexPassParams& params) {
    // The range is measured against the world positions, not the screen positions, so this
    // processor keeps its own progress and doesn't depend on whether RSPProcessor has already run.
    worldConstants = vertexRange(params, OutputWorldPositions);
    Workload::OutputBuffer* outputs = params.outputs;
    outputs[OutputWorldPositions].used += worldConstants.vertexCount * WorldVectorBytes;
    outputs[OutputWorldNormals].used += worldConstants.vertexCount * WorldVectorBytes;
    outputs[OutputWorldVelocities].used += worldConstants.vertexCount * WorldVectorBytes;

    const BufferPair* streams = params.drawBuffers;
    RSPWorldDescriptorSet& w = *worldSet;
    RenderDescriptorSet* set = w.get();
    // The fill marks have already moved at this point, so a missing set skips only the bindings.
    if (set == nullptr) {
        return;
    }
    bindFormatted(set, w.srcPos, streams[StreamPositions], 0);
    bindFormatted(set, w.srcVel, streams[StreamVelocities], 0);
    // Normals come from the second, signed view of the colour stream, as in RSPProcessor.
    bindFormatted(set, w.srcNorm, streams[StreamColors], 1);
    bindFormatted(set, w.srcIndices, streams[StreamWorldIndices], 0);
    bindStructured(set, w.worldMats, streams[Workload::BufferWorldTransforms].gpuBuffer.get(), 64);
    bindStructured(set, w.invTWorldMats, streams[Workload::BufferInvTWorldTransforms].gpuBuffer.get(), 64);
    bindStructured(set, w.prevWorldMats, streams[Workload::BufferPrevWorldTransforms].gpuBuffer.get(), 64);
    bindStructured(set, w.dstPos, outputs[OutputWorldPositions].buffer.get(), 16);
    bindStructured(set, w.dstNorm, outputs[OutputWorldNormals].buffer.get(), 16);
    bindStructured(set, w.dstVel, outputs[OutputWorldVelocities].buffer.get(), 16);
}

void RSPWorldProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* library,
                                          const Workload::OutputBuffer* outputs) const {
    // With no new vertices there is nothing to write, so neither barriers nor a dispatch are
    // recorded.
    if (worldConstants.vertexCount == 0) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    const std::initializer_list<uint32_t> written = {OutputWorldPositions, OutputWorldNormals, OutputWorldVelocities};
    outputBarriers(list, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, outputs, written);
    list->setPipeline(library->rspWorld.pipeline.get());
    list->setComputePipelineLayout(library->rspWorld.pipelineLayout.get());
    list->setComputePushConstants(0, &worldConstants);
    list->setComputeDescriptorSet(worldSet->get(), 0);
    list->dispatch(groupCount(worldConstants.vertexCount), 1, 1);
    // The results are handed to the compute stage, where the screen outputs of RSPProcessor go to
    // graphics. A graphics pass that reads these buffers would need a barrier of its own.
    outputBarriers(list, RenderBarrierStage::COMPUTE, RenderBufferAccess::READ, outputs, written);
}

}  // namespace Vidra
