#pragma once
// A State wired to the frame pipeline on the recording device. Draws are laid
// into the workload by hand so that each case shows one rule.

#include <memory>

#include "frame_pipeline.hpp"
#include "interpreter_fixture.hpp"
#include "support/recording_render_device.hpp"
#include "support/renderer_shaders.hpp"

namespace vidra_test {

struct FrameEndFixture : Fixture, FramePipeline {
    test_support::RecordingRenderInterface renderInterface{log};

    // With shaders, the shader library's pipelines exist on the recording device.
    explicit FrameEndFixture(bool renderToRAM = false, bool shaders = false) {
        emulator.framebufferRenderToRAM = renderToRAM;
        if (shaders) {
            test_support::setupRendererShaders(shaderLibrary, &renderInterface, &device);
        }
        Vidra::ApplicationContext context = pipelineContext(interpreter);
        state->setup(context);
        log.clear();
    }

    // The State's framebuffers hold recording objects, which log when they go.
    ~FrameEndFixture() { state.reset(); }

    Vidra::Workload& workload() { return state->currentWorkload(); }
    // The workload the last full sync handed on.
    Vidra::Workload& submitted() { return workloadQueue.workloads[workloadQueue.lastWorkloadIndex()]; }

    Vidra::FramebufferPair& pair(uint32_t colorAddress = 0x100000, uint16_t width = 320, uint8_t siz = 2) {
        Vidra::Workload& w = workload();
        w.addFramebufferPair(colorAddress, 0, siz, width, 0x140000);
        return w.fbPairs[w.fbPairCount - 1];
    }
    // A draw of two triangles into a new projection of the last pair.
    Vidra::DrawCall& draw(Vidra::ProjectionType type, const Vidra::DrawCall& base = {}) {
        Vidra::Workload& w = workload();
        Vidra::FramebufferPair& p = w.fbPairs[w.fbPairCount - 1];
        if (!p.lastProjectionMatches(0, type)) {
            p.addProjection(0, type);
        }
        Vidra::DrawCall d = base;
        if (d.triangleCount == 0) d.triangleCount = 2;
        p.addDrawCall(d);
        Vidra::Projection& projection = p.projections[p.projectionCount - 1];
        return projection.drawCalls[projection.drawCount - 1];
    }
    // Appends a valid draw tile and its GPU tile; returns the index.
    uint32_t tile(const Vidra::DrawCallTile& drawTile, const Vidra::RDPTile& gpuTile = {}) {
        Vidra::DrawData& d = workload().drawData;
        d.tileReferences.push_back(drawTile);
        d.tileReferences.back().valid = true;
        d.rdpTiles.push_back(gpuTile);
        return uint32_t(d.tileReferences.size() - 1);
    }
};

}  // namespace vidra_test
