#pragma once
// A State wired to the frame pipeline on the recording device: a framebuffer
// worker, the three uploaders, both queues, a shader cache without workers
// and a texture cache without a thread, and the three configurations. Draws
// are laid into the workload by hand so that each case shows one rule.

#include <memory>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "app/frame/frame_queues.hpp"
#include "interpreter_fixture.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "support/renderer_shaders.hpp"
#include "textures/texture_cache.hpp"

namespace vidra_test {

struct FrameEndFixture : Fixture {
    test_support::RenderCallLog log;
    test_support::RecordingRenderDevice device{log};
    Vidra::RenderWorker worker{&device, "Framebuffer Graphics", Vidra::RenderCommandListType::DIRECT};
    Vidra::BufferUploader drawDataUploader{&device};
    Vidra::BufferUploader transformsUploader{&device};
    Vidra::BufferUploader tilesUploader{&device};
    Vidra::WorkloadQueue workloadQueue;
    Vidra::PresentQueue presentQueue;
    Vidra::ShaderCache shaderCache{0, 0};
    Vidra::TextureCache textureCache;
    Vidra::ShaderLibrary shaderLibrary{false, false};
    Vidra::EmulatorConfiguration emulator;
    Vidra::EnhancementConfiguration enhancement;
    Vidra::UserConfiguration user;

    test_support::RecordingRenderInterface renderInterface{log};

    // With shaders, the shader library's pipelines exist on the recording device.
    explicit FrameEndFixture(bool renderToRAM = false, bool shaders = false) {
        emulator.framebufferRenderToRAM = renderToRAM;
        if (shaders) {
            test_support::setupRendererShaders(shaderLibrary, &renderInterface, &device);
        }
        Vidra::ApplicationContext context;
        context.interpreter = &interpreter;
        context.device = &device;
        context.framebufferGraphicsWorker = &worker;
        context.shaderLibrary = &shaderLibrary;
        context.drawDataUploader = &drawDataUploader;
        context.transformsUploader = &transformsUploader;
        context.tilesUploader = &tilesUploader;
        context.workloadQueue = &workloadQueue;
        context.presentQueue = &presentQueue;
        context.shaderCache = &shaderCache;
        context.textureCache = &textureCache;
        context.emulatorConfig = &emulator;
        context.enhancementConfig = &enhancement;
        context.userConfig = &user;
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
