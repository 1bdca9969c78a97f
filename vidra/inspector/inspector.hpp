#pragma once
// Vidra::Inspector: the developer GUI that F1 opens over the game. This form
// keeps the shape the Application and the present thread rely on but draws
// nothing and takes no input, so opening it never changes the picture.

#include <cstdint>
#include <filesystem>

struct SDL_Window;
union SDL_Event;

namespace Vidra {

class RenderCommandList;
class RenderDevice;
class RenderSwapChain;

class Inspector {
public:
    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    int32_t graphicsAPI = 0;
    SDL_Window* sdlWindow = nullptr;
    std::filesystem::path iniPath;

    Inspector(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Where the GUI keeps its window layout.
    void setIniPath(const std::filesystem::path& path);
    // True when the GUI takes the event; this form never does.
    bool handleSdlEvent(const SDL_Event* event);
    // Records the GUI's last finished frame into the open list; there is none yet.
    void draw(RenderCommandList* commandList);
};

}  // namespace Vidra
