#pragma once
// The game's report of internal errors, its fault thread and crash screen.

#include "portrt/context.hpp"

namespace game {

// a0 message, a1 detail: ends the game with both texts.
portrt::GuestFunction fatal_error_report;
// a0 callback (0 none), a1 framebuffer, a2 width, a3 height.
portrt::GuestFunction fault_thread_start;
portrt::GuestFunction fault_thread, faulted_thread_get, crash_screen, crash_draw_text, crash_draw_glyph,
    crash_print_flags, crash_show_error;

}  // namespace game
