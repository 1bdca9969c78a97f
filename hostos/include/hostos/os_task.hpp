#pragma once
// The console's signal-processor task record, as the game submits it: 64 bytes
// in guest memory, 16 words. A host pointer to it points into guest memory,
// where words are in host order.

#include <cstddef>
#include <cstdint>

namespace hostos {

struct OSTask {
    uint32_t type;  // 1 graphics, 2 audio, other values other tasks
    uint32_t flags;
    uint32_t boot;
    uint32_t boot_size;
    uint32_t microcode;  // microcode text address
    uint32_t microcode_size;
    uint32_t microcode_data;  // microcode data address
    uint32_t microcode_data_size;
    uint32_t stack;
    uint32_t stack_size;
    uint32_t output;
    uint32_t output_size;
    uint32_t data;  // display list or audio command list
    uint32_t data_size;
    uint32_t yield_buffer;
    uint32_t yield_buffer_size;
};

inline constexpr uint32_t task_type_graphics = 1;
inline constexpr uint32_t task_type_audio = 2;

inline constexpr std::size_t task_type_offset = 0x00;
inline constexpr std::size_t task_microcode_offset = 0x10;
inline constexpr std::size_t task_microcode_data_offset = 0x18;
inline constexpr std::size_t task_data_offset = 0x30;
inline constexpr std::size_t task_data_size_offset = 0x34;

static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, type) == task_type_offset);
static_assert(offsetof(OSTask, microcode) == task_microcode_offset);
static_assert(offsetof(OSTask, microcode_data) == task_microcode_data_offset);
static_assert(offsetof(OSTask, data) == task_data_offset);
static_assert(offsetof(OSTask, data_size) == task_data_size_offset);

}  // namespace hostos
