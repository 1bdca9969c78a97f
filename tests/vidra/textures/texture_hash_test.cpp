// Texture hashes: goldens built from the byte runs each rule takes, hashed by
// xxhsum from a file, and the properties that tell the versions apart.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "../gbi/interpreter/interpreter_fixture.hpp"
#include "textures/texture_hash.hpp"

using namespace Vidra;

namespace {

// Checks hashTmemTexture in versions 0 to 5 against hashes of byte runs listed by hand, and shows
// which bytes and tile fields each version reacts to. Tmem supplies fixed contents, makeTile a
// tile, and a Golden names the runs that should enter the hash. goldenOf joins these runs, adds a
// trailer and has the result hashed apart from the tested function. The later tests need no
// golden: they change one byte or one field and compare two hashes.
struct Tmem {
    uint8_t bytes[4096];
    Tmem() {
        for (uint32_t i = 0; i < 4096; i++) {
            // The product alone repeats every 256 bytes; mixing in i >> 5 breaks that, so a run
            // from a wrong address shows up. Byte 0 is 7, for example, and byte 256 is 7 ^ 8 = 15.
            bytes[i] = uint8_t((i * 131 + 7) ^ (i >> 5));
        }
    }
};

LoadTile makeTile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    tile.palette = palette;
    return tile;
}

struct Golden {
    const char* name;
    LoadTile tile;
    uint32_t width, height, tlut, version;
    // Listed in the order the hash takes them. No run may pass 4096, because goldenOf does not
    // wrap; a wrapping read is given as two runs, such as {4000, 96} and {0, 32}.
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // TMEM address, length
};

uint64_t goldenOf(const Tmem& tmem, const Golden& g) {
    std::vector<uint8_t> bytes;
    for (auto [address, length] : g.runs) {
        bytes.insert(bytes.end(), tmem.bytes + address, tmem.bytes + address + length);
    }
    // Only the low 16 bits enter the trailer, so a width of 0x10000 + 32 counts as 32.
    const uint32_t w = g.width & 0xFFFF, h = g.height & 0xFFFF;
    // Written byte by byte, low byte first, so the layout does not depend on the host's byte
    // order.
    const uint8_t trailer[12] = {uint8_t(w),          uint8_t(w >> 8),          uint8_t(h),
                                 uint8_t(h >> 8),     uint8_t(g.tlut),          uint8_t(g.tlut >> 8),
                                 uint8_t(g.tlut >> 16), uint8_t(g.tlut >> 24),  uint8_t(g.tile.line),
                                 uint8_t(g.tile.line >> 8), g.tile.siz,         g.tile.fmt};
    bytes.insert(bytes.end(), trailer, trailer + sizeof(trailer));
    return vidra_test::xxhsumPrefix(bytes.data(), bytes.size());
}

TEST(TextureHash, GoldensOfTheRunsEachRuleTakesMatchXxhsum) {
    Tmem tmem;
    // Indices 1, 2 and 5 for the 4-bit case; the 64 indices of block 1 for the 8-bit one.
    tmem.bytes[0] = 0x21;
    tmem.bytes[1] = 0x52;
    Tmem ci8;
    for (uint32_t i = 0; i < 64; i++) {
        ci8.bytes[i] = uint8_t(64 + i);
    }
    // A palette has 16 entries of 8 bytes, 128 in all, in the upper half of TMEM; number 3 starts
    // at 2432.
    const uint32_t palette3 = 2048 + 3 * 128;
    // The narrow rows hold 16 texels of 2 bytes, 32 of each 64-byte step: version 2 takes four
    // such runs, versions 0 and 1 take 3 * 64 + 32 = 224 bytes at once. From version 4 the
    // incomplete last word of an odd row is read with its halves swapped, so the 11-byte row takes
    // 8 bytes at 16 and 3 at 28, not 24. The 100 rows would need 6400 bytes and stop at 4096.
    const Golden goldens[] = {
        {"16-bit 32x32, rows as one run", makeTile(0, 2, 8, 0), 32, 32, 0, 5, {{0, 2048}}},
        {"narrow rows v2, row by row", makeTile(0, 2, 8, 16), 16, 4, 0, 2, {{128, 32}, {192, 32}, {256, 32}, {320, 32}}},
        {"narrow rows v1, gaps taken", makeTile(0, 2, 8, 16), 16, 4, 0, 1, {{128, 224}}},
        {"narrow rows v0 as v1", makeTile(0, 2, 8, 16), 16, 4, 0, 0, {{128, 224}}},
        {"odd row of 6 bytes v3", makeTile(0, 2, 2, 0), 3, 2, 0, 3, {{0, 6}, {16, 6}}},
        {"odd row of 6 bytes v4, swapped tail", makeTile(0, 2, 2, 0), 3, 2, 0, 4, {{0, 6}, {16, 2}, {20, 4}}},
        {"odd row of 11 bytes v4", makeTile(4, 0, 2, 0), 22, 2, 0, 4, {{0, 11}, {16, 8}, {28, 3}}},
        {"run past 4096 wraps", makeTile(0, 2, 8, 500), 32, 2, 0, 5, {{4000, 96}, {0, 32}}},
        {"long run takes no byte twice", makeTile(0, 2, 8, 256), 32, 100, 0, 5, {{2048, 2048}, {0, 2048}}},
        {"RGBA32 rows in both halves", makeTile(0, 3, 4, 0), 8, 2, 0, 5, {{0, 16}, {32, 16}, {2048, 16}, {2080, 16}}},
        {"RGBA32 v1 runs in both halves", makeTile(0, 3, 4, 0), 8, 2, 0, 1, {{0, 48}, {2048, 48}}},
        {"RGBA32 v1 wraps inside each half", makeTile(0, 3, 16, 250), 32, 2, 0, 1,
         {{2000, 48}, {0, 144}, {2048 + 2000, 48}, {2048, 144}}},
        {"CI8 v2 runs on into the upper half", makeTile(2, 1, 4, 250), 32, 4, 0x8000, 2, {{2000, 128}, {2048, 2048}}},
        {"CI8 v3 wraps inside the lower half", makeTile(2, 1, 4, 250), 32, 4, 0x8000, 3,
         {{2000, 48}, {0, 80}, {2048, 2048}}},
        {"CI4 v4, whole palette", makeTile(2, 0, 1, 0, 3), 4, 1, 0x8000, 4, {{0, 2}, {palette3, 128}}},
        {"CI4 v5, used entries", makeTile(2, 0, 1, 0, 3), 4, 1, 0x8000, 5,
         {{0, 2}, {palette3 + 8, 8}, {palette3 + 16, 8}, {palette3 + 40, 8}}},
        {"height 0 takes no texels", makeTile(0, 2, 8, 0), 32, 0, 0, 5, {}},
        {"width above 16 bits", makeTile(0, 2, 8, 0), 0x10000 + 32, 32, 0, 5, {{0, 2048}}},
    };
    for (const Golden& g : goldens) {
        EXPECT_EQ(hashTmemTexture(tmem.bytes, g.tile, g.width, g.height, g.tlut, g.version), goldenOf(tmem, g))
            << g.name;
    }
    // Indices 64 to 127 use the entries from 2048 + 64 * 8, which is 2048 + 512, for 64 * 8 = 512
    // bytes.
    const Golden full{"CI8 v5, a fully used block in one run", makeTile(2, 1, 8, 0), 64, 1, 0xC000, 5,
                      {{0, 64}, {2048 + 512, 512}}};
    EXPECT_EQ(hashTmemTexture(ci8.bytes, full.tile, full.width, full.height, full.tlut, full.version),
              goldenOf(ci8, full))
        << full.name;
}

