// TMEM loads: what the load commands record, and the replay of the records
// into TMEM byte for byte (odd-row swap, split 32-bit RGBA, TLUT copies,
// wrapping), with expectations computed straight from guest bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/configuration.hpp"
#include "gbi/format_string.hpp"
#include "interpreter_fixture.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Tests texture loads in two stages: setTextureImage and setTile fill registers, a load call
// appends a LoadOperation with copies of them to the current workload, and replaying the record
// moves guest bytes into rdp.tmem. The registers must therefore be set before the load, and TMEM
// is compared after the replay. Expected bytes come from guest(), and a filler value shows what no
// load has written. Later tests cover warnings, the replacement hash and loads that come from
// framebuffers.
constexpr uint32_t ImageAddress = 0x20000;
constexpr uint8_t Untouched = 0xEE;

struct LoadFixture : Fixture {
    // The Fixture base is built first, so the state behind this reference already exists.
    RDP& rdp = *state->rdp;

    LoadFixture() {
        // Every guest byte differs from its neighbours, so any misplaced byte shows.
        for (uint32_t a = ImageAddress; a < ImageAddress + 0x10000; a++) {
            // A step of one address adds 7 and a step of 256 adds 13, modulo 256: 0x20000 holds 0,
            // 0x20001 holds 7 and 0x20100 holds 13.
            ram.byte(a, uint8_t((a * 7 + (a >> 8) * 13) & 0xFF));
        }
        std::memset(rdp.tmem, Untouched, sizeof(rdp.tmem));
    }
    // Guest words are stored in host order, so guest byte 0x20000 lies at host offset 0x20003.
    uint8_t guest(uint32_t a) { return ram.data()[a ^ 3]; }
    std::vector<LoadOperation>& loads() { return state->currentWorkload().drawData.loadOperations; }
    // Replays in the order of recording, so where two loads overlap in TMEM the later one wins.
    void replayAll() {
        for (const LoadOperation& load : loads()) {
            rdp.replayLoadOperation(load);
        }
    }
    // line and tmem count 64-bit TMEM words. The remaining settings stay 0, and the load call
    // supplies the coordinates.
    void tile(uint8_t index, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
        rdp.setTile(index, fmt, siz, line, tmem, palette, 0, 0, 0, 0, 0, 0);
    }
};

TEST(TMEMLoads, TileLoadOf32x32SixteenBitFillsItsWordsWithOddRowsSwapped) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 32, ImageAddress);
    f.tile(7, 0, 2, 8, 64);
    // Coordinates are in quarter texels and include the last one, so 31 << 2 ends at texel 31. 32
    // texels of 2 bytes fill 64 bytes, the 8 words given as line, and 32 rows take 256 words.
    f.rdp.loadTile(7, 0, 0, 31 << 2, 31 << 2);
    ASSERT_EQ(f.loads().size(), 1u);
    f.replayAll();
    for (uint32_t r = 0; r < 32; r++) {
        const uint32_t swap = (r & 1) ? 4 : 0;
        for (uint32_t byte = 0; byte < 64; byte++) {
            // Odd rows have the two 4-byte halves of each word exchanged: byte 0 of row 1 goes to
            // 512 + 64 + 4 = 580, and byte 4 goes to 576.
            const uint32_t at = 64 * 8 + r * 64 + (byte ^ swap);
            ASSERT_EQ(f.rdp.tmem[at], f.guest(ImageAddress + r * 64 + byte)) << "row " << r << " byte " << byte;
        }
    }
    for (uint32_t a = 0; a < 4096; a++) {
        if (a < 64 * 8 || a >= (64 + 256) * 8) {
            ASSERT_EQ(f.rdp.tmem[a], Untouched) << "byte " << a << " outside words 64-319";
        }
    }
}

