#pragma once
// Host functions that run at the entry of a game function, before any of its
// own work, with the same memory and registers. The port hooks game functions
// this way without the game linking against the port.
//
// Every game function written with the game kit checks for a hook on entry:
// one bit of a small filter indexed by its address, so the check is a load and
// a branch whether or not hooks exist at other addresses.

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

// Enters `alias` as a second address of the game function at `owner` (one body
// the table holds under both). Calls reach that body by either address, so a
// hook registered at the alias runs at the body's entry too, after the owner's.
void register_entry_alias(uint32_t alias, uint32_t owner);

namespace detail {
// Bit (vram / 4) mod 4096 is set when a hook may sit at vram.
inline constexpr uint32_t entry_hook_filter_bits = 4096;
inline constinit std::atomic<uint64_t> entry_hook_filter[entry_hook_filter_bits / 64]{};
constexpr uint32_t entry_hook_filter_bit(uint32_t vram) { return (vram >> 2) & (entry_hook_filter_bits - 1); }
void run_entry_hook_slow(uint32_t vram, uint8_t* rdram, RegisterContext* ctx);
}  // namespace detail

// Called first thing by every game function.
inline void run_entry_hooks(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bit = detail::entry_hook_filter_bit(vram);
    if (detail::entry_hook_filter[bit / 64].load(std::memory_order_relaxed) & (uint64_t{1} << (bit % 64))) [[unlikely]] {
        detail::run_entry_hook_slow(vram, rdram, ctx);
    }
}

}  // namespace portrt
