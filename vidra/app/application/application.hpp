#pragma once
// Vidra::Application: the renderer's root object. It owns every renderer
// object, sets them up in one fixed sequence on the Gfx Thread, receives the
// display lists and screen updates, and routes the window's input to the
// inspector and the developer hotkeys.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/application_window.hpp"
#include "app/core/configuration.hpp"
#include "app/core/paths.hpp"
#include "app/core/render_worker.hpp"
#include "app/core/timing.hpp"
#include "gbi/vi.hpp"
#include "render/render_interface.hpp"

namespace platform {
struct NativeWindow;
}

namespace Vidra {

class Interpreter;
class State;
class ShaderCache;
class TextureCache;
struct ShaderLibrary;
class WorkloadQueue;
class PresentQueue;
struct SharedResources;

enum class SetupResult : int32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,
    GraphicsAPINotFound = 3,
    GraphicsDeviceNotFound = 4,
};

// What set-up decides from the device it found (the vendor rules).
struct DeviceDecision {
    bool hardwareResolve = true;
    bool fallBackToVulkan = false;
};

class Application : public ApplicationWindow::Listener {
public:
    struct Core {
        // The host's window; null makes the Application open one of its own.
        const platform::NativeWindow* window = nullptr;
        uint8_t* romHeader = nullptr;
        uint8_t* rdram = nullptr;
        uint8_t* dmem = nullptr;
        uint8_t* imem = nullptr;
        uint32_t* miIntrReg = nullptr;
        // start, end, current, status, clock, buffer busy, pipe busy, TMEM.
        uint32_t* dpRegs[8] = {};
        // In the VI block's order, status first, y scale last.
        uint32_t* viRegs[14] = {};
        void (*checkInterrupts)() = nullptr;
    };

    static constexpr uint32_t NoGraphicsAPI = 4;
    static constexpr uint32_t VendorNVIDIA = 0x10DE;
    static constexpr uint32_t VendorAMD = 0x1002;
    static constexpr uint64_t MinimumTexturePoolLimit = 0x20000000;  // 512 MiB
    static constexpr int32_t SwapChainTexturesBuffered = 3;
    static constexpr int32_t SwapChainTexturesDefault = 2;
    static constexpr uint32_t BufferUploaderCount = 6;
    static constexpr uint32_t KeyDown = 0x300;
    static constexpr int32_t FirstHotkeyScancode = 58;  // F1
    static constexpr int32_t LastHotkeyScancode = 61;   // F4
    static constexpr uint32_t VIMasks[14] = {0xFFFFFFFF, 0xFFFFFF, 0xFFF, 0x3FF, 0x3FF, 0xFFFFFFFF, 0x3FF,
                                             0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                             0xFFFFFFFF, 0xFFFFFFFF};

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    std::string appId = "vidra";
    std::filesystem::path dataPath;
    bool useLocalAppData = true;
    bool useConfigurationFile = true;
    int32_t createdGraphicsAPI = int32_t(NoGraphicsAPI);
    bool inspectorJustOpened = false;
    ApplicationPaths paths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::unique_ptr<BufferUploader> bufferUploaders[BufferUploaderCount];
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<RenderWorker> workloadGraphicsWorker;
    std::unique_ptr<RenderWorker> presentGraphicsWorker;
    std::unique_ptr<ShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedResources> sharedResources;
    std::unique_ptr<RenderInterface> renderInterface;
    uint32_t threadCount = 1;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};

    Application(const Core& core, const ApplicationConfiguration& configuration);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint32_t windowThreadId);
    void end();
    bool loadConfiguration();
    // Writes through a temporary file beside the target and a rename, so an
    // interrupted save never leaves a half-written configuration.
    bool saveConfiguration();
    static bool createDataFolder(const ApplicationPaths& paths);

    // Frame entry points (Gfx Thread).
    void processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE);
    void updateScreen();
    // The VI registers as the state receives them: read through core.viRegs, masked.
    VI viSnapshot() const;
    void updateMultisampling();
    void updateUserConfig();
    void updateEnhancementConfig();
    void setFullScreen(bool fullScreen);

    // Listener operations (the thread that delivers the window's events).
    bool filtersInput() override;
    bool sdlEventFilter(const SDL_Event* event) override;
    void handleHotkey(uint32_t action);

    // Set-up's rules, kept apart so each can be checked on its own.
    static DeviceDecision decideDeviceRules(UserConfiguration::GraphicsAPI configuredAPI, int32_t createdAPI,
                                            UserConfiguration::HardwareResolve hardwareResolve,
                                            UserConfiguration::InternalColorFormat internalColorFormat,
                                            const RenderDeviceDescription& description,
                                            const RenderDeviceCapabilities& capabilities);
    static uint64_t driverVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    static uint32_t shaderWorkerCount(uint32_t threadCount);
    static uint32_t uberShaderThreadCount(uint32_t threadCount);
    static uint32_t streamThreadCount(uint32_t threadCount);
    static uint64_t texturePoolLimit(uint64_t dedicatedVideoMemory);

private:
    // Releases the renderer objects in the order that lets running threads
    // stop before what they use goes away.
    void releaseRenderObjects();
    // Says once per Application that the configured sample count is not the
    // one drawn with, since the setting then does nothing.
    void reportAntialiasing(uint32_t configuredSamples, uint32_t drawnSamples);
    bool antialiasingReported = false;

    // Held by every listener call for its whole run; `end` takes it to mark
    // the Application ended, after which the window's filter (which stays
    // installed until the Application is destroyed) passes events on.
    std::mutex listenerMutex;
    bool ended = false;
};

}  // namespace Vidra
