#pragma once
// Vidra::ApplicationContext: what the Application lends the renderer's state
// object. Every pointer belongs to the Application and outlives the copy.

#include <cstdint>

namespace Vidra {

class Application;
class ApplicationWindow;
class Interpreter;
class RenderDevice;
class RenderSwapChain;
class RenderWorker;
class ShaderLibrary;
class BufferUploader;
class WorkloadQueue;
class PresentQueue;
struct SharedResources;
class ShaderCache;
class TextureCache;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
class ProfilingTimer;

struct ApplicationContext {
    Application* application = nullptr;
    ApplicationWindow* window = nullptr;
    Interpreter* interpreter = nullptr;
    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    RenderWorker* framebufferGraphicsWorker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    BufferUploader* drawDataUploader = nullptr;
    BufferUploader* transformsUploader = nullptr;
    BufferUploader* tilesUploader = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    ShaderCache* shaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    ProfilingTimer* presentTimer = nullptr;
    ProfilingTimer* workloadTimer = nullptr;
    uint32_t graphicsAPI = 0;
};

}  // namespace Vidra
