// The inspector without its windows: it remembers what it was made with.

#include "inspector/inspector.hpp"

namespace Vidra {

Inspector::Inspector(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {}

Inspector::~Inspector() = default;

void Inspector::setIniPath(const std::filesystem::path& path) { iniPath = path; }

bool Inspector::handleSdlEvent(const SDL_Event*) { return false; }

void Inspector::draw(RenderCommandList*) {}

}  // namespace Vidra
