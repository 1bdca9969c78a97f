// The frame builder, the game loop and the waits on the game queue.

#include "game/frame.hpp"

#include "game/boot.hpp"
#include "game/error_report.hpp"
#include "game/float_convert.hpp"
#include "game/format.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/perf_meter.hpp"
#include "game/play_clock.hpp"
#include "game/scheduler.hpp"
#include "game/screen_flow.hpp"
#include "game/si_manager.hpp"
#include "game/video.hpp"
#include "hostos/messages.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"

namespace game {

namespace {
// The sound players the reset silences.
constexpr uint32_t sfx_player = 0x801235B0;
constexpr uint32_t music_players[2] = {0x80122010, 0x80120A70};

// Passed to the queue calls so that they wait: a receive sleeps until a message arrives and a send
// until there is room.
constexpr int32_t block = 1;

// Either 0 or 1, picking one of two sets of display-list buffer, framebuffer, task record and done
// message. game_loop flips it after each build, so one set can be filled while the other is still
// being drawn.
uint32_t frame_index(const uint8_t* rdram) { return read_u16(rdram, frame_state::frame_index); }
uint32_t dl_base(const uint8_t* rdram, uint32_t i) { return read_u32(rdram, frame_state::frame_dl_buffers + 4 * i); }
uint32_t frame_task(uint32_t i) { return boot_memory::frame_tasks + SchedulerTask::record_size * i; }
uint32_t frame_done_message(uint32_t i) { return boot_memory::frame_done_messages + GameLoopMessage::record_size * i; }
uint32_t os_count(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, hostos::get_count_portrt).v0;
}

// The sum wraps at 32 bits, which lets frame_done subtract one by adding 0xFFFFFFFF: 2 becomes 1.
void add(uint8_t* rdram, uint32_t counter, uint32_t n) { write_u32(rdram, counter, read_u32(rdram, counter) + n); }

// One command at `dl`; the address after it.
uint32_t put(uint8_t* rdram, uint32_t dl, uint32_t w0, uint32_t w1) {
    write_u32(rdram, dl, w0);
    write_u32(rdram, dl + 4, w1);
    return dl + 8;
}

// One command at the write pointer, which moves past it.
void append(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t dl = read_u32(rdram, frame_state::frame_dl_write_ptr);
    write_u32(rdram, frame_state::frame_dl_write_ptr, put(rdram, dl, w0, w1));
}

// Scissor coordinates in 10.2 fixed point: the value as a single times 4.0,
// truncated.
uint32_t quarter_pixels(int32_t v) {
    // An x of 399 gives 1596, or 0x63C, and a y of 299 gives 0x4AC. The mask keeps the twelve bits
    // of the command's field, so a negative value cannot spill into its neighbours: -1 becomes
    // 0xFFC.
    return static_cast<uint32_t>(trunc_to_word(static_cast<float>(v) * 4.0f)) & 0xFFF;
}

// The reaction to a reset message: the video reset, all sound stopped.
void reset_calls(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, reset_request_handler);
    call(rdram, ctx, sfx_player_stop_all, sfx_player);
    call(rdram, ctx, music_stop, music_players[0]);
    call(rdram, ctx, music_stop, music_players[1]);
}

// Runs once for each done message taken from the queue. The completed count releases wait_frame,
// and the lower in-flight count lets game_loop build again.
void frame_done(uint8_t* rdram) {
    add(rdram, frame_counters::completed, 1);
    add(rdram, frame_counters::in_flight, static_cast<uint32_t>(-1));
}

// Polls the controller of one channel.
void poll_channel(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t channel) {
    // pad_poll_frame gets no argument here; the record it works on is chosen through this pointer,
    // so the write has to come before the call.
    write_u32(rdram, pad_record::current, pad_record::of(channel));
    call(rdram, ctx, pad_poll_frame);
}

// Fills a display-list buffer pair's two buffers with new blocks of `bytes`.
void new_buffers(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t pair, uint32_t bytes) {
    // The old addresses are overwritten without being freed, so a caller that replaces buffers
    // calls free_buffers first.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t block_address = call(rdram, ctx, heap_alloc, bytes).v0;
        write_u32(rdram, pair + 4 * k, block_address);
    }
}

