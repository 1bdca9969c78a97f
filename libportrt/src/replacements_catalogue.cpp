// The catalogue of console-library replacements: every guest address whose
// section record points at a runtime function instead of translated code.

#include <algorithm>
#include <array>

#include "portrt/eep.hpp"
#include "portrt/pi.hpp"
#include "portrt/replacements.hpp"

namespace portrt {

namespace {

using K = ReplacementKind;

#define PORTRT_REPLACEMENT(address, function) ReplacementEntry{address, function, #function, K::Replacement, 0}
#define PORTRT_SHARED_EMPTY(address) \
    ReplacementEntry{address, shared_empty_function, "shared_empty_function", K::SharedEmpty, 0}
#define PORTRT_EMPTY_GAME_FUNCTION(address, size) \
    ReplacementEntry{address, shared_empty_function, "shared_empty_function", K::TranslatedNoop, size}

constexpr std::array catalogue{
    // Cartridge DMA and EEPROM.
    PORTRT_REPLACEMENT(0x800BB050, pi_start_dma_portrt),
    PORTRT_REPLACEMENT(0x800BB1E0, pi_handle_start_dma_portrt),
    PORTRT_REPLACEMENT(0x800B3460, eeprom_probe_portrt),
    PORTRT_REPLACEMENT(0x800B3FF0, osEepromWrite_portrt),
    PORTRT_REPLACEMENT(0x800B43C0, osEepromRead_portrt),

    // 64-bit arithmetic and conversions.
    PORTRT_REPLACEMENT(0x800B7558, u64_divide_portrt),
    PORTRT_REPLACEMENT(0x800B751C, u64_remainder_portrt),
    PORTRT_REPLACEMENT(0x800B75FC, s64_divide_portrt),
    PORTRT_REPLACEMENT(0x800B7658, s64_multiply_portrt),
    PORTRT_REPLACEMENT(0x800BAF34, u64_to_double_portrt),
    PORTRT_REPLACEMENT(0x800BAF68, u64_to_float_portrt),

    // Addresses, fixed results.
    PORTRT_REPLACEMENT(0x800B87A0, virtual_to_physical_portrt),
    PORTRT_REPLACEMENT(0x800B77B0, return_zero_portrt),
    PORTRT_REPLACEMENT(0x800BF2C0, return_zero_portrt),
    PORTRT_REPLACEMENT(0x800B3620, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B4A60, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B4EE0, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B5090, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B5300, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B5420, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B5660, pak_stub_portrt),
    PORTRT_REPLACEMENT(0x800B6B30, console_init_portrt),

    // Interrupt masks, the video and cartridge managers, cache maintenance.
    PORTRT_SHARED_EMPTY(0x800B6650),
    PORTRT_SHARED_EMPTY(0x800B679C),
    PORTRT_SHARED_EMPTY(0x800B6970),
    PORTRT_SHARED_EMPTY(0x800B6A90),
    PORTRT_SHARED_EMPTY(0x800B6E90),
    PORTRT_SHARED_EMPTY(0x800B7060),
    PORTRT_SHARED_EMPTY(0x800B78B0),
    PORTRT_SHARED_EMPTY(0x800BAFA0),
    PORTRT_SHARED_EMPTY(0x800BB160),
    PORTRT_SHARED_EMPTY(0x800BB540),
    PORTRT_SHARED_EMPTY(0x800BB560),
    PORTRT_SHARED_EMPTY(0x800BF170),
    PORTRT_SHARED_EMPTY(0x800BF370),

    // The game's own empty functions.
    PORTRT_EMPTY_GAME_FUNCTION(0x800480D8, 0x8),
    PORTRT_EMPTY_GAME_FUNCTION(0x8005FC70, 0x8),
    PORTRT_EMPTY_GAME_FUNCTION(0x80068FDC, 0x14),
    PORTRT_EMPTY_GAME_FUNCTION(0x8006ADE4, 0x8),
    PORTRT_EMPTY_GAME_FUNCTION(0x800A32B0, 0x30),
    PORTRT_EMPTY_GAME_FUNCTION(0x800A32E0, 0x20),
};

#undef PORTRT_REPLACEMENT
#undef PORTRT_SHARED_EMPTY
#undef PORTRT_EMPTY_GAME_FUNCTION

}  // namespace

// Sorted once, on first use, so that the lists above can stay grouped by kind.
std::span<const ReplacementEntry> replacement_catalogue() {
    static const auto sorted = [] {
        auto copy = catalogue;
        std::sort(copy.begin(), copy.end(),
                  [](const ReplacementEntry& a, const ReplacementEntry& b) { return a.address < b.address; });
        return copy;
    }();
    return sorted;
}

}  // namespace portrt
