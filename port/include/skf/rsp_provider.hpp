#pragma once
// The port's choice of signal-processor microcode for non-graphics tasks.

#include <cstdint>
#include <string>

#include "hostos/os_task.hpp"
#include "portrt/rsp.hpp"

#include "rsp/asp_main.hpp"
#include "skf/hle_audio.hpp"

namespace skf {

// The stored `audio_microcode` setting ("auto", "hle", ...).
std::string audio_microcode_setting();

// The translated audio microcode for audio tasks; null (with a message) for
// any other task type.
portrt::RspMicrocodeFunction audio_microcode_for_task(const hostos::OSTask* task);

// Reports the audio path once; true when the high-level interpreter is used.
bool log_audio_microcode();

// The runtime's microcode provider.
portrt::RspMicrocodeFunction rsp_microcode_for_task(const hostos::OSTask* task);

}  // namespace skf
