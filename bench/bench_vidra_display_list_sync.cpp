// The full sync of a 2,000-draw frame on the recording device: 40 pairs of
// 50 draws in perspective and rectangle projections, each with a texture
// tile known by its RDRAM hash, completed, uploaded and handed on. The goal
// is under 2 ms per full sync.

#include <benchmark/benchmark.h>

#include "frame_end_fixture.hpp"
#include "two_thousand_draws.hpp"

namespace {

using namespace Vidra;

using bench_frames::DrawsPerPair;
using bench_frames::PairCount;
// Below the four colour images, inside the fixture's guest memory.
constexpr uint32_t DepthAddress = 0x080000;

// The frame-end tests' State on the recording device, without render-to-RAM.
struct SyncBench : vidra_test::FrameEndFixture {
    void fillFrame() { bench_frames::fillTwoThousandDraws(workload(), DepthAddress); }
};

void BM_FullSync2000Draws(benchmark::State& s) {
    SyncBench b;
    for (auto _ : s) {
        s.PauseTiming();
        b.workloadQueue.readCursor = (b.workloadQueue.writeCursor + 3) & 3;  // the workload thread keeps up
        b.fillFrame();
        s.ResumeTiming();
        b.state->fullSync();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * PairCount * DrawsPerPair);
}
BENCHMARK(BM_FullSync2000Draws)->Unit(benchmark::kMicrosecond);

}  // namespace
