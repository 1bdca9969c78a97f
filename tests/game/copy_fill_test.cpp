/*
 * Runs the guest's float conversion, byte expansion, copy, fill and stepping routines on small
 * buffers and checks both the returned value and the memory around the result. The constructor
 * floods the whole working area with 0xEE, so a byte that still reads 0xEE was not written, and
 * several tests look just past the end for it. The returned address of the copy, fill and expand
 * routines points behind the last byte written, or at the start when the count is 0.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

#include "game/copy_fill.hpp"
#include "gamelib_fixture.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u8;

namespace {

// The two buffers are 0x200 apart, and the 0x400 bytes flooded from the first one also cover the
// destination at 0x80500300 used further down.
constexpr uint32_t a = 0x80500000, b = 0x80500200;

class CopyFill : public GameLibrary {
protected:
    CopyFill() {
        load();
        portrt::fill_guest(h.rdram(), a, 0xEE, 0x400);
    }
};

TEST_F(CopyFill, FloatToIntFollowsTheRoundingMode) {
    struct Case {
        int mode;
        float v;
        int32_t result;
    };
    // Ties go to the even neighbour in the nearest mode, so 2.5 gives 2 but 3.5 gives 4. A value
    // beyond 32 bits, such as 3e9, and NaN both come out as INT32_MIN.
    const Case cases[] = {{FE_TONEAREST, 2.5f, 2},  {FE_TONEAREST, 3.5f, 4},   {FE_TONEAREST, -2.5f, -2},
                          {FE_TOWARDZERO, 2.5f, 2}, {FE_TOWARDZERO, 3.5f, 3},  {FE_TOWARDZERO, -3.7f, -3},
                          {FE_UPWARD, 2.1f, 3},     {FE_DOWNWARD, -2.1f, -3},
                          {FE_TONEAREST, 3e9f, INT32_MIN}, {FE_TONEAREST, std::numeric_limits<float>::quiet_NaN(), INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        std::fesetround(c.mode);
        auto r = h.call(float_to_int_current_rounding, c.v);
        // The host mode is put back before the checks, so that neither they nor later tests run
        // under a case's mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(static_cast<int32_t>(r.v0), c.result);
        EXPECT_EQ(static_cast<int32_t>(h.ctx()->fpr[4].u32), c.result);  // also left in f4
    }
}

// Each byte becomes the high half of a big-endian halfword with a zero low half, so 0x80 turns
// into 0x8000. Four bytes fill eight, hence the result b + 8.
TEST_F(CopyFill, ExpandBytes) {
    const uint8_t bytes[] = {0x01, 0xFF, 0x80, 0x7F};
    for (uint32_t i = 0; i < 4; ++i) write_u8(h.rdram(), a + i, bytes[i]);
    EXPECT_EQ(h.call(expand_bytes_to_s16, a, b, 4u).v0, b + 8);
    const uint16_t halfwords[] = {0x0100, 0xFF00, 0x8000, 0x7F00};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u16(h.rdram(), b + 2 * i), halfwords[i]);
    EXPECT_EQ(read_u16(h.rdram(), b + 8), 0xEEEE);
    EXPECT_EQ(h.call(expand_bytes_to_s16, a, b + 0x40, 0u).v0, b + 0x40);
    EXPECT_EQ(read_u16(h.rdram(), b + 0x40), 0xEEEE);
}

TEST_F(CopyFill, CopiesAndFills) {
    for (uint32_t i = 0; i < 128; ++i) write_u8(h.rdram(), a + i, static_cast<uint8_t>(i));
    h.call(copy_64_halfwords, b, a);
    // Source bytes equal their own index, so a swapped or shifted byte would show up. The case
    // table below relies on the same contents.
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(read_u8(h.rdram(), b + i), i);
    EXPECT_EQ(read_u8(h.rdram(), b + 128), 0xEE);

    struct Case {
        const char* name;
        portrt::GuestFunction* fn;
        uint32_t arg1, arg2;  // after the address
        uint32_t written;     // bytes
        uint32_t result;      // offset from the address
    };
    // The argument order differs: fill_halfwords takes the count before the value, fill_bytes the
    // value before the count. Surplus high bits of the value are dropped, 0x1AB storing 0xAB.
    const Case cases[] = {
        {"copy two words", copy_words, a, 8, 8, 8},
        {"copy nothing", copy_words, a, 0, 0, 0},
        // A count that is not whole words copies the whole words within it.
        {"copy a ragged count", copy_words, a, 10, 8, 8},
        {"fill three halfwords", fill_halfwords, 3, 0x12345, 6, 6},
        // A count of 0 stores nothing (the game's loop would store once).
        {"fill no halfwords", fill_halfwords, 0, 0x12345, 0, 0},
        // Exactly the count (the game's loop would store one byte more).
        {"fill five bytes", fill_bytes, 0x1AB, 5, 5, 5},
        {"fill no bytes", fill_bytes, 0x1AB, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dst = 0x80500300;
        // The cases share one destination, so it is refilled each time; otherwise bytes from the
        // previous case could pass for new ones.
        portrt::fill_guest(h.rdram(), dst, 0x5A, 0x20);
        EXPECT_EQ(h.call(c.fn, dst, c.arg1, c.arg2).v0, dst + c.result);
        for (uint32_t i = 0; i < 0x20; ++i) {
            uint8_t expected = 0x5A;
            if (i < c.written) {
                if (c.fn == copy_words) expected = static_cast<uint8_t>(i);
                if (c.fn == fill_halfwords) expected = (i & 1) ? 0x45 : 0x23;  // big-endian halfword 0x2345
                if (c.fn == fill_bytes) expected = 0xAB;
            }
            EXPECT_EQ(read_u8(h.rdram(), dst + i), expected) << i;
        }
    }
}

// One call moves the 128 current bytes by at most one toward their targets and returns 1 if
// something moved, 0 if the buffers already agreed. 0xFF is -1, so on its way to 1 it steps to
// 0x00.
TEST_F(CopyFill, StepBytesTowardTheirTargets) {
    const uint32_t target = a, current = b;
    portrt::fill_guest(h.rdram(), target, 0x10, 128);
    portrt::fill_guest(h.rdram(), current, 0x10, 128);
    EXPECT_EQ(h.call(step_bytes_toward, target, current).v0, 0u);
    // Signed bytes: 0x80 is -128, so 0x7E steps down.
    struct Case {
        uint8_t current, target, next;
    };
    const Case cases[] = {{0x7E, 0x80, 0x7D}, {0x00, 0x05, 0x01}, {0xFF, 0x01, 0x00}, {0x80, 0x7F, 0x81}, {0x05, 0x04, 0x04}};
    // Steps of 20 spread the five cases over offsets 0 to 80, leaving equal bytes between them
    // that must not move.
    for (uint32_t i = 0; i < 5; ++i) {
        write_u8(h.rdram(), current + 20 * i, cases[i].current);
        write_u8(h.rdram(), target + 20 * i, cases[i].target);
    }
    EXPECT_EQ(h.call(step_bytes_toward, target, current).v0, 1u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u8(h.rdram(), current + 20 * i), cases[i].next) << i;
    EXPECT_EQ(read_u8(h.rdram(), current + 1), 0x10);
    EXPECT_EQ(read_u8(h.rdram(), current + 128), 0xEE);
}

}  // namespace
