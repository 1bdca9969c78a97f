#include "hostos/init.hpp"

#include "hostos/audio.hpp"
#include "hostos/errors.hpp"
#include "hostos/events.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"

namespace hostos {

void set_callbacks(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks&, const EventCallbacks& events,
                   const ErrorHandlingCallbacks& errors, const ThreadCallbacks& threads) {
    set_rsp_callbacks(rsp);
    renderer::set_callbacks(renderer);
    set_audio_callbacks(audio);
    set_input_callbacks(input);
    set_event_callbacks(events);
    set_error_callbacks(errors);
    set_thread_callbacks(threads);
}

void init(uint8_t* rdram, const WindowHandle& window) {
    // Its message-queue calls go straight to the game queues; it has no
    // thread record, so the threads it starts run at once.
    set_is_game_thread();
    init_events(rdram, window);
    start_timer_thread(rdram);
    init_audio();
    start_thread_cleaner();
}

}  // namespace hostos
