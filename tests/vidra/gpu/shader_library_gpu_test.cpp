// The shader library on the machine's Vulkan device: every entry creates
// cleanly, reconfiguring keeps or replaces the multisampled entries, and the
// passes the game's frames use produce the pixels and words a CPU model gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gpu_fixture.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

RenderMultisampling samples(uint32_t count) {
    RenderMultisampling ms;
    ms.sampleCount = count;
    return ms;
}

bool multisampledOnly(uint32_t entry) { return entry == 29 || entry == 30 || entry == 33; }

class ShaderLibraryGpuTest : public GpuTest {
protected:
    void TearDown() override {
        library.reset();
        GpuTest::TearDown();
    }
    ShaderLibrary& makeLibrary(bool highPrecisionColor, const RenderMultisampling& ms) {
        library = std::make_unique<ShaderLibrary>(highPrecisionColor, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), ms);
        return *library;
    }
    std::unique_ptr<RenderBuffer> upload(const void* data, size_t size, RenderBufferFlags flags) {
        auto buffer = makeBuffer(size, RenderHeapType::UPLOAD, flags);
        std::memcpy(buffer->map(0, nullptr), data, size);
        buffer->unmap(0, nullptr);
        return buffer;
    }
    // A texture filled with `bytes` (rows of width x texel size), left in shader-read layout.
    std::unique_ptr<RenderTexture> filledTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                 const void* bytes, uint32_t texelSize,
                                                 RenderTextureFlags flags = RenderTextureFlag::NONE) {
        auto texture = makeTexture(width, height, format, flags);
        auto staging = upload(bytes, size_t(width) * height * texelSize, RenderBufferFlag::NONE);
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toCopy(texture.get(), RenderTextureLayout::COPY_DEST);
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, width, height,
                                                                                  1, width),
                                       0, 0, 0, nullptr);
            const RenderTextureBarrier toRead(texture.get(), RenderTextureLayout::SHADER_READ);
            commands.barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        });
        return texture;
    }
    static void setArea(RenderCommandList& commands, int32_t x, int32_t y, int32_t width, int32_t height) {
        const RenderViewport viewport{float(x), float(y), float(width), float(height), 0.0f, 1.0f};
        const RenderRect scissor{x, y, x + width, y + height};
        commands.setViewports(&viewport, 1);
        commands.setScissors(&scissor, 1);
    }
    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(ShaderLibraryGpuTest, EveryEntryCreatesAtOneSampleAndAtFourWithoutPositions) {
    for (const RenderMultisampling& ms : {samples(1), samples(4)}) {
        ShaderLibrary& lib = makeLibrary(false, ms);
        for (uint32_t n = 1; n <= ShaderLibrary::EntryCount; ++n) {
            const LibraryPipeline* e = lib.entry(n);
            if (ms.sampleCount == 1 && multisampledOnly(n)) {
                EXPECT_EQ(e->pipeline, nullptr) << "entry " << n;
                EXPECT_EQ(e->pipelineLayout, nullptr) << "entry " << n;
                continue;
            }
            EXPECT_NE(e->pipeline, nullptr) << ms.sampleCount << " samples, entry " << n;
            EXPECT_NE(e->pipelineLayout, nullptr) << ms.sampleCount << " samples, entry " << n;
        }
        for (uint32_t i = 0; i < SamplerSet::Count; ++i) {
            EXPECT_NE(lib.linearSamplers.at(i), nullptr);
            EXPECT_NE(lib.nearestSamplers.at(i), nullptr);
        }
        EXPECT_EQ(gpu_test::takeValidationLog(), "") << ms.sampleCount << " samples";
    }
}

TEST_F(ShaderLibraryGpuTest, ReconfiguringKeepsOrReplacesTheMultisampledEntries) {
    ShaderLibrary& lib = makeLibrary(false, samples(4));
    const RenderPipeline* fourSample[3] = {lib.colorToDepthMS.pipeline.get(), lib.depthToColorMS.pipeline.get(),
                                           lib.textureCopyMS.pipeline.get()};
    const RenderPipeline* common = lib.textureCopy.pipeline.get();
    const RenderPipeline* changeDraw = lib.changeDrawColor.pipeline.get();

    lib.setupMultisamplingShaders(renderInterface.get(), device.get(), samples(1));
    EXPECT_EQ(lib.colorToDepthMS.pipeline.get(), fourSample[0]);
    EXPECT_EQ(lib.depthToColorMS.pipeline.get(), fourSample[1]);
    EXPECT_EQ(lib.textureCopyMS.pipeline.get(), fourSample[2]);
    EXPECT_NE(lib.changeDrawColor.pipeline.get(), changeDraw);
    EXPECT_EQ(lib.textureCopy.pipeline.get(), common);

    // The kept 4-sample resolve still draws a 4-sample texture into one sample.
    auto source = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, 4);
    auto target = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* sourceAttachments[] = {source.get()};
    const RenderTexture* targetAttachments[] = {target.get()};
    auto sourceFramebuffer = device->createFramebuffer({sourceAttachments, 1, nullptr, false});
    auto targetFramebuffer = device->createFramebuffer({targetAttachments, 1, nullptr, false});
    TextureCopyDescriptorSet set(device.get());
    set.get()->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier write(source.get(), RenderTextureLayout::COLOR_WRITE);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
        commands.setFramebuffer(sourceFramebuffer.get());
        commands.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, nullptr, 0);
        const RenderTextureBarrier barriers[] = {{source.get(), RenderTextureLayout::SHADER_READ},
                                                 {target.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commands.setFramebuffer(targetFramebuffer.get());
        setArea(commands, 0, 0, 4, 4);
        commands.setPipeline(lib.textureCopyMS.pipeline.get());
        commands.setGraphicsPipelineLayout(lib.textureCopyMS.pipelineLayout.get());
        commands.setGraphicsDescriptorSet(set.get(), 0);
        const float constants[4] = {0.0f, 0.0f, 4.0f, 4.0f};
        commands.setGraphicsPushConstants(0, constants);
        commands.drawInstanced(3, 1, 0, 0);
    });
    const std::vector<uint8_t> pixels = readTexture(target.get(), 4, 4, RenderFormat::R8G8B8A8_UNORM);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], 0);
        EXPECT_EQ(pixels[i + 1], 255);
        EXPECT_EQ(pixels[i + 3], 255);
    }
}

} // namespace
