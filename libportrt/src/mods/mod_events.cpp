// The mod event table and portrt_trigger_event.

#include <algorithm>
#include <cstdio>

#include "hostos/errors.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_hooks.hpp"

namespace portrt::mods {

namespace {

// Holds one list of native callbacks per event and runs them when guest code triggers that event.
// The table is sized first with reset_events, callbacks are then registered by event index, and
// sort_event_callbacks puts each list in mod order. All of these share the function-local static
// table.
std::vector<std::vector<EventCallback>>& event_table() {
    static std::vector<std::vector<EventCallback>> table;
    return table;
}

}  // namespace

void reset_events(std::size_t count) { event_table().resize(count); }

// The event must already have a slot: at() throws std::out_of_range for an index past the size set
// by reset_events.
void register_event_callback(std::size_t event_index, std::size_t mod_index, GenericFunction func) {
    event_table().at(event_index).push_back(EventCallback{mod_index, func});
}

void sort_event_callbacks(const ModContext& context) {
    for (auto& callbacks : event_table()) {
        std::sort(callbacks.begin(), callbacks.end(), [&](const EventCallback& a, const EventCallback& b) {
            return context.get_mod_order_index(a.mod_index) < context.get_mod_order_index(b.mod_index);
        });
    }
}

void clear_events() {
    for (auto& callbacks : event_table()) callbacks.clear();
    event_table().clear();
}

std::size_t num_events() { return event_table().size(); }

}  // namespace portrt::mods

extern "C" void portrt_trigger_event(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t event_index) {
    const auto& table = portrt::mods::event_table();
    if (event_index >= table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index, table.size());
        std::fflush(stdout);
        hostos::message_box("Encountered an error with loaded mods: event index out of bounds");
        hostos::quick_exit("mod_events", 30, "portrt_trigger_event", 1);
    }
    // Local, not on the hook save stack: getters inside a callback keep
    // reading the hook being served.
    const portrt::RegisterContext saved = *ctx;
    for (const auto& callback : table[event_index]) {
        // std::get throws if the callback holds anything but a GuestFunction pointer. The
        // registers are put back after each call, so callbacks start from the same state and the
        // triggering code finds its own registers unchanged.
        std::get<portrt::GuestFunction*>(callback.func)(rdram, ctx);
        *ctx = saved;
    }
}
