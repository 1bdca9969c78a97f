// One inspector frame of the game editor with its "Debugger" tab open over a
// 2,000-draw workload (40 pairs of 50 draws in perspective and rectangle
// projections), every header closed, on the recording device without a
// window. The goal is under 2 ms per frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/frame/shared_resources.hpp"
#include "frame_pipeline.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "inspector/inspector.hpp"
#include "support/gui_harness.hpp"
#include "two_thousand_draws.hpp"

namespace {

using namespace Vidra;

constexpr uint64_t GuestBytes = 0x800000;
using bench_frames::DrawsPerPair;
using bench_frames::PairCount;

// The frame pipeline over a guest memory large enough for the workload's
// depth image, with the GUI harness's inspector host and swap chain.
struct EditorBench : vidra_test::FramePipeline {
    std::vector<uint64_t> storage = std::vector<uint64_t>(GuestBytes / 8);
    uint32_t miInterrupt = 0;
    Interpreter interpreter;
    std::unique_ptr<State> state;
    SharedResources shared;
    test_support::InspectorRig rig;
    std::unique_ptr<test_support::GuiHarness> gui;

    EditorBench() {
        state = std::make_unique<State>(reinterpret_cast<uint8_t*>(storage.data()), &miInterrupt, [] {}, GuestBytes);
        interpreter.setState(state.get());
        ApplicationContext context = pipelineContext(interpreter);
        context.swapChain = rig.swapChain.get();
        context.sharedResources = &shared;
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

    void fillFrame() { bench_frames::fillTwoThousandDraws(state->currentWorkload(), 0x300000); }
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
