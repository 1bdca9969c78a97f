// Rendering to RAM at the full sync: how pairs are batched, which pairs take
// part, the dummy depth target, re-created targets and the rows written back.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "frame_end_fixture.hpp"
#include "framebuffers/framebuffer_renderer.hpp"

using namespace Vidra;
using vidra_test::FrameEndFixture;

namespace {

constexpr uint32_t Color = 0x100000;

// A pair with one draw whose drawn colour area covers rows [0, rows).
void drawnPair(FrameEndFixture& f, uint32_t rows, uint32_t address = Color, uint16_t width = 320) {
    FramebufferPair& p = f.pair(address, width);
    f.draw(ProjectionType::Rectangle);
    // With no rows the pair has a draw but no drawn area. That is enough for the batching tests,
    // and it is the very case APairWithoutADrawnAreaTakesNoPart checks. The edges are in quarter
    // pixels, hence the factor 4.
    if (rows > 0) {
        f.workload().fbPairs[f.workload().fbPairCount - 1].drawRect = FixedRect(0, 0, width * 4, int32_t(rows) * 4);
    }
    (void)p;
}

// fullSync itself marks the later pairs with rdramSync when copies are not made on the GPU, and a
// mark ends the batch before it: three pairs give three batches, against one with GPU copies. Pair
// 0 has nothing before it and stays unmarked.
TEST(RenderToRAM, WithoutGPUCopiesEachPairAfterTheFirstStartsABatch) {
    struct Case {
        bool gpuCopies;
        size_t batches;
    };
    for (const Case c : {Case{false, 3}, Case{true, 1}}) {
        SCOPED_TRACE(c.gpuCopies);
        FrameEndFixture f(true);
        f.emulator.framebufferCopyWithGPU = c.gpuCopies;
        drawnPair(f, 0, 0x100000);
        drawnPair(f, 0, 0x140000);
        drawnPair(f, 0, 0x180000);
        f.state->fullSync();
        EXPECT_EQ(f.log.count("executeCommandLists"), c.batches);
        const Workload& w = f.submitted();
        EXPECT_FALSE(w.fbPairs[0].rdramSync);
        EXPECT_EQ(w.fbPairs[1].rdramSync, !c.gpuCopies);
        EXPECT_EQ(w.fbPairs[2].rdramSync, !c.gpuCopies);
        EXPECT_TRUE(f.state->rdramCheckPending);
    }
}

TEST(RenderToRAM, ASynchronisedPairEndsTheBatchBeforeIt) {
    FrameEndFixture f(true);
    drawnPair(f, 0, 0x100000);
    drawnPair(f, 0, 0x140000);
    f.workload().fbPairs[1].rdramSync = true;
    f.state->fullSync();
    EXPECT_EQ(f.log.count("executeCommandLists"), 2u);
}

TEST(RenderToRAM, APairWithoutADrawnAreaTakesNoPart) {
    FrameEndFixture f(true, true);
    drawnPair(f, 0);
    f.state->fullSync();
    EXPECT_TRUE(f.state->renderTargetManager.targets.empty());
    EXPECT_EQ(f.state->dummyDepthTarget, nullptr);
    EXPECT_TRUE(f.submitted().rdramCopies.entries.empty());
}

TEST(RenderToRAM, TheDummyDepthTargetIsMadeOnceThenOnlyResized) {
    FrameEndFixture f(true, true);
    drawnPair(f, 8);
    f.state->fullSync();
    // Kept to compare identity: the second sync must resize this same object from 8 to 16 rows,
    // not replace it.
    RenderTarget* dummy = f.state->dummyDepthTarget.get();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->usage, uint32_t(RenderTarget::UsageDepth));
    EXPECT_EQ(dummy->width, 320u);
    EXPECT_EQ(dummy->height, 8u);
    drawnPair(f, 16);
    f.state->fullSync();
    EXPECT_EQ(f.state->dummyDepthTarget.get(), dummy);
    EXPECT_EQ(dummy->height, 16u);
}

