// Blending of tiles, world transforms and projections for in-between
// presents, and the requests the three upload batches send. Match records
// are built by hand, as frame matching would leave them.

#include <gtest/gtest.h>

#include <cstring>

#include "app/frame/frame_queues.hpp"
#include "app/frame/interpolation.hpp"
#include "framebuffers/game_frame.hpp"
#include "gbi/matrix.hpp"
#include "support/recording_render_device.hpp"

namespace {

using namespace Vidra;
using test_support::RecordingBuffer;
using test_support::RecordingRenderDevice;
using test_support::RenderCallLog;

// The offset goes in row 3, so points are row vectors and products read left to right. That is why
// the view-projection checks use multiply(view, projection) in that order.
float4x4 translated(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The inverse transpose of such a matrix is again diagonal, with reciprocal elements: (2, 4, 8)
// becomes (0.5, 0.25, 0.125). The tests also use it as a marker that no blend of translations
// could produce.
float4x4 scaled(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

// A perspective-like matrix with every element of column 0 set.
float4x4 projection(float k) {
    float4x4 m;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Each element is k plus a fixed offset, so the matrix is linear in k: blending
            // projection(0) towards projection(4) at weight 0.25 gives exactly projection(1).
            // Expected results can therefore be written as another projection(k). Column 0 holds
            // k, k+4, k+8 and k+12.
            m.m[i][j] = k + float(i * 4 + j);
        }
    }
    return m;
}

void expectMatrix(const float4x4& got, const float4x4& want, const char* what) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // EXPECT rather than ASSERT lets the loop go on, so one failing matrix reports all of
            // its wrong elements. The tolerance is absolute and leaves room for rounding in the
            // blend, the inverse and the product.
            EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-4f) << what << " [" << i << "][" << j << "]";
        }
    }
}

// A matched history whose counterpart is previousIndex and whose flags say
// which parts may blend. Only one slot is valid, as in the first game frame
// of a match, so presents blend matrix rows.
TransformHistory matchedEntry(uint32_t previousIndex, bool translation, bool rotation) {
    // previousIndex is a position in the previous workload's transform array and need not equal
    // the entry's own position. The flags are set after push, so they are what the blend sees
    // whatever push does to them.
    TransformHistory h;
    h.push(float4x4::identity(), true);
    h.interpolateTranslation = translation;
    h.interpolateRotation = rotation;
    h.matched = true;
    h.previousIndex = previousIndex;
    return h;
}

// One ring, one game frame and a recording device for each test. Member order matters: the device
// is built from log and the worker from the device's address. Destruction runs in reverse, so the
// queue and its upload batches are gone before the worker, the device and the log.
struct Fixture {
    RenderCallLog log;
    RecordingRenderDevice device{log};
    RenderWorker worker{&device, "Framebuffer Graphics", RenderCommandListType::DIRECT};
    WorkloadQueue queue;
    GameFrame frame;
    GameFrame previousFrame;

    // A batch has a null uploader until it is set up, and the tests dereference the uploaders
    // directly, so this has to run before any upload call.
    Fixture() { queue.setupUploadBatches(&device); }

    // The result holds pointers into the fixture, not copies. It must not outlive the fixture, and
    // changes made to frame after this call are seen by a pass that is given the same parameters.
    InterpolationParams params(float cur, float prev, float aspect = 1.0f, bool withPrevious = true) {
        InterpolationParams p;
        p.worker = &worker;
        p.queue = &queue;
        p.frame = &frame;
        p.previousFrame = withPrevious ? &previousFrame : nullptr;
        // Both weights run from the previous game frame at 0 to the current one at 1. curWeight
        // places the transforms being presented and prevWeight those of the present before it.
        // With x going from 0 to 10, weights 0.25 and 0.5 give 2.5 and 5.
        p.curWeight = cur;
        p.prevWeight = prev;
        p.aspectScale = aspect;
        return p;
    }

    // Makes slot's workload match the one at previousSlot.
    void match(uint32_t slot, uint32_t previousSlot) {
        // Both slots index queue.workloads, so the earlier transforms are read from the same ring.
        // previousFrame itself stays default-constructed, and the tests only vary whether a
        // pointer to it is passed.
        frame.entries[slot].valid = true;
        frame.entries[slot].previousWorkload = previousSlot;
    }
};

