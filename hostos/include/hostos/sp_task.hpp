#pragma once
// Signal-processor tasks: graphics tasks go to the Gfx Thread as actions,
// every other task (audio) to the SP Task Thread, which runs it through the
// RSP callbacks and tells the game when it is done.

#include <cstdint>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

#include "hostos/os_task.hpp"
#include "portrt/context.hpp"

namespace hostos {

// Type 1: a copy of the 64-byte task goes to the Gfx Thread. Any other type:
// the task's host pointer goes to the SP Task Thread. Game threads.
void submit_rsp_task(uint8_t* rdram, uint32_t task_address);

// Hands a task to the SP Task Thread; null ends the thread.
void enqueue_sp_task(const OSTask* task);

// The RSP callbacks of the port's start configuration.
void rsp_init();
bool rsp_run_task(uint8_t* rdram, const OSTask* task);

// Posts the one-shot task messages registered for a task's data address and
// phase (0 before its display list, 1 and 2 after).
void post_task_messages(uint32_t task_data, uint32_t phase);

// Body of the "SP Task Thread": signals `ready`, then runs tasks until a null
// one arrives. A task that fails ends the process.
void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready);

// Console-library replacement: a0 = the task record.
void sp_task_start_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);  // 0x800B692C

}  // namespace hostos
