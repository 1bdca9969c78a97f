// RDP state: image masks, setters reached through real display lists and raw
// lists word for word, stacks, scissor origins, the command-length table and
// the framebuffer-pair bookkeeping.

#include <gtest/gtest.h>

#include "interpreter_fixture.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Runs commands through table 0, which holds the RDP commands of display-list mode.
struct RDPFixture : Fixture {
    RDP& rdp = *state->rdp;
    GBITable table;
    uint32_t cursor = 0x1000;
    RDPFixture() {
        RDP::setupRDPCommands(table, true);
        interpreter.activeTable = &table;
        // Opcode 0xDF ends a list: the handler moves the command pointer to the return address it
        // pops. run() relies on this entry to stop.
        table.functions[0xDF] = [](State* s, const DisplayList** c) { *c = s->popReturnAddress(); };
    }
    void put(uint32_t w0, uint32_t w1) {
        ram.command(cursor, w0, w1);
        cursor += 8;
    }
    // Closes the list with 0xDF, executes it from 0x1000 and rewinds the cursor, so the next
    // series of put() calls overwrites the old list instead of extending it.
    void run() {
        put(0xDF000000, 0);
        runList(0x1000);
        cursor = 0x1000;
    }
};

// The mask depends on both extendedRDRAM and bit 31 of the address. Without the flag 24 bits
// survive, so 0x81000000 gives 0. With it, the same address loses just bit 31, while 0x01234567 is
// still cut to 0x234567.
TEST(RDP, ImageAddressesKeepThirtyOneBitsOnlyWithExtendedAddressing) {
    RDPFixture f;
    f.rdp.setColorImage(0, 2, 320, 0x81000000);
    EXPECT_EQ(f.rdp.colorImage.address, 0u);
    f.state->extendedRDRAM = true;
    f.rdp.setColorImage(0, 2, 320, 0x81000000);
    EXPECT_EQ(f.rdp.colorImage.address, 0x1000000u);
    f.rdp.setTextureImage(0, 2, 32, 0x81234567);
    EXPECT_EQ(f.rdp.textureImage.address, 0x01234567u);
    f.rdp.setDepthImage(0x01234567);
    EXPECT_EQ(f.rdp.depthImageAddress, 0x234567u) << "bit 31 clear: 24 bits";
}

// The flag is lowered by hand here, so the repeated call shows that equal values do not raise it.
// One pixel of extra width at the same address is enough.
TEST(RDP, SameColorImageLeavesTheChangeFlag) {
    RDPFixture f;
    f.rdp.setColorImage(0, 2, 320, 0x100000);
    EXPECT_TRUE(f.rdp.colorImageChanged);
    f.rdp.colorImageChanged = false;
    f.rdp.setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(f.rdp.colorImageChanged);
    f.rdp.setColorImage(0, 2, 321, 0x100000);
    EXPECT_TRUE(f.rdp.colorImageChanged);
    f.rdp.setDepthImage(0x200000);
    EXPECT_TRUE(f.rdp.depthImageChanged);
}

