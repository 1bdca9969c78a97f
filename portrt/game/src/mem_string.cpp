// The game's memory and string routines, its division helpers and its silent
// debug print.

#include <cstdint>
#include <limits>

#include "game/format.hpp"
#include "game/kit.hpp"

namespace game {

namespace {
constexpr uint32_t guest_end = 0xA0000000;  // end of the backed guest memory

// Forward copy of n bytes; whole words where both addresses share an alignment.
void copy_forward(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    if (((dst ^ src) & 3) == 0) {
        for (; n > 0 && (src & 3) != 0; --n) write_u8(rdram, dst++, read_u8(rdram, src++));
        for (; n >= 4; n -= 4, dst += 4, src += 4) write_u32(rdram, dst, read_u32(rdram, src));
    }
    for (; n > 0; --n) write_u8(rdram, dst++, read_u8(rdram, src++));
}

void copy_backward(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    while (n > 0) {
        --n;
        write_u8(rdram, dst + n, read_u8(rdram, src + n));
    }
}

}  // namespace

SKF_GAME_FUNCTION(debug_printf, 0x800B3BFC, 0x24) {
    // Only the argument spill of a variadic function: nothing is printed.
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]);
    for (int i = 0; i < 4; ++i) write_u32(rdram, sp + 4 * i, arg_u32(ctx, i));
}

SKF_GAME_FUNCTION(mem_zero, 0x800B7450, 0xCC) {
    uint32_t a = arg_u32(ctx, 0);
    int32_t n = arg_s32(ctx, 1);
    if (n <= 0) return;
    for (; n > 0 && (a & 3) != 0; --n) write_u8(rdram, a++, 0);
    for (; n >= 4; n -= 4, a += 4) write_u32(rdram, a, 0);
    for (; n > 0; --n) write_u8(rdram, a++, 0);
}

SKF_GAME_FUNCTION(mem_differs, 0x800B80B0, 0x120) {
    const uint32_t a = arg_u32(ctx, 0);
    const uint32_t b = arg_u32(ctx, 1);
    const int32_t n = arg_s32(ctx, 2);
    uint32_t differs = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (read_u8(rdram, a + i) != read_u8(rdram, b + i)) {
            differs = 1;
            break;
        }
    }
    set_result(ctx, differs);
}

SKF_GAME_FUNCTION(mem_move, 0x800B7D00, 0x310) {
    const uint32_t src = arg_u32(ctx, 0);
    const uint32_t dst = arg_u32(ctx, 1);
    const uint32_t n = arg_u32(ctx, 2);
    if (n != 0 && src != dst) {
        // Signed comparisons of the sign-extended addresses, as the game makes them.
        const auto s = static_cast<int32_t>(src), d = static_cast<int32_t>(dst);
        const auto s_end = static_cast<int32_t>(src + n);
        if (s < d && d < s_end) {
            copy_backward(rdram, dst, src, n);
        } else {
            copy_forward(rdram, dst, src, n);
        }
    }
    set_result(ctx, dst);
}

SKF_GAME_FUNCTION(mem_copy, 0x800B8350, 0x2C) {
    const uint32_t dst = arg_u32(ctx, 0);
    const uint32_t src = arg_u32(ctx, 1);
    const uint32_t n = arg_u32(ctx, 2);
    // A byte at a time, front to back: overlapping ranges behave as the game's loop.
    for (uint32_t i = 0; i < n; ++i) write_u8(rdram, dst + i, read_u8(rdram, src + i));
    set_result(ctx, dst);
}

SKF_GAME_FUNCTION(str_length, 0x800B837C, 0x28) {
    const uint32_t s = arg_u32(ctx, 0);
    // Bounded by the end of guest memory, where the console would fault too.
    const uint32_t limit = s < guest_end ? guest_end - s : 0;
    set_result(ctx, static_cast<uint32_t>(portrt::guest_strlen(rdram, s, limit)));
}

SKF_GAME_FUNCTION(str_find_char, 0x800B83A4, 0x4C) {
    uint32_t s = arg_u32(ctx, 0);
    const auto c = static_cast<uint8_t>(arg_u32(ctx, 1));
    for (;; ++s) {
        const uint8_t b = read_u8(rdram, s);
        if (b == c) break;
        if (b == 0) {
            s = 0;
            break;
        }
    }
    set_result(ctx, s);
}

SKF_GAME_FUNCTION(div_rem32, 0x800C3280, 0xE0) {
    const uint32_t out = arg_u32(ctx, 0);
    const int32_t num = arg_s32(ctx, 1);
    const int32_t div = arg_s32(ctx, 2);
    if (div == 0 || (num == std::numeric_limits<int32_t>::min() && div == -1)) portrt::do_break(0x800C3280);
    const int32_t q = num / div;
    write_u32(rdram, out, static_cast<uint32_t>(q));
    write_u32(rdram, out + 4, static_cast<uint32_t>(num - q * div));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(div_rem64, 0x800C3180, 0x100) {
    const uint32_t out = arg_u32(ctx, 0);
    const auto num = static_cast<int64_t>((uint64_t{arg_u32(ctx, 2)} << 32) | arg_u32(ctx, 3));
    const auto div = static_cast<int64_t>((uint64_t{stack_arg_u32(rdram, ctx, 4)} << 32) | stack_arg_u32(rdram, ctx, 5));
    if (div == 0 || (num == std::numeric_limits<int64_t>::min() && div == -1)) portrt::do_break(0x800C3180);
    const int64_t q = num / div;
    portrt::write_u64(rdram, out, static_cast<uint64_t>(q));
    portrt::write_u64(rdram, out + 8, static_cast<uint64_t>(num - q * div));
    set_result(ctx, out);
}

}  // namespace game
