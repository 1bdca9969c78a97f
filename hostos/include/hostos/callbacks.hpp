#pragma once
// The port's callback groups: every way the console-OS layer reaches the host
// program. Each group is copied by value; a null slot means "not provided".

#include <cstdint>
#include <memory>
#include <string>

#include "portrt/context.hpp"

namespace hostos {

// A native window: {native handle, id of the thread that owns it}. On Linux the
// handle points at a platform::NativeWindow (SDL window, X11 display, window).
struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0xFFFFFFFF;

    bool is_none() const { return window == nullptr && thread_id == 0xFFFFFFFF; }
};

// 8 bytes, returned in one register.
struct ConnectedDeviceInfo {
    uint32_t connected_device;  // 0 none, 1 standard controller, other: present, not standard
    uint32_t connected_pak;     // 0 none, 1 rumble pak, other: another accessory
};
static_assert(sizeof(ConnectedDeviceInfo) == 8);

struct OSTask;  // a graphics or audio task record in guest memory

struct RspCallbacks {
    void (*init)();
    bool (*run_task)(uint8_t* rdram, const OSTask* task);
};

struct AudioCallbacks {
    void (*queue_samples)(int16_t* samples, std::size_t sample_count);
    std::size_t (*get_frames_remaining)();
    void (*set_frequency)(uint32_t hz);
};

struct InputCallbacks {
    void (*poll_input)();
    bool (*get_input)(int port, uint16_t* buttons, float* x, float* y);
    void (*set_rumble)(int port, bool on);
    ConnectedDeviceInfo (*get_connected_device_info)(int port);
};

struct GfxCallbacks {
    using gfx_data_t = void*;
    gfx_data_t (*create_gfx)();
    WindowHandle (*create_window)(gfx_data_t);
    void (*update_gfx)(gfx_data_t);
};

struct EventCallbacks {
    void (*vi_callback)();
    void (*gfx_init_callback)();
};

struct ErrorHandlingCallbacks {
    void (*message_box)(const char* text);
};

struct ThreadCallbacks {
    std::string (*get_game_thread_name)(const void* thread_record);
};

namespace renderer {
class RendererContext;
enum class GraphicsApi : int32_t;

struct RendererCallbacks {
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, WindowHandle window, bool developer_mode);
    std::string (*get_graphics_api_name)(GraphicsApi api);
};

void set_callbacks(const RendererCallbacks& callbacks);
const RendererCallbacks& get_callbacks();
}  // namespace renderer

// The stored groups. Each is set once, before any console-OS thread runs, and
// only read afterwards. The message-box group lives with hostos::message_box
// (errors.hpp).
void set_rsp_callbacks(const RspCallbacks& callbacks);
void set_audio_callbacks(const AudioCallbacks& callbacks);
void set_input_callbacks(const InputCallbacks& callbacks);
void set_event_callbacks(const EventCallbacks& callbacks);
void set_thread_callbacks(const ThreadCallbacks& callbacks);
const RspCallbacks& rsp_callbacks();
const AudioCallbacks& audio_callbacks();
const InputCallbacks& input_callbacks();
const EventCallbacks& event_callbacks();
const ThreadCallbacks& thread_callbacks();

}  // namespace hostos
