// The framebuffer renderer on the machine's Vulkan device: two framebuffer
// pairs, each with fill rectangles and two draws of two flat triangles, built
// into passes and recorded through the uber pipelines; the pixels of both
// targets against a CPU picture of the same scene.

#include "gpu_fixture.hpp"

#include <array>
#include <cstring>
#include <sstream>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "shaders/raster_shader.hpp"
#include "support/renderer_shaders.hpp"

namespace gpu_test {
namespace {

using namespace Vidra;

// Native 16 x 12 pixels (4:3) drawn at twice the resolution.
constexpr int32_t NativeW = 16, NativeH = 12;
constexpr uint32_t TargetW = 32, TargetH = 24;
constexpr float4 Scale{2.0f, 2.0f, 0.0f, 0.0f};

// Shade alone in both cycles, colour and alpha: (0 - 0) * 0 + shade. The
// set-combine command's first word (selectors A and C) is the low one.
constexpr uint32_t ShadeOnlyL = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
constexpr uint32_t ShadeOnlyH = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (7u << 12) |
                                (4u << 9) | (4u << 6) | (7u << 3) | 4u;
constexpr uint32_t OmHFill = 0x300000;

using Rgba = std::array<uint8_t, 4>;

struct Quad {
    int32_t x0, y0, x1, y1;  // native pixels, exclusive ends
    Rgba color;
};

// What one pair draws: a whole-target fill, a fill rectangle, two flat
// triangles (one quad) as raw RDP triangles, and a full-frame rectangle drawn
// through a smaller scissor.
struct PairScene {
    uint32_t background;  // RGBA8, red in the high byte
    FixedRect fillRect;   // quarter pixels, inclusive of partly covered pixels
    uint32_t fillColor;
    Quad triangles;
    FixedRect rectScissor;  // quarter pixels
    Rgba rectColor;
};

Rgba unpack(uint32_t c) { return {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }

class FramebufferRendererGpuTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Renderer Test", RenderCommandListType::DIRECT);
        shaders.setup(renderInterface.get(), device.get(), 2);
        framebufferCache = std::make_unique<RenderFramebufferCache>(device.get());
        for (uint32_t i = 0; i < 2; i++) {
            colors[i] = std::make_unique<RenderTarget>(0x100000 + i * 0x10000, RenderTarget::UsageColor,
                                                       RenderMultisampling(), false);
            depths[i] = std::make_unique<RenderTarget>(0x200000 + i * 0x10000, RenderTarget::UsageDepth,
                                                       RenderMultisampling(), false);
            colors[i]->setupColor(worker.get(), TargetW, TargetH);
            depths[i]->setupDepth(worker.get(), TargetW, TargetH);
            const RenderTargetKey colorKey{colors[i]->id, uint32_t(NativeW), 3, RenderTarget::UsageColor};
            const RenderTargetKey depthKey{depths[i]->id, uint32_t(NativeW), 2, RenderTarget::UsageDepth};
            entries[i] = &framebufferCache->get(RenderFramebufferKey::make(colorKey, &depthKey), colors[i].get(),
                                                depths[i].get());
        }
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), false, 0, shaders.library.get());
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    void TearDown() override {
        renderer.reset();
        uploader.reset();
        framebufferCache.reset();
        for (auto& t : colors) t.reset();
        for (auto& t : depths) t.reset();
        workload.reset();
        shaders.reset();
        worker.reset();
        GpuTest::TearDown();
    }

