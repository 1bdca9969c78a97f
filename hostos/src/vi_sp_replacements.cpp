// The guest addresses of the VI and SP-task replacements.

#include "hostos/sp_task.hpp"
#include "hostos/vi.hpp"
#include "portrt/functions.hpp"

namespace hostos {

namespace {
// Each row pairs a guest address with the host function that answers for it; the name is not used
// for registration.
constexpr GuestReplacement g_replacements[] = {
    {0x800B692C, sp_task_start_portrt, "sp_task_start_portrt"},
    {0x800B65E0, set_vi_event_portrt, "set_vi_event_portrt"},
    {0x800B6330, vi_set_special_features_portrt, "vi_set_special_features_portrt"},
    {0x800B7830, vi_get_current_framebuffer_portrt, "vi_get_current_framebuffer_portrt"},
    {0x800B7870, vi_get_next_framebuffer_portrt, "vi_get_next_framebuffer_portrt"},
    {0x800B64F0, vi_swap_buffer_portrt, "vi_swap_buffer_portrt"},
    {0x800B6A20, vi_set_mode_portrt, "vi_set_mode_portrt"},
};
}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const GuestReplacement> vi_sp_replacements() { return g_replacements; }

void register_vi_sp_replacements() {
    // Inserts or replaces the map entry, so later get_function lookups of the address find the
    // host function.
    for (const GuestReplacement& r : g_replacements) portrt::set_function_at_vram(r.address, r.function);
}

}  // namespace hostos
