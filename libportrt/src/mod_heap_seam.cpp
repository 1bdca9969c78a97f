// The mod heap until its allocator is built: the heap is placed and announced,
// but nothing is allocated from it and no export is offered. Replace this
// file with the allocator and its exports.

#include <cstdio>

#include "portrt/mod_heap.hpp"

namespace portrt {

namespace {
uint32_t g_heap_offset = 0;
}

void init_heap(uint8_t*, uint32_t start) {
    g_heap_offset = ((start + 15u) & ~15u) - 0x80000000u;
    std::printf("Initializing portrt heap at offset 0x%08X with size 0x%08X\n", g_heap_offset,
                0x20000000u - g_heap_offset);
}

void register_heap_exports() {}

}  // namespace portrt