    DrawCall baseDraw(uint32_t flags) {
        DrawCall d;
        d.instanceIndex = uint32_t(workload->drawData.shaderDescriptions.size());
        d.scissor = {0, 0, NativeW * 4, NativeH * 4};
        d.rect = d.scissor;
        d.rectLeftOrigin = d.rectRightOrigin = FramebufferRenderer::NoOrigin;
        d.scissorLeftOrigin = d.scissorRightOrigin = FramebufferRenderer::NoOrigin;
        d.shaderDescription = {ShadeOnlyL, ShadeOnlyH, 0, 0, flags | RenderFlags::noDepthClip};
        d.triangleCount = 2;
        workload->drawData.shaderDescriptions.push_back(d.shaderDescription);
        workload->drawData.rdpParams.push_back(RDPParams{});
        return d;
    }
    // Two triangles over [x0, x1) x [y0, y1) in native pixels, one colour.
    // Six vertices of one colour; a triangle draw gives them in native
    // pixels, a rectangle as the interpreter does: the unit quad (+y at the
    // top) that the draw's viewport places.
    uint32_t addVertices(const float (&corners)[6][2], Rgba color) {
        DrawData& data = workload->drawData;
        const uint32_t start = uint32_t(data.rdpTrianglePositions.size() / 4);
        for (const auto& c : corners) {
            data.rdpTrianglePositions.insert(data.rdpTrianglePositions.end(), {c[0], c[1], 0.0f, 1.0f});
            data.rdpTriangleTexcoords.insert(data.rdpTriangleTexcoords.end(), {0.0f, 0.0f});
            for (uint8_t channel : color) {
                data.rdpTriangleColors.push_back(float(channel) / 255.0f);
            }
        }
        return start;
    }
    uint32_t addQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba color) {
        const float corners[6][2] = {{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x0), float(y1)},
                                     {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}};
        return addVertices(corners, color);
    }
    uint32_t addRectangleQuad(Rgba color) {
        const float corners[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, -1}};
        return addVertices(corners, color);
    }
    void addPair(const PairScene& scene) {
        FramebufferPair& pair = workload->fbPairs.emplace_back();
        pair.colorSiz = 3;
        pair.scissorRect = {0, 0, NativeW * 4, NativeH * 4};
        pair.addProjection(0, ProjectionType::Rectangle);
        DrawCall clear = baseDraw(RenderFlags::rectangle);
        clear.otherModeH = OmHFill;
        clear.fillColor = scene.background;
        pair.addDrawCall(clear);
        DrawCall fill = baseDraw(RenderFlags::rectangle);
        fill.otherModeH = OmHFill;
        fill.rect = scene.fillRect;
        fill.fillColor = scene.fillColor;
        pair.addDrawCall(fill);

        pair.addProjection(0, ProjectionType::Triangle);
        DrawCall triangles = baseDraw(0);
        const Quad& q = scene.triangles;
        triangles.rawIndicesStart = addQuad(q.x0, q.y0, q.x1, q.y1, q.color);
        pair.addDrawCall(triangles);

        pair.addProjection(0, ProjectionType::Rectangle);
        DrawCall rect = baseDraw(RenderFlags::rectangle);
        rect.scissor = scene.rectScissor;
        rect.rect = scene.rectScissor;  // the quad is placed by this rectangle alone
        rect.rawIndicesStart = addRectangleQuad(scene.rectColor);
        pair.addDrawCall(rect);
        workload->fbPairCount += 1;
    }

    // The draw data the raster shaders read, uploaded as the workload queue
    // uploads it; the shaders read tile 0 even when no draw is textured.
    void uploadDrawData() {
        workload->drawData.rdpTiles.resize(1);
        workload->drawData.gpuTiles.resize(1);
        workload->updateDrawDataRanges();
        workload->uploadDrawData(worker.get(), uploader.get());
    }

    // One workload through the renderer's calls in the workload queue's order.
    void render() {
        uploadDrawData();
        workload->updateOutputBuffers(device.get());
        renderer->resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        for (uint32_t i = 0; i < workload->fbPairCount; i++) {
            FramebufferPassParams p;
            p.worker = worker.get();
            p.framebufferEntry = entries[i];
            p.workload = workload.get();
            p.pairIndex = i;
            p.framebufferWidth = NativeW;
            p.framebufferHeight = NativeH;
            p.targetWidth = TargetW;
            p.targetHeight = TargetH;
            p.shaderCache = shaders.cache.get();
            p.resolutionScale = Scale;
            p.nativeAspect = 4.0f / 3.0f;
            p.targetAspect = 4.0f / 3.0f;
            p.extendedOriginRatio = 1.0f;
            p.ubershadersOnly = true;
            p.drawBudget = workload->fbPairs[i].drawCount;
            renderer->addFramebuffer(p);
        }
        worker->commandList->begin();
        renderer->endFramebuffers(worker.get(), workload->drawBuffers, workload->outputBuffers);
        renderer->recordSetup(worker.get(), {uploader.get()}, nullptr, nullptr, workload->outputBuffers);
        for (uint32_t i = 0; i < workload->fbPairCount; i++) {
            renderer->recordFramebuffer(worker.get(), i);
        }
        worker->commandList->end();
        renderer->waitForUploads();
        worker->execute();
        worker->wait();
    }

    // The CPU picture of a pair's scene, in target pixels.
    static std::vector<Rgba> reference(const PairScene& s) {
        std::vector<Rgba> pixels(TargetW * TargetH, unpack(s.background));
        auto paint = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba color) {
            for (int32_t y = y0; y < y1; y++) {
                for (int32_t x = x0; x < x1; x++) {
                    pixels[size_t(y) * TargetW + size_t(x)] = color;
                }
            }
        };
        auto pixelsOf = [](const FixedRect& r, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
            x0 = int32_t(Scale.x) * r.left(true);
            y0 = int32_t(Scale.y) * r.top(true);
            x1 = int32_t(Scale.x) * r.right(true);
            y1 = int32_t(Scale.y) * r.bottom(true);
        };
        int32_t x0, y0, x1, y1;
        pixelsOf(s.fillRect, x0, y0, x1, y1);
        paint(x0, y0, x1, y1, unpack(s.fillColor));
        const Quad& q = s.triangles;
        paint(q.x0 * 2, q.y0 * 2, q.x1 * 2, q.y1 * 2, q.color);
        pixelsOf(s.rectScissor, x0, y0, x1, y1);
        paint(x0, y0, x1, y1, s.rectColor);
        return pixels;
    }

    std::unique_ptr<RenderWorker> worker;
    test_support::RendererShaders shaders;
    std::unique_ptr<RenderFramebufferCache> framebufferCache;
    std::unique_ptr<RenderTarget> colors[2];
    std::unique_ptr<RenderTarget> depths[2];
    RenderFramebufferCache::Entry* entries[2] = {};
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<Workload> workload = std::make_unique<Workload>();
};

