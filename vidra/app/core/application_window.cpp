// The renderer's window over SDL.

#include "app/core/application_window.hpp"

#include <SDL_syswm.h>

#include <cstdio>

namespace Vidra {

// Adopts the host's SDL window or opens one, and feeds its input to a listener through an SDL
// event filter. Both attach and setup fill in the window handles and then choose whether input is
// routed; sdlEventFilterSetup later installs the filter if a window was chosen. The filter offers
// each event to the listener first and passes the rest to the filter that was there before. The
// full screen switch and the refresh rate and movement queries all work on window.sdlWindow and
// cope with it being null.
SDL_Point ApplicationWindow::centeredOrigin(int screenWidth, int screenHeight, int width, int height) {
    return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

// Rates ending in 9 go up by one: 59 becomes 60 and 119 becomes 120, while 60 and 144 stay.
uint32_t ApplicationWindow::roundedRefreshRate(uint32_t frequency) {
    return frequency % 10 == 9 ? frequency + 1 : frequency;
}

ApplicationWindow::~ApplicationWindow() {
    // The filter's user data is this window, so it cannot outlive it.
    SDL_EventFilter current = nullptr;
    void* currentUserData = nullptr;
    // The earlier filter is put back only if this window's filter is still the current one;
    // otherwise a filter set later by someone else would be thrown out.
    if (eventFilterInstalled && SDL_GetEventFilter(&current, &currentUserData) == SDL_TRUE &&
        current == &ApplicationWindow::sdlEventFilter && currentUserData == this) {
        SDL_SetEventFilter(previousEventFilter, previousEventFilterUserData);
    }
    // An adopted window belongs to the host and is left open.
    if (ownsWindow && window.sdlWindow != nullptr) {
        SDL_DestroyWindow(window.sdlWindow);
    }
}

// Runs only from attach and setup, after the listener and window.sdlWindow are set, since it reads
// both. A null sdlWindow afterwards means that input is not routed.
void ApplicationWindow::chooseRouting() {
    // Only SDL windows route input here; without one the listener hears nothing.
    if (listener != nullptr && listener->filtersInput() && sdlWindow == nullptr &&
        SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        sdlWindow = window.sdlWindow;
    }
}

void ApplicationWindow::attach(const platform::NativeWindow& hostWindow, Listener* windowListener, uint32_t) {
    window.sdlWindow = hostWindow.sdl_window;
    window.display = hostWindow.x11_display;
    window.window = hostWindow.x11_window;
    listener = windowListener;
    chooseRouting();
}

void ApplicationWindow::setup(const char* title, Listener* windowListener) {
    listener = windowListener;
    // Starts at the window's own size, so if the display bounds cannot be read the centred origin
    // works out as 0, 0.
    SDL_Rect screen{0, 0, OwnWindowWidth, OwnWindowHeight};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_GetDisplayBounds(0, &screen);
    // On a 1920x1080 display this gives 320, 180. The display's own x and y are added below
    // because it need not start at 0, 0 on the desktop.
    const SDL_Point origin = centeredOrigin(screen.w, screen.h, OwnWindowWidth, OwnWindowHeight);
    SDL_Window* own = SDL_CreateWindow(title, screen.x + origin.x, screen.y + origin.y, OwnWindowWidth,
                                       OwnWindowHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    window = {};
    window.sdlWindow = own;
    ownsWindow = own != nullptr;
    SDL_SysWMinfo info;
    // SDL reads the version in the structure to know its layout, so it must be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (own != nullptr && SDL_GetWindowWMInfo(own, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        window.display = info.info.x11.display;
        window.window = info.info.x11.window;
    }
    chooseRouting();
}

void ApplicationWindow::sdlEventFilterSetup() {
    if (eventFilterInstalled || sdlWindow == nullptr || listener == nullptr || !listener->filtersInput()) {
        return;
    }
    // SDL reports false when no filter is set; the null pointer then tells sdlEventFilter to let
    // events through.
    if (SDL_GetEventFilter(&previousEventFilter, &previousEventFilterUserData) == SDL_FALSE) {
        previousEventFilter = nullptr;
        previousEventFilterUserData = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilter, this);
    eventFilterInstalled = true;
}

int ApplicationWindow::sdlEventFilter(void* userData, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userData);
    if (self->listener->sdlEventFilter(event)) {
        // SDL drops an event when the filter returns 0 and queues it when it returns 1.
        return 0;
    }
    if (self->previousEventFilter != nullptr) {
        return self->previousEventFilter(self->previousEventFilterUserData, event);
    }
    return 1;
}

void ApplicationWindow::setFullScreen(bool enterFullScreen) {
    if (enterFullScreen == fullScreen || window.sdlWindow == nullptr) {
        return;
    }
    SDL_Window* target = window.sdlWindow;
    if (enterFullScreen) {
        // The state and geometry are saved before the switch, because afterwards SDL would report
        // those of the full screen window.
        maximized = (SDL_GetWindowFlags(target) & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_GetWindowPosition(target, &savedRect.x, &savedRect.y);
        SDL_GetWindowSize(target, &savedRect.w, &savedRect.h);
        SDL_SetWindowFullscreen(target, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(target, 0);
        // A window that was maximized goes back to that state, and the saved rectangle is not
        // applied.
        if (maximized) {
            SDL_MaximizeWindow(target);
        } else {
            SDL_SetWindowPosition(target, savedRect.x, savedRect.y);
            SDL_SetWindowSize(target, savedRect.w, savedRect.h);
            SDL_RestoreWindow(target);
        }
    }
    fullScreen = enterFullScreen;
}

// Either failure leaves the earlier rate in place. A display that reports no rate stores 0.
void ApplicationWindow::detectRefreshRate() {
    const int display = window.sdlWindow != nullptr ? SDL_GetWindowDisplayIndex(window.sdlWindow) : -1;
    if (display < 0) {
        fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    refreshRate = roundedRefreshRate(uint32_t(mode.refresh_rate > 0 ? mode.refresh_rate : 0));
}

uint32_t ApplicationWindow::getRefreshRate() const { return refreshRate; }

bool ApplicationWindow::detectWindowMoved() {
    int x = 0;
    int y = 0;
    if (window.sdlWindow != nullptr) {
        SDL_GetWindowPosition(window.sdlWindow, &x, &y);
    }
    // Without a window the position counts as 0, 0, which differs from the initial INT_MAX once
    // and then matches.
    if (x == lastX && y == lastY) {
        return false;
    }
    lastX = x;
    lastY = y;
    return true;
}

}  // namespace Vidra
