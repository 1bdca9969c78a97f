// The game's start: entry, boot, the init, reset and game threads, the
// one-time system set-up and the assertion report.
//
// Console-library calls that are empty in this system (the console-OS
// initialisation, interrupt masking, the VI and cartridge-DMA manager starts)
// are left out: they change nothing.

#include "game/boot.hpp"

#include <array>

#include "game/error_report.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/pad_records.hpp"
#include "game/pi_dma.hpp"
#include "game/save_data.hpp"
#include "game/scheduler.hpp"
#include "game/si_manager.hpp"
#include "game/video.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"

namespace game {

namespace {
// Where the resource directory and its data lie in the ROM.
constexpr uint32_t resource_directory_rom = 0xA8190;
constexpr uint32_t resource_data_rom = 0xADAE0;

// Passed as the receive flag, it makes the caller wait until a message arrives.
constexpr int32_t block = 1;

// Threads and their priorities.
constexpr int32_t init_priority = 10;
constexpr int32_t reset_priority = 127;
constexpr int32_t scheduler_priority = 13;
// Equal to the init thread's priority on purpose of order: the game thread gets its turn when
// init_thread lowers itself to idle_priority.
constexpr int32_t game_priority = 10;
constexpr int32_t idle_priority = 0;
constexpr int32_t pi_dma_priority = 5;
constexpr int32_t serial_priority = 11;

constexpr uint32_t retraces_per_message = 1;

void create_and_start(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t record, int32_t id, uint32_t entry,
                      uint32_t argument, uint32_t stack_top, int32_t priority) {
    call(rdram, ctx, hostos::create_thread_portrt, record, id, entry, argument, stack_top, priority);
    call(rdram, ctx, hostos::start_thread_portrt, record);
}

// Guards the index into the table of initial video modes; a type outside these three has no entry
// to read.
bool known_tv(uint32_t t) { return t == tv_type::ntsc || t == tv_type::mpal || t == tv_type::pal; }

}  // namespace

SKF_GAME_FUNCTION(game_rom_entry, 0x8003AD80, 0x50) {
    // The count starts at 0x4D8B8 and is tested before it drops by 8, so
    // 0x4D8C0 bytes are cleared, up to the first heap byte.
    uint32_t address = boot_memory::zeroed_start;
    for (int32_t count = 0x4D8B8; count >= 0; count -= 8, address += 8) write_u64(rdram, address, 0);
    // Guest addresses are held sign-extended in the 64-bit registers. The stack pointer must be
    // set before game_boot, whose calls need a guest stack.
    ctx->gpr[portrt::reg::sp] = portrt::sign_extend32(boot_memory::boot_stack_top);
    game_boot(rdram, ctx);  // a jump: a0 and ra as the runtime left them
}

SKF_GAME_FUNCTION(game_boot, 0x80049CE0, 0x98) {
    // This value is handed on unchanged to init_thread and from there to game_thread.
    const uint32_t argument = arg_u32(ctx, 0);
    // The queue is created before the event is tied to it and before reset_thread, started later
    // by init_thread, waits on it.
    call(rdram, ctx, hostos::create_message_queue_portrt, boot_memory::boot_queue, boot_memory::boot_queue_messages,
         boot_memory::boot_queue_capacity);
    // The runtime routes no reset-button event, so this queue stays empty.
    call(rdram, ctx, hostos::set_event_message_portrt, reset_button_event, boot_memory::boot_queue,
         reset_button_message);
    call(rdram, ctx, framebuffers_clear, framebuffer::width, framebuffer::height);
    create_and_start(rdram, ctx, boot_memory::init_thread_record, thread_id::init, init_thread_vram, argument,
                     boot_memory::init_thread_stack_top, init_priority);
}

// Brings up the reset thread, video, the scheduler, the fault thread and the game thread in that
// order, then lowers its own priority and stays on as the idle thread.
SKF_GAME_FUNCTION(init_thread, 0x80049D78, 0x328) {
    const uint32_t argument = arg_u32(ctx, 0);
    // Priority 127 stands far above this thread's 10, so the reset thread can clear its flag and
    // settle into its wait while start-up goes on.
    create_and_start(rdram, ctx, boot_memory::reset_thread_record, thread_id::reset, reset_thread_vram, 0,
                     boot_memory::reset_thread_stack_top, reset_priority);
    call(rdram, ctx, func_800611E0);

    const uint32_t tv = read_u32(rdram, tv_type::address);
    if (known_tv(tv)) {
        // The callee takes the mode record by value, so the record is read word by word and spread
        // into one argument per word.
        std::array<uint32_t, vi_mode::size / 4> record;
        for (uint32_t k = 0; k < record.size(); ++k) record[k] = read_u32(rdram, video_data::initial_modes[tv] + 4 * k);
        std::apply([&](auto... words) { call(rdram, ctx, func_80060D10, words...); }, record);
    }
    call(rdram, ctx, framebuffers_clear, framebuffer::width, framebuffer::height);
    if (known_tv(tv)) {
        // The scheduler must exist before the game thread runs, because system_init registers a
        // client with it.
        call(rdram, ctx, sched_create, boot_memory::scheduler, boot_memory::scheduler_stack_top, scheduler_priority,
             0u, retraces_per_message);
    }
    call(rdram, ctx, fault_thread_start, 0u, framebuffer::address[0], 0u, 0u);
    // Same priority as this thread: it runs once this thread steps down.
    create_and_start(rdram, ctx, boot_memory::game_thread_record, thread_id::game, game_thread_vram, argument,
                     boot_memory::game_thread_stack_top, game_priority);
    // Thread 0 means the calling thread. Dropping to priority 0 hands the processor to the game
    // thread, which has waited at equal priority until now.
    call(rdram, ctx, hostos::set_thread_priority_portrt, 0u, idle_priority);
    hostos::idle_loop(rdram);
}

SKF_GAME_FUNCTION(reset_thread, 0x80049C70, 0x70) {
    // The flag reads 0 for as long as the thread waits and turns 1 before the handler is called,
    // so the handler already sees the request.
    write_u8(rdram, reset_flag_address, 0);
    {
        // The inner scope gives the frame back before the handler runs. The received message is
        // not looked at: any message on the queue counts as a request.
        GuestFrame frame(ctx, 8);
        call(rdram, ctx, hostos::receive_message_portrt, boot_memory::boot_queue, frame.addr(), block);
    }
    write_u8(rdram, reset_flag_address, 1);
    call(rdram, ctx, reset_request_handler);
    hostos::idle_loop(rdram);
}

SKF_GAME_FUNCTION(game_thread, 0x8004A0A0, 0x1E0) {
    // The DMA thread comes first, since system_init sets up the resource table from ROM offsets.
    call(rdram, ctx, pi_dma_start, thread_id::pi_dma, pi_dma_priority);
    call(rdram, ctx, system_init);
    // The SRAM handle is set up before the save block is loaded.
    call(rdram, ctx, pi_sram_handle_setup);
    call(rdram, ctx, save_block_load, 0u);
    call(rdram, ctx, video_set_mode);
    game_loop(rdram, ctx);
}

SKF_GAME_FUNCTION(system_init, 0x8004A3A4, 0x1FC) {
    // The queue has to be created before it is registered, because the scheduler may send to it
    // from then on.
    call(rdram, ctx, hostos::create_message_queue_portrt, boot_memory::game_queue, boot_memory::game_queue_messages,
         boot_memory::game_queue_capacity);
    call(rdram, ctx, sched_add_client, boot_memory::scheduler, boot_memory::game_client, boot_memory::game_queue);

    write_u32(rdram, screen_width, framebuffer::width);
    write_u32(rdram, screen_height, framebuffer::height);
    write_u32(rdram, screen_rect::left, 0);
    write_u32(rdram, screen_rect::top, 0);
    write_u32(rdram, screen_rect::right, framebuffer::width);
    write_u32(rdram, screen_rect::bottom, framebuffer::height);
    call(rdram, ctx, func_8006110C, framebuffer::width, framebuffer::height);

    // The heap is initialised ahead of the resource table and the later set-up steps, so that they
    // can allocate from it.
    call(rdram, ctx, heap_init, boot_memory::heap_start, boot_memory::heap_size);
    call(rdram, ctx, resource_table_init, resource_directory_rom, resource_data_rom);
    call(rdram, ctx, pads_clear);
    call(rdram, ctx, gameplay_static_init);
    call(rdram, ctx, func_800484B4);

    for (uint32_t channel = 0; channel < pad_channels; ++channel) {
        // The current-record pointer is moved to this channel before its ring and id are set up.
        // After the loop it is left on the last channel.
        write_u32(rdram, pad_record::current, pad_record::of(channel));
        call(rdram, ctx, input_ring_create, pad_record::of(channel) + pad_record::ring);
        call(rdram, ctx, pad_set_id, channel);
    }
    for (uint32_t channel = 0; channel < pad_channels; ++channel) {
        // This table of ring addresses is passed to si_manager_init below, so every channel must
        // be filled in by then.
        write_u32(rdram, input_ring_table + 4 * channel,
                  pad_record::of(channel) + pad_record::ring);
    }

    call(rdram, ctx, si_manager_init, boot_memory::si_manager, boot_memory::scheduler,
            input_ring_table, pad_channels);
    // The probe runs between the manager's set-up and the start of its thread, so it needs the
    // first and does not compete with the second.
    call(rdram, ctx, si_rumble_probe, boot_memory::si_manager);
    call(rdram, ctx, si_manager_start, boot_memory::si_manager, thread_id::serial, serial_priority);
    call(rdram, ctx, audio_init);
}

void assert_report_with_texts(uint8_t* rdram, portrt::RegisterContext* ctx, std::string_view expression,
                              std::string_view file, uint32_t line) {
    // Adds one byte for the terminator and rounds up to a multiple of 8: a text of 7 characters
    // takes 8 bytes, one of 8 takes 16, and an empty one still takes 8.
    const auto padded = [](std::string_view text) { return static_cast<uint32_t>((text.size() + 1 + 7) & ~std::size_t{7}); };
    // The report lowers and shortens its message in place, so the texts live in writable guest memory.
    GuestFrame frame(ctx, padded(expression) + padded(file));
    // The two texts share one frame, the file name starting at the padded end of the expression.
    // The frame has to outlive the assert_report call, which receives only addresses.
    const uint32_t expression_text = frame.addr(0), file_text = frame.addr(padded(expression));
    // A string_view carries no terminator, so the zero byte is written separately after each copy.
    portrt::copy_to_guest(rdram, expression_text, reinterpret_cast<const uint8_t*>(expression.data()), expression.size());
    write_u8(rdram, expression_text + static_cast<uint32_t>(expression.size()), 0);
    portrt::copy_to_guest(rdram, file_text, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    write_u8(rdram, file_text + static_cast<uint32_t>(file.size()), 0);
    call(rdram, ctx, assert_report, expression_text, file_text, line);
}

SKF_GAME_FUNCTION(assert_report, 0x8004A5A0, 0x50) {
    const uint32_t expression = arg_u32(ctx, 0), file = arg_u32(ctx, 1), line = arg_u32(ctx, 2);
    GuestFrame frame(ctx, 80);
    // The file and line are formatted into the detail text, while the expression itself serves as
    // the message.
    call(rdram, ctx, format_to_buffer, frame.addr(), assert_detail_format, file, line);
    call(rdram, ctx, fatal_error_report, expression, frame.addr());
}

}  // namespace game
