#pragma once
// Signal-processor microcode as the runtime runs it.

#include <cstdint>

namespace hostos {
struct OSTask;
}

namespace portrt {

// A microcode host function: (guest memory, guest address of the task's
// microcode text) -> exit reason. 1 means the task ran to its end; any other
// value is a failure.
using RspMicrocodeFunction = int32_t (*)(uint8_t* rdram, uint32_t ucode_addr);
using RspMicrocode = RspMicrocodeFunction;

inline constexpr int32_t rsp_exit_completed = 1;

// The port's choice of microcode for a task, or null when it has none.
using RspMicrocodeProvider = RspMicrocodeFunction (*)(const hostos::OSTask* task);

// Stores the port's provider for run_rsp_task.
void set_rsp_microcode_provider(RspMicrocodeProvider provider);
RspMicrocodeProvider get_rsp_microcode_provider();

// The console-OS layer's RSP callbacks: fill the microcode tables once, and
// run one task through its microcode (true when it ran to its end).
void rsp_init();
bool run_rsp_task(uint8_t* rdram, const hostos::OSTask* task);

}  // namespace portrt
