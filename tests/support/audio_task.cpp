// Audio tasks in guest memory, run through the runtime's task runner.

#include "support/audio_task.hpp"

#include <mutex>
#include <thread>


#include "hostos/callbacks.hpp"
#include "hostos/os_task.hpp"
#include "hostos/sp_task.hpp"
#include "portrt/memory.hpp"

namespace test_support {

namespace {

// Carries the microcode to provide(), which receives only the task. It has to be set before a task
// runs with that provider.
portrt::RspMicrocodeFunction g_microcode = nullptr;

portrt::RspMicrocodeFunction provide(const hostos::OSTask*) { return g_microcode; }

// Guards g_recorded, so tasks can be recorded on one thread and read or cleared on another.
std::mutex g_recorded_mutex;
std::vector<RecordedTask> g_recorded;
// While this is null, tasks are recorded without their list words.
uint8_t* g_recorded_rdram = nullptr;

// Reports completion without touching its arguments, so a recorded task ends with no audio work
// done.
int32_t complete_at_once(uint8_t*, uint32_t) {
    return portrt::rsp_exit_completed;
}

}  // namespace

void write_microcode(uint8_t* rdram, const AudioTaskLayout& at, const std::vector<uint32_t>& text,
                     const std::vector<uint8_t>& data) {
    for (std::size_t k = 0; k < text.size(); ++k) portrt::write_u32(rdram, at.text + 4 * k, text[k]);
    portrt::copy_to_guest(rdram, at.data, data.data(), data.size());
}

// Takes data_size apart from the list, so a test can announce a size that differs from the words
// written.
bool run_audio_list_sized(uint8_t* rdram, portrt::RspMicrocodeFunction microcode, const std::vector<uint32_t>& list,
                          uint32_t data_size, const AudioTaskLayout& at, uint32_t text_size) {
    for (std::size_t k = 0; k < list.size(); ++k) portrt::write_u32(rdram, at.list + 4 * k, list[k]);
    // Clears the whole header first, so fields not set below read as zero and not as leftovers
    // from an earlier run.
    for (uint32_t off = 0; off < sizeof(hostos::OSTask); off += 4) portrt::write_u32(rdram, at.task + off, 0);
    portrt::write_u32(rdram, at.task + hostos::task_type_offset, hostos::task_type_audio);
    portrt::write_u32(rdram, at.task + hostos::task_microcode_offset, at.text);
    portrt::write_u32(rdram, at.task + 0x14, text_size);
    portrt::write_u32(rdram, at.task + hostos::task_microcode_data_offset, at.data);
    portrt::write_u32(rdram, at.task + hostos::task_data_offset, at.list);
    portrt::write_u32(rdram, at.task + hostos::task_data_size_offset, data_size);

    // The provider is swapped only for this one run and put back afterwards, so the caller's own
    // provider stays in place.
    const auto previous = portrt::get_rsp_microcode_provider();
    g_microcode = microcode;
    portrt::set_rsp_microcode_provider(provide);
    const auto* task = reinterpret_cast<const hostos::OSTask*>(portrt::guest_ptr(rdram, at.task));
    const bool ok = portrt::run_rsp_task(rdram, task);
    portrt::set_rsp_microcode_provider(previous);
    return ok;
}

bool run_audio_list(uint8_t* rdram, portrt::RspMicrocodeFunction microcode, const std::vector<uint32_t>& list,
                    const AudioTaskLayout& at, uint32_t text_size) {
    return run_audio_list_sized(rdram, microcode, list, static_cast<uint32_t>(4 * list.size()), at, text_size);
}

// Copies the header and list at the moment the task is offered, since guest memory may be reused
// later.
portrt::RspMicrocodeFunction recording_microcode_provider(const hostos::OSTask* task) {
    RecordedTask r{*task, {}};
    // Lists are read only at addresses from 0x80000000 up; other tasks keep an empty list.
    if (g_recorded_rdram != nullptr && task->data >= 0x80000000u) {
        // Stops after 256 bytes, that is 64 words. A size that isn't a multiple of 4 rounds up: 10
        // bytes give three words.
        for (uint32_t k = 0; k < task->data_size && k < 256; k += 4) {
            r.list.push_back(portrt::read_u32(g_recorded_rdram, task->data + k));
        }
    }
    std::lock_guard lock(g_recorded_mutex);
    g_recorded.push_back(std::move(r));
    return complete_at_once;
}

// Returns a copy made under the lock, so later recordings don't change what the caller holds.
std::vector<RecordedTask> recorded_tasks() {
    std::lock_guard lock(g_recorded_mutex);
    return g_recorded;
}

void clear_recorded_tasks() {
    std::lock_guard lock(g_recorded_mutex);
    g_recorded.clear();
}

void start_task_thread(uint8_t* rdram) {
    // Static because the detached thread is given its address and can outlive this call.
    static moodycamel::LightweightSemaphore ready;
    std::thread(hostos::task_thread_func, rdram, &ready).detach();
    ready.wait();
}

void install_recording_microcode(uint8_t* rdram) {
    // Set before the provider is installed, so the first recorded task can already read its list.
    g_recorded_rdram = rdram;
    portrt::set_rsp_microcode_provider(recording_microcode_provider);
    hostos::set_rsp_callbacks({nullptr, portrt::run_rsp_task});
}

}  // namespace test_support
