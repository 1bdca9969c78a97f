// The cartridge transfer thread: every ROM and SRAM transfer of the game is a
// request on its queue, answered on the requester's own one-slot queue once
// the bytes have moved.

#include "game/pi_dma.hpp"

#include "game/kit.hpp"
#include "game/si_internals.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/pi.hpp"

namespace game {

using portrt::fill_guest;
namespace {

constexpr int32_t block = 1;

// The transfer block of the handle DMA, in the thread's frame: a
// portrt::PiMessageBlock with its priority byte.
namespace transfer_block {
// Matches the 24 bytes that pi_dma_thread reserves behind the first 0x20 of its frame.
inline constexpr uint32_t size = 24;
inline constexpr uint32_t priority = 0x02;
}  // namespace transfer_block

// The requester's frame: the request, its reply queue and the queue's slot.
namespace request_frame {
inline constexpr uint32_t size = 0x48;
// The queue record fills 0x18 to 0x30, and its single message slot follows directly.
inline constexpr uint32_t request = 0x00, queue = 0x18, slot = 0x30;
}  // namespace request_frame

// Posts one request and sleeps until the thread has answered it; returns the
// request's count word, which SRAM transfers overwrite with their result.
uint32_t transfer_and_wait(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t kind) {
    const uint32_t first = arg_u32(ctx, 0), second = arg_u32(ctx, 1), count = arg_u32(ctx, 2);
    // The request, the reply queue and its slot all live in the caller's stack frame. That works
    // only because the caller sleeps until the reply; returning earlier would leave the thread
    // using memory that is no longer reserved.
    GuestFrame frame(ctx, request_frame::size);
    const uint32_t queue = frame.addr(request_frame::queue);
    call(rdram, ctx, hostos::create_message_queue_portrt, queue, frame.addr(request_frame::slot), 1);
    const PiDmaRequest request{rdram, frame.addr(request_frame::request)};
    request.set_first(first);
    request.set_second(second);
    request.set_count(count);
    request.set_kind(kind);
    request.set_reply_queue(queue);
    // Only the request's address is queued, so its fields must all be set before this.
    call(rdram, ctx, hostos::send_message_portrt, pi_dma::request_queue, request.addr(), block);
    // The reply is stored over the request's first word, which is no longer needed by then. The
    // count is read only after this, once the thread has finished changing it.
    call(rdram, ctx, hostos::receive_message_portrt, queue, request.addr(), block);
    return request.count();
}

}  // namespace

// Both queues must exist before the thread starts, since it begins by waiting on the request
// queue. One completion slot is enough because a single transfer is under way at a time.
SKF_GAME_FUNCTION(pi_dma_start, 0x800AC06C, 0x8C) {
    const int32_t id = arg_s32(ctx, 0);
    const int32_t priority = arg_s32(ctx, 1);
    call(rdram, ctx, hostos::create_message_queue_portrt, pi_dma::completion_queue, pi_dma::completion_slot, 1);
    call(rdram, ctx, hostos::create_message_queue_portrt, pi_dma::request_queue, pi_dma::request_slots,
         pi_dma::request_capacity);
    call(rdram, ctx, hostos::create_thread_portrt, pi_dma::thread_record, id, pi_dma::thread_entry, 0u,
         pi_dma::stack_top, priority);
    call(rdram, ctx, hostos::start_thread_portrt, pi_dma::thread_record);
}

// Serves requests strictly one after another: take an address from the queue, start the transfer,
// wait for its completion, answer. A kind that matches none of the branches moves nothing but is
// still answered, so its requester does not sleep forever.
SKF_GAME_FUNCTION(pi_dma_thread, 0x800ABE00, 0x1F0) {
    GuestFrame frame(ctx, 0x20 + transfer_block::size);
    const uint32_t message = frame.addr(0);
    const uint32_t tb = frame.addr(0x20);
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, pi_dma::request_queue, message, block);
        const PiDmaRequest request{rdram, read_u32(rdram, message)};
        const uint8_t kind = request.kind();
        if (kind == pi_kind::rom_read) {
            call(rdram, ctx, portrt::pi_start_dma_portrt, tb, 0u, pi_os::read, request.first(), request.second(),
                    request.count(), pi_dma::completion_queue);
            // Without this wait the requester would be woken while bytes were still moving.
            // Reusing the message word is fine, as the request's address has already been read out
            // of it.
            call(rdram, ctx, hostos::receive_message_portrt, pi_dma::completion_queue, message, block);
        } else if (kind == pi_kind::sram_read || kind == pi_kind::sram_write) {
            const portrt::PiMessageBlock block_record{rdram, tb};
            write_u8(rdram, tb + transfer_block::priority, 0);
            block_record.set_completion_queue(pi_dma::completion_queue);
            block_record.set_dram_address(request.first());
            block_record.set_device_address(request.second());
            block_record.set_size(request.count());
            const uint32_t direction = kind == pi_kind::sram_read ? pi_os::read : pi_os::write;
            // The start call's result replaces the byte count, so the size must already have been
            // copied into the block above. This is the value the SRAM functions hand back.
            request.set_count(
                call(rdram, ctx, portrt::pi_handle_start_dma_portrt, read_u32(rdram, pi_dma::sram_handle_word), tb, direction)
                    .v0);
            call(rdram, ctx, hostos::receive_message_portrt, pi_dma::completion_queue, message, block);
        }
        call(rdram, ctx, hostos::send_message_portrt, request.reply_queue(), request.addr(), block);
    }
}

SKF_GAME_FUNCTION(pi_sram_handle_setup, 0x800AC0F8, 0xB0) {
    const SramBusHandle handle{rdram, pi_dma::sram_handle};
    // The base address doubles as the mark that the handle is set up, so a repeated call skips the
    // filling and linking and only stores the handle word again.
    if (handle.base() != pi_dma::sram_base) {
        handle.set_device_type(3);
        handle.set_latency(5);
        handle.set_page_size(13);
        handle.set_release_duration(2);
        handle.set_pulse_width(12);
        handle.set_domain(1);
        handle.set_base(pi_dma::sram_base);
        handle.set_speed(0);
        fill_guest(rdram, handle.at(SramBusHandle::transfer_area_offset), 0, SramBusHandle::transfer_area_size);
        // The handle is linked only after all its fields are filled in.
        call(rdram, ctx, pi_handle_link, handle.addr());
    }
    // The transfer thread reads this word for every SRAM request, so this setup has to run before
    // the first one.
    write_u32(rdram, pi_dma::sram_handle_word, pi_dma::sram_handle);
}

// Returns nothing: for a ROM read the count word comes back unchanged and carries no result.
SKF_GAME_FUNCTION(dma_rom_read_wait, 0x800ABFF0, 0x7C) { transfer_and_wait(rdram, ctx, pi_kind::rom_read); }

SKF_GAME_FUNCTION(dma_sram_read_wait, 0x800AC1A8, 0x84) {
    set_result(ctx, transfer_and_wait(rdram, ctx, pi_kind::sram_read));
}

SKF_GAME_FUNCTION(dma_sram_write_wait, 0x800AC22C, 0x84) {
    set_result(ctx, transfer_and_wait(rdram, ctx, pi_kind::sram_write));
}

}  // namespace game
