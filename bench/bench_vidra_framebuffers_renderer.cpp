// Building and recording one framebuffer pass of 5,000 draws: addFramebuffer
// turns the pair's draw calls into draw records, recordFramebuffer walks them
// into a command list that discards every call, so the figure is the
// renderer's own per-draw CPU cost.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "support/renderer_shaders.hpp"

namespace {

using namespace Vidra;

// Scene prepares one framebuffer pass once: shaders, a colour and a depth target, a framebuffer
// entry over both, and a workload with a single pair of four projections. The benchmark then
// repeats three steps on it: reset the renderer, add the pass from the shared params, and record
// it through the worker's command list. The workload is only built in the constructor, so each
// iteration starts from the same draws. The params and the worker refer to other members by
// address, which ties the steps to one Scene that stays in place.
constexpr uint32_t DrawCount = 5000;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Each override has an empty body, so a recorded call costs little more than the virtual dispatch.
// The parameters keep their names, which is why the unused-parameter warning is switched off
// around the class. An override added here must stay empty too, or its work is counted as the
// renderer's.
class DiscardingCommandList : public RenderCommandList {
public:
    void begin() override {}
    void end() override {}
    void barriers(Vidra::RenderBarrierStages stages, const Vidra::RenderBufferBarrier* bufferBarriers,
                  uint32_t bufferBarrierCount, const Vidra::RenderTextureBarrier* textureBarriers,
                  uint32_t textureBarrierCount) override {}
    void dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) override {}
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, Vidra::RenderBufferReference shaderBindingTable,
                   const Vidra::RenderShaderBindingGroupsInfo& groupsInfo) override {}
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override {}
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override {}
    void setPipeline(const Vidra::RenderPipeline* pipeline) override {}
    void setComputePipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override {}
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override {}
    void setComputeDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override {}
    void setGraphicsPipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override {}
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) override {}
    void setGraphicsDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override {}
    void setRaytracingPipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override {}
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) override {}
    void setRaytracingDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override {}
    void setIndexBuffer(const Vidra::RenderIndexBufferView* view) override {}
    void setVertexBuffers(uint32_t startSlot, const Vidra::RenderVertexBufferView* views, uint32_t viewCount,
                          const Vidra::RenderInputSlot* inputSlots) override {}
    void setViewports(const Vidra::RenderViewport* viewports, uint32_t count) override {}
    void setScissors(const Vidra::RenderRect* scissorRects, uint32_t count) override {}
    void setFramebuffer(const Vidra::RenderFramebuffer* framebuffer) override {}
    void clearColor(uint32_t attachmentIndex, Vidra::RenderColor color, const Vidra::RenderRect* clearRects,
                    uint32_t clearRectsCount) override {}
    void clearDepth(bool clearDepth, float depthValue, const Vidra::RenderRect* clearRects,
                    uint32_t clearRectsCount) override {}
    void copyBufferRegion(Vidra::RenderBufferReference dstBuffer, Vidra::RenderBufferReference srcBuffer,
                          uint64_t size) override {}
    void copyTextureRegion(const Vidra::RenderTextureCopyLocation& dstLocation,
                           const Vidra::RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                           uint32_t dstZ, const Vidra::RenderBox* srcBox) override {}
    void copyBuffer(const Vidra::RenderBuffer* dstBuffer, const Vidra::RenderBuffer* srcBuffer) override {}
    void copyTexture(const Vidra::RenderTexture* dstTexture, const Vidra::RenderTexture* srcTexture) override {}
    void resolveTexture(const Vidra::RenderTexture* dstTexture, const Vidra::RenderTexture* srcTexture) override {}
    void resolveTextureRegion(const Vidra::RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const Vidra::RenderTexture* srcTexture, const Vidra::RenderRect* srcRect) override {}
    void buildBottomLevelAS(const Vidra::RenderAccelerationStructure* dstAccelerationStructure,
                            Vidra::RenderBufferReference scratchBuffer,
                            const Vidra::RenderBottomLevelASBuildInfo& buildInfo) override {}
    void buildTopLevelAS(const Vidra::RenderAccelerationStructure* dstAccelerationStructure,
                         Vidra::RenderBufferReference scratchBuffer, Vidra::RenderBufferReference instancesBuffer,
                         const Vidra::RenderTopLevelASBuildInfo& buildInfo) override {}

};
#pragma GCC diagnostic pop

