// The audio manager: its set-up from the arena, the audio thread that builds
// and sends one audio task per retrace, and the sample fetch that widens 8-bit
// samples for the signal processor.

#include "game/boot.hpp"
#include "game/copy_fill.hpp"
#include "game/float_convert.hpp"
#include "game/game_audio.hpp"
#include "game/scheduler.hpp"
#include "game/video.hpp"
#include "hostos/audio.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/replacements.hpp"

#include "../audio/audio_internal.hpp"

namespace game {

namespace am = audio_manager;

namespace {

// Passed as the last argument of the message sends and receives, which makes them wait until the
// queue can serve them.
constexpr int32_t block = 1;

// The table holds the guest addresses of the three frame slots, so i has to stay within 0 to 2;
// the thread takes it modulo 3.
uint32_t slot_at(const uint8_t* rdram, uint32_t i) { return read_u32(rdram, am::slots + 4 * i); }

}  // namespace

// Completes the caller's synthesizer setup, opens the library with it, then takes the lists, slots
// and expansion area from the arena. The queues and the thread come last, because the thread uses
// what is built here as soon as it runs.
SKF_GAME_FUNCTION(audio_manager_create, 0x80085430, 0x388) {
    const SynthSetup setup{rdram, arg_u32(ctx, 0)};
    const int32_t priority = arg_s32(ctx, 1);
    const MixerSetup mixer{rdram, arg_u32(ctx, 2)};
    write_u32(rdram, am::task_queue, call(rdram, ctx, sched_command_queue, GameScheduler::address).v0);
    setup.set_fetch_setup(game_audio::fetch_setup_vram);
    // The rate returned by the call, not the requested one, goes to the synthesizer and into the
    // frame size, so both follow the same figure.
    const int32_t rate = static_cast<int32_t>(call(rdram, ctx, hostos::audio_set_frequency_portrt, mixer.rate()).v0);
    setup.set_output_rate(rate);
    // Samples per frame at 60 retraces a second, rounded up to a whole sample and then to a
    // multiple of 16. With one field and a returned rate of 36000 this is 600, then 608, which
    // makes the smallest frame 592 and the largest 704.
    const float exact = static_cast<float>(mixer.fields()) * static_cast<float>(rate) / 60.0f;
    int32_t frame = trunc_to_word(exact);
    if (static_cast<float>(frame) < exact) frame += 1;
    if (frame % 16 != 0) frame = (frame & ~15) + 16;
    write_u32(rdram, am::nominal_frame, static_cast<uint32_t>(frame));
    write_u32(rdram, am::smallest_frame, static_cast<uint32_t>(frame - 16));
    write_u32(rdram, am::largest_frame, static_cast<uint32_t>(frame + 96));
    call(rdram, ctx, alLibOpen, audio_data::game_driver, setup.addr());
    const uint32_t arena = setup.arena();
    const auto capacity = static_cast<uint32_t>(mixer.capacity());
    for (uint32_t k = 0; k < 2; ++k) {
        write_u32(rdram, am::lists + 4 * k, audio_detail::arena_take(rdram, ctx, arena, capacity, 8));
    }
    write_u32(rdram, am::capacity, capacity);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t s = audio_detail::arena_take(rdram, ctx, arena, 1, AudioFrameSlot::record_size);
        write_u32(rdram, am::slots + 4 * k, s);
        const AudioFrameSlot slot{rdram, s};
        slot.set_message_kind(am::message_task_done);
        slot.set_message_slot(s);
        // Four bytes per sample, with room for the largest frame, so whatever count
        // audio_frame_submit settles on fits.
        slot.set_buffer(audio_detail::arena_take(rdram, ctx, arena, read_u32(rdram, am::largest_frame), 4));
    }
    const uint32_t expansion = audio_detail::arena_take(rdram, ctx, arena, am::expansion_bytes, 1);
    write_u32(rdram, am::expansion_cursor, expansion);
    write_u32(rdram, am::expansion_base, expansion);
    // Both queues must exist before the thread starts, since it registers one with the scheduler
    // and waits on it at once.
    call(rdram, ctx, hostos::create_message_queue_portrt, am::done_queue, am::done_messages, am::queue_capacity);
    call(rdram, ctx, hostos::create_message_queue_portrt, am::client_queue, am::client_messages, am::queue_capacity);
    call(rdram, ctx, hostos::create_thread_portrt, am::thread, am::thread_id, game_audio::manager_thread_vram, 0u,
         am::stack_top, priority);
    call(rdram, ctx, hostos::start_thread_portrt, am::thread);
}

