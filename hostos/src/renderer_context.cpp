/*
 * Puts the registered renderer callbacks behind plain functions. A missing create callback ends
 * the process, while a missing name callback falls back to built-in names.
 */
#include "hostos/errors.hpp"
#include "hostos/renderer.hpp"

namespace hostos::renderer {

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, const WindowHandle& window,
                                                       bool developer_mode) {
    const RendererCallbacks& callbacks = get_callbacks();
    if (callbacks.create_render_context == nullptr) {
        message_box("[Error] The mandatory render callback `create_render_context` was not registered");
        quick_exit("hostos/src/renderer_context", 17, "create_render_context", 1);
    }
    // May be null; gfx_thread_func treats that as a failed set-up.
    return callbacks.create_render_context(rdram, window, developer_mode);
}

std::string get_graphics_api_name(GraphicsApi api) {
    const RendererCallbacks& callbacks = get_callbacks();
    if (callbacks.get_graphics_api_name != nullptr) return callbacks.get_graphics_api_name(api);
    switch (api) {
        case GraphicsApi::Auto: return "Auto";
        case GraphicsApi::D3D12: return "D3D12";
        case GraphicsApi::Vulkan: return "Vulkan";
        case GraphicsApi::Metal: return "Metal";
    }
    // Reached when api holds a value that none of the cases list, which a cast can produce.
    return "[Unknown graphics API]";
}

}  // namespace hostos::renderer