void free_buffers(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t pair) {
    for (uint32_t k = 0; k < 2; ++k) call(rdram, ctx, heap_free, read_u32(rdram, pair + 4 * k));
}

}  // namespace

// Sleeps on the game queue and handles one message per turn, without ever returning. Retraces set
// the pace of building, done messages give back a frame's slot, and a reset stops the sound and
// changes the in-flight count that the retrace case tests.
void game_loop(uint8_t* rdram, portrt::RegisterContext* ctx) {
    GuestFrame frame(ctx, 8);
    const uint32_t message = frame.addr(0);
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, boot_memory::game_queue, message, block);
        // The queue delivers the address of a message record, not the kind itself, so the received
        // word is followed once more to read the kind.
        switch (GameLoopMessage{rdram, read_u32(rdram, message)}.kind()) {
            case game_loop_kind::retrace:
                // There are only two sets of buffers. With two frames in flight the retrace is
                // dropped, because building a third would overwrite a display list and framebuffer
                // still in use.
                if (read_u32(rdram, frame_counters::in_flight) < 2) {
                    call(rdram, ctx, frame_build);
                    add(rdram, frame_counters::in_flight, 1);
                    // Flipped only after the build, since frame_build and the helpers it calls
                    // read the index for themselves. Changing it earlier would measure one buffer
                    // against the start of the other.
                    write_u16(rdram, frame_state::frame_index, static_cast<uint16_t>(frame_index(rdram) ^ 1));
                }
                break;
            case game_loop_kind::frame_done: frame_done(rdram); break;
            case game_loop_kind::reset:
                reset_calls(rdram, ctx);
                add(rdram, frame_counters::in_flight, frame_counters::on_reset);
                break;
            default: break;
        }
    }
}

// Takes a single message, blocking until there is one, so wait_frame sleeps between checks instead
// of spinning. It does the same counting as game_loop for done and reset messages.
SKF_GAME_FUNCTION(game_thread_pump_message, 0x8004A280, 0xCC) {
    GuestFrame frame(ctx, 8);
    const uint32_t message = frame.addr(0);
    call(rdram, ctx, hostos::receive_message_portrt, boot_memory::game_queue, message, block);
    switch (GameLoopMessage{rdram, read_u32(rdram, message)}.kind()) {
        case game_loop_kind::reset:
            add(rdram, frame_counters::in_flight, frame_counters::on_reset);
            reset_calls(rdram, ctx);
            break;
        case game_loop_kind::frame_done: frame_done(rdram); break;
        default: break;  // retraces are dropped: no frame is built while waiting
    }
}

// Returns once every submitted frame has reported back: with 10 submitted and 8 completed it needs
// two done messages. frame_build raises the submitted count only after sending its task, so a call
// made while a frame is being built waits for the earlier frames and not for the unfinished one.
SKF_GAME_FUNCTION(wait_frame, 0x8004A34C, 0x58) {
    while (read_u32(rdram, frame_counters::completed) < read_u32(rdram, frame_counters::submitted)) {
        call(rdram, ctx, game_thread_pump_message);
    }
}

