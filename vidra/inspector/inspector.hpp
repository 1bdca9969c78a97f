#pragma once
// Vidra::Inspector: the developer GUI that F1 opens over the game. It owns the
// GUI context and its platform (SDL) and renderer (Vulkan) backends; the state
// builds each GUI frame between newFrame and endFrame on the display-list
// thread, and the present thread records the last finished one with draw.
//
// Lock order: the present queue's inspector mutex, then frameMutex.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct ImGuiContext;
struct SDL_Window;
union SDL_Event;

namespace Vidra {

class RenderCommandList;
class RenderDescriptorSet;
class RenderDevice;
class RenderSwapChain;

class Inspector {
public:
    // The renderer backend's Vulkan objects; released render pass first.
    struct VulkanObjects;

    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    // 0 Direct3D 12, 1 Vulkan (the user configuration's values).
    int32_t graphicsAPI = 0;
    SDL_Window* sdlWindow = nullptr;
    // Direct3D 12's font descriptor; no GUI renderer backend exists for it here.
    std::unique_ptr<RenderDescriptorSet> fontDescriptorSet;
    std::unique_ptr<VulkanObjects> vulkanObjects;
    // Held from newFrame to endFrame and around draw. Not recursive.
    std::mutex frameMutex;
    // The path last given to setIniPath.
    std::filesystem::path iniPath;

    Inspector(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Where the GUI keeps its window layout. The name is kept process-wide in
    // UTF-8: the GUI library holds on to its characters.
    void setIniPath(const std::filesystem::path& path);
    // Opens a GUI frame; frameMutex stays locked until endFrame on this thread.
    void newFrame();
    // Finishes the frame's draw data and the gizmo frame, then unlocks.
    void endFrame();
    // Records the last finished GUI frame into the open list, whose bound
    // framebuffer is a swap-chain image. Nothing before the first frame or
    // without a renderer backend.
    void draw(RenderCommandList* commandList);
    // Window messages of a native Win32 window: there is none on this platform.
    bool handleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // True when the GUI takes the event and the game must not see it.
    bool handleSdlEvent(const SDL_Event* event);

    bool hasPlatformBackend() const { return platformBackend; }
    bool hasRendererBackend() const { return rendererBackend; }

    // The process-wide settings file name in UTF-8; empty until set.
    static const std::string& iniFileName();
    // The renderer backend's result check: any non-zero result is printed and
    // the program carries on.
    static void checkVulkanResult(int32_t result);

private:
    void setUpVulkan();
    bool uploadFonts();
    void shutDownVulkan();

    ImGuiContext* context = nullptr;
    bool platformBackend = false;
    bool rendererBackend = false;
};

}  // namespace Vidra
