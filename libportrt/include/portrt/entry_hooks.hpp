#pragma once
// Host functions that run at the entry of a game function, before any of its
// own work, with the same memory and registers. The port hooks game functions
// this way without the game linking against the port.
//
// Every game function written with the game kit checks for a hook on entry;
// with no hook registered anywhere that check is one load and a branch.

#include <atomic>
#include <cstdint>

#include "portrt/context.hpp"

namespace portrt {

// Installs `hook` at the entry of the game function at `vram`, replacing any
// hook already there; a null hook removes it. Register hooks before the game
// runs (start-up, mod loading): game threads read the table without a lock.
void register_entry_hook(uint32_t vram, GuestFunction* hook);

// The hook at `vram`, or null.
GuestFunction* entry_hook_at(uint32_t vram);

namespace detail {
inline std::atomic<uint32_t> entry_hook_count{0};
void run_entry_hook_slow(uint32_t vram, uint8_t* rdram, RegisterContext* ctx);
}  // namespace detail

// Called first thing by every game function.
inline void run_entry_hooks(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    if (detail::entry_hook_count.load(std::memory_order_relaxed) != 0) [[unlikely]] {
        detail::run_entry_hook_slow(vram, rdram, ctx);
    }
}

}  // namespace portrt
