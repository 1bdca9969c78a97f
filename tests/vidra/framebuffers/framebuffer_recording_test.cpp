// The framebuffer renderer's command recording, as call sequences on the
// recording device: state caches, depth modes for decals, post-blend noise,
// clears, the vertex test, and the set-up before the passes.

#include <gtest/gtest.h>

#include "framebuffer_renderer_fixture.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_library.hpp"

namespace framebuffer_test {
namespace {

// Compares what the renderer writes to the command list with expected lists of text lines. A test
// builds a pass with makePass, edits the renderer's draw records or pass by hand, then calls
// record and compares the result, often filtered to the calls it cares about. The string helpers
// spell a call as the recording device's log does, so a change in that log's format must be made
// here too. Several helpers read passes[0] or the renderer's buffer views, so they are of use only
// after a pass has been built.
class FramebufferRecordingTest : public FramebufferRendererFixture {
protected:
    // A pass of `count` records over the colour and depth entry, each a
    // type-2 draw with the same viewport, scissor and pipeline until changed.
    void makePass(uint32_t count, RenderFramebufferCache::Entry* passEntry = nullptr) {
        // The draws only give the pass its records. What the renderer worked out for them is
        // overwritten below, so a test starts from known values and changes just the fields it is
        // about.
        for (uint32_t i = 0; i < count; i++) {
            draw(ProjectionType::Orthographic);
        }
        FramebufferPassParams p = params();
        if (passEntry != nullptr) {
            p.framebufferEntry = passEntry;
        }
        renderer->addFramebuffer(p);
        renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
        renderer->waitForUploads();
        // Every record becomes the same plain draw, so any state change in the recorded calls
        // comes from an edit made by the test. Edits must therefore come after makePass, or this
        // loop wipes them out.
        for (DrawRecord& r : renderer->drawRecords) {
            r = plain();
        }
    }
    DrawRecord plain() const {
        DrawRecord r;
        r.type = DrawRecordType::RSPTriangles;
        r.pipeline = pipelineA;
        r.viewport = {0, 0, 960, 480, 0, 1};
        r.scissor = {0, 0, 960, 480};
        // Two triangles from position 6 give the arguments seen throughout the tests: 2 * 3 = 6
        // vertices or indices, 1 instance, start 6, as in "drawIndexedInstanced 6 1 6 0 0". The
        // nonzero start shows that the record's offset reaches the call.
        r.start = 6;
        r.triangleCount = 2;
        return r;
    }
    // "op args" of every call on the worker's list since the last clear.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const RenderCall& call : log.calls()) {
            // The log also holds calls on other objects, so only those made on this worker's
            // command list are kept, in the order they were recorded.
            if (call.object == worker.commandList.get()) {
                out.push_back(call.args.empty() ? call.op : call.op + " " + call.args);
            }
        }
        return out;
    }
    std::vector<std::string> record() {
        // The log and the list's push constants are both emptied first, so the returned calls and
        // the indices given to pushedWords cover this one recording and nothing from the set-up or
        // an earlier case.
        log.clear();
        listOf().pushConstants.clear();
        renderer->recordFramebuffer(&worker, 0);
        return calls();
    }
    // A null holder is spelled as a null pointer instead of being dereferenced, so a missing set
    // shows up as a mismatch in the comparison and not as a crash.
    static std::string set(const RenderDescriptorSetBase* holder, uint32_t index) {
        return "setGraphicsDescriptorSet " + pointer(holder != nullptr ? holder->get() : nullptr) + " " +
               std::to_string(index);
    }
    // This is a stand-alone token, not a call the device logs: squash puts it in place of the real
    // five calls, so expected lists that use it must be compared with squashed output.
    std::string bindLayoutAndSets(bool readOnly) const {
        return "layout+sets " + std::string(readOnly ? "read" : "write");
    }
    // The five calls that bind the raster layout and sets, as one line.
    std::vector<std::string> squash(const std::vector<std::string>& in) const {
        // The pass supplies the two depth sets to compare with, so a pass must exist before this
        // is called.
        const FramebufferPass& pass = renderer->passes[0];
        const std::string layout = "setGraphicsPipelineLayout " + pointer(renderer->rasterLayout);
        std::vector<std::string> out;
        for (size_t i = 0; i < in.size(); i++) {
            // A run is folded only if the layout is followed directly by sets 0, 1 and 2 in that
            // order, with a fifth call still in range. Anything else passes through unchanged,
            // which is why a later bind of set 3 alone, or of sets 1 and 2 for another texture
            // page, stays visible to the tests.
            if (in[i] == layout && i + 4 < in.size() && in[i + 1] == set(renderer->commonSet.get(), 0) &&
                in[i + 2] == set(renderer->textureSet.get(), 1) && in[i + 3] == set(renderer->tmemSet.get(), 2)) {
                // The fifth call tells which depth set was bound, and the token keeps that as
                // "read" or "write". A call that is neither fails the test here and prints itself,
                // since the token alone would hide it.
                const bool readOnly = in[i + 4] == set(pass.depthReadSet.get(), 3);
                EXPECT_TRUE(readOnly || in[i + 4] == set(pass.depthWriteSet.get(), 3)) << in[i + 4];
                out.push_back(bindLayoutAndSets(readOnly));
                // Four are skipped here and the loop's own increment takes the fifth, so the next
                // call looked at is the one after the run.
                i += 4;
            } else {
                out.push_back(in[i]);
            }
        }
        return out;
    }
    std::string tex(const RenderTexture* t, RenderTextureLayout layout) const {
        return pointer(t) + ":" + std::to_string(uint32_t(layout));
    }
    // Nothing stands between "buffers" and "textures" because the barrier covers no buffer. The
    // depth texture is the only one named, which sets this line apart from the pass's opening
    // barrier, where colour comes first.
    std::string depthBarrier(RenderTextureLayout layout) const {
        return "barriers 1 buffers textures " + tex(depth.texture.get(), layout);
    }
    // The entry has two framebuffers, and the read-only one goes with the depth texture in its
    // read layout. The tests expect both to change together.
    std::string framebuffer(bool readOnly) const {
        return "setFramebuffer " +
               pointer(readOnly ? entry->readOnlyDepthFramebuffer.get() : entry->framebuffer.get());
    }
    std::string passBarriers() const {
        return "barriers 1 buffers textures " + tex(color.texture.get(), RenderTextureLayout::COLOR_WRITE) + " " +
               tex(depth.texture.get(), RenderTextureLayout::DEPTH_WRITE);
    }
    // Builds the single call that binds three views from slot 0, with each view as buffer, offset
    // 0, size and stride. RSP draws and the other kinds take their views from different arrays, so
    // the flag decides which buffers are expected.
    std::string vertexBuffers(bool rsp) const {
        const RenderVertexBufferView* v = rsp ? renderer->rspVertexViews : renderer->rdpVertexViews;
        std::string out = "setVertexBuffers 0 3";
        const uint32_t strides[] = {16, 8, 16};
        for (int i = 0; i < 3; i++) {
            out += " " + pointer(v[i].buffer.buffer) + "+0:" + std::to_string(v[i].size) + ":" +
                   std::to_string(strides[i]);
        }
        return out;
    }
    // A null view is the expected call for draws without indices: the recorder unbinds the index
    // buffer explicitly and does not leave the previous one in place.
    std::string indexBuffer(const RenderIndexBufferView* view) const {
        if (view == nullptr) {
            return "setIndexBuffer null";
        }
        return "setIndexBuffer " + pointer(view->buffer.buffer) + "+0 " + std::to_string(view->size) + " " +
               std::to_string(uint32_t(view->format));
    }
    std::string pipelineCall(const RenderPipeline* p) const { return "setPipeline " + pointer(p); }

