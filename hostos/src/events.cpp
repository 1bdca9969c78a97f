// Start-up and shutdown of the Gfx, SP Task and VI Threads, and the Gfx
// Thread itself.

#include "hostos/events.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <type_traits>

#include "hostos/errors.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/vi.hpp"
#include "platform/signal_stack.hpp"
#include "portrt/execution.hpp"
#include "portrt/exit_flag.hpp"

namespace hostos {

namespace {

uint8_t* g_rdram = nullptr;
std::unique_ptr<moodycamel::LightweightSemaphore> g_gfx_ready;
std::unique_ptr<moodycamel::LightweightSemaphore> g_task_ready;
std::thread g_gfx_thread;
std::thread g_task_thread;
std::thread g_vi_thread;

// Written by the Gfx Thread before it signals ready, so init_events sees the final values once its
// wait returns.
std::atomic<bool> g_renderer_ready{false};
std::atomic<int> g_setup_result{renderer::setup_success};
std::atomic<renderer::GraphicsApi> g_chosen_api{renderer::GraphicsApi::Auto};

// Bounds each wait for an action, so the Gfx Thread looks at the exit flag again after about a
// millisecond even when idle.
constexpr auto gfx_wait_limit = std::chrono::milliseconds(1);

}  // namespace

// Returns an empty string for a result without a case, and init_events then shows no message box.
std::string renderer_setup_error_text(int setup_result, renderer::GraphicsApi api) {
    const std::string suffix = "\nPlease make sure your GPU drivers and your OS are up to date.";
    std::string text;
    switch (setup_result) {
        case renderer::setup_dynamic_libraries_not_found:
            text = "Failed to load dynamic libraries. Make sure the DLLs are next to the portrt executable.";
            break;
        case renderer::setup_api_not_supported:
            text = renderer::get_graphics_api_name(api) +
                   " is not supported on this platform. Please select a different graphics API.";
            break;
        case renderer::setup_api_failed:
            text = "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + suffix;
            break;
        case renderer::setup_no_device:
            text = "Unable to find compatible graphics device." + suffix;
            break;
        default:
            return {};
    }
    return "An error has been encountered on startup: " + text;
}

RendererStatus renderer_status() {
    return RendererStatus{g_renderer_ready.load(), g_setup_result.load(), g_chosen_api.load()};
}

// Runs one action on the Gfx Thread, with the branch picked at compile time for each alternative
// of the variant. The reference config belongs to the caller, so it lasts from one action to the
// next.
void execute_gfx_action(renderer::RendererContext& context, GfxAction& action, renderer::GraphicsConfig& reference) {
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, SpTaskAction>) {
                // The game learns that the task is done before its list runs.
                const uint32_t data = a.task.data;
                send_sp_complete();
                post_task_messages(data, 0);
                // send_dl gets a pointer to the task itself, so the later phases match on the
                // value saved beforehand.
                context.send_dl(&a.task);
                send_dp_complete();
                post_task_messages(data, 1);
                post_task_messages(data, 2);
            } else if constexpr (std::is_same_v<A, ScreenUpdateAction>) {
                uint32_t* block = get_vi_registers();
                // The action's own register values go into the shared block before update_screen
                // runs, so the block matches this update during the call.
                for (int i = 0; i < kViRegisterCount; ++i) block[i] = a.registers[static_cast<std::size_t>(i)];
                context.update_screen();
                const uint32_t framerate = context.get_display_framerate();
                const float scale = context.get_resolution_scale();
                renderer::publish_display_stats(framerate, scale);
            } else if constexpr (std::is_same_v<A, UpdateConfigAction>) {
                renderer::GraphicsConfig fresh = renderer::copy_graphics_config();
                // The action carries no config: it copies the newest one, so two quick changes may
                // both see the second. The reference moves on only when update_config returns
                // true; otherwise the next call gets the same old config again.
                if (context.update_config(reference, fresh)) reference = fresh;
            } else {
                context.send_dummy_workload(a.framebuffer);
            }
        },
        action);
}

// Builds the renderer, reports the outcome through the ready semaphore, then runs actions until
// exit. The failure path must signal ready too, or init_events would wait forever.
void gfx_thread_func(uint8_t* rdram, WindowHandle window, moodycamel::LightweightSemaphore* ready) {
    platform::give_thread_signal_stack();
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(1);

    renderer::GraphicsConfig reference = renderer::copy_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, reference.developer_mode);

    // A callback that hands back no context counts as a failed set-up.
    if (context != nullptr) g_chosen_api.store(context->get_chosen_api());
    if (context == nullptr || !context->valid()) {
        // A null context has no result to ask for, so setup_success is stored; the false ready
        // flag alone then marks the failure.
        g_setup_result.store(context != nullptr ? context->get_setup_result() : renderer::setup_success);
        g_renderer_ready.store(false);
        ready->signal();
        context.reset();
        return;
    }

    if (auto callback = event_callbacks().gfx_init_callback) callback();
    // Runs before the ready signal, so the RSP callback has finished by the time init_events can
    // return.
    rsp_init();
    g_setup_result.store(renderer::setup_success);
    g_renderer_ready.store(true);
    ready->signal();

    GfxAction action;
    while (!portrt::exit_requested()) {
        if (wait_gfx_action(action, gfx_wait_limit)) execute_gfx_action(*context, action, reference);
    }

    // The exit flag alone does not tear the renderer down: the context stays alive until this wait
    // returns.
    portrt::wait_exit_semaphore();
    context->shutdown();
    context.reset();
}

// Starts the Gfx and SP Task Threads and blocks until both report. Assigning to a joinable
// std::thread terminates the process, so join_event_threads must run before a second call.
void init_events(uint8_t* rdram, const WindowHandle& window) {
    g_rdram = rdram;
    g_gfx_ready = std::make_unique<moodycamel::LightweightSemaphore>();
    g_task_ready = std::make_unique<moodycamel::LightweightSemaphore>();

    g_gfx_thread = std::thread(gfx_thread_func, g_rdram, window, g_gfx_ready.get());
    g_task_thread = std::thread(task_thread_func, g_rdram, g_task_ready.get());
    g_gfx_ready->wait();
    g_task_ready->wait();

    const RendererStatus status = renderer_status();
    if (status.ready) {
        g_vi_thread = std::thread(vi_thread_func);
        return;
    }

    const std::string text = renderer_setup_error_text(status.setup_result, status.chosen_api);
    if (!text.empty()) message_box(text.c_str());
    std::fprintf(stderr, "Failed to initialize the renderer\n");
    portrt::fatal_exit();
}

void join_event_threads() {
    if (g_gfx_thread.joinable()) g_gfx_thread.join();
    if (g_vi_thread.joinable()) g_vi_thread.join();
    if (g_task_thread.joinable()) {
        // The task thread blocks without a time limit, so a null task is queued to make it return;
        // without it the join would never end.
        enqueue_sp_task(nullptr);
        g_task_thread.join();
    }
}

}  // namespace hostos