// Follows one framebuffer through three frames. Eight new rows load 320 * 2 * 8 = 5120 bytes, the
// same rows again load nothing, and 32 rows load 20480 bytes, not just the 15360 of the 24 added
// rows, because the re-created target is loaded afresh.
TEST(RenderToRAM, ARecreatedTargetReloadsItsRowsFromRDRAM) {
    FrameEndFixture f(true, true);
    // The row snapshots the frame keeps of pair 0's colour framebuffer.
    auto snapshotBytes = [&] {
        uint32_t bytes = 0;
        for (const auto& e : f.submitted().rdramCopies.entries) {
            // Counts copies with id 0 that start within 64 rows of Color. The largest frame here
            // has 32 rows, so the window holds them while leaving out snapshots of other memory.
            if (e.copyId == 0 && e.address >= Color && e.address < Color + 320 * 2 * 64) bytes += e.size;
        }
        return bytes;
    };
    drawnPair(f, 8);
    f.state->fullSync();
    EXPECT_EQ(snapshotBytes(), 320u * 2 * 8) << "a new target loads every row";
    // The pointer is used again after the third frame, so the framebuffer record must stay in
    // place while its target is replaced.
    Framebuffer* fb = f.state->framebufferManager.find(Color);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->rowsFromRDRAM, 8u);

    drawnPair(f, 8);
    f.state->fullSync();
    EXPECT_EQ(snapshotBytes(), 0u) << "rows already loaded are not read again";
    f.workloadQueue.readCursor = 1;  // the workload thread freed the first slot

    drawnPair(f, 32);
    f.state->fullSync();
    EXPECT_EQ(snapshotBytes(), 320u * 2 * 32) << "the grown target was re-created and loads from row 0";
    EXPECT_EQ(fb->rowsFromRDRAM, 32u);
    // A single entry shows that the new target replaced the old one in the cache rather than
    // joining it.
    ASSERT_EQ(f.state->framebufferCache->entries.size(), 1u);
    const auto& entry = f.state->framebufferCache->entries.begin()->second;
    EXPECT_EQ(entry.colorTarget->height, 32u);
}

TEST(RenderToRAM, OnlyTheDrawnRowsAreWrittenBack) {
    FrameEndFixture f(true, true);
    // The pattern differs from the zeros that are read back, so a word tells whether its row was
    // written.
    for (uint32_t a = Color; a < Color + 320 * 2 * 16; a += 4) f.ram.word(a, 0xAAAAAAAA);
    FramebufferPair& p = f.pair(Color, 320);
    f.draw(ProjectionType::Rectangle);
    (void)p;
    // In quarter pixels, 16 to 40 covers rows 4 to 9 and leaves out row 10. A row is 640 bytes, so
    // offset 636 used below is the last word of row 9.
    f.workload().fbPairs[0].drawRect = FixedRect(0, 4 * 4, 320 * 4, 10 * 4);
    f.state->fullSync();
    // The recording device's read-back buffers hold zeros.
    EXPECT_EQ(f.ram.word(Color + 320 * 2 * 3), 0xAAAAAAAAu) << "above the drawn rows";
    EXPECT_EQ(f.ram.word(Color + 320 * 2 * 4), 0u);
    EXPECT_EQ(f.ram.word(Color + 320 * 2 * 9 + 636), 0u);
    EXPECT_EQ(f.ram.word(Color + 320 * 2 * 10), 0xAAAAAAAAu) << "below the drawn rows";
    EXPECT_EQ(f.state->readbackCounter, 1u);
}

}  // namespace