// Prepares what the two frames reuse: the display-list buffers, a blank first picture, the done
// messages and the task records. The buffers are allocated first because each task record stores
// its buffer's address.
SKF_GAME_FUNCTION(func_800484B4, 0x800484B4, 0x480) {
    new_buffers(rdram, ctx, frame_state::frame_dl_buffers, frame_state::buffer_bytes);
    write_u32(rdram, frame_state::frame_dl_buffer_size, frame_state::buffer_bytes);

    // One halfword per pixel, so a 400 by 300 screen takes 120000 writes. The clearing comes
    // before the swap so that leftover memory is not shown.
    const int32_t pixels = static_cast<int32_t>(read_u32(rdram, screen_width) * read_u32(rdram, screen_height));
    for (int32_t p = 0; p < pixels; ++p) write_u16(rdram, framebuffer::address[0] + 2 * static_cast<uint32_t>(p), 0);
    call(rdram, ctx, hostos::vi_set_special_features_portrt, 0x42u);
    call(rdram, ctx, hostos::vi_swap_buffer_portrt, framebuffer::address[0]);

    for (uint32_t i = 0; i < 2; ++i) {
        GameLoopMessage{rdram, frame_done_message(i)}.set_kind(game_loop_kind::frame_done);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        // These fields stay the same from frame to frame. Before each send frame_build renews only
        // the data size, the state, the link and the total time.
        SchedulerTask t{rdram, frame_task(i)};
        t.set_next(0);
        t.set_state(0);
        // needs the display and signal processors, last task of its frame, swap when done
        t.set_flags(0x63);
        t.set_framebuffer(framebuffer::address[i]);
        t.set_task_type(1);
        t.set_task_flags(0);
        t.set_boot(frame_data::boot_microcode);
        t.set_boot_size(frame_data::boot_microcode_size);
        t.set_microcode(frame_data::microcode);
        t.set_microcode_size(frame_data::microcode_size);
        t.set_microcode_data(frame_data::microcode_data);
        t.set_microcode_data_size(frame_data::microcode_data_size);
        t.set_stack(boot_memory::rsp_stack);
        t.set_stack_size(boot_memory::rsp_stack_size);
        t.set_output(boot_memory::rdp_output);
        t.set_output_end(boot_memory::rdp_output_end);
        t.set_data(dl_base(rdram, i));
        // A placeholder: the length is known only when frame_build has appended its last command.
        t.set_data_size(0);
        t.set_yield_buffer(boot_memory::rsp_yield_buffer);
        t.set_yield_buffer_size(boot_memory::rsp_yield_buffer_size);
        // With this queue and message the end of frame i arrives at game_loop or
        // game_thread_pump_message as a frame_done message.
        t.set_reply_queue(boot_memory::game_queue);
        t.set_reply_message(frame_done_message(i));
    }
}

