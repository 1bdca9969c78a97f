#pragma once
// The VI Thread's access to both state records. The caller holds
// hostos::event_vi_mutex().

#include "hostos/vi.hpp"

namespace hostos {

ViState& vi_pending_state_locked();
ViState& vi_current_state_locked();
// The pending record becomes current; the new pending record starts as a copy of it.
void vi_swap_states_locked();

}  // namespace hostos
