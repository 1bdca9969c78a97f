#pragma once
// Runtime start-up and shutdown.

namespace portrt {

// The exit flag: set once by request_exit; the runtime's service loops stop
// when they see it.
bool exit_requested();

}  // namespace portrt