namespace {

// Sets bits 20 and 21 of the high other-mode word, the cycle type, which selects fill mode.
constexpr uint32_t FillMode = 0x300000;

// A pair whose one draw fills its drawn rows [0, rows) with a 16-bit colour.
void filledPair(FrameEndFixture& f, uint32_t address, uint32_t rows, uint32_t fillColor) {
    f.pair(address, 320);
    DrawCall fill;
    fill.otherModeH = FillMode;
    fill.fillColor = fillColor;
    fill.rect = FixedRect(0, 0, 320 * 4, int32_t(rows) * 4);
    // The scissor equals the rectangle, so nothing is cut off and the renderer can record the fill
    // as a clear of the whole target.
    fill.scissor = fill.rect;
    f.draw(ProjectionType::Rectangle, fill);
    FramebufferPair& p = f.workload().fbPairs[f.workload().fbPairCount - 1];
    p.drawRect = fill.rect;
    p.scissorRect = fill.rect;
}

std::string pointerText(const void* p) {
    std::ostringstream out;
    // The log holds addresses as text, so this must print them in the same form or the prefix
    // comparisons in find() would not match.
    out << p;
    return out.str();
}

// Index of the first call at or after `from` whose op is `op` and whose
// arguments start with `prefix`; calls.size() when there is none.
size_t find(const std::vector<test_support::RenderCall>& calls, size_t from, const std::string& op,
            const std::string& prefix = {}) {
    for (size_t i = from; i < calls.size(); i++) {
        // An empty prefix matches whatever the arguments are. A miss yields calls.size(), so a
        // search started from a miss also misses, and an ordering check such as rowsDraw before
        // passBarrier then fails.
        if (calls[i].op == op && calls[i].args.compare(0, prefix.size(), prefix) == 0) return i;
    }
    return calls.size();
}

TEST(RenderToRAM, APassIsRecordedAfterItsPairsRDRAMRowsAndBeforeItsReadback) {
    FrameEndFixture f(true, true);
    // The 16-bit colour fills both halves of the word. 0xF801 is 11111 00000 00000 1, full red and
    // alpha, which gives the 1 0 0 1 in the clear expected below.
    filledPair(f, Color, 8, 0xF801F801);
    f.state->fullSync();
    FramebufferRenderer& renderer = *f.state->framebufferRenderer;
    ASSERT_EQ(renderer.passCount, 1u);
    ASSERT_EQ(renderer.drawRecords.size(), 1u);
    EXPECT_EQ(renderer.drawRecords[0].type, DrawRecordType::Clear);

    const std::vector<test_support::RenderCall> calls = f.log.calls();
    // The batch that draws the pair is the last command list of the frame.
    size_t begin = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].op == "begin") begin = i;
    }
    const size_t end = find(calls, begin, "end");
    const size_t indexCopy =
        find(calls, begin, "copyBufferRegion", pointerText(renderer.renderIndicesBuffers.gpuBuffer.get()) + "+0");
    const size_t paramsCopy =
        find(calls, begin, "copyBufferRegion", pointerText(renderer.frameParamsBuffers.gpuBuffer.get()) + "+0");
    const size_t rowsDraw = find(calls, begin, "drawInstanced");  // the RDRAM rows into the colour target
    const RenderFramebufferCache::Entry& entry = *renderer.passes[0].framebufferEntry;
    // Searching from rowsDraw cannot pick an earlier barrier on the same textures. The searches
    // below chain on in the same way.
    const size_t passBarrier =
        find(calls, rowsDraw, "barriers",
             "1 buffers textures " + pointerText(entry.colorTarget->texture.get()) + ":3 " +
                 pointerText(entry.depthTarget->texture.get()) + ":4");
    const size_t passFramebuffer = find(calls, passBarrier, "setFramebuffer", pointerText(entry.framebuffer.get()));
    // Attachment 0, the fill colour as floats, the whole target.
    const size_t clear = find(calls, passFramebuffer, "clearColor", "0 1 0 0 1 0");
    // Starts as a miss, so a list without a dispatch fails the check against end. The loop keeps
    // the last dispatch between the clear and the end of the list.
    size_t readback = calls.size();
    for (size_t i = clear; i < end; i++) {
        if (calls[i].op == "dispatch") readback = i;
    }
    EXPECT_LT(indexCopy, rowsDraw);
    EXPECT_LT(paramsCopy, rowsDraw);
    EXPECT_LT(rowsDraw, passBarrier);
    EXPECT_LT(passBarrier, passFramebuffer);
    EXPECT_LT(passFramebuffer, clear);
    EXPECT_LT(clear, readback);
    EXPECT_LT(readback, end);
    EXPECT_LT(end, find(calls, end, "executeCommandLists"));
}

TEST(RenderToRAM, EachBatchStartsItsPassesAgain) {
    FrameEndFixture f(true, true);
    // Puts the two pairs into separate batches. Passes are rebuilt per batch, so afterwards pass 0
    // describes the second pair, and the first pair's fill has to be checked through the log.
    f.emulator.framebufferCopyWithGPU = false;
    filledPair(f, 0x100000, 8, 0xF801F801);
    filledPair(f, 0x140000, 8, 0x07C107C1);
    f.state->fullSync();
    EXPECT_EQ(f.log.count("executeCommandLists"), 2u);
    FramebufferRenderer& renderer = *f.state->framebufferRenderer;
    // The second batch rebuilt pass 0 for the second pair.
    EXPECT_EQ(renderer.passCount, 1u);
    ASSERT_NE(renderer.passes[0].framebufferEntry, nullptr);
    EXPECT_EQ(renderer.passes[0].framebufferEntry->colorTarget->id, 0x140000u);
    const std::vector<test_support::RenderCall> clears = f.log.named("clearColor");
    ASSERT_EQ(clears.size(), 4u);  // each pair's target is cleared, then filled
    EXPECT_EQ(clears[1].args, "0 1 0 0 1 0");
    // 0x07C1 is 00000 11111 00000 1, so green and alpha are 1.
    EXPECT_EQ(clears[3].args, "0 0 1 0 1 0");
}