// Writes one frame's display list from the start of its buffer, in order: segments, the two
// clears, the drawing state, the content and the closing commands. It then measures and checks the
// list and sends the task to the scheduler. The write pointer in memory is the shared cursor that
// called code moves on.
SKF_GAME_FUNCTION(frame_build, 0x80048B64, 0x798) {
    const uint32_t i = frame_index(rdram);
    SchedulerTask task{rdram, frame_task(i)};
    const uint32_t fb = physical(framebuffer::address[i]);

    call(rdram, ctx, play_clock_advance, GameScheduler{rdram, GameScheduler::address}.retrace_count());
    write_u32(rdram, perf_times::build_start, os_count(rdram, ctx));

    write_u32(rdram, frame_state::frame_dl_write_ptr, dl_base(rdram, i));
    // The low half of the first word is four times the segment number: 8 selects segment 2 and 0xC
    // segment 3.
    append(rdram, 0xDB060000, 0x00000000);  // segment 0: physical memory
    append(rdram, 0xDB060008, fb);          // segment 2: this frame's framebuffer
    append(rdram, 0xDB06000C, physical(boot_memory::z_buffer));  // segment 3: the Z buffer

    // The two clear functions take the address by value and return the one after their last
    // command. The result has to be stored back, or the next append would overwrite the clears.
    uint32_t dl = read_u32(rdram, frame_state::frame_dl_write_ptr);
    dl = call(rdram, ctx, func_80048A6C, dl, i).v0;
    dl = call(rdram, ctx, gfx_clear_framebuffer, dl, i).v0;
    write_u32(rdram, frame_state::frame_dl_write_ptr, dl);

    const int32_t width = portrt::read_s32(rdram, screen_width);
    const int32_t left = portrt::read_s32(rdram, screen_rect::left);
    const int32_t top = portrt::read_s32(rdram, screen_rect::top);
    const int32_t right = portrt::read_s32(rdram, screen_rect::right);
    const int32_t bottom = portrt::read_s32(rdram, screen_rect::bottom);
    append(rdram, 0xE7000000, 0x00000000);  // pipe sync
    // The width field holds the width less one: 400 gives 0x18F, as in the fixed word of
    // gfx_clear_framebuffer.
    append(rdram, 0xFF100000 | (static_cast<uint32_t>(width - 1) & 0xFFF), fb);  // colour image, 16-bit RGBA
    // The right and bottom edges are given as the last pixel inside. A rectangle from (0,0) to
    // (400,300) yields 0xED000000 and 0x0063C4AC, the same words gfx_clear_framebuffer uses.
    append(rdram, 0xED000000 | quarter_pixels(left) << 12 | quarter_pixels(top),
           quarter_pixels(right - 1) << 12 | quarter_pixels(bottom - 1));  // scissor, not interlaced
    append(rdram, 0xFE000000, physical(boot_memory::z_buffer));             // depth image
    append(rdram, 0xDB040004, 0x00000003);  // clip ratios
    append(rdram, 0xDB04000C, 0x00000003);
    // 0xFFFD is -3 in sixteen bits, the opposite side of the ratio 3 set by the two commands
    // above.
    append(rdram, 0xDB040014, 0x0000FFFD);
    append(rdram, 0xDB04001C, 0x0000FFFD);
    // The low 24 bits of the first word are the mode bits to keep and the second word the bits to
    // add. This command drops the bits that are zero in D0F9FA; the next keeps all 24 and adds
    // 0x00220005.
    append(rdram, 0xD9D0F9FA, 0x00000000);  // geometry mode cleared
    append(rdram, 0xD9FFFFFF, 0x00220005);  // then set
    append(rdram, 0xDE000000, frame_data::static_display_list);

    if (read_u8(rdram, frame_data::pak_check_mask) != 0) {
        // With the mask set, all channels are polled whatever the poll count says. Otherwise only
        // the first pad_poll_count channels are, and the signed comparison means that zero or a
        // negative count polls none.
        for (uint32_t channel = 0; channel < pad_channels; ++channel) poll_channel(rdram, ctx, channel);
        write_u8(rdram, frame_data::pak_screen_byte, 0);
    } else {
        for (int32_t channel = 0; channel < read_s16(rdram, frame_data::pad_poll_count); ++channel) {
            poll_channel(rdram, ctx, static_cast<uint32_t>(channel));
        }
    }

    call(rdram, ctx, func_8006CF14);

    // The record still holds the time from its previous use, two builds ago. It has to be copied
    // here because the total is zeroed further down, before the record is sent again.
    write_u32(rdram, perf_times::task_time_high, read_u32(rdram, task.at(SchedulerTask::total_time_offset)));
    write_u32(rdram, perf_times::task_time_low, read_u32(rdram, task.at(SchedulerTask::total_time_offset + 4)));
    const uint32_t count = os_count(rdram, ctx);
    write_u32(rdram, perf_times::after_screen, count);
    write_u32(rdram, perf_times::after_screen_copy, count);
    if (read_u8(rdram, frame_data::perf_meter_enabled) != 0) {
        // The meter gets the address of the write pointer rather than its value, so it can append
        // commands and move the pointer itself.
        call(rdram, ctx, perf_meter_draw, frame_state::frame_dl_write_ptr);
    }
    write_u32(rdram, perf_times::after_draw, read_u32(rdram, perf_times::after_screen));

    // The full sync follows all drawing, because it signals that the display processor has
    // finished everything before it.
    append(rdram, 0xE9000000, 0x00000000);  // full sync
    append(rdram, 0xDF000000, 0x00000000);  // end of the display list

    // These run after the last append, so the closing commands are counted too, and before the
    // send, so an overrun is reported before the task is handed over.
    call(rdram, ctx, func_80048020);
    call(rdram, ctx, func_800480E0);
    call(rdram, ctx, func_80048150);

    // The size is in bytes from the buffer's start to the write pointer: 100 commands make 800.
    // Nothing may be appended after this, as it would fall outside the task.
    task.set_data_size(read_u32(rdram, frame_state::frame_dl_write_ptr) - dl_base(rdram, i));
    task.set_state(0);
    task.set_next(0);
    task.set_total_time(0);
    const uint32_t commands = call(rdram, ctx, sched_command_queue, GameScheduler::address).v0;
    call(rdram, ctx, hostos::send_message_portrt, commands, task.addr(), block);
    // Done messages are counted on this same thread, when it next reads the queue. The completed
    // count therefore cannot overtake this one between the send and the addition.
    add(rdram, frame_counters::submitted, 1);
    add(rdram, frame_counters::built, 1);
}

