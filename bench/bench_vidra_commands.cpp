// Recording one command list of 10,000 draws through the render interface on
// the machine's Vulkan device, directly and through Direct3D 12 (vkd3d): each
// backend's per-draw CPU cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dxbc_shaders.hpp"
#include "fullscreen_vert.h"
#include "render/render_interface.hpp"
#include "triangle_frag.h"

namespace {

using namespace Vidra;

// Times the CPU work of recording draws, with the GPU left out: the command list is begun, filled
// and ended, but not submitted. Scene owns the device objects and must be set up before record is
// called. recordDraws does that set-up outside the timed loop and then records the same list over
// and over. The four registrations cross two backends with two loads, a scissor per draw, or a
// scissor and push constants per draw.
constexpr uint32_t DrawCount = 10000;

enum class Backend { Vulkan, D3D12 };

struct Scene {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderPipeline> pipeline;

    // Returns false when the backend gives no interface or no device; the destructor can still run
    // then, since resetting an empty pointer does nothing.
    bool setUp(Backend backend) {
        renderInterface = backend == Backend::Vulkan ? CreateVulkanInterface() : CreateD3D12Interface();
        device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
        if (device == nullptr) {
            return false;
        }
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList(RenderCommandListType::DIRECT);
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = desc.height = 256;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.flags = RenderTextureFlag::RENDER_TARGET;
        target = device->createTexture(desc);
        const RenderTexture* attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        if (backend == Backend::Vulkan) {
            vertexShader =
                device->createShader(fullscreen_vert, sizeof(fullscreen_vert), "main", RenderShaderFormat::SPIRV);
            pixelShader = device->createShader(triangle_frag, sizeof(triangle_frag), "main", RenderShaderFormat::SPIRV);
        } else {
            // The bytecode vectors are named locals so that their storage outlives the
            // createShader calls that read it.
            const std::vector<uint8_t> vertexBytes = dxbc_shaders::fullscreenVertex();
            const std::vector<uint8_t> pixelBytes = dxbc_shaders::trianglePixel();
            vertexShader = device->createShader(vertexBytes.data(), vertexBytes.size(), "main", RenderShaderFormat::DXBC);
            pixelShader = device->createShader(pixelBytes.data(), pixelBytes.size(), "main", RenderShaderFormat::DXBC);
        }
        // The 16 bytes are the four floats of the colour that record pushes; a change to one needs
        // the same change to the other.
        const RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStage::PIXEL};
        RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.pushConstantRanges = &range;
        layoutDesc.pushConstantRangesCount = 1;
        layout = device->createPipelineLayout(layoutDesc);
        RenderGraphicsPipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout.get();
        pipelineDesc.vertexShader = vertexShader.get();
        pipelineDesc.pixelShader = pixelShader.get();
        // Must stay equal to the format of the target texture created above, which the pipeline
        // draws into.
        pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        pipelineDesc.renderTargetCount = 1;
        pipeline = device->createGraphicsPipeline(pipelineDesc);
        return true;
    }

    // Releases in reverse order of creation, so that what was made from the device goes before the
    // device, and the device before its interface.
    ~Scene() {
        pipeline.reset();
        layout.reset();
        pixelShader.reset();
        vertexShader.reset();
        framebuffer.reset();
        target.reset();
        list.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
    }

    // Can be called repeatedly without waiting for the GPU, because the list is not executed
    // between recordings.
    void record(bool pushConstantsPerDraw) {
        list->begin();
        // The texture has to be in a layout for colour writes before draws target it, so the
        // barrier comes ahead of the framebuffer.
        const RenderTextureBarrier barrier(target.get(), RenderTextureLayout::COLOR_WRITE);
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(framebuffer.get());
        list->setPipeline(pipeline.get());
        list->setGraphicsPipelineLayout(layout.get());
        const RenderViewport viewport{0.0f, 0.0f, 256.0f, 256.0f, 0.0f, 1.0f};
        list->setViewports(&viewport, 1);
        float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
        // Set once here so that the colour is defined for the draws even when the loop pushes
        // none.
        list->setGraphicsPushConstants(0, color);
        for (uint32_t i = 0; i < DrawCount; i++) {
            // The first value changes with each draw, running 0 to 255 and back to 0 at i = 256,
            // so no two consecutive scissors are equal and none can be dropped as a repeat.
            const RenderRect scissor{int32_t(i % 256), 0, 256, 256};
            list->setScissors(&scissor, 1);
            if (pushConstantsPerDraw) {
                // The red value also differs from one draw to the next: i = 51 gives 0.2, i = 255
                // gives 1, and i = 256 starts again at 0.
                color[0] = float(i & 0xFF) / 255.0f;
                list->setGraphicsPushConstants(0, color);
            }
            list->drawInstanced(3, 1, 0, 0);
        }
        list->end();
    }
};

void recordDraws(benchmark::State& state, Backend backend, bool pushConstantsPerDraw) {
    Scene scene;
    if (!scene.setUp(backend)) {
        state.SkipWithError(backend == Backend::Vulkan ? "no Vulkan device" : "no Direct3D 12 device");
        return;
    }
    for (auto _ : state) {
        scene.record(pushConstantsPerDraw);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawCount);
    // Rate and invert together give time divided by draws, in seconds: 2 ms per list is 0.002 /
    // 10000 = 2e-7, or 200 ns a draw.
    state.counters["ns/draw"] = benchmark::Counter(double(state.iterations()) * DrawCount,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(recordDraws, WithScissor/Vulkan, Backend::Vulkan, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordDraws, WithScissor/D3D12, Backend::D3D12, false)->Unit(benchmark::kMillisecond);
// Set against the WithScissor row of the same backend, the difference is the cost of one push
// constant update per draw.
BENCHMARK_CAPTURE(recordDraws, WithScissorAndPushConstants/Vulkan, Backend::Vulkan, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordDraws, WithScissorAndPushConstants/D3D12, Backend::D3D12, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
