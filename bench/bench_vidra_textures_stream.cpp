// 256 x 256 BC1 replacement images streamed by the "Vidra Stream" workers on
// the machine's Vulkan device: read from a folder pack, turned into textures
// and uploaded on each worker's own copy queue. Items are images.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/render_worker.hpp"
#include "render/render_interface.hpp"
#include "shaders/shader_library.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;
namespace fs = std::filesystem;

// Sets the files in the pack, the requests per iteration and the items counted, so the three stay
// in step.
constexpr uint32_t ImageCount = 64;

void BM_StreamBC1Images256(benchmark::State& state) {
    std::unique_ptr<RenderInterface> renderInterface = CreateVulkanInterface();
    // A missing interface also leaves device null, so the one test below covers both failures.
    std::unique_ptr<RenderDevice> device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    test_support::ScratchDir scratch;
    const fs::path pack = scratch.path() / "pack";
    fs::create_directories(pack);
    const fs::path first = pack / "img0.dds";
    // The fixed seed asks for the same picture on each run. Only this image is converted; the
    // other 63 are copies under their own names, so each request in a batch names a different
    // file.
    const std::string command = "convert -seed 1 -size 256x256 plasma:fractal -define dds:compression=dxt1 "
                                "-define dds:mipmaps=0 'DDS:" + first.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("ImageMagick could not make the BC1 image");
        return;
    }
    for (uint32_t i = 1; i < ImageCount; i++) {
        fs::copy_file(first, pack / ("img" + std::to_string(i) + ".dds"));
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the pack is loaded.
    std::ofstream(pack / "vidra.json") << "{}";

    // The workers and the library are declared before the cache that holds pointers to them, so
    // they are destroyed after it.
    RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    const uint32_t threads = std::thread::hardware_concurrency();
    // A quarter of the hardware threads, but at least one: 16 give 4, while 3, or the 0 returned
    // when the count is unknown, give 1.
    const uint32_t workers = threads > 3 ? threads / 4 : 1;
    TextureCache cache(&direct, &copy, workers, &library);
    cache.setPoolLimit(uint64_t(1) << 30);
    if (!cache.loadReplacementSource({pack, ""})) {
        state.SkipWithError("the pack did not load");
        return;
    }
    std::shared_ptr<FileSystem> fileSystem;
    {
        std::lock_guard<std::mutex> lock(cache.tableMutex);
        // Copying the shared pointer under tableMutex, once and outside the timing, lets each
        // request share ownership of the pack's file system without taking that lock again.
        fileSystem = cache.textureTable.packs.fileSystems[0];
    }

    for (auto _ : state) {
        {
            // The batch is queued under one hold of the lock, which ends before the notify so that
            // woken threads do not find it still held.
            std::lock_guard<std::mutex> lock(cache.streamMutex);
            for (uint32_t i = 0; i < ImageCount; i++) {
                cache.streamRequests.push_back({0, "img" + std::to_string(i) + ".dds", false, fileSystem});
            }
        }
        cache.streamCondition.notify_all();
        // Waiting inside the loop makes the iteration last until the streaming is done. The work
        // runs on other threads, which is why the benchmark is registered with UseRealTime.
        cache.waitForStreamIdle(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ImageCount);
    state.counters["workers"] = workers;
    // Uploads are drained before the replacements are unloaded, and both come before the cache and
    // device are destroyed.
    cache.waitForUploadQueueEmpty();
    cache.unloadReplacements();
}

BENCHMARK(BM_StreamBC1Images256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