template <typename T>
std::vector<T> uploaded(const BufferPair& pair, size_t count) {
    const auto* buffer = static_cast<const RecordingBuffer*>(pair.uploadBuffer.get());
    std::vector<T> out(count);
    // A missing or too small buffer yields value-initialised elements instead of a read past the
    // end, so the caller's comparison fails on zeros. Callers wait for the uploader to be idle
    // first, otherwise the bytes might not have been written yet. T must be trivially copyable for
    // the memcpy.
    if (buffer != nullptr && buffer->memory.size() >= count * sizeof(T)) {
        std::memcpy(out.data(), buffer->memory.data(), count * sizeof(T));
    }
    return out;
}

TEST(Interpolation, TilesBlendOnlyMatchedCoordinatesOfMatchedWorkloads) {
    Fixture f;
    // Slots 1 and 2 both belong to the frame, but only slot 1 gets a match, so slot 2 shows what
    // happens to a workload without one.
    f.frame.workloadIndices = {1, 2};
    f.match(1, 0);
    RDPTile tile;
    tile.fmt = 2;
    tile.address = 0x80;
    tile.uls = 40;
    tile.ult = 80;
    tile.lrs = 120;
    tile.lrt = 160;
    tile.masks = 5;
    DrawData& matched = f.queue.workloads[1].drawData;
    matched.rdpTiles = {tile, tile};
    // values: the previous frame's coordinates.
    f.frame.entries[1].tileHistories = {{{}, {0, 0, 100, 200}, true}, {{}, {1, 2, 3, 4}, false}};
    DrawData& unmatched = f.queue.workloads[2].drawData;
    unmatched.rdpTiles = {tile};
    unmatched.rdpTilesInterpolated = {};

    // At weight 0.25 each coordinate is a quarter of the way from the previous value to the
    // current one: uls 0 to 40 gives 10, ult 0 to 80 gives 20, lrs 100 to 120 gives 105 and lrt
    // 200 to 160 gives 190.
    const InterpolationParams p = f.params(0.25f, 0.0f);
    interpolateTiles(p);
    ASSERT_EQ(matched.rdpTilesInterpolated.size(), 2u);
    const RDPTile& b = matched.rdpTilesInterpolated[0];
    EXPECT_FLOAT_EQ(b.uls, 10.0f);
    EXPECT_FLOAT_EQ(b.ult, 20.0f);
    EXPECT_FLOAT_EQ(b.lrs, 105.0f);
    EXPECT_FLOAT_EQ(b.lrt, 190.0f);
    EXPECT_EQ(b.fmt, 2);
    EXPECT_EQ(b.address, 0x80);
    EXPECT_EQ(b.masks, 5);
    // The second tile's history is marked unmatched, so its coordinates {1, 2, 3, 4} must leave no
    // trace. memcmp compares the whole object, which also covers the fields not checked one by
    // one.
    EXPECT_EQ(std::memcmp(&matched.rdpTilesInterpolated[1], &tile, sizeof(RDPTile)), 0);
    EXPECT_TRUE(unmatched.rdpTilesInterpolated.empty());

    f.queue.tileBatch.uploadTiles(p);
    // The recorded bytes are read further down, so the uploader has to finish first.
    f.queue.tileBatch.uploader->waitForIdle();
    // The unmatched workload has an empty interpolated array and adds no entry, which leaves the
    // buffer it already has untouched.
    ASSERT_EQ(f.queue.tileBatch.uploads.size(), 1u);
    const BufferUpload& u = f.queue.tileBatch.uploads[0];
    EXPECT_EQ(u.target, &f.queue.workloads[1].drawBuffers[Workload::BufferRdpTiles]);
    EXPECT_EQ(u.begin, 0u);
    // begin and end count elements, not bytes: two tiles at a stride of 64 make 128 bytes.
    EXPECT_EQ(u.end, 2u);
    EXPECT_EQ(u.stride, 64u);
    EXPECT_EQ(u.bufferFlags, RenderBufferFlags(RenderBufferFlag::STORAGE));
    EXPECT_TRUE(u.formattedViewFormats.empty());
    const std::vector<RDPTile> sent = uploaded<RDPTile>(*u.target, 2);
    EXPECT_FLOAT_EQ(sent[0].lrt, 190.0f);
}

