/*
 * Checks the video interface's register record, the picture geometry derived from it, the history
 * rings and the conversions between the console's pixel and depth formats and floats. Where a test
 * walks a table of registers, each row fills a fresh VI with raw words and compares what its
 * methods derive from them, so no row depends on another. The frame rate table instead pushes
 * every row into one history, where order matters. A trace or a streamed value names the row that
 * failed.
 */
#include "gbi/vi.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Vidra::VI;
using Vidra::VIHistory;

// Registers in the port's order, filled by position so that the layout of
// the record is checked along with its meaning.
VI fromRow(const uint32_t (&row)[VI::RegisterCount]) {
    // row is a reference to an array, so sizeof(row) covers all RegisterCount words; a plain array
    // parameter would decay and give a pointer's size. The copy relies on VI being trivially
    // copyable with its registers first.
    VI vi;
    std::memcpy(&vi, row, sizeof(row));
    return vi;
}

TEST(VI, RegistersKeepThePortsOrder) {
    uint32_t row[VI::RegisterCount];
    // Each value tells its position, so a swapped or missing field shows as a wrong number.
    // Positions without a named check, such as 3, are covered by the reg(i) loop.
    for (uint32_t i = 0; i < VI::RegisterCount; ++i) row[i] = 0x100 + i;
    VI vi = fromRow(row);
    EXPECT_EQ(vi.status, 0x100u);
    EXPECT_EQ(vi.origin, 0x101u);
    EXPECT_EQ(vi.width, 0x102u);
    EXPECT_EQ(vi.current, 0x104u);
    EXPECT_EQ(vi.hStart, 0x109u);
    EXPECT_EQ(vi.vStart, 0x10Au);
    EXPECT_EQ(vi.xScale, 0x10Cu);
    EXPECT_EQ(vi.yScale, 0x10Du);
    for (uint32_t i = 0; i < VI::RegisterCount; ++i) EXPECT_EQ(vi.reg(i), 0x100 + i);
}

// The address is the origin less one row: type 2 takes 2 bytes a pixel, so 320 pixels are 0x280
// bytes and 0x100500 becomes 0x100280, while type 3 takes 4 bytes and gives 0x100000. Status bit
// 0x40 with an odd current takes off two rows. Bit 0x8 changes gamma from 1 to 1 / 2.2.
TEST(VI, FramebufferAddressTypeAndGamma) {
    struct Case {
        uint32_t status, origin, width, current;
        uint32_t address, type;
        float gamma;
    } cases[] = {
        {0x3202, 0x100500, 320, 0, 0x100280, 2, 1.0f},
        {0x3202 | 0x40, 0x100500, 320, 1, 0x100500 - 1280, 2, 1.0f},  // serrate, odd field: two rows
        {0x3202 | 0x40, 0x100500, 320, 0, 0x100280, 2, 1.0f},         // even field: one row
        {0x3203, 0x100500, 320, 0, 0x100000, 3, 1.0f},
        {0x320A, 0x100500, 320, 0, 0x100280, 2, 0.45454544f},
        {0x3202, 0x200, 320, 0, 0x200, 2, 1.0f},  // origin below one row stays
        {0x3201, 0x100500, 320, 0, 0x100500, 0, 1.0f},  // type 1 is blank
        {0x3200, 0x100500, 320, 0, 0x100500, 0, 1.0f},
    };
    for (const Case& c : cases) {
        VI vi;
        vi.status = c.status;
        vi.origin = c.origin;
        vi.width = c.width;
        vi.current = c.current;
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.origin);
        EXPECT_EQ(vi.framebufferAddress(), c.address);
        EXPECT_EQ(vi.pixelType(), c.type);
        EXPECT_FLOAT_EQ(vi.gamma(), c.gamma);
    }
}

// The start is the upper half of hStart, 0x6C in the first value and 0 in the second. Type 1
// counts as visible although pixelType() reports it as 0, so neither method can stand in for the
// other.
TEST(VI, VisibleNeedsAStartAndAType) {
    VI vi;
    vi.status = 0x3201;
    vi.hStart = 0x006C02EC;
    EXPECT_TRUE(vi.visible());
    vi.hStart = 0x000002EC;
    EXPECT_FALSE(vi.visible());
    vi.hStart = 0x006C02EC;
    vi.status = 0x3200;
    EXPECT_FALSE(vi.visible());
}

