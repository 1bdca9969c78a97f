#pragma once
// The Gfx, SP Task and VI Threads: started by hostos::init, joined at shutdown.

#include <cstdint>

#include "hostos/callbacks.hpp"

namespace hostos {

// Starts the Gfx and SP Task Threads, waits until both are ready, then starts
// the VI Thread; a renderer that fails to set up ends start-up.
void init_events(uint8_t* rdram, const WindowHandle& window);

// Joins the Gfx Thread and the VI Thread, then ends and joins the SP Task
// Thread.
void join_event_threads();

}  // namespace hostos