TEST(Interpolation, NoMatchedWorkloadSubmitsNoTilesWhileTheOtherBatchesSubmitEmptyLists) {
    Fixture f;
    f.frame.workloadIndices = {0};
    // The workload does have tiles, so the empty upload list below comes from the missing match
    // and not from a lack of data.
    f.queue.workloads[0].drawData.rdpTiles.resize(3);
    const InterpolationParams p = f.params(0.5f, 0.0f);
    interpolateTiles(p);
    f.queue.tileBatch.uploadTiles(p);
    EXPECT_TRUE(f.queue.tileBatch.uploads.empty());
    // An empty list alone would not prove that nothing was sent. This checks that the tile batch
    // did not even hand the uploader an empty job.
    EXPECT_TRUE(f.queue.tileBatch.uploader->submitted().empty());

    // Without a previous frame nothing is matched, yet both transform batches submit.
    f.frame.workloadIndices = {};
    // p points at f.frame, so the emptied index list takes effect without building new parameters.
    // With no workload to visit both lists stay empty, and the waits below must still return.
    interpolateTransforms(p);
    f.queue.transformBatch.uploadTransforms(p);
    f.queue.projectionBatch.uploadProjections(p);
    f.queue.transformBatch.uploader->waitForIdle();
    f.queue.projectionBatch.uploader->waitForIdle();
    EXPECT_TRUE(f.queue.transformBatch.uploads.empty());
    EXPECT_TRUE(f.queue.projectionBatch.uploads.empty());
}

TEST(Interpolation, WorldTransformsBlendMatchedEntriesAndCopyTheRest) {
    Fixture f;
    f.frame.workloadIndices = {1, 3};
    f.match(1, 0);
    f.queue.workloads[0].drawData.worldTransforms = {translated(0, 0, 0), translated(100, 0, 0)};
    DrawData& w = f.queue.workloads[1].drawData;
    w.worldTransforms = {translated(10, 0, 0), scaled(2, 4, 8), translated(0, 50, 0)};
    // Three cases in one workload: entry 0 blends its translation with previous transform 0, entry
    // 1 has no match and is copied, and entry 2 is matched to the transform at x = 100 but may
    // blend nothing. Any leak from that match would show as a non-zero x in the third result.
    f.frame.entries[1].worldHistories = {matchedEntry(0, true, false), TransformHistory{},
                                          matchedEntry(1, false, false)};
    DrawData& other = f.queue.workloads[3].drawData;
    other.worldTransforms = {translated(1, 2, 3)};
    // A stale entry on an unmatched workload is not read.
    f.frame.entries[3].worldHistories = {matchedEntry(0, true, true)};

    const InterpolationParams p = f.params(0.25f, 0.5f);
    interpolateTransforms(p);
    ASSERT_EQ(w.worldTransformsInterpolated.size(), 3u);
    ASSERT_EQ(w.prevWorldTransforms.size(), 3u);
    ASSERT_EQ(w.invTWorldTransforms.size(), 3u);
    expectMatrix(w.worldTransformsInterpolated[0], translated(2.5f, 0, 0), "cur 0");
    expectMatrix(w.prevWorldTransforms[0], translated(5, 0, 0), "prev 0");
    // The inverse transpose is derived from the blended current matrix, not from the loaded one:
    // it holds -2.5, where the loaded transform would give -10.
    float4x4 invT = float4x4::identity();
    invT.m[0][3] = -2.5f;  // the inverse translation, transposed into column 3
    expectMatrix(w.invTWorldTransforms[0], invT, "invT 0");
    expectMatrix(w.worldTransformsInterpolated[1], scaled(2, 4, 8), "cur 1");
    expectMatrix(w.prevWorldTransforms[1], scaled(2, 4, 8), "prev 1");
    expectMatrix(w.invTWorldTransforms[1], scaled(0.5f, 0.25f, 0.125f), "invT 1");
    // Matched but with every flag off: the current transform at any weight.
    expectMatrix(w.worldTransformsInterpolated[2], translated(0, 50, 0), "cur 2");
    expectMatrix(w.prevWorldTransforms[2], translated(0, 50, 0), "prev 2");
    ASSERT_EQ(other.worldTransformsInterpolated.size(), 1u);
    expectMatrix(other.worldTransformsInterpolated[0], translated(1, 2, 3), "other cur");
    expectMatrix(other.prevWorldTransforms[0], translated(1, 2, 3), "other prev");

    f.queue.transformBatch.uploadTransforms(p);
    f.queue.transformBatch.uploader->waitForIdle();
    const std::vector<BufferUpload>& u = f.queue.transformBatch.uploads;
    ASSERT_EQ(u.size(), 6u);
    // Uploads follow the order of workloadIndices, with three consecutive entries for each
    // workload. Entry 4, for example, has 4 / 3 = 1 and 4 % 3 = 1, so it is the previous-transform
    // buffer of slot 3.
    const Workload* order[2] = {&f.queue.workloads[1], &f.queue.workloads[3]};
    const uint32_t targets[3] = {Workload::BufferWorldTransforms, Workload::BufferPrevWorldTransforms,
                                 Workload::BufferInvTWorldTransforms};
    for (size_t i = 0; i < u.size(); i++) {
        const Workload& wl = *order[i / 3];
        EXPECT_EQ(u[i].target, &wl.drawBuffers[targets[i % 3]]) << i;
        EXPECT_EQ(u[i].end, wl.drawData.worldTransforms.size()) << i;
        EXPECT_EQ(u[i].stride, 64u) << i;
        EXPECT_EQ(u[i].bufferFlags, RenderBufferFlags(RenderBufferFlag::STORAGE)) << i;
    }
    // The entries point straight into the workload's vectors. Resizing one of these vectors before
    // the uploader is idle would leave the upload with a dangling pointer.
    EXPECT_EQ(u[0].data, w.worldTransformsInterpolated.data());
    EXPECT_EQ(u[1].data, w.prevWorldTransforms.data());
    EXPECT_EQ(u[2].data, w.invTWorldTransforms.data());
    const std::vector<float4x4> sent =
        uploaded<float4x4>(f.queue.workloads[1].drawBuffers[Workload::BufferPrevWorldTransforms], 1);
    EXPECT_FLOAT_EQ(sent[0].m[3][0], 5.0f);
}

