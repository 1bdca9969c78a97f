// The GPU vertex passes: ranges taken from the outputs' fill offsets, the
// buffers bound, and the dispatches with their barriers.

#include <gtest/gtest.h>

#include "framebuffer_fixture.hpp"
#include "framebuffers/rsp_processor.hpp"

namespace framebuffer_test {
namespace {

using test_support::RecordedDescriptor;
using test_support::RecordingDescriptorSet;

// Runs the vertex passes on a recording device and checks which vertices they take, what they bind
// and what they dispatch. Each pass works in two steps: update reads the outputs' fill offsets,
// works out the range, moves the offsets on and sets up the descriptors, and recordCommandList
// then logs the barriers and dispatches for that range. The workload ties the tests together,
// because its used offsets carry over from one update to the next and decide where the next range
// starts. The buffers hold no vertex data, since only handles, sizes and counts are compared.
class RSPProcessorTest : public FramebufferFixture {
protected:
    void SetUp() override {
        FramebufferFixture::SetUp();
        // One row per draw buffer stream. Stream 3 has two views because its bytes are read both
        // as unsigned colours and as signed normals; stream 10 has none, and the rows must keep
        // their positions.
        const std::vector<RenderFormat> streamFormats[12] = {
            {RenderFormat::R16_SINT}, {RenderFormat::R16_SINT}, {RenderFormat::R32_FLOAT},
            {RenderFormat::R8_UINT, RenderFormat::R8_SINT}, {RenderFormat::R16_UINT}, {RenderFormat::R16_UINT},
            {RenderFormat::R16_UINT}, {RenderFormat::R16_UINT}, {RenderFormat::R8_UINT}, {RenderFormat::R16_UINT},
            {}, {RenderFormat::R32_UINT}};
        for (uint32_t i = 0; i < Workload::DrawBufferCount; i++) {
            BufferPair& pair = workload.drawBuffers[i];
            pair.gpuBuffer = device.createBuffer({256, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
            // Keeps the index inside the twelve-row table; the buffers after it are bound as
            // structured buffers and need no view.
            if (i < 12) {
                for (RenderFormat format : streamFormats[i]) {
                    pair.formattedViews.push_back(pair.gpuBuffer->createBufferFormattedView(format));
                }
            }
        }
        for (Workload::OutputBuffer& output : workload.outputBuffers) {
            output.buffer = device.createBuffer({4096, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
        }
        // Creating the buffers logs calls too; clearing last gives each test an empty log.
        log.clear();
    }

    // The parameters point into the workload instead of holding copies, so changes a test makes
    // between calls are seen. The two weights differ, so swapping them would show, and both are
    // exact in binary, so they can be compared with plain equality.
    VertexPassParams params() {
        VertexPassParams p;
        p.drawData = &workload.drawData;
        p.drawBuffers = workload.drawBuffers;
        p.outputs = workload.outputBuffers;
        p.prevFrameWeight = 0.25f;
        p.curFrameWeight = 0.75f;
        return p;
    }
    // The cast holds because the sets are created by the recording device. A missing index throws
    // instead of returning an empty descriptor.
    static const RecordedDescriptor& descriptor(const RenderDescriptorSetBase& set, uint32_t index) {
        return static_cast<const RecordingDescriptorSet*>(set.get())->descriptors.at(index);
    }
    std::string out(uint32_t output) const { return pointer(workload.outputBuffers[output].buffer.get()); }

    Workload workload;
};

// The start is the fill offset divided by the element size, 160 / 16 = 10, and the count is what
// remains of the 25 vertices, 15. Afterwards the offsets stand at 25 * 16 = 400 and 25 * 8 = 200
// bytes.
TEST_F(RSPProcessorTest, VerticesPastTheFillOffsetsAreTakenAndTheOffsetsAdvance) {
    workload.drawData.worldIndices.resize(25);
    workload.outputBuffers[OutputScreenPositions].used = 160;
    // Texcoords take 8 bytes per vertex against 16 for the other two, so 80 bytes is the same ten
    // vertices; the three offsets have to agree, as they share one start.
    workload.outputBuffers[OutputScreenTexcoords].used = 80;
    workload.outputBuffers[OutputScreenColors].used = 160;
    RSPProcessor processor(&device);
    processor.update(params());
    EXPECT_EQ(processor.processConstants.vertexStart, 10u);
    EXPECT_EQ(processor.processConstants.vertexCount, 15u);
    EXPECT_EQ(processor.processConstants.prevFrameWeight, 0.25f);
    EXPECT_EQ(processor.processConstants.curFrameWeight, 0.75f);
    EXPECT_EQ(workload.outputBuffers[OutputScreenPositions].used, 400u);
    EXPECT_EQ(workload.outputBuffers[OutputScreenTexcoords].used, 200u);
    EXPECT_EQ(workload.outputBuffers[OutputScreenColors].used, 400u);
    // The screen pass leaves the world outputs alone, so the world pass below still starts at
    // vertex 0 and takes all 25.
    EXPECT_EQ(workload.outputBuffers[OutputWorldPositions].used, 0u);

    // Offsets already past the frame's vertices take nothing rather than wrap.
    processor.update(params());
    processor.update(params());
    EXPECT_EQ(processor.processConstants.vertexCount, 0u);
    EXPECT_EQ(workload.outputBuffers[OutputScreenPositions].used, 400u);

    RSPWorldProcessor world(&device);
    world.update(params());
    EXPECT_EQ(world.worldConstants.vertexStart, 0u);
    EXPECT_EQ(world.worldConstants.vertexCount, 25u);
    for (uint32_t output : {OutputWorldPositions, OutputWorldNormals, OutputWorldVelocities}) {
        EXPECT_EQ(workload.outputBuffers[output].used, 400u) << output;
    }
}

TEST_F(RSPProcessorTest, BindingTables) {
    // Any vertices will do here; the bindings do not depend on how many there are.
    workload.drawData.worldIndices.resize(4);
    RSPProcessor processor(&device);
    RSPWorldProcessor world(&device);
    processor.update(params());
    world.update(params());
    const BufferPair* b = workload.drawBuffers;
    const Workload::OutputBuffer* o = workload.outputBuffers;
    // One expected descriptor. Exactly one of the formatted view and the structured stride is
    // meaningful, and a null view selects the stride check in the loop below.
    struct Binding {
        const RenderDescriptorSetBase* set;
        uint32_t index;
        const char* name;
        const RenderBuffer* buffer;
        const RenderBufferFormattedView* formatted;  // null: structured
        uint32_t stride;
    };
    const RSPProcessDescriptorSet& p = *processor.processSet;
    const RSPModifyDescriptorSet& m = *processor.modifySet;
    const RSPWorldDescriptorSet& w = *world.worldSet;
    // The second argument picks among a stream's views, which matters only for stream 3: 0 gives
    // the colours and 1 the normals.
    auto view = [&](uint32_t stream, size_t i) { return b[stream].formattedViews[i].get(); };
    auto gpu = [&](uint32_t stream) { return b[stream].gpuBuffer.get(); };
    // The process and modify sets both bind output 0, so the modify pass changes the positions
    // that the process pass has just written. Outputs 0 to 2 belong to the screen pass and 3 to 5
    // to the world pass.
    const Binding bindings[] = {
        {&p, p.srcPos, "srcPos", gpu(0), view(0, 0), 0},
        {&p, p.srcVel, "srcVel", gpu(1), view(1, 0), 0},
        {&p, p.srcTc, "srcTc", gpu(2), view(2, 0), 0},
        {&p, p.srcCol, "srcCol", gpu(3), view(3, 0), 0},
        {&p, p.srcNorm, "srcNorm", gpu(3), view(3, 1), 0},
        {&p, p.srcViewProjIndices, "srcViewProjIndices", gpu(4), view(4, 0), 0},
        {&p, p.srcWorldIndices, "srcWorldIndices", gpu(5), view(5, 0), 0},
        {&p, p.srcFogIndices, "srcFogIndices", gpu(6), view(6, 0), 0},
        {&p, p.srcLightIndices, "srcLightIndices", gpu(7), view(7, 0), 0},
        {&p, p.srcLightCounts, "srcLightCounts", gpu(8), view(8, 0), 0},
        {&p, p.srcLookAtIndices, "srcLookAtIndices", gpu(9), view(9, 0), 0},
        {&p, p.rspViewportVector, "rspViewportVector", gpu(Workload::BufferViewports), nullptr, 24},
        {&p, p.rspFogVector, "rspFogVector", gpu(Workload::BufferFogs), nullptr, 8},
        {&p, p.rspLightVector, "rspLightVector", gpu(Workload::BufferLights), nullptr, 48},
        {&p, p.rspLookAtVector, "rspLookAtVector", gpu(Workload::BufferLookAts), nullptr, 24},
        {&p, p.viewProjTransforms, "viewProjTransforms", gpu(Workload::BufferViewProjTransforms), nullptr, 64},
        {&p, p.worldTransforms, "worldTransforms", gpu(Workload::BufferWorldTransforms), nullptr, 64},
        {&p, p.dstPos, "dstPos", o[0].buffer.get(), nullptr, 16},
        {&p, p.dstTc, "dstTc", o[1].buffer.get(), nullptr, 8},
        {&p, p.dstCol, "dstCol", o[2].buffer.get(), nullptr, 16},
        {&m, m.srcModifyPos, "srcModifyPos", gpu(11), view(11, 0), 0},
        {&m, m.screenPos, "screenPos", o[0].buffer.get(), nullptr, 16},
        {&w, w.srcPos, "world srcPos", gpu(0), view(0, 0), 0},
        {&w, w.srcVel, "world srcVel", gpu(1), view(1, 0), 0},
        {&w, w.srcNorm, "world srcNorm", gpu(3), view(3, 1), 0},
        {&w, w.srcIndices, "world srcIndices", gpu(5), view(5, 0), 0},
        {&w, w.worldMats, "worldMats", gpu(Workload::BufferWorldTransforms), nullptr, 64},
        {&w, w.invTWorldMats, "invTWorldMats", gpu(Workload::BufferInvTWorldTransforms), nullptr, 64},
        {&w, w.prevWorldMats, "prevWorldMats", gpu(Workload::BufferPrevWorldTransforms), nullptr, 64},
        {&w, w.dstPos, "world dstPos", o[3].buffer.get(), nullptr, 16},
        {&w, w.dstNorm, "world dstNorm", o[4].buffer.get(), nullptr, 16},
        {&w, w.dstVel, "world dstVel", o[5].buffer.get(), nullptr, 16},
    };
    for (const Binding& binding : bindings) {
        const RecordedDescriptor& d = descriptor(*binding.set, binding.index);
        EXPECT_EQ(d.resource, binding.buffer) << binding.name;
        EXPECT_EQ(d.bufferSize, 0u) << binding.name;
        EXPECT_EQ(d.formattedView, binding.formatted) << binding.name;
        // A descriptor with a formatted view must not carry a structured one as well, and the
        // other way round.
        EXPECT_EQ(d.hasStructuredView, binding.formatted == nullptr) << binding.name;
        if (binding.formatted == nullptr) {
            EXPECT_EQ(d.structuredView.structureByteStride, binding.stride) << binding.name;
            EXPECT_EQ(d.structuredView.firstElement, 0u) << binding.name;
        }
    }
}

// Group counts are rounded up, so 64 vertices need one group and 65 need two. A modify entry is
// two words: 2 * 130 words are 130 entries and take three groups. A pass with no work records
// nothing at all, not even its barriers.
TEST_F(RSPProcessorTest, DispatchesGroupsOf64WithBarriersAndNothingForAnEmptyPass) {
    const struct {
        size_t vertices;
        size_t modifyWords;
        // Left empty where only the dispatches are of interest; the full order of calls is checked
        // when it is given or when nothing should be recorded.
        std::vector<std::string> ops;
        std::vector<std::string> dispatches;
    } cases[] = {
        {0, 0, {}, {}},
        {1, 0,
         {"barriers", "setPipeline", "setComputePipelineLayout", "setComputePushConstants", "setComputeDescriptorSet",
          "dispatch", "barriers"},
         {"1 1 1"}},
        {64, 0, {}, {"1 1 1"}},
        {65, 0, {}, {"2 1 1"}},
        {0, 2 * 130,
         {"barriers", "setPipeline", "setComputePipelineLayout", "setComputePushConstants", "setComputeDescriptorSet",
          "dispatch", "barriers"},
         {"3 1 1"}},
        {65, 2, {}, {"2 1 1", "1 1 1"}},
    };
    for (const auto& c : cases) {
        workload.drawData.worldIndices.assign(c.vertices, 0);
        workload.drawData.modifyEntries.assign(c.modifyWords, 0);
        for (Workload::OutputBuffer& output : workload.outputBuffers) {
            // Every case must start at vertex 0; offsets left by the previous case would shorten
            // or empty its range.
            output.used = 0;
        }
        RSPProcessor processor(&device);
        processor.update(params());
        // Drops whatever creating the processor and update logged, so only the recording itself is
        // compared.
        log.clear();
        listOf().pushConstants.clear();
        processor.recordCommandList(&worker, &library, workload.outputBuffers);
        if (!c.ops.empty() || c.dispatches.empty()) {
            EXPECT_EQ(log.ops(), c.ops) << c.vertices << " " << c.modifyWords;
        }
        EXPECT_EQ(args("dispatch"), c.dispatches) << c.vertices << " " << c.modifyWords;
    }

    // Both passes: barriers around each, the screen outputs left readable by graphics.
    std::vector<std::string> barriers = args("barriers");
    // The log still holds the last case, with 65 vertices and one modify entry, so there are two
    // barriers for each of two passes.
    ASSERT_EQ(barriers.size(), 4u);
    EXPECT_EQ(barriers[0], "2 buffers " + out(0) + ":2 " + out(1) + ":2 " + out(2) + ":2 textures");
    EXPECT_EQ(barriers[1], "1 buffers " + out(0) + ":1 " + out(1) + ":1 " + out(2) + ":1 textures");
    // The modify pass touches only the positions, so it takes just that buffer back and leaves the
    // other two as the first pass left them.
    EXPECT_EQ(barriers[2], "2 buffers " + out(0) + ":2 textures");
    EXPECT_EQ(barriers[3], "1 buffers " + out(0) + ":1 textures");
    EXPECT_EQ(args("setPipeline"),
              (std::vector<std::string>{pointer(library.rspProcess.pipeline.get()),
                                        pointer(library.rspModify.pipeline.get())}));
    ASSERT_EQ(listOf().pushConstants.size(), 2u);
    // Start, count and the two weights; the modify pass pushes only its entry count, 2 / 2 = 1.
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 65, floatBits(0.25f), floatBits(0.75f)}));
    EXPECT_EQ(pushedWords(1), (std::vector<uint32_t>{1}));
}

// Recording before the first update logs nothing, as the vertex count is still zero, so update has
// to come first.
TEST_F(RSPProcessorTest, WorldPassEndsInComputeReadState) {
    workload.drawData.worldIndices.assign(65, 0);
    RSPWorldProcessor world(&device);
    log.clear();
    world.recordCommandList(&worker, &library, workload.outputBuffers);
    EXPECT_TRUE(log.ops().empty());
    world.update(params());
    log.clear();
    world.recordCommandList(&worker, &library, workload.outputBuffers);
    EXPECT_EQ(args("dispatch"), (std::vector<std::string>{"2 1 1"}));
    EXPECT_EQ(args("setPipeline"), (std::vector<std::string>{pointer(library.rspWorld.pipeline.get())}));
    // Both barriers carry the same leading 2, while the screen passes close with a 1: the world
    // outputs stay with compute and are not handed to graphics.
    EXPECT_EQ(args("barriers"),
              (std::vector<std::string>{"2 buffers " + out(3) + ":2 " + out(4) + ":2 " + out(5) + ":2 textures",
                                        "2 buffers " + out(3) + ":1 " + out(4) + ":1 " + out(5) + ":1 textures"}));
    ASSERT_EQ(listOf().pushConstants.size(), 1u);
    // The same four words as in the screen pass: start, count, previous and current frame weight.
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 65, floatBits(0.25f), floatBits(0.75f)}));
}

}  // namespace
}  // namespace framebuffer_test
