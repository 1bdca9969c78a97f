/*
 * Connects an SDL window, controllers and audio to the host runtime. frontend_setup applies the
 * settings and command line, starts audio and returns the callback table through which the runtime
 * reaches the other functions. create_gfx has to run before create_window, since it initialises
 * SDL video. After that, update_gfx drives each frame: the status print and title when due, then
 * pending events, then input sampling. The fullscreen flag and the window pointer are shared
 * between these steps and the key handler.
 */
#include "skf/frontend.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/window.hpp"
#include "portrt/start.hpp"
#include "skf/audio.hpp"
#include "skf/controls.hpp"
#include "skf/leaderboard.hpp"
#include "skf/overlay.hpp"
#include "skf/vidra_context.hpp"

namespace skf {

// The flag has to agree with window_mode in the graphics configuration. frontend_setup fills it
// through a reference parameter, and toggle_fullscreen flips it before copying it into the
// configuration.
bool fullscreen_state = false;

namespace {

using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;

constexpr uint32_t kStatusFastPeriodMs = 1000;
constexpr uint32_t kStatusSlowPeriodMs = 10000;
constexpr uint32_t kStatusSlowAfterMs = 30000;
constexpr uint32_t kTitlePeriodMs = 500;
// The comparison is inclusive: an age of 19999 still shows the result, 20000 does not.
constexpr int64_t kResultShownMs = 19999;
constexpr size_t kTitleCapacity = 400;  // 399 characters and the terminator

bool g_escape_quits = true;
// Null until create_window stores the window, so callers of frontend_window must expect null.
std::atomic<SDL_Window*> g_window{nullptr};
// create_window hands out the address of this object, so it needs static storage; a local would
// leave the handle dangling.
platform::NativeWindow g_native_window;
// Both deadlines start at zero, so the first update_frame prints the status at once and the first
// one with a window sets the title.
uint32_t g_next_status_ms = 0;
uint32_t g_next_title_ms = 0;

// Fills the poll slot of the input table. The real work happens in update_frame, which drains
// events and samples input together.
void empty_poll() {}

bool is_function_key(SDL_Keycode k) { return k >= SDLK_F1 && k <= SDLK_F12; }

void print_status(uint32_t now) {
    // The counters are loaded one by one, so a line can mix values of slightly different moments
    // if they change meanwhile.
    const RendererCounters& c = renderer_counters();
    const uint32_t* vi = hostos::get_vi_registers();
    std::printf("[status] t=%5.1fs display_lists=%llu screen_updates=%llu VI status=%08X origin=%08X width=%u "
                "hstart=%08X vstart=%08X xscale=%08X yscale=%08X\n",
                now / 1000.0, static_cast<unsigned long long>(c.display_lists.load()),
                static_cast<unsigned long long>(c.screen_updates.load()), vi[hostos::kViControl],
                vi[hostos::kViOrigin], vi[hostos::kViWidth], vi[hostos::kViHStart], vi[hostos::kViVStart],
                vi[hostos::kViXScale], vi[hostos::kViYScale]);
    const AudioStats a = audio_get_stats();
    std::printf("[audio]  %s: game %u Hz -> device %u Hz, frames_in=%llu buffers=%llu dropped=%llu underruns=%llu "
                "queued=%.1f ms\n",
                a.resampler, a.game_rate, a.device_rate, static_cast<unsigned long long>(a.frames_in),
                static_cast<unsigned long long>(a.buffers), static_cast<unsigned long long>(a.dropped),
                static_cast<unsigned long long>(a.underruns), a.queued_ms);
}

void update_title(SDL_Window* window) {
    const RendererCounters& c = renderer_counters();
    char title[kTitleCapacity];
    int n = std::snprintf(title, sizeof title, "Stackfall  |  %.1f fps  |  %.1f VI/s  |  frame %llu",
                          c.display_list_rate.load(), c.screen_update_rate.load(),
                          static_cast<unsigned long long>(c.display_lists.load()));
    // Starting at -1 hides the result if the call leaves age unset.
    int64_t age = -1;
    const std::string result = leaderboard_last_result(age);
    // snprintf returns the length it wanted, not the length it wrote. If the first part was cut
    // off, title + n would point past the buffer and the remaining size would wrap, so the suffix
    // is added only when n fits. With n = 60, 340 bytes are left for it.
    if (!result.empty() && age >= 0 && age <= kResultShownMs && n >= 0 && static_cast<size_t>(n) < sizeof title) {
        std::snprintf(title + n, sizeof title - n, "  |  %s  (F4: leaderboard)", result.c_str());
    }
    SDL_SetWindowTitle(window, title);
}

void handle_key_down(const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    // Function keys are left out so that F4 does not dismiss the panel through its own key press.
    // Key repeats are left out too, so a key still held does not close it.
    if (!key.repeat && !is_function_key(k)) leaderboard_panel_dismiss();
    if (k == SDLK_ESCAPE && g_escape_quits) portrt::request_exit();
    // The toggles below must act once per press; auto-repeat would flip fullscreen on and off
    // while the key is held.
    if (key.repeat) return;
    if (k == SDLK_F11) {
        toggle_fullscreen();
    } else if (k == SDLK_F3) {
        overlay_fps_enabled.store(!overlay_fps_enabled.load());
    } else if (k == SDLK_F4) {
        leaderboard_open_page();
    } else if (k == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0) {
        toggle_fullscreen();
    }
}

// SDL requires events to be polled on the thread that initialised video, so update_gfx belongs on
// the thread that ran create_gfx.
void handle_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: portrt::request_exit(); break;
        case SDL_KEYDOWN: handle_key_down(e.key); break;
        case SDL_CONTROLLERBUTTONDOWN: leaderboard_panel_dismiss(); break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: open_gamepads(); break;
        default: break;
        }
    }
}

}  // namespace

