/*
 * Picks the function that runs an RSP task: audio tasks get the recompiled or the high-level
 * version, and other types are logged and get a null function.
 */
#include "skf/rsp_provider.hpp"

#include <cstdio>

#include "skf/settings.hpp"

namespace skf {

std::string audio_microcode_setting() { return settings().audio_microcode; }

portrt::RspMicrocodeFunction audio_microcode_for_task(const hostos::OSTask* task) {
    if (task->type == hostos::task_type_audio) return aspMain;
    std::fprintf(stderr, "Unknown RSP task type: %u\n", task->type);
    return nullptr;
}

bool log_audio_microcode() {
    bool high_level = audio_microcode_setting() == "hle";
    std::printf("[audio] sound processor: %s\n", high_level ? "high-level (HLE)" : "recompiled microcode");
    return high_level;
}

portrt::RspMicrocodeFunction rsp_microcode_for_task(const hostos::OSTask* task) {
    // The setting is read once, at the first task, so later changes have no effect; "auto" counts
    // as recompiled.
    static const bool high_level = log_audio_microcode();
    if (high_level && task->type == hostos::task_type_audio) return hle_audio_microcode;
    return audio_microcode_for_task(task);
}

}  // namespace skf
