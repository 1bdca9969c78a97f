// Multisampling records, the uber shader's builder plan, layout and pipelines
// on the recording device, and its builders when pipeline 0 fails.
#include "shaders/raster_shader_uber.hpp"
#include "shaders/builtin_shaders.hpp"
#include "shaders/shader_library.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace Vidra {
namespace {

using namespace test_support;

// Builds multisampling records and uber shaders against a device that logs each call instead of
// rendering, then compares the logged calls and recorded objects with fixed expectations. The
// tests that build pipelines follow one order: log, device, library with its samplers, uber
// shader, then a wait before any pipeline is read. A derived device refuses one pipeline, to show
// that the builders do not block on it. An unknown shader format must leave the object empty but
// still usable.
TEST(Multisampling, CountsAndStandardPositions) {
    struct Case {
        uint32_t requested;
        bool supported;
        uint32_t count;
        bool enabled;
        std::vector<std::pair<int, int>> positions;
    };
    const Case cases[] = {
        {8, false, 1, false, {}},
        {1, true, 1, false, {}},
        {2, true, 2, true, {{2, 2}, {6, 6}}},
        {4, true, 4, true, {{3, 1}, {7, 3}, {1, 5}, {5, 7}}},
        {8, true, 8, true, {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}}},
        {16, true, 16, true, {}},
    };
    for (const Case& c : cases) {
        const RenderMultisampling ms(c.requested, c.supported);
        EXPECT_EQ(ms.sampleCount, c.count) << c.requested << " " << c.supported;
        EXPECT_EQ(ms.sampleLocationsEnabled, c.enabled) << c.requested;
        for (uint32_t i = 0; i < RenderMultisampling::MaxSampleLocations; ++i) {
            // Positions beyond the listed ones must be zero: for 2 samples, entries 0 and 1 are
            // {2, 2} and {6, 6} and entry 2 is {0, 0}. The 16-sample case lists none, so its
            // entries are all zero although locations are enabled.
            const std::pair<int, int> expected = i < c.positions.size() ? c.positions[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(ms.sampleLocations[i].x, expected.first) << c.requested << " entry " << i;
            EXPECT_EQ(ms.sampleLocations[i].y, expected.second) << c.requested << " entry " << i;
        }
    }
}

TEST(RasterShaderUberPlan, JobsGoRoundRobinWithPipelineZeroFirst) {
    using Plan = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(RasterShaderUber::jobPlan(1), (Plan{{0, 1, 2, 3, 4, 5, 6, 7}}));
    // Pipeline p goes to list p % 3, so 7 lands in list 1. Pipeline 0 heads the first list.
    EXPECT_EQ(RasterShaderUber::jobPlan(3), (Plan{{0, 3, 6}, {1, 4, 7}, {2, 5}}));
    EXPECT_EQ(RasterShaderUber::jobPlan(8), (Plan{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}));
    // There are eight pipelines, so asking for more builders than that still gives eight lists.
    EXPECT_EQ(RasterShaderUber::jobPlan(12).size(), 8u);
    // Zero builders is treated as one, so the work is never left without a list.
    EXPECT_EQ(RasterShaderUber::jobPlan(0), (Plan{{0, 1, 2, 3, 4, 5, 6, 7}}));
    EXPECT_EQ(RasterShaderUber::pipelineIndex(false, false, false), 0u);
    EXPECT_EQ(RasterShaderUber::pipelineIndex(true, true, true), 7u);
    EXPECT_EQ(RasterShaderUber::pipelineIndex(false, true, false), 2u);
}

TEST(RasterShaderUberBuild, LayoutPipelinesAndPostBlendOnTheRecordingDevice) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    ShaderLibrary library(true, false);
    library.createSamplers(&device);
    for (uint32_t samples : {1u, 4u}) {
        // The library and log outlive each pass; clearing here keeps sampler creation and the
        // previous uber shader out of the counts below.
        log.clear();
        RasterShaderUber uber(&device, RenderShaderFormat::SPIRV, RenderMultisampling(samples, true), &library, 3);
        ASSERT_NE(uber.pipelineLayout, nullptr);
        auto* layout = dynamic_cast<RecordingPipelineLayout*>(uber.pipelineLayout.get());
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(layout->setRanges.size(), 4u);
        EXPECT_EQ(layout->setRanges[0].size(), 66u);
        EXPECT_EQ(layout->setRanges[1].size(), 1u);
        EXPECT_EQ(layout->setRanges[2].size(), 1u);
        EXPECT_EQ(layout->setRanges[3].size(), 3u);
        ASSERT_EQ(layout->pushConstantRanges.size(), 1u);
        EXPECT_EQ(layout->pushConstantRanges[0].size, 12u);
        // Both stages read the same 12 bytes, so the one range has to name both flags.
        EXPECT_EQ(layout->pushConstantRanges[0].stageFlags, RenderShaderStage::VERTEX | RenderShaderStage::PIXEL);
        EXPECT_TRUE(layout->allowInputLayout);

        uber.waitForPipelines();
        uber.waitForPipelines(); // the second call returns at once
        // The builders fill these slots, so they may be read only after the wait above.
        for (uint32_t i = 0; i < 8; ++i) EXPECT_NE(uber.pipelines[i], nullptr) << i;
        EXPECT_EQ(uber.getPipeline(true, true, true), uber.pipelines[7].get());
        EXPECT_NE(uber.postBlendNoiseAddPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractNegativePipeline, nullptr);
        // Eight uber pipelines plus three post-blend ones.
        EXPECT_EQ(log.count("createGraphicsPipeline"), 11u);
        EXPECT_EQ(uber.vertexShader, nullptr) << "shaders are released once joined";
        // The pixel shader follows the sample count: the built-in modules differ in size.
        const std::vector<RenderCall> shaders = log.named("createShader");
        ASSERT_GE(shaders.size(), 2u);
        // The logged arguments begin with the module's size in bytes, four per word. The trailing
        // space ends the number, so 120 cannot match the start of 1200.
        const std::string size = std::to_string(RasterShaderUber::pixelModule(samples).wordCount * 4) + " ";
        // Searching backwards from position 0 makes this a "starts with" test. Index 1 is the
        // pixel shader because the vertex shader is created first.
        EXPECT_EQ(shaders[1].args.rfind(size, 0), 0u) << shaders[1].args;
    }
}