TEST(TMEMLoads, BlockLoadSwapsEveryOtherRowOfDxtAndNeverWithDxtZero) {
    // The row counter gains dxt per word and a row is 2048, so 256 gives rows of 8 words with
    // words 8-15 the first to be swapped. With 0 the counter stays in row 0 and nothing is
    // swapped.
    for (uint16_t dxt : {uint16_t(256), uint16_t(0)}) {
        LoadFixture f;
        f.rdp.setTextureImage(0, 2, 1, ImageAddress);
        f.tile(7, 0, 2, 0, 0);
        f.rdp.loadBlock(7, 0, 0, 255, dxt);  // 64 words of four 16-bit texels
        ASSERT_EQ(f.loads().size(), 1u);
        f.replayAll();
        for (uint32_t word = 0; word < 64; word++) {
            const uint32_t swap = (dxt != 0 && ((word / 8) & 1)) ? 4 : 0;
            for (uint32_t k = 0; k < 8; k++) {
                ASSERT_EQ(f.rdp.tmem[8 * word + (k ^ swap)], f.guest(ImageAddress + 8 * word + k))
                    << "dxt " << dxt << " word " << word << " byte " << k;
            }
        }
        EXPECT_EQ(f.rdp.tmem[64 * 8], Untouched);
    }
}