TEST(TextureHash, GapBytesBetweenRowsCountOnlyInVersionsZeroAndOne) {
    Tmem a, b;
    b.bytes[128 + 40] ^= 0xFF;  // row 0 holds bytes 128..159; 168 is in its gap
    const LoadTile tile = makeTile(0, 2, 8, 16);
    for (uint32_t version = 0; version <= 5; version++) {
        const bool differs = hashTmemTexture(a.bytes, tile, 16, 4, 0, version) !=
                             hashTmemTexture(b.bytes, tile, 16, 4, 0, version);
        EXPECT_EQ(differs, version < 2) << "version " << version;
    }
    // Equal hashes also show that the version number itself is not hashed.
    EXPECT_EQ(hashTmemTexture(a.bytes, tile, 16, 4, 0, 0), hashTmemTexture(a.bytes, tile, 16, 4, 0, 1));
}

TEST(TextureHash, AnUnusedPaletteEntryChangesVersionFourButNotFive) {
    Tmem base;
    base.bytes[0] = 0x21;
    base.bytes[1] = 0x52;
    const LoadTile tile = makeTile(2, 0, 1, 0, 3);
    const uint32_t palette3 = 2048 + 3 * 128;
    Tmem unused = base, used = base;
    // Version 4 takes all 128 bytes of the palette and notices this change; version 5 takes only
    // entries 1, 2 and 5.
    unused.bytes[palette3 + 8 * 7] ^= 0xFF;  // entry 7: no texel uses it
    used.bytes[palette3 + 8 * 5 + 3] ^= 0xFF;
    for (uint32_t version : {4u, 5u}) {
        const uint64_t h = hashTmemTexture(base.bytes, tile, 4, 1, 0x8000, version);
        EXPECT_EQ(h != hashTmemTexture(unused.bytes, tile, 4, 1, 0x8000, version), version == 4)
            << "version " << version;
        EXPECT_NE(h, hashTmemTexture(used.bytes, tile, 4, 1, 0x8000, version)) << "version " << version;
    }
}

TEST(TextureHash, TlutLineSizAndFmtEachChangeEveryVersion) {
    Tmem tmem;
    const LoadTile base = makeTile(2, 1, 4, 0);
    struct Variant {
        const char* what;
        LoadTile tile;
        uint32_t tlut;
    };
    // Each variant alters one value that stands in the trailer, so the hash has to change even if
    // the same texels are read.
    LoadTile line = base, siz = base, fmt = base;
    line.line = 5;
    siz.siz = 2;
    fmt.fmt = 3;
    const Variant variants[] = {
        {"tlut", base, 0xC000}, {"line", line, 0x8000}, {"siz", siz, 0x8000}, {"fmt", fmt, 0x8000}};
    for (uint32_t version = 0; version <= 5; version++) {
        const uint64_t h = hashTmemTexture(tmem.bytes, base, 16, 4, 0x8000, version);
        for (const Variant& v : variants) {
            EXPECT_NE(h, hashTmemTexture(tmem.bytes, v.tile, 16, 4, v.tlut, version))
                << v.what << " in version " << version;
        }
    }
}

}  // namespace
