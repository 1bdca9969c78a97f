// The workload record: reset rules, draw ranges, the upload table, output
// buffers, and its framebuffer pairs.

#include <gtest/gtest.h>

#include <cstring>

#include "app/frame/shared_resources.hpp"
#include "app/frame/workload.hpp"
#include "support/recording_render_device.hpp"

namespace {

using namespace Vidra;
using test_support::RecordingBuffer;
using test_support::RecordingBufferFormattedView;
using test_support::RecordingRenderDevice;
using test_support::RenderCallLog;

// Sizes of the 50 arrays, in declaration order.
std::vector<size_t> arraySizes(const DrawData& d) {
    // The position in this list is the only label a size has, so the order must stay as it is: the
    // reset test picks arrays by number, for example 17 for viewTransforms, 26 for worldTransforms
    // and 43 for transformGroups. A new array placed in the middle would shift the numbers after
    // it.
    return {d.vertexPositions.size(), d.vertexVelocities.size(), d.vertexTexcoords.size(), d.vertexColors.size(),
            d.viewProjIndices.size(), d.worldIndices.size(), d.fogIndices.size(), d.lightIndices.size(),
            d.lightCounts.size(), d.lookAtIndices.size(), d.faceIndices.size(), d.modifyEntries.size(),
            d.transformedPositions.size(), d.screenPositions.size(), d.rdpParams.size(), d.drawMaterials.size(),
            d.renderIndices.size(), d.viewTransforms.size(), d.projTransforms.size(), d.viewProjTransforms.size(),
            d.viewTransformsInterpolated.size(), d.projTransformsInterpolated.size(),
            d.viewProjTransformsAdjusted.size(), d.prevViewTransformsInterpolated.size(),
            d.prevProjTransformsInterpolated.size(), d.prevViewProjTransformsAdjusted.size(),
            d.worldTransforms.size(), d.prevWorldTransforms.size(), d.invTWorldTransforms.size(),
            d.worldTransformsInterpolated.size(), d.rdpTiles.size(), d.rdpTilesInterpolated.size(),
            d.gpuTiles.size(), d.tileReferences.size(), d.viewports.size(), d.viewportOrigins.size(), d.fogs.size(),
            d.lights.size(), d.lookAts.size(), d.loadOperations.size(), d.rdpTrianglePositions.size(),
            d.rdpTriangleTexcoords.size(), d.rdpTriangleColors.size(), d.transformGroups.size(),
            d.worldTransformGroups.size(), d.viewProjTransformGroups.size(), d.worldSegmentedAddresses.size(),
            d.worldPhysicalAddresses.size(), d.worldFirstVertices.size(), d.shaderDescriptions.size()};
}

// Appends whole vertices, keeping the per-vertex arrays in step: three position and three velocity
// components, two texture coordinates, four colour bytes and one entry in each index array. The
// arrays count components, not vertices, so 3 vertices give 9 position elements. The indices are
// 0, which after a reset names the single default transform.
void addVertices(Workload& w, size_t count) {
    DrawData& d = w.drawData;
    for (size_t v = 0; v < count; v++) {
        for (int k = 0; k < 3; k++) {
            // The three components of vertex v are all v, narrowed to 16 bits, so vertex 2 sits at
            // (2, 2, 2).
            d.vertexPositions.push_back(int16_t(v));
            d.vertexVelocities.push_back(0);
        }
        d.vertexTexcoords.insert(d.vertexTexcoords.end(), {0.5f, 0.25f});
        d.vertexColors.insert(d.vertexColors.end(), {1, 2, 3, 4});
        d.viewProjIndices.push_back(0);
        d.worldIndices.push_back(0);
        d.fogIndices.push_back(0);
        d.lightIndices.push_back(0);
        d.lightCounts.push_back(0);
        d.lookAtIndices.push_back(0);
    }
}

// Fields are first given values that differ from their reset values, so that a field reset()
// forgets shows up, and so does one it clears although it should survive. The survivors checked
// below are presentId, paused, ungroupedTransforms and the used size of output buffer 6.
TEST(WorkloadTest, ResetLeavesOneDefaultViewProjectionWorldTransformAndGroup) {
    Workload w;
    addVertices(w, 5);
    w.drawData.shaderDescriptions.push_back({});
    w.drawData.loadOperations.push_back({});
    w.fbPairCount = 3;
    w.drawCallCount = 9;
    w.gameFrameRate = 30;
    w.workloadId = 4;
    w.presentId = 5;
    w.paused = true;
    w.outputIndexCount = 12;
    w.ditherNoiseStrength = 0.25f;
    w.debuggerMessages.push_back({});
    w.sceneLights.push_back({});
    w.addressTransforms.insert({0x100, 1});
    w.ungroupedTransforms.push_back(1);
    w.submittedFbPairCount = 2;
    w.assignedLoadOperationCount = 3;
    w.drawDataRanges[4] = {1, 2};
    w.outputBuffers[0].used = 64;
    w.outputBuffers[6].used = 32;
    w.reset();

    std::vector<size_t> expected(50, 0);
    // Twelve of the 50 arrays keep one element. 17 to 19 are the view, projection and combined
    // matrices, 34 and 35 the viewport and its origin, and 45 their group index. 26 is the world
    // matrix, with its group index at 44, its two addresses at 46 and 47 and its first vertex at
    // 48. 43 is the transform group itself. The five vertices added above must be gone.
    for (size_t index : {17, 18, 19, 34, 35, 45, 26, 44, 46, 47, 48, 43}) {
        expected[index] = 1;
    }
    EXPECT_EQ(arraySizes(w.drawData), expected);
    const DrawData& d = w.drawData;
    EXPECT_EQ(d.viewTransforms[0], float4x4::identity());
    EXPECT_EQ(d.projTransforms[0], float4x4::identity());
    EXPECT_EQ(d.viewProjTransforms[0], float4x4::identity());
    EXPECT_EQ(d.worldTransforms[0], float4x4::identity());
    EXPECT_EQ(d.viewports[0].scale, (float3{1, 1, 1}));
    EXPECT_EQ(d.viewports[0].translate, (float3{0, 0, 0}));
    EXPECT_EQ(d.viewportOrigins[0], 0);
    EXPECT_EQ(d.transformGroups[0].id, 0xFFFFFFFFu);
    // Both group indices are 0 and so point at transformGroups[0], the one group left after the
    // reset. Removing that default group would leave these indices out of range.
    EXPECT_EQ(d.worldTransformGroups[0], 0u);
    EXPECT_EQ(d.viewProjTransformGroups[0], 0u);

    EXPECT_EQ(w.rdram, nullptr);
    EXPECT_EQ(w.fbPairCount, 0u);
    // The vector holds one element while fbPairCount is 0, so its size is not the number of pairs
    // in use. Code that walks the pairs has to stop at fbPairCount.
    EXPECT_EQ(w.fbPairs.size(), 1u);
    EXPECT_GE(w.fbPairs.capacity(), 2u);
    EXPECT_EQ(w.drawCallCount, 0u);
    EXPECT_EQ(w.gameFrameRate, 0u);
    EXPECT_EQ(w.workloadId, 0u);
    // These two are not part of what reset() clears: presentId keeps the 5 and paused keeps the
    // true set above, while workloadId next to them goes back to 0.
    EXPECT_EQ(w.presentId, 5u);
    EXPECT_TRUE(w.paused);
    EXPECT_EQ(w.outputIndexCount, 0u);
    EXPECT_EQ(w.ditherNoiseStrength, 1.0f);
    EXPECT_TRUE(w.debuggerMessages.empty());
    EXPECT_TRUE(w.sceneLights.empty());
    EXPECT_TRUE(w.addressTransforms.empty());
    EXPECT_EQ(w.ungroupedTransforms.size(), 1u);
    EXPECT_EQ(w.submittedFbPairCount, 0u);
    EXPECT_EQ(w.assignedLoadOperationCount, 0u);
    EXPECT_EQ(w.drawDataRanges[4], Workload::DrawRange());
    EXPECT_EQ(w.outputBuffers[0].used, 0u);
    // Buffer 6, the one sized by outputIndexCount, keeps its used size through reset(), unlike
    // buffer 0 just above.
    EXPECT_EQ(w.outputBuffers[6].used, 32u);
    // With no pairs counted the index is 0 and not 0 - 1, which would wrap round in an unsigned
    // type. The result is therefore the same for zero pairs and for one.
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
}

TEST(WorkloadTest, BeginKeepsGuestMemoryAndTheFrameCounter) {
    Workload w;
    // The bytes are left unset because only the address is compared. The earlier frameCounter of 3
    // must give way to the 41 passed to begin().
    uint8_t memory[4];
    w.frameCounter = 3;
    w.begin(memory, 41);
    EXPECT_EQ(w.rdram, memory);
    EXPECT_EQ(w.frameCounter, 41u);
}

TEST(WorkloadTest, RangesCoverTheFrameThenMoveToItsEnd) {
    Workload w;
    w.reset();
    addVertices(w, 3);
    w.drawData.shaderDescriptions.resize(2);
    // The ranges do not follow the arrays by themselves: this call has to come after the last
    // append. Since the workload was just reset, begin is still 0 and each range spans its whole
    // array.
    w.updateDrawDataRanges();
    for (uint32_t i = 0; i < Workload::DrawRangeCount; i++) {
        EXPECT_EQ(w.drawDataRanges[i].begin, 0u) << i;
        EXPECT_EQ(w.drawDataRanges[i].end, w.drawDataCount(i)) << i;
    }
    // These fixed numbers check the counting itself, which the loop cannot do because it compares
    // against drawDataCount(). 3 vertices with 3 components give 9, the reset leaves 1 world
    // transform, and the resize gives 2 shader descriptions.
    EXPECT_EQ(w.drawDataRanges[Workload::RangeVertexPositions].end, 9u);
    EXPECT_EQ(w.drawDataRanges[Workload::RangeWorldTransforms].end, 1u);
    EXPECT_EQ(w.drawDataRanges[Workload::RangeShaderDescriptions].end, 2u);
    // Committing makes each range empty by moving begin up to end. Elements appended later would
    // then lie after begin, so a following update can cover just those.
    w.commitDrawDataRanges();
    for (uint32_t i = 0; i < Workload::DrawRangeCount; i++) {
        EXPECT_EQ(w.drawDataRanges[i].begin, w.drawDataCount(i)) << i;
        EXPECT_EQ(w.drawDataRanges[i].end, w.drawDataCount(i)) << i;
    }
}

TEST(WorkloadTest, UploadDrawDataSubmitsTheUploadTable) {
    using namespace RenderBufferFlag;
    struct Row {
        uint32_t range;
        uint32_t pair;
        uint64_t stride;
        RenderBufferFlags flags;
        std::vector<RenderFormat> formats;
    };
    // Rows stand in the order in which the uploads are submitted, and the test compares them by
    // position. Range and buffer pair share a number up to row 12 and then part: range 14 goes to
    // pair 15, range 17 to pair 16. The stride is the size of one array element, so the 16-bit
    // position components have stride 2. A row with two formats needs two views of the same
    // buffer, in that order.
    const std::vector<Row> table = {
        {0, 0, 2, FORMATTED, {RenderFormat::R16_SINT}},
        {1, 1, 2, FORMATTED, {RenderFormat::R16_SINT}},
        {2, 2, 4, VERTEX | FORMATTED, {RenderFormat::R32_FLOAT}},
        {3, 3, 1, STORAGE | FORMATTED, {RenderFormat::R8_UINT, RenderFormat::R8_SINT}},
        {4, 4, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {5, 5, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {6, 6, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {7, 7, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {8, 8, 1, STORAGE | FORMATTED, {RenderFormat::R8_UINT}},
        {9, 9, 2, STORAGE | FORMATTED, {RenderFormat::R16_UINT}},
        {10, 10, 4, INDEX | STORAGE, {}},
        {11, 11, 4, FORMATTED, {RenderFormat::R32_UINT}},
        {12, 12, 128, STORAGE, {}},
        {14, 15, 20, STORAGE, {}},
        {17, 16, 64, STORAGE, {}},
        {20, 18, 24, STORAGE, {}},
        {21, 19, 8, STORAGE, {}},
        {22, 20, 48, STORAGE, {}},
        {23, 21, 24, STORAGE, {}},
        {25, 26, 4, VERTEX, {}},
        {26, 27, 4, VERTEX, {}},
        {27, 28, 4, VERTEX, {}},
        {28, 13, 20, STORAGE, {}},
    };
    // The whole table is checked with and without raytracing, on a fresh device and workload each
    // time, so that buffers made with the flags of the first pass cannot be reused in the second.
    for (const bool raytracing : {false, true}) {
        RenderCallLog log;
        RecordingRenderDevice device(log);
        device.capabilities.raytracing = raytracing;
        RenderWorker worker(&device, "Framebuffer Graphics", RenderCommandListType::DIRECT);
        BufferUploader uploader(&device);
        // The workload is declared last and so is destroyed first, which releases its buffers
        // while the uploader, the worker and the device still exist.
        Workload w;
        w.reset();
        addVertices(w, 4);
        w.drawData.faceIndices = {0, 1, 2};
        w.drawData.shaderDescriptions = {{1, 2, 3, 4, 5}};
        // The order matters: the uploads take their begin and end from the ranges, so the ranges
        // must be updated after the arrays are filled and before uploadDrawData(). The buffers are
        // read below only after waitForIdle() has returned.
        w.updateDrawDataRanges();
        w.uploadDrawData(&worker, &uploader);
        uploader.waitForIdle();

        const std::vector<BufferUpload>& uploads = w.drawDataUploads();
        // This has to be an ASSERT, since the loop below indexes uploads with the table's row
        // numbers and would read past the end of a shorter list.
        ASSERT_EQ(uploads.size(), table.size());
        for (size_t i = 0; i < table.size(); i++) {
            const Row& row = table[i];
            const BufferUpload& u = uploads[i];
            // Raytracing changes one row only. Range 10 goes from INDEX | STORAGE to those two
            // plus ACCELERATION_STRUCTURE_INPUT, and the other rows must keep their flags as
            // listed.
            const RenderBufferFlags flags = row.flags | (raytracing && row.range == 10 ? ACCELERATION_STRUCTURE_INPUT : 0);
            EXPECT_EQ(u.target, &w.drawBuffers[row.pair]) << "row " << i;
            EXPECT_EQ(u.stride, row.stride) << "row " << i;
            EXPECT_EQ(u.bufferFlags, flags) << "row " << i;
            EXPECT_EQ(u.formattedViewFormats, row.formats) << "row " << i;
            EXPECT_EQ(u.begin, w.drawDataRanges[row.range].begin) << "row " << i;
            EXPECT_EQ(u.end, w.drawDataRanges[row.range].end) << "row " << i;
            // Every listed pair now has its buffers, sized for the whole array.
            const BufferPair& pair = w.drawBuffers[row.pair];
            ASSERT_NE(pair.gpuBuffer, nullptr) << "row " << i;
            // The cast holds because the buffers come from the RecordingRenderDevice, whose
            // buffers keep the description they were created with. This checks that the flags
            // reached the device and not just the upload record.
            EXPECT_EQ(static_cast<RecordingBuffer*>(pair.gpuBuffer.get())->desc.flags, flags);
            // The size needed is measured from element 0 to end, not from begin to end. The
            // allocation may be larger, so only the lower bound is checked.
            EXPECT_GE(pair.allocatedSize, u.end * u.stride);
            ASSERT_EQ(pair.formattedViews.size(), row.formats.size());
            for (size_t f = 0; f < row.formats.size(); f++) {
                EXPECT_EQ(static_cast<RecordingBufferFormattedView*>(pair.formattedViews[f].get())->format,
                          row.formats[f]);
            }
        }
        // Ranges without a GPU destination, and the transforms and GPU tiles that travel their own ways.
        for (uint32_t pair : {14u, 22u, 23u, 24u, 25u, 17u}) {
            EXPECT_EQ(w.drawBuffers[pair].gpuBuffer, nullptr) << pair;
        }
        const auto* descriptions =
            static_cast<RecordingBuffer*>(w.drawBuffers[Workload::BufferShaderDescriptions].uploadBuffer.get());
        const uint32_t words[5] = {1, 2, 3, 4, 5};
        // The range begins at 0, so the one description sits at the start of the upload buffer.
        // Its five 32-bit words make the 20 bytes compared.
        EXPECT_EQ(std::memcmp(descriptions->memory.data(), words, 20), 0);
    }
}

TEST(WorkloadTest, OutputBuffersGrowHalfAgainAndNeverShrink) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    Workload w;
    w.reset();
    addVertices(w, 100);
    w.updateOutputBuffers(&device);
    // The figures fit 16 bytes a vertex, or 8 for buffer 1, taken half again and rounded up to a
    // multiple of 256. 100 vertices need 1600 bytes, half again is 2400, rounded up 2560; for
    // buffer 1 it is 800, 1200 and 1280. Buffer 6 stays at 0 and has no buffer object because the
    // index count is 0.
    const uint64_t expected[7] = {2560, 1280, 2560, 2560, 2560, 2560, 0};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(w.outputBuffers[i].capacity, expected[i]) << i;
    }
    EXPECT_EQ(w.outputBuffers[6].buffer, nullptr);
    using namespace RenderBufferFlag;
    const RenderBufferFlags flags[6] = {VERTEX | STORAGE | UNORDERED_ACCESS, VERTEX | STORAGE | UNORDERED_ACCESS,
                                        VERTEX | STORAGE | UNORDERED_ACCESS, STORAGE | UNORDERED_ACCESS,
                                        STORAGE | UNORDERED_ACCESS,          STORAGE | UNORDERED_ACCESS};
    for (int i = 0; i < 6; i++) {
        const auto* buffer = static_cast<RecordingBuffer*>(w.outputBuffers[i].buffer.get());
        EXPECT_EQ(buffer->desc.flags, flags[i]) << i;
        EXPECT_EQ(buffer->desc.heapType, RenderHeapType::DEFAULT);
        EXPECT_EQ(buffer->desc.size, expected[i]);
    }

    const RenderBuffer* kept = w.outputBuffers[0].buffer.get();
    w.outputBuffers[0].used = 320;
    w.reset();
    // 106 vertices need 106 * 16 = 1696 bytes, which still fits in 2560, so the same buffer object
    // must remain. Growing at this point would throw away a buffer that is large enough. The ten
    // output indices now give buffer 6 its first allocation, at the 256-byte minimum step.
    addVertices(w, 106);
    w.outputIndexCount = 10;
    w.updateOutputBuffers(&device);
    EXPECT_EQ(w.outputBuffers[0].buffer.get(), kept);
    EXPECT_EQ(w.outputBuffers[1].capacity, 1280u);
    EXPECT_EQ(w.outputBuffers[6].capacity, 256u);
    EXPECT_EQ(static_cast<RecordingBuffer*>(w.outputBuffers[6].buffer.get())->desc.flags,
              INDEX | STORAGE | UNORDERED_ACCESS);

    w.outputBuffers[0].used = 96;
    w.reset();
    // 161 is the first count that no longer fits: 160 * 16 is exactly 2560, and 161 * 16 is 2576.
    // Half again gives 3864, rounded up to 4096. Buffer 1 goes from 1288 through 1932 to 2048. The
    // reset put outputIndexCount back to 0, yet buffer 6 keeps its 256 bytes.
    addVertices(w, 161);
    w.updateOutputBuffers(&device);
    EXPECT_NE(w.outputBuffers[0].buffer.get(), kept);
    EXPECT_EQ(w.outputBuffers[0].capacity, 4096u);
    EXPECT_EQ(w.outputBuffers[1].capacity, 2048u);
    EXPECT_EQ(w.outputBuffers[0].used, 0u);
    EXPECT_EQ(w.outputBuffers[6].capacity, 256u);

    w.outputBuffers[1].used = 8;
    w.outputBuffers[4].used = 8;
    // The two resets clear different buffers: buffer 1 belongs to the process outputs and buffer 4
    // to the world outputs. Clearing one group must leave the used sizes of the other as they are.
    w.resetProcessOutputs();
    EXPECT_EQ(w.outputBuffers[1].used, 0u);
    EXPECT_EQ(w.outputBuffers[4].used, 8u);
    w.resetWorldOutputs();
    EXPECT_EQ(w.outputBuffers[4].used, 0u);

    device.capabilities.raytracing = true;
    // A new workload is needed here, because a buffer that is already large enough is kept
    // together with the flags it was created with. The capability is therefore set before the
    // first allocation.
    Workload traced;
    traced.reset();
    addVertices(traced, 1);
    traced.updateOutputBuffers(&device);
    EXPECT_EQ(static_cast<RecordingBuffer*>(traced.outputBuffers[3].buffer.get())->desc.flags,
              STORAGE | UNORDERED_ACCESS | ACCELERATION_STRUCTURE_INPUT);
}

DrawCall drawWithModes(uint32_t otherModeL, uint32_t otherModeH) {
    DrawCall draw;
    draw.otherModeL = otherModeL;
    draw.otherModeH = otherModeH;
    return draw;
}

TEST(FramebufferPairTest, ASecondPairWithoutDrawsReusesTheFirst) {
    Workload w;
    // With the vector emptied by hand, reset() has to put one element back. The first
    // addFramebufferPair() then fills that element and raises fbPairCount to 1.
    w.fbPairs.clear();
    w.reset();
    EXPECT_EQ(w.fbPairs.size(), 1u);
    EXPECT_EQ(w.fbPairCount, 0u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);

    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    // The first pair has neither draws nor operations, so the second call overwrites it in place
    // and returns false. The result tells the caller whether a new pair was begun, and the count
    // stays at 1.
    EXPECT_FALSE(w.addFramebufferPair(0x300000, 0, 3, 640, 0x400000));
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, 0x300000u);
    EXPECT_EQ(w.fbPairs[0].colorSiz, 3);
    EXPECT_EQ(w.fbPairs[0].colorWidth, 640);
    EXPECT_EQ(w.fbPairs[0].depthAddress, 0x400000u);

    // A start operation alone makes a pair non-empty.
    w.fbPairs[0].startOperations.push_back({});
    EXPECT_TRUE(w.addFramebufferPair(0x500000, 0, 2, 320, 0x200000));
    EXPECT_EQ(w.fbPairCount, 2u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 1u);
    // The second pair fits in the space set aside at the reset. The third does not, and the
    // capacity checked further down is then 6, twice the three elements needed. Growth moves the
    // elements, so a reference to a pair must not be held across addFramebufferPair().
    EXPECT_EQ(w.fbPairs.capacity(), 2u);
    EXPECT_EQ(w.fbPairs[0].startOperations.size(), 1u);
    EXPECT_TRUE(w.fbPairs[1].startOperations.empty());
    w.fbPairs[1].endOperations.push_back({});
    EXPECT_TRUE(w.addFramebufferPair(0x600000, 0, 2, 320, 0x200000));
    EXPECT_EQ(w.fbPairs.capacity(), 6u);
    EXPECT_EQ(w.fbPairs.size(), 3u);
}

TEST(FramebufferPairTest, ProjectionsAreReusedAndDrawsAreCounted) {
    FramebufferPair pair;
    pair.reset();
    EXPECT_FALSE(pair.lastProjectionMatches(0, ProjectionType::Rectangle));
    EXPECT_EQ(pair.addProjection(0, ProjectionType::Rectangle), 0u);
    EXPECT_TRUE(pair.lastProjectionMatches(0, ProjectionType::Rectangle));
    EXPECT_FALSE(pair.lastProjectionMatches(1, ProjectionType::Rectangle));
    EXPECT_FALSE(pair.lastProjectionMatches(0, ProjectionType::Triangle));

    const uint32_t fill = 0x300000;
    // Bits 20 and 21 of the high word give the cycle type, where 3 is fill, and bits 6 and 7 give
    // the index into ditherDrawCounts, here 2. In the low word 0x10 marks a depth read and 0x20,
    // used by the next draw, a depth write.
    pair.addDrawCall(drawWithModes(0x10, fill | (2 << 6)));
    EXPECT_TRUE(pair.onlyFillRectangles);
    EXPECT_TRUE(pair.depthRead);
    EXPECT_FALSE(pair.depthWrite);
    pair.addDrawCall(drawWithModes(0x20, 0x100000 | (3 << 6)));
    EXPECT_FALSE(pair.onlyFillRectangles);
    EXPECT_TRUE(pair.depthWrite);
    EXPECT_EQ(pair.addProjection(5, ProjectionType::Perspective), 1u);
    // onlyFillRectangles starts true and is lowered by the first draw that does not qualify. This
    // fill draw comes after one in another cycle type and must not raise it again.
    pair.addDrawCall(drawWithModes(0, fill));
    EXPECT_FALSE(pair.onlyFillRectangles);
    EXPECT_EQ(pair.drawCount, 3u);
    EXPECT_EQ(pair.ditherDrawCounts[0], 1u);
    EXPECT_EQ(pair.ditherDrawCounts[2], 1u);
    EXPECT_EQ(pair.ditherDrawCounts[3], 1u);
    // A draw is added to the newest projection, so the first two are counted in projection 0 and
    // the third in projection 1, while pair.drawCount covers all 3.
    EXPECT_EQ(pair.projections[0].drawCount, 2);
    EXPECT_EQ(pair.projections[1].transformsIndex, 5u);
    EXPECT_FALSE(pair.isEmpty());

    const Projection* storage = pair.projections.data();
    pair.discardAddresses.push_back(1);
    pair.flushReason = 3;
    pair.drawRect = {0, 0, 4, 4};
    pair.reset();
    EXPECT_TRUE(pair.isEmpty());
    EXPECT_TRUE(pair.onlyFillRectangles);
    EXPECT_FALSE(pair.depthRead);
    EXPECT_EQ(pair.ditherDrawCounts[2], 0u);
    EXPECT_TRUE(pair.drawRect.isNull());
    EXPECT_TRUE(pair.discardAddresses.empty());
    EXPECT_EQ(pair.flushReason, 0u);
    // The reset keeps both elements in the vector although the pair is empty, so that their
    // storage can be used again. The size of projections is thus no measure of how many are in
    // use.
    EXPECT_EQ(pair.projections.size(), 2u);
    pair.addProjection(0, ProjectionType::Triangle);
    pair.addProjection(0, ProjectionType::Rectangle);
    EXPECT_EQ(pair.projections.data(), storage) << "reset elements are reused without allocating";
    // This element held one draw before the reset. Reuse must clear that count and replace the old
    // type, or the new projection would start with leftovers.
    EXPECT_EQ(pair.projections[1].drawCount, 0);
    EXPECT_EQ(pair.projections[1].type, ProjectionType::Rectangle);
}

TEST(FramebufferPairTest, BlendColorRectangles) {
    const uint32_t forceBlend = 0x4000;
    const uint32_t firstCycleBlendColor = 0x0C840000;
    // This is firstCycleBlendColor shifted right by two bits: the settings of the two cycles lie
    // interleaved in the word, two bits at a time.
    const uint32_t secondCycleBlendColor = 0x03210000;
    const uint32_t oneCycle = 0x000000, twoCycle = 0x100000, copy = 0x200000;
    // The expected value is a negative, so false marks a draw that does count as a blend colour
    // rectangle. In one-cycle mode that takes the first cycle's bits together with forceBlend. In
    // two-cycle mode the first cycle's bits suffice, while the second cycle's bits need
    // forceBlend. Copy mode and triangles do not qualify. The bits 0x3000 make no difference, but
    // losing 0x40000 from the blend bits does.
    const struct {
        ProjectionType type;
        uint32_t otherModeL;
        uint32_t otherModeH;
        bool isNotBlendColorRectangle;
    } cases[] = {
        {ProjectionType::Rectangle, forceBlend | firstCycleBlendColor, oneCycle, false},
        {ProjectionType::Rectangle, forceBlend | firstCycleBlendColor | 0x3000, oneCycle, false},
        {ProjectionType::Rectangle, firstCycleBlendColor, oneCycle, true},
        {ProjectionType::Rectangle, forceBlend | 0x0C800000, oneCycle, true},
        {ProjectionType::Rectangle, firstCycleBlendColor, twoCycle, false},
        {ProjectionType::Rectangle, secondCycleBlendColor, twoCycle, true},
        {ProjectionType::Rectangle, forceBlend | secondCycleBlendColor, twoCycle, false},
        {ProjectionType::Rectangle, forceBlend | secondCycleBlendColor, oneCycle, true},
        {ProjectionType::Rectangle, forceBlend | firstCycleBlendColor, copy, true},
        {ProjectionType::Triangle, forceBlend | firstCycleBlendColor, oneCycle, true},
    };
    for (const auto& c : cases) {
        FramebufferPair pair;
        pair.addProjection(0, c.type);
        pair.addDrawCall(drawWithModes(c.otherModeL, c.otherModeH));
        EXPECT_EQ(pair.isNotBlendColorRectangle(), c.isNotBlendColorRectangle)
            << std::hex << c.otherModeL << " " << c.otherModeH;
    }
    // Each of these draws would qualify alone, but a pair with two draws does not. A pair with no
    // draws gives true as well, so the query can be made before anything was added.
    FramebufferPair two;
    two.addProjection(0, ProjectionType::Rectangle);
    two.addDrawCall(drawWithModes(forceBlend | firstCycleBlendColor, oneCycle));
    two.addDrawCall(drawWithModes(forceBlend | firstCycleBlendColor, oneCycle));
    EXPECT_TRUE(two.isNotBlendColorRectangle());
    FramebufferPair none;
    EXPECT_TRUE(none.isNotBlendColorRectangle());
}

TEST(FramebufferPairTest, FlushReasonTexts) {
    // 0 and 6 lie just outside the known reasons 1 to 5, and 0xFFFFFFFF is the largest value the
    // type can hold. All three must reach the fallback text and not be used as an index. The texts
    // are compared by content, not by pointer.
    const struct {
        uint32_t reason;
        const char* text;
    } table[] = {
        {1, "The next framebuffer pair samples from this color image."},
        {2, "The next framebuffer pair samples from this depth image."},
        {3, "The color image was changed."},
        {4, "The depth image was changed."},
        {5, "All display lists were processed."},
        {0, "No valid reason provided."},
        {6, "No valid reason provided."},
        {0xFFFFFFFF, "No valid reason provided."},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(FramebufferPair::flushReasonText(row.reason), row.text) << row.reason;
    }
}

TEST(SharedResourcesTest, InitialValues) {
    SharedResources shared;
    EXPECT_EQ(shared.swapChainWidth, 0u);
    EXPECT_EQ(shared.swapChainHeight, 0u);
    EXPECT_EQ(shared.displayRefreshRate, 0u);
    EXPECT_EQ(shared.resolutionScale[0], 1.0f);
    EXPECT_EQ(shared.resolutionScale[1], 1.0f);
    EXPECT_EQ(shared.targetPresentRate, 0u);
    EXPECT_EQ(shared.userConfig, UserConfiguration());
    EXPECT_EQ(shared.enhancementConfig, EnhancementConfiguration());
    EXPECT_EQ(shared.emulatorConfig, EmulatorConfiguration());
    EXPECT_FALSE(shared.swapChainSizeChanged);
    // These two flags start raised, unlike swapChainSizeChanged and userConfigApplied around them,
    // so the first reader finds a changed configuration and targets to discard.
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_TRUE(shared.discardRenderTargets);
    EXPECT_FALSE(shared.userConfigApplied);
    EXPECT_EQ(shared.gameFrameRate, 0u);
    EXPECT_EQ(shared.frameIndex, 0u);
    for (const auto& record : shared.frameRecords) {
        EXPECT_EQ(record.presented, 0u);
        EXPECT_EQ(record.produced, 0u);
        EXPECT_EQ(record.frameCount, 0u);
        EXPECT_FALSE(record.done);
    }
    EXPECT_EQ(shared.renderTargetManager.multisampling.sampleCount, 1u);
    EXPECT_TRUE(shared.interpolatedTargets.empty());
    // FNV-1a over the address bytes, low byte first.
    EXPECT_EQ(AddressHash()(0), size_t(0x4D25767F9DCE13F5ull));
}

}  // namespace
