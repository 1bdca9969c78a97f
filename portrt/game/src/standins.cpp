// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"

namespace game::standin {

namespace {

using portrt::read_u32;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr int32_t block = 1;

// Blocks the calling thread for good on a queue nothing sends to.
[[noreturn]] void wait_for_ever(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t queue) {
    GuestFrame frame(ctx, 8);
    for (;;) call(rdram, ctx, hostos::receive_message_portrt, queue, frame.addr(), block);
}

// PI DMA manager.
constexpr uint32_t pi_request_queue = 0x8012CA10, pi_request_slots = 0x8012CA28;
constexpr uint32_t pi_completion_queue = 0x8012CA48, pi_completion_slot = 0x8012CA60;
constexpr uint32_t pi_thread_record = 0x8012A860, pi_thread_stack_top = 0x8012AE10;
constexpr uint32_t pi_dma_thread_vram = 0x800ABE00;
constexpr uint32_t pi_request_reply_queue = 0x10;  // PiDmaRequest +0x10

// Serial-interface manager (SiManager offsets).
constexpr uint32_t si_client_queue = 0x1B0, si_client_slots = 0x270;
constexpr uint32_t si_scheduler = 0x25A8, si_magic = 0x252C, si_rings = 0x2610, si_ports = 0x25AC,
                   si_status = 0x25AE, si_stack_top = 0x2360;
constexpr uint32_t si_thread_vram = 0x8003BF90;

// Audio manager.
constexpr uint32_t audio_thread_record = 0x801267C0, audio_thread_stack_top = 0x80128A30;
constexpr uint32_t audio_client_queue = 0x80126970, audio_client_slots = 0x80126988;
constexpr uint32_t audio_thread_vram = 0x800857B8;
constexpr int32_t audio_thread_id = 3, audio_thread_priority = 12;

// Gameplay and front-end records.
constexpr uint32_t pad_records = 0x8011EF30, pad_record_bytes = 184, current_pad_record = 0x8011F210;
constexpr uint32_t pads_in_use = 0x800CFED4;
constexpr uint32_t save_block_pointer = 0x8011FCF0, save_block_bytes = 6400;
constexpr uint32_t resource_directory_rom = 0x80129600, resource_data_rom = 0x80129604;
constexpr uint32_t input_ring_bytes = 24;

}  // namespace

// Replaced by the PI DMA manager: creates its queues and its thread and starts it.
SKF_GAME_STANDIN(pi_dma_start, 0x800AC06C, 0x8C) {
    const int32_t id = arg_s32(ctx, 0), priority = arg_s32(ctx, 1);
    call(rdram, ctx, hostos::create_message_queue_portrt, pi_completion_queue, pi_completion_slot, 1u);
    call(rdram, ctx, hostos::create_message_queue_portrt, pi_request_queue, pi_request_slots, 8u);
    call(rdram, ctx, hostos::create_thread_portrt, pi_thread_record, id, pi_dma_thread_vram, 0u, pi_thread_stack_top,
         priority);
    call(rdram, ctx, hostos::start_thread_portrt, pi_thread_record);
}

// Replaced by the PI DMA manager: answers every request at once, without a transfer.
SKF_GAME_STANDIN(pi_dma_thread, 0x800ABE00, 0x1F0) {
    GuestFrame frame(ctx, 8);
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, pi_request_queue, frame.addr(), block);
        const uint32_t request = read_u32(rdram, frame.addr());
        call(rdram, ctx, hostos::send_message_portrt, read_u32(rdram, request + pi_request_reply_queue), request,
             block);
    }
}

// Replaced by the PI DMA manager: no SRAM handle is set up.
SKF_GAME_STANDIN(pi_sram_handle_setup, 0x800AC0F8, 0xB0) {}

// Replaced by the PI DMA manager's resource directory: keeps the two ROM offsets only.
SKF_GAME_STANDIN(resource_table_init, 0x800A9E44, 0xAC) {
    write_u32(rdram, resource_directory_rom, arg_u32(ctx, 0));
    write_u32(rdram, resource_data_rom, arg_u32(ctx, 1));
}

// Replaced by the save blocks of the front end: allocates a zeroed SaveBlock, loads nothing.
SKF_GAME_STANDIN(save_block_load, 0x8007C0EC, 0x4E0) {
    if (read_u32(rdram, save_block_pointer) != 0) return;
    const uint32_t block_address = call(rdram, ctx, heap_alloc, save_block_bytes).v0;
    write_u32(rdram, save_block_pointer, block_address);
    call(rdram, ctx, mem_zero, block_address, save_block_bytes);
}