RendererCounters& renderer_counters() {
    // A function-local static is built on first use, once even if threads race, so callers share
    // one set of counters whatever the start-up order.
    static RendererCounters counters;
    return counters;
}

// Unrecognised setting strings fall through to the last value of their chain, for example Auto for
// the renderer and 0 for antialiasing. The fullscreen output is kept in step with window_mode,
// including when an argument overrides it.
GraphicsConfig graphics_config_from(const Settings& s, int argc, char** argv, bool& fullscreen) {
    GraphicsConfig c;
    c.developer_mode = s.developer_mode;
    c.resolution_mode = s.resolution == "2x" ? 1 : s.resolution == "native" ? 0 : 2;
    c.window_mode = s.fullscreen ? 1 : 0;
    fullscreen = s.fullscreen;
    c.api = s.renderer == "vulkan" ? GraphicsApi::Vulkan : s.renderer == "d3d12" ? GraphicsApi::D3D12 : GraphicsApi::Auto;
    c.aspect_mode = s.aspect_ratio == "widescreen" ? 1 : 0;
    c.msaa_mode = s.antialiasing == "2x" ? 1 : s.antialiasing == "4x" ? 2 : s.antialiasing == "8x" ? 3 : 0;
    c.refresh_rate_mode = s.refresh_rate == "manual" ? 2 : s.refresh_rate == "display" ? 1 : 0;
    c.refresh_rate_value = s.refresh_rate_value;
    c.downsample_factor = 1;
    c.extended_aspect_mode = 0;
    c.high_precision_framebuffer_mode = 0;
    // Arguments are applied after the settings and from left to right, so they win over the
    // settings and the last one wins among themselves: "--windowed --fullscreen" ends in
    // fullscreen. Unknown arguments are ignored here.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--d3d12") {
            c.api = GraphicsApi::D3D12;
        } else if (a == "--vulkan") {
            c.api = GraphicsApi::Vulkan;
        } else if (a == "--msaa2") {
            c.msaa_mode = 1;
        } else if (a == "--msaa4") {
            c.msaa_mode = 2;
        } else if (a == "--msaa8") {
            c.msaa_mode = 3;
        } else if (a == "--windowed") {
            c.window_mode = 0;
            fullscreen = false;
        } else if (a == "--fullscreen") {
            c.window_mode = 1;
            fullscreen = true;
        } else if (a == "--native-res") {
            c.resolution_mode = 0;
        } else if (a == "--widescreen") {
            c.aspect_mode = 1;
        } else if (a == "--developer") {
            c.developer_mode = true;
        } else if (a == "--display-refresh") {
            c.refresh_rate_mode = 1;
        }
    }
    return c;
}

