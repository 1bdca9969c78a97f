// The full sync of a 2,000-draw frame on the recording device: 40 pairs of
// 50 draws in perspective and rectangle projections, each with a texture
// tile known by its RDRAM hash, completed, uploaded and handed on. The goal
// is under 2 ms per full sync.

#include <benchmark/benchmark.h>

#include "frame_end_fixture.hpp"

namespace {

using namespace Vidra;

constexpr uint32_t PairCount = 40;
constexpr uint32_t DrawsPerPair = 50;
// Below the four colour images, inside the fixture's guest memory.
constexpr uint32_t DepthAddress = 0x080000;

// The frame-end tests' State on the recording device, without render-to-RAM.
struct SyncBench : vidra_test::FrameEndFixture {
    // The frame the display lists would have left in the workload.
    void fillFrame() {
        Workload& w = workload();
        DrawData& data = w.drawData;
        for (uint32_t p = 0; p < PairCount; p++) {
            w.addFramebufferPair(0x100000 + 0x40000 * (p % 4), 0, 2, 320, DepthAddress);
            FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
            for (uint32_t d = 0; d < DrawsPerPair; d++) {
                const ProjectionType type = d % 5 == 4 ? ProjectionType::Rectangle : ProjectionType::Perspective;
                if (!pair.lastProjectionMatches(0, type)) {
                    pair.addProjection(0, type);
                }
                DrawCall draw;
                draw.triangleCount = type == ProjectionType::Rectangle ? 2 : 12;
                draw.colorCombiner = 0xFC121824FF33FFFFull + (d % 16);
                draw.otherModeH = 0x00102C00;
                draw.otherModeL = 0x00552078;
                draw.dsdx = 0x0400;
                draw.dtdy = 0x0400;
                draw.tileIndex = uint32_t(data.tileReferences.size());
                draw.tileCount = 1;
                DrawCallTile tile;
                tile.valid = true;
                tile.tile.siz = 2;
                tile.tile.line = 8;
                tile.tile.masks = tile.tile.maskt = 5;
                tile.sampleWidth = tile.sampleHeight = 32;
                tile.textureHash = 0x1000 + (d % 64);
                data.tileReferences.push_back(tile);
                data.rdpTiles.push_back(RDPTile{});
                pair.addDrawCall(draw);
                data.faceIndices.insert(data.faceIndices.end(), 3 * draw.triangleCount, 0);
            }
        }
    }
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