TEST(RDP, DisplayListCommandsSetTheRegisters) {
    RDPFixture f;
    f.state->pendingAttributes.bits = 0;
    // The low twelve bits hold the width minus one: 0x13F is 319, which gives 320.
    f.put(0xFF10013F, 0x00100000);  // colour image: fmt 0, siz 2, width 320
    f.put(0xFC121824, 0xFF33FFFF);
    f.put(0xFB000000, 0xFF800000);
    f.put(0xFA000A40, 0x00FF00FF);  // min level 10, LOD fraction 0x40
    f.put(0xF7000000, 0xFFFEFFFE);
    // Line is bits 9 to 16 of the first word, 0x1000 >> 9 = 8, with tmem in the nine bits below.
    // In the second word, the tile number starts at bit 24, cmt at bit 18, maskt at bit 14, cms at
    // bit 8 and masks at bit 4.
    f.put(0xF5101000 | 0x100, 0x07094260);
    f.put(0xF2000000 | (4 << 12) | 8, 0x07000000 | (124 << 12) | 60);
    f.put(0xEF000000 | 0x2CFF, 0x00552078);
    f.put(0xEE000000, 0xFFFF8000);
    f.put(0xED000000 | (8 << 12) | 4, 0x02000000 | (1280 << 12) | 960);
    // Six nine-bit values share the two words, so the third is split: its upper four bits, 0x9,
    // end the first word and its lower five, 0x1F, begin the second. Joined, they give 0x13F. The
    // values are stored without sign extension.
    f.put(0xEC000000 | (0x1AB << 13) | (0x0CD << 4) | 0x9, 0xF8000000 | (0x155 << 18) | (0x0AA << 9) | 0x1FF);
    f.put(0xEB000000, 0x00008040);
    f.put(0xEA000000, 0x10203040);
    f.run();

    EXPECT_EQ(f.rdp.colorImage.width, 320);
    EXPECT_EQ(f.rdp.colorImage.siz, 2);
    EXPECT_EQ(f.rdp.colorImage.address, 0x100000u);
    // The set-combine value keeps both words as they lie: first word low.
    EXPECT_EQ(f.rdp.combineStack[1], 0xFF33FFFF'FC121824ull);
    // Stack depth starts at 1, so a setter without a push before it writes slot 1.
    EXPECT_EQ(f.rdp.envColorStack[1], (float4{1.0f, 128.0f / 255.0f, 0.0f, 0.0f}));
    EXPECT_EQ(f.rdp.primLODStack[1].x, 0.25f);
    EXPECT_EQ(f.rdp.primLODStack[1].y, 10.0f / 32.0f);
    EXPECT_EQ(f.rdp.fillColorStack[1], 0xFFFEFFFEu);
    const TileDescriptor& tile = f.rdp.tiles[7];
    EXPECT_EQ(tile.fmt, 0);
    EXPECT_EQ(tile.siz, 2);
    EXPECT_EQ(tile.line, 8);
    EXPECT_EQ(tile.tmem, 0x100);
    EXPECT_EQ(tile.palette, 0);
    EXPECT_EQ(tile.cmt, 2);
    EXPECT_EQ(tile.maskt, 5);
    EXPECT_EQ(tile.shiftt, 0);
    EXPECT_EQ(tile.cms, 2);
    EXPECT_EQ(tile.masks, 6);
    EXPECT_EQ(tile.shifts, 0);
    EXPECT_EQ(tile.uls, 4);
    EXPECT_EQ(tile.ult, 8);
    EXPECT_EQ(tile.lrs, 124);
    EXPECT_EQ(tile.lrt, 60);
    EXPECT_EQ(f.rdp.otherMode.high, 0x2CFFu);
    EXPECT_EQ(f.rdp.otherMode.low, 0x00552078u);
    EXPECT_EQ(f.rdp.primDepthStack[1].x, 1.0f) << "bit 15 of z is ignored";
    EXPECT_EQ(f.rdp.primDepthStack[1].y, 32768.0f / 65535.0f);
    EXPECT_EQ(f.rdp.scissorStack[1], (FixedRect{8, 4, 1280, 960}));
    EXPECT_EQ(f.rdp.scissorModeStack[1], 2);
    EXPECT_EQ(f.rdp.convertK[0], 0x1AB);
    EXPECT_EQ(f.rdp.convertK[1], 0x0CD);
    EXPECT_EQ(f.rdp.convertK[2], (0x9 << 5) | 0x1F);
    EXPECT_EQ(f.rdp.convertK[3], 0x155);
    EXPECT_EQ(f.rdp.convertK[4], 0x0AA);
    EXPECT_EQ(f.rdp.convertK[5], 0x1FF);
    EXPECT_EQ(f.rdp.keyCenter.x, 128.0f / 255.0f);
    EXPECT_EQ(f.rdp.keyScale.x, 64.0f / 255.0f);
    EXPECT_EQ(f.rdp.keyCenter.y, 16.0f / 255.0f);
    EXPECT_EQ(f.rdp.keyScale.y, 32.0f / 255.0f);
    EXPECT_EQ(f.rdp.keyCenter.z, 48.0f / 255.0f);
    EXPECT_EQ(f.rdp.keyScale.z, 64.0f / 255.0f);
    // Equality also catches a setter that marks too much. Bit 21, expected after
    // updateFramebufferPair, is absent: setting the colour image alone does not mark it.
    const uint32_t marked = (1u << 5) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 12) | (1u << 13) | (1u << 15) |
                            (1u << 22) | (1u << 23) | (1u << 24);
    EXPECT_EQ(f.state->pendingAttributes.bits, marked);
}

