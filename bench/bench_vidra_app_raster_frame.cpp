// One frame of the drawn game's kind of draws rasterized on the machine's
// Vulkan device (the CPU driver on CI): a whole-target fill, then a board of
// cell quads, a few panels and rows of glyph-sized quads under a handful of
// combiner modes, at 320 x 240 drawn four times over. The same frame goes
// through the uber pipelines alone and, once the shader cache has built them,
// through the specialised pipelines of its shader descriptions. Reported per
// frame: the process's CPU time (the CPU driver rasterizes on threads of its
// own) beside the wall time of recording, executing and waiting.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "shaders/raster_shader.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "support/renderer_shaders.hpp"

namespace {

using namespace Vidra;

constexpr int32_t NativeW = 320, NativeH = 240;
constexpr uint32_t TargetW = 1280, TargetH = 960;
constexpr float4 Scale{4.0f, 4.0f, 0.0f, 0.0f};
constexpr uint32_t OmHFill = 0x300000;

// Combiner words for (0 - 0) * 0 + D in both cycles, colour and alpha: the
// first word holds selectors A and C, the second B and D.
constexpr uint32_t CombineL = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
constexpr uint32_t combineH(uint32_t colorD, uint32_t alphaD) {
    return (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (colorD << 15) | (7u << 12) | (alphaD << 9) |
           (colorD << 6) | (7u << 3) | alphaD;
}
// Shade; primitive colour; environment colour with shade alpha.
const uint32_t CombinesH[3] = {combineH(4, 4), combineH(3, 3), combineH(5, 4)};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct RasterFrame {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<RenderFramebufferCache> framebufferCache;
    std::unique_ptr<RenderTarget> color;
    std::unique_ptr<RenderTarget> depth;
    RenderFramebufferCache::Entry* entry = nullptr;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<Workload> workload;
    std::vector<ShaderDescription> descriptions;

    ~RasterFrame() {
        renderer.reset();
        uploader.reset();
        framebufferCache.reset();
        color.reset();
        depth.reset();
        workload.reset();
        cache.reset();
        library.reset();
        worker.reset();
        device.reset();
        renderInterface.reset();
    }

    bool setUp() {
        renderInterface = CreateVulkanInterface();
        device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
        if (device == nullptr) return false;
        worker = std::make_unique<RenderWorker>(device.get(), "Raster Benchmark", RenderCommandListType::DIRECT);
        library = std::make_unique<ShaderLibrary>(false, false);
        test_support::setupRendererShaders(*library, renderInterface.get(), device.get());
        cache = std::make_unique<ShaderCache>(2, 2);
        test_support::setupShaderCache(*cache, device.get(), *library);
        framebufferCache = std::make_unique<RenderFramebufferCache>(device.get());
        color = std::make_unique<RenderTarget>(0x100000, RenderTarget::UsageColor, RenderMultisampling(), false);
        depth = std::make_unique<RenderTarget>(0x200000, RenderTarget::UsageDepth, RenderMultisampling(), false);
        color->setupColor(worker.get(), TargetW, TargetH);
        depth->setupDepth(worker.get(), TargetW, TargetH);
        const RenderTargetKey colorKey{color->id, uint32_t(NativeW), 2, RenderTarget::UsageColor};
        const RenderTargetKey depthKey{depth->id, uint32_t(NativeW), 2, RenderTarget::UsageDepth};
        entry = &framebufferCache->get(RenderFramebufferKey::make(colorKey, &depthKey), color.get(), depth.get());
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), false, 0, library.get());
        uploader = std::make_unique<BufferUploader>(device.get());
        buildScene();
        return true;
    }

    DrawCall baseDraw(uint32_t combine, uint32_t flags) {
        DrawCall d;
        d.instanceIndex = uint32_t(workload->drawData.shaderDescriptions.size());
        d.scissor = {0, 0, NativeW * 4, NativeH * 4};
        d.rect = d.scissor;
        d.rectLeftOrigin = d.rectRightOrigin = FramebufferRenderer::NoOrigin;
        d.scissorLeftOrigin = d.scissorRightOrigin = FramebufferRenderer::NoOrigin;
        d.shaderDescription = {CombineL, CombinesH[combine], 0, 0, flags | RenderFlags::noDepthClip};
        d.triangleCount = 2;
        workload->drawData.shaderDescriptions.push_back(d.shaderDescription);
        RDPParams params{};
        workload->drawData.rdpParams.push_back(params);
        return d;
    }

