#pragma once
// The guest heap for mods, above the mods' code.

#include <cstdint>

namespace portrt {

// Places the heap at the first 16-byte aligned guest address at or above
// `start`, up to the end of the read-write guest space. Once per boot.
void init_heap(uint8_t* rdram, uint32_t start);

// Registers "portrt_alloc" and "portrt_free" as exports offered to mods.
void register_heap_exports();

}  // namespace portrt
