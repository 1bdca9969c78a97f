// VI state, mode records, register values and the VI replacements.

#include "hostos/vi.hpp"

#include <mutex>

#include "hostos/messages.hpp"
#include "vi_internal.hpp"
#include "portrt/memory.hpp"

// Mods overwrite the first 16 bytes of every function that stands at a guest
// address: the short replacements get room for that jump.
#define HOSTOS_PATCH_ROOM() asm volatile(".skip 16, 0x90")

namespace hostos {

namespace {

// Words of the waiting mode in guest-memory order: the type byte 2 is the
// most significant byte of word 0.
constexpr uint32_t waiting_field[5] = {0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 0x00000002};
constexpr uint32_t waiting_mode_words[ViModeRecord::size / 4] = {
    0x02000000,  // type 2
    0x0000311E,  // control
    0x00000140,  // width
    0x03E52239,  // burst
    0x0000020D,  // v_sync
    0x00000C15,  // h_sync
    0x0C150C15,  // leap
    0x006C02EC,  // h_start
    0x00000200,  // x_scale
    0x00000000,  // v_current
    waiting_field[0], waiting_field[1], waiting_field[2], waiting_field[3], waiting_field[4],
    waiting_field[0], waiting_field[1], waiting_field[2], waiting_field[3], waiting_field[4],
};

// The two records and the flag that says which one is current.
ViState g_states[2];
int g_current = 0;

ViState& current_state() { return g_states[g_current]; }
ViState& pending_state() { return g_states[g_current ^ 1]; }

constexpr uint32_t physical_address(uint32_t address) {
    return (address >= 0x80000000u && address <= 0xBFFFFFFFu) ? (address & 0x1FFFFFFFu) : address;
}

uint32_t a0(const portrt::RegisterContext* ctx) { return static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]); }
uint32_t a1(const portrt::RegisterContext* ctx) { return static_cast<uint32_t>(ctx->gpr[portrt::reg::a1]); }
uint32_t a2(const portrt::RegisterContext* ctx) { return static_cast<uint32_t>(ctx->gpr[portrt::reg::a2]); }

}  // namespace

const uint8_t* waiting_vi_mode() { return reinterpret_cast<const uint8_t*>(waiting_mode_words); }

ViRegisterBlock compute_vi_registers(const uint8_t* mode, uint32_t control, uint32_t framebuffer) {
    const ViModeRecord m(mode);
    ViRegisterBlock r{};
    r[kViControl] = control;
    r[kViOrigin] = physical_address(framebuffer) + m.first_field(ViModeRecord::field_origin_offset);
    r[kViWidth] = m.word(ViModeRecord::width_offset);
    r[kViIntr] = m.first_field(ViModeRecord::field_v_intr_offset);
    r[kViCurrent] = 0;
    r[kViBurst] = m.word(ViModeRecord::burst_offset);
    r[kViVSync] = m.word(ViModeRecord::v_sync_offset);
    r[kViHSync] = m.word(ViModeRecord::h_sync_offset);
    r[kViLeap] = m.word(ViModeRecord::leap_offset);
    r[kViHStart] = m.word(ViModeRecord::h_start_offset);
    r[kViVStart] = m.first_field(ViModeRecord::field_v_start_offset);
    r[kViVBurst] = m.first_field(ViModeRecord::field_v_burst_offset);
    r[kViXScale] = m.word(ViModeRecord::x_scale_offset);
    r[kViYScale] = m.first_field(ViModeRecord::field_y_scale_offset);
    return r;
}

uint32_t apply_vi_special_features(uint32_t control, uint32_t mode_control, uint32_t bits) {
    if (bits & 0x01) control |= 0x8;
    if (bits & 0x02) control &= ~0x8u;
    if (bits & 0x04) control |= 0x4;
    if (bits & 0x08) control &= ~0x4u;
    if (bits & 0x10) control |= 0x10;
    if (bits & 0x20) control &= ~0x10u;
    if (bits & 0x40) {
        control &= ~0x10300u;
        control |= 0x10000;
    }
    if (bits & 0x80) {
        control &= ~0x10000u;
        control = (control & ~0x300u) | (mode_control & 0x300u);
    }
    return control;
}

void vi_set_mode(uint8_t* rdram, uint32_t mode_address) {
    std::lock_guard lock(event_vi_mutex());
    pending_state().mode = portrt::guest_ptr(rdram, mode_address);
    pending_state().control = portrt::read_u32(rdram, mode_address + ViModeRecord::control_offset);
}

void vi_swap_buffer(uint32_t framebuffer) {
    std::lock_guard lock(event_vi_mutex());
    pending_state().framebuffer = framebuffer;
}

void set_vi_event(uint32_t queue, uint32_t message, uint32_t retrace_count) {
    std::lock_guard lock(event_vi_mutex());
    ViState& p = pending_state();
    p.event_queue = queue;
    p.event_message = message;
    p.retrace_count = retrace_count;
    // The console's retrace interrupt runs from power-on: until a mode has
    // been shown (and the states swap), the event takes effect at once, so a
    // game that waits for retraces before it sets its mode does not hang.
    if (ViState& c = current_state(); c.mode == nullptr) {
        c.event_queue = queue;
        c.event_message = message;
        c.retrace_count = retrace_count;
    }
}

void vi_set_special_features(uint32_t bits) {
    std::lock_guard lock(event_vi_mutex());
    ViState& p = pending_state();
    // Without a mode there is nothing to copy bits 8 and 9 from: they stay.
    const uint32_t mode_control = p.mode != nullptr ? ViModeRecord(p.mode).control() : p.control;
    p.control = apply_vi_special_features(p.control, mode_control, bits);
}

uint32_t vi_get_next_framebuffer() {
    std::lock_guard lock(event_vi_mutex());
    return pending_state().framebuffer;
}

uint32_t vi_get_current_framebuffer() {
    std::lock_guard lock(event_vi_mutex());
    return current_state().framebuffer;
}

ViState vi_pending_state() {
    std::lock_guard lock(event_vi_mutex());
    return pending_state();
}

ViState vi_current_state() {
    std::lock_guard lock(event_vi_mutex());
    return current_state();
}

void reset_vi_state() {
    std::lock_guard lock(event_vi_mutex());
    g_states[0] = ViState{};
    g_states[1] = ViState{};
    g_current = 0;
}

// Called by the VI Thread with the mutex held: the pending record becomes
// current, and the new pending record starts as a copy of it.
void vi_swap_states_locked() {
    g_current ^= 1;
    pending_state() = current_state();
}

ViState& vi_pending_state_locked() { return pending_state(); }
ViState& vi_current_state_locked() { return current_state(); }

// ---- Replacements -----------------------------------------------------------

__attribute__((noinline)) void set_vi_event_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    set_vi_event(a0(ctx), a1(ctx), a2(ctx));
}

__attribute__((noinline)) void vi_set_special_features_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    vi_set_special_features(a0(ctx));
}

__attribute__((noinline)) void vi_get_current_framebuffer_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(vi_get_current_framebuffer());
}

__attribute__((noinline)) void vi_get_next_framebuffer_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(vi_get_next_framebuffer());
}

__attribute__((noinline)) void vi_swap_buffer_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    vi_swap_buffer(a0(ctx));
}

__attribute__((noinline)) void vi_set_mode_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    HOSTOS_PATCH_ROOM();
    vi_set_mode(rdram, a0(ctx));
}

}  // namespace hostos
