// The present of one VI picture on the machine's Vulkan device: the
// swap-chain-sized target cleared, the framebuffer's texture drawn over it by
// the VI renderer, executed and waited for, as the present thread does per
// frame. Reported per present: the CPU time of the whole process (the CPU
// driver rasterizes on threads of its own) beside the wall time.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/render_interface.hpp"
#include "shaders/shader_library.hpp"
#include "shaders/vi_renderer.hpp"

namespace {

using namespace Vidra;

// Present owns a Vulkan device and what one frame needs: a source texture filled once by setUp, an
// offscreen target, and a single command list and fence. Each call to present records the clear
// and the VI draw, submits them and blocks until the fence signals, so frames never overlap and
// the list can be reused. FixedSizeSwapChain only tells the renderer the output size. The
// benchmark runs setUp, one untimed present, then the timed loop, reading the process CPU clock on
// both sides of it.
constexpr uint32_t WindowWidth = 1280, WindowHeight = 960;

// Only the size is read by the VI draw; the picture goes into a plain target
// of the swap chain's size and format.
class FixedSizeSwapChain : public RenderSwapChain {
public:
    FixedSizeSwapChain(uint32_t w, uint32_t h) : w(w), h(h) {}
    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return false; }
    uint32_t getWidth() const override { return w; }
    uint32_t getHeight() const override { return h; }
    // There are no images behind this swap chain; the draw reaches the target through the
    // framebuffer bound in Present::present.
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(RenderCommandSemaphore*, uint32_t*) override { return false; }
    RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 0; }

private:
    uint32_t w, h;
};

// Adds up the CPU time of the process's threads, so the result can grow faster than the wall
// clock. Only the difference of two readings is meaningful. 2 s and 500000000 ns give 2.5.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A 320 x 240 picture of the VI: 640 output pixels at horizontal scale 1/2,
// 474 half-lines at vertical scale 1; gamma as asked.
VI viOf320x240(bool gamma) {
    VI vi;
    // The two words differ in the single bit 0x8, so the gamma argument changes nothing else about
    // the picture.
    vi.status = gamma ? 0x320A : 0x3202;
    vi.width = 320;
    // Start and end are packed in the high and low halves: 0x2EC - 0x6C = 748 - 108 = 640 pixels.
    // The line below works alike: 0x1FF - 0x25 = 511 - 37 = 474 half-lines.
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    // Scales count in 1/1024: 0x200 is one half, so 640 output pixels step over 320 source pixels;
    // 0x400 is one.
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

struct Present {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderTexture> source;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderBuffer> staging;
    FixedSizeSwapChain swapChain{WindowWidth, WindowHeight};
    std::unique_ptr<VIRenderer> renderer = std::make_unique<VIRenderer>();

    // Expects a list that was begun. Waiting on the fence here is what lets the next begin reuse
    // the same list, and puts the driver's rendering inside the measured wall time.
    void execute() {
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    // The source holds the picture at `scale` times the framebuffer's size.
    bool setUp(uint32_t scale) {
        renderInterface = CreateVulkanInterface();
        device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
        // Leaves the remaining members null, so present must not be called after a false result;
        // the destructor copes, as resetting a null pointer does nothing.
        if (device == nullptr) return false;
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList(RenderCommandListType::DIRECT);
        fence = device->createCommandFence();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());

        const uint32_t sw = 320 * scale, sh = 240 * scale;
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = sw;
        desc.height = sh;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.flags = RenderTextureFlag::RENDER_TARGET;
        source = device->createTexture(desc);
        // Reuses the source's description, so the target keeps its dimension and render-target
        // flag and changes only size and format.
        desc.width = WindowWidth;
        desc.height = WindowHeight;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        target = device->createTexture(desc);
        const RenderTexture* attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});

        std::vector<uint8_t> texels(size_t(sw) * sh * 4);
        // The i / 4096 term makes rows differ. A row is 1280 or 5120 bytes, and 7 times either is
        // a multiple of 256, so i * 7 alone would repeat the same row all the way down.
        for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i * 7 + i / 4096);
        RenderBufferDesc bufferDesc;
        bufferDesc.size = texels.size();
        bufferDesc.heapType = RenderHeapType::UPLOAD;
        staging = device->createBuffer(bufferDesc);
        std::memcpy(staging->map(0, nullptr), texels.data(), texels.size());
        staging->unmap(0, nullptr);
        list->begin();
        const RenderTextureBarrier toCopy(source.get(), RenderTextureLayout::COPY_DEST);
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(source.get()),
                                RenderTextureCopyLocation::PlacedFootprint(staging.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                           sw, sh, 1, sw),
                                0, 0, 0, nullptr);
        // Returns once the copy is done, so no upload work runs into the timing. The source is
        // left in the COPY_DEST layout until the first present.
        execute();
        return true;
    }

    ~Present() {
        // Released from users to owners: the framebuffer before its target, the list before its
        // queue, and the device and interface last, since the rest was created from them.
        renderer.reset();
        framebuffer.reset();
        target.reset();
        source.reset();
        staging.reset();
        library.reset();
        fence.reset();
        list.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
    }

    void present(const VI& vi, uint32_t scale, int32_t filtering) {
        list->begin();
        // The previous present left the target in the PRESENT layout, so it has to return to
        // COLOR_WRITE before the clear.
        const RenderTextureBarrier toColor(target.get(), RenderTextureLayout::COLOR_WRITE);
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        const RenderTextureBarrier toRead(source.get(), RenderTextureLayout::SHADER_READ);
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        VIRenderer::RenderParams p;
        p.device = device.get();
        p.commandList = list.get();
        p.source = source.get();
        p.swapChain = &swapChain;
        p.shaderLibrary = library.get();
        // Scale and size must describe the texture setUp made, so both take the same scale: 4
        // gives 1280 x 960 texels.
        p.sourceScale = {float(scale), float(scale), 0.0f, 0.0f};
        p.sourceDivisor = 1;
        p.sourceWidth = 320 * scale;
        p.sourceHeight = 240 * scale;
        p.filtering = filtering;
        p.vi = &vi;
        renderer->render(p);
        const RenderTextureBarrier toPresent(target.get(), RenderTextureLayout::PRESENT);
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        execute();
    }
};

// Arguments: source scale (1 or 4), filtering (0 Nearest, 1 Linear, 2
// AntiAliasedPixelScaling), gamma (0 off, 1 on).
void BM_PresentVI320x240To1280x960(benchmark::State& state) {
    const uint32_t scale = uint32_t(state.range(0));
    const int32_t filtering = int32_t(state.range(1));
    const VI vi = viOf320x240(state.range(2) != 0);
    Present p;
    // The return is needed, as SkipWithError only marks the run and does not leave the function.
    if (!p.setUp(scale)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    p.present(vi, scale, filtering);  // the pipelines' first use
    // Read after the set-up and the first present, so neither counts. 0.5 s over 100 iterations is
    // reported as 5 ms.
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        p.present(vi, scale, filtering);
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    state.counters["process_cpu_ms_per_present"] = cpu * 1e3 / double(state.iterations());
}
// 2 scales, 3 filters and 2 gamma settings make 12 runs. Real time is used because the calling
// thread spends part of each present waiting on the fence, which its own CPU time would not show.
BENCHMARK(BM_PresentVI320x240To1280x960)
    ->ArgsProduct({{1, 4}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"scale", "filtering", "gamma"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
