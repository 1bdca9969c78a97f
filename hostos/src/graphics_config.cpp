/*
 * Holds the graphics config, the last display figures and the VI register block that other code
 * shares. A config change is stored and then queued as an action, and the handler of that action
 * fetches the config with copy_graphics_config.
 */
#include <atomic>

#include "hostos/gfx_actions.hpp"
#include "hostos/renderer.hpp"

namespace hostos::renderer {

namespace {
GraphicsConfig g_config;
std::atomic<uint32_t> g_display_framerate{0};
std::atomic<float> g_resolution_scale{0.0f};
}  // namespace

std::mutex& graphics_config_mutex() {
    static std::mutex m;
    return m;
}

void set_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(graphics_config_mutex());
    g_config = config;
    enqueue_update_config_action();
}

// Takes no lock: hold graphics_config_mutex while using the reference. That mutex is not
// recursive, so copy_graphics_config must not be called meanwhile.
GraphicsConfig& get_graphics_config() { return g_config; }

GraphicsConfig copy_graphics_config() {
    std::lock_guard lock(graphics_config_mutex());
    return g_config;
}

uint32_t last_display_framerate() { return g_display_framerate.load(); }
float last_resolution_scale() { return g_resolution_scale.load(); }

void publish_display_stats(uint32_t framerate, float resolution_scale) {
    g_display_framerate.store(framerate);
    g_resolution_scale.store(resolution_scale);
}

}  // namespace hostos::renderer

namespace hostos {

namespace {
uint32_t g_vi_registers[kViRegisterCount] = {};
}

uint32_t* get_vi_registers() { return g_vi_registers; }

}  // namespace hostos
