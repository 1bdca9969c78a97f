// Raster pipelines on the machine's Vulkan device: every uber pipeline and the
// post-blend ones create cleanly, and a blended rectangle drawn through the
// shared raster pipeline state matches the CPU's blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gpu_fixture.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_library.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

std::vector<uint32_t> loadModule(const char* name) {
    std::ifstream file(std::string(SKF_SPIRV_FIXTURE_DIR) + "/" + name + ".spv", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

class RasterPipelineTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        vertexWords = loadModule("raster_standin_vert");
        pixelWords = loadModule("raster_standin");
        postBlendWords = loadModule("postblend_standin");
        ASSERT_FALSE(vertexWords.empty());
        ASSERT_FALSE(pixelWords.empty());
        ASSERT_FALSE(postBlendWords.empty());
        library = std::make_unique<ShaderLibrary>(false, false);
        library->createSamplers(device.get());
    }
    void TearDown() override {
        library.reset();
        GpuTest::TearDown();
    }
    RasterShaderUber::Blobs blobs() const {
        const RasterShaderUber::Blob vs{vertexWords.data(), vertexWords.size() * 4};
        const RasterShaderUber::Blob ps{pixelWords.data(), pixelWords.size() * 4};
        const RasterShaderUber::Blob post{postBlendWords.data(), postBlendWords.size() * 4};
        return {vs, ps, ps, post, post, post};
    }
    std::vector<uint32_t> vertexWords, pixelWords, postBlendWords;
    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(RasterPipelineTest, EveryUberAndPostBlendPipelineCreates) {
    RenderMultisampling fourWithoutPositions;
    fourWithoutPositions.sampleCount = 4;
    for (const RenderMultisampling& ms : {RenderMultisampling(), fourWithoutPositions}) {
        RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, ms, library.get(), 3, blobs());
        uber.waitForPipelines();
        for (uint32_t i = 0; i < RasterShaderUber::PipelineCount; ++i) {
            EXPECT_NE(uber.pipelines[i], nullptr) << ms.sampleCount << " samples, pipeline " << i;
        }
        EXPECT_NE(uber.postBlendNoiseAddPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractNegativePipeline, nullptr);
        EXPECT_EQ(gpu_test::takeValidationLog(), "") << ms.sampleCount << " samples";
    }
}

TEST_F(RasterPipelineTest, BlendedRectangleMatchesTheCpuBlend) {
    constexpr uint32_t W = 16, H = 16;
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), library.get(), 1, blobs());
    uber.waitForPipelines();
    auto vs = device->createShader(vertexWords.data(), vertexWords.size() * 4, "VSMain", RenderShaderFormat::SPIRV);
    auto ps = device->createShader(pixelWords.data(), pixelWords.size() * 4, "PSMain", RenderShaderFormat::SPIRV);

    // One cycle, P = 1 (memory colour) without FORCE_BL: blending on.
    const ShaderDescription desc{0, 0, 1u << 30, 0, RenderFlags::noDepthClip};
    RasterShader::PipelineCreation creation;
    creation.device = device.get();
    creation.pipelineLayout = uber.pipelineLayout.get();
    creation.vertexShader = vs.get();
    creation.pixelShader = ps.get();
    creation.setSwitches(RasterShader::switchesFor(desc));
    ASSERT_TRUE(creation.blend);
    auto pipeline = RasterShader::createPipeline(creation);
    ASSERT_NE(pipeline, nullptr);

    auto color = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto depth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    const RenderTexture* attachments[] = {color.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, depth.get(), false});

    // The left half of the target, colour (1, 0.5, 0, alpha 0.25).
    const float positions[] = {-1, -1, 0, 1, 0, -1, 0, 1, -1, 1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1};
    const float uvs[12] = {};
    float colours[24];
    for (int v = 0; v < 6; ++v) {
        colours[v * 4 + 0] = 1.0f;
        colours[v * 4 + 1] = 0.5f;
        colours[v * 4 + 2] = 0.0f;
        colours[v * 4 + 3] = 0.25f;
    }
    auto upload = [&](const void* data, size_t size) {
        auto buffer = makeBuffer(size, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
        std::memcpy(buffer->map(0, nullptr), data, size);
        buffer->unmap(0, nullptr);
        return buffer;
    };
    auto positionBuffer = upload(positions, sizeof(positions));
    auto uvBuffer = upload(uvs, sizeof(uvs));
    auto colourBuffer = upload(colours, sizeof(colours));

    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier barriers[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                                 {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f}, nullptr, 0);
        commands.clearDepth(true, 1.0f);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(uber.pipelineLayout.get());
        const RenderVertexBufferView views[] = {{RenderBufferReference(positionBuffer.get()), sizeof(positions)},
                                                {RenderBufferReference(uvBuffer.get()), sizeof(uvs)},
                                                {RenderBufferReference(colourBuffer.get()), sizeof(colours)}};
        commands.setVertexBuffers(0, views, 3, RasterShader::inputLayout.slots);
        const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
        const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
        commands.setViewports(&viewport, 1);
        commands.setScissors(&scissor, 1);
        commands.drawInstanced(6, 1, 0, 0);
    });

    // CPU model: colour = src * a + dst * (1 - a) with a the second output's
    // alpha; the alpha factors stay one and zero, so alpha is the output's.
    auto blend = [](float src, float dst, float a) {
        return static_cast<int>(std::lround((src * a + dst * (1.0f - a)) * 255.0f));
    };
    const int expected[4] = {blend(1.0f, 0.0f, 0.25f), blend(0.5f, 0.0f, 0.25f), blend(0.0f, 1.0f, 0.25f),
                             static_cast<int>(std::lround(0.25f * 255.0f))};
    const auto texels = readTexture(color.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = texels.data() + (size_t(y) * W + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const int want = x < W / 2 ? expected[c] : (c >= 2 ? 255 : 0); // right half: the clear colour
                EXPECT_NEAR(p[c], want, 1) << x << "," << y << " channel " << c;
            }
        }
    }
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

} // namespace