// Clears the depth buffer by filling it as if it were a 16-bit colour image. It takes the address
// to write at and returns the one after its last command; the second argument frame_build passes
// is not read.
SKF_GAME_FUNCTION(func_80048A6C, 0x80048A6C, 0xF8) {
    uint32_t dl = arg_u32(ctx, 0);
    const uint32_t width = read_u32(rdram, screen_width);
    dl = put(rdram, dl, 0xE3000A01, 0x00300000);  // cycle type fill
    dl = put(rdram, dl, 0xE200001C, 0x00000000);  // render mode cleared
    // A fill writes 32 bits at a time, hence the doubled halfword. 0xFFFC is the fourteen-bit
    // maximum 0x3FFF shifted up by two.
    dl = put(rdram, dl, 0xF7000000, 0xFFFCFFFC);  // fill value: the largest depth, twice
    dl = put(rdram, dl, 0xFF100000 | ((width - 1) & 0xFFF), physical(boot_memory::z_buffer));
    dl = put(rdram, dl, 0xF663C4AC, 0x00000000);  // fill rectangle (0,0)-(399,299)
    // The sync lets the fill finish before later commands change the mode or the colour image.
    dl = put(rdram, dl, 0xE7000000, 0x00000000);
    set_result(ctx, dl);
}

SKF_GAME_FUNCTION(gfx_clear_framebuffer, 0x80048934, 0x138) {
    uint32_t dl = arg_u32(ctx, 0);
    const uint32_t f = arg_u32(ctx, 1);
    dl = put(rdram, dl, 0xE3000A01, 0x00300000);
    dl = put(rdram, dl, 0xE200001C, 0x00000000);
    dl = put(rdram, dl, 0xED000000, 0x0063C4AC);  // scissor (0,0)-(399,299)
    dl = put(rdram, dl, 0xF7000000, 0x00010001);  // fill colour: black, alpha bit set
    // The address is reckoned from the first framebuffer plus f times its size, while frame_build
    // looks it up in the table. Both name the same memory only as long as the two framebuffers lie
    // back to back.
    dl = put(rdram, dl, 0xFF10018F, physical(framebuffer::address[0]) + framebuffer::bytes * f);
    dl = put(rdram, dl, 0xF663C4AC, 0x00000000);
    dl = put(rdram, dl, 0xE7000000, 0x00000000);
    set_result(ctx, dl);
}

// Keeps the largest fill seen of each buffer, in commands of 8 bytes and entries of 16, so 6400
// bytes of display list count as 800. A size of zero skips that buffer. The resizing functions
// below set the marks back to zero.
SKF_GAME_FUNCTION(func_80048020, 0x80048020, 0xB8) {
    const uint32_t i = frame_index(rdram);
    if (read_u32(rdram, frame_state::frame_dl_buffer_size) != 0) {
        const uint32_t n = (read_u32(rdram, frame_state::frame_dl_write_ptr) - dl_base(rdram, i)) / 8;
        if (n > read_u32(rdram, frame_counters::most_commands)) write_u32(rdram, frame_counters::most_commands, n);
    }
    if (read_u32(rdram, frame_state::second_buffer_size) != 0) {
        const uint32_t base = read_u32(rdram, frame_state::second_buffers + 4 * i);
        const uint32_t m = (read_u32(rdram, frame_state::second_write_ptr) - base) / 16;
        if (m > read_u32(rdram, frame_counters::most_entries)) write_u32(rdram, frame_counters::most_entries, m);
    }
}

namespace {

// The fatal report of a pair whose write pointer ran past its buffer; a
// pointer exactly at the end passes.
void overflow_check(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t base, uint32_t size, uint32_t pointer,
                    uint32_t unit) {
    // With 0x1000 bytes at 0x80200000, a pointer of 0x80201000 returns here and 0x80201008 goes on
    // to the report. The report gives the capacity in units, here 512 commands, not the amount
    // written.
    if (base + size >= pointer) return;
    GuestFrame frame(ctx, 0x40);
    call(rdram, ctx, format_to_buffer, frame.addr(), frame_data::overflow_format, size / unit);
    call(rdram, ctx, fatal_error_report, frame_data::overflow_message, frame.addr());
}

}  // namespace

