#pragma once
// Hook slots and mod events: the process-wide tables that generated mod code
// reaches at hook points and when it raises an event.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "portrt/context.hpp"

namespace portrt::mods {

class ModContext;

// A mod function as the linker hands it around; a valueless variant is never
// stored.
using GenericFunction = std::variant<GuestFunction*>;

struct HookEntry {
    std::size_t mod_index = 0;
    GenericFunction func;
};

struct HookSlot {
    std::vector<HookEntry> hooks;
    bool at_return = false;
};

// Runs every hook of a slot on a copy of the caller's registers, restoring
// them after each hook. Ends the process for a slot that does not exist.
void run_hook(uint8_t* rdram, RegisterContext* ctx, uint64_t slot);

void reset_hook_slots(std::size_t count);
void set_hook_slot_at_return(std::size_t slot, bool at_return);
void add_hook(std::size_t slot, std::size_t mod_index, GenericFunction func);
// Entry hooks run in mod order, at-return hooks in reverse mod order.
void sort_hooks(const ModContext& context);
void clear_hook_slots();
std::size_t num_hook_slots();

struct EventCallback {
    std::size_t mod_index = 0;
    GenericFunction func;
};

void reset_events(std::size_t count);
void register_event_callback(std::size_t event_index, std::size_t mod_index, GenericFunction func);
void sort_event_callbacks(const ModContext& context);
void clear_events();
std::size_t num_events();

}  // namespace portrt::mods

// Raises one mod event; generated code and native mods call it by address.
extern "C" void portrt_trigger_event(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t event_index);
