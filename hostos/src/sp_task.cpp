// Task submission, the SP task queue and the SP Task Thread.

#include "hostos/sp_task.hpp"

#include <blockingconcurrentqueue.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/errors.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "platform/signal_stack.hpp"
#include "portrt/memory.hpp"

namespace hostos {

namespace {

moodycamel::BlockingConcurrentQueue<const OSTask*>& sp_task_queue() {
    static moodycamel::BlockingConcurrentQueue<const OSTask*> queue(192);
    return queue;
}

// One-shot messages posted at a phase of a task's display list.
struct TaskMessage {
    uint32_t queue;
    uint32_t message;
    // Key that ties the message to a task: compared with the data field of the task being run.
    uint32_t task_data;
    uint32_t phase;
};

std::mutex g_task_messages_mutex;
std::vector<TaskMessage> g_task_messages;

}  // namespace

// Splits tasks by type. Graphics tasks are copied into an action for the Gfx Thread, so later
// changes to the guest's task record do not reach it; other types go to the SP Task Thread as a
// pointer into guest memory, which must stay intact until the task has run.
void submit_rsp_task(uint8_t* rdram, uint32_t task_address) {
    const auto* task = reinterpret_cast<const OSTask*>(portrt::guest_ptr(rdram, task_address));
    if (task->type == task_type_graphics) {
        SpTaskAction action;
        std::memcpy(&action.task, task, sizeof(OSTask));
        enqueue_gfx_action(action);
    } else {
        enqueue_sp_task(task);
    }
}

void enqueue_sp_task(const OSTask* task) { sp_task_queue().enqueue(task); }

void rsp_init() {
    if (auto init = rsp_callbacks().init) init();
}

bool rsp_run_task(uint8_t* rdram, const OSTask* task) {
    // A missing callback counts as a failed task, which makes task_thread_func end the process.
    auto run = rsp_callbacks().run_task;
    return run != nullptr && run(rdram, task);
}

void post_task_messages(uint32_t task_data, uint32_t phase) {
    std::lock_guard lock(g_task_messages_mutex);
    for (auto it = g_task_messages.begin(); it != g_task_messages.end();) {
        if (it->task_data == task_data && it->phase == phase) {
            enqueue_external_message(it->queue, it->message, false, MessageSource::sp_task);
            // erase returns the element after the removed one, so advancing here as well would
            // skip a message.
            it = g_task_messages.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs queued tasks one at a time and posts the SP event after each success. Ready is signalled
// before the first wait for a task, since init_events blocks on it.
void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready) {
    platform::give_thread_signal_stack();
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(1);
    ready->signal();
    for (;;) {
        const OSTask* task = nullptr;
        sp_task_queue().wait_dequeue(task);
        // Null is the stop request sent by join_event_threads.
        if (task == nullptr) return;
        if (rsp_run_task(rdram, task)) {
            send_sp_complete();
        } else {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            quick_exit("hostos/src/events", 293, "task_thread_func", 1);
        }
    }
}

__attribute__((noinline)) void sp_task_start_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    asm volatile(".skip 16, 0x90");  // room for a mod's jump
    submit_rsp_task(rdram, static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]));
}

}  // namespace hostos