// hStart runs from 108 to 748, 640 output pixels, which an xScale of 0x200 / 1024 turns into 320.
// vStart runs from 37 to 511, 474 half-lines or 237 lines, rounded up to a multiple of four.
TEST(VI, FramebufferSizeByMode) {
    struct Case {
        uint32_t status, width, hStart, vStart, xScale, yScale;
        uint32_t w, h;
    } cases[] = {
        // 474 half-lines at 1:1 vertical scale: h0 237 rounds to 240.
        {0x3202, 320, 0x006C02EC, 0x002501FF, 0x200, 0x400, 320, 240},
        // Serrate with 640 wide but 320 shown: half the width, twice the lines
        // (474, already a multiple of four after the rounding: 476).
        {0x3242, 640, 0x006C02EC, 0x002501FF, 0x200, 0x400, 320, 476},
        // Serrate with all 640 shown keeps the width.
        {0x3242, 640, 0x006C02EC, 0x002501FF, 0x400, 0x400, 640, 240},
        // Blank modes have no picture rather than an undefined one.
        {0x3202, 0, 0x006C02EC, 0x002501FF, 0x200, 0x400, 0, 0},
        {0x3202, 320, 0x006C02EC, 0x002501FF, 0x200, 0x000, 0, 0},
        {0x3242, 640, 0x006C02EC, 0x002501FF, 0x000, 0x400, 0, 0},
    };
    for (const Case& c : cases) {
        VI vi;
        vi.status = c.status;
        vi.width = c.width;
        vi.hStart = c.hStart;
        vi.vStart = c.vStart;
        vi.xScale = c.xScale;
        vi.yScale = c.yScale;
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " width " << std::dec << c.width);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(vi.framebufferSize(), (VI::Size{c.w, c.h}));
    }
}

TEST(VI, SameOutputAreaIgnoresBitsOutsideTheFields) {
    VI a;
    a.width = 320;
    a.hStart = 0x006C02EC;
    a.vStart = 0x002501FF;
    a.xScale = 0x00000200;
    a.yScale = 0x00000400;
    VI b = a;
    // The masks set only bits above the 10-bit start and end fields and the 12-bit scale and
    // offset fields.
    b.hStart |= 0xFC00FC00;
    b.vStart |= 0xFC00FC00;
    b.xScale |= 0xF000F000;
    b.yScale |= 0xF000F000;
    b.origin = 0x1234;
    EXPECT_TRUE(a.sameOutputArea(b));
    EXPECT_TRUE(a.differs(b));
    EXPECT_FALSE(a.differs(a));
    VI c = a;
    // One unit in the upper half is an offset inside its field, so the areas differ.
    c.xScale = 0x00010200;
    EXPECT_FALSE(a.sameOutputArea(c));
    c = a;
    c.width = 640;
    EXPECT_FALSE(a.sameOutputArea(c));
}