// A block of many rows whose step does not divide 2048: the step is rounded
// up, so the row counter runs a little ahead of the image's rows, and a row
// boundary only moves where that excess has added up to a whole step. Word i
// lies in row (i * dxt) >> 11 of the load, whatever the order of additions.
TEST(TMEMLoads, TallBlockWithAStepThatDoesNotDivide2048SwapsTheRowsTheCounterReaches) {
    struct Case {
        const char* what;
        uint8_t fmt, siz;
        uint32_t texelsPerRow, rows;
        uint16_t tmem;
    };
    const Case cases[] = {
        {"RGBA16, 24 texels a row, 40 rows", 0, 2, 24, 40, 16},
        {"RGBA16, 24 texels a row, 85 rows", 0, 2, 24, 85, 8},  // past the end of TMEM
        {"CI8, 40 texels a row, 51 rows", 2, 1, 40, 51, 100},
        {"RGBA32 split, 12 texels a row, 40 rows", 0, 3, 12, 40, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool split = c.fmt == 0 && c.siz == 3;
        // siz is the base 2 logarithm of the texel size in 4-bit units: 24 texels of siz 2 give
        // (24 << 2) >> 1 = 48 bytes, or 6 words.
        const uint32_t bytesPerRow = (c.texelsPerRow << c.siz) >> 1;
        const uint32_t wordsPerRow = bytesPerRow / 8;
        // The step a display list computes for such a row: 2048 / words, rounded up.
        const uint32_t dxt = (2048 + wordsPerRow - 1) / wordsPerRow;
        ASSERT_NE(2048 % wordsPerRow, 0u);
        const uint32_t words = wordsPerRow * c.rows;

        LoadFixture f;
        f.rdp.setTextureImage(c.fmt, c.siz, 1, ImageAddress);
        f.tile(7, c.fmt, c.siz, 0, c.tmem);
        f.rdp.loadBlock(7, 0, 0, uint16_t(c.texelsPerRow * c.rows - 1), uint16_t(dxt));
        ASSERT_EQ(f.loads().size(), 1u);
        f.replayAll();

        std::vector<uint8_t> expected(4096, Untouched);
        uint32_t swappedWords = 0;
        for (uint32_t i = 0; i < words; i++) {
            const uint32_t row = uint32_t((uint64_t(i) * dxt) >> 11);
            // The excess must not reach a whole step. In the 85-row case the last word is 509, and
            // 509 * 342 = 84 * 2048 + 2046, just 2 short of row 85.
            ASSERT_EQ(row, i / wordsPerRow) << "the rounded step keeps word " << i << " in its image row";
            const uint32_t x = (row & 1) ? 4 : 0;
            swappedWords += x != 0;
            uint8_t s[8];
            for (uint32_t k = 0; k < 8; k++) {
                s[k] = f.guest(ImageAddress + 8 * i + k);
            }
            if (split) {
                // A split load puts 4 bytes of a source word in each half of TMEM, so the address
                // moves on by 4 and not by 8. The start is cut to the lower 2 KB.
                const uint32_t a = ((8u * c.tmem) & 0x7F8) + 4 * i;
                const uint8_t lower[4] = {s[0], s[1], s[4], s[5]};
                const uint8_t upper[4] = {s[2], s[3], s[6], s[7]};
                for (uint32_t k = 0; k < 4; k++) {
                    // The first two bytes of each texel go to the lower half and the last two to
                    // the same offset 0x800 higher. Masking with 0x7FF before the 0x800 is added
                    // keeps a long run inside its own half.
                    expected[((a + k) ^ x) & 0x7FF] = lower[k];
                    expected[(((a + k) ^ x) & 0x7FF) | 0x800] = upper[k];
                }
            } else {
                const uint32_t a = 8 * (c.tmem + i);
                for (uint32_t k = 0; k < 8; k++) {
                    // Wraps at 4096 bytes: in the case that starts at word 8, word 504 of the load
                    // lands on byte 0.
                    expected[((a + k) ^ x) & 0xFFF] = s[k];
                }
            }
        }
        // Guards the test itself: about half of the rows are odd, so a low count would mean that
        // the cases no longer exercise the swap.
        EXPECT_GT(swappedWords, words / 3);
        // Compared as whole words, first byte highest, so that a failure prints both in TMEM byte
        // order and a swapped half is easy to see.
        for (uint32_t word = 0; word < 512; word++) {
            uint64_t have = 0, want = 0;
            for (uint32_t k = 0; k < 8; k++) {
                have = (have << 8) | f.rdp.tmem[8 * word + k];
                want = (want << 8) | expected[8 * word + k];
            }
            ASSERT_EQ(have, want) << std::hex << "TMEM word 0x" << word << " holds 0x" << have << ", not 0x" << want;
        }
    }
}

TEST(TMEMLoads, ThirtyTwoBitRGBASplitsOverBothHalvesAndIACopiesWhole) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 3, 4, ImageAddress);
    f.tile(0, 0, 3, 2, 16);  // RGBA32, 4 texels per row: 2 words per half-row
    f.tile(1, 3, 3, 2, 300);  // the same shape as IA
    f.rdp.loadTile(0, 0, 0, 3 << 2, 1 << 2);
    f.rdp.loadTile(1, 0, 0, 3 << 2, 0);
    f.replayAll();
    // RGBA: source word w of row r holds R0 G0 B0 A0 R1 G1 B1 A1.
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t swap = r ? 4 : 0;
        for (uint32_t w = 0; w < 2; w++) {
            const uint32_t src = ImageAddress + r * 16 + 8 * w;
            // A source word fills 4 bytes per half, but rows are still line * 8 = 16 bytes apart,
            // so row 1 starts at 144 and bytes 136-143 are not part of the load.
            const uint32_t a = 16 * 8 + r * 16 + 4 * w;
            const uint8_t lower[4] = {f.guest(src + 0), f.guest(src + 1), f.guest(src + 4), f.guest(src + 5)};
            const uint8_t upper[4] = {f.guest(src + 2), f.guest(src + 3), f.guest(src + 6), f.guest(src + 7)};
            for (uint32_t k = 0; k < 4; k++) {
                EXPECT_EQ(f.rdp.tmem[(a + k) ^ swap], lower[k]) << "row " << r << " word " << w;
                EXPECT_EQ(f.rdp.tmem[((a + k) ^ swap) + 0x800], upper[k]) << "row " << r << " word " << w;
            }
        }
    }
    // Equal texel size is not enough for the split: format 3 is copied as 16 plain bytes to word
    // 300, byte 2400, beyond the upper half of the RGBA load, which ends below 2200.
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_EQ(f.rdp.tmem[300 * 8 + k], f.guest(ImageAddress + k)) << "IA byte " << k;
    }
}

