// Upload requests decoded per second through the "Vidra Texture" thread on the
// machine's Vulkan device (the CPU driver unless the drivers are chosen): each
// iteration queues a batch of 32 x 32 16-bit RGBA tiles and waits until every
// one has its decoded slot; the batch's slots are evicted and destroyed
// outside the timing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/core/render_worker.hpp"
#include "render/render_interface.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;

constexpr const char* LavapipeDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

void BM_TextureThreadDecodes(benchmark::State& state) {
    if (getenv("VK_DRIVER_FILES") == nullptr && getenv("VK_ICD_FILENAMES") == nullptr &&
        std::filesystem::exists(LavapipeDriver)) {
        setenv("VK_DRIVER_FILES", LavapipeDriver, 1);
    }
    std::unique_ptr<RenderInterface> renderInterface = CreateVulkanInterface();
    std::unique_ptr<RenderDevice> device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const auto batch = uint32_t(state.range(0));
    {
        RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
        ShaderLibrary library(false, false);
        library.setupCommonShaders(renderInterface.get(), device.get());
        TextureCache cache(&direct, &copy, 1, &library);
        std::vector<uint8_t> tmem(4096);
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t(i * 31 + 7);
        }
        LoadTile tile;
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 8;
        uint64_t hash = 1;
        uint64_t frame = 0;
        std::vector<uint64_t> evicted;
        for (auto _ : state) {
            for (uint32_t i = 0; i < batch; i++) {
                cache.queueUpload(hash++, frame, tmem.data(), 4096, 32, 32, 0, tile, true);
            }
            cache.waitForUploadQueueEmpty();
            state.PauseTiming();
            frame += TextureTable::MinimumUnusedFrames;
            cache.holdEvictedTextures();
            cache.evictUnused(frame, &evicted);
            cache.releaseEvictedTextures();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_TextureThreadDecodes)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
