// The catalogue of console-library replacements: every guest address whose
// section record points at a runtime function instead of translated code.

#include <algorithm>
#include <array>

#include "hostos/audio.hpp"
#include "hostos/controllers.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"
#include "portrt/eep.hpp"
#include "portrt/pi.hpp"
#include "portrt/replacements.hpp"

namespace portrt {

namespace {

using K = ReplacementKind;

// The function's own identifier is turned into the entry's name, so renaming a replacement
// function changes that name too. The last field, the size, stays 0 for this kind.
#define PORTRT_REPLACEMENT(address, function) ReplacementEntry{address, function, #function, K::Replacement, 0}
// These entries all share one host function and one name, so only the address tells them apart.
// The kind separates them from the game's own empty functions, which point at the same host
// function.
#define PORTRT_SHARED_EMPTY(address) \
    ReplacementEntry{address, shared_empty_function, "shared_empty_function", K::SharedEmpty, 0}
// The only kind that carries a size, given in bytes of guest code: 0x8 is two 4-byte MIPS
// instructions, and 0x30 is twelve.
#define PORTRT_EMPTY_GAME_FUNCTION(address, size) \
    ReplacementEntry{address, shared_empty_function, "shared_empty_function", K::TranslatedNoop, size}

using namespace hostos;

// The element type and the count are deduced from the entries, so a line can be added without
// updating a number, but each one must be a ReplacementEntry. One function may serve several
// addresses, as pak_stub_portrt and return_zero_portrt do. Lines may stand in any order here,
// since readers get the sorted copy. Each address should appear once: nothing below merges or
// rejects duplicates.
constexpr std::array catalogue{
    // Threads.
    PORTRT_REPLACEMENT(0x800B6010, create_thread_portrt),
    PORTRT_REPLACEMENT(0x800B6160, start_thread_portrt),
    PORTRT_REPLACEMENT(0x800B83F0, stop_thread_portrt),
    PORTRT_REPLACEMENT(0x800C1B50, destroy_thread_portrt),
    PORTRT_REPLACEMENT(0x800B7370, set_thread_priority_portrt),
    PORTRT_REPLACEMENT(0x800BF5C0, get_thread_priority_portrt),

    // Message queues and events.
    PORTRT_REPLACEMENT(0x800B3080, create_message_queue_portrt),
    PORTRT_REPLACEMENT(0x800B3C20, receive_message_portrt),
    PORTRT_REPLACEMENT(0x800B34D0, send_message_portrt),
    PORTRT_REPLACEMENT(0x800B8BE0, jam_message_portrt),
    PORTRT_REPLACEMENT(0x800B30B0, set_event_message_portrt),

    // Time and timers.
    PORTRT_REPLACEMENT(0x800B6540, get_count_portrt),
    PORTRT_REPLACEMENT(0x800B6550, get_time_portrt),
    PORTRT_REPLACEMENT(0x800B84B0, set_time_portrt),
    PORTRT_REPLACEMENT(0x800BB580, set_timer_portrt),

    // Video interface and signal-processor tasks.
    PORTRT_REPLACEMENT(0x800B65E0, set_vi_event_portrt),
    PORTRT_REPLACEMENT(0x800B6A20, vi_set_mode_portrt),
    PORTRT_REPLACEMENT(0x800B6330, vi_set_special_features_portrt),
    PORTRT_REPLACEMENT(0x800B64F0, vi_swap_buffer_portrt),
    PORTRT_REPLACEMENT(0x800B7830, vi_get_current_framebuffer_portrt),
    PORTRT_REPLACEMENT(0x800B7870, vi_get_next_framebuffer_portrt),
    PORTRT_REPLACEMENT(0x800B692C, sp_task_start_portrt),

    // Controllers, rumble and the audio interface.
    PORTRT_REPLACEMENT(0x800B3D60, controller_start_read_portrt),
    PORTRT_REPLACEMENT(0x800B3DE4, controller_get_read_data_portrt),
    PORTRT_REPLACEMENT(0x800B3F40, controller_start_query_portrt),
    PORTRT_REPLACEMENT(0x800B3A84, motor_init_portrt),
    PORTRT_REPLACEMENT(0x800B3810, motor_start_stop_portrt),
    PORTRT_REPLACEMENT(0x800B8590, audio_set_frequency_portrt),
    PORTRT_REPLACEMENT(0x800B8820, audio_set_next_buffer_portrt),
    PORTRT_REPLACEMENT(0x800B88D0, audio_get_length_portrt),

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
    // Initialising a local static runs the lambda once, even when several threads make the first
    // call together; later calls reuse the finished array.
    static const auto sorted = [] {
        // The catalogue is constexpr and cannot be sorted in place. Plain auto drops the const,
        // which makes this copy writable.
        auto copy = catalogue;
        // Ascending by guest address, which allows a binary search by address. The game's empty
        // function at 0x800480D8, near the end of the list above, moves to the front, and
        // destroy_thread_portrt at 0x800C1B50 goes last. std::sort is not stable, so two entries
        // with equal addresses would have no fixed order.
        std::sort(copy.begin(), copy.end(),
                  [](const ReplacementEntry& a, const ReplacementEntry& b) { return a.address < b.address; });
        return copy;
    }();
    // The span refers to the static array, so it stays valid after the return and callers may keep
    // it without copying. Its elements are const, which leaves the shared order intact for every
    // caller.
    return sorted;
}

}  // namespace portrt
