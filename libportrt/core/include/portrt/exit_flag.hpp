#pragma once
// The runtime's exit flag and the main thread's shutdown signal. They sit at
// the bottom of the runtime so every service loop can watch them.

namespace portrt {

// The exit flag: the runtime's service loops stop when they see it.
bool exit_requested();

// Raises the exit flag alone; request_exit (start.hpp) also settles the game
// status and the current game.
void raise_exit_flag();

// The main thread's shutdown signal, given once after its loop ended. The
// renderer shuts down only after it.
void signal_exit_semaphore();
void wait_exit_semaphore();

}  // namespace portrt
