// Game frame matching on synthetic workloads: projection groups, group
// pairing by score, transforms by id and by equal draws, tile scroll, vertex
// velocities and their upload, and draws whose indices leave the streams.

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

#include "app/frame/frame_queues.hpp"
#include "framebuffer_fixture.hpp"
#include "framebuffers/game_frame.hpp"

namespace framebuffer_test {
namespace {

// Builds small workloads by hand, groups them into a previous and a current frame, matches the two
// and checks the histories, flags and uploads that result. The fixture's helpers fill a workload's
// arrays and hand back the index or reference the next step needs, so the usual order is
// transforms and groups, framebuffer pairs, projections, draws, then setting the frames and
// matching. Workload indices address both the queue and a frame's entries, and the queue outlives
// a loop pass, so table-driven tests that refill a workload reset it first. A few tests call the
// static hashing and scoring functions directly.
constexpr uint32_t Automatic = 0xFFFFFFFF;

// The translation sits in row 3, as for row vectors, which is why the view comes before the
// projection where the two are multiplied.
float4x4 translated(float x) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    return m;
}

// The three modes default to 0, so a test names just the one it exercises. An id of 0 means no
// group, and Automatic asks for matching through equal draws.
MatrixGroup group(uint32_t id, uint8_t orderMode = 0, uint8_t tileMode = 0, uint8_t vertexMode = 0) {
    MatrixGroup g;
    g.id = id;
    g.orderMode = orderMode;
    g.tileMode = tileMode;
    g.vertexMode = vertexMode;
    return g;
}

// Holds the queue and the two frames that the tests compare. Members are destroyed in reverse
// order, so the uploader goes before the queue whose buffers its uploads target.
class GameFrameTest : public FramebufferFixture {
protected:
    Workload& workload(uint32_t index) { return queue.workloads[index]; }

    static uint32_t addGroup(Workload& w, const MatrixGroup& g) {
        w.drawData.transformGroups.push_back(g);
        return uint32_t(w.drawData.transformGroups.size() - 1);
    }
    // One index addresses all four arrays, so they must grow together. The returned index is what
    // a projection takes.
    static uint32_t addTransformSet(Workload& w, const float4x4& view, const float4x4& proj = float4x4::identity(),
                                    uint32_t groupIndex = 0) {
        DrawData& d = w.drawData;
        d.viewTransforms.push_back(view);
        d.projTransforms.push_back(proj);
        d.viewProjTransforms.push_back(multiply(view, proj));
        d.viewProjTransformGroups.push_back(groupIndex);
        return uint32_t(d.viewTransforms.size() - 1);
    }
    // The three arrays share the slot index. A fresh workload already has a default slot 0, so the
    // first slot added here is 1. firstVertex is where the slot's vertices start in the position
    // stream.
    static uint32_t addWorldSlot(Workload& w, const float4x4& world, uint32_t groupIndex, uint32_t firstVertex = 0) {
        DrawData& d = w.drawData;
        d.worldTransforms.push_back(world);
        d.worldTransformGroups.push_back(groupIndex);
        d.worldFirstVertices.push_back(firstVertex);
        return uint32_t(d.worldTransforms.size() - 1);
    }
    // Use the returned reference before adding another pair to the same workload, because the
    // resize may move the elements. An element that already exists keeps its contents through a
    // resize, hence the reset.
    static FramebufferPair& addPair(Workload& w, uint32_t depthAddress = 0x200000, bool depth = true,
                                    uint16_t width = 320) {
        w.fbPairs.resize(w.fbPairCount + 1);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount++];
        pair.reset();
        pair.colorAddress = 0x100000;
        pair.colorSiz = 2;
        pair.colorWidth = width;
        pair.depthAddress = depthAddress;
        pair.depthRead = pair.depthWrite = depth;
        return pair;
    }
    // The render state is constant, so draws over matching groups come out equal unless a test
    // changes a field. The slot range includes both ends: first to first + 1 covers two slots.
    static DrawCall drawOf(uint16_t firstSlot, uint16_t lastSlot, uint32_t tileIndex = 0, uint32_t tileCount = 0) {
        DrawCall d;
        d.colorCombiner = 0xFC121824FF33FFFFull;
        d.otherModeH = 0x00102C00;
        d.otherModeL = 0x00552078;
        d.geometryMode = 0x00220405;
        d.triangleCount = 2;
        d.minWorldIndex = firstSlot;
        d.maxWorldIndex = lastSlot;
        d.tileIndex = tileIndex;
        d.tileCount = tileCount;
        return d;
    }
    // Both frames hold one workload: previous 1, current 0.
    void setFrames() {
        // Setting a frame builds its projection groups at once, so the workloads must be filled
        // before this is called.
        const uint32_t current = 0;
        const uint32_t prior = 1;
        previousFrame.set(queue.workloads, &prior, 1);
        currentFrame.set(queue.workloads, &current, 1);
    }
    // Needs both frames set. The last two arguments are results, written by the match.
    void matchFrames() {
        currentFrame.match(&worker, &queue, previousFrame, &uploader, velocitiesUploaded, tilesScrolled);
    }