SKF_GAME_FUNCTION(audio_manager_thread, 0x800857B8, 0x16C) {
    GuestFrame frame(ctx, SchedulerClient::record_size + 8);
    const uint32_t client = frame.addr(0), message = frame.addr(SchedulerClient::record_size);
    call(rdram, ctx, sched_add_client, GameScheduler::address, client, am::client_queue);
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, am::client_queue, message, block);
        const int16_t kind = read_s16(rdram, read_u32(rdram, message));
        if (kind == game_loop_kind::retrace) {
            // The counter is read before audio_frame_submit advances it, so counts 0, 1, 2 and 3
            // use slots 0, 1, 2 and 0.
            const uint32_t slot = slot_at(rdram, read_u32(rdram, am::frame_counter) % 3);
            const uint32_t previous = read_u32(rdram, am::last_slot);
            // A result of 1 means one task was sent and one reply will come. After a 0 there is no
            // reply to wait for, and last_slot keeps its buffer for the next retrace.
            if (call(rdram, ctx, audio_frame_submit, slot, previous).v0 == 1) {
                call(rdram, ctx, hostos::receive_message_portrt, am::done_queue, message, block);
                const uint32_t done = read_u32(rdram, read_u32(rdram, message) + 4);
                call(rdram, ctx, audio_done_check, done);
                write_u32(rdram, am::last_slot, done);
            }
        } else if (kind == game_loop_kind::reset) {
            call(rdram, ctx, reset_request_handler);
        } else if (kind == am::message_stop) {
            break;
        }
    }
    call(rdram, ctx, alLibClose);
}

