#pragma once
// The game's debugging performance meter and its timer list.

#include "portrt/context.hpp"

namespace game {

// a0 address of the display-list pointer word.
portrt::GuestFunction perf_meter_draw;
portrt::GuestFunction perf_timer_create, perf_timer_start_count, perf_timer_stop_count, perf_timer_start_time,
    perf_timer_stop_time, perf_timer_set_times, perf_timer_set_value, perf_timers_latch, perf_timer_next_slot,
    perf_timer_next_read, perf_timer_next_shown, perf_timer_next_drawn, perf_timers_draw;

}  // namespace game
