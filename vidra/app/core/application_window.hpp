#pragma once
// The window the renderer draws into: the host's SDL window, adopted, or one of
// its own. Input reaches the listener through an SDL event filter chained in
// front of any earlier one; there is no native message hook on this platform.

#include <SDL.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "platform/window.hpp"
#include "render/render_interface.hpp"

namespace Vidra {

class ApplicationWindow {
public:
    class Listener {
    public:
        // Whether input is routed to the listener at all.
        virtual bool filtersInput() = 0;
        // True when the listener consumed the event.
        virtual bool sdlEventFilter(const SDL_Event* event) = 0;
        virtual ~Listener() = default;
    };

    static constexpr int OwnWindowWidth = 1280;
    static constexpr int OwnWindowHeight = 720;

    RenderWindow window;
    Listener* listener = nullptr;
    std::atomic<uint32_t> refreshRate{0};
    bool fullScreen = false;
    bool maximized = false;
    std::atomic<int32_t> lastX{INT_MAX};
    std::atomic<int32_t> lastY{INT_MAX};
    SDL_Window* sdlWindow = nullptr;
    SDL_EventFilter previousEventFilter = nullptr;
    void* previousEventFilterUserData = nullptr;
    bool eventFilterInstalled = false;
    SDL_Rect savedRect{};

    ApplicationWindow() = default;
    // Takes the event filter out again and closes a window of its own.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // The host's window; its SDL window serves the input filter when the
    // listener filters input.
    void attach(const platform::NativeWindow& hostWindow, Listener* listener, uint32_t threadId);
    // Opens a resizable 1280x720 window centred on the primary display.
    void setup(const char* title, Listener* listener);
    // Installs the event filter once, when the listener filters input and an
    // SDL window is known. It is never removed.
    void sdlEventFilterSetup();
    // Borderless full screen on the window's display, and back.
    void setFullScreen(bool fullScreen);
    void detectRefreshRate();
    uint32_t getRefreshRate() const;
    // True when the top-left corner moved since the last call; the first call is true.
    bool detectWindowMoved();

    // Top-left corner of a window of the given size centred on a screen; negative
    // on a screen smaller than the window.
    static SDL_Point centeredOrigin(int screenWidth, int screenHeight, int width, int height);
    // The display's rate, with 59-style rates (frequency % 10 == 9) rounded up.
    static uint32_t roundedRefreshRate(uint32_t frequency);

private:
    bool ownsWindow = false;

    static int sdlEventFilter(void* userData, SDL_Event* event);
    void chooseRouting();
};

}  // namespace Vidra
