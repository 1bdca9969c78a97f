// Feeds arbitrary audio command lists to the high-level interpreter: the first
// four bytes are the task's data pointer, the rest the list. No list may
// reach outside RDRAM, the work area or the state record, or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "skf/hle_audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the console's RDRAM, so any access past it is a fault the
    // sanitizer reports.
    static std::vector<uint8_t> rdram(portrt::rdram_size);
    if (size < 4) return 0;
    const uint32_t pointer = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
    const uint32_t list_size = static_cast<uint32_t>(size - 4);
    const uint32_t start = pointer & 0xFFFFFF;
    for (uint32_t k = 0; k < list_size; ++k) {
        if (start + k < portrt::rdram_size) rdram[(start + k) ^ 3] = data[4 + k];
    }
    std::memcpy(portrt::dmem + skf::alist_dmem_data_ptr, &pointer, 4);
    std::memcpy(portrt::dmem + skf::alist_dmem_data_size, &list_size, 4);
    skf::hle_audio_microcode(rdram.data(), 0);
    return 0;
}
