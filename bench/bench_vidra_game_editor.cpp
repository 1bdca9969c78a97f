// One inspector frame of the game editor with its "Debugger" tab open over a
// 2,000-draw workload (40 pairs of 50 draws in perspective and rectangle
// projections), every header closed, on the recording device without a
// window. The goal is under 2 ms per frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "inspector/inspector.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "support/gui_harness.hpp"
#include "support/recording_render_device.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;

constexpr uint64_t GuestBytes = 0x800000;
constexpr uint32_t PairCount = 40;
constexpr uint32_t DrawsPerPair = 50;

struct EditorBench {
    std::vector<uint64_t> storage = std::vector<uint64_t>(GuestBytes / 8);
    uint32_t miInterrupt = 0;
    Interpreter interpreter;
    std::unique_ptr<State> state;
    test_support::RenderCallLog log;
    test_support::RecordingRenderDevice device{log};
    RenderWorker worker{&device, "Framebuffer Graphics", RenderCommandListType::DIRECT};
    BufferUploader drawDataUploader{&device};
    BufferUploader transformsUploader{&device};
    BufferUploader tilesUploader{&device};
    WorkloadQueue workloadQueue;
    PresentQueue presentQueue;
    SharedResources shared;
    ShaderCache shaderCache{0, 0};
    TextureCache textureCache;
    ShaderLibrary shaderLibrary{false, false};
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    UserConfiguration user;
    test_support::InspectorRig rig;
    std::unique_ptr<test_support::GuiHarness> gui;

    EditorBench() {
        state = std::make_unique<State>(reinterpret_cast<uint8_t*>(storage.data()), &miInterrupt, [] {}, GuestBytes);
        interpreter.setState(state.get());
        ApplicationContext context;
        context.interpreter = &interpreter;
        context.device = &device;
        context.swapChain = rig.swapChain.get();
        context.framebufferGraphicsWorker = &worker;
        context.shaderLibrary = &shaderLibrary;
        context.drawDataUploader = &drawDataUploader;
        context.transformsUploader = &transformsUploader;
        context.tilesUploader = &tilesUploader;
        context.workloadQueue = &workloadQueue;
        context.presentQueue = &presentQueue;
        context.sharedResources = &shared;
        context.shaderCache = &shaderCache;
        context.textureCache = &textureCache;
        context.emulatorConfig = &emulator;
        context.enhancementConfig = &enhancement;
        context.userConfig = &user;
        state->setup(context);
        presentQueue.inspector = std::move(rig.inspector);
        gui = std::make_unique<test_support::GuiHarness>(rig);
        gui->setFrame([this] { state->drawInspector(); });
        fillFrame();
        // The window placed large, then its "Debugger" tab selected.
        gui->frames(2);
        gui->placeWindow("Game editor", ImVec2(60, 60), ImVec2(1400, 1500));
        gui->frames(2);
        gui->click("Debugger", 0, "Game editor");
        gui->frames(2);
    }
    ~EditorBench() {
        gui.reset();
        state.reset();
    }

    void fillFrame() {
        Workload& w = state->currentWorkload();
        DrawData& data = w.drawData;
        for (uint32_t p = 0; p < PairCount; p++) {
            w.addFramebufferPair(0x100000 + 0x40000 * (p % 4), 0, 2, 320, 0x300000);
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
                tile.textureHash = 0x1000 + (d % 64);
                data.tileReferences.push_back(tile);
                data.rdpTiles.push_back(RDPTile{});
                pair.addDrawCall(draw);
                data.faceIndices.insert(data.faceIndices.end(), 3 * draw.triangleCount, 0);
            }
        }
    }
};

void BM_GameEditorDebuggerFrame2000Draws(benchmark::State& s) {
    EditorBench b;
    for (auto _ : s) {
        b.state->drawInspector();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * PairCount * DrawsPerPair);
}
BENCHMARK(BM_GameEditorDebuggerFrame2000Draws)->Unit(benchmark::kMicrosecond);

}  // namespace