    WorkloadQueue queue;
    GameFrame currentFrame;
    GameFrame previousFrame;
    BufferUploader uploader{&device};
    // Both flags start true, so a test that expects false also shows that the match wrote the
    // flag.
    bool velocitiesUploaded = true;
    bool tilesScrolled = true;
};

TEST_F(GameFrameTest, ProjectionsGroupByViewAndProjectionWithinOneMillionth) {
    struct Case {
        float difference;
        size_t groups;
    };
    // In float, 1 + 5e-7 lands about 4.8e-7 above 1 and stays inside the limit, so one group
    // results. 1 + 2e-6 lands about 2.03e-6 above and splits into two.
    for (const Case c : {Case{5e-7f, 1}, Case{2e-6f, 2}}) {
        Workload& w = workload(0);
        w.reset();
        const uint32_t a = addTransformSet(w, translated(1.0f));
        const uint32_t b = addTransformSet(w, translated(1.0f + c.difference));
        FramebufferPair& pair = addPair(w);
        pair.addProjection(a, ProjectionType::Perspective);
        pair.addProjection(b, ProjectionType::Perspective);
        // Reuses set b as a rectangle, which must land in neither the perspective nor the
        // orthographic groups.
        pair.addProjection(b, ProjectionType::Rectangle);
        const uint32_t index = 0;
        currentFrame.set(queue.workloads, &index, 1);
        EXPECT_EQ(currentFrame.perspectiveGroups.size(), c.groups) << c.difference;
        EXPECT_TRUE(currentFrame.orthographicGroups.empty());
        // Entries are indexed by the workload's place in the queue, not its position in the frame,
        // so there are four although the frame holds one workload.
        EXPECT_EQ(currentFrame.entries.size(), 4u);
        EXPECT_FALSE(currentFrame.matched);
    }
}

TEST_F(GameFrameTest, OtherPairsJoinOnlyOnTheSameImagesAndDepthWhenBothUseIt) {
    struct Case {
        const char* name;
        bool firstDepth, secondDepth;
        uint32_t secondDepthAddress;
        uint16_t secondWidth;
        size_t groups;
    };
    // The depth address counts only when both pairs use depth: 0x200000 against 0x300000 splits in
    // the second row, but joins in the third and fourth, where one side has depth off. The colour
    // width counts regardless.
    const Case cases[] = {
        {"same images", true, true, 0x200000, 320, 1},
        {"other depth, both use it", true, true, 0x300000, 320, 2},
        {"other depth, first without", false, true, 0x300000, 320, 1},
        {"other depth, second without", true, false, 0x300000, 320, 1},
        {"other colour width", true, true, 0x200000, 640, 2},
    };
    for (const Case& c : cases) {
        Workload& w = workload(2);
        w.reset();
        // Both pairs share one transform set, so a split can come only from their images.
        const uint32_t set = addTransformSet(w, translated(3.0f));
        addPair(w, 0x200000, c.firstDepth).addProjection(set, ProjectionType::Orthographic);
        addPair(w, c.secondDepthAddress, c.secondDepth, c.secondWidth).addProjection(set, ProjectionType::Orthographic);
        const uint32_t index = 2;
        currentFrame.set(queue.workloads, &index, 1);
        EXPECT_EQ(currentFrame.orthographicGroups.size(), c.groups) << c.name;
    }
}

TEST_F(GameFrameTest, SetHandsTheSceneLightsToPerspectiveProjections) {
    Workload& w = workload(0);
    const uint32_t set = addTransformSet(w, translated(1.0f));
    FramebufferPair& pair = addPair(w);
    pair.addProjection(set, ProjectionType::Perspective);
    pair.addProjection(set, ProjectionType::Orthographic);
    SceneLight light;
    light.groupBits = 5;
    // The lights must be in place before the frame is set, since setting it is what copies them
    // into the projections.
    w.sceneLights = {light, light};
    const uint32_t index = 0;
    currentFrame.set(queue.workloads, &index, 1);
    EXPECT_EQ(pair.projections[0].lightCount, 2u);
    EXPECT_EQ(pair.projections[0].lights[1].groupBits, 5u);
    EXPECT_EQ(pair.projections[1].lightCount, 0u);
}

