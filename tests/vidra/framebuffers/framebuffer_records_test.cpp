// Projections, RDRAM snapshots, the change pool and the render-target stand-ins.

#include <gtest/gtest.h>

#include "framebuffers/framebuffers.hpp"

namespace {

using namespace Vidra;

// The marker travels in instanceIndex, so a test can tell which draw occupies a slot after slots
// are reused.
DrawCall drawWithScissor(FixedRect scissor, uint32_t marker = 0) {
    DrawCall draw;
    draw.scissor = scissor;
    draw.instanceIndex = marker;
    return draw;
}

TEST(ProjectionTest, RectIsTheUnionOfNonNullScissors) {
    Projection projection;
    EXPECT_TRUE(projection.rect.isNull());
    // A null scissor is counted as a draw but leaves the union alone. The three draws here
    // therefore give a drawCount of 3 while the rectangle covers just the last two, (0, 0, 40, 40)
    // and (20, 20, 80, 60), which join to (0, 0, 80, 60).
    projection.addDrawCall(drawWithScissor(FixedRect()));
    EXPECT_TRUE(projection.rect.isNull());
    projection.addDrawCall(drawWithScissor({0, 0, 40, 40}));
    projection.addDrawCall(drawWithScissor({20, 20, 80, 60}));
    EXPECT_EQ(projection.rect, FixedRect(0, 0, 80, 60));
    EXPECT_EQ(projection.drawCount, 3);
}

// After a reset the draw vector still holds its old elements, and new draws overwrite them from
// the front. Code that walks drawCalls must therefore stop at drawCount, not at size().
TEST(ProjectionTest, ResetKeepsStaleElementsAndCountsTheValidPrefix) {
    Projection projection;
    for (uint32_t i = 0; i < 50; i++) {
        projection.addDrawCall(drawWithScissor({0, 0, 4, 4}, i));
    }
    projection.type = ProjectionType::Perspective;
    projection.transformsIndex = 7;
    projection.reset();
    EXPECT_EQ(projection.type, ProjectionType::None);
    EXPECT_EQ(projection.transformsIndex, 0u);
    EXPECT_EQ(projection.drawCount, 0);
    EXPECT_TRUE(projection.rect.isNull());
    projection.addDrawCall(drawWithScissor({0, 0, 4, 4}, 100));
    projection.addDrawCall(drawWithScissor({0, 0, 4, 4}, 101));
    EXPECT_EQ(projection.drawCount, 2);
    EXPECT_EQ(projection.drawCalls.size(), 50u);
    EXPECT_EQ(projection.drawCalls[1].instanceIndex, 101u);
    // Markers 100 and 101 took slots 0 and 1, so slot 2 still shows marker 2 from the first fill.
    EXPECT_EQ(projection.drawCalls[2].instanceIndex, 2u);
}

TEST(ProjectionTest, GrowthReservesTwiceTheNeedAndDefaultsHaveNullRectangles) {
    Projection projection;
    const struct {
        int draws;
        // Capacity changes only when a draw does not fit, and then becomes twice the new count:
        // the first draw reserves 2, the third 2 x 3 = 6 and the seventh 2 x 7 = 14.
        size_t capacity;
    } steps[] = {{1, 2}, {2, 2}, {3, 6}, {6, 6}, {7, 14}};
    // The count carries over from row to row, so each row continues the same projection and sees
    // the growth left by the previous one.
    int added = 0;
    for (const auto& step : steps) {
        while (added < step.draws) {
            projection.addDrawCall(DrawCall());
            added++;
        }
        EXPECT_EQ(projection.drawCalls.capacity(), step.capacity) << step.draws << " draws";
    }
    EXPECT_TRUE(projection.drawCalls[0].rect.isNull());
    EXPECT_TRUE(projection.drawCalls[0].scissor.isNull());
    EXPECT_EQ(projection.drawCalls[0].otherModeL, 0u);
}

TEST(ProjectionTest, LightsAndViewportUse) {
    Projection projection;
    SceneLight light;
    light.groupBits = 5;
    projection.addLight(light);
    // Adding the same light again is not merged: both copies count, and they fill the 2 slots
    // reserved for the first.
    projection.addLight(light);
    EXPECT_EQ(projection.lightCount, 2u);
    EXPECT_EQ(projection.lights.capacity(), 2u);
    // The estimate is filled by hand so that reset has something to clear in the samples, the
    // count and the sum.
    projection.lightEstimate.samples.push_back({});
    projection.lightEstimate.ambientCount = 3;
    projection.lightEstimate.ambientSum = {1, 1, 1};
    projection.reset();
    EXPECT_EQ(projection.lightCount, 0u);
    EXPECT_TRUE(projection.lightEstimate.samples.empty());
    EXPECT_EQ(projection.lightEstimate.ambientCount, 0u);
    EXPECT_EQ(projection.lightEstimate.ambientSum, float3());

    // The last row casts 9, which matches none of the types above it, to check that an unknown
    // value reports no viewport.
    const struct {
        ProjectionType type;
        bool usesViewport;
    } types[] = {{ProjectionType::None, false},
                 {ProjectionType::Perspective, true},
                 {ProjectionType::Orthographic, true},
                 {ProjectionType::Rectangle, false},
                 {ProjectionType::Triangle, false},
                 {ProjectionType(9), false}};
    for (const auto& t : types) {
        projection.type = t.type;
        EXPECT_EQ(projection.usesViewport(), t.usesViewport) << uint32_t(t.type);
    }
}

TEST(RDRAMCopyStoreTest, FindsTheLatestSnapshotAtOrBeforeTheCopyId) {
    RDRAMCopyStore store;
    const uint8_t a[4] = {1, 2, 3, 4};
    const uint8_t b[4] = {5, 6, 7, 8};
    const uint8_t c[2] = {9, 10};
    store.add(0, 0x1000, a, 4);
    store.add(2, 0x1000, b, 4);
    // Copy id 1 arrives after id 2, so ids need not be added in ascending order across addresses.
    // Its 2 bytes bring the use to 10, which fits in the 12 already allocated.
    store.add(1, 0x2000, c, 2);
    EXPECT_EQ(store.usedBytes, 10u);
    EXPECT_EQ(store.bytes.size(), 12u);  // 8 * 3 / 2: grown when the second snapshot did not fit
    EXPECT_EQ(store.find(0, 0x1000)->offset, 0u);
    // Id 1 lies between the snapshots 0 and 2 of this address, so the earlier one is returned; id
    // 5 below gets snapshot 2.
    EXPECT_EQ(store.find(1, 0x1000)->offset, 0u);
    EXPECT_EQ(store.data(*store.find(5, 0x1000))[0], 5);
    EXPECT_EQ(store.data(*store.find(1, 0x2000))[1], 10);
    // The address is known, but its one snapshot has id 1, which is later than the id asked for.
    EXPECT_EQ(store.find(0, 0x2000), nullptr);
    EXPECT_EQ(store.find(5, 0x3000), nullptr);
    store.reset();
    EXPECT_EQ(store.usedBytes, 0u);
    EXPECT_TRUE(store.entries.empty());
    // Reset drops the entries and the used count but keeps the byte buffer at its grown size for
    // reuse.
    EXPECT_EQ(store.bytes.size(), 12u);
    EXPECT_EQ(store.find(5, 0x1000), nullptr);
}

TEST(FramebufferChangePoolTest, ReleaseAndResetFreeChanges) {
    FramebufferChangePool pool;
    EXPECT_EQ(pool.nextId, 1u);
    for (uint64_t id = 1; id <= 3; id++) {
        pool.changes[id].id = id;
        pool.changes[id].used = true;
    }
    pool.release(2);
    // Releasing an unknown id is harmless and must not create an entry, which the null result of
    // find(77) confirms.
    pool.release(77);
    EXPECT_TRUE(pool.find(1)->used);
    EXPECT_FALSE(pool.find(2)->used);
    EXPECT_EQ(pool.find(77), nullptr);
    pool.reset();
    // Freed changes stay in the pool with used cleared, so find still returns a pointer for them.
    for (uint64_t id = 1; id <= 3; id++) {
        EXPECT_FALSE(pool.find(id)->used);
    }
}

TEST(RenderTargetTest, FormatsKeysAndManagerSettings) {
    EXPECT_EQ(RenderTarget::colorBufferFormat(true), RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(RenderTarget::colorBufferFormat(false), RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(RenderTarget::depthBufferFormat(), RenderFormat::D32_FLOAT);

    RenderMultisampling four;
    four.sampleCount = 4;
    // No colour or depth setup follows the constructor, so the target keeps its settings but
    // counts as empty.
    RenderTarget target(0x100000, RenderTarget::UsageDepth, four, true);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.id, 0x100000u);
    EXPECT_EQ(target.usage, 2u);
    EXPECT_EQ(target.multisampling.sampleCount, 4u);
    EXPECT_TRUE(target.highPrecisionColor);
    EXPECT_EQ(target.resolutionScale, (float4{1, 1, 0, 0}));
    EXPECT_EQ(target.downsampleMultiplier, 1u);

    // A zero width or a zero usage is each enough to make a key empty, whatever the other fields
    // hold.
    EXPECT_TRUE((RenderTargetKey{0x1000, 0, 2, 1}).isEmpty());
    EXPECT_TRUE((RenderTargetKey{0x1000, 320, 2, 0}).isEmpty());
    EXPECT_FALSE((RenderTargetKey{0x1000, 320, 2, 1}).isEmpty());

    RenderTargetManager manager;
    EXPECT_EQ(manager.multisampling.sampleCount, 1u);
    EXPECT_FALSE(manager.highPrecisionColor);
    manager.setMultisampling(four);
    manager.setHighPrecisionColor(true);
    EXPECT_EQ(manager.multisampling.sampleCount, 4u);
    EXPECT_TRUE(manager.highPrecisionColor);
    const RenderTargetKey key{0x1000, 320, 2, 1};
    manager.targets[key.hash()] = std::make_unique<RenderTarget>(0x1000, 1, four, true);
    // An override is a plain pointer to a target the manager does not own, here a local one.
    // destroyAll frees the owned targets and leaves this entry in place, even though both use the
    // same hash.
    manager.overrides[key.hash()] = &target;
    manager.destroyAll();
    EXPECT_TRUE(manager.targets.empty());
    EXPECT_EQ(manager.overrides.size(), 1u);
}

}  // namespace
