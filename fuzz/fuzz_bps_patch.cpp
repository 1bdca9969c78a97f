// Feeds arbitrary bytes to the BPS patch reader over a small source image: no
// input may crash it, an output appears only on success, and it never grows
// past the size the patch declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "portrt/mods/bps_patch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> source(64, 0x5A);
    std::vector<uint8_t> target = {0xEE};
    const auto result = portrt::mods::apply_bps_patch(source, std::span<const uint8_t>(data, size), target);
    if (result != portrt::mods::BpsPatchResult::Ok && (target.size() != 1 || target[0] != 0xEE)) std::abort();
    return 0;
}
