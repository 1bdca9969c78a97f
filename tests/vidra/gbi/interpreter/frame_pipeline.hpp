#pragma once
// The parts of the frame pipeline a State is wired to, on the recording
// device: a framebuffer worker, the three uploaders, both queues, a shader
// cache without workers and a texture cache without a thread, and the three
// configurations.

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "app/frame/application_context.hpp"
#include "app/frame/frame_queues.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "textures/texture_cache.hpp"

namespace vidra_test {

struct FramePipeline {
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

    // The context that hands these parts to a State run by `interpreter`; a
    // caller adds what it keeps besides (a swap chain, shared resources).
    Vidra::ApplicationContext pipelineContext(Vidra::Interpreter& interpreter) {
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
        return context;
    }
};

}  // namespace vidra_test