SKF_GAME_FUNCTION(func_800480E0, 0x800480E0, 0x70) {
    const uint32_t i = frame_index(rdram);
    overflow_check(rdram, ctx, dl_base(rdram, i), read_u32(rdram, frame_state::frame_dl_buffer_size),
                   read_u32(rdram, frame_state::frame_dl_write_ptr), 8);
}

SKF_GAME_FUNCTION(func_80048150, 0x80048150, 0x70) {
    const uint32_t i = frame_index(rdram);
    overflow_check(rdram, ctx, read_u32(rdram, frame_state::second_buffers + 4 * i),
                   read_u32(rdram, frame_state::second_buffer_size), read_u32(rdram, frame_state::second_write_ptr),
                   16);
}

// Resizes both buffer pairs, with the new sizes given in commands and entries: 800 commands ask
// for 6400 bytes per buffer. The marks restart, and the write pointers move to the new buffers of
// the current frame, so what was written to the old ones is not carried over.
SKF_GAME_FUNCTION(func_800481C0, 0x800481C0, 0x15C) {
    const uint32_t dl_bytes = arg_u32(ctx, 0) * 8, entry_bytes = arg_u32(ctx, 1) * 16;
    write_u32(rdram, frame_counters::most_commands, 0);
    write_u32(rdram, frame_counters::most_entries, 0);
    write_u32(rdram, frame_state::frame_dl_buffer_size, dl_bytes);
    write_u32(rdram, frame_state::second_buffer_size, entry_bytes);
    // Submitted frames are let finish before the memory their lists may occupy goes back to the
    // heap.
    call(rdram, ctx, wait_frame);
    free_buffers(rdram, ctx, frame_state::frame_dl_buffers);
    free_buffers(rdram, ctx, frame_state::second_buffers);
    if (dl_bytes != 0) new_buffers(rdram, ctx, frame_state::frame_dl_buffers, dl_bytes);
    if (entry_bytes != 0) new_buffers(rdram, ctx, frame_state::second_buffers, entry_bytes);
    const uint32_t i = frame_index(rdram);
    write_u32(rdram, frame_state::frame_dl_write_ptr, dl_base(rdram, i));
    write_u32(rdram, frame_state::second_write_ptr, read_u32(rdram, frame_state::second_buffers + 4 * i));
}

// The same steps as func_800481C0 for the display-list pair alone; the second pair, its mark and
// its write pointer stay as they are.
SKF_GAME_FUNCTION(func_8004831C, 0x8004831C, 0xCC) {
    const uint32_t dl_bytes = arg_u32(ctx, 0) * 8;
    write_u32(rdram, frame_counters::most_commands, 0);
    write_u32(rdram, frame_state::frame_dl_buffer_size, dl_bytes);
    call(rdram, ctx, wait_frame);
    free_buffers(rdram, ctx, frame_state::frame_dl_buffers);
    if (dl_bytes != 0) new_buffers(rdram, ctx, frame_state::frame_dl_buffers, dl_bytes);
    write_u32(rdram, frame_state::frame_dl_write_ptr, dl_base(rdram, frame_index(rdram)));
}

// The counterpart of func_8004831C for the second pair, whose entries take 16 bytes each.
SKF_GAME_FUNCTION(func_800483E8, 0x800483E8, 0xCC) {
    const uint32_t entry_bytes = arg_u32(ctx, 0) * 16;
    write_u32(rdram, frame_counters::most_entries, 0);
    write_u32(rdram, frame_state::second_buffer_size, entry_bytes);
    call(rdram, ctx, wait_frame);
    free_buffers(rdram, ctx, frame_state::second_buffers);
    if (entry_bytes != 0) new_buffers(rdram, ctx, frame_state::second_buffers, entry_bytes);
    const uint32_t i = frame_index(rdram);
    write_u32(rdram, frame_state::second_write_ptr, read_u32(rdram, frame_state::second_buffers + 4 * i));
}

}  // namespace game
