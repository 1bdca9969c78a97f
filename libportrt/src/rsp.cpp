// The RSP task runner, its data memory and the vector unit's divide tables.

#include "portrt/rsp.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hostos/os_task.hpp"

namespace portrt {

uint8_t dmem[dmem_size];
uint16_t rsp_reciprocal_table[rsp_table_size];
uint16_t rsp_inverse_sqrt_table[rsp_table_size];

namespace {

std::atomic<RspMicrocodeProvider> g_provider{nullptr};

// The microcode data image sits at a physical RDRAM offset, 8-byte aligned.
constexpr uint32_t data_image_mask = 0xFFFFF8;

// The smallest b >= 2^17 with a * (b + 1)^2 >= 2^44.
uint32_t inverse_sqrt_b(uint64_t a) {
    constexpr uint64_t limit = uint64_t{1} << 44;
    constexpr uint64_t floor_b = uint64_t{1} << 17;
    auto reaches = [&](uint64_t b) { return a * (b + 1) * (b + 1) >= limit; };
    // Start near the root and settle on the exact boundary.
    const auto estimate = static_cast<uint64_t>(std::sqrt(static_cast<double>(limit) / static_cast<double>(a)));
    uint64_t b = estimate > floor_b + 2 ? estimate - 2 : floor_b;
    while (b > floor_b && reaches(b - 1)) --b;
    while (!reaches(b)) ++b;
    return static_cast<uint32_t>(b);
}

}  // namespace

void set_rsp_microcode_provider(RspMicrocodeProvider provider) { g_provider.store(provider); }

RspMicrocodeProvider get_rsp_microcode_provider() { return g_provider.load(); }

void rsp_init() {
    rsp_reciprocal_table[0] = 0xFFFF;
    for (uint32_t i = 1; i < rsp_table_size; ++i) {
        rsp_reciprocal_table[i] = static_cast<uint16_t>((((uint64_t{1} << 34) / (512 + i)) + 1) >> 8);
    }
    for (uint32_t i = 0; i < rsp_table_size; ++i) {
        const uint64_t a = (i | 0x200) >> (i & 1);
        rsp_inverse_sqrt_table[i] = static_cast<uint16_t>(inverse_sqrt_b(a) >> 1);
    }
}

bool run_rsp_task(uint8_t* rdram, const hostos::OSTask* task) {
    const RspMicrocodeProvider provider = g_provider.load();
    const RspMicrocodeFunction microcode = provider != nullptr ? provider(task) : nullptr;
    if (microcode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }

    // Guest memory and DMEM share one word order: word copies keep every
    // byte where a swizzled byte access finds it.
    std::memcpy(dmem + dmem_task_offset, task, sizeof(hostos::OSTask));
    std::memcpy(dmem, rdram + (task->microcode_data & data_image_mask), dmem_data_image_size);

    const int32_t exit_reason = microcode(rdram, task->microcode);
    if (exit_reason == rsp_exit_completed) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type, exit_reason);
    return false;
}

}  // namespace portrt