TEST(RDP, PrimColorAndKeyGBLeaveTheOtherLanes) {
    RDPFixture f;
    f.rdp.primLODStack[1] = {9, 9, 7, 8};
    f.rdp.setPrimColor(0, 0, 0);
    EXPECT_EQ(f.rdp.primLODStack[1].z, 7.0f);
    EXPECT_EQ(f.rdp.primLODStack[1].w, 8.0f);
    f.rdp.keyCenter = {1, 2, 3, 4};
    f.rdp.keyScale = {5, 6, 7, 8};
    f.rdp.setKeyGB(0, 0, 0, 0, 0);
    EXPECT_EQ(f.rdp.keyCenter, (float4{1, 0, 0, 4}));
    EXPECT_EQ(f.rdp.keyScale, (float4{5, 0, 0, 8}));
}

// Slots run from 1 to 16, so fifteen pushes from depth 1 fill the stack and a further one is
// dropped. Pops mark bit 13, the environment colour, but at depth 1 a pop changes nothing and
// marks nothing.
TEST(RDP, StacksAreSixteenDeep) {
    RDPFixture f;
    f.rdp.setEnvColor(0x11223344);
    for (int i = 0; i < 15; i++) {
        f.rdp.pushEnvColor();
        f.rdp.pushScissor();
    }
    EXPECT_EQ(f.rdp.envColorDepth, 16);
    EXPECT_EQ(f.rdp.envColorStack[16], f.rdp.envColorStack[1]);
    f.rdp.pushEnvColor();
    EXPECT_EQ(f.rdp.envColorDepth, 16);
    f.rdp.setEnvColor(0xFFFFFFFF);
    for (int i = 0; i < 15; i++) {
        f.state->pendingAttributes.bits = 0;
        f.rdp.popEnvColor();
        EXPECT_EQ(f.state->pendingAttributes.bits, 1u << 13);
    }
    EXPECT_EQ(f.rdp.envColorDepth, 1);
    f.state->pendingAttributes.bits = 0;
    f.rdp.popEnvColor();
    EXPECT_EQ(f.rdp.envColorDepth, 1);
    EXPECT_EQ(f.state->pendingAttributes.bits, 0u);
    EXPECT_EQ(f.rdp.envColorStack[16], (float4{1, 1, 1, 1})) << "the slot left behind keeps its value";
    EXPECT_EQ(f.rdp.scissorDepth, 16);
}

TEST(RDP, ScissorOrigins) {
    struct Case {
        uint16_t left;
        int32_t ulx;
    };
    // The origin is a fraction of the image width in steps of 1/1024, and the result is in quarter
    // pixels: (320 * 0x400) >> 8 = 1280, the right edge. For 0x7FF it is 655040 >> 8 = 2558. 0x800
    // and 0xFFFF leave the edge at 0.
    for (const Case c : {Case{0x800, 0}, Case{0x400, 1280}, Case{0x7FF, int32_t((320u * 0x7FF) >> 8)},
                         Case{0xFFFF, 0}}) {
        SCOPED_TRACE(c.left);
        RDPFixture f;
        // Must precede setScissor, because the origin is scaled by the width of the current colour
        // image.
        f.rdp.setColorImage(0, 2, 320, 0);
        RDPOrigin origin;
        origin.left = c.left;
        f.rdp.setScissorOrigin(origin);
        f.rdp.setScissor(0, 0, 0, 1280, 960);
        EXPECT_EQ(f.rdp.scissorStack[1], (FixedRect{c.ulx, 0, 1280, 960}));
        EXPECT_EQ(f.rdp.lastScissorOriginLeft, c.left);
    }
    RDPFixture f;
    RDPOrigin bounded;
    bounded.offsetLrx = 100;
    bounded.bounds = FixedRect{16, 16, 1000, 900};
    // The offset is applied before the bounds: 1280 + 100 = 1380 is cut to 1000. In the other
    // order the result would be 1100.
    f.rdp.setScissorWithOrigin(1, 0, 0, 1280, 960, bounded);
    EXPECT_EQ(f.rdp.scissorStack[1], (FixedRect{16, 16, 1000, 900}));
    f.rdp.resetOrigins();
    EXPECT_EQ(f.rdp.scissorOrigin.left, 0x800);
    EXPECT_EQ(f.rdp.applyOrigin(10, 0x800), 10);
}