TEST(TMEMLoads, RunsPastTheEndOfTMEMOrOfTheLowerHalfWrapToZero) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 8, ImageAddress);
    f.tile(0, 0, 2, 0, 510);  // 4 words from word 510: 510, 511, 0, 1
    f.rdp.loadBlock(0, 0, 0, 15, 0);
    f.replayAll();
    for (uint32_t k = 0; k < 32; k++) {
        // Byte 16 of the load would land on 4096 and goes to 0 instead.
        const uint32_t at = (510 * 8 + k) & 0xFFF;
        EXPECT_EQ(f.rdp.tmem[at], f.guest(ImageAddress + k)) << "byte " << k;
    }

    LoadFixture g;
    g.rdp.setTextureImage(0, 3, 8, ImageAddress);
    g.tile(0, 0, 3, 0, 255);  // split: half-words from byte 0x7F8, then 0x7FC, 0x000, 0x004
    g.rdp.loadBlock(0, 0, 0, 7, 0);
    g.replayAll();
    const uint32_t halfAddress[4] = {0x7F8, 0x7FC, 0x000, 0x004};
    for (uint32_t w = 0; w < 4; w++) {
        const uint32_t src = ImageAddress + 8 * w;
        EXPECT_EQ(g.rdp.tmem[halfAddress[w]], g.guest(src)) << "word " << w;
        // The fourth lower byte comes from source byte 5, as the lower half takes bytes 0, 1, 4
        // and 5. The upper half starts with byte 2.
        EXPECT_EQ(g.rdp.tmem[halfAddress[w] + 3], g.guest(src + 5)) << "word " << w;
        EXPECT_EQ(g.rdp.tmem[halfAddress[w] | 0x800], g.guest(src + 2)) << "word " << w;
    }
    // The last half-word covers bytes 4-7, so byte 8 is the first one past the load.
    EXPECT_EQ(g.rdp.tmem[0x008], Untouched);
}

TEST(TMEMLoads, TLUTOfSixteenEntriesAtWord256FillsWords256To271FourTimesEach) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 16, ImageAddress);
    f.tile(7, 0, 0, 0, 256);
    // 15 << 2 is entry 15 in quarter units, so 16 entries are loaded. Each 2-byte entry is written
    // four times and fills one 64-bit word, which is why they reach word 271 and stop before 272.
    f.rdp.loadTLUT(7, 0, 0, 15 << 2, 0);
    f.replayAll();
    for (uint32_t e = 0; e < 16; e++) {
        for (uint32_t j = 0; j < 4; j++) {
            EXPECT_EQ(f.rdp.tmem[(256 + e) * 8 + 2 * j], f.guest(ImageAddress + 2 * e)) << "entry " << e;
            EXPECT_EQ(f.rdp.tmem[(256 + e) * 8 + 2 * j + 1], f.guest(ImageAddress + 2 * e + 1)) << "entry " << e;
        }
    }
    EXPECT_EQ(f.rdp.tmem[272 * 8], Untouched);
    EXPECT_EQ(f.rdp.tmem[255 * 8 + 7], Untouched);
}

