// The CPU rasteriser model that the pixel tests compare against, checked on
// values worked out by hand from the command formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "support/rdp_reference.hpp"

namespace {

using namespace rdp_reference;

TEST(RdpReference, TileCoordinatesShiftOffsetClampMirrorAndMask) {
    struct Case {
        double texels;  // coordinate before the tile's rules
        uint8_t shift;
        uint16_t ul, lr;  // 10.2
        uint8_t mask, cm;
        int32_t want;
    };
    const Case cases[] = {
        {5.5, 0, 0, 28, 2, 0, 1},    // wrap by 4
        {6.0, 0, 0, 28, 2, 1, 1},    // mirror: 4 5 6 7 read 3 2 1 0
        {4.0, 0, 0, 28, 2, 1, 3},    //
        {7.9, 0, 0, 28, 2, 1, 0},    //
        {9.0, 0, 0, 28, 2, 1, 1},    // 8 starts forwards again
        {9.0, 0, 0, 12, 0, 0, 3},    // no mask: clamped at lr 3.0
        {-0.5, 0, 0, 12, 0, 0, 0},   // and at 0
        {9.0, 0, 0, 12, 3, 2, 3},    // clamp before the mask
        {9.0, 0, 0, 60, 3, 0, 1},    // mask alone wraps
        {6.0, 1, 0, 60, 0, 0, 3},    // shift 1 halves
        {3.0, 15, 0, 60, 3, 0, 6},   // shift 15 doubles
        {5.0, 0, 8, 60, 0, 0, 3},    // offset by ul 2.0
        {1.0, 0, 8, 60, 2, 0, 3},    // below ul, wrapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tileTexel(int32_t(c.texels * 1024), c.shift, c.ul, c.lr, c.mask, c.cm), c.want)
            << c.texels << " shift " << int(c.shift) << " ul " << c.ul << " mask " << int(c.mask) << " cm "
            << int(c.cm);
    }
}

TEST(RdpReference, TexelFormatsWidenTheirChannels) {
    struct Case {
        const char* name;
        uint8_t fmt, siz;
        int32_t s, t;
        Rgba8 want;
    };
    // TMEM: 0x4C 0xB5 0x3C 0x9A at 0, 0x12 0x34 at 4; row 1 (line 1) swapped,
    // so its first byte lies at 12; 32-bit RGBA 1 2 at 0x10 and 3 4 at 0x810.
    Rdp rdp(nullptr, 0);
    const uint8_t bytes[] = {0x4C, 0xB5, 0x3C, 0x9A, 0x12, 0x34};
    std::copy(std::begin(bytes), std::end(bytes), rdp.tmem.begin());
    rdp.tmem[12] = 0x77;
    rdp.tmem[0x10] = 1, rdp.tmem[0x11] = 2, rdp.tmem[0x810] = 3, rdp.tmem[0x811] = 4;
    const Case cases[] = {
        {"I4 high nibble", 4, 0, 0, 0, {68, 68, 68, 68}},
        {"I4 low nibble", 4, 0, 1, 0, {204, 204, 204, 204}},
        {"IA4 5 and 1", 3, 0, 2, 0, {182, 182, 182, 255}},
        {"IA4 2 and 1", 3, 0, 3, 0, {73, 73, 73, 255}},
        {"IA8", 3, 1, 2, 0, {51, 51, 51, 204}},
        {"I8", 4, 1, 3, 0, {0x9A, 0x9A, 0x9A, 0x9A}},
        {"IA16", 3, 2, 2, 0, {0x12, 0x12, 0x12, 0x34}},
        {"I8 on an odd row", 4, 1, 0, 1, {0x77, 0x77, 0x77, 0x77}},
        {"RGBA32 over both halves", 0, 3, 0, 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Tile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = 1;
        tile.tmem = c.fmt == 0 ? 2 : 0;
        EXPECT_EQ(rdp.texel(tile, c.s, c.t, 0), c.want) << c.name;
    }
}

TEST(RdpReference, ATlutIndexesAnyFourOrEightBitTexelAndOtherWideTexelsAreWhole) {
    struct Case {
        const char* name;
        uint8_t fmt, siz, palette;
        uint16_t tmem;
        int32_t s, t;
        uint32_t tlut;
        Rgba8 want;
    };
    // TMEM: 0x4C 0xB5 at 0; palette entry 36 (palette 2, index 4) RGBA16
    // 0xF801 and entry 0xB5 IA16 0x6633; 32-bit bytes 11 22 33 44 at 0x20
    // with other bytes above them; A1 A2 at 4 and A3 A4 at 0x804.
    Rdp rdp(nullptr, 0);
    rdp.tmem[0] = 0x4C, rdp.tmem[1] = 0xB5;
    rdp.tmem[0x800 + 8 * 36] = 0xF8, rdp.tmem[0x800 + 8 * 36 + 1] = 0x01;
    rdp.tmem[0x800 + 8 * 0xB5] = 0x66, rdp.tmem[0x800 + 8 * 0xB5 + 1] = 0x33;
    const uint8_t wide[] = {0x11, 0x22, 0x33, 0x44};
    for (uint32_t k = 0; k < 4; k++) rdp.tmem[0x20 + k] = wide[k], rdp.tmem[0x820 + k] = 0x99;
    rdp.tmem[4] = 0xA1, rdp.tmem[5] = 0xA2, rdp.tmem[0x804] = 0xA3, rdp.tmem[0x805] = 0xA4;
    const Case cases[] = {
        {"I4 through an RGBA16 palette", 4, 0, 2, 0, 0, 0, 2, {255, 0, 0, 255}},
        {"IA8 through an IA16 palette", 3, 1, 0, 0, 1, 0, 3, {0x66, 0x66, 0x66, 0x33}},
        {"CI8 without a TLUT", 2, 1, 0, 0, 1, 0, 0, {0xB5, 0xB5, 0xB5, 0xB5}},
        {"IA16 with a TLUT on", 3, 2, 0, 0, 0, 0, 2, {0x4C, 0x4C, 0x4C, 0xB5}},
        {"IA32 in a row", 3, 3, 0, 4, 0, 0, 0, {0x11, 0x22, 0x33, 0x44}},
        {"I32 in a row", 4, 3, 0, 4, 0, 0, 0, {0x11, 0x22, 0x33, 0x44}},
        // Row 1 of a tile at the last lower-half word starts again at 0 (swapped).
        {"RGBA32 wrapping in the lower half", 0, 3, 0, 255, 0, 1, 0, {0xA1, 0xA2, 0xA3, 0xA4}},
    };
    for (const Case& c : cases) {
        Tile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = 1;
        tile.tmem = c.tmem;
        tile.palette = c.palette;
        EXPECT_EQ(rdp.texel(tile, c.s, c.t, c.tlut), c.want) << c.name;
    }
}

class RdpReferenceMemory : public testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    Rdp rdp{ram.data(), uint32_t(ram.size())};
};

TEST_F(RdpReferenceMemory, ColourIndexedTexelsGoThroughTheirPaletteRow) {
    // CI4 texels 0x01 0x23 ... at 0x1000, an RGBA16 palette of 32 entries at 0x2000.
    for (uint32_t i = 0; i < 8; i++) {
        setGuestByte(ram.data(), 0x1000 + i, uint8_t((2 * i) << 4 | (2 * i + 1)));
    }
    for (uint32_t i = 0; i < 32; i++) {
        setGuestHalf(ram.data(), 0x2000 + 2 * i, uint16_t(0x1000 + 3 * i));
    }
    rdp.run({
        command(0xFD100000, 0x2000),  // texture image RGBA16 width 1
        command(0xF5000100, 0x07000000),  // tile 7 at TMEM word 256
        command(0xF0000000, 0x0707C000),  // load TLUT of 32 entries
        command(0xFD500000, 0x1000),      // texture image CI 16-bit
        command(0xF5500000, 0x07000000),  // tile 7 at word 0
        command(0xF3000000, 0x07003800),  // load block of 4 16-bit texels (one word)
        command(0xF5400200, 0x00100000),  // tile 0: CI4, line 1, palette 1
    });
    EXPECT_TRUE(rdp.unsupported.empty());
    // Entry i lies at 0x800 + 8 i, four times; texel 5 of palette 1 is entry 21.
    EXPECT_EQ(rdp.tmem[0x800 + 8 * 21], 0x10);
    EXPECT_EQ(rdp.tmem[0x800 + 8 * 21 + 7], 0x3F);
    EXPECT_EQ(rdp.texel(rdp.tiles[0], 5, 0, 2), fromRgba16(0x1000 + 3 * 21));
    EXPECT_EQ(rdp.texel(rdp.tiles[0], 0, 0, 3), (Rgba8{0x10, 0x10, 0x10, 0x30}));  // entry 16 as IA16
}

TEST_F(RdpReferenceMemory, TextureRectanglesDrawTexelsByTheRowsAndFlipTheirAxes) {
    // A 4 x 2 RGBA16 texture at 0x1000, texel (s, t) = 0x0101 * (1 + s + 4 t).
    for (uint32_t i = 0; i < 8; i++) {
        setGuestHalf(ram.data(), 0x1000 + 2 * i, uint16_t(0x0101 * (1 + i)));
    }
    const std::vector<Command> setup = {
        command(0xFF10000F, 0x4000),          // colour image RGBA16, 16 wide
        command(0xED000000, 0x00040020),      // scissor 16 x 8
        command(0xEF000C00 | (2u << 20), 0),  // copy cycle
        command(0xFD100003, 0x1000),          // texture image, 4 wide
        command(0xF5100200, 0x07000000),
        command(0xF4000000, 0x0700C004),      // load tile 4 x 2
        command(0xF5100200, 0x00000000),      // tile 0, line 1
        command(0xF2000000, 0x0000C004),
    };
    auto pixel = [&](uint32_t x, uint32_t y) { return guestHalf(ram.data(), 0x4000 + 2 * (16 * y + x)); };
    std::vector<Command> plain = setup;
    plain.push_back(command(0xE400C004, 0x00000000));  // (0, 0)-(3, 1) inclusive
    plain.push_back(command(0x00000000, 0x10000400));  // dsdx 4.0 (copy), dtdy 1.0
    rdp.run(plain);
    EXPECT_EQ(rdp.tmem[8], 0x07);  // odd row swapped: texel (2, 1) starts the word's first half
    EXPECT_EQ(pixel(0, 0), 0x0101);
    EXPECT_EQ(pixel(3, 0), 0x0404);
    EXPECT_EQ(pixel(1, 1), 0x0606);
    EXPECT_EQ(pixel(4, 0), 0);

    std::vector<Command> flipped = setup;
    flipped.push_back(command(0xE500C00C, 0x00008000));  // at x 2, 2 wide and 4 high
    flipped.push_back(command(0x00000000, 0x10000400));
    rdp.run(flipped);
    EXPECT_EQ(pixel(2, 0), 0x0101);
    EXPECT_EQ(pixel(3, 0), 0x0505);  // t grows to the right
    EXPECT_EQ(pixel(2, 3), 0x0404);  // s grows downwards
    EXPECT_TRUE(rdp.unsupported.empty());
}

}  // namespace