// Replaced by gameplay: zeroes the four PadRecords.
SKF_GAME_STANDIN(pads_clear, 0x80053538, 0x68) {
    call(rdram, ctx, mem_zero, pad_records, 4 * pad_record_bytes);
}

// Replaced by gameplay: one controller in use; no tables are built.
SKF_GAME_STANDIN(gameplay_static_init, 0x80053500, 0x38) { write_u16(rdram, pads_in_use, 1); }

// Replaced by gameplay: stores the channel in the current PadRecord.
SKF_GAME_STANDIN(pad_set_id, 0x800535A0, 0x18) {
    write_u16(rdram, read_u32(rdram, current_pad_record), static_cast<uint16_t>(arg_u32(ctx, 0)));
}

// Replaced by the input rings: zeroes the ring record; no buffer.
SKF_GAME_STANDIN(input_ring_create, 0x800A34A8, 0x84) {
    const uint32_t ring = arg_u32(ctx, 0);
    for (uint32_t k = 0; k < input_ring_bytes; ++k) write_u8(rdram, ring + k, 0);
}

// Replaced by the pad polling: reads nothing.
SKF_GAME_STANDIN(pad_poll_frame, 0x8004A5F0, 0x5F8) {}

// Replaced by the serial-interface manager: stores its set-up words and creates the client queue.
SKF_GAME_STANDIN(si_manager_init, 0x8003ADD0, 0x13C) {
    const uint32_t si = arg_u32(ctx, 0);
    write_u32(rdram, si + si_scheduler, arg_u32(ctx, 1));
    write_u16(rdram, si + si_magic, 5);
    write_u32(rdram, si + si_rings, arg_u32(ctx, 2));
    write_u8(rdram, si + si_ports, static_cast<uint8_t>(arg_u32(ctx, 3)));
    write_u16(rdram, si + si_status, 0);
    call(rdram, ctx, hostos::create_message_queue_portrt, si + si_client_queue, si + si_client_slots, 8u);
}

// Replaced by the serial-interface manager: finds no accessory.
SKF_GAME_STANDIN(si_rumble_probe, 0x8003B29C, 0x148) {}

// Replaced by the serial-interface manager: creates and starts its thread.
SKF_GAME_STANDIN(si_manager_start, 0x8003DB60, 0x60) {
    const uint32_t si = arg_u32(ctx, 0);
    call(rdram, ctx, hostos::create_thread_portrt, si, arg_s32(ctx, 1), si_thread_vram, si, si + si_stack_top,
         arg_s32(ctx, 2));
    call(rdram, ctx, hostos::start_thread_portrt, si);
}

// Replaced by the serial-interface manager's thread: waits on its client queue, which no one feeds.
SKF_GAME_STANDIN(func_8003BF90, 0x8003BF90, 0x1BD0) { wait_for_ever(rdram, ctx, arg_u32(ctx, 0) + si_client_queue); }

// Replaced by the game audio: creates and starts the audio manager thread, nothing else.
SKF_GAME_STANDIN(audio_init, 0x80084700, 0x3B0) {
    call(rdram, ctx, hostos::create_message_queue_portrt, audio_client_queue, audio_client_slots, 8u);
    call(rdram, ctx, hostos::create_thread_portrt, audio_thread_record, audio_thread_id, audio_thread_vram, 0u,
         audio_thread_stack_top, audio_thread_priority);
    call(rdram, ctx, hostos::start_thread_portrt, audio_thread_record);
}

// Replaced by the game audio: waits on its client queue, which no one feeds.
SKF_GAME_STANDIN(audio_manager_thread, 0x800857B8, 0x16C) { wait_for_ever(rdram, ctx, audio_client_queue); }

// Replaced by the game audio: no player plays.
SKF_GAME_STANDIN(music_stop, 0x8008780C, 0x70) {}

// Replaced by the game audio: no effect plays.
SKF_GAME_STANDIN(sfx_player_stop_all, 0x80088C14, 0x70) {}

// Replaced by the front end's screen dispatcher: draws nothing.
SKF_GAME_STANDIN(func_8006CF14, 0x8006CF14, 0x17C) {}

}  // namespace game::standin