TEST_F(GameFrameTest, GroupsPairByLowestScoreFirst) {
    // Scores (0,0)=5, (0,1)=1, (1,0)=1, (1,1)=5 from the views' x translations.
    Workload& cur = workload(0);
    Workload& prev = workload(1);
    // Pairing in index order would join c0 with p0 at |0 - 5| = 5. Taking the lowest scores first
    // joins c0 with p1 at |0 - 1| = 1 and c1 with p0 at |6 - 5| = 1, so the expected indices
    // cross.
    const uint32_t c0 = addTransformSet(cur, translated(0.0f));
    const uint32_t c1 = addTransformSet(cur, translated(6.0f));
    const uint32_t p0 = addTransformSet(prev, translated(5.0f));
    const uint32_t p1 = addTransformSet(prev, translated(1.0f));
    FramebufferPair& cp = addPair(cur);
    cp.addProjection(c0, ProjectionType::Perspective);
    cp.addProjection(c1, ProjectionType::Perspective);
    FramebufferPair& pp = addPair(prev);
    pp.addProjection(p0, ProjectionType::Perspective);
    pp.addProjection(p1, ProjectionType::Perspective);
    setFrames();
    ASSERT_EQ(currentFrame.perspectiveGroups.size(), 2u);
    matchFrames();
    EXPECT_TRUE(currentFrame.matched);
    const GameFrame::Entry& e = currentFrame.entries[0];
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.previousWorkload, 1u);
    // Automatic view groups match: each set records the set it continues.
    EXPECT_TRUE(e.viewHistories[c0].matched);
    EXPECT_EQ(e.viewHistories[c0].previousIndex, p1);
    EXPECT_TRUE(e.viewHistories[c1].matched);
    EXPECT_EQ(e.viewHistories[c1].previousIndex, p0);
}

TEST_F(GameFrameTest, WorldTransformsMatchByIdOrThroughEqualDraws) {
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t matchByDraw;
        bool equalDraws;
        bool matched;
    };
    // A plain id pairs slots even when the draws differ. With matchByDraw set the id alone is not
    // enough, and equal draws are needed too. Automatic groups rely on equal draws, while id 0
    // stays unmatched even when the draws are equal.
    const Case cases[] = {
        {"id 7", 7, 0, false, true},
        {"id 7 matched by draw, draws differ", 7, 1, false, false},
        {"id 7 matched by draw", 7, 1, true, true},
        {"no group", 0, 0, true, false},
        {"automatic, draws differ", Automatic, 0, false, false},
        {"automatic", Automatic, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t slots[2];
        for (uint32_t k = 0; k < 2; k++) {
            Workload& w = workload(k);
            w.reset();
            const uint32_t set = addTransformSet(w, translated(2.0f));
            const uint32_t g = addGroup(w, group(c.id, c.matchByDraw));
            // The worlds are 10 and 11, so a match cannot depend on the transforms being
            // identical.
            slots[k] = addWorldSlot(w, translated(10.0f + k), g);
            addPair(w).addProjection(set, ProjectionType::Perspective);
            DrawCall d = drawOf(uint16_t(slots[k]), uint16_t(slots[k]));
            if (k == 1 && !c.equalDraws) {
                // One flipped bit in the previous frame's draw is enough to make the two draws
                // unequal.
                d.geometryMode ^= 1;
            }
            w.fbPairs[0].addDrawCall(d);
        }
        setFrames();
        matchFrames();
        // Histories are indexed by the current frame's slot, while previousIndex and
        // usedPreviousWorld refer to the previous frame's slots.
        const TransformHistory& h = currentFrame.entries[0].worldHistories[slots[0]];
        EXPECT_EQ(h.matched, c.matched);
        if (c.matched) {
            EXPECT_EQ(h.previousIndex, slots[1]);
            EXPECT_TRUE(currentFrame.entries[0].usedPreviousWorld[slots[1]]);
        }
        EXPECT_FALSE(velocitiesUploaded);
    }
}