TEST_F(FramebufferRendererGpuTest, TwoPairsOfFillsAndFlatTrianglesMatchTheCpuPicture) {
    const PairScene scenes[2] = {
        {0x204060FFu, {8, 8, 24, 24}, 0xFF0000FFu, {8, 1, 14, 5, {0, 255, 0, 255}}, {4, 28, 28, 44},
         {0, 0, 255, 255}},
        {0x000000FFu, {40, 0, 64, 16}, 0xFFFF00FFu, {1, 6, 7, 11, {255, 0, 255, 255}}, {32, 24, 60, 44},
         {0, 255, 255, 255}},
    };
    for (const PairScene& s : scenes) {
        addPair(s);
    }
    render();
    EXPECT_EQ(takeValidationLog(), "");

    // Each pair's records: whole-target clear, rectangle clear, raw triangles, rectangle.
    ASSERT_EQ(renderer->passCount, 2u);
    ASSERT_EQ(renderer->drawRecords.size(), 8u);
    const DrawRecordType kinds[4] = {DrawRecordType::Clear, DrawRecordType::Clear, DrawRecordType::RawTriangles,
                                     DrawRecordType::Rectangles};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(renderer->drawRecords[i].type, kinds[i % 4]) << i;
    }
    for (uint32_t pair = 0; pair < 2; pair++) {
        const std::vector<uint8_t> texels = readTexture(colors[pair]->texture.get(), TargetW, TargetH,
                                                        RenderFormat::R8G8B8A8_UNORM);
        const std::vector<Rgba> want = reference(scenes[pair]);
        int mismatches = 0;
        for (uint32_t p = 0; p < TargetW * TargetH && mismatches < 8; p++) {
            const Rgba got{texels[4 * p], texels[4 * p + 1], texels[4 * p + 2], texels[4 * p + 3]};
            if (got != want[p]) {
                std::ostringstream text;
                for (int c = 0; c < 4; c++) text << int(got[c]) << "/" << int(want[p][c]) << " ";
                ADD_FAILURE() << "pair " << pair << " pixel (" << p % TargetW << ", " << p / TargetW
                              << ") got/want " << text.str();
                mismatches++;
            }
        }
    }
    EXPECT_EQ(takeValidationLog(), "");
}

}  // namespace
}  // namespace gpu_test
