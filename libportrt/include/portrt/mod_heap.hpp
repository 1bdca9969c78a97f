#pragma once
// The guest heap for mods: memory that game code can address, above the mods'
// code and up to the end of the read-write guest space. All bookkeeping lives
// inside the heap itself and refers to blocks by 32-bit offsets from its start
// H, so the heap is position-independent. Requests are rounded up to a power of
// two and free blocks are kept in 32 power-of-two size classes with a bitmap of
// non-empty classes: allocation and release take constant time.

#include <cstdint>

#include "portrt/context.hpp"

namespace portrt {

// Control area at H (offsets from H; offset 0 in a link means "none").
namespace mod_heap_layout {
inline constexpr uint32_t bin_count = 32;
inline constexpr uint32_t bins = 0;                // 32 x u32: first free block of each size class
inline constexpr uint32_t nonempty = 128;          // u32: bit i set when bin i is not empty
inline constexpr uint32_t capacity = 132;          // u32: size of the managed area
inline constexpr uint32_t allocated = 136;         // u32: sum of the sizes of the blocks in use
inline constexpr uint32_t peak_allocated = 140;    // u32: highest value of allocated
inline constexpr uint32_t largest_request = 144;   // u32: largest size ever requested
inline constexpr uint32_t failed_requests = 152;   // u64: non-zero requests that returned nothing
inline constexpr uint32_t control_size = 160;      // the first block starts here

// Block header, at every block's offset; blocks tile the managed area.
inline constexpr uint32_t block_next = 0;       // u32: next block in address order
inline constexpr uint32_t block_prev = 4;       // u32: previous block in address order
inline constexpr uint32_t block_size = 8;       // u32: size including the header, a multiple of 32
inline constexpr uint32_t block_in_use = 12;    // u8: 1 in use, 0 free
inline constexpr uint32_t block_free_next = 16; // u32, while free: next free block of the same bin
inline constexpr uint32_t block_free_prev = 20; // u32, while free: previous free block of the same bin
inline constexpr uint32_t header_size = 16;     // the caller's memory starts here
inline constexpr uint32_t granule = 32;         // smallest block
}  // namespace mod_heap_layout

// Where the heap ends: RDRAM offset 0x20000000 (guest 0xA0000000).
inline constexpr uint32_t mod_heap_end_offset = 0x20000000;

// A heap of `size` bytes at H. Null when H is null, not 16-byte aligned, or the
// size is below 192.
void* rdram_heap_init(void* heap, uint32_t size);
// Null for a request of 0 bytes and for a request no free block can hold.
void* rdram_heap_alloc(void* heap, uint32_t size);
// `p` comes from rdram_heap_alloc of the same heap, or is null (ignored).
void rdram_heap_free(void* heap, void* p);

// Places the runtime's one heap at the first 16-byte aligned guest address at
// or above `start` and initialises it.
void init_heap(uint8_t* rdram, uint32_t start);
// The runtime's heap, or null before init_heap.
void* mod_heap(uint8_t* rdram);
void* heap_alloc(uint8_t* rdram, uint32_t size);
void heap_free(uint8_t* rdram, void* p);

// Exports offered to mods. portrt_alloc: a0 = size -> v0 = guest address of
// the block (sign-extended), or 0 when nothing could be allocated.
// portrt_free: a0 = address from portrt_alloc; 0 does nothing.
void portrt_alloc(uint8_t* rdram, RegisterContext* ctx);
void portrt_free(uint8_t* rdram, RegisterContext* ctx);

// Registers "portrt_alloc" and "portrt_free" as base exports.
void register_heap_exports();

}  // namespace portrt
