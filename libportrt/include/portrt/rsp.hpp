#pragma once
// Signal-processor microcode as the runtime runs it.

#include <cstddef>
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

// The RSP's data memory, in the word order of guest memory (byte a lives at
// dmem[a ^ 3]). The task runner fills it before each task; translated
// microcode reads and writes it. Only the SP Task Thread touches it.
inline constexpr std::size_t dmem_size = 0x1000;
extern uint8_t dmem[dmem_size];

// Where the runner puts a task's parts in DMEM.
inline constexpr uint32_t dmem_task_offset = 0xFC0;
inline constexpr uint32_t dmem_data_image_size = 0xF80;

// The vector unit's reciprocal and inverse-square-root tables.
inline constexpr std::size_t rsp_table_size = 512;
extern uint16_t rsp_reciprocal_table[rsp_table_size];
extern uint16_t rsp_inverse_sqrt_table[rsp_table_size];

// The console-OS layer's RSP callbacks. rsp_init fills the two tables.
void rsp_init();

// Runs one task through the microcode the provider chooses: the task goes to
// the top of DMEM, the microcode's data image to its start. True when the
// microcode ran to its end; otherwise a line on stderr says why.
bool run_rsp_task(uint8_t* rdram, const hostos::OSTask* task);

}  // namespace portrt