TEST_F(GameFrameTest, DrawKeyIsTheHashOfItsTwentyEightBytes) {
    Workload& w = workload(0);
    const uint32_t set = addTransformSet(w, translated(1.0f));
    const uint32_t first = addWorldSlot(w, translated(1.0f), addGroup(w, group(5, 1)));
    addWorldSlot(w, translated(2.0f), addGroup(w, group(9, 0, 1)));
    addPair(w).addProjection(set, ProjectionType::Perspective);
    // The range spans both slots, so both group ids enter the hash, in slot order. Reversed, the
    // result would be (9 * 33) ^ 5 = 300 instead of 172.
    DrawCall d = drawOf(uint16_t(first), uint16_t(first + 1));
    d.colorCombiner = 0x1122334455667788ull;
    d.otherModeL = 0xAABBCCDD;
    d.otherModeH = 0x01020304;
    d.geometryMode = 0x00220405;
    d.triangleCount = 12;
    w.fbPairs[0].addDrawCall(d);
    w.fbPairs[0].addDrawCall(d);

    std::vector<GameFrame::DrawKey> draws;
    GameFrame::hashDraws(queue.workloads, 3, {0, 0, 0}, draws);
    // Group hash (0 * 33 ^ 5) * 33 ^ 9 = 172.
    const uint8_t bytes[28] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 0x04, 0x03,
                               0x02, 0x01, 0x05, 0x04, 0x22, 0x00, 12,   0,    0,    0,    172,  0,    0,    0};
    // The bytes are little-endian: combiner (8), otherModeL, otherModeH, geometry mode, triangle
    // count and group hash (4 each). Changing the order or width of a field changes the key.
    const uint64_t key = XXH3_64bits(bytes, sizeof(bytes));
    ASSERT_EQ(draws.size(), 2u);
    // Reference 3, draws 0 and 1 in order, both bits set.
    EXPECT_EQ(draws[0].key, key);
    EXPECT_EQ(draws[0].value, 0xC0000003u);
    EXPECT_EQ(draws[1].key, key);
    // The draw's number starts at bit 10, above the reference: 0xC0000000 + (1 << 10) + 3 =
    // 0xC0000403. Equal draws share a key and are told apart by this value.
    EXPECT_EQ(draws[1].value, 0xC0000403u);
}

TEST_F(GameFrameTest, MovedVerticesWriteVelocitiesAndQueueTheirUpload) {
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "still");
        uint32_t slots[2];
        for (uint32_t k = 0; k < 2; k++) {
            Workload& w = workload(k);
            w.reset();
            // No projection or draw uses this set. The slots still pair, because a plain id needs
            // no draws.
            addTransformSet(w, translated(1.0f));
            slots[k] = addWorldSlot(w, translated(4.0f), addGroup(w, group(7, 0, 0, 1)), 1);
            // Vertex 0 belongs to the default slot, 1 and 2 to the grouped one.
            w.drawData.worldIndices = {0, uint16_t(slots[k]), uint16_t(slots[k])};
            w.drawData.vertexPositions = {9, 9, 9, 10, 20, 30, -32768, 0, 5};
            w.drawData.vertexVelocities.assign(9, 0);
        }
        if (moved) {
            workload(0).drawData.vertexPositions = {9, 9, 9, 13, 20, 29, 32767, 0, 5};
        }
        setFrames();
        matchFrames();
        EXPECT_TRUE(currentFrame.entries[0].worldHistories[slots[0]].matched);
        EXPECT_EQ(velocitiesUploaded, moved);
        // Velocity is current minus previous, per component: 13 - 10 = 3 and 29 - 30 = -1. The
        // jump from -32768 to 32767 is 65535, which wraps to -1 in 16 bits. Vertex 0 stays zero.
        const std::vector<int16_t> expected =
            moved ? std::vector<int16_t>{0, 0, 0, 3, 0, -1, -1, 0, 0} : std::vector<int16_t>(9, 0);
        EXPECT_EQ(workload(0).drawData.vertexVelocities, expected);
        EXPECT_EQ(workload(1).drawData.vertexVelocities, std::vector<int16_t>(9, 0));
        if (moved) {
            // Wait for the uploader to finish before reading what it submitted.
            uploader.waitForIdle();
            const std::vector<BufferUpload>& uploads = uploader.submitted();
            ASSERT_EQ(uploads.size(), 1u);
            // The range counts components rather than vertices or bytes: 3 vertices * 3 = 9, each
            // a 2-byte signed integer.
            EXPECT_EQ(uploads[0].end, 9u);
            EXPECT_EQ(uploads[0].stride, 2u);
            EXPECT_EQ(uploads[0].bufferFlags, RenderBufferFlag::FORMATTED);
            EXPECT_EQ(uploads[0].formattedViewFormats, std::vector<RenderFormat>{RenderFormat::R16_SINT});
            EXPECT_EQ(uploads[0].target, &workload(0).drawBuffers[Workload::BufferVertexVelocities]);
        }
    }
}

