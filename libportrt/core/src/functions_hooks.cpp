#include <algorithm>
#include <vector>

#include "portrt/entry_hooks.hpp"

namespace portrt {

namespace {

struct EntryHook {
    uint32_t vram;
    GuestFunction* hook;
};

// Few hooks exist (the port installs one), so a flat list beats a map.
std::vector<EntryHook>& hooks() {
    static std::vector<EntryHook> h;
    return h;
}

}  // namespace

void register_entry_hook(uint32_t vram, GuestFunction* hook) {
    std::vector<EntryHook>& h = hooks();
    auto it = std::find_if(h.begin(), h.end(), [vram](const EntryHook& e) { return e.vram == vram; });
    if (hook == nullptr) {
        if (it != h.end()) h.erase(it);
    } else if (it != h.end()) {
        it->hook = hook;
    } else {
        h.push_back({vram, hook});
    }
    uint64_t filter[detail::entry_hook_filter_bits / 64] = {};
    for (const EntryHook& e : h) {
        const uint32_t bit = detail::entry_hook_filter_bit(e.vram);
        filter[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    for (uint32_t i = 0; i < detail::entry_hook_filter_bits / 64; ++i) {
        detail::entry_hook_filter[i].store(filter[i], std::memory_order_release);
    }
}

GuestFunction* entry_hook_at(uint32_t vram) {
    for (const EntryHook& e : hooks()) {
        if (e.vram == vram) return e.hook;
    }
    return nullptr;
}

namespace detail {

void run_entry_hook_slow(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    if (GuestFunction* hook = entry_hook_at(vram)) hook(rdram, ctx);
}

}  // namespace detail

}  // namespace portrt