    RenderPipeline* pipelineA = nullptr;
    RenderPipeline* pipelineB = nullptr;

    void SetUp() override {
        FramebufferRendererFixture::SetUp();
        pipelineA = uberPipeline(0);
        pipelineB = uberPipeline(3);
        // The vertex test needs this buffer: its barriers before and after the dispatch name
        // output 6, and the expected calls there are built from this pointer.
        workload.outputBuffers[6].buffer = device.createBuffer({1024, RenderHeapType::DEFAULT,
                                                                RenderBufferFlag::STORAGE, false});
        workload.outputBuffers[6].capacity = 1024;
        for (uint32_t i : {0u, 1u, 2u}) {
            workload.outputBuffers[i].buffer =
                device.createBuffer({1024, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX, false});
        }
        // The plain draw reads six face indices from position 6, so positions 6 to 11, which lie
        // inside these 30.
        workload.drawData.worldIndices.resize(10);
        workload.drawData.faceIndices.resize(30);
    }
};

// With three identical records, vertex input, viewport, scissor and pipeline are set for the first
// draw and not again. Push constants are the exception, since they carry the record's index and so
// differ for each draw.
TEST_F(FramebufferRecordingTest, ThreeEqualDrawsBindOnceAndDrawThrice) {
    makePass(3);
    const std::vector<std::string> got = squash(record());
    const std::vector<std::string> want = {
        passBarriers(),
        framebuffer(false),
        bindLayoutAndSets(false),
        vertexBuffers(true),
        indexBuffer(&renderer->faceIndexView),
        "setViewports 1 [0,0,960,480,0,1]",
        "setScissors 1 [0,0,960,480]",
        pipelineCall(pipelineA),
        "setGraphicsPushConstants",
        "drawIndexedInstanced 6 1 6 0 0",
        "setGraphicsPushConstants",
        "drawIndexedInstanced 6 1 6 0 0",
        "setGraphicsPushConstants",
        "drawIndexedInstanced 6 1 6 0 0",
    };
    std::vector<std::string> trimmed;
    for (const std::string& c : got) {
        // The arguments of the push constant calls are cut off so the list can be compared by
        // order alone; their contents are checked word by word below.
        trimmed.push_back(c.rfind("setGraphicsPushConstants", 0) == 0 ? "setGraphicsPushConstants" : c);
    }
    EXPECT_EQ(trimmed, want);
    // renderIndex, then halfPixelOffset (1 / 960, -1 / 480).
    ASSERT_EQ(listOf().pushConstants.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(pushedWords(i), (std::vector<uint32_t>{i, floatBits(1.0f / 960.0f), floatBits(-1.0f / 480.0f)}));
    }
    // Recording a pass that draws to both targets leaves both marked as needing a resolve.
    EXPECT_TRUE(color.resolvePending);
    EXPECT_TRUE(depth.resolvePending);
}