TEST(RenderToRAM, TheRenderersFrameAdvancesOnlyWhenRenderingToRAM) {
    for (const bool renderToRAM : {false, true}) {
        SCOPED_TRACE(renderToRAM);
        FrameEndFixture f(renderToRAM, true);
        f.state->setDitherNoiseStrength(0.25f);
        filledPair(f, Color, 8, 0xF801F801);
        f.state->fullSync();
        f.workloadQueue.readCursor = 1;
        f.state->setDitherNoiseStrength(0.25f);
        filledPair(f, Color, 8, 0xF801F801);
        f.state->fullSync();
        FramebufferRenderer& renderer = *f.state->framebufferRenderer;
        EXPECT_EQ(renderer.frameParams.frameCount, renderToRAM ? 2u : 0u);
        if (!renderToRAM) {
            continue;
        }
        // What the second frame uploaded, as the shaders read it: frame count,
        // "Ubershaders Visible" off, then the workload's dither-noise strength.
        const auto* upload = static_cast<const test_support::RecordingBuffer*>(
            renderer.frameParamsBuffers.uploadBuffer.get());
        ASSERT_NE(upload, nullptr);
        ASSERT_GE(upload->memory.size(), 12u);
        uint32_t words[3];
        std::memcpy(words, upload->memory.data(), 12);
        // The second frame uploads 1 while frameParams already holds 2, so the count is advanced
        // after the upload.
        EXPECT_EQ(words[0], 1u);
        EXPECT_EQ(words[1], 0u);
        // The bits of 0.25f: 2 to the power of -2 has the biased exponent 125 and an empty
        // mantissa.
        EXPECT_EQ(words[2], 0x3E800000u);
    }
}

}  // namespace

namespace {

// A GPU tile as it was last uploaded, word by word.
std::vector<uint32_t> uploadedWords(const BufferPair& pair, uint32_t index) {
    const auto* upload = static_cast<const test_support::RecordingBuffer*>(pair.uploadBuffer.get());
    // The filler is a value the checks do not expect, so a missing or short upload shows up as
    // failed comparisons rather than as a read beyond the buffer.
    std::vector<uint32_t> words(sizeof(GPUTile) / 4, 0xDEADBEEF);
    if (upload != nullptr && upload->memory.size() >= (index + 1) * sizeof(GPUTile)) {
        std::memcpy(words.data(), upload->memory.data() + index * sizeof(GPUTile), sizeof(GPUTile));
    }
    return words;
}

TEST(RenderToRAM, ReplayedTilesAreCompletedBeforeTheirUpload) {
    FrameEndFixture f(true, true);
    f.pair(Color, 320);
    DrawCallTile t;
    t.tile.siz = 2;
    t.sampleWidth = 4;
    t.sampleHeight = 4;
    t.textureHash = 0x1234;  // not in the texture cache
    DrawCall d;
    d.tileIndex = f.tile(t);
    d.tileCount = 1;
    f.draw(ProjectionType::Rectangle, d);
    f.workload().fbPairs[0].drawRect = FixedRect(0, 0, 320 * 4, 8 * 4);
    f.workload().drawData.gpuTiles.assign(1, GPUTile{});
    // Bit 0 and bits 6 to 31 start out set, so the result shows both what the sync clears and what
    // it must leave: 0xFFFFFFC1 becomes 0xFFFFFFC0.
    f.workload().drawData.gpuTiles[0].flags = 0xFFFFFFC1;
    f.state->fullSync();

    // Reads the upload buffer rather than gpuTiles, because completing a tile after its upload
    // would leave the old values here.
    const std::vector<uint32_t> words = uploadedWords(f.submitted().drawBuffers[Workload::BufferGpuTiles], 0);
    EXPECT_EQ(words[4], 0u) << "texel shift s";
    EXPECT_EQ(words[5], 0u) << "texel shift t";
    EXPECT_EQ(words[6], 0xFFFFFFFFu) << "texel mask s";
    EXPECT_EQ(words[7], 0xFFFFFFFFu) << "texel mask t";
    EXPECT_EQ(words[8], 0u) << "an unknown hash takes slot 0";
    EXPECT_EQ(words[12], 0xFFFFFFC0u) << "bit 0 cleared, bits 6-31 kept, no replacement or mipmaps";
}

}  // namespace
