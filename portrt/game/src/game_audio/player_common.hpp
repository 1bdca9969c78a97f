#pragma once
// What the music and effect players share: the command hand-over with its
// blocking reply, the quick release of a sounding note, the volume law and the
// conversion of sound-file samples into a WaveTable's storage.

#include <cmath>
#include <cstdint>

#include "game/audio_lib.hpp"
#include "game/float_convert.hpp"
#include "game/game_audio.hpp"
#include "game/kit.hpp"
#include "hostos/messages.hpp"

namespace game::game_audio_detail {

inline constexpr int32_t no_block = 0, block = 1;

// Writes the command record, jams it into the queue and waits for the reply.
inline void send_command(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t record, uint32_t queue, uint16_t code,
                         uint32_t player) {
    const AudioCommand cmd{rdram, record};
    cmd.set_code(code);
    cmd.set_player(player);
    call(rdram, ctx, hostos::jam_message_portrt, queue, record, no_block);
    call(rdram, ctx, hostos::receive_message_portrt, game_audio::replies, 0u, block);
}

inline void reply(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, hostos::send_message_portrt, game_audio::replies, 0u, no_block);
}

// One command from the queue without blocking, 0 when there is none.
inline uint32_t poll_command(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t queue) {
    GuestFrame frame(ctx, 8);
    const uint32_t cell = frame.addr(0);
    write_u32(rdram, cell, 0);
    if (static_cast<int32_t>(call(rdram, ctx, hostos::receive_message_portrt, queue, cell, no_block).v0) != 0) return 0;
    return read_u32(rdram, cell);
}

// Fades the hard voice's note out over `release` - 64 samples and ends it
// `release` samples on.
inline void quick_release(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t driver, uint32_t hard_voice,
                          int32_t release) {
    const HardVoice hard{rdram, hard_voice};
    const uint32_t node = hard.event_target();
    hard.set_offset(release);
    const SynthDriver drv{rdram, driver};
    if (const uint32_t e = call(rdram, ctx, alSynthTakeEvent).v0; e != 0) {
        const ParamEvent ev{rdram, e};
        ev.set_delta(drv.event_base_time());
        ev.set_type(event_type::volume);
        ev.set_data(0);
        ev.set_data2(static_cast<uint32_t>(hard.offset() - 64));
        call_at(rdram, ctx, read_u32(rdram, node + ChainNode::param_offset), node, node_command::add_event, e);
    }
    if (const uint32_t e = call(rdram, ctx, alSynthTakeEvent).v0; e != 0) {
        const ParamEvent ev{rdram, e};
        ev.set_delta(static_cast<int32_t>(static_cast<uint32_t>(drv.event_base_time()) +
                                          static_cast<uint32_t>(hard.offset())));
        ev.set_type(event_type::end);
        ev.set_next(0);
        call_at(rdram, ctx, read_u32(rdram, node + ChainNode::param_offset), node, node_command::add_event, e);
    }
}

// volume × √index / 16 in single precision, toward zero.
inline int16_t scaled_volume(int32_t volume, uint32_t index) {
    const float v = static_cast<float>(volume) * std::sqrt(static_cast<float>(index)) * (1.0f / 16.0f);
    return static_cast<int16_t>(trunc_to_word(v));
}

// 125,000,000 / (t × 50) time units; a tempo of 0 keeps the period.
inline bool tempo_period(uint32_t t, uint32_t& period) {
    if (t == 0) return false;
    period = 125000000u / (t * 50u);
    return true;
}

// The pitch ratio of a note value: 14,318,184 / value through three game constants.
inline float note_pitch(const uint8_t* rdram, uint32_t g, uint32_t constants) {
    const double k1 = read_f64(rdram, constants), k2 = read_f64(rdram, constants + 8),
                 k3 = read_f64(rdram, constants + 16);
    float r = static_cast<float>(((k1 / static_cast<double>(static_cast<float>(g))) * k2) / k3);
    if (r >= 2.0f) return 1.0f;
    if (r < 0.0f) r = -r;
    return r;
}

// The guard behind a looped 16-bit sample of `samples` stored halfwords at
// `s`: 16 samples from the loop start (or mirrored before it) copied to the
// loop end. Guards that would land outside the reserve are not written.
inline void loop_guard16(uint8_t* rdram, uint32_t s, uint32_t samples, uint32_t b, uint32_t c, bool mirrored) {
    for (uint32_t k = 0; k < 16; ++k) {
        if (c + k >= samples + 16) break;
        const uint32_t from = mirrored ? b - 1 - k : b + k;
        write_u16(rdram, s + 2 * (c + k), read_u16(rdram, s + 2 * from));
    }
}
inline void loop_guard8(uint8_t* rdram, uint32_t s, uint32_t samples, uint32_t b, uint32_t c, bool mirrored) {
    for (uint32_t k = 0; k < 16; ++k) {
        if (c + k >= samples + 16) break;
        const uint32_t from = mirrored ? b - 1 - k : b + k;
        write_u8(rdram, s + c + k, read_u8(rdram, s + from));
    }
}

// Little-endian 16-bit source samples at `src` become guest halfwords at `dst`.
inline void widen_le16(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t samples) {
    for (uint32_t k = 0; k < samples; ++k) {
        const auto v = static_cast<uint16_t>(read_u8(rdram, src + 2 * k) | (read_u8(rdram, src + 2 * k + 1) << 8));
        write_u16(rdram, dst + 2 * k, v);
    }
}
// Each 16-bit source sample keeps its high byte.
inline void narrow_le16(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t samples) {
    for (uint32_t k = 0; k < samples; ++k) write_u8(rdram, dst + k, read_u8(rdram, src + 2 * k + 1));
}

}  // namespace game::game_audio_detail