// A workload whose textures fill a fixed texture array goes on in a further
// page: each draw binds the texture and TMEM sets of its page before it is
// drawn, and a draw that reads no texture keeps whichever is bound.
TEST_F(FramebufferRecordingTest, EachDrawBindsTheTexturePageItsTilesAreIn) {
    makePass(4);
    // The renderer's own texture and TMEM sets are page 0, so the first extra page is page 1. It
    // gets separate sets, so their pointers tell in the log which page was bound.
    FramebufferRenderer::FixedTexturePage& second = renderer->extraTexturePages.emplace_back();
    second.textures = std::make_unique<RasterTextureArrayDescriptorSet>(8, &device);
    second.tmem = std::make_unique<RasterTextureArrayDescriptorSet>(8, &device);
    const uint32_t any = FramebufferRenderer::AnyTexturePage;
    // One entry for each record. Draw 0 reads no texture and keeps page 0 from the opening bind,
    // draw 1 switches to page 1, draw 2 finds it already bound, and draw 3 switches back. Two
    // switches are expected for four draws.
    renderer->recordTexturePage = {any, 1, 1, 0};
    std::vector<std::string> got;
    // Squashing first folds the opening bind into one token, so the descriptor set lines left over
    // are the page switches.
    for (const std::string& c : squash(record())) {
        if (c.rfind("setGraphicsDescriptorSet", 0) == 0 || c.rfind("draw", 0) == 0 || c.rfind("layout", 0) == 0) {
            got.push_back(c);
        }
    }
    const std::string draw = "drawIndexedInstanced 6 1 6 0 0";
    EXPECT_EQ(got, (std::vector<std::string>{
                       bindLayoutAndSets(false), draw, set(second.textures.get(), 1), set(second.tmem.get(), 2), draw,
                       draw, set(renderer->textureSet.get(), 1), set(renderer->tmemSet.get(), 2), draw}));
}

// Vertex input is bound again when the record type or the index source changes, even if the
// buffers turn out the same. Record 1 differs from record 0 only in its index view, yet the vertex
// buffers are set again with it. Record 4 is another type than record 3 and repeats both calls
// with unchanged arguments.
TEST_F(FramebufferRecordingTest, IndexSourceAndKindChangesRebindVertexInput) {
    makePass(5);
    std::vector<DrawRecord>& r = renderer->drawRecords;
    r[1].flags = DrawRecord::FlagTestZIndices;
    r[2].type = DrawRecordType::Rectangles;
    r[3].type = DrawRecordType::Rectangles;
    // An empty viewport drops the draw but not the vertex input step before it. Since record 2 has
    // the same type, that step adds no calls, so this record leaves no trace in the expected list.
    r[3].viewport.width = 0;  // skipped, after its vertex input
    r[4].type = DrawRecordType::RawTriangles;
    std::vector<std::string> vertexCalls;
    for (const std::string& c : record()) {
        if (c.rfind("setVertexBuffers", 0) == 0 || c.rfind("setIndexBuffer", 0) == 0 || c.rfind("draw", 0) == 0) {
            vertexCalls.push_back(c);
        }
    }
    EXPECT_EQ(vertexCalls, (std::vector<std::string>{
                               vertexBuffers(true), indexBuffer(&renderer->faceIndexView),
                               "drawIndexedInstanced 6 1 6 0 0",
                               vertexBuffers(true), indexBuffer(&renderer->testZIndexView),
                               "drawIndexedInstanced 6 1 6 0 0",
                               vertexBuffers(false), indexBuffer(nullptr), "drawInstanced 6 1 6 0",
                               vertexBuffers(false), indexBuffer(nullptr), "drawInstanced 6 1 6 0",
                           }));
}

