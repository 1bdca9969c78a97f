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
struct ShaderLibrary;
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
    // What the inspector reads and writes of the Application; null without one.
    // The Application's display-list and screen-update timers.
    ProfilingTimer* displayListTimer = nullptr;
    ProfilingTimer* screenUpdateTimer = nullptr;
    // Set when F1 made a new inspector; the game editor clears it.
    bool* inspectorOpened = nullptr;
    // Application::updateMultisampling, reached from the display-list side
    // without linking the layer above it.
    void (*updateMultisampling)(Application* application) = nullptr;
    uint32_t graphicsAPI = 0;
};

}  // namespace Vidra
