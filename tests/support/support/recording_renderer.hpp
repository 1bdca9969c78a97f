#pragma once
// A recording stand-in for the port's renderer context: it answers as a
// script says and keeps every call the runtime makes, in order, with what the
// call could see (the task copy, the VI register block, both configurations).
// The records outlive the context, which the Gfx Thread owns and destroys.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostos/os_task.hpp"
#include "hostos/renderer.hpp"

namespace test_support {

struct RendererScript {
    bool valid = true;
    int setup_result = hostos::renderer::setup_success;
    hostos::renderer::GraphicsApi chosen_api = hostos::renderer::GraphicsApi::Vulkan;
    bool update_config_result = true;
    uint32_t display_framerate = 60;
    float resolution_scale = 1.0f;
    // Runs inside send_dl, on the Gfx Thread, before the call is recorded as returned.
    std::function<void(const hostos::OSTask&)> on_send_dl;
};

struct RendererCall {
    enum class Op { create, valid, get_setup_result, get_chosen_api, update_config, enable_instant_present, send_dl,
                    send_dl_return, send_dummy_workload, update_screen, shutdown, get_display_framerate,
                    get_resolution_scale, destroy };
    explicit RendererCall(Op o) : op(o) {}
    Op op;
    hostos::OSTask task{};                                   // send_dl, send_dl_return
    uint32_t framebuffer = 0;                                // send_dummy_workload
    uint32_t vi[hostos::kViRegisterCount] = {};              // update_screen: the block it saw
    hostos::renderer::GraphicsConfig old_config, new_config;  // update_config
    bool developer_mode = false;                             // create
    uint8_t* rdram = nullptr;                                // create
    hostos::WindowHandle window;                             // create
};

const char* op_name(RendererCall::Op op);

class RecordingRenderer {
public:
    using Op = RendererCall::Op;

    explicit RecordingRenderer(RendererScript script = {});

    // Becomes the renderer the create callback builds contexts for; the
    // previous one is forgotten.
    void install();
    static hostos::renderer::RendererCallbacks callbacks();

    // The context itself, for tests that call it directly.
    std::unique_ptr<hostos::renderer::RendererContext> make_context(uint8_t* rdram, hostos::WindowHandle window,
                                                                    bool developer_mode);

    std::vector<RendererCall> calls() const;
    std::vector<Op> ops() const;
    std::size_t count(Op op) const;

    // Waits until `count(op) >= n`; false after the timeout.
    bool wait_count(Op op, std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    RendererScript& script() { return script_; }

    void record(RendererCall call);

private:
    RendererScript script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RendererCall> calls_;
};

}  // namespace test_support