// Each switch is expected as barrier, then framebuffer, then depth set 3, all before the draw that
// needs it. Record 1 adds nothing because comparing works with read-only depth. Record 3, with omL
// 0xC20, shows that the decal bits win over the update bit.
TEST_F(FramebufferRecordingTest, DecalsSwitchToReadOnlyDepthAndDepthUpdatesSwitchBack) {
    makePass(4);
    std::vector<DrawRecord>& r = renderer->drawRecords;
    r[0].shaderDescription.omL = 0xC00;         // decal
    r[1].shaderDescription.omL = 0x10;          // compare only: stays read-only
    r[2].shaderDescription.omL = 0x20;          // update: back to writable
    r[3].shaderDescription.omL = 0xC00 | 0x20;  // decal with update: read-only again
    std::vector<std::string> depthCalls;
    const FramebufferPass& pass = renderer->passes[0];
    for (const std::string& c : squash(record())) {
        // The depth barriers are matched as whole lines, so the pass's opening barrier, which also
        // names the colour texture, is left out. The opening bind is left out too, since squash
        // has turned it into a token.
        if (c.rfind("setFramebuffer", 0) == 0 || c == depthBarrier(RenderTextureLayout::DEPTH_READ) ||
            c == depthBarrier(RenderTextureLayout::DEPTH_WRITE) || c == set(pass.depthReadSet.get(), 3) ||
            c == set(pass.depthWriteSet.get(), 3) || c.rfind("draw", 0) == 0) {
            depthCalls.push_back(c);
        }
    }
    const std::string drawn = "drawIndexedInstanced 6 1 6 0 0";
    EXPECT_EQ(depthCalls, (std::vector<std::string>{
                              framebuffer(false),
                              depthBarrier(RenderTextureLayout::DEPTH_READ), framebuffer(true),
                              set(pass.depthReadSet.get(), 3), drawn,
                              drawn,
                              depthBarrier(RenderTextureLayout::DEPTH_WRITE), framebuffer(false),
                              set(pass.depthWriteSet.get(), 3), drawn,
                              depthBarrier(RenderTextureLayout::DEPTH_READ), framebuffer(true),
                              set(pass.depthReadSet.get(), 3), drawn,
                          }));
}

TEST_F(FramebufferRecordingTest, ASecondListStartsWithTheWritableDepthFramebuffer) {
    makePass(2);
    FramebufferPass& pass = renderer->passes[0];
    // The pass is split by hand into two lists of one record each. The decal in the first leaves
    // depth read-only, so the second must move it back to writable and bind layout and sets anew
    // before it draws.
    pass.drawLists = {{0}, {1}};
    pass.listOrder = {{0, 0}, {1, 0}};
    renderer->drawRecords[0].shaderDescription.omL = 0xC00;
    std::vector<std::string> got;
    for (const std::string& c : squash(record())) {
        // Binds of set 3 alone are not collected, so the decal's own switch to the read set does
        // not appear in the expected list.
        if (c.rfind("setFramebuffer", 0) == 0 || c.rfind("barriers", 0) == 0 || c.rfind("layout+sets", 0) == 0) {
            got.push_back(c);
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       passBarriers(), framebuffer(false), bindLayoutAndSets(false),
                       depthBarrier(RenderTextureLayout::DEPTH_READ), framebuffer(true),
                       depthBarrier(RenderTextureLayout::DEPTH_WRITE), framebuffer(false), bindLayoutAndSets(false),
                   }));
}