TEST(RasterShaderUberBuild, DevicesThatBoundTheirTextureArraysSizeThemInEveryPipeline) {
    for (uint32_t bound : {0u, 32u}) {
        RenderCallLog log;
        RecordingRenderDevice device(log);
        // Set before the uber shader is constructed, since the pipelines are built from what the
        // device reports then.
        device.capabilities.boundedTextureArraySize = bound;
        ShaderLibrary library(false, false);
        library.createSamplers(&device);
        RasterShaderUber uber(&device, RenderShaderFormat::SPIRV, RenderMultisampling(), &library, 2);
        uber.waitForPipelines();
        std::vector<const RenderPipeline*> pipelines;
        for (const auto& p : uber.pipelines) pipelines.push_back(p.get());
        pipelines.push_back(uber.postBlendNoiseAddPipeline.get());
        pipelines.push_back(uber.postBlendNoiseSubtractPipeline.get());
        pipelines.push_back(uber.postBlendNoiseSubtractNegativePipeline.get());
        for (const RenderPipeline* pipeline : pipelines) {
            const auto* recorded = dynamic_cast<const RecordingPipeline*>(pipeline);
            ASSERT_NE(recorded, nullptr);
            // A bound of 0 means unbounded: no constant is passed at all, rather than one with
            // value 0.
            if (bound == 0) {
                EXPECT_TRUE(recorded->specConstants.empty());
            } else {
                ASSERT_EQ(recorded->specConstants.size(), 1u);
                EXPECT_EQ(recorded->specConstants[0].index, 5u);
                EXPECT_EQ(recorded->specConstants[0].value, bound);
            }
        }
    }
}

// A device on which pipeline 0 of the uber shader cannot be made.
class FailingFirstPipelineDevice : public RecordingRenderDevice {
public:
    using RecordingRenderDevice::RecordingRenderDevice;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override {
        const RenderBlendDesc& b = desc.renderTargetBlend[0];
        // The builder passes no index, so the pipeline is recognised by its state: depth off with
        // this blend pair. The test relies on exactly one pipeline matching.
        if (!desc.depthEnabled && b.srcBlend == RenderBlend::SRC1_ALPHA && b.dstBlendAlpha == RenderBlend::ZERO) {
            ++failed;
            return nullptr;
        }
        return RecordingRenderDevice::createGraphicsPipeline(desc);
    }
    // Atomic because several builder threads may create pipelines at the same time.
    std::atomic<int> failed{0};
};

TEST(RasterShaderUberBuild, AFailedFirstPipelineReleasesTheOtherBuilders) {
    RenderCallLog log;
    FailingFirstPipelineDevice device(log);
    ShaderLibrary library(false, false);
    library.createSamplers(&device);
    auto uber = std::make_unique<RasterShaderUber>(&device, RenderShaderFormat::SPIRV, RenderMultisampling(), &library,
                                                   8);
    // Waiting on another thread turns a hang into a timeout that can be reported. The future is
    // declared after uber and so destroyed first, which keeps the captured reference valid while
    // the wait runs.
    std::future<void> waited = std::async(std::launch::async, [&] { uber->waitForPipelines(); });
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "builders hang on pipeline 0";
    EXPECT_EQ(device.failed.load(), 1);
    EXPECT_EQ(uber->pipelines[0], nullptr);
    // The other seven must still be made, so a null pipeline 0 neither stops nor skips them.
    for (uint32_t i = 1; i < 8; ++i) EXPECT_NE(uber->pipelines[i], nullptr) << i;
}

TEST(RasterShaderUberBuild, UnknownFormatLeavesItEmpty) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    ShaderLibrary library(false, false);
    RasterShaderUber uber(&device, RenderShaderFormat::UNKNOWN, RenderMultisampling(), &library, 2);
    // Must return even though there is nothing to build.
    uber.waitForPipelines();
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    EXPECT_EQ(log.count("createShader"), 0u);
    EXPECT_EQ(uber.getPipeline(false, false, false), nullptr);
}

} // namespace
} // namespace Vidra