TEST(Interpolation, WithoutAPreviousFrameEveryWorldTransformIsTheLoadedOne) {
    Fixture f;
    f.frame.workloadIndices = {0};
    // The match and its history are complete, and with a previous frame x would blend to 4 at
    // weight 0.5. The null previousFrame alone has to switch blending off.
    f.match(0, 1);
    f.queue.workloads[1].drawData.worldTransforms = {translated(0, 0, 0)};
    DrawData& w = f.queue.workloads[0].drawData;
    w.worldTransforms = {translated(8, 0, 0)};
    f.frame.entries[0].worldHistories = {matchedEntry(0, true, true)};
    const InterpolationParams p = f.params(0.5f, 0.25f, 1.0f, false);
    interpolateTransforms(p);
    expectMatrix(w.worldTransformsInterpolated[0], translated(8, 0, 0), "cur");
    expectMatrix(w.prevWorldTransforms[0], translated(8, 0, 0), "prev");
    f.queue.transformBatch.uploadTransforms(p);
    f.queue.transformBatch.uploader->waitForIdle();
    ASSERT_EQ(f.queue.transformBatch.uploads.size(), 3u);
    // Current and previous uploads both take the loaded array directly here, although the
    // interpolated arrays were filled too. The inverse transpose has no loaded counterpart, so it
    // still comes from its computed array.
    EXPECT_EQ(f.queue.transformBatch.uploads[0].data, w.worldTransforms.data());
    EXPECT_EQ(f.queue.transformBatch.uploads[1].data, w.worldTransforms.data());
    EXPECT_EQ(f.queue.transformBatch.uploads[2].data, w.invTWorldTransforms.data());
}

// One workload with one pair whose projections use transforms 0..n-1.
struct ProjectionScene {
    // Both pointers refer to storage inside the fixture's queue, so a scene is only usable while
    // its fixture lives.
    Workload* w;
    FramebufferPair* pair;