TEST(TMEMLoads, CommandsRecordTheirLoadWithTileAndImageCopiesAndReplayUsesTheCopies) {
    Fixture f;
    // Through display-list commands: texture image, tile, load tile.
    f.ram.command(0x1000, 0xFD100000 | (32 - 1), ImageAddress);           // RGBA16, 32 wide
    f.ram.command(0x1008, 0xF5100000 | (8 << 9) | 0, 0x07000000);       // tile 7, line 8, tmem 0
    // The lower right corner is (124, 4) in quarter texels, which is texel 31 of row 1, so two
    // rows are loaded.
    f.ram.command(0x1010, 0xF4000000 | (0 << 12) | 0, 0x07000000 | (124 << 12) | 4);
    f.ram.command(0x1018, 0xDF000000, 0);
    f.state->rdp->setCommandTable(f.interpreter.gbiManager.rawRDPTable());
    Vidra::GBITable table;
    RDP::setupRDPCommands(table, true);
    // The RDP commands bring no handler that returns from a list, so one is added for the end
    // command at 0x1018.
    table.functions[0xDF] = [](State* s, const DisplayList** c) { *c = s->popReturnAddress(); };
    f.interpreter.activeTable = &table;
    f.runList(0x1000);
    const auto& loads = f.state->currentWorkload().drawData.loadOperations;
    ASSERT_EQ(loads.size(), 1u);
    const LoadOperation& load = loads[0];
    EXPECT_EQ(load.type, LoadOperationType::Tile);
    EXPECT_EQ(load.tileIndex, 7);
    EXPECT_EQ(load.lrs, 124);
    EXPECT_EQ(load.lrt, 4);
    EXPECT_EQ(load.tile.line, 8);
    EXPECT_EQ(load.tile.lrs, 124) << "the tile copy holds the stored coordinates";
    EXPECT_EQ(load.texture.address, ImageAddress);
    EXPECT_EQ(load.texture.width, 32);
    EXPECT_TRUE(f.state->pendingAttributes.bits & (1u << uint32_t(DrawAttribute::Texture)));

    // The registers change after the command; the replay still loads what was recorded.
    for (uint32_t a = 0; a < 128; a++) {
        // The record copies registers and not texels. The guest bytes are read at replay, so these
        // new values are the ones that arrive in TMEM.
        f.ram.byte(ImageAddress + a, uint8_t(a + 1));
    }
    f.state->rdp->setTextureImage(0, 2, 32, ImageAddress + 0x4000);
    // If the replay used the live registers, it would read from 0x4000 further on and write to
    // word 100.
    f.state->rdp->setTile(7, 0, 2, 8, 100, 0, 0, 0, 0, 0, 0, 0);
    f.state->rdp->replayLoadOperation(load);
    EXPECT_EQ(f.state->rdp->tmem[0], 1);
    // Row 1 starts at byte 64 of the source, which holds 65, and the odd-row swap moves it from 64
    // to 68.
    EXPECT_EQ(f.state->rdp->tmem[64 + 4], 65) << "row 1 swapped";
    EXPECT_EQ(f.state->rdp->tmemLoadOperations[0].lrs, 124);
}

TEST(TMEMLoads, BackwardsWidthsAndOversizedBlocksRecordNothingButKeepTheCoordinates) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 32, ImageAddress);
    f.tile(0, 0, 2, 8, 0);
    // The left edge, 40, lies right of the right edge, 36. The load is dropped, yet the tile still
    // takes the coordinates, which later commands can read.
    f.rdp.loadTile(0, 40, 4, 36, 8);
    EXPECT_TRUE(f.loads().empty());
    EXPECT_EQ(f.rdp.tiles[0].uls, 40);
    EXPECT_EQ(f.rdp.tiles[0].lrs, 36);
    EXPECT_EQ(f.rdp.tiles[0].lrt, 8);

    f.rdp.loadBlock(0, 0, 0, 2048, 0);
    EXPECT_TRUE(f.loads().empty()) << "2048 texels is more than a block holds";
    EXPECT_EQ(f.rdp.tiles[0].lrs, 2048);
    // Edges are inclusive, so 0 to 2047 spans 2048 texels. The block's fourth value is its dxt and
    // not a coordinate, and the record carries it in lrt.
    f.rdp.loadBlock(0, 0, 0, 2047, 7);
    ASSERT_EQ(f.loads().size(), 1u);
    EXPECT_EQ(f.loads()[0].lrt, 7) << "dxt travels as lrt";
    f.rdp.loadBlock(0, 9, 0, 8, 0);
    EXPECT_EQ(f.loads().size(), 1u);
}

// Unlike reversed widths, reversed rows are recorded and come to nothing at replay. The row count
// has to be signed there, as -1 read as unsigned would be 4294967295 rows.
TEST(TMEMLoads, RowsRunningBackwardsCopyNothing) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 32, ImageAddress);
    f.tile(0, 0, 2, 8, 0);
    f.rdp.loadTile(0, 0, 8, 124, 0);  // T1 - T0 + 1 = -1 rows
    f.rdp.loadTLUT(0, 0, 8, 60, 0);
    ASSERT_EQ(f.loads().size(), 2u);
    f.replayAll();
    for (uint32_t a = 0; a < 4096; a++) {
        ASSERT_EQ(f.rdp.tmem[a], Untouched);
    }
}

