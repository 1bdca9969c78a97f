// GameFrame::match of two consecutive 5,000-draw frames: ten perspective
// projections of 500 draws, each draw on its own automatically grouped world
// transform with one scrolling texture tile, so that every draw is paired
// through its key, scored, matched and its tile's scroll followed.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/frame/frame_queues.hpp"
#include "framebuffers/game_frame.hpp"

namespace {

using namespace Vidra;

// Builds two synthetic frames one time step apart and times how long the newer one takes to find
// its counterparts in the older. fillFrame writes the same scene for a given time, so the two
// frames agree in draw state and order and differ in transforms and tile scroll. Time 0 goes into
// workload slot 1 and time 1 into slot 0, each is wrapped in a GameFrame, and match is repeated on
// that same pair. A check after the loop rejects the result if nothing was matched.
constexpr uint32_t ProjectionCount = 10;
constexpr uint32_t DrawsPerProjection = 500;
constexpr uint32_t DrawCount = ProjectionCount * DrawsPerProjection;

void fillFrame(Workload& w, float time) {
    w.reset();
    DrawData& d = w.drawData;
    MatrixGroup automatic;
    automatic.tileMode = 1;
    d.transformGroups.push_back(automatic);
    const uint32_t group = uint32_t(d.transformGroups.size() - 1);
    w.fbPairs.resize(1);
    w.fbPairCount = 1;
    FramebufferPair& pair = w.fbPairs[0];
    pair.reset();
    pair.colorAddress = 0x100000;
    pair.colorSiz = 2;
    pair.colorWidth = 320;
    for (uint32_t p = 0; p < ProjectionCount; p++) {
        float4x4 view = float4x4::identity();
        view.m[3][2] = -100.0f * float(p + 1) + time;
        d.viewTransforms.push_back(view);
        d.projTransforms.push_back(float4x4::identity());
        d.viewProjTransforms.push_back(view);
        d.viewProjTransformGroups.push_back(0);
        pair.addProjection(uint32_t(d.viewTransforms.size() - 1), ProjectionType::Perspective);
        for (uint32_t j = 0; j < DrawsPerProjection; j++) {
            float4x4 world = float4x4::identity();
            // The time step equals the spacing between draws: at time 1 draw 3 sits at x = 4,
            // where draw 4 sat at time 0. Nearness alone would pair it with its neighbour.
            world.m[3][0] = float(j) + time;
            d.worldTransforms.push_back(world);
            d.worldTransformGroups.push_back(group);
            d.worldFirstVertices.push_back(0);
            RDPTile tile;
            tile.masks = 32;
            tile.maskt = 32;
            // The tile slides while its width stays 124: uls and lrs go from 0 and 124 at time 0
            // to 4 and 128 at time 1.
            tile.uls = 4.0f * time;
            tile.lrs = tile.uls + 124.0f;
            tile.lrt = 124.0f;
            d.rdpTiles.push_back(tile);
            DrawCallTile reference;
            reference.valid = true;
            // Depends on j alone, so a draw refers to the same texture in both frames.
            reference.textureHash = 0x1000 + j;
            d.tileReferences.push_back(reference);

            DrawCall draw;
            draw.colorCombiner = 0xFC121824FF33FFFFull;
            draw.otherModeH = 0x00102C00;
            draw.otherModeL = 0x00552078;
            draw.geometryMode = 0x00220405;
            draw.triangleCount = 2 + j;  // distinct keys within a projection
            // Both ends name the one world pushed above, so each draw has a transform of its own
            // to be matched.
            draw.minWorldIndex = draw.maxWorldIndex = uint16_t(d.worldTransforms.size() - 1);
            draw.tileIndex = uint32_t(d.rdpTiles.size() - 1);
            draw.tileCount = 1;
            pair.addDrawCall(draw);
        }
    }
}

void BM_GameFrameMatch5000Draws(benchmark::State& state) {
    auto queue = std::make_unique<WorkloadQueue>();
    // World slots index into u16 draw fields: the frame fits them.
    static_assert(DrawCount < 0xFFFF);
    fillFrame(queue->workloads[1], 0.0f);
    fillFrame(queue->workloads[0], 1.0f);
    GameFrame previous;
    GameFrame current;
    const uint32_t prior = 1;
    const uint32_t now = 0;
    previous.set(queue->workloads, &prior, 1);
    current.set(queue->workloads, &now, 1);
    bool velocitiesUploaded = false;
    bool tilesScrolled = false;
    for (auto _ : state) {
        current.match(nullptr, queue.get(), previous, nullptr, velocitiesUploaded, tilesScrolled);
        benchmark::DoNotOptimize(current.entries[0].worldHistories.data());
    }
    // Tested outside the timed loop, so the check adds nothing to the measurement.
    if (!tilesScrolled || !current.entries[0].worldHistories[DrawCount].matched) {
        state.SkipWithError("the frames did not match");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawCount);
    state.counters["draws"] = DrawCount;
}
BENCHMARK(BM_GameFrameMatch5000Draws)->Unit(benchmark::kMillisecond);

}  // namespace