// A record with post-blend noise is drawn once with its own pipeline and then again with the noise
// pipelines. The negative flag uses one noise pass, making two draws; without it there are two
// passes, making three. The last draw in each list belongs to record 1.
TEST_F(FramebufferRecordingTest, PostBlendNoiseDrawsTwoOrThreeTimes) {
    struct Case {
        uint8_t flags;
        std::vector<std::string> want;
    };
    makePass(2);
    const RenderPipeline* const* noise = renderer->postBlendPipelines;
    // The expected lists hold these pipelines by pointer, and the recorder leaves out a noise pass
    // that has no pipeline, so the test stops here if the first is missing.
    ASSERT_NE(noise[0], nullptr);
    const std::string drawn = "drawInstanced 6 1 6 0";
    const Case cases[] = {
        {DrawRecord::FlagPostBlendNoise | DrawRecord::FlagPostBlendNegative,
         {pipelineCall(pipelineA), drawn, pipelineCall(noise[2]), drawn, pipelineCall(pipelineA), drawn}},
        {DrawRecord::FlagPostBlendNoise,
         {pipelineCall(pipelineA), drawn, pipelineCall(noise[0]), drawn, pipelineCall(noise[1]), drawn,
          pipelineCall(pipelineA), drawn}},
    };
    for (const Case& c : cases) {
        for (DrawRecord& r : renderer->drawRecords) {
            // Rectangles are drawn without indices, which is why the expected draws are
            // drawInstanced. The records are kept between the cases, and only the flags of record
            // 0 change.
            r.type = DrawRecordType::Rectangles;
        }
        renderer->drawRecords[0].flags = c.flags;
        std::vector<std::string> got;
        for (const std::string& call : record()) {
            if (call.rfind("setPipeline", 0) == 0 || call.rfind("draw", 0) == 0) {
                got.push_back(call);
            }
        }
        // The cache is cleared after the noise passes: the next draw sets its own pipeline.
        EXPECT_EQ(got, c.want) << int(c.flags);
    }
}

// A driver that refuses some of the uber shader's pipelines (here pipeline 0,
// no depth and no coverage, and the adding noise pass): the shader says so
// once and keeps none of them; a draw that would bind one is skipped whole,
// a noise pass without its pipeline is left out, and the rest draws as before.
TEST_F(FramebufferRecordingTest, DrawsWhoseUberPipelineWasRefusedAreSkipped) {
    // The hook has to be in place before the shader cache is set up below, because that is when
    // the pipelines are requested. It sees only descriptions, so it picks its targets by blend and
    // depth state: a source factor of ONE marks the noise pipelines, and the add operation singles
    // out one kind of them.
    device.refuseGraphicsPipeline = [](const RenderGraphicsPipelineDesc& d) {
        const RenderBlendDesc& blend = d.renderTargetBlend[0];
        const bool postBlend = blend.srcBlend == RenderBlend::ONE;
        const bool firstUber = !postBlend && !d.depthEnabled && blend.dstBlendAlpha != RenderBlend::ONE;
        return firstUber || (postBlend && blend.blendOp == RenderBlendOperation::ADD);
    };
    testing::internal::CaptureStderr();
    test_support::setupShaderCache(shaderCache, &device, library);
    // Waiting comes before the captured text is read, so that every pipeline has been tried and
    // the message is complete.
    shaderCache.getUberShader()->waitForPipelines();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "2 of the 11 uber raster pipelines could not be created; the draws that need them are skipped.\n");
    const RasterShaderUber& uber = *shaderCache.getUberShader();
    EXPECT_EQ(uber.pipelines[0], nullptr);
    for (uint32_t i = 1; i < RasterShaderUber::PipelineCount; i++) {
        EXPECT_NE(uber.pipelines[i], nullptr) << i;
    }
    EXPECT_EQ(uber.postBlendNoiseAddPipeline, nullptr);
    ASSERT_NE(uber.postBlendNoiseSubtractPipeline, nullptr);

    constexpr uint32_t DepthCompare = 0x10;
    // makePass is not used here because it would overwrite the pipelines the renderer chose, and
    // that choice is under test. The first draw asks for no depth and so falls on the refused
    // pipeline 0, while the two with depth compare get pipeline 1.
    draw(ProjectionType::Orthographic);
    draw(ProjectionType::Orthographic).shaderDescription.omL = DepthCompare;
    draw(ProjectionType::Orthographic).shaderDescription.omL = DepthCompare;
    renderer->addFramebuffer(params());
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    renderer->waitForUploads();
    std::vector<uint32_t> drawn;
    for (uint32_t i = 0; i < renderer->drawRecords.size(); i++) {
        // The positions of the three draws among the records are looked up instead of assumed, and
        // later checks go through this list.
        if (renderer->drawRecords[i].type == DrawRecordType::RSPTriangles) {
            drawn.push_back(i);
        }
    }
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(renderer->drawRecords[drawn[0]].pipeline, nullptr);
    EXPECT_EQ(renderer->drawRecords[drawn[1]].pipeline, uber.pipelines[1].get());
    // Of the two passes this flag asks for, only the subtracting one has a pipeline, so the record
    // should be drawn twice and not three times.
    renderer->drawRecords[drawn[2]].flags |= DrawRecord::FlagPostBlendNoise;

    std::vector<std::string> got;
    for (const std::string& call : record()) {
        if (call.rfind("setPipeline", 0) == 0 || call.rfind("draw", 0) == 0) {
            got.push_back(call);
        }
    }
    auto drawOf = [&](uint32_t index) {
        // These records keep the start the renderer gave them, so the expected text takes it from
        // each record instead of the fixed 6 used elsewhere.
        return "drawIndexedInstanced 6 1 " + std::to_string(renderer->drawRecords[index].start) + " 0 0";
    };
    EXPECT_EQ(got, (std::vector<std::string>{pipelineCall(uber.pipelines[1].get()), drawOf(drawn[1]),
                                             drawOf(drawn[2]), pipelineCall(uber.postBlendNoiseSubtractPipeline.get()),
                                             drawOf(drawn[2])}));
    // Three draws are recorded but only two pushes: the skipped draw pushes nothing, and the noise
    // pass reuses the constants already pushed for its record.
    ASSERT_EQ(listOf().pushConstants.size(), 2u);
    EXPECT_EQ(pushedWords(0)[0], drawn[1]);
    EXPECT_EQ(pushedWords(1)[0], drawn[2]);
}

