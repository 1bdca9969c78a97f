#pragma once
// Audio tasks for tests: a list, the task record and a microcode's text and
// data image in guest memory, run through the runtime's task runner.

#include <cstdint>
#include <vector>

#include "hostos/os_task.hpp"

#include "portrt/rsp.hpp"

namespace test_support {

struct AudioTaskLayout {
    uint32_t task = 0x80100000;
    uint32_t list = 0x80110000;
    uint32_t text = 0x80120000;
    uint32_t data = 0x80122000;
};

// Writes the text (big-endian words) and the data image (big-endian bytes).
void write_microcode(uint8_t* rdram, const AudioTaskLayout& at, const std::vector<uint32_t>& text,
                     const std::vector<uint8_t>& data);

// Writes the list and an audio task naming it, then runs the task through
// portrt::run_rsp_task with `microcode` as the provider's answer. True when
// the runner reports success.
bool run_audio_list(uint8_t* rdram, portrt::RspMicrocodeFunction microcode, const std::vector<uint32_t>& list,
                    const AudioTaskLayout& at = {}, uint32_t text_size = 0);

// The same with a data size of its own (the list's words are still written).
bool run_audio_list_sized(uint8_t* rdram, portrt::RspMicrocodeFunction microcode, const std::vector<uint32_t>& list,
                          uint32_t data_size, const AudioTaskLayout& at = {}, uint32_t text_size = 0);

// A microcode provider that completes every task at once and keeps a copy
// of each task record it is asked about, with its list's first 64 words once
// install_recording_microcode named guest memory.
struct RecordedTask {
    hostos::OSTask task;
    std::vector<uint32_t> list;
};
portrt::RspMicrocodeFunction recording_microcode_provider(const hostos::OSTask* task);
std::vector<RecordedTask> recorded_tasks();
void clear_recorded_tasks();
// Installs the provider and the runtime's task runner without portrt::start.
void install_recording_microcode(uint8_t* rdram);
// Runs the runtime's signal-processor task thread for the rest of the process
// (isolated tests), so audio tasks complete without portrt::start.
void start_task_thread(uint8_t* rdram);

}  // namespace test_support
