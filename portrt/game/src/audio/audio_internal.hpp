#pragma once
// Small helpers the audio library's files share: the node handler calls, the
// arena take and the address translation, each as the game makes them.

#include <cstdint>

#include "game/audio_lib.hpp"
#include "game/kit.hpp"
#include "portrt/replacements.hpp"

namespace game::audio_detail {

// A node's pull through its handler word: a0 node, a1 output word, a2
// samples, a3 sample offset, sp+0x10 command pointer; v0 the new pointer.
inline uint32_t pull(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t node, uint32_t outp, int32_t n,
                     int32_t offset, uint32_t p) {
    return call_at(rdram, ctx, read_u32(rdram, node + ChainNode::pull_offset), node, outp, n, offset, p).v0;
}

// A node's param handler through its handler word.
inline void param(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t node, uint32_t command, uint32_t value) {
    call_at(rdram, ctx, read_u32(rdram, node + ChainNode::param_offset), node, command, value);
}

inline uint32_t arena_take(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t arena, uint32_t count,
                           uint32_t size) {
    return call(rdram, ctx, alArenaTake, 0u, 0u, arena, count, size).v0;
}

// The console library's address translation, through its replacement.
inline uint32_t physical(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t addr) {
    return call(rdram, ctx, portrt::virtual_to_physical_portrt, addr).v0;
}

// Sample times wrap as the guest's 32-bit arithmetic does.
inline int32_t time_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t time_diff(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline uint32_t library_driver(const uint8_t* rdram) { return read_u32(rdram, audio_data::library_pointer); }

// One entry of the gain table G.
inline int32_t gain(const uint8_t* rdram, int32_t index) {
    return read_s16(rdram, audio_data::gain_table + static_cast<uint32_t>(index) * 2);
}

// (a * b) >> 15 on the signed 32-bit product, as the game's mult and sra give it.
inline int32_t q15(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b)) >> 15;
}

}  // namespace game::audio_detail
