#pragma once
// Small helpers the engine's files share: float arguments, display-list
// commands and physical addresses.

#include <cstdint>
#include <cstring>

#include "game/kit.hpp"
#include "portrt/replacements.hpp"

namespace game::engine_detail {

inline float float_arg(portrt::RegisterContext* ctx, int n) {
    const uint32_t bits = arg_u32(ctx, n);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline float float_stack_arg(const uint8_t* rdram, portrt::RegisterContext* ctx, int n) {
    const uint32_t bits = stack_arg_u32(rdram, ctx, n);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Appends one command at `dl`; returns the address after it.
inline uint32_t emit(uint8_t* rdram, uint32_t dl, uint32_t w0, uint32_t w1) {
    write_u32(rdram, dl, w0);
    write_u32(rdram, dl + 4, w1);
    return dl + 8;
}

inline uint32_t physical_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t address) {
    return call(rdram, ctx, portrt::virtual_to_physical_portrt, address).v0;
}

// Host copies of 4x4 float matrices in guest memory.
struct Mat {
    float m[16];
    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
};
inline Mat load_mat(const uint8_t* rdram, uint32_t a) {
    Mat out;
    for (int i = 0; i < 16; ++i) out.m[i] = read_f32(rdram, a + 4 * static_cast<uint32_t>(i));
    return out;
}
inline void store_mat(uint8_t* rdram, uint32_t a, const Mat& m) {
    for (int i = 0; i < 16; ++i) write_f32(rdram, a + 4 * static_cast<uint32_t>(i), m.m[i]);
}
inline void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) write_u32(rdram, dst + 4 * i, read_u32(rdram, src + 4 * i));
}

}  // namespace game::engine_detail
