#pragma once
// The SDL front end: the port's side of the console-OS callback groups.

#include <atomic>
#include <cstdint>

#include "hostos/callbacks.hpp"
#include "hostos/renderer.hpp"
#include "skf/settings.hpp"

struct SDL_Window;

namespace skf {

// The callbacks frontend_setup returns, group by group (15 slots in order).
struct FrontendCallbacks {
    hostos::renderer::RendererCallbacks renderer;
    hostos::GfxCallbacks gfx;
    hostos::AudioCallbacks audio;
    hostos::InputCallbacks input;
    hostos::EventCallbacks events;
    hostos::ErrorHandlingCallbacks error;
};

// What the renderer context publishes for the status line and window title;
// read here without locks.
struct RendererCounters {
    std::atomic<uint64_t> display_lists{0};
    std::atomic<uint64_t> screen_updates{0};
    std::atomic<float> display_list_rate{0.0f};   // per second
    std::atomic<float> screen_update_rate{0.0f};  // per second
};
RendererCounters& renderer_counters();

// The current fullscreen choice; flipped by F11 and Alt+Enter.
extern bool fullscreen_state;

// Settles process options, fills the graphics configuration, sets up the
// controls, overlay switches, after-game panel and audio output. Main thread,
// once, before portrt::start.
FrontendCallbacks frontend_setup(int argc, char** argv);

// The graphics configuration for these settings and command-line switches;
// `fullscreen` receives the window-mode choice.
hostos::renderer::GraphicsConfig graphics_config_from(const Settings& s, int argc, char** argv, bool& fullscreen);

// GfxCallbacks.
hostos::GfxCallbacks::gfx_data_t create_gfx();
hostos::WindowHandle create_window(hostos::GfxCallbacks::gfx_data_t gfx);
void update_gfx(hostos::GfxCallbacks::gfx_data_t gfx);

// One update at the given SDL tick count: status lines, title, events and
// input sampling.
void update_frame(uint32_t now_ms);

// The window's position and size: the settings, or SKF_WINDOW when it holds
// four numbers "x,y,width,height".
struct WindowGeometry {
    int x, y, width, height;
};
WindowGeometry window_geometry(const Settings& s);

// The window create_window made (null before).
SDL_Window* frontend_window();

// Flips the fullscreen choice and hands it to the renderer.
void toggle_fullscreen();

// ErrorHandlingCallbacks: an error message box; the runtime has printed the
// text to stderr already. Any thread.
void show_message_box(const char* text);

}  // namespace skf
