#pragma once
// The Gfx, SP Task and VI Threads: started by hostos::init, joined at shutdown.

#include <cstdint>
#include <string>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

#include "hostos/callbacks.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/renderer.hpp"

namespace hostos {

// Starts the Gfx and SP Task Threads, waits until both are ready, then starts
// the VI Thread; a renderer that fails to set up ends start-up.
void init_events(uint8_t* rdram, const WindowHandle& window);

// Joins the Gfx Thread and the VI Thread, then ends and joins the SP Task
// Thread.
void join_event_threads();

// The start-up error for a renderer set-up result, or "" for a result that
// has none.
std::string renderer_setup_error_text(int setup_result, renderer::GraphicsApi api);

// What the Gfx Thread published about the renderer it created.
struct RendererStatus {
    bool ready = false;  // the context reported valid
    int setup_result = renderer::setup_success;
    renderer::GraphicsApi chosen_api = renderer::GraphicsApi::Auto;
};
RendererStatus renderer_status();

// Executes one action on the renderer context. `reference` is the Gfx
// Thread's copy of the configuration the renderer runs with.
void execute_gfx_action(renderer::RendererContext& context, GfxAction& action, renderer::GraphicsConfig& reference);

// Body of the "Gfx Thread": creates the renderer context, signals `ready`,
// then executes actions until the exit flag is set; after the main thread's
// shutdown signal it shuts the renderer down.
void gfx_thread_func(uint8_t* rdram, WindowHandle window, moodycamel::LightweightSemaphore* ready);

}  // namespace hostos