TEST(RDP, CommandLengthTableWhole) {
    // Indexed by the low three opcode bits. The base is 4 words; bit 0 adds 2, bits 1 and 2 add 8
    // each, so opcode 0x0F takes 4 + 2 + 8 + 8 = 22.
    const uint8_t triangles[8] = {4, 6, 12, 14, 12, 14, 20, 22};
    for (uint32_t opcode = 0; opcode < 256; opcode++) {
        uint8_t expected = 1;
        if (opcode == 0x24 || opcode == 0x25) {
            expected = 2;
        } else if (opcode >= 0x08 && opcode <= 0x0F) {
            expected = triangles[opcode - 8];
        }
        EXPECT_EQ(rdpCommandLength(opcode), expected) << std::hex << opcode;
    }
    RDPFixture f;
    EXPECT_EQ(f.rdp.commandLengths[0x0F], 22);
    EXPECT_EQ(f.rdp.commandLengths[0x20], 1);
    // The table is indexed by the whole byte, so 0xE4 counts as 1 although 0x24 counts as 2. A raw
    // list has to drop the top two bits before the lookup.
    EXPECT_EQ(f.rdp.commandLengths[0xE4], 1);
}

TEST(RDP, RawListsReachTheHandlersAtTheirLowBits) {
    RDPFixture f;
    // 0xE4 with its upper bits set is a texture rectangle of two words: the
    // fill colour at +8 is its second word, the one at +16 is a command.
    f.ram.command(0x2000, 0xE4000000, 0);
    f.ram.command(0x2008, 0xF7000000, 0x11111111);
    // The low six bits choose the handler, so 0x37 acts as 0xF7 and 0x3C as 0xFC. The words reach
    // the handler unchanged, which is why the combine value keeps its 0x3C byte.
    f.ram.command(0x2010, 0x37000000, 0x22222222);
    f.ram.command(0x2018, 0x3C121824, 0xFF33FFFF);
    f.ram.command(0x2020, 0x29000000, 0);
    f.runRaw(0x2000, 0x2028);
    EXPECT_EQ(f.rdp.fillColorStack[1], 0x22222222u);
    EXPECT_EQ(f.rdp.combineStack[1], 0xFF33FFFF'3C121824ull);
    EXPECT_EQ(f.miInterrupt, State::MIInterruptDP) << "full sync raises the DP interrupt";
    EXPECT_EQ(f.interruptChecks, 1);
}

// The two commands after the rectangle are data, whatever their opcode. Had they run, the fill
// colour would not be 0; the blend colour shows that execution resumes right behind them.
TEST(RDP, TextureRectangleConsumesItsTwoCommands) {
    RDPFixture f;
    f.put(0xE4000000, 0);
    f.put(0xF7000000, 0x11111111);  // data: S and T
    f.put(0xF7000000, 0x22222222);  // data: the steps
    f.put(0xF9000000, 0xFF000000);
    f.run();
    EXPECT_EQ(f.rdp.fillColorStack[1], 0u);
    EXPECT_EQ(f.rdp.blendColorStack[1].x, 1.0f);
}

// A workload pair that drew rows 10 to 20 of a 320-pixel 16-bit image at 0x100000.
struct PairFixture : RDPFixture {
    PairFixture() {
        rdp.setColorImage(0, 2, 320, 0x100000);
        rdp.setDepthImage(0x180000);
        rdp.updateFramebufferPair();
        Workload& w = state->currentWorkload();
        FramebufferPair& pair = w.fbPairs[0];
        // Rectangles are in quarter pixels with an exclusive lower edge: 40 / 4 = row 10, 80 / 4 =
        // row 20.
        pair.drawRect = FixedRect{0, 40, 1280, 80};
        pair.depthRect = FixedRect{0, 40, 1280, 80};
        pair.drawCount = 1;
    }
};

TEST(RDP, UpdateFramebufferPairOpensAPairOnImageChange) {
    PairFixture f;
    Workload& w = f.state->currentWorkload();
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, 0x100000u);
    EXPECT_EQ(w.fbPairs[0].depthAddress, 0x180000u);
    EXPECT_FALSE(f.rdp.colorImageChanged);
    EXPECT_NE(f.state->pendingAttributes.bits & (1u << 21), 0u);
    // The change flag came down when pair 0 opened, so this call leaves the count alone. After a
    // new address, the next call closes pair 0 and notes the reason and the display list position
    // of that moment.
    f.rdp.updateFramebufferPair();
    EXPECT_EQ(w.fbPairCount, 1u) << "nothing changed";
    f.rdp.setColorImage(0, 2, 320, 0x140000);
    f.state->displayListAddress = 0x3000;
    f.rdp.updateFramebufferPair();
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::ColorImageChanged));
    EXPECT_EQ(w.fbPairs[0].displayListAddress, 0x3000u);
    EXPECT_EQ(w.submittedFbPairCount, 1u);
}

