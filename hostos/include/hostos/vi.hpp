#pragma once
// The video interface: the VI state the game programs (a pending record that
// the next retrace makes current), the game's VI mode records, the VI register
// values computed from them, the VI Thread that paces retraces at 60 Hz, and
// the console-library replacements that reach the state.
//
// The event and VI mutex (hostos::event_vi_mutex) guards both state records.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "hostos/renderer.hpp"
#include "portrt/context.hpp"

namespace hostos {

using ViRegisterBlock = std::array<uint32_t, kViRegisterCount>;

// A VI mode record, read through a host pointer into guest memory (or into
// the runtime's own waiting mode): words in host order, like guest memory.
class ViModeRecord {
public:
    static constexpr uint32_t type_offset = 0x00;  // u8
    static constexpr uint32_t control_offset = 0x04;
    static constexpr uint32_t width_offset = 0x08;
    static constexpr uint32_t burst_offset = 0x0C;
    static constexpr uint32_t v_sync_offset = 0x10;
    static constexpr uint32_t h_sync_offset = 0x14;
    static constexpr uint32_t leap_offset = 0x18;
    static constexpr uint32_t h_start_offset = 0x1C;
    static constexpr uint32_t x_scale_offset = 0x20;
    static constexpr uint32_t v_current_offset = 0x24;
    static constexpr uint32_t first_field_offset = 0x28;
    static constexpr uint32_t second_field_offset = 0x3C;
    static constexpr uint32_t size = 0x50;
    // Fields of a field record, from the field's start.
    static constexpr uint32_t field_origin_offset = 0x00;
    static constexpr uint32_t field_y_scale_offset = 0x04;
    static constexpr uint32_t field_v_start_offset = 0x08;
    static constexpr uint32_t field_v_burst_offset = 0x0C;
    static constexpr uint32_t field_v_intr_offset = 0x10;

    explicit ViModeRecord(const uint8_t* host) : host_(host) {}

    uint32_t word(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, host_ + offset, 4);
        return v;
    }
    uint8_t type() const { return host_[type_offset ^ 3]; }
    uint32_t control() const { return word(control_offset); }
    uint32_t first_field(uint32_t field_offset) const { return word(first_field_offset + field_offset); }

private:
    const uint8_t* host_;
};

// One VI state record.
struct ViState {
    const uint8_t* mode = nullptr;  // host pointer to the mode record; null until a mode is set
    uint32_t framebuffer = 0;
    uint32_t event_queue = 0;
    uint32_t event_message = 0;
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

// The runtime's own mode, shown while no game runs (320 x 240, 16-bit).
const uint8_t* waiting_vi_mode();
inline constexpr uint32_t waiting_vi_control = 0x0000311E;
inline constexpr std::array<uint32_t, 2> waiting_framebuffers = {0x80700000, 0x80725800};

// Retraces per second is 60 times this.
inline constexpr uint64_t vi_rate_multiplier = 1;

// The register values of a mode, control word and framebuffer.
ViRegisterBlock compute_vi_registers(const uint8_t* mode, uint32_t control, uint32_t framebuffer);

// A control word after the special-feature bits, applied in bit order.
uint32_t apply_vi_special_features(uint32_t control, uint32_t mode_control, uint32_t bits);

// Setters and getters of the game (any thread; each takes the mutex).
void vi_set_mode(uint8_t* rdram, uint32_t mode_address);
void vi_swap_buffer(uint32_t framebuffer);
void set_vi_event(uint32_t queue, uint32_t message, uint32_t retrace_count);
void vi_set_special_features(uint32_t bits);
uint32_t vi_get_next_framebuffer();
uint32_t vi_get_current_framebuffer();

// Copies of the two records.
ViState vi_pending_state();
ViState vi_current_state();
// Back to the start state (tests).
void reset_vi_state();

// The VI Thread's own state between ticks.
struct ViTicker {
    uint64_t tick = 0;            // n: the next tick on the 60 Hz grid
    int64_t event_countdown = 1;  // retraces until the next VI event message
    uint32_t waiting_toggle = 0;  // which waiting framebuffer comes next
    ViRegisterBlock registers{};  // computed on the previous tick
};

// When tick n is due, with the clock's start time and the current time (both
// host nanoseconds); a deadline in the past or 2 s or more ahead becomes now.
uint64_t vi_tick_deadline(uint64_t n, uint64_t start_ns, uint64_t now_ns);
// The tick after the one at `ns_since_start`.
uint64_t vi_next_tick(uint64_t ns_since_start);

// One retrace: the waiting mode while no game runs, the queued screen update,
// the register computation and state swap, the retrace messages and the
// port's VI callback.
void vi_tick(ViTicker& ticker);

// Body of the "VI Thread": ticks until the exit flag is set.
void vi_thread_func();

// Console-library replacements.
void set_vi_event_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);                // 0x800B65E0
void vi_set_special_features_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);     // 0x800B6330
void vi_get_current_framebuffer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);  // 0x800B7830
void vi_get_next_framebuffer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);     // 0x800B7870
void vi_swap_buffer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);              // 0x800B64F0
void vi_set_mode_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);                 // 0x800B6A20

// A console-library replacement at its guest address.
struct GuestReplacement {
    uint32_t address;
    portrt::GuestFunction* function;
    const char* name;
};

// The six VI replacements and the task-start replacement.
std::span<const GuestReplacement> vi_sp_replacements();

// Enters the seven into the function map.
void register_vi_sp_replacements();

}  // namespace hostos