    uint32_t addQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgba) {
        DrawData& data = workload->drawData;
        const uint32_t start = uint32_t(data.rdpTrianglePositions.size() / 4);
        const float corners[6][2] = {{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x0), float(y1)},
                                     {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}};
        for (const auto& c : corners) {
            data.rdpTrianglePositions.insert(data.rdpTrianglePositions.end(), {c[0], c[1], 0.0f, 1.0f});
            data.rdpTriangleTexcoords.insert(data.rdpTriangleTexcoords.end(), {0.0f, 0.0f});
            for (int shift = 24; shift >= 0; shift -= 8) {
                data.rdpTriangleColors.push_back(float((rgba >> shift) & 0xFF) / 255.0f);
            }
        }
        return start;
    }

    void addQuads(FramebufferPair& pair, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t columns,
                  int32_t rows, uint32_t combine) {
        for (int32_t row = 0; row < rows; row++) {
            for (int32_t column = 0; column < columns; column++) {
                DrawCall d = baseDraw(combine, 0);
                const int32_t x = x0 + column * w, y = y0 + row * h;
                d.rawIndicesStart =
                    addQuad(x + 1, y + 1, x + w - 1, y + h - 1, 0x20406080u + uint32_t(row * 97 + column * 31) * 0x10203u);
                pair.addDrawCall(d);
            }
        }
    }

    void buildScene() {
        workload = std::make_unique<Workload>();
        FramebufferPair& pair = workload->fbPairs.emplace_back();
        workload->fbPairCount = 1;
        pair.colorSiz = 2;
        pair.scissorRect = {0, 0, NativeW * 4, NativeH * 4};
        pair.addProjection(0, ProjectionType::Rectangle);
        DrawCall clear = baseDraw(0, RenderFlags::rectangle);
        clear.otherModeH = OmHFill;
        clear.fillColor = 0x102030FFu;
        pair.addDrawCall(clear);
        pair.addProjection(0, ProjectionType::Triangle);
        addQuads(pair, 8, 8, 140, 200, 2, 1, 2);       // two players' panels
        addQuads(pair, 16, 16, 12, 12, 10, 16, 0);     // a board of cells
        addQuads(pair, 172, 16, 12, 12, 10, 16, 0);    // the other board
        addQuads(pair, 290, 20, 8, 8, 3, 12, 1);       // a column of glyphs
        addQuads(pair, 16, 220, 8, 8, 36, 2, 1);       // two rows of text
        for (const ShaderDescription& d : workload->drawData.shaderDescriptions) {
            bool seen = false;
            for (const ShaderDescription& s : descriptions) seen = seen || s == d;
            if (!seen) descriptions.push_back(d);
        }
        workload->drawData.rdpTiles.resize(1);
        workload->drawData.gpuTiles.resize(1);
    }

    // The specialised pipelines of every description in the frame, built by
    // the cache's workers; false when one of them never came.
    bool buildSpecialisedPipelines() {
        for (const ShaderDescription& d : descriptions) cache->submit(d);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (const ShaderDescription& d : descriptions) {
            while (cache->getRasterShader(d) == nullptr) {
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return true;
    }

    // One workload through the renderer's calls in the workload queue's order.
    void render(bool ubershadersOnly) {
        workload->updateDrawDataRanges();
        workload->uploadDrawData(worker.get(), uploader.get());
        workload->updateOutputBuffers(device.get());
        renderer->resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        FramebufferPassParams p;
        p.worker = worker.get();
        p.framebufferEntry = entry;
        p.workload = workload.get();
        p.pairIndex = 0;
        p.framebufferWidth = NativeW;
        p.framebufferHeight = NativeH;
        p.targetWidth = TargetW;
        p.targetHeight = TargetH;
        p.shaderCache = cache.get();
        p.resolutionScale = Scale;
        p.nativeAspect = 4.0f / 3.0f;
        p.targetAspect = 4.0f / 3.0f;
        p.extendedOriginRatio = 1.0f;
        p.ubershadersOnly = ubershadersOnly;
        p.drawBudget = workload->fbPairs[0].drawCount;
        renderer->addFramebuffer(p);
        worker->commandList->begin();
        renderer->endFramebuffers(worker.get(), workload->drawBuffers, workload->outputBuffers);
        renderer->recordSetup(worker.get(), {uploader.get()}, nullptr, nullptr, workload->outputBuffers);
        renderer->recordFramebuffer(worker.get(), 0);
        worker->commandList->end();
        renderer->waitForUploads();
        worker->execute();
        worker->wait();
    }

    // Draw records of the last frame that went through a specialised pipeline.
    uint32_t specialisedDraws() const {
        uint32_t n = 0;
        for (const auto& r : renderer->drawRecords) {
            if (r.pipeline == nullptr) continue;
            for (const ShaderDescription& d : descriptions) {
                RasterShader* shader = cache->getRasterShader(d);
                if (shader != nullptr && r.pipeline == shader->pipeline.get()) n++;
            }
        }
        return n;
    }
};

// Argument: 1 draws through the uber pipelines alone, 0 through the
// specialised ones.
void BM_RasterGameFrame1280x960(benchmark::State& state) {
    const bool ubershadersOnly = state.range(0) != 0;
    RasterFrame f;
    if (!f.setUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    if (!ubershadersOnly && !f.buildSpecialisedPipelines()) {
        state.SkipWithError("the specialised pipelines were not built");
        return;
    }
    f.render(ubershadersOnly);  // the pipelines' first use
    const uint32_t specialised = f.specialisedDraws();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        f.render(ubershadersOnly);
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    state.counters["process_cpu_ms_per_frame"] = cpu * 1e3 / double(state.iterations());
    state.counters["draws"] = double(f.workload->fbPairs[0].drawCount);
    state.counters["specialised_draws"] = double(specialised);
}
BENCHMARK(BM_RasterGameFrame1280x960)->Arg(1)->Arg(0)->ArgName("uber_only")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
