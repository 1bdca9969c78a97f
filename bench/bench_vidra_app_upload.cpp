// uploadDrawData of a 20,000-vertex frame on the machine's Vulkan device: the
// bytes per second the "Vidra Buffer" thread moves into upload memory, from
// submit to waitForIdle.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "render/render_interface.hpp"

namespace {

using namespace Vidra;

constexpr uint32_t VertexCount = 20000;

void fillFrame(Workload& w) {
    w.reset();
    DrawData& d = w.drawData;
    for (uint32_t v = 0; v < VertexCount; v++) {
        for (int k = 0; k < 3; k++) {
            d.vertexPositions.push_back(int16_t(v + k));
            d.vertexVelocities.push_back(int16_t(k));
            d.faceIndices.push_back(v);
        }
        d.vertexTexcoords.insert(d.vertexTexcoords.end(), {float(v), 0.5f});
        d.vertexColors.insert(d.vertexColors.end(), {uint8_t(v), 2, 3, 255});
        d.viewProjIndices.push_back(0);
        d.worldIndices.push_back(0);
        d.fogIndices.push_back(0);
        d.lightIndices.push_back(0);
        d.lightCounts.push_back(1);
        d.lookAtIndices.push_back(0);
    }
    d.rdpParams.resize(VertexCount / 100);
    d.renderIndices.resize(VertexCount / 100);
    d.shaderDescriptions.resize(VertexCount / 100);
}

void BM_UploadDrawData20000Vertices(benchmark::State& state) {
    std::unique_ptr<RenderInterface> renderInterface = CreateVulkanInterface();
    std::unique_ptr<RenderDevice> device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    RenderWorker worker(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    auto uploader = std::make_unique<BufferUploader>(device.get());
    auto workload = std::make_unique<Workload>();
    fillFrame(*workload);

    uint64_t bytes = 0;
    for (auto _ : state) {
        // Every array whole, as each full sync copies it.
        for (Workload::DrawRange& range : workload->drawDataRanges) {
            range.begin = 0;
        }
        workload->updateDrawDataRanges();
        workload->uploadDrawData(&worker, uploader.get());
        uploader->waitForIdle();
        for (const BufferUpload& upload : uploader->submitted()) {
            bytes += upload.isActive() ? (upload.end - upload.begin) * upload.stride : 0;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    workload.reset();
    uploader.reset();
}
// The copy runs on the uploader thread, so the rate is over wall-clock time.
BENCHMARK(BM_UploadDrawData20000Vertices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
