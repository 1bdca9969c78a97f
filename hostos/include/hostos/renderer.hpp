#pragma once
// The runtime's side of the renderer: the abstract renderer context the port
// implements, the graphics configuration the port hands to it, and the VI
// register block the renderer reads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "hostos/callbacks.hpp"

namespace hostos {
struct OSTask;
}

namespace hostos::renderer {

enum class GraphicsApi : int32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };

// The graphics options. The console-OS layer only stores, copies and compares
// them; their meaning belongs to the renderer context.
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;

    bool developer_mode = false;
    int32_t resolution_mode = 0;                  // 0 native, 1 twice native, 2 automatic
    int32_t window_mode = 0;                      // 0 windowed, 1 fullscreen
    int32_t extended_aspect_mode = 0;             // 0 off, 1 manual 16:9, 2 expand
    GraphicsApi api = GraphicsApi::Auto;
    int32_t aspect_mode = 0;                      // 0 the game's own, 1 expand, 2 manual
    int32_t msaa_mode = 0;                        // 0 none, 1 2x, 2 4x, 3 8x
    int32_t refresh_rate_mode = 0;                // 0 the game's rate, 1 the display's, 2 manual
    int32_t high_precision_framebuffer_mode = 0;  // 0 automatic, 1 on, 2 off
    int32_t refresh_rate_value = 0;
    int32_t downsample_factor = 0;

    GraphicsConfig() = default;
    GraphicsConfig(const GraphicsConfig&) = default;
    GraphicsConfig& operator=(const GraphicsConfig&) = default;
};

// Results of renderer set-up; every value but success ends start-up with a
// message.
inline constexpr int setup_success = 0;
inline constexpr int setup_dynamic_libraries_not_found = 1;
inline constexpr int setup_api_not_supported = 2;
inline constexpr int setup_api_failed = 3;
inline constexpr int setup_no_device = 4;

// The renderer context. The Gfx Thread creates the one instance, owns it and
// is the only thread that calls it.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    // True when the renderer is ready; asked once, right after creation.
    virtual bool valid() = 0;
    // One of the setup_* values; asked once, when valid() is false.
    virtual int get_setup_result() = 0;
    // The API the renderer chose or tried; asked once, right after creation.
    virtual GraphicsApi get_chosen_api() = 0;
    // True when the change was applied; `new_config` then becomes the caller's reference copy.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void enable_instant_present() = 0;
    // Runs a graphics task's display list. `task` is valid only during the call.
    virtual void send_dl(const OSTask* task) = 0;
    // Shows the framebuffer at a guest address while no game runs.
    virtual void send_dummy_workload(uint32_t framebuffer) = 0;
    // Presents a retrace; the VI register block was filled just before.
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_framerate() = 0;
    virtual float get_resolution_scale() = 0;
};

// Creates the renderer context through the port's callback. A missing callback
// ends the process.
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, const WindowHandle& window,
                                                       bool developer_mode);

// The port's name for an API, or the built-in one when it has no callback.
std::string get_graphics_api_name(GraphicsApi api);

// The mutex that guards the global configuration.
std::mutex& graphics_config_mutex();

// Copies the eleven option fields into the global configuration, under its
// mutex, and asks the Gfx Thread to pass the change on.
void set_graphics_config(const GraphicsConfig& config);

// The global configuration (all fields 0 at start). Take the mutex to read it
// while another thread may set it.
GraphicsConfig& get_graphics_config();

// A copy of the global configuration, taken under its mutex.
GraphicsConfig copy_graphics_config();

// What the renderer reported after its last screen update.
uint32_t last_display_framerate();
float last_resolution_scale();
void publish_display_stats(uint32_t framerate, float resolution_scale);

}  // namespace hostos::renderer

namespace hostos {

// VI register block: 14 words in this order.
enum ViRegister : int {
    kViControl = 0, kViOrigin, kViWidth, kViIntr, kViCurrent, kViBurst, kViVSync, kViHSync, kViLeap,
    kViHStart, kViVStart, kViVBurst, kViXScale, kViYScale, kViRegisterCount
};

// The renderer-visible VI register block (all 0 at start), written by the Gfx
// Thread from each screen update before it calls update_screen.
uint32_t* get_vi_registers();

}  // namespace hostos
