// The VI Thread: retraces on a 60 Hz grid counted from the clock's start.

#include <mutex>

#include "hostos/callbacks.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"
#include "platform/signal_stack.hpp"
#include "portrt/exit_flag.hpp"
#include "portrt/game_status.hpp"
#include "vi_internal.hpp"

namespace hostos {

namespace {
constexpr uint64_t max_sleep_ns = 2'000'000'000;
constexpr uint32_t retrace_event = 6;
}  // namespace

// Deadlines come from the tick number, so rounding errors do not add up: with a multiplier of 1,
// tick 1 falls 16,666,000 ns after the start. A deadline already past, or two seconds or more
// ahead, becomes now.
uint64_t vi_tick_deadline(uint64_t n, uint64_t start_ns, uint64_t now_ns) {
    const uint64_t deadline = start_ns + ((n * 1000000) / (60 * vi_rate_multiplier)) * 1000;
    if (deadline < now_ns || deadline - now_ns >= max_sleep_ns) return now_ns;
    return deadline;
}

// Gives the number of the next grid tick: with a multiplier of 1, 20 ms gives 1 + 1 = 2.
uint64_t vi_next_tick(uint64_t ns_since_start) {
    // 60 * m * ns overflows 64 bits only after about 9.7 years of run time.
    return (60 * vi_rate_multiplier * ns_since_start) / 1'000'000'000 + 1;
}

void vi_tick(ViTicker& ticker) {
    const bool game_started = portrt::is_game_started();
    if (!game_started) {
        uint32_t framebuffer;
        {
            // Until the game starts, each tick puts a waiting picture in the pending record,
            // alternating framebuffers. The lock ends before the action is queued.
            std::lock_guard lock(event_vi_mutex());
            ViState& pending = vi_pending_state_locked();
            framebuffer = waiting_framebuffers[ticker.waiting_toggle];
            pending.mode = waiting_vi_mode();
            pending.control = waiting_vi_control;
            pending.framebuffer = framebuffer;
        }
        ticker.waiting_toggle ^= 1;
        enqueue_gfx_action(DummyWorkloadAction{framebuffer});
    }

    // The block computed on the previous tick.
    enqueue_gfx_action(ScreenUpdateAction{ticker.registers});

    {
        std::lock_guard lock(event_vi_mutex());
        const ViState& pending = vi_pending_state_locked();
        // Without a mode there is nothing to compute from, so the old registers stay and the
        // states do not swap.
        if (pending.mode != nullptr) {
            ticker.registers = compute_vi_registers(pending.mode, pending.control, pending.framebuffer);
            vi_swap_states_locked();
        }
    }

    if (game_started) {
        std::lock_guard lock(event_vi_mutex());
        const ViState& current = vi_current_state_locked();
        // Runs after the swap, so it sees the record just made current. A retrace_count of 2 sends
        // the event on every second tick; with no queue the countdown is still reloaded.
        if (--ticker.event_countdown == 0) {
            if (current.event_queue != 0) {
                enqueue_external_message(current.event_queue, current.event_message, false, MessageSource::vi_event);
            }
            ticker.event_countdown = static_cast<int64_t>(current.retrace_count);
        }
        // Needs the mutex held by this scope, and is posted on every tick whatever the countdown
        // says.
        post_event_message_locked(retrace_event, MessageSource::retrace);
    }

    // Called with the mutex released, so the callback may use VI functions that lock it.
    if (auto callback = event_callbacks().vi_callback) callback();
}

void vi_thread_func() {
    platform::give_thread_signal_stack();
    set_native_thread_name("VI Thread");
    set_native_thread_priority(4);
    ViTicker ticker;
    while (!portrt::exit_requested()) {
        sleep_until(vi_tick_deadline(ticker.tick, get_start_time_ns(), now_ns()));
        // Taken from the clock rather than incremented, so ticks missed during a delay are skipped
        // instead of replayed.
        ticker.tick = vi_next_tick(time_since_start_ns());
        vi_tick(ticker);
    }
}

}  // namespace hostos
