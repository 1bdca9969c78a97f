#pragma once
// The cartridge transfer thread and its blocking requests (ROM read, SRAM
// read and write), the SRAM bus handle, and the 3D resource directory.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// A transfer request, built on the requester's stack. Kind 0 (ROM read) has
// {ROM offset, RAM destination, count}; kinds 1 and 2 (SRAM read, write) have
// {RAM address, SRAM cartridge address, count}, and the count word receives
// the transfer-start result.
struct PiDmaRequest : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint32_t, first, 0x00)
    GUEST_FIELD(uint32_t, second, 0x04)
    GUEST_FIELD(uint32_t, count, 0x08)
    GUEST_FIELD(uint8_t, kind, 0x0C)
    GUEST_FIELD(uint32_t, reply_queue, 0x10)
};

namespace pi_kind {
inline constexpr uint8_t rom_read = 0, sram_read = 1, sram_write = 2;
}

// The console's bus handle of the SRAM domain.
struct SramBusHandle : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 116;
    static constexpr uint32_t transfer_area_size = 96;
    GUEST_FIELD(uint32_t, next, 0x00)
    GUEST_FIELD(uint8_t, device_type, 0x04)
    GUEST_FIELD(uint8_t, latency, 0x05)
    GUEST_FIELD(uint8_t, page_size, 0x06)
    GUEST_FIELD(uint8_t, release_duration, 0x07)
    GUEST_FIELD(uint8_t, pulse_width, 0x08)
    GUEST_FIELD(uint8_t, domain, 0x09)
    GUEST_FIELD(uint32_t, base, 0x0C)
    GUEST_FIELD(uint32_t, speed, 0x10)
    static constexpr uint32_t transfer_area_offset = 0x14;
};

namespace pi_dma {
inline constexpr uint32_t request_queue = 0x8012CA10;
inline constexpr uint32_t request_slots = 0x8012CA28;
inline constexpr int32_t request_capacity = 8;
inline constexpr uint32_t completion_queue = 0x8012CA48;
inline constexpr uint32_t completion_slot = 0x8012CA60;
inline constexpr uint32_t thread_record = 0x8012A860;
inline constexpr uint32_t stack_top = 0x8012AE10;
inline constexpr uint32_t thread_entry = 0x800ABE00;
inline constexpr uint32_t sram_handle = 0x8012CA68;
inline constexpr uint32_t sram_handle_word = 0x8012CADC;  // u32: the handle the thread uses
inline constexpr uint32_t sram_base = 0xA8000000;
inline constexpr uint32_t sram_cart = 0x08000000;  // SRAM offset 0 as a cartridge address
}  // namespace pi_dma

// Directions of the runtime's cartridge DMA replacements
// (portrt::pi_start_dma_portrt, portrt::pi_handle_start_dma_portrt).
namespace pi_os {
inline constexpr uint32_t read = 0, write = 1;
}  // namespace pi_os

// The 3D resource directory in the ROM: {u32 count, u32 unused} and count
// entries of 16 bytes.
struct ResourceEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    GUEST_FIELD(int16_t, kind, 0x0)
    GUEST_FIELD(int16_t, storage, 0x2)  // 0 as is, 1 LZO1X-packed
    GUEST_FIELD(uint32_t, stored_length, 0x4)
    GUEST_FIELD(uint32_t, unpacked_length, 0x8)
    GUEST_FIELD(uint32_t, data_offset, 0xC)  // from the data base
};

namespace resources {
inline constexpr uint32_t directory_rom = 0x80129600;  // u32 directory ROM offset
inline constexpr uint32_t data_base_rom = 0x80129604;  // u32 data base ROM offset
inline constexpr uint32_t count = 0x80129608;          // u32 entry count
inline constexpr uint32_t table = 0x800D7B00;          // u32 the resource table, 8 bytes per entry
inline constexpr uint32_t busy = 0x800D7B04;           // u32 the loader busy word
inline constexpr uint32_t header_size = 8;
inline constexpr uint32_t table_entry_size = 8;
// The game's directory, as the boot passes it.
inline constexpr uint32_t game_directory = 0xA8190;
inline constexpr uint32_t game_data_base = 0xADAE0;
// The background loader, never started.
inline constexpr uint32_t loader_thread_record = 0x80129610;
inline constexpr uint32_t loader_stack_top = 0x801297C0;
inline constexpr uint32_t loader_queue = 0x80129848;
inline constexpr uint32_t loader_slots = 0x80129860;
inline constexpr int32_t loader_capacity = 1024;
inline constexpr int32_t loader_thread_id = 17;
inline constexpr int32_t loader_priority = 11;
inline constexpr uint32_t loader_entry = 0x800A9D78;
}  // namespace resources

portrt::GuestFunction pi_dma_start;          // a0 thread id, a1 priority
portrt::GuestFunction pi_dma_thread;         // thread body
portrt::GuestFunction pi_sram_handle_setup;
portrt::GuestFunction dma_rom_read_wait;     // a0 ROM offset, a1 RAM destination, a2 count
portrt::GuestFunction dma_sram_read_wait;    // a0 RAM destination, a1 SRAM cartridge address, a2 count -> v0
portrt::GuestFunction dma_sram_write_wait;   // a0 RAM source, a1 SRAM cartridge address, a2 count -> v0

portrt::GuestFunction resource_busy_set;
portrt::GuestFunction resource_busy_clear;
portrt::GuestFunction resource_count;          // -> v0
portrt::GuestFunction resource_table_init;     // a0 directory ROM offset, a1 data base ROM offset
portrt::GuestFunction resource_kind_of;        // a0 number -> v0 kind or -1
portrt::GuestFunction resource_entry_read;     // a0 16-byte destination, a1 number -> v0 kind or -1
portrt::GuestFunction resource_read_chunk;     // a0 ROM, a1 stored length, a2 destination, a3 unpacked length, +0x10 mode
portrt::GuestFunction resource_loader_start;
portrt::GuestFunction resource_loader_thread;  // thread body

}  // namespace game