TEST(VI, ScaleAndOffset) {
    VI vi;
    // The upper half is the offset and the lower half the step, both in 1/1024. The factor is the
    // step's inverse: 1024 / 0x200 is 2, and the offset 0x200 / 1024 is 0.5.
    vi.xScale = (0x200u << 16) | 0x200;
    vi.yScale = (0x100u << 16) | 0x400;
    EXPECT_FLOAT_EQ(vi.xScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ(vi.yScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(vi.xOffset(), 0.5f);
    EXPECT_FLOAT_EQ(vi.yOffset(), 0.25f);
    EXPECT_EQ(vi.outputRect(), (VI::Rect{0, 0, 640, 480}));
}

TEST(VIHistory, RingsAndFrameRate) {
    VIHistory h;
    EXPECT_EQ(h.viIndex, 0u);
    EXPECT_EQ(h.countIndex, 0u);
    EXPECT_EQ(h.estimateFrameRate(), 0u);
    struct Case {
        uint32_t counts[3];
        uint32_t rate;
    } cases[] = {{{2, 2, 2}, 30}, {{1, 1, 1}, 60}, {{2, 2, 3}, 0}, {{0, 0, 0}, 0}, {{3, 3, 3}, 20}};
    // The history carries over between rows, so three pushes must displace the row before. The
    // rate is 60 over the count all three share, as 60 / 3 = 20; unequal or zero counts give 0.
    for (const Case& c : cases) {
        for (uint32_t n : c.counts) h.pushUpdateCount(n);
        EXPECT_EQ(h.estimateFrameRate(), c.rate) << c.counts[0] << c.counts[1] << c.counts[2];
    }
    VIHistory r;
    // The index advances before the write, so the first push lands in slot 1, not 0.
    r.pushUpdateCount(7);
    EXPECT_EQ(r.countIndex, 1u);
    EXPECT_EQ(r.updateCounts[1], 7u);
    VI a;
    a.origin = 1;
    VI b;
    b.origin = 2;
    r.pushVI(a, 320);
    EXPECT_EQ(r.viIndex, 1u);
    EXPECT_EQ(r.current().vi.origin, 1u);
    EXPECT_EQ(r.current().framebufferWidth, 320u);
    r.pushVI(b, 640);
    // The third push wraps round: the slots written are 1, 2, then 0, and b stays in slot 2.
    r.pushVI(a, 1);
    EXPECT_EQ(r.viIndex, 0u);
    EXPECT_EQ(r.entries[0].framebufferWidth, 1u);
    EXPECT_EQ(r.entries[2].vi.origin, 2u);
}

TEST(PixelConversions, Table) {
    // Five bits a channel and one of alpha. Widening repeats the top bits below, so 31 becomes 255
    // and 1 becomes 8.
    struct C16 {
        uint16_t c;
        Vidra::float4 v;
    } c16[] = {
        {0xFFFF, {1, 1, 1, 1}},
        {0x0001, {0, 0, 0, 1}},
        {0xF800, {1, 0, 0, 0}},
        {0x0842, {8.0f / 255, 8.0f / 255, 8.0f / 255, 0}},  // 1 widens to 8
    };
    for (const C16& c : c16) {
        Vidra::float4 v = Vidra::rgba16ToFloat4(c.c);
        EXPECT_FLOAT_EQ(v.x, c.v.x) << std::hex << c.c;
        EXPECT_FLOAT_EQ(v.y, c.v.y) << std::hex << c.c;
        EXPECT_FLOAT_EQ(v.z, c.v.z) << std::hex << c.c;
        EXPECT_FLOAT_EQ(v.w, c.v.w) << std::hex << c.c;
    }
    Vidra::float4 v = Vidra::rgba32ToFloat4(0xFF7F0033);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 127.0f / 255);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    EXPECT_FLOAT_EQ(v.w, 51.0f / 255);

    // 0.5 * 255 is exactly 127.5 and must give 127, which neither rounding halves up nor rounding
    // them to even would do.
    struct C32 {
        Vidra::float4 v;
        uint32_t c;
    } c32[] = {
        {{0.5f, 0, 1, 1}, 0x7F00FFFFu},            // 127.5 rounds down
        {{128.5f / 255, 0, 0, 0}, 0x80000000u},    // stays 128
        {{128.6f / 255, 0, 0, 0}, 0x81000000u},    // above a half rounds up
        {{-1.0f, 2.0f, 0, 0}, 0x00FF0000u},        // clamped
        {{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0xCC / 255.0f}, 0x336699CCu},
    };
    for (const C32& c : c32) EXPECT_EQ(Vidra::float4ToRgba32(c.v), c.c) << std::hex << c.c;

    // The low two bits are left out; above them lie 11 bits of mantissa and 3 of exponent. For
    // 0xE004 the base is 0x40000 - 0x800 = 0x3F800, and mantissa 1 makes 0x3F801. The largest
    // value, 0xFFFC, reaches 0x3FFFF, which is 1.0.
    struct Z {
        uint16_t z;
        float d;
    } zs[] = {
        {0xFFFC, 1.0f},
        {0x0000, 0.0f},
        {0x0004, 64.0f / 262143},                       // exponent 0 shifts by 6
        {0x2000, (0x40000 - 0x20000) / 262143.0f},      // exponent 1, no mantissa
        {0xE004, (1 - (0x40000 >> 7) + 0x40000) / 262143.0f},  // exponent 7 shifts by 0
    };
    for (const Z& z : zs) EXPECT_FLOAT_EQ(Vidra::depthToFloat(z.z), z.d) << std::hex << z.z;
}

}  // namespace