SKF_GAME_FUNCTION(audio_frame_submit, 0x80085924, 0x278) {
    const AudioFrameSlot slot{rdram, arg_u32(ctx, 0)};
    const uint32_t previous = arg_u32(ctx, 1);
    call(rdram, ctx, audio_frame_begin);
    const uint32_t out = call(rdram, ctx, portrt::virtual_to_physical_portrt, slot.buffer()).v0;
    // Zero until a first task has finished, when there is no buffer to play yet.
    if (previous != 0) {
        const AudioFrameSlot prev{rdram, previous};
        call(rdram, ctx, hostos::audio_set_next_buffer_portrt, prev.buffer(),
             static_cast<uint32_t>(static_cast<int32_t>(prev.samples()) * 4));
    }
    const uint32_t left = call(rdram, ctx, hostos::audio_get_length_portrt).v0 >> 2;
    const int32_t nominal = read_s32(rdram, am::nominal_frame), smallest = read_s32(rdram, am::smallest_frame);
    // Renders less when more is still waiting to play. With a nominal frame of 608, 50 samples
    // left give 654, cut to 640, and none left gives 704, the size of the buffer.
    slot.set_samples(static_cast<int16_t>((static_cast<uint32_t>(nominal) - left + 96) & ~15u));
    // With more left than the nominal frame plus 96, the count above turns negative as a 16-bit
    // value; this floor catches that too.
    if (slot.samples() < smallest) slot.set_samples(static_cast<int16_t>(smallest));

    GuestFrame frame(ctx, 8);
    const uint32_t len = frame.addr(0);
    write_u32(rdram, len, 0);
    const uint32_t list = read_u32(rdram, am::lists + 4 * read_u32(rdram, am::list_index));
    const uint32_t end =
        call(rdram, ctx, alSynthRenderFrame, list, len, out, static_cast<int32_t>(slot.samples())).v0;
    // The length was zeroed before rendering, so zero here means there is nothing to send. The
    // list index stays as it is and the thread is told not to wait.
    if (read_u32(rdram, len) == 0) {
        set_result(ctx, 0);
        return;
    }
    const SchedulerTask task{rdram, slot.at(AudioFrameSlot::task_offset)};
    task.set_next(0);
    task.set_flags(am::task_kind_audio);
    task.set_reply_queue(am::done_queue);
    // The reply is the message inside this slot, which carries the slot's address back to the
    // thread.
    task.set_reply_message(slot.at(AudioFrameSlot::message_offset));
    task.set_task_type(am::task_kind_audio);
    task.set_task_flags(0);
    task.set_boot(am::boot_microcode);
    task.set_boot_size(am::boot_microcode_size);
    task.set_microcode(am::microcode);
    task.set_microcode_data(am::microcode_data);
    task.set_microcode_data_size(am::microcode_data_size);
    task.set_stack(0);
    task.set_output(0);
    task.set_output_end(0);
    task.set_yield_buffer(0);
    task.set_yield_buffer_size(0);
    task.set_data(list);
    task.set_data_size((end - list) & ~7u);
    call(rdram, ctx, hostos::send_message_portrt, read_u32(rdram, am::task_queue), task.addr(), block);
    write_u32(rdram, am::list_index, read_u32(rdram, am::list_index) ^ 1);
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(audio_done_check, 0x80085B9C, 0x50) { call(rdram, ctx, hostos::audio_get_length_portrt); }

// Rewinding the cursor lets this frame overwrite the last one's expanded samples, which is
// possible because the thread has already waited for the task that used them.
SKF_GAME_FUNCTION(audio_frame_begin, 0x80085D04, 0x4C) {
    write_u32(rdram, am::frame_counter, read_u32(rdram, am::frame_counter) + 1);
    write_u32(rdram, am::expansion_cursor, read_u32(rdram, am::expansion_base));
}

SKF_GAME_FUNCTION(audio_sample_fetch, 0x80085BEC, 0x108) {
    const uint32_t a = arg_u32(ctx, 0), n = arg_u32(ctx, 1);
    // Addresses outside this range are handed back unchanged, without expansion.
    if (!(a > 0x80000000u && a < 0x80400000u)) {
        set_result(ctx, a);
        return;
    }
    // Whole groups of 16 bytes are expanded, and each byte becomes two: a request for 100 expands
    // 112 and takes 224 bytes of the area.
    uint32_t m = (n + 15) & ~15u;
    const uint32_t cursor = read_u32(rdram, am::expansion_cursor);
    write_u32(rdram, am::expansion_start, cursor);
    if (m >= 65536) {
        set_result(ctx, cursor);
        return;
    }
    // One frame's expansions share the area: a request that does not fit
    // expands as much of it as fits, never past the area's end.
    const uint32_t end = read_u32(rdram, am::expansion_base) + am::expansion_bytes;
    const uint32_t room = end > cursor ? end - cursor : 0;
    if (2 * m > room) m = (room / 2) & ~15u;
    if (m != 0) call(rdram, ctx, expand_bytes_to_s16, a, cursor, m);
    write_u32(rdram, am::expansion_cursor, cursor + 2 * m);
    set_result(ctx, call(rdram, ctx, portrt::virtual_to_physical_portrt, cursor).v0);
}

// The setup record carries this routine's address to the synthesizer, which gets from it the
// address of audio_sample_fetch.
SKF_GAME_FUNCTION(audio_fetch_setup, 0x80085CF4, 0x10) { set_result(ctx, game_audio::sample_fetch_vram); }

}  // namespace game