// Rectangles are left, top, right, bottom, with right and bottom exclusive, and are cut to the 960
// by 480 target. A clear of the whole target is recorded with a rectangle count of 0, so {-4, -4,
// 964, 484} ends up as 0 rectangles while {100, 200, 1200, 600} becomes one, [100,200,960,480]. A
// rectangle wholly outside must give no call at all, since a count of 0 would clear everything.
TEST_F(FramebufferRecordingTest, ClearsTakeTheWholeTargetOrOneRectangle) {
    struct Case {
        const char* name;
        bool depthOnly;
        RenderRect rect;
        std::string want;
    } cases[] = {
        {"whole colour target", false, {0, 0, 960, 480}, "clearColor 0 0.25 0.5 0.75 1 0"},
        {"one pixel narrower", false, {0, 0, 959, 480}, "clearColor 0 0.25 0.5 0.75 1 1 [0,0,959,480]"},
        {"whole depth target", true, {0, 0, 960, 480}, "clearDepth true 0.5 0"},
        {"depth rectangle", true, {8, 4, 100, 480}, "clearDepth true 0.5 1 [8,4,100,480]"},
        // A fill reaching past the target clears only its part inside the render area.
        {"past the bottom right", false, {100, 200, 1200, 600}, "clearColor 0 0.25 0.5 0.75 1 1 [100,200,960,480]"},
        {"over the whole target and beyond", false, {-4, -4, 964, 484}, "clearColor 0 0.25 0.5 0.75 1 0"},
        {"depth past the bottom", true, {0, 400, 960, 900}, "clearDepth true 0.5 1 [0,400,960,480]"},
        {"wholly outside", false, {960, 0, 1000, 480}, ""},
        {"depth wholly below", true, {0, 480, 960, 500}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.fbPairs[0].reset();
        workload.fbPairs[0].scissorRect = WholePair;
        // Every case builds a new pass, so the pair and the renderer are reset first;
        // drawRecords[0] and pass 0 then belong to the current case.
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        makePass(1, c.depthOnly ? depthOnlyEntry : entry);
        DrawRecord& r = renderer->drawRecords[0];
        r.type = DrawRecordType::Clear;
        r.clearRect = c.rect;
        r.clearColor = {0.25f, 0.5f, 0.75f, 1.0f};
        r.clearDepth = 0.5f;
        std::vector<std::string> got;
        for (const std::string& call : record()) {
            // The second prefix matches the layout, the descriptor sets and the push constants
            // alike, so the count checked below also proves that a clear pushes no constants.
            if (call.rfind("clear", 0) == 0 || call.rfind("setGraphics", 0) == 0) {
                got.push_back(call);
            }
        }
        // The five calls are the layout and sets 0 to 3, which a list with a colour target binds
        // even if it holds nothing but a clear.
        const size_t binds = c.depthOnly ? 0 : 5;  // a depth-only list of clears binds nothing
        if (c.want.empty()) {
            EXPECT_EQ(got.size(), binds) << "nothing is cleared";
            for (const std::string& call : got) EXPECT_NE(call.rfind("clear", 0), 0u) << call;
        } else {
            ASSERT_EQ(got.size(), binds + 1);
            EXPECT_EQ(got.back(), c.want);
        }
    }
}

// The test reads depth in a compute shader and writes the index buffer, so depth goes to its read
// layout first, and barriers on the index buffer surround the dispatch. Afterwards layout, sets,
// vertex input, viewport, scissor and pipeline are all set again, although record 2 equals record
// 0. Depth stays read-only, so the sets come back in their read form and no framebuffer call
// follows.
TEST_F(FramebufferRecordingTest, AVertexTestDispatchesAndResetsTheCaches) {
    makePass(3);
    std::vector<DrawRecord>& r = renderer->drawRecords;
    r[1] = DrawRecord{};
    r[1].type = DrawRecordType::VertexTestZ;
    r[1].testZ = {{3.0f, 2.0f}, 41, 12, 0, 30};
    const FramebufferPass& pass = renderer->passes[0];
    const std::vector<std::string> got = squash(record());
    const std::string indexOut = pointer(workload.outputBuffers[6].buffer.get());
    const std::vector<std::string> want = {
        passBarriers(),
        framebuffer(false),
        bindLayoutAndSets(false),
        vertexBuffers(true),
        indexBuffer(&renderer->faceIndexView),
        "setViewports 1 [0,0,960,480,0,1]",
        "setScissors 1 [0,0,960,480]",
        pipelineCall(pipelineA),
        "setGraphicsPushConstants 0",
        "drawIndexedInstanced 6 1 6 0 0",
        depthBarrier(RenderTextureLayout::DEPTH_READ),
        framebuffer(true),
        set(pass.depthReadSet.get(), 3),
        "barriers 2 buffers " + indexOut + ":2 textures",
        pipelineCall(library.rspVertexTestZ.pipeline.get()),
        "setComputePipelineLayout " + pointer(library.rspVertexTestZ.pipelineLayout.get()),
        "setComputePushConstants 0",
        "setComputeDescriptorSet " + pointer(renderer->indexSet->get()) + " 0",
        "setComputeDescriptorSet " + pointer(pass.depthReadSet->get()) + " 1",
        "dispatch 1 1 1",
        "barriers 1 buffers " + indexOut + ":1 textures",
        bindLayoutAndSets(true),
        vertexBuffers(true),
        indexBuffer(&renderer->faceIndexView),
        "setViewports 1 [0,0,960,480,0,1]",
        "setScissors 1 [0,0,960,480]",
        pipelineCall(pipelineA),
        "setGraphicsPushConstants 0",
        "drawIndexedInstanced 6 1 6 0 0",
    };
    std::vector<std::string> trimmed;
    for (const std::string& c : got) {
        const bool push = c.rfind("setGraphicsPushConstants", 0) == 0 || c.rfind("setComputePushConstants", 0) == 0;
        // Push constant calls keep only the first character of their arguments, enough for the
        // order check; other calls are compared in full.
        trimmed.push_back(push ? c.substr(0, c.find(' ') + 2) : c);
    }
    EXPECT_EQ(trimmed, want);
    // The compute push constants are the record's 24 bytes.
    ASSERT_EQ(listOf().pushConstants.size(), 3u);
    // Index 1 is the dispatch, as the pushes are stored in order: draw 0, vertex test, draw 2. The
    // six words are the two floats and four integers set on the record above.
    EXPECT_EQ(pushedWords(1), (std::vector<uint32_t>{floatBits(3.0f), floatBits(2.0f), 41, 12, 0, 30}));
}

// A depth-only list of clears binds nothing, but one with a draw or vertex test needs the layout
// and sets. They are bound once as writable at the start, and again as read-only after the
// dispatch.
TEST_F(FramebufferRecordingTest, ADepthOnlyPassWithDrawsBindsTheLayoutAndSets) {
    makePass(2, depthOnlyEntry);
    renderer->drawRecords[1].type = DrawRecordType::VertexTestZ;
    std::vector<std::string> got;
    for (const std::string& c : squash(record())) {
        // The barrier prefix requires "textures" straight after "buffers", so the index buffer
        // barriers around the dispatch are filtered out and only the depth transitions remain.
        if (c.rfind("layout+sets", 0) == 0 || c.rfind("setPipeline", 0) == 0 || c.rfind("barriers 1 buffers textures", 0) == 0) {
            got.push_back(c);
        }
    }
    // Without colour the vertex test follows the depth target's sample count.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "barriers 1 buffers textures " + tex(depth.texture.get(), RenderTextureLayout::DEPTH_WRITE),
                       bindLayoutAndSets(false), pipelineCall(pipelineA),
                       "barriers 1 buffers textures " + tex(depth.texture.get(), RenderTextureLayout::DEPTH_READ),
                       pipelineCall(library.rspVertexTestZ.pipeline.get()), bindLayoutAndSets(true),
                   }));
    // Colour is not attached to this pass, so recording it must leave the colour target's flag
    // alone.
    EXPECT_FALSE(color.resolvePending);
    EXPECT_TRUE(depth.resolvePending);
}

