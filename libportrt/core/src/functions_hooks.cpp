/*
 * Keeps hooks by game-function address, plus aliases that make one function's body also run the
 * hooks of another address. Each registration edits a flat list, then rebuilds a bit filter over
 * the addresses whose bodies have hooks to run. The slow path searches the lists themselves and
 * calls what it finds. The lists have no lock, so they must not change while game threads read
 * them.
 */
#include <algorithm>
#include <vector>

#include "portrt/entry_hooks.hpp"

namespace portrt {

namespace {

struct EntryHook {
    uint32_t vram;
    GuestFunction* hook;
};

struct EntryAlias {
    uint32_t alias, owner;
};

// Few hooks exist (the port installs one), so a flat list beats a map.
std::vector<EntryHook>& hooks() {
    static std::vector<EntryHook> h;
    return h;
}

std::vector<EntryAlias>& aliases() {
    static std::vector<EntryAlias> a;
    return a;
}

// The address whose body runs the hooks of `vram`: its owner for an alias.
uint32_t body_address(uint32_t vram) {
    for (const EntryAlias& a : aliases()) {
        if (a.alias == vram) return a.owner;
    }
    return vram;
}

// Rebuilds from nothing because an alias and its owner share a bit, so removing one hook cannot
// simply clear it. Bit 70, for example, is word 1, position 6.
void update_filter() {
    uint64_t filter[detail::entry_hook_filter_bits / 64] = {};
    for (const EntryHook& e : hooks()) {
        const uint32_t bit = detail::entry_hook_filter_bit(body_address(e.vram));
        filter[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    for (uint32_t i = 0; i < detail::entry_hook_filter_bits / 64; ++i) {
        detail::entry_hook_filter[i].store(filter[i], std::memory_order_release);
    }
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
    update_filter();
}

void register_entry_alias(uint32_t alias, uint32_t owner) {
    std::vector<EntryAlias>& a = aliases();
    auto it = std::find_if(a.begin(), a.end(), [alias](const EntryAlias& e) { return e.alias == alias; });
    if (it != a.end()) {
        it->owner = owner;
    } else {
        a.push_back({alias, owner});
    }
    // A hook may already sit at the alias; its filter bit has to move to the owner's address.
    update_filter();
}

GuestFunction* entry_hook_at(uint32_t vram) {
    for (const EntryHook& e : hooks()) {
        if (e.vram == vram) return e.hook;
    }
    return nullptr;
}

namespace detail {

// Runs the owner's hook first, then those of its aliases in the order the aliases were added. An
// address without a hook is passed over.
void run_entry_hook_slow(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    if (GuestFunction* hook = entry_hook_at(vram)) hook(rdram, ctx);
    for (const EntryAlias& a : aliases()) {
        if (a.owner != vram) continue;
        if (GuestFunction* hook = entry_hook_at(a.alias)) hook(rdram, ctx);
    }
}

}  // namespace detail

}  // namespace portrt
