// Copy, fill, expand and step helpers over guest memory.

#include <cstdint>

#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "portrt/memory.hpp"

namespace game {

namespace {
// Scaling by 256 puts each signed byte in the high half of its halfword: 0x7F becomes 0x7F00 and
// 0xFF (-1) becomes 0xFF00. The result is the address just past the last halfword written; a count
// of zero or less writes nothing and returns dst unchanged.
uint32_t expand_bytes_to_s16_body(uint8_t* rdram, uint32_t src, uint32_t dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        write_u16(rdram, dst, static_cast<uint16_t>(static_cast<int32_t>(read_s8(rdram, src + i)) * 256));
        dst += 2;
    }
    return dst;
}

void copy_64_halfwords_body(uint8_t* rdram, uint32_t dst, uint32_t src) {
    // Each halfword is read just before its write, in ascending order, so the ranges must not
    // overlap with dst above src: dst = src + 2 would spread the first halfword over the whole
    // range.
    for (uint32_t i = 0; i < 64; ++i) write_u16(rdram, dst + 2 * i, read_u16(rdram, src + 2 * i));
}

// Moves each of 128 signed bytes one unit per call and returns 1 while anything still moved, so a
// caller can repeat it until it returns 0. A byte at -3 with target 2 arrives after five calls.
uint32_t step_bytes_toward_body(uint8_t* rdram, uint32_t target, uint32_t current) {
    uint32_t changed = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        int8_t c = read_s8(rdram, current + i);
        int8_t t = read_s8(rdram, target + i);
        if (c == t) continue;
        // The step cannot overflow: c < t implies c is at most 126, and c > t implies it is at
        // least -127.
        write_u8(rdram, current + i, static_cast<uint8_t>(c < t ? c + 1 : c - 1));
        changed = 1;
    }
    return changed;
}

// Whole words only: a byte count that is not a multiple of 4 would never meet
// the end address in the game's loop.
uint32_t copy_words_body(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    // The division rounds down: 10 bytes copy two words and the result is dst + 8.
    for (uint32_t i = 0; i < bytes / 4; ++i) {
        write_u32(rdram, dst, read_u32(rdram, src));
        dst += 4;
        src += 4;
    }
    return dst;
}

// A count of 0 stores nothing (the game's loop would store once).
uint32_t fill_halfwords_body(uint8_t* rdram, uint32_t addr, int32_t count, uint32_t value) {
    for (int32_t i = 0; i < count; ++i) {
        write_u16(rdram, addr, static_cast<uint16_t>(value));
        addr += 2;
    }
    return addr;
}

// Exactly `count` bytes (the game's loop would store one more).
uint32_t fill_bytes_body(uint8_t* rdram, uint32_t addr, uint32_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        write_u8(rdram, addr, static_cast<uint8_t>(value));
        addr += 1;
    }
    return addr;
}

}  // namespace

SKF_GAME_FUNCTION(float_to_int_current_rounding, 0x800A2EF0, 0x10) {
    auto v = static_cast<uint32_t>(round_to_word(arg_f12(ctx)));
    portrt::single_bits(ctx, 4) = v;
    set_result(ctx, v);
}

SKF_GAME_FUNCTION(expand_bytes_to_s16, 0x800A2F00, 0x30) {
    set_result(ctx, expand_bytes_to_s16_body(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2)));
}

// The destination comes first here, while expand_bytes_to_s16 takes the source first.
SKF_GAME_FUNCTION(copy_64_halfwords, 0x800A2F30, 0x20) { copy_64_halfwords_body(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

SKF_GAME_FUNCTION(step_bytes_toward, 0x800A2F50, 0x60) {
    set_result(ctx, step_bytes_toward_body(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)));
}

SKF_GAME_FUNCTION(copy_words, 0x800A8FA0, 0x28) {
    set_result(ctx, copy_words_body(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2)));
}

SKF_GAME_FUNCTION(fill_halfwords, 0x800A8FC8, 0x20) {
    set_result(ctx, fill_halfwords_body(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), arg_u32(ctx, 2)));
}

// The value comes before the count here; fill_halfwords takes them the other way round.
SKF_GAME_FUNCTION(fill_bytes, 0x800A8FE8, 0x28) {
    set_result(ctx, fill_bytes_body(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2)));
}

}  // namespace game