TEST(TMEMLoads, GuestReadsStayInsideGuestMemory) {
    LoadFixture f;
    // The last 16 bytes of guest memory, then 16 past its end.
    const uint32_t lastBytes = uint32_t(vidra_test::TestRDRAMSize) - 16;
    for (uint32_t a = lastBytes; a < lastBytes + 16; a++) {
        f.ram.byte(a, 0x5A);
    }
    f.rdp.setTextureImage(0, 2, 1, lastBytes);
    f.tile(0, 0, 2, 0, 0);
    f.rdp.loadBlock(0, 0, 0, 15, 0);  // 4 words: 2 inside, 2 outside
    f.rdp.setTextureImage(0, 2, 16, 0xFFFFFF);
    f.tile(1, 0, 0, 0, 256);
    f.rdp.loadTLUT(1, 0, 0, 15 << 2, 0);
    f.state->extendedRDRAM = true;
    f.rdp.setTextureImage(0, 2, 32, 0xFF000000);
    f.tile(2, 0, 2, 8, 100);
    f.rdp.loadTile(2, 0, 0, 124, 124);
    // All three loads are recorded, though two of them start outside guest memory. The bounds are
    // applied at replay, per piece read, which is why the first half of the block still arrives.
    ASSERT_EQ(f.loads().size(), 3u);
    f.replayAll();
    for (uint32_t a = 0; a < 16; a++) {
        EXPECT_EQ(f.rdp.tmem[a], 0x5A) << "inside: byte " << a;
    }
    // Bytes from outside are left out and not written as zeros, so the filler must survive in the
    // second half of the block and in the areas of the other two loads.
    for (uint32_t a = 16; a < 4096; a++) {
        ASSERT_EQ(f.rdp.tmem[a], Untouched) << "outside guest memory nothing is read: byte " << a;
    }
}

TEST(TMEMLoads, DeveloperModeWarnsWithTheLoadsNumberAndStillLoads) {
    // texts lists the expected messages in order. The TLUT case has both sizes wrong and expects
    // the image's message before the tile's.
    struct Case {
        const char* what;
        uint8_t imageSiz;
        uint8_t tileSiz;
        int kind;  // 0 tile, 1 block, 2 TLUT
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"tile", 3, 2, 0,
         {"Load Operation #1: RDP::loadTile called with texture image siz 3 and tile descriptor #5 with siz 2. "
          "Pixel size mismatch might not work correctly."}},
        {"block", 1, 2, 1,
         {"Load Operation #1: RDP::loadBlock called with texture image siz 1 and tile descriptor #5 with siz 2. "
          "Pixel size mismatch might not work correctly."}},
        {"TLUT", 1, 1, 2,
         {"Load Operation #1: RDP::loadTLUT called with incorrect texture image siz 1. Loading TLUTs that don't "
          "use 16-bit formats might not work correctly.",
          "Load Operation #1: RDP::loadTLUT called with incorrect tile descriptor #5 with siz 1. Loading TLUTs that "
          "don't use 4-bit formats as their tile size might not work correctly."}},
        {"matching tile", 2, 2, 0, {}},
        {"matching TLUT", 2, 0, 2, {}},
    };
    for (const Case& c : cases) {
        for (bool developer : {false, true}) {
            LoadFixture f;
            UserConfiguration user;
            user.developerMode = developer;
            f.state->context.userConfig = &user;
            f.rdp.setTextureImage(0, 2, 32, ImageAddress);
            f.tile(5, 0, 2, 8, 0);
            // With this load in front, the one under test has number 1, so a message that reported
            // a constant 0 would be caught.
            f.rdp.loadTile(5, 0, 0, 4, 4);  // load #0, no warning
            f.rdp.setTextureImage(0, c.imageSiz, 32, ImageAddress);
            f.tile(5, 0, c.tileSiz, 8, 0);
            if (c.kind == 0) f.rdp.loadTile(5, 0, 0, 4, 4);
            if (c.kind == 1) f.rdp.loadBlock(5, 0, 0, 4, 0);
            if (c.kind == 2) f.rdp.loadTLUT(5, 0, 0, 4, 0);
            // Holds in both modes: a warning changes neither the record nor the count.
            EXPECT_EQ(f.loads().size(), 2u) << c.what;
            const auto& messages = f.state->currentWorkload().debuggerMessages;
            if (!developer) {
                EXPECT_TRUE(messages.empty()) << c.what;
                continue;
            }
            // Must be an ASSERT, since the loop below indexes texts by the number of messages.
            ASSERT_EQ(messages.size(), c.texts.size()) << c.what;
            for (size_t i = 0; i < messages.size(); i++) {
                EXPECT_EQ(messages[i].kind, 0u);
                EXPECT_EQ(messages[i].index, 1u);
                EXPECT_EQ(messages[i].text, c.texts[i]);
            }
        }
    }
}

