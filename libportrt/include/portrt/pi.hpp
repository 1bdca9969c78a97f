#pragma once
// Cartridge DMA through the parallel interface: reads of the ROM image and
// reads and writes of the SRAM save image. Every transfer completes at once
// and then posts message 0 to its completion queue.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace portrt {

// Cartridge address ranges.
inline constexpr uint32_t cart_sram_base = 0x08000000;  // SRAM offset = address - base
inline constexpr uint32_t cart_rom_base = 0x10000000;   // ROM offset = address - base

// The game's DMA request block.
struct PiMessageBlock : GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, completion_queue, 0x4)
    GUEST_FIELD(uint32_t, dram_address, 0x8)
    GUEST_FIELD(uint32_t, device_address, 0xC)
    GUEST_FIELD(uint32_t, size, 0x10)
};

// The game's cartridge handle.
struct PiHandle : GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, base_address, 0xC)
};

// Direction 0 reads from the cartridge into guest memory, any other value
// writes guest memory to the cartridge.
void do_dma(uint8_t* rdram, uint32_t completion_queue, uint32_t guest_address, uint32_t cart_address, uint32_t size,
            uint32_t direction);

// a0 message block, a1 priority (neither read), a2 direction, a3 cartridge
// address, stack +0x10 RDRAM address, +0x14 size, +0x18 queue -> v0 0.
// Always addresses the ROM range.
void pi_start_dma_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800BB050
// a0 cartridge handle, a1 message block, a2 direction -> v0 0.
void pi_handle_start_dma_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800BB1E0

}  // namespace portrt
