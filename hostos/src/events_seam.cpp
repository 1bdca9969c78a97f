// Headless stand-in for the Gfx, SP Task and VI Threads until the renderer
// side of the console-OS layer exists: nothing is started, so nothing is
// joined. Replace this file with the threads themselves.

#include "hostos/events.hpp"

namespace hostos {

void init_events(uint8_t*, const WindowHandle&) {}

void join_event_threads() {}

}  // namespace hostos