    ProjectionScene(Fixture& f, uint32_t slot, std::initializer_list<ProjectionType> types) {
        w = &f.queue.workloads[slot];
        w->addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        pair = &w->fbPairs[w->currentFramebufferPairIndex()];
        pair->scissorRect = FixedRect(0, 0, 1280, 960);
        // A reset workload holds one default transform; these scenes lay out their own.
        DrawData& d = w->drawData;
        d.viewTransforms.clear();
        d.projTransforms.clear();
        d.viewProjTransforms.clear();
        d.viewportOrigins.clear();
        // t numbers the transforms from 0 and one element is pushed to every array per projection,
        // which keeps the arrays parallel. It also sets the view's x and the projection's k, so a
        // result taken from the wrong index is recognisable.
        uint32_t t = 0;
        for (ProjectionType type : types) {
            const uint32_t index = pair->addProjection(t, type);
            pair->projections[index].rect = FixedRect(0, 0, 1280, 960);
            w->drawData.viewTransforms.push_back(translated(float(t), 0, 0));
            w->drawData.projTransforms.push_back(projection(float(t)));
            w->drawData.viewProjTransforms.push_back(scaled(9, 9, 9));  // as loaded, unlike the product
            w->drawData.viewportOrigins.push_back(0x800);
            t++;
        }
    }
};

// With row vectors, column 0 produces the x of the projected point, so scaling it narrows the
// picture horizontally and leaves y, z and w alone. The matrix is taken by value, so the caller's
// copy stays unscaled.
float4x4 column0Scaled(float4x4 m, float e) {
    for (int i = 0; i < 4; i++) m.m[i][0] *= e;
    return m;
}

