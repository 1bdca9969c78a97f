#pragma once
// How the Application reaches into the workload and present queues and the
// state for the operations those objects grow as the frame pipeline is
// completed: thread start-up, the inspector slot and its mutex, the RDRAM
// output switch, the screen update and multisampling rebuilds. Each link
// calls the operation when the object has it and does nothing otherwise, so
// the Application builds against every stage of its neighbours.

#include <memory>
#include <mutex>
#include <type_traits>

#include "gbi/vi.hpp"
#include "inspector/inspector.hpp"

namespace Vidra::links {

// The recursive mutex that guards the queue's inspector; a process-wide one
// while the queue has none.
template <typename Queue>
std::recursive_mutex& inspectorMutex(Queue& queue) {
    if constexpr (requires { queue.inspectorMutex.lock(); }) {
        return queue.inspectorMutex;
    } else {
        static std::recursive_mutex standIn;
        return standIn;
    }
}

template <typename Queue>
constexpr bool hasInspectorSlot() {
    return requires(Queue& queue) { queue.inspector.reset(); };
}

template <typename Queue>
Inspector* inspector(Queue& queue) {
    if constexpr (hasInspectorSlot<Queue>()) {
        return queue.inspector.get();
    } else {
        return nullptr;
    }
}

// Destroys the installed inspector and installs the new one (or none).
template <typename Queue>
void installInspector(Queue& queue, std::unique_ptr<Inspector> inspector) {
    if constexpr (hasInspectorSlot<Queue>()) {
        queue.inspector = std::move(inspector);
    }
}

template <typename Queue>
void flipForceRDRAMOutput(Queue& queue) {
    if constexpr (requires { queue.forceRDRAMOutput.load(); }) {
        bool expected = queue.forceRDRAMOutput.load();
        while (!queue.forceRDRAMOutput.compare_exchange_weak(expected, !expected)) {
        }
    }
}

// setup(Context) with the context's fields in declaration order.
template <typename Queue, typename... Fields>
void setupQueue(Queue& queue, Fields... fields) {
    if constexpr (requires { typename Queue::Context; }) {
        queue.setup(typename Queue::Context{fields...});
    }
}

template <typename Queue>
void updateQueueMultisampling(Queue& queue) {
    if constexpr (requires { queue.updateMultisampling(); }) {
        queue.updateMultisampling();
    }
}

template <typename StateType>
void updateScreen(StateType& state, const VI& vi) {
    if constexpr (requires { state.updateScreen(vi, false); }) {
        state.updateScreen(vi, false);
    }
}

template <typename StateType>
void updateStateMultisampling(StateType& state) {
    if constexpr (requires { state.updateMultisampling(); }) {
        state.updateMultisampling();
    }
}

}  // namespace Vidra::links
