// The VI draw on the recording device: the fitting of the output area into
// the window, the pipeline and sampler per filter, and the recorded calls.
#include "shaders/vi_renderer.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace Vidra {
namespace {

using namespace test_support;

// Runs VIRenderer against devices that log calls instead of drawing, and compares the log with
// what a frame should contain. The fixture sets up the shader library and a 640 x 480 source, and
// params() bundles them for render(). The fitting test calls the static getViewportAndScissor on
// its own. The other two keep one renderer over several render() calls, because its descriptor set
// and sampler carry over from one call to the next. Objects are told apart by address, either
// directly or as text in the log.
RenderTextureDesc textureDesc(uint32_t w, uint32_t h) {
    RenderTextureDesc d;
    d.dimension = RenderTextureDimension::TEXTURE_2D;
    d.width = w;
    d.height = h;
    d.format = RenderFormat::R8G8B8A8_UNORM;
    return d;
}

// Horizontally the picture runs from 0x6C to 0x2EC, which is 640 units, and an xScale of 0x200 is
// one half where 0x400 is one, giving 320. The tests count on a 320 x 240 picture at source scale
// 1, so a change here shifts the expected numbers of both the fitting and the push constants.
VI ntscVI() {
    VI vi;
    vi.status = 0x3202;
    vi.origin = 0x100500;
    vi.width = 320;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// The log is declared first because the recorders are constructed from it and members are built in
// declaration order. Destruction runs the other way, so the source texture goes before the device
// that made it.
class VIRendererTest : public testing::Test {
protected:
    VIRendererTest()
        : device(log), renderInterface(log), swapChain(log, {}, 2, RenderFormat::B8G8R8A8_UNORM),
          list(log, RenderCommandListType::DIRECT) {
        // Pipelines and samplers have to exist before a test body runs, since the filter table
        // reads their addresses from the library.
        library.setupCommonShaders(&renderInterface, &device);
        swapChain.width = 1280;
        swapChain.height = 720;
        source = device.createTexture(textureDesc(640, 480));
    }

    VIRenderer::RenderParams params(int32_t filtering) {
        VIRenderer::RenderParams p;
        p.device = &device;
        p.commandList = &list;
        p.source = source.get();
        p.swapChain = &swapChain;
        p.shaderLibrary = &library;
        // Scale 2 on the 320 x 240 picture makes 640 x 480, the size of the source texture.
        p.sourceScale = {2.0f, 2.0f, 0, 0};
        p.sourceDivisor = 1;
        p.sourceWidth = 640;
        p.sourceHeight = 480;
        p.filtering = filtering;
        // This points at the fixture's registers, so the renderer sees what a test changes in vi
        // before render().
        p.vi = &vi;
        return p;
    }

    RenderCallLog log;
    RecordingRenderDevice device;
    RecordingRenderInterface renderInterface;
    RecordingSwapChain swapChain;
    RecordingCommandList list;
    ShaderLibrary library{false, false};
    std::unique_ptr<RenderTexture> source;
    VI vi = ntscVI();
};

// The output is the largest 4:3 rectangle that fits, placed in the middle. At 1280 x 720 the
// height limits it: 720 * 4 / 3 = 960 wide, leaving (1280 - 960) / 2 = 160 on either side. At 640
// x 960 the width limits it: 480 high, with 240 above and below.
TEST_F(VIRendererTest, FittingKeepsTheAspectAndCentres) {
    struct Case {
        uint32_t sw, sh;
        float scaleX, scaleY;
        uint32_t divisor;
        RenderViewport viewport;
        // The viewport holds a position and a size but the scissor holds edges, so a viewport 960
        // wide at x 160 pairs with a right edge of 1120.
        RenderRect scissor;
        // Picture size times scale over divisor, for example 320 * 4 / 2 = 640.
        float videoW, videoH;
    } cases[] = {
        // 16:9 window: bars left and right.
        {1280, 720, 1, 1, 1, {160, 0, 960, 720, 0, 1}, {160, 0, 1120, 720}, 320, 240},
        // Same at source scale 2 gives the same window rectangle.
        {1280, 720, 2, 2, 1, {160, 0, 960, 720, 0, 1}, {160, 0, 1120, 720}, 640, 480},
        // A multisampled source's divisor undoes the scale.
        {1280, 720, 4, 4, 2, {160, 0, 960, 720, 0, 1}, {160, 0, 1120, 720}, 640, 480},
        // A tall window: bars above and below.
        {640, 960, 1, 1, 1, {0, 240, 640, 480, 0, 1}, {0, 240, 640, 720}, 320, 240},
        // Exactly 4:3.
        {800, 600, 1, 1, 1, {0, 0, 800, 600, 0, 1}, {0, 0, 800, 600}, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " scale " << c.scaleX << " / " << c.divisor);
        swapChain.width = c.sw;
        swapChain.height = c.sh;
        RenderViewport viewport;
        RenderRect scissor;
        float4 videoResolution;
        VIRenderer::getViewportAndScissor(&swapChain, vi, {c.scaleX, c.scaleY, 0, 0}, c.divisor, &viewport,
                                          &scissor, &videoResolution);
        EXPECT_FLOAT_EQ(viewport.x, c.viewport.x);
        EXPECT_FLOAT_EQ(viewport.y, c.viewport.y);
        EXPECT_FLOAT_EQ(viewport.width, c.viewport.width);
        EXPECT_FLOAT_EQ(viewport.height, c.viewport.height);
        EXPECT_EQ(viewport.minDepth, 0.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
        EXPECT_EQ(scissor.left, c.scissor.left);
        EXPECT_EQ(scissor.top, c.scissor.top);
        EXPECT_EQ(scissor.right, c.scissor.right);
        EXPECT_EQ(scissor.bottom, c.scissor.bottom);
        EXPECT_FLOAT_EQ(videoResolution.x, c.videoW);
        EXPECT_FLOAT_EQ(videoResolution.y, c.videoH);
        EXPECT_EQ(videoResolution.z, 0.0f);
        EXPECT_EQ(videoResolution.w, 0.0f);
    }
}

TEST_F(VIRendererTest, RecordsTheDrawWithThePipelineAndSamplerOfEachFilter) {
    // Filter 7 has no mode of its own and must end up with the linear pipeline and sampler.
    struct Case {
        int32_t filtering;
        const LibraryPipeline* pipeline;
        const RenderSampler* sampler;
    } cases[] = {
        {0, &library.videoInterfaceNearest, library.nearestSamplers.borderBorder.get()},
        {1, &library.videoInterfaceLinear, library.linearSamplers.borderBorder.get()},
        {2, &library.videoInterfacePixelScaling, library.linearSamplers.borderBorder.get()},
        {7, &library.videoInterfaceLinear, library.linearSamplers.borderBorder.get()},
    };
    vi.status |= 0x8;  // gamma on
    VIRenderer renderer;
    EXPECT_EQ(renderer.descriptorSet(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filtering " << c.filtering);
        log.clear();
        // Push constants are kept outside the log, so both need emptying or the count below would
        // include earlier passes.
        list.pushConstants.clear();
        renderer.render(params(c.filtering));
        ASSERT_NE(renderer.descriptorSet(), nullptr);
        EXPECT_EQ(renderer.sampler(), c.sampler);
        const std::vector<std::string> ops = log.ops();
        std::vector<std::string> listOps;
        for (const RenderCall& call : log.calls()) {
            // Keeping just the list's own calls leaves out work on other objects, such as writing
            // the descriptor set, so the exact sequence can be compared.
            if (call.object == &list) listOps.push_back(call.op);
        }
        EXPECT_EQ(listOps, (std::vector<std::string>{"setViewports", "setScissors", "setPipeline",
                                                    "setGraphicsPipelineLayout", "setGraphicsDescriptorSet",
                                                    "setGraphicsPushConstants", "setVertexBuffers", "drawInstanced"}));
        const auto setPipeline = log.named("setPipeline");
        ASSERT_EQ(setPipeline.size(), 1u);
        std::ostringstream pipe;
        pipe << static_cast<const void*>(c.pipeline->pipeline.get());
        EXPECT_EQ(setPipeline[0].args, pipe.str());
        const auto draws = log.named("drawInstanced");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args, "3 1 0 0");
        const auto descriptorSets = log.named("setGraphicsDescriptorSet");
        std::ostringstream set;
        set << static_cast<const void*>(renderer.descriptorSet()->get()) << " 0";
        EXPECT_EQ(descriptorSets[0].args, set.str());
        // The source goes into the set's input in the shader-read layout.
        const auto textures = log.named("setTexture");
        // There is one write per pass even when the sampler is the same as in the pass before, as
        // between filters 2 and 7.
        ASSERT_EQ(textures.size(), 1u);
        EXPECT_EQ(textures[0].object, renderer.descriptorSet()->get());

        ASSERT_EQ(list.pushConstants.size(), 1u);
        EXPECT_EQ(list.pushConstants[0].first, 0u);
        const std::vector<uint8_t>& bytes = list.pushConstants[0].second;
        // Five floats take 20 bytes. Stopping here on a shorter block keeps the memcpy inside it;
        // a longer block is accepted.
        ASSERT_GE(bytes.size(), 20u);
        float words[5];
        std::memcpy(words, bytes.data(), sizeof(words));
        EXPECT_FLOAT_EQ(words[0], 640.0f);  // 320 x 240 at scale 2
        EXPECT_FLOAT_EQ(words[1], 480.0f);
        EXPECT_FLOAT_EQ(words[2], 640.0f);
        EXPECT_FLOAT_EQ(words[3], 480.0f);
        // This is 1 / 2.2, expected because the gamma bit was set above.
        EXPECT_FLOAT_EQ(words[4], 0.45454544f);
    }
}

// The calls go linear, linear with another source, then nearest. The set's address must stay the
// same in the second call, where the new texture goes into the existing set, and change in the
// third.
TEST_F(VIRendererTest, TheSetIsRebuiltOnlyWhenTheSamplerChanges) {
    VIRenderer renderer;
    renderer.render(params(1));
    const VIDescriptorSet* first = renderer.descriptorSet();
    auto other = device.createTexture(textureDesc(320, 240));
    VIRenderer::RenderParams p = params(2);  // same linear sampler, new source
    p.source = other.get();
    renderer.render(p);
    EXPECT_EQ(renderer.descriptorSet(), first);
    renderer.render(params(0));
    EXPECT_NE(renderer.descriptorSet(), first);
    EXPECT_EQ(renderer.sampler(), library.nearestSamplers.borderBorder.get());
}

}  // namespace
}  // namespace Vidra