TEST(Interpolation, WidescreenFactorByProjectionKind) {
    // The table spells out the rule. An orthographic projection is scaled whenever its origin is
    // 0x800, whatever its rectangle. A perspective one also needs a rectangle that spans the
    // scissor's width and is strictly wider than tall: 1280 by 1280 already fails, and so does a
    // left edge at 4.
    struct Case {
        const char* name;
        ProjectionType type;
        uint16_t origin;
        FixedRect rect;
        bool scaled;
    } cases[] = {
        {"ortho, no origin", ProjectionType::Orthographic, 0x800, FixedRect(0, 0, 1280, 960), true},
        {"ortho, no origin, narrow", ProjectionType::Orthographic, 0x800, FixedRect(100, 0, 200, 960), true},
        {"ortho with origin", ProjectionType::Orthographic, 0x200, FixedRect(0, 0, 1280, 960), false},
        {"persp spanning, wide", ProjectionType::Perspective, 0x800, FixedRect(0, 0, 1280, 960), true},
        {"persp with origin", ProjectionType::Perspective, 0x200, FixedRect(0, 0, 1280, 960), false},
        {"persp not spanning", ProjectionType::Perspective, 0x800, FixedRect(4, 0, 1280, 960), false},
        {"persp tall", ProjectionType::Perspective, 0x800, FixedRect(0, 0, 1280, 1400), false},
        {"persp square", ProjectionType::Perspective, 0x800, FixedRect(0, 0, 1280, 1280), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case is needed because the scene appends a framebuffer pair and
        // the group lists grow by push_back. Group entry {2, 0, 0} then always names slot 2, pair
        // 0, projection 0.
        Fixture f;
        f.frame.workloadIndices = {2};
        ProjectionScene s(f, 2, {c.type});
        s.pair->projections[0].rect = c.rect;
        s.w->drawData.viewportOrigins[0] = c.origin;
        const bool perspective = c.type == ProjectionType::Perspective;
        (perspective ? f.frame.perspectiveGroups : f.frame.orthographicGroups).push_back({{2, 0, 0}});
        interpolateProjections(f.params(1.0f, 0.0f, 1.5f));
        // An aspect scale of 1.5 multiplies column 0 by 1 / 1.5, about 0.667. No match is set up,
        // so the previous projection gets the same factor and the weights change nothing.
        const float e = c.scaled ? 1.0f / 1.5f : 1.0f;
        const DrawData& d = s.w->drawData;
        expectMatrix(d.projTransformsInterpolated[0], column0Scaled(projection(0), e), "cur proj");
        expectMatrix(d.prevProjTransformsInterpolated[0], column0Scaled(projection(0), e), "prev proj");
        expectMatrix(d.viewProjTransformsAdjusted[0], multiply(translated(0, 0, 0), column0Scaled(projection(0), e)),
                     "view-proj");
        // With aspect 1 every factor is 1.
        interpolateProjections(f.params(1.0f, 0.0f, 1.0f));
        // This second pass runs over the arrays the first one filled. It has to start again from
        // the loaded projection, otherwise the factor of 1 / 1.5 would still be in column 0.
        expectMatrix(d.projTransformsInterpolated[0], projection(0), "aspect 1");
    }
}

TEST(Interpolation, ProjectionWithoutScissorKeepsTheLoadedMatrices) {
    Fixture f;
    f.frame.workloadIndices = {0};
    f.match(0, 1);
    ProjectionScene prev(f, 1, {ProjectionType::Perspective});
    ProjectionScene s(f, 0, {ProjectionType::Perspective});
    // Without a rectangle the projection is left out of everything: the free camera, the matched
    // history and the aspect scale of 2 are all set up here and none may have an effect.
    s.pair->projections[0].rect.reset();
    s.w->freeCamera.enabled = true;
    s.w->freeCamera.projectionGroupIndex = 0;
    s.w->freeCamera.viewMatrix = scaled(3, 3, 3);
    f.frame.entries[0].viewHistories = {matchedEntry(0, true, true)};
    f.frame.perspectiveGroups = {{{0, 0, 0}}};
    interpolateProjections(f.params(0.5f, 0.0f, 2.0f));
    const DrawData& d = s.w->drawData;
    expectMatrix(d.viewTransformsInterpolated[0], translated(0, 0, 0), "view");
    expectMatrix(d.projTransformsInterpolated[0], projection(0), "proj");
    // The marker matrix shows that the product was not even recomputed, since view times
    // projection would give projection(0) here.
    expectMatrix(d.viewProjTransformsAdjusted[0], scaled(9, 9, 9), "view-proj stays as loaded");
    expectMatrix(d.prevViewProjTransformsAdjusted[0], scaled(9, 9, 9), "previous view-proj");
}

TEST(Interpolation, FreeCameraReplacesOnlyTheMatchingPerspectiveGroup) {
    Fixture f;
    f.frame.workloadIndices = {0};
    f.match(0, 1);
    ProjectionScene prev(f, 1, {ProjectionType::Perspective, ProjectionType::Perspective, ProjectionType::Orthographic});
    ProjectionScene s(f, 0, {ProjectionType::Perspective, ProjectionType::Perspective, ProjectionType::Orthographic});
    s.w->freeCamera.enabled = true;
    // The index counts perspective groups, so 1 selects the group holding projection 1 of the
    // pair.
    s.w->freeCamera.projectionGroupIndex = 1;
    s.w->freeCamera.viewMatrix = scaled(3, 3, 3);
    s.w->freeCamera.projMatrix = projection(50);
    // Matched histories that would move every transform: the free camera turns them off.
    f.frame.entries[0].viewHistories = {matchedEntry(0, true, true), matchedEntry(1, true, true),
                                               matchedEntry(2, true, true)};
    f.frame.perspectiveGroups = {{{0, 0, 0}}, {{0, 0, 1}}};
    // Orthographic group 1 exists too: its index matches but it is never replaced.
    f.frame.orthographicGroups = {{}, {{0, 0, 2}}};
    interpolateProjections(f.params(0.5f, 0.25f, 2.0f));
    const DrawData& d = s.w->drawData;
    // The aspect scale is 2, so column 0 is halved, for the free camera's projection as well as
    // for the loaded ones.
    const float e = 0.5f;
    expectMatrix(d.viewTransformsInterpolated[0], translated(0, 0, 0), "group 0 view");
    expectMatrix(d.projTransformsInterpolated[0], column0Scaled(projection(0), e), "group 0 proj");
    expectMatrix(d.viewTransformsInterpolated[1], scaled(3, 3, 3), "free view");
    expectMatrix(d.projTransformsInterpolated[1], column0Scaled(projection(50), e), "free proj, still widened");
    // The previous view is the free camera's too, so the replaced group shows no camera motion
    // between the two presents.
    expectMatrix(d.prevViewTransformsInterpolated[1], scaled(3, 3, 3), "free previous view");
    expectMatrix(d.viewProjTransformsAdjusted[1], multiply(scaled(3, 3, 3), column0Scaled(projection(50), e)),
                 "free view-proj");
    expectMatrix(d.viewTransformsInterpolated[2], translated(2, 0, 0), "ortho view");
    expectMatrix(d.projTransformsInterpolated[2], column0Scaled(projection(2), e), "ortho proj");
}

TEST(Interpolation, ProjectionHistoryBlendsViewAndProjectionWhenItMoves) {
    Fixture f;
    f.frame.workloadIndices = {0};
    f.match(0, 3);
    ProjectionScene prev(f, 3, {ProjectionType::Perspective, ProjectionType::Perspective});
    // Both previous elements are equal, so the crossed indices in the histories below do not
    // affect the expected numbers. View x runs from 0 to 8 and the projection's k from 0 to 4.
    prev.w->drawData.viewTransforms = {translated(0, 0, 0), translated(0, 0, 0)};
    prev.w->drawData.projTransforms = {projection(0), projection(0)};
    ProjectionScene s(f, 0, {ProjectionType::Perspective, ProjectionType::Perspective});
    s.w->drawData.viewTransforms = {translated(8, 0, 0), translated(8, 0, 0)};
    s.w->drawData.projTransforms = {projection(4), projection(4)};
    f.frame.entries[0].viewHistories = {matchedEntry(1, true, false), matchedEntry(0, false, false)};
    f.frame.perspectiveGroups = {{{0, 0, 0}, {0, 0, 1}}};
    interpolateProjections(f.params(0.25f, 0.5f, 2.0f));
    const DrawData& d = s.w->drawData;
    const float e = 0.5f;
    // Moving: the view through the history, the projection lerped from the widened previous one.
    expectMatrix(d.viewTransformsInterpolated[0], translated(2, 0, 0), "cur view");
    expectMatrix(d.prevViewTransformsInterpolated[0], translated(4, 0, 0), "prev view");
    // Both ends must be widened before blending. For row 1 of column 0 the halved values are 2 and
    // 4, and 0.75 * 2 + 0.25 * 4 = 2.5, half of the 5 in projection(1). An unwidened previous
    // value of 4 would give 4 instead.
    expectMatrix(d.projTransformsInterpolated[0], column0Scaled(projection(1), e), "cur proj");
    expectMatrix(d.prevProjTransformsInterpolated[0], column0Scaled(projection(2), e), "prev proj");
    expectMatrix(d.viewProjTransformsAdjusted[0], multiply(translated(2, 0, 0), column0Scaled(projection(1), e)),
                 "cur view-proj");
    expectMatrix(d.prevViewProjTransformsAdjusted[0], multiply(translated(4, 0, 0), column0Scaled(projection(2), e)),
                 "prev view-proj");
    // Without translation or rotation flag: the view still goes through the
    // history (all flags off: the current one), the projection is not blended.
    expectMatrix(d.viewTransformsInterpolated[1], translated(8, 0, 0), "still view");
    expectMatrix(d.projTransformsInterpolated[1], column0Scaled(projection(4), e), "still proj");
    expectMatrix(d.prevProjTransformsInterpolated[1], column0Scaled(projection(4), e), "still prev proj");

    f.queue.projectionBatch.uploadProjections(f.params(0.25f, 0.5f, 2.0f));
    f.queue.projectionBatch.uploader->waitForIdle();
    // Only the current view-projection array is uploaded, although the previous one is computed as
    // well. Slot 3 adds nothing because it is not in workloadIndices.
    ASSERT_EQ(f.queue.projectionBatch.uploads.size(), 1u);
    const BufferUpload& u = f.queue.projectionBatch.uploads[0];
    EXPECT_EQ(u.target, &s.w->drawBuffers[Workload::BufferViewProjTransforms]);
    EXPECT_EQ(u.end, 2u);
    EXPECT_EQ(u.stride, 64u);
    const std::vector<float4x4> sent = uploaded<float4x4>(*u.target, 2);
    expectMatrix(sent[0], d.viewProjTransformsAdjusted[0], "uploaded");
}

TEST(Interpolation, BatchSetupReplacesTheUploaderAndReleaseDropsIt) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    BufferUploadBatch batch;
    EXPECT_EQ(batch.uploader, nullptr);
    batch.setup(&device);
    const BufferUploader* first = batch.uploader.get();
    ASSERT_NE(first, nullptr);
    batch.setup(&device);
    // Only non-null is checked, because an address proves little: once the first uploader is
    // freed, the new one may be placed where it was.
    EXPECT_NE(batch.uploader, nullptr);
    // Two default entries that are never submitted give release a list to clear. After release the
    // batch has no uploader and has to be set up again before it can upload.
    batch.uploads.resize(2);
    batch.release();
    EXPECT_EQ(batch.uploader, nullptr);
    EXPECT_TRUE(batch.uploads.empty());
}

}  // namespace