TEST(RDP, LoadReadingWhatThePairDrewEndsThePair) {
    struct Case {
        uint32_t start, end;
        bool depthWrite;
        uint32_t reason;  // 0: the pair stays open
    };
    const uint32_t rowBytes = 640;
    // The drawn colour bytes run from 0x100000 + 6400 up to, but not including, 0x100000 + 12800,
    // so a read from row 20 on does not overlap. The depth area counts once the pair has written
    // depth. Reason 1 is colour, 2 is depth.
    const Case cases[] = {
        {0x100000, 0x100000 + rowBytes * 10, false, 0},                       // rows above the drawn area
        {0x100000 + rowBytes * 19, 0x100000 + rowBytes * 19 + 2, false, 1},   // inside
        {0x100000 + rowBytes * 20, 0x100000 + rowBytes * 30, false, 0},       // just below
        {0x180000 + rowBytes * 12, 0x180000 + rowBytes * 13, false, 0},       // depth not written
        {0x180000 + rowBytes * 12, 0x180000 + rowBytes * 13, true, 2},        // depth written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PairFixture f;
        Workload& w = f.state->currentWorkload();
        w.fbPairs[0].depthWrite = c.depthWrite;
        f.rdp.checkFramebufferRead(c.start, c.end);
        if (c.reason == 0) {
            EXPECT_EQ(w.submittedFbPairCount, 0u);
            EXPECT_FALSE(f.rdp.colorImageChanged);
        } else {
            EXPECT_EQ(w.submittedFbPairCount, 1u);
            EXPECT_EQ(w.fbPairs[0].flushReason, c.reason);
            // Both flags go up although neither image differs; without them the update below would
            // see no change and open nothing.
            EXPECT_TRUE(f.rdp.colorImageChanged && f.rdp.depthImageChanged);
            // The next draw opens a new pair for the same images.
            f.rdp.updateFramebufferPair();
            EXPECT_EQ(w.fbPairCount, 2u);
            EXPECT_EQ(w.fbPairs[1].colorAddress, 0x100000u);
        }
    }
}

TEST(RDP, ResetClearsSlotOneAndKeepsTextureState) {
    RDPFixture f;
    f.rdp.setTile(3, 1, 2, 4, 5, 0, 0, 0, 0, 0, 0, 0);
    // The push makes slot 2 current, so reset() has to bring the depth back to 1 as well as clear
    // slot 1.
    f.rdp.pushCombine();
    f.rdp.setCombine(5);
    f.rdp.reset();
    EXPECT_EQ(f.rdp.combineDepth, 1);
    EXPECT_EQ(f.rdp.combineStack[1], 0u);
    EXPECT_EQ(f.rdp.scissorStack[1], (FixedRect{0, 0, 8192, 8192}));
    EXPECT_EQ(f.rdp.tiles[3].tmem, 5);
}

}  // namespace