TEST(TMEMLoads, TextureImageReplacementHashesTheRegionAsGuestMemoryHoldsIt) {
    LoadFixture f;
    f.rdp.setTextureImage(0, 2, 64, ImageAddress);
    f.tile(0, 0, 2, 0, 0);
    uint64_t hash = 0x1234;
    // The hash keeps its earlier value when the rectangle is refused, so a caller has to set it
    // beforehand if it reads it after a false result.
    EXPECT_FALSE(f.rdp.findTextureImageReplacement(0, 8, 0, 4, 8, 2, 0, 1, 2, &hash));
    EXPECT_EQ(hash, 0x1234u) << "lrs < uls leaves the hash";
    EXPECT_FALSE(f.rdp.findTextureImageReplacement(0, 0, 8, 4, 4, 2, 0, 1, 2, &hash));
    EXPECT_EQ(hash, 0x1234u) << "lrt < ult is refused";

    // S0 = 2, S1 = 33, T0 = 1, T1 = 3: start = image + 4 + 128, length = 128 * 2 + 8 * 7 + 8.
    ASSERT_FALSE(f.rdp.findTextureImageReplacement(0, 8, 4, 132, 12, 2, 0, 0x0102, 0xA0B0, &hash))
        << "no pack is loaded";
    const uint32_t start = ImageAddress + 4 + 128;
    // A row of the image is 64 texels of 2 bytes, 128 bytes. Three rows contribute two full
    // strides and then the 32 loaded texels of the last row, 64 bytes, which makes 320.
    const uint32_t length = 128 * 2 + 8 * 7 + 8;
    // Taken from host memory as it stands, without the ^ 3 of guest(), because the hash covers the
    // bytes in that order.
    std::vector<uint8_t> bytes(f.ram.data() + start, f.ram.data() + start + length);
    // The call's last arguments follow the region in the hash: 2 and 0 as single bytes, then
    // 0x0102 and 0xA0B0 with the low byte first.
    for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(0x02), uint8_t(0x01), uint8_t(0xB0), uint8_t(0xA0)}) {
        bytes.push_back(b);
    }
    EXPECT_EQ(hash, vidra_test::xxhsumPrefix(bytes.data(), bytes.size()));

    hash = 7;
    // 64 bytes remain after this address, enough for the first row, but three rows need 320.
    f.rdp.setTextureImage(0, 2, 64, uint32_t(vidra_test::TestRDRAMSize) - 64);
    EXPECT_FALSE(f.rdp.findTextureImageReplacement(0, 0, 0, 124, 8, 2, 0, 0, 0, &hash));
    EXPECT_EQ(hash, 7u) << "a region past guest memory is not hashed";
}