// Member order matters: the log comes before the interface and device that write to it, and the
// device before the worker and framebuffer cache that take its address. Destruction runs the other
// way, so the renderer goes before what it was built on. A Scene must not be copied or moved,
// since params would keep pointing into the old one.
struct Scene {
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    test_support::RecordingRenderDevice device{log};
    RenderWorker worker{&device, "Benchmark", RenderCommandListType::DIRECT};
    ShaderLibrary library{false, false};
    ShaderCache shaderCache{0, 1};
    RenderTarget color{0x100000, RenderTarget::UsageColor, RenderMultisampling(), false};
    RenderTarget depth{0x200000, RenderTarget::UsageDepth, RenderMultisampling(), false};
    RenderFramebufferCache framebufferCache{&device};
    RenderFramebufferCache::Entry* entry = nullptr;
    Workload workload;
    std::unique_ptr<FramebufferRenderer> renderer;
    FramebufferPassParams params;

    Scene() {
        test_support::setupRendererShaders(library, &renderInterface, &device);
        test_support::setupShaderCache(shaderCache, &device, library);
        // 1280 x 960 is the 320 x 240 framebuffer at four times its size on both axes, and has to
        // agree with targetWidth, targetHeight and resolutionScale below. The targets are set up
        // before the framebuffer cache is asked for an entry over them.
        color.setupColor(&worker, 1280, 960);
        depth.setupDepth(&worker, 1280, 960);
        // Address and usage repeat those given to the color and depth members, so the keys
        // describe the same targets that are passed with them.
        const RenderTargetKey colorKey{0x100000, 320, 2, RenderTarget::UsageColor};
        const RenderTargetKey depthKey{0x200000, 320, 2, RenderTarget::UsageDepth};
        // Keeps a pointer to an entry the cache handed out by reference. The scene asks the cache
        // for no second entry and declares it before the renderer, so the entry outlives its user.
        entry = &framebufferCache.get(RenderFramebufferKey::make(colorKey, &depthKey), &color, &depth);
        // Replaces the worker's own list only after the targets were set up through that worker;
        // from here on whatever is recorded through it is dropped.
        worker.commandList = std::make_unique<DiscardingCommandList>();
        renderer = std::make_unique<FramebufferRenderer>(&worker, false, 0, &library);

        // A frame's mix: runs of RSP draws under two projections, some with a
        // narrower scissor or a decal depth mode, then rectangles and fills.
        workload.fbPairs.resize(1);
        workload.fbPairCount = 1;
        FramebufferPair& pair = workload.fbPairs[0];
        pair.colorSiz = 2;
        pair.scissorRect = {0, 0, 1280, 960};
        // Four entries, one for each transformsIndex from 0 to 3 assigned below.
        workload.drawData.viewportOrigins.assign(4, FramebufferRenderer::NoOrigin);
        // 5000 / 4 = 1250 draws for each projection. DrawCount has to stay a multiple of four: the
        // division would otherwise drop the remainder, while the index buffers, the draw budget
        // and the reported rate still use the full count.
        const uint32_t perProjection = DrawCount / 4;
        const ProjectionType types[4] = {ProjectionType::Perspective, ProjectionType::Orthographic,
                                         ProjectionType::Perspective, ProjectionType::Rectangle};
        pair.projections.resize(4);
        pair.projectionCount = 4;
        for (uint32_t p = 0; p < 4; p++) {
            Projection& projection = pair.projections[p];
            projection.type = types[p];
            projection.transformsIndex = p;
            projection.drawCalls.resize(perProjection);
            projection.drawCount = int32_t(perProjection);
            for (uint32_t i = 0; i < perProjection; i++) {
                DrawCall& d = projection.drawCalls[i];
                // Numbers the draws through all four projections without gaps: the last one is 3 *
                // 1250 + 1249 = 4999.
                d.instanceIndex = p * perProjection + i;
                // Two triangles take six indices, so each draw owns a separate run of six. The
                // last run covers 29994 to 29999 and exactly fills the 6 * DrawCount entries
                // allocated after the loop.
                d.faceIndicesStart = 6 * d.instanceIndex;
                d.rawIndicesStart = 6 * d.instanceIndex;
                d.triangleCount = 2;
                d.rect = {0, 0, 1280, 960};
                // Hits draws 0, 16, 32 and so on, 79 in each projection. The draw after each goes
                // back to the full scissor, so the rectangle changes twice around it.
                d.scissor = i % 16 == 0 ? FixedRect{32, 0, 1248, 960} : FixedRect{0, 0, 1280, 960};
                d.rectLeftOrigin = d.rectRightOrigin = FramebufferRenderer::NoOrigin;
                d.scissorLeftOrigin = d.scissorRightOrigin = FramebufferRenderer::NoOrigin;
                // The first test wins: draw 24 is divisible by both 8 and 3 and gets 0xC10, draw 9
                // gets 0x30 and draw 10 gets 0x10. Draws with the narrow scissor are multiples of
                // 16 and so fall in the 0xC10 group as well.
                const uint32_t omL = i % 8 == 0 ? 0xC10 : (i % 3 == 0 ? 0x30 : 0x10);
                // Five values of i % 5 with three of omL give 15 distinct descriptions, repeated
                // in each projection. Neighbouring draws differ in i % 5, so no two in a row share
                // a description.
                d.shaderDescription = {0xFFFFFFFFu, i % 5, omL, 0, 8};
                // Only the rectangle projection, and there every tenth draw: 125 of its 1250.
                // These cover half the width and half the height of the others.
                if (p == 3 && i % 10 == 0) {
                    d.otherModeH = 0x300000;
                    d.rect = {0, 0, 640, 480};
                }
            }
            pair.drawCount += perProjection;
        }
        // The indices stay zero. They only need to exist in the right number, as the command list
        // throws the draws away.
        workload.drawData.worldIndices.resize(6 * DrawCount);
        workload.drawData.faceIndices.resize(6 * DrawCount);

        params.worker = &worker;
        params.framebufferEntry = entry;
        params.workload = &workload;
        params.framebufferWidth = 320;
        params.framebufferHeight = 240;
        params.targetWidth = 1280;
        params.targetHeight = 960;
        params.shaderCache = &shaderCache;
        params.resolutionScale = {4.0f, 4.0f, 0.0f, 0.0f};
        params.targetAspect = 16.0f / 9.0f;
        params.extendedOriginRatio = 1.0f;
        // Equal to the number of draws in the pass, so the budget covers the whole of it.
        params.drawBudget = DrawCount;
    }
};

void BM_FramebufferPassOf5000Draws(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        // Resetting first makes the pass added next number 0 again, which is the index
        // recordFramebuffer is given.
        scene.renderer->resetFramebuffers(&scene.worker, false, 1.0f, RenderMultisampling());
        scene.renderer->addFramebuffer(scene.params);
        scene.renderer->recordFramebuffer(&scene.worker, 0);
        // The recording device logs the pass's few descriptor writes.
        scene.log.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawCount);
    // The counter holds the total number of draws; kIsRate makes the library divide it by the
    // measured time.
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * DrawCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramebufferPassOf5000Draws)->Unit(benchmark::kMicrosecond);

}  // namespace