// Gives recordSetup one job of each kind and checks their order by position in the call list:
// dummy barriers, barriers before the copies, the copies, the extra buffer's barrier, the vertex
// passes, the render indices' barrier, and the tile copies last.
TEST_F(FramebufferRecordingTest, SetupRecordsDummyBarriersUploadsVertexPassesAndTileCopies) {
    makePass(1);
    BufferUploader extra(&device);
    std::vector<float> values(8, 1.0f);
    BufferPair extraTarget;
    extra.submit(&worker, {{values.data(), 0, 8, 4, RenderBufferFlag::STORAGE, {}, &extraTarget}});
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    auto tileCopy = device.createTexture({RenderTextureDimension::TEXTURE_2D, 8, 8, 1, 1, RenderMultisampling(),
                                          RenderFormat::R8G8B8A8_UNORM});
    // The list holds a plain pointer, so the texture created above has to outlive the recordSetup
    // call that uses it.
    renderer->pendingTextureBarriers.emplace_back(tileCopy.get(), RenderTextureLayout::SHADER_READ);
    RSPProcessor processor(&device);
    VertexPassParams vp;
    vp.drawData = &workload.drawData;
    vp.drawBuffers = workload.drawBuffers;
    vp.outputs = workload.outputBuffers;
    processor.update(vp);

    log.clear();
    renderer->recordSetup(&worker, {&extra}, &processor, nullptr, workload.outputBuffers);
    renderer->waitForUploads();
    const std::vector<std::string> got = calls();
    // Returns the position of the first call at or after `from` that begins with the prefix. If
    // there is none it reports a failure and returns the size of the list.
    auto find = [&](const std::string& prefix, size_t from = 0) {
        for (size_t i = from; i < got.size(); i++) {
            if (got[i].rfind(prefix, 0) == 0) return i;
        }
        ADD_FAILURE() << "no " << prefix;
        return got.size();
    };
    const std::string extraGpu = pointer(extraTarget.gpuBuffer.get());
    const std::string indicesGpu = pointer(renderer->renderIndicesBuffers.gpuBuffer.get());
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "barriers 3 buffers textures " + tex(renderer->colorDummy.get(), RenderTextureLayout::SHADER_READ));
    EXPECT_EQ(got[1], "barriers 3 buffers textures " + tex(renderer->depthDummy.get(), RenderTextureLayout::DEPTH_READ));
    // Pre-copy barriers of the extra uploader, then the renderer's; copies likewise.
    const size_t extraPre = find("barriers 4 buffers " + extraGpu);
    // Both uploaders' barriers must come before either copy, and the copies then run in the same
    // order. The order is extraPre, ownPre, extraCopy, ownCopy.
    const size_t ownPre = find("barriers 4 buffers " + indicesGpu);
    const size_t extraCopy = find("copyBufferRegion " + extraGpu);
    const size_t ownCopy = find("copyBufferRegion " + indicesGpu);
    // The search starts after the last copy, so it finds the first barrier that follows the
    // uploads. It must name the extra buffer and precede the dispatch, so the vertex passes can
    // read what was uploaded.
    const size_t extraPost = find("barriers", ownCopy + 1);
    const size_t dispatch = find("dispatch");
    EXPECT_LT(extraPre, ownPre);
    EXPECT_LT(ownPre, extraCopy);
    EXPECT_LT(extraCopy, ownCopy);
    EXPECT_NE(got[extraPost].find(extraGpu), std::string::npos);
    EXPECT_LT(extraPost, dispatch);
    // The render indices become readable after the vertex passes.
    bool ownPostAfterDispatch = false;
    // Any later barrier that names the render indices counts, since other buffers may share the
    // same call.
    for (size_t i = dispatch; i < got.size(); i++) {
        ownPostAfterDispatch = ownPostAfterDispatch ||
                               (got[i].rfind("barriers", 0) == 0 && got[i].find(indicesGpu) != std::string::npos);
    }
    EXPECT_TRUE(ownPostAfterDispatch);
    // Last, the tile copies go to shader read.
    EXPECT_EQ(got.back().rfind("barriers 3 buffers textures", 0), 0u) << got.back();
    EXPECT_NE(got.back().find(tex(tileCopy.get(), RenderTextureLayout::SHADER_READ)), std::string::npos);

    // The dummies' first barriers are recorded once.
    log.clear();
    // A second call without uploaders or vertex passes must not mention the colour dummy anywhere,
    // which shows that its first transition is remembered between set-ups.
    renderer->recordSetup(&worker, {}, nullptr, nullptr, workload.outputBuffers);
    for (const std::string& c : calls()) {
        EXPECT_EQ(c.find(pointer(renderer->colorDummy.get())), std::string::npos) << c;
    }
    renderer->waitForUploads();
}

}  // namespace
}  // namespace framebuffer_test