TEST(TMEMLoads, LoadsFromAFramebufferBecomeTileCopies) {
    LoadFixture f;
    f.state->framebufferManager.get(ImageAddress, 2, 32, 32);
    f.rdp.setTextureImage(0, 2, 32, ImageAddress);
    f.tile(0, 0, 2, 8, 0);
    EXPECT_TRUE(f.rdp.textureImageFromFramebuffer(0, 0, 0, 124, 124));
    // The end address follows from the size: 32 x 32 texels of 2 bytes are 2048 bytes.
    f.rdp.recordFramebufferLoad(0, 256, 511, ImageAddress, ImageAddress + 2048, 32, 32, false, true);
    ASSERT_EQ(f.state->pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation& op = f.state->pendingFramebufferOperations[0];
    EXPECT_EQ(op.type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(op.createTileCopy.tileCopyId, 1u);
    EXPECT_EQ(op.createTileCopy.address, uint32_t(ImageAddress));
    const FramebufferTileRegion& region = op.createTileCopy.region;
    EXPECT_EQ(std::vector<uint32_t>({region.left, region.top, region.right, region.bottom, region.width}),
              std::vector<uint32_t>({0, 0, 32, 32, 32}));
    // Asked by TMEM position, the manager returns the same copy id as the pending operation, so a
    // later texture lookup can be tied to the copy.
    const TMEMRegionMatch match = f.state->framebufferManager.findTMEMRegion(0, 32, 2, 0);
    EXPECT_EQ(match.tileCopyId, 1u);
    EXPECT_TRUE(match.anyOverlapsDrawnArea);
}

TEST(TMEMLoads, OnlyRowsDrawnThisFrameOverlapTheDrawnArea) {
    // Rows 0-15 of a 32 x 32 framebuffer: the load overlaps its drawn area
    // while the frame has drawn it, and no longer once a new frame has begun,
    // though the framebuffer keeps its height.
    const struct {
        const char* name;
        bool newFrame;
        bool tlut;
        bool overlaps;
    } cases[] = {
        {"tile load, drawn this frame", false, false, true},
        {"tile load, after the frame's reset", true, false, false},
        {"palette load, drawn this frame", false, true, true},
        {"palette load, after the frame's reset", true, true, false},
    };
    for (const auto& c : cases) {
        LoadFixture f;
        f.state->framebufferManager.get(ImageAddress, 2, 32, 32);
        if (c.newFrame) {
            f.state->framebufferManager.resetFrameTracking();
            // Shows that the reset leaves the framebuffer and its height in place, so the changed
            // overlap must come from what the frame has drawn.
            ASSERT_EQ(f.state->framebufferManager.framebuffers.at(ImageAddress).height, 32u) << c.name;
        }
        f.rdp.setTextureImage(0, 2, 32, ImageAddress);
        if (c.tlut) {
            f.tile(0, 0, 0, 0, 256);
            // applyLoadTLUT is called directly, without a load command that would store
            // coordinates in the tile, so they are set here: 15 * 4 ends at entry 15.
            f.rdp.tiles[0].uls = f.rdp.tiles[0].ult = 0;
            f.rdp.tiles[0].lrs = 15 * 4;
            f.rdp.tiles[0].lrt = 0;
            f.rdp.applyLoadTLUT(f.rdp.tiles[0], f.rdp.textureImage, true);
            EXPECT_EQ(f.state->framebufferManager.findTMEMRegion(256, 0, 2, 0).anyOverlapsDrawnArea, c.overlaps)
                << c.name;
        } else {
            // 16 rows of 32 two-byte texels are 1024 bytes, the upper half of the framebuffer.
            f.rdp.recordFramebufferLoad(0, 128, 511, ImageAddress, ImageAddress + 1024, 32, 16, false, false);
            EXPECT_EQ(f.state->framebufferManager.findTMEMRegion(0, 32, 2, 0).anyOverlapsDrawnArea, c.overlaps)
                << c.name;
        }
    }
}

// The old text must be replaced and the size must match the result exactly, with no terminator or
// leftover behind it. The 5000-character argument plus two brackets gives 5002, which a small
// fixed buffer would cut off.
TEST(FormatString, SizesTheTextToTheFormattedCharacters) {
    std::string text = "previous content that is longer";
    formatString(text, "#%u: %s", 42u, "tile");
    EXPECT_EQ(text, "#42: tile");
    EXPECT_EQ(text.size(), 9u);
    formatString(text, "%s", "");
    EXPECT_TRUE(text.empty());
    const std::string longText(5000, 'x');
    formatString(text, "[%s]", longText.c_str());
    EXPECT_EQ(text.size(), 5002u);
    EXPECT_EQ(text.back(), ']');
}

}  // namespace