FrontendCallbacks frontend_setup(int argc, char** argv) {
    // A 1 ms timer resolution is what Linux gives anyway, and SDL picks the
    // audio driver itself here.
    const Settings& s = settings();
    hostos::renderer::set_graphics_config(graphics_config_from(s, argc, argv, fullscreen_state));

    set_key_map(build_key_map(s));
    g_escape_quits = s.escape_quits;
    // Only the variable's presence counts; an empty value or "0" turns this on as well.
    autopress_enabled = std::getenv("SKF_AUTOPRESS") != nullptr;

    overlay_configure(OverlaySettings{s.show_fps, s.show_timer});
    leaderboard_panel_configure(s.after_game_panel, s.panel_seconds);

    audio_set_headroom(s.audio_latency);
    audio_init();
    audio_set_volume(s.volume);

    FrontendCallbacks cb{};
    cb.renderer = {create_vidra_context, nullptr};
    cb.gfx = {create_gfx, create_window, update_gfx};
    cb.audio = {audio_queue_samples, audio_frames_remaining, audio_set_game_rate};
    cb.input = {empty_poll, get_input, set_rumble, get_connected_device_info};
    cb.events = {nullptr, nullptr};
    cb.error = {show_message_box};
    return cb;
}

hostos::GfxCallbacks::gfx_data_t create_gfx() {
    SDL_SetMainReady();
    // The hints come before SDL_InitSubSystem because SDL reads some of them, such as DPI
    // awareness, while it initialises.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, "1");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, "1");
    // With "0", SDL reports controller buttons by position and not by the label printed on them.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "Failed to initialise SDL2: %s\n", SDL_GetError());
        std::exit(1);
    }
    open_gamepads();
    return nullptr;
}

WindowGeometry window_geometry(const Settings& s) {
    WindowGeometry g{s.window_x < 0 ? int(SDL_WINDOWPOS_CENTERED) : s.window_x,
                     s.window_y < 0 ? int(SDL_WINDOWPOS_CENTERED) : s.window_y, s.window_width, s.window_height};
    // The variable replaces the whole geometry, and only if all four numbers parse, as in
    // "100,50,1280,720". Its coordinates are used as given: a negative x here is a position, while
    // a negative window_x in the settings means centred.
    if (const char* env = std::getenv("SKF_WINDOW")) {
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(env, "%d,%d,%d,%d", &x, &y, &w, &h) == 4) g = {x, y, w, h};
    }
    return g;
}

hostos::WindowHandle create_window(hostos::GfxCallbacks::gfx_data_t) {
    const WindowGeometry g = window_geometry(settings());
    SDL_Window* window = SDL_CreateWindow("Stackfall", g.x, g.y, g.width, g.height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "Failed to create window: %s\n", SDL_GetError());
        std::exit(1);
    }
    g_native_window = platform::NativeWindow{};
    g_native_window.sdl_window = window;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version in the structure and fails if it was not filled in
    // first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        g_native_window.x11_display = info.info.x11.display;
        g_native_window.x11_window = info.info.x11.window;
    }
    // Stored last, so code that sees a non-null window also finds g_native_window filled in.
    g_window.store(window);
    return hostos::WindowHandle{&g_native_window, platform::current_thread_id()};
}

SDL_Window* frontend_window() { return g_window.load(); }

void update_gfx(hostos::GfxCallbacks::gfx_data_t) { update_frame(SDL_GetTicks()); }

void update_frame(uint32_t now) {
    if (now >= g_next_status_ms) {
        // The next deadline counts from now, not from the old deadline, so a stall causes no burst
        // of late prints. At 29500 the next print is due at 30500, and the one after that at
        // 40500.
        g_next_status_ms = now + (now >= kStatusSlowAfterMs ? kStatusSlowPeriodMs : kStatusFastPeriodMs);
        print_status(now);
    }
    if (SDL_Window* window = g_window.load(); window && now >= g_next_title_ms) {
        g_next_title_ms = now + kTitlePeriodMs;
        update_title(window);
    }
    handle_events();
    sample_input();
}

void toggle_fullscreen() {
    fullscreen_state = !fullscreen_state;
    GraphicsConfig c;
    {
        // The lock covers only the copy and is released before set_graphics_config, which would
        // deadlock if it takes the same mutex. Starting from the current configuration keeps the
        // other options unchanged.
        std::lock_guard lock(hostos::renderer::graphics_config_mutex());
        c = hostos::renderer::get_graphics_config();
    }
    c.window_mode = fullscreen_state ? 1 : 0;
    hostos::renderer::set_graphics_config(c);
}

// The runtime has already printed the text before it calls here.
void show_message_box(const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Stackfall", text, g_window.load());
}

}  // namespace skf
