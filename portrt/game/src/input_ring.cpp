// Input rings and pad states.

#include "game/input_ring.hpp"

#include <cstdlib>

#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game {

using portrt::fill_guest;
namespace {

// Queues raw controller samples in a ring in guest memory and turns them, one per pop, into a pad
// state with pressed edges, hold counts and a cleaned stick. input_ring_push stores at the write
// index; input_ring_pop takes from the read index and hands the sample to pad_state_update. The
// indices wrap at InputRing::slots, while separate written and read totals give the queued count.
// input_ring_create has to run first, because the others reach the sample buffer and the pad state
// through addresses it stores.
int32_t next_slot(int32_t index) { return (index + 1) % InputRing::slots; }

// Dead zone, then the clamp to the stick's +-80 range.
int32_t clean_axis(int32_t v, int32_t dead_zone) {
    // The test is strict, so a value equal to the dead zone passes unchanged.
    if (std::abs(v) < dead_zone) v = 0;
    if (v >= stick_limit + 1) v = stick_limit;
    if (v < -stick_limit) v = -stick_limit;
    return v;
}

}  // namespace

SKF_GAME_FUNCTION(input_ring_create, 0x800A34A8, 0x84) {
    const InputRing ring{rdram, arg_u32(ctx, 0)};
    // Zeroing the record also starts both indices and both totals at 0. It must come before the
    // addresses are stored, or it would wipe them.
    fill_guest(rdram, ring.addr(), 0, InputRing::record_size);
    ring.set_buffer(call(rdram, ctx, heap_alloc, uint32_t{InputRing::slots * InputSample::record_size}).v0);
    ring.set_sample_size(InputSample::record_size);
    fill_guest(rdram, ring.buffer(), 0, InputRing::slots * static_cast<uint32_t>(ring.sample_size()));
    ring.set_pad_state(call(rdram, ctx, heap_alloc, PadState::record_size).v0);
    call(rdram, ctx, pad_state_init, ring.pad_state());
}

SKF_GAME_FUNCTION(input_ring_reset, 0x800A3460, 0x48) {
    const InputRing ring{rdram, arg_u32(ctx, 0)};
    ring.set_write_index(0);
    ring.set_read_index(0);
    ring.set_written(0);
    ring.set_read(0);
    fill_guest(rdram, ring.buffer(), 0, static_cast<uint16_t>(ring.sample_size()));
    call(rdram, ctx, pad_state_init, ring.pad_state());
}

SKF_GAME_FUNCTION(input_ring_push, 0x800A3300, 0xE4) {
    const InputRing ring{rdram, arg_u32(ctx, 0)};
    const ControllerSample in{rdram, arg_u32(ctx, 1)};
    const int32_t w = ring.write_index();
    const int32_t r = ring.read_index();
    const int32_t queued = (w - r + InputRing::slots) % InputRing::slots;
    // A dropped sample changes neither index nor total, so what is already queued stays intact and
    // in order.
    if (static_cast<double>(queued) > read_f64(rdram, ring_drop_threshold) && queued >= InputRing::slots - 1) return;
    ring.set_written(ring.written() + 1);
    ring.set_write_index(static_cast<int16_t>(next_slot(w)));
    const InputSample slot{rdram, ring.buffer() + InputSample::record_size * static_cast<uint32_t>(w)};
    slot.set_buttons(in.buttons());
    slot.set_stick_x(in.stick_x());
    slot.set_stick_y(in.stick_y());
}

SKF_GAME_FUNCTION(input_ring_count, 0x800A3534, 0x1C) {
    const InputRing ring{rdram, arg_u32(ctx, 0)};
    // Cutting the difference to 16 bits keeps it right after a total wraps: written 1 and read
    // 65535 give 2.
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ring.written() - ring.read()))));
}

SKF_GAME_FUNCTION(input_ring_pop, 0x800A33E4, 0x7C) {
    const InputRing ring{rdram, arg_u32(ctx, 0)};
    // An empty ring leaves the pad state alone, so its pressed bits and hold counts stay those of
    // the last sample.
    if (static_cast<int32_t>(call(rdram, ctx, input_ring_count, ring.addr()).v0) <= 0) return;
    const int32_t r = ring.read_index();
    ring.set_read(ring.read() + 1);
    ring.set_read_index(static_cast<int16_t>(next_slot(r)));
    const InputSample slot{rdram, ring.buffer() + InputSample::record_size * static_cast<uint32_t>(r)};
    GuestFrame frame(ctx, 8);
    const ControllerSample sample{rdram, frame.addr()};
    sample.set_buttons(static_cast<uint16_t>(slot.buttons()));
    sample.set_stick_x(static_cast<int8_t>(slot.stick_x()));
    sample.set_stick_y(static_cast<int8_t>(slot.stick_y()));
    call(rdram, ctx, pad_state_update, ring.pad_state(), sample.addr());
}

SKF_GAME_FUNCTION(input_ring_pad_state, 0x800A352C, 0x8) {
    set_result(ctx, InputRing{rdram, arg_u32(ctx, 0)}.pad_state());
}

SKF_GAME_FUNCTION(pad_state_init, 0x800B1A7C, 0x34) {
    const PadState ps{rdram, arg_u32(ctx, 0)};
    fill_guest(rdram, ps.addr(), 0, PadState::record_size);
    ps.set_dead_zone_x(stick_dead_zone);
    ps.set_dead_zone_y(stick_dead_zone);
}

SKF_GAME_FUNCTION(pad_state_update, 0x800B1770, 0x30C) {
    const PadState ps{rdram, arg_u32(ctx, 0)};
    const ControllerSample in{rdram, arg_u32(ctx, 1)};
    const uint32_t now = in.buttons();
    // The old buttons must be read before they are overwritten. Pressed keeps just the newly set
    // bits: now 0110 and before 0011 give 0100.
    const uint32_t before = ps.buttons();
    ps.set_pressed(now & ~before);
    ps.set_buttons(now);
    ps.set_previous(before);
    // Hold counts are in updates, not time, and fall to 0 on the first update without the button.
    for (uint32_t i = 0; i < PadState::hold_counters; ++i) {
        ps.set_hold(i, (now & hold_buttons[i]) != 0 ? ps.hold(i) + 1 : 0);
    }
    int32_t x = in.stick_x();
    int32_t y = in.stick_y();
    ps.set_stick_x(static_cast<int16_t>(x));
    ps.set_stick_y(static_cast<int16_t>(y));
    x = clean_axis(x, ps.dead_zone_x());
    y = clean_axis(y, ps.dead_zone_y());
    ps.set_stick_x(static_cast<int16_t>(x));
    ps.set_stick_y(static_cast<int16_t>(y));
    // Multiplying before the integer division keeps precision; a full tilt of 80 gives exactly
    // stick_scale.
    ps.set_scaled_x(static_cast<int16_t>(x * stick_scale / stick_limit));
    ps.set_scaled_y(static_cast<int16_t>(y * stick_scale / stick_limit));
}

}  // namespace game
