// The shader cache: requests by hash, workers filing built shaders, and
// cancelAndWait around a build in progress.
#include "shaders/shader_cache.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_library.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace Vidra {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

// A device that can hold back the pipelines of specialised shaders (the only
// ones here with depth clipping on) until the test lets them go.
class GatedDevice : public RecordingRenderDevice {
public:
    using RecordingRenderDevice::RecordingRenderDevice;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override {
        if (gated && desc.depthClipEnabled) {
            entered.set_value();
            release.get_future().wait();
        }
        return RecordingRenderDevice::createGraphicsPipeline(desc);
    }
    bool gated = false;
    std::promise<void> entered;
    std::promise<void> release;
};

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        library.createSamplers(&device);
    }
    void setUpCache(ShaderCache& cache) {
        cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
        cache.getUberShader()->waitForPipelines();
    }
    bool waitForCount(ShaderCache& cache, uint32_t count) {
        for (int i = 0; i < 2000 && cache.rasterShaderCount() < count; ++i) std::this_thread::sleep_for(5ms);
        return cache.rasterShaderCount() == count;
    }
    RenderCallLog log;
    GatedDevice device{log};
    ShaderLibrary library{false, false};
};

TEST(ShaderCacheCounts, WorkersAndUberBuildersForHardwareThreads) {
    const struct {
        uint32_t threads, workers, uber;
    } rows[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 4, 6}, {16, 8, 14}};
    for (const auto& r : rows) {
        EXPECT_EQ(ShaderCache::workerCountFor(r.threads), r.workers) << r.threads;
        EXPECT_EQ(ShaderCache::uberThreadCountFor(r.threads), r.uber) << r.threads;
    }
}

TEST_F(ShaderCacheTest, SetupParsesTheFilledSlotsOnly) {
    ShaderCache cache(1, 2);
    setUpCache(cache);
    for (uint32_t slot = 0; slot < RasterShader::SpecializableModuleCount; ++slot) {
        const bool filled = slot < 4 || slot >= 8;
        EXPECT_EQ(cache.specializableModules[slot].parsed, filled) << slot;
    }
    EXPECT_NE(cache.getUberShader()->pipelineLayout, nullptr);
}

TEST_F(ShaderCacheTest, EachHashIsBuiltOnceUntilCleared) {
    ShaderCache cache(2, 1);
    setUpCache(cache);
    const ShaderDescription a{0, 0, 1, 2, RenderFlags::smoothShading};
    ShaderDescription b = a;
    b.ccL = 7;
    cache.submit(a);
    cache.submit(a);
    cache.submit(b);
    ASSERT_TRUE(waitForCount(cache, 2));
    cache.cancelAndWait();
    EXPECT_NE(cache.getRasterShader(a), nullptr);
    EXPECT_NE(cache.getRasterShader(a)->pipeline, nullptr);
    EXPECT_EQ(cache.getRasterShader(a)->desc, a);
    EXPECT_NE(cache.getRasterShader(b), cache.getRasterShader(a));
    // The uber shader made five (vertex, pixel, three post-blend); then two per description.
    EXPECT_EQ(log.count("createShader"), 5u + 4u);

    cache.clear();
    EXPECT_EQ(cache.rasterShaderCount(), 0u);
    EXPECT_EQ(cache.getRasterShader(a), nullptr);
    cache.submit(a);
    ASSERT_TRUE(waitForCount(cache, 1));
}

// A driver that refuses a specialised pipeline: the shader is filed without
// one, so its draws keep taking the uber shader's pipeline instead of binding
// the refused one.
TEST_F(ShaderCacheTest, ARefusedSpecialisedPipelineIsNotKept) {
    device.refuseGraphicsPipeline = [](const RenderGraphicsPipelineDesc& desc) { return desc.depthClipEnabled; };
    ShaderCache cache(1, 1);
    setUpCache(cache);
    for (uint32_t i = 0; i < RasterShaderUber::PipelineCount; ++i) {
        EXPECT_NE(cache.getUberShader()->pipelines[i], nullptr) << i;
    }
    const ShaderDescription a{0, 0, 1, 2, RenderFlags::smoothShading};
    cache.submit(a);
    ASSERT_TRUE(waitForCount(cache, 1));
    cache.cancelAndWait();
    ASSERT_NE(cache.getRasterShader(a), nullptr);
    EXPECT_EQ(cache.getRasterShader(a)->pipeline, nullptr);
}

TEST_F(ShaderCacheTest, CancelAndWaitReturnsAfterTheBuildInProgressIsFiled) {
    ShaderCache cache(1, 1);
    setUpCache(cache);
    cache.cancelAndWait(); // idle workers and an empty queue: at once

    device.gated = true;
    const ShaderDescription building{1, 0, 0, 0, 0};
    const ShaderDescription queued{2, 0, 0, 0, 0};
    cache.submit(building);
    device.entered.get_future().wait();
    cache.submit(queued);
    EXPECT_EQ(cache.getRasterShader(building), nullptr) << "not filed while building";

    std::future<void> cancelled = std::async(std::launch::async, [&] { cache.cancelAndWait(); });
    EXPECT_EQ(cancelled.wait_for(100ms), std::future_status::timeout);
    device.gated = false;
    device.release.set_value();
    ASSERT_EQ(cancelled.wait_for(20s), std::future_status::ready);
    EXPECT_NE(cache.getRasterShader(building), nullptr);
    EXPECT_EQ(cache.getRasterShader(queued), nullptr) << "the queued request was dropped";
    EXPECT_EQ(cache.rasterShaderCount(), 1u);

    // A cancelled description stays requested until a clear.
    cache.submit(queued);
    std::this_thread::sleep_for(50ms);
    cache.cancelAndWait();
    EXPECT_EQ(cache.rasterShaderCount(), 1u);
}

TEST_F(ShaderCacheTest, AFailedSpecialisationFilesAShaderWithoutPipeline) {
    ShaderCache cache(1, 1);
    setUpCache(cache);
    // Every module refuses: the shader is filed, the draw keeps the uber pipeline.
    for (SpirvShader& m : cache.specializableModules) m.parsed = false;
    ::testing::internal::CaptureStderr();
    const ShaderDescription d{3, 0, 0, 0, 0};
    cache.submit(d);
    const bool filed = waitForCount(cache, 1);
    cache.cancelAndWait();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(filed);
    ASSERT_NE(cache.getRasterShader(d), nullptr);
    EXPECT_EQ(cache.getRasterShader(d)->pipeline, nullptr);
}

} // namespace
} // namespace Vidra
