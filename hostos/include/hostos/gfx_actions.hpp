#pragma once
// The work the Gfx Thread does, as actions on one blocking queue. Producers:
// game threads (graphics tasks), the VI Thread (screen updates, dummy
// workloads) and the port's threads (configuration changes); the Gfx Thread is
// the only consumer.

#include <array>
#include <chrono>
#include <cstdint>
#include <variant>

#include "hostos/os_task.hpp"
#include "hostos/renderer.hpp"

namespace hostos {

// A copy of a graphics task, so the game may reuse its record as soon as the
// SP-done message arrives.
struct SpTaskAction {
    OSTask task;
};

// The VI register values of one retrace.
struct ScreenUpdateAction {
    std::array<uint32_t, kViRegisterCount> registers;
};

// The global graphics configuration changed.
struct UpdateConfigAction {};

// Show a framebuffer while no game runs.
struct DummyWorkloadAction {
    uint32_t framebuffer;
};

using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

void enqueue_gfx_action(GfxAction action);
void enqueue_update_config_action();

// Takes the next action, waiting at most `timeout`; false when none came.
bool wait_gfx_action(GfxAction& out, std::chrono::microseconds timeout);

// Drops every queued action (tests and restarts).
void clear_gfx_actions();

}  // namespace hostos
