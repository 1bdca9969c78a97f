#pragma once
// The native side of a window: what a hostos::WindowHandle points at.

#include <cstdint>

struct SDL_Window;
struct _XDisplay;  // Xlib's Display

namespace platform {

struct NativeWindow {
    SDL_Window* sdl_window = nullptr;
    _XDisplay* x11_display = nullptr;
    unsigned long x11_window = 0;  // Xlib's Window
};

// The host id of the calling thread, as a window handle records its owner.
uint32_t current_thread_id();

}  // namespace platform
