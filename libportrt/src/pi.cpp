// Cartridge DMA: ROM reads and SRAM transfers, finished before the completion
// message is posted, so the game sees every transfer complete at once.

#include "portrt/pi.hpp"

#include <cstdio>

#include "hostos/errors.hpp"
#include "hostos/messages.hpp"
#include "portrt/execution.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"

namespace portrt {

namespace {

constexpr const char* sram_type_text = "Attempted to use SRAM saving with other save type";
// Where the save-type checks report themselves.
constexpr const char* pi_source_file = "libportrt/src/pi";
// Fixed numbers passed along with the message; they do not follow the position of the checks in
// this source.
constexpr int sram_read_check_line = 282;
constexpr int sram_write_check_line = 299;

// Clears the top four address bits before the ROM base is put in, whereas physical_mask clears
// only the top three.
constexpr uint32_t pi_start_rom_mask = 0x0FFFFFFF;
constexpr uint32_t physical_mask = 0x1FFFFFFF;

}  // namespace

// A nonzero direction writes to the cartridge, zero reads from it. The region follows from the
// address: ROM from cart_rom_base up, SRAM from cart_sram_base up to there, and anything lower is
// unknown and moves no data.
void do_dma(uint8_t* rdram, uint32_t completion_queue, uint32_t guest_address, uint32_t cart_address, uint32_t size,
            uint32_t direction) {
    if (direction != 0) {
        if (cart_address >= cart_rom_base) {
            std::fprintf(stderr, "ROM DMA write unimplemented\n");
            fatal_exit();
        }
        if (cart_address < cart_sram_base) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", cart_address);
            return;
        }
        if (!sram_allowed()) hostos::fatal_message(sram_type_text, pi_source_file, sram_write_check_line, "do_dma");
        save_write(rdram, guest_address, cart_address - cart_sram_base, size);
    } else {
        if (cart_address >= cart_rom_base) {
            // ROM is tested first because its addresses also lie above the SRAM base. The guest
            // address is widened with its sign here, while the save functions take it as 32 bits.
            do_rom_read(rdram, sign_extend32(guest_address), cart_address, size);
        } else if (cart_address < cart_sram_base) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", cart_address);
            return;
        } else {
            if (!sram_allowed()) hostos::fatal_message(sram_type_text, pi_source_file, sram_read_check_line, "do_dma");
            save_read(rdram, guest_address, cart_address - cart_sram_base, size);
        }
    }
    // Posted after the copy has returned, so a game thread woken by this message finds the data in
    // place.
    hostos::enqueue_external_message(completion_queue, 0, false, hostos::MessageSource::pi_dma);
}

// Arguments 2 and 3 come from registers and 4 to 6 from the guest stack. The ROM base is forced
// into the address, so this entry point cannot reach SRAM.
void pi_start_dma_portrt(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t direction = arg_u32(ctx, 2);
    const uint32_t cart_address = (arg_u32(ctx, 3) & pi_start_rom_mask) | cart_rom_base;
    const uint32_t dram_address = stack_arg_u32(rdram, ctx, 4);
    const uint32_t size = stack_arg_u32(rdram, ctx, 5);
    const uint32_t queue = stack_arg_u32(rdram, ctx, 6);
    do_dma(rdram, queue, dram_address, cart_address, size, direction);
    ctx->gpr[reg::v0] = 0;
}

// Takes the transfer from a message block in guest memory and can reach SRAM as well as ROM,
// depending on the handle's base.
void pi_handle_start_dma_portrt(uint8_t* rdram, RegisterContext* ctx) {
    const PiHandle handle{rdram, arg_u32(ctx, 0)};
    const PiMessageBlock block{rdram, arg_u32(ctx, 1)};
    const uint32_t direction = arg_u32(ctx, 2);
    // The OR accepts a device address with or without the base in it. Device address 0x1000 with
    // base 0xB0000000 gives 0xB0001000, and the mask turns that into 0x10001000.
    const uint32_t cart_address = (block.device_address() | handle.base_address()) & physical_mask;
    do_dma(rdram, block.completion_queue(), block.dram_address(), cart_address, block.size(), direction);
    ctx->gpr[reg::v0] = 0;
}

}  // namespace portrt
