#pragma once
// The graphics configuration the port hands to the renderer, and the VI
// register block the renderer reads.

#include <cstdint>
#include <mutex>

#include "hostos/callbacks.hpp"

namespace hostos::renderer {

enum class GraphicsApi : uint32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };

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

// The mutex that guards the global configuration.
std::mutex& graphics_config_mutex();

// Copies the eleven option fields into the global configuration.
void set_graphics_config(const GraphicsConfig& config);

// The global configuration (all fields 0 at start). Take the mutex to read it
// while another thread may set it.
GraphicsConfig& get_graphics_config();

}  // namespace hostos::renderer

namespace hostos {

// VI register block: 14 words in this order.
enum ViRegister : int {
    kViControl = 0, kViOrigin, kViWidth, kViIntr, kViCurrent, kViBurst, kViVSync, kViHSync, kViLeap,
    kViHStart, kViVStart, kViVBurst, kViXScale, kViYScale, kViRegisterCount
};

// The renderer-visible VI register block (all 0 at start).
uint32_t* get_vi_registers();

}  // namespace hostos
