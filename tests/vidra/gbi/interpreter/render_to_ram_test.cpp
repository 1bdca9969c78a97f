// Rendering to RAM at the full sync: how pairs are batched, which pairs take
// part, the dummy depth target, re-created targets and the rows written back.

#include <gtest/gtest.h>

#include "frame_end_fixture.hpp"

using namespace Vidra;
using vidra_test::FrameEndFixture;

namespace {

constexpr uint32_t Color = 0x100000;

// A pair with one draw whose drawn colour area covers rows [0, rows).
void drawnPair(FrameEndFixture& f, uint32_t rows, uint32_t address = Color, uint16_t width = 320) {
    FramebufferPair& p = f.pair(address, width);
    f.draw(ProjectionType::Rectangle);
    if (rows > 0) {
        f.workload().fbPairs[f.workload().fbPairCount - 1].drawRect = FixedRect(0, 0, width * 4, int32_t(rows) * 4);
    }
    (void)p;
}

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

TEST(RenderToRAM, ARecreatedTargetReloadsItsRowsFromRDRAM) {
    FrameEndFixture f(true, true);
    // The row snapshots the frame keeps of pair 0's colour framebuffer.
    auto snapshotBytes = [&] {
        uint32_t bytes = 0;
        for (const auto& e : f.submitted().rdramCopies.entries) {
            if (e.copyId == 0 && e.address >= Color && e.address < Color + 320 * 2 * 64) bytes += e.size;
        }
        return bytes;
    };
    drawnPair(f, 8);
    f.state->fullSync();
    EXPECT_EQ(snapshotBytes(), 320u * 2 * 8) << "a new target loads every row";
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
    ASSERT_EQ(f.state->framebufferCache->entries.size(), 1u);
    const auto& entry = f.state->framebufferCache->entries.begin()->second;
    EXPECT_EQ(entry.colorTarget->height, 32u);
}

TEST(RenderToRAM, OnlyTheDrawnRowsAreWrittenBack) {
    FrameEndFixture f(true, true);
    for (uint32_t a = Color; a < Color + 320 * 2 * 16; a += 4) f.ram.word(a, 0xAAAAAAAA);
    FramebufferPair& p = f.pair(Color, 320);
    f.draw(ProjectionType::Rectangle);
    (void)p;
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
