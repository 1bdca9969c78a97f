#pragma once
// Bringing the console-OS layer up.

#include <cstdint>

#include "hostos/callbacks.hpp"

namespace hostos {

// Stores the port's callback groups, one setter each. The gfx group is used by
// the runtime's start-up itself and is not kept here.
void set_callbacks(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks& gfx, const EventCallbacks& events,
                   const ErrorHandlingCallbacks& errors, const ThreadCallbacks& threads);

// Run once by the Game Start Thread: it becomes a game thread (without a
// thread record), then the Gfx, SP Task and VI Threads, the Timer Thread,
// the audio output rate and the thread cleaner are brought up.
void init(uint8_t* rdram, const WindowHandle& window);

}  // namespace hostos
