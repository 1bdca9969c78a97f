/*
 * Keeps one process-wide copy of each callback table, which the rest of the runtime reads through
 * the getters. A setter replaces its whole table, and the getters return references to that same
 * object, so a later set shows through a reference already held. Nothing here locks, so tables
 * must be set before other threads read them.
 */
#include "hostos/callbacks.hpp"

namespace hostos {

namespace {
RspCallbacks g_rsp{};
renderer::RendererCallbacks g_renderer{};
AudioCallbacks g_audio{};
InputCallbacks g_input{};
EventCallbacks g_events{};
ThreadCallbacks g_threads{};
}  // namespace

void set_rsp_callbacks(const RspCallbacks& callbacks) { g_rsp = callbacks; }
void set_audio_callbacks(const AudioCallbacks& callbacks) { g_audio = callbacks; }
void set_input_callbacks(const InputCallbacks& callbacks) { g_input = callbacks; }
void set_event_callbacks(const EventCallbacks& callbacks) { g_events = callbacks; }
void set_thread_callbacks(const ThreadCallbacks& callbacks) { g_threads = callbacks; }

const RspCallbacks& rsp_callbacks() { return g_rsp; }
const AudioCallbacks& audio_callbacks() { return g_audio; }
const InputCallbacks& input_callbacks() { return g_input; }
const EventCallbacks& event_callbacks() { return g_events; }
const ThreadCallbacks& thread_callbacks() { return g_threads; }

namespace renderer {
void set_callbacks(const RendererCallbacks& callbacks) { g_renderer = callbacks; }
const RendererCallbacks& get_callbacks() { return g_renderer; }
}  // namespace renderer

}  // namespace hostos
