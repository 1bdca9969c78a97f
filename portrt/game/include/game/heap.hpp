#pragma once
// The game heap: one address-ordered, doubly linked list of blocks, each led
// by a 16-byte header; first fit from the low end, 16-byte granules, free
// neighbours merged at once.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct HeapBlockHeader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    GUEST_FIELD(uint32_t, owner, 0x0)  // 0 while free, else the data address (header + 16)
    GUEST_FIELD(uint32_t, size, 0x4)   // data bytes, a multiple of 16
    GUEST_FIELD(uint32_t, next, 0x8)   // next header, 0 for the last block
    GUEST_FIELD(uint32_t, prev, 0xC)   // previous header, 0 for the first block
    uint32_t data() const { return addr() + record_size; }
};

namespace heap_globals {
inline constexpr uint32_t head = 0x800D3190;           // first header
inline constexpr uint32_t request_total = 0x800D3198;  // rounded sizes of all heap_alloc calls
inline constexpr uint32_t start = 0x801201D0;          // start as passed to heap_init
inline constexpr uint32_t end = 0x801201D4;            // start + size rounded up to 16
}  // namespace heap_globals

// Game data: the texts of the exhaustion report and the dump formats.
namespace heap_texts {
inline constexpr uint32_t exhausted_format = 0x800DE040;
inline constexpr uint32_t exhausted_message = 0x800DE050;
inline constexpr uint32_t exhausted_detail = 0x800DE060;
inline constexpr uint32_t dump_heading = 0x800DE070;
inline constexpr uint32_t dump_size = 0x800DE088;
inline constexpr uint32_t dump_owner = 0x800DE098;
inline constexpr uint32_t dump_next = 0x800DE0AC;
inline constexpr uint32_t dump_prev = 0x800DE0C0;
inline constexpr uint32_t dump_blocks = 0x800DE0D4;
inline constexpr uint32_t dump_header_bytes = 0x800DE0E8;
inline constexpr uint32_t dump_data_bytes = 0x800DE0FC;
inline constexpr uint32_t dump_use_ratio = 0x800DE110;
inline constexpr uint32_t dump_total = 0x800DE128;
}  // namespace heap_texts

// The game heap of system start-up: 0x8012F7D0, 2,209,072 bytes.
inline constexpr uint32_t game_heap_start = 0x8012F7D0;
inline constexpr uint32_t game_heap_size = 2209072;

// Guest functions (a0.. arguments, v0 results).
portrt::GuestFunction heap_init;                 // a0 start, a1 size
portrt::GuestFunction heap_alloc;                // a0 size -> v0 data address
portrt::GuestFunction heap_alloc_top;            // a0 size -> v0 data address or 0
portrt::GuestFunction heap_free;                 // a0 data address
portrt::GuestFunction heap_total_size;           // -> v0
portrt::GuestFunction heap_free_total;           // -> v0
portrt::GuestFunction heap_largest_free;         // -> v0
portrt::GuestFunction heap_free_hole_count;      // -> v0
portrt::GuestFunction heap_block_count;          // -> v0
portrt::GuestFunction heap_dump;
portrt::GuestFunction heap_reset_request_total;
portrt::GuestFunction heap_request_total;        // -> v0

}  // namespace game