TEST_F(GameFrameTest, TileScrollFollowsTheWrapAndTheMask) {
    struct Case {
        const char* name;
        int32_t cms;
        int32_t masks;
        float previousUls;
        float currentUls;
        float delta;
    };
    // Movement is dropped once it reaches twice the mask, 2 * 32 = 64. Clamped tiles keep 63 and
    // drop 64, and a wrapping move of 72 gives 0, not the remainder 8. Without a mask, even a move
    // of 8 gives 0.
    const Case cases[] = {
        {"wrapping, moved 8", 0, 32, 0.0f, 8.0f, 8.0f},
        {"wrapping, moved 64", 0, 32, 0.0f, 64.0f, 0.0f},
        {"wrapping, moved 72", 0, 32, 0.0f, 72.0f, 0.0f},
        {"wrapping, moved back 8", 0, 32, 16.0f, 8.0f, -8.0f},
        {"clamped, moved 63", 2, 32, 0.0f, 63.0f, 63.0f},
        {"clamped, moved 64", 2, 32, 0.0f, 64.0f, 0.0f},
        {"no mask", 0, 0, 0.0f, 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t k = 0; k < 2; k++) {
            Workload& w = workload(k);
            w.reset();
            const uint32_t set = addTransformSet(w, translated(1.0f));
            const uint32_t slot = addWorldSlot(w, translated(4.0f), addGroup(w, group(Automatic, 0, 1)));
            RDPTile tile;
            tile.masks = c.masks;
            tile.maskt = 16;
            tile.cms = c.cms;
            tile.cmt = 0;
            tile.uls = k == 0 ? c.currentUls : c.previousUls;
            tile.ult = 4.0f;
            // The right edge moves with the left one, so deltas[2] must equal deltas[0]. The top
            // edge is fixed, which leaves deltas[1] at 0.
            tile.lrs = tile.uls + 124.0f;
            tile.lrt = 60.0f;
            // Tile 0 is another draw's: only tile 1 is paired.
            w.drawData.rdpTiles = {RDPTile(), tile};
            w.drawData.tileReferences.assign(2, DrawCallTile());
            w.drawData.tileReferences[1].textureHash = 0xFEED;
            addPair(w).addProjection(set, ProjectionType::Perspective);
            w.fbPairs[0].addDrawCall(drawOf(uint16_t(slot), uint16_t(slot), 1, 1));
        }
        setFrames();
        matchFrames();
        const GameFrame::TileHistory& h = currentFrame.entries[0].tileHistories[1];
        EXPECT_TRUE(h.matched);
        EXPECT_EQ(h.deltas[0], c.delta);
        EXPECT_EQ(h.deltas[2], c.delta);
        EXPECT_EQ(h.deltas[1], 0.0f);
        // The previous frame was never matched itself, so its old delta is 0 and the value is the
        // plain coordinate.
        EXPECT_EQ(h.values[0], c.currentUls) << "the coordinate less the old delta";
        EXPECT_TRUE(currentFrame.entries[0].usedPreviousTiles[1]);
        EXPECT_FALSE(currentFrame.entries[0].tileHistories[0].matched);
        // The expectation compares raw coordinates, not the delta: a wrapping move of 64 has delta
        // 0 but still expects true.
        EXPECT_EQ(tilesScrolled, c.currentUls != c.previousUls);
    }
}

TEST_F(GameFrameTest, FramesMatchOnlyTheirCommonPositions) {
    for (uint32_t k = 0; k < 3; k++) {
        addTransformSet(workload(k), translated(1.0f));
    }
    // Workload 0 shares position 0 with the previous frame's workload 1. Workload 2 is at position
    // 1, where the previous frame has nothing, so its entry stays invalid while the frame as a
    // whole still counts as matched.
    const uint32_t current[2] = {0, 2};
    const uint32_t prior = 1;
    previousFrame.set(queue.workloads, &prior, 1);
    currentFrame.set(queue.workloads, current, 2);
    matchFrames();
    EXPECT_TRUE(currentFrame.matched);
    EXPECT_TRUE(currentFrame.entries[0].valid);
    EXPECT_FALSE(currentFrame.entries[2].valid);
}

