#include "hostos/renderer.hpp"

namespace hostos::renderer {

namespace {
GraphicsConfig g_config;
}

std::mutex& graphics_config_mutex() {
    static std::mutex m;
    return m;
}

void set_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(graphics_config_mutex());
    g_config = config;
}

GraphicsConfig& get_graphics_config() { return g_config; }

}  // namespace hostos::renderer

namespace hostos {

namespace {
uint32_t g_vi_registers[kViRegisterCount] = {};
}

uint32_t* get_vi_registers() { return g_vi_registers; }

}  // namespace hostos
