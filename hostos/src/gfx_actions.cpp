/*
 * Passes actions to the Gfx Thread through one queue, built on first use: enqueue_gfx_action moves
 * them in and wait_gfx_action hands them out within a time limit.
 */
#include "hostos/gfx_actions.hpp"

#include "hostos/idle_queue.hpp"

#include <utility>

namespace hostos {

namespace {

IdleWaitQueue<GfxAction>& gfx_queue() {
    static IdleWaitQueue<GfxAction> queue(192);
    return queue;
}

}  // namespace

void enqueue_gfx_action(GfxAction action) { gfx_queue().enqueue(std::move(action)); }

void enqueue_update_config_action() { enqueue_gfx_action(UpdateConfigAction{}); }

bool wait_gfx_action(GfxAction& out, std::chrono::microseconds timeout) {
    return gfx_queue().wait_dequeue_timed(out, timeout);
}

void clear_gfx_actions() {
    GfxAction discard;
    // Takes actions until try_dequeue fails and drops them without running them.
    while (gfx_queue().try_dequeue(discard)) {
    }
}

}  // namespace hostos