TEST_F(GameFrameTest, AFrameIsFlaggedOnlyByItsOwnWorkloadsFreeCamera) {
    EXPECT_FALSE(currentFrame.anyWorkloadFlagged(queue.workloads)) << "no workloads";
    // Workload 3 is in the queue but not in the frame, so its flag must not count.
    workload(3).freeCamera.enabled = true;
    const uint32_t indices[2] = {0, 1};
    currentFrame.set(queue.workloads, indices, 2);
    EXPECT_FALSE(currentFrame.anyWorkloadFlagged(queue.workloads));
    // The frame is not set again: the flag is read from the workloads at the time of the call.
    workload(1).freeCamera.enabled = true;
    EXPECT_TRUE(currentFrame.anyWorkloadFlagged(queue.workloads));
}

TEST_F(GameFrameTest, DrawsWhoseIndicesLeaveTheStreamsMatchNothing) {
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = workload(k);
        const uint32_t set = addTransformSet(w, translated(1.0f));
        // The slot's vertices start at 500, but the streams below hold two vertices.
        const uint32_t slot = addWorldSlot(w, translated(4.0f), addGroup(w, group(7, 0, 1, 1)), 500);
        w.drawData.worldIndices = {0, 0};
        // Positions are 0 in the current frame and 1 in the previous one, so a velocity worked out
        // from them would be -1 and show up against the expected zeros.
        w.drawData.vertexPositions.assign(6, int16_t(k));
        w.drawData.vertexVelocities.assign(6, 0);
        w.drawData.rdpTiles.resize(1);
        w.drawData.tileReferences.resize(1);
        addPair(w).addProjection(set, ProjectionType::Perspective);
        // Slots past the world transforms, tiles past the tile lists.
        w.fbPairs[0].addDrawCall(drawOf(uint16_t(slot), 900, 40, 3));
        // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, so the end of this tile range lies below its
        // start.
        w.fbPairs[0].addDrawCall(drawOf(uint16_t(slot), uint16_t(slot), 0xFFFFFFF0u, 32));
        // A projection whose transform set does not exist.
        w.fbPairs[0].addProjection(77, ProjectionType::Perspective);
        w.fbPairs[0].addDrawCall(drawOf(0, 0));
    }
    setFrames();
    matchFrames();
    const GameFrame::Entry& e = currentFrame.entries[0];
    // The id still pairs the slot, but its vertex range lies outside the streams.
    EXPECT_TRUE(e.worldHistories[1].matched);
    EXPECT_FALSE(velocitiesUploaded);
    EXPECT_EQ(workload(0).drawData.vertexVelocities, std::vector<int16_t>(6, 0));
    EXPECT_FALSE(e.tileHistories[0].matched);
}

TEST_F(GameFrameTest, TransformScoreParts) {
    const float4x4 a = translated(3.0f);
    float4x4 mirrored = translated(0.0f);
    // Negating one axis makes the determinant -1 against +1 for the other matrix, which rules the
    // pair out whatever its distance. The history may be null.
    mirrored.m[0][0] = -1.0f;
    EXPECT_FALSE(GameFrame::scoreTransformMatch(a, float4x4::identity(), mirrored, float4x4::identity(), nullptr).valid)
        << "opposite handedness";

    float4x4 rotated = translated(0.0f);
    rotated.m[0][0] = 0.0f;
    rotated.m[0][1] = 2.0f;  // row 0 turned a quarter and scaled: its direction counts, not its length
    TransformHistory history;
    // The last movement predicts the next one: |3 - (0 + 1)| = 2 is the distance expected below.
    history.lastTranslationDelta = {1.0f, 0.0f, 0.0f, 0.0f};
    float4x4 viewProj = float4x4::identity();
    viewProj.m[3][3] = 2.0f;  // w = 2 halves the projected positions
    const GameFrame::TransformScore s = GameFrame::scoreTransformMatch(a, viewProj, rotated, viewProj, &history);
    ASSERT_TRUE(s.valid);
    EXPECT_FLOAT_EQ(s.distance, 2.0f);
    // Row 0 turns from x to y, so its dot product is 0 and it adds 1 - 0 = 1. The other two rows
    // are unchanged and add nothing.
    EXPECT_FLOAT_EQ(s.rotation, 1.0f);
    // The projected x positions are 3 / 2 and 0 / 2, a difference of 1.5. The history's movement
    // is not applied here, as that would give 1.
    EXPECT_FLOAT_EQ(s.screen, 1.5f);
    EXPECT_FLOAT_EQ(s.total(), 4.5f);
}

}  // namespace
}  // namespace framebuffer_test
