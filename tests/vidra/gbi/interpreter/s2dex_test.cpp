// The 2D microcodes: both command tables whole, the RDP operations the
// background and object-load commands issue (golden lists), and the commands
// run from display lists on a real State.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "draw_fixture.hpp"
#include "gbi/interpreter/gbi_handlers.hpp"
#include "gbi/interpreter/rdp.hpp"
#include "gbi/interpreter/rsp.hpp"
#include "gbi/interpreter/s2dex.hpp"

using namespace Vidra;
using vidra_test::DrawFixture;

namespace {

std::string format(const char* fmt, ...) {
    // Text beyond 255 characters is cut off by vsnprintf, so a recorded line has to stay shorter
    // than that to be compared in full.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// Writes each operation as one line; the two look-ups answer as configured.
struct RecordedOperations : s2dex::Operations {
    // Calls are kept in the order they arrive, because the order of image, tile, load and draw
    // decides what each rectangle samples.
    std::vector<std::string> ops;
    // These two flags are the answers given to the look-ups, so a test picks the fast path branch
    // by setting one before the call.
    bool replacement = false;
    bool framebuffer = false;
    uint64_t replacementHash = 0xABCD;

    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) override {
        ops.push_back(format("image %u %u %u 0x%X", fmt, siz, width, address));
    }
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) override {
        ops.push_back(format("tile %u %u %u line %u tmem %u pal %u cm %u %u mask %u %u shift %u %u", tile, fmt, siz,
                             line, tmem, palette, cmt, cms, maskt, masks, shiftt, shifts));
    }
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        // The coordinates arrive unsigned and are printed signed, so a value that wrapped below
        // zero reads as -4 rather than 65532.
        ops.push_back(format("size %u %d %d %d %d", tile, int16_t(uls), int16_t(ult), int16_t(lrs), int16_t(lrt)));
    }
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        ops.push_back(format("loadtile %u %d %d %d %d", tile, int16_t(uls), int16_t(ult), int16_t(lrs), int16_t(lrt)));
    }
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) override {
        ops.push_back(format("loadblock %u %u %u %u %u", tile, uls, ult, lrs, dxt));
    }
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        ops.push_back(format("loadtlut %u %u %u %u %u", tile, uls, ult, lrs, lrt));
    }
    void textureRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                          int16_t dsdx, int16_t dtdy, bool flip) override {
        ops.push_back(format("texrect %d %d %d %d tile %u st %d %d step %d %d flip %d", ulx, uly, lrx, lry, tile, s, t,
                             dsdx, dtdy, flip ? 1 : 0));
    }
    bool findTextureImageReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                     uint8_t fmt, uint16_t imageLoad, uint16_t imagePal, uint64_t* hash) override {
        ops.push_back(format("replacement? %u %d %d %d %d siz %u fmt %u load %u pal %u", tile, int16_t(uls),
                             int16_t(ult), int16_t(lrs), int16_t(lrt), siz, fmt, imageLoad, imagePal));
        // The hash is written only on success, so on a miss the caller's own initial value shows
        // up in the begin line that follows.
        if (replacement) *hash = replacementHash;
        return replacement;
    }
    bool textureImageFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        ops.push_back(
            format("framebuffer? %u %d %d %d %d", tile, int16_t(uls), int16_t(ult), int16_t(lrs), int16_t(lrt)));
        return framebuffer;
    }
    void setTileRDRAMHash(uint8_t tile, uint64_t hash) override {
        ops.push_back(format("hash %u 0x%llX", tile, static_cast<unsigned long long>(hash)));
    }
    void clearTileRDRAMHash(uint8_t tile) override { ops.push_back(format("clearhash %u", tile)); }
    void beginS2DCommand(uint64_t hash) override {
        ops.push_back(format("begin 0x%llX", static_cast<unsigned long long>(hash)));
    }
    void endS2DCommand() override { ops.push_back("end"); }
};

void expectOps(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // The longer of the two lists sets the range, so a missing or extra operation at the end also
    // counts as a difference.
    const size_t n = std::max(got.size(), want.size());
    for (size_t i = 0; i < n; i++) {
        const std::string g = i < got.size() ? got[i] : "(none)";
        const std::string w = i < want.size() ? want[i] : "(none)";
        if (g != w) {
            ADD_FAILURE() << "first difference at operation " << i << ":\n  got  " << g << "\n  want " << w;
            // One missing operation shifts everything after it, so only the first difference is
            // reported.
            return;
        }
    }
}

constexpr uint32_t ImageBase = 0x200000;

s2dex::BackgroundContext context(bool fastPath) {
    s2dex::BackgroundContext c;
    c.base = ImageBase;
    c.textureImageAddress = ImageBase;
    c.framebufferFastPath = fastPath;
    // The scissor is in quarter pixels: 1280 by 960 covers a 320 by 240 screen.
    c.scissor = FixedRect(0, 0, 1280, 960);
    return c;
}

// A 64 x 16 16-bit image copied to (8, 4) in strips of tmemH lines.
s2dex::BackgroundRecord copiedImage(uint16_t imageLines, uint16_t tmemLines) {
    s2dex::BackgroundRecord bg;
    // Image and frame sizes are in quarter units, hence the factors of four throughout.
    bg.imageW = 64 * 4;
    bg.frameX = 8 * 4;
    bg.frameW = 64 * 4;
    bg.imageH = uint16_t(imageLines * 4);
    bg.frameY = 4 * 4;
    bg.frameH = uint16_t(imageLines * 4);
    bg.imageFmt = 0;
    bg.imageSiz = 2;
    // The tile takes only the low four bits, palette 5, while the replacement look-up receives the
    // whole value, 261.
    bg.imagePal = 0x0105;
    // A copied background reads the field that a scaled one uses for its vertical scale as the
    // height of one TMEM load.
    bg.scaleH = uint16_t(tmemLines * 4);  // tmemH
    return bg;
}

// A row of 64 16-bit texels is 128 bytes, or 16 TMEM words of 8 bytes, which is the line value of
// both tiles. Tile 7 loads and tile 0 draws.
const std::vector<std::string> copiedPreamble = {
    "image 0 2 64 0x200000",
    "tile 7 0 2 line 16 tmem 0 pal 5 cm 0 0 mask 0 0 shift 0 0",
    "tile 0 0 2 line 16 tmem 0 pal 5 cm 0 0 mask 0 0 shift 0 0",
};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    // The first list is taken by value, so the shared constant lists passed in are never modified.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(S2DEXBackgrounds, CopiedBackgroundDrawsWholeStripsOnly) {
    // Lower right corners name the last texel, so ten lines end at (10 - 1) * 4 = 36 and 64
    // columns at 252. Of 25 lines two strips of ten are drawn and the last five are left out. With
    // no TMEM height the same formula gives -4.
    struct Case {
        const char* name;
        uint16_t imageLines, tmemLines;
        std::vector<std::string> strips;
    } cases[] = {
        {"image lower than one load", 8, 10, {"size 0 0 0 252 36", "end"}},
        {"two and a half loads", 25, 10,
         {"size 0 0 0 252 36", "loadtile 7 0 0 252 36", "texrect 32 16 284 52 tile 0 st 0 0 step 4096 1024 flip 0",
          "loadtile 7 0 40 252 76", "texrect 32 56 284 92 tile 0 st 0 0 step 4096 1024 flip 0", "end"}},
        // A zero TMEM height would divide by zero; it loads nothing.
        {"no TMEM height", 25, 0, {"size 0 0 0 252 -4", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedOperations ops;
        s2dex::copiedBackground(copiedImage(c.imageLines, c.tmemLines), context(false), ops);
        expectOps(ops.ops, plus(copiedPreamble, c.strips));
    }
}

TEST(S2DEXBackgrounds, CopiedBackgroundFastPath) {
    const s2dex::BackgroundRecord bg = copiedImage(25, 10);
    // Nothing found: both look-ups, then the strips.
    RecordedOperations none;
    s2dex::copiedBackground(bg, context(true), none);
    // Thirteen operations in all: the three of the preamble, two look-ups each followed by a
    // begin, then the six that the two and a half loads case lists.
    EXPECT_EQ(none.ops.size(), copiedPreamble.size() + 4 + 6);
    expectOps(std::vector<std::string>(none.ops.begin() + 3, none.ops.begin() + 7),
              {"replacement? 7 0 0 252 96 siz 2 fmt 0 load 0 pal 261", "begin 0x0", "framebuffer? 7 0 0 252 96",
               "begin 0x0"});
    // A replacement: one rectangle for the whole image.
    RecordedOperations replaced;
    // A hit replaces the strips by one load of all 25 lines, ending at (25 - 1) * 4 = 96, so even
    // the lines that strips would drop are drawn. The hash is attached to the drawing tile only
    // around this rectangle and cleared afterwards.
    replaced.replacement = true;
    s2dex::copiedBackground(bg, context(true), replaced);
    expectOps(replaced.ops, plus(copiedPreamble, {"replacement? 7 0 0 252 96 siz 2 fmt 0 load 0 pal 261",
                                                  "begin 0xABCD", "hash 0 0xABCD", "size 0 0 0 252 96",
                                                  "loadtile 7 0 0 252 96",
                                                  "texrect 32 16 284 112 tile 0 st 0 0 step 4096 1024 flip 0",
                                                  "clearhash 0", "end"}));
    // In a framebuffer: the same, asked second.
    RecordedOperations inFramebuffer;
    inFramebuffer.framebuffer = true;
    s2dex::copiedBackground(bg, context(true), inFramebuffer);
    ASSERT_GE(inFramebuffer.ops.size(), 9u);
    // Operations 0 to 2 are the preamble and 3 and 4 the failed replacement look-up with its
    // begin, so the framebuffer question comes at 5. Its hash is 0, since no replacement supplied
    // one.
    EXPECT_EQ(inFramebuffer.ops[5], "framebuffer? 7 0 0 252 96");
    EXPECT_EQ(inFramebuffer.ops[7], "hash 0 0x0");
    EXPECT_EQ(inFramebuffer.ops[9], "loadtile 7 0 0 252 96");
}

// A 64 x 32 16-bit image drawn 1:1 at the origin.
s2dex::BackgroundRecord scaledImage() {
    s2dex::BackgroundRecord bg;
    bg.imageW = 64 * 4;
    bg.frameW = 64 * 4;
    bg.imageH = 32 * 4;
    bg.frameH = 32 * 4;
    bg.imageSiz = 2;
    bg.imagePal = 3;
    // Scales are fixed point with 1024 as 1.0, so one texel covers one pixel.
    bg.scaleW = 1024;
    bg.scaleH = 1024;
    return bg;
}

// The line is 17 words, one more than the 16 a row of 64 texels fills. Only the drawing tile
// carries the palette and the wide masks.
const std::vector<std::string> scaledTiles = {
    "tile 7 0 2 line 17 tmem 0 pal 0 cm 0 0 mask 0 0 shift 0 0",
    "tile 0 0 2 line 17 tmem 0 pal 3 cm 1 1 mask 15 15 shift 0 0",
};

TEST(S2DEXBackgrounds, ScaledBackgroundLoadsStripsOfWholeTMEMLoads) {
    RecordedOperations ops;
    s2dex::scaledBackground(scaledImage(), context(false), ops);
    // 124 visible quarter-pixel rows: 30 lines in one load, then the last row
    // from the two lines after them.
    expectOps(ops.ops, plus(scaledTiles, {
                                             "size 0 0 0 0 0",
                                             "image 0 2 64 0x200000",
                                             "loadtile 7 0 0 256 119",
                                             "texrect 0 0 252 120 tile 0 st 0 0 step 1024 1024 flip 0",
                                             "image 0 2 64 0x200F00",
                                             "loadtile 7 0 0 256 7",
                                             "texrect 0 120 252 124 tile 0 st 0 0 step 1024 1024 flip 0",
                                             "end",
                                         }));
}

TEST(S2DEXBackgrounds, ScaledBackgroundStripsWrapAtTheImageEdges) {
    // The TMEM address is left open because a wrapped strip is assembled from several loads, each
    // aimed at a different place in TMEM before tile 7 returns to 0.
    const std::string tile7 = "tile 7 0 2 line 17 tmem %u pal 0 cm 0 0 mask 0 0 shift 0 0";
    struct Case {
        const char* name;
        uint16_t imageX, imageY;
        std::vector<std::string> ops;
    } cases[] = {
        // From line 20: the second strip runs off the bottom and takes 20 lines from the top.
        {"bottom edge", 0, 20 * 32,
         {"size 0 0 0 0 0", "image 0 2 64 0x200A00", "loadtile 7 0 0 256 39",
          "texrect 0 0 252 40 tile 0 st 0 0 step 1024 1024 flip 0", format(tile7.c_str(), 34),
          "image 0 2 64 0x200000", "loadtile 7 0 0 256 79", format(tile7.c_str(), 0), "image 0 2 64 0x200F00",
          "loadtile 7 0 0 256 7", "texrect 0 40 252 124 tile 0 st 0 0 step 1024 1024 flip 0", "end"}},
        // From texel 8: the span passes the right edge, so the last row is loaded in two pieces.
        {"right edge", 8 * 32, 0,
         {"size 0 0 0 0 0", "image 0 2 64 0x200010", "loadtile 7 0 0 256 119",
          "texrect 0 0 252 120 tile 0 st 0 0 step 1024 1024 flip 0", format(tile7.c_str(), 14),
          "image 0 2 64 0x1FFF80", "loadtile 7 0 0 32 7", format(tile7.c_str(), 0), "image 0 2 64 0x200F10",
          "loadtile 7 0 0 208 7", format(tile7.c_str(), 0), "image 0 2 64 0x200F10", "loadtile 7 0 0 256 3",
          "texrect 0 120 252 124 tile 0 st 0 0 step 1024 1024 flip 0", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s2dex::BackgroundRecord bg = scaledImage();
        bg.imageX = c.imageX;
        bg.imageY = c.imageY;
        RecordedOperations ops;
        s2dex::scaledBackground(bg, context(false), ops);
        expectOps(ops.ops, plus(scaledTiles, c.ops));
    }
}

TEST(S2DEXBackgrounds, ScaledBackgroundFastPathDrawsTheWholeImageOnce) {
    RecordedOperations ops;
    // The first look-up succeeds, so the framebuffer is not asked. The load then spans all 64 by
    // 32 texels at once instead of stopping at the 30 lines TMEM would hold.
    ops.replacement = true;
    s2dex::scaledBackground(scaledImage(), context(true), ops);
    expectOps(ops.ops, plus(scaledTiles, {
                                             "image 0 2 64 0x200000",
                                             "size 0 0 0 256 128",
                                             "replacement? 7 0 0 256 128 siz 2 fmt 0 load 0 pal 3",
                                             "begin 0xABCD",
                                             "hash 0 0xABCD",
                                             "loadtile 7 0 0 256 128",
                                             "texrect 0 0 252 124 tile 0 st 0 0 step 1024 1024 flip 0",
                                             "clearhash 0",
                                             "end",
                                         }));
}

TEST(S2DEXBackgrounds, MirroredScaledBackgroundStartsBeforeTheSpan) {
    // An offset of 8 is a quarter of a texel. It moves only the texture start, from -2016 to
    // -2024, and leaves the rectangle where it was.
    for (uint16_t imageX : {0, 8}) {
        SCOPED_TRACE(imageX);
        s2dex::BackgroundRecord bg = scaledImage();
        bg.imageFlip = 1;
        bg.imageX = imageX;
        RecordedOperations ops;
        s2dex::scaledBackground(bg, context(false), ops);
        // spanS = (252 * 1024) >> 7 = 2016; sFrac = imageX; the frame moves right by exW = 4.
        const int sStart = -(2016 + imageX);
        std::vector<std::string> rects;
        for (const std::string& op : ops.ops) {
            // Searching backwards from position 0 can match only at the start, so this picks the
            // lines that begin with the word.
            if (op.rfind("texrect", 0) == 0) rects.push_back(op);
        }
        // Mirroring does not change how the image is cut: the same two strips as in the plain
        // case, split at row 120.
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0], format("texrect 4 0 256 120 tile 0 st %d 0 step 1024 1024 flip 0", sStart));
        EXPECT_EQ(rects[1], format("texrect 4 120 256 124 tile 0 st %d 0 step 1024 1024 flip 0", sStart));
    }
}

TEST(S2DEXBackgrounds, ScaledBackgroundThatDrawsNothingIssuesNothing) {
    // The frame spans 0 to 256 by 0 to 128 in quarter pixels, so a scissor starting at x = 400 or
    // y = 200 misses it completely. Such a background has to be dropped before its tiles are set
    // up, without even an end.
    struct Case {
        const char* name;
        FixedRect scissor;
        uint16_t frameW, frameH;
    } cases[] = {
        {"left of the scissor", FixedRect(400, 0, 1280, 960), 256, 128},
        {"below the scissor", FixedRect(0, 200, 1280, 960), 256, 128},
        {"zero frame width", FixedRect(0, 0, 1280, 960), 0, 128},
        {"zero frame height", FixedRect(0, 0, 1280, 960), 256, 0},
        {"no scissor set yet", FixedRect(), 256, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s2dex::BackgroundRecord bg = scaledImage();
        bg.frameW = c.frameW;
        bg.frameH = c.frameH;
        // The fast path is on, so the test also shows that no look-up is made for a background
        // that is not visible.
        s2dex::BackgroundContext ctx = context(true);
        ctx.scissor = c.scissor;
        RecordedOperations ops;
        s2dex::scaledBackground(bg, ctx, ops);
        // The message is evaluated only when the check fails, which is when the list has a first
        // element.
        EXPECT_TRUE(ops.ops.empty()) << ops.ops.front();
    }
}

TEST(S2DEXBackgrounds, ScaledBackgroundTooWideForTMEMEnds) {
    // One line of 4095 colour-indexed 4-bit texels takes 513 TMEM words, more
    // than the 256 a load may use: LH is 0, so the strip step is 0 and the
    // strip loop would never end.
    s2dex::BackgroundRecord bg = scaledImage();
    // 0x3FFC is 4095 * 4, the widest image whose width is whole texels here.
    bg.imageW = 0x3FFC;
    bg.frameW = 0x3FFC;
    bg.imageFmt = 2;
    bg.imageSiz = 1;
    RecordedOperations ops;
    s2dex::scaledBackground(bg, context(false), ops);
    // Tiles may still be set up and the command closed, but with no line fitting in a load there
    // must be no rectangle.
    ASSERT_FALSE(ops.ops.empty());
    EXPECT_EQ(ops.ops.back(), "end");
    for (const std::string& op : ops.ops) {
        EXPECT_NE(op.rfind("texrect", 0), 0u) << op;
    }
    // Scales that make the step tiny still end, bounded by the rows to draw.
    s2dex::BackgroundRecord tall = scaledImage();
    // A scale of 65535 / 1024 is almost 64 lines per pixel, over a frame of 8191 pixels. Only the
    // ending is checked here, not the strips.
    tall.scaleH = 0xFFFF;
    tall.imageH = 0xFFFC;
    tall.frameH = 0x7FFC;
    RecordedOperations tallOps;
    s2dex::scaledBackground(tall, context(false), tallOps);
    ASSERT_FALSE(tallOps.ops.empty());
    EXPECT_EQ(tallOps.ops.back(), "end");
}

// An object texture-load record in guest byte order.
s2dex::ObjectTextureLoad objectLoad(uint32_t type, uint16_t sid, uint32_t flag, uint32_t mask) {
    s2dex::ObjectTextureLoad l;
    l.type = type;
    // The address in the record is not the one expected in the operations: the caller passes the
    // resolved address separately, and that is what the image line shows.
    l.image = 0x01000100;
    l.tmem = 0x40;
    l.size = 0x7F;
    l.line = 0x2010;
    l.sid = sid;
    l.flag = flag;
    l.mask = mask;
    return l;
}

TEST(S2DEXObjects, TextureLoadsByTypeAndStatusSlot) {
    // k = (type bits 16-23 as a signed byte) & (size + 1) = 0x80; v = 0x100000 | 0x4000 | 0x40.
    const std::vector<std::string> head = {"image 0 2 128 0x300100",
                                           "tile 7 0 2 line 32 tmem 64 pal 0 cm 0 0 mask 0 0 shift 0 0"};
    // A load is skipped when the slot, under the mask, already equals the flag: 0x12345605 & 0xF
    // is 5. Otherwise the masked bits are replaced, so 0x00F0 becomes 0x00F5. An unknown type
    // still updates the slot although it loads no texels.
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t sid;
        uint32_t statusBefore, flag, mask;
        std::vector<std::string> ops;
        uint32_t statusAfter;
    } cases[] = {
        {"block", 0x00801033, 4, 0x00F0, 0x0005, 0x000F, plus(head, {"loadblock 7 0 0 510 16"}), 0x00F5},
        {"tile", 0x00801034, 8, 0, 1, 1, plus(head, {"loadtile 7 0 0 510 16"}), 1},
        {"palette", 0x00801030, 12, 0, 1, 1, plus(head, {"loadtlut 7 0 0 510 0"}), 1},
        {"unknown type: image and tile only", 0x00801031, 0, 0, 1, 1, head, 1},
        {"slot already holds flag", 0x00801033, 4, 0x12345605, 0x0005, 0x000F, {}, 0x12345605},
        {"slot past the four", 0x00801033, 16, 0, 1, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t status[4] = {};
        // The sid is a byte offset into the status words, so 4 means slot 1 and 16 means slot 4,
        // just past the array. The test guards its own accesses in the same way.
        const uint32_t slot = (c.sid >> 2) & 0x3F;
        if (slot < 4) status[slot] = c.statusBefore;
        uint8_t loadState = 0x80;
        RecordedOperations ops;
        s2dex::objectTextureLoad(objectLoad(c.type, c.sid, c.flag, c.mask), 0x300100, status, loadState, ops);
        expectOps(ops.ops, c.ops);
        EXPECT_EQ(ops.ops.size(), c.ops.size());
        if (slot < 4) {
            EXPECT_EQ(status[slot], c.statusAfter);
        }
        // The load state moves from 0x80 to 0x81 only when operations were issued, so a skipped
        // load leaves it alone.
        EXPECT_EQ(loadState, c.ops.empty() ? 0x80 : 0x81);
    }
}

std::set<uint32_t> handledOpcodes(const GBITable& table) {
    std::set<uint32_t> opcodes;
    // An opcode is one byte, so the 256 entries cover the whole table; a null entry means the
    // microcode has no handler for it.
    for (uint32_t op = 0; op < 256; op++) {
        if (table.functions[op] != nullptr) opcodes.insert(op);
    }
    return opcodes;
}

TEST(S2DEXTables, BothTablesHoldExactlyTheirOpcodes) {
    // Both microcodes share these RDP opcodes. Comparing whole sets catches a handler that was
    // added by mistake as well as one that is missing.
    const std::set<uint32_t> rdp = {0x00, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    std::set<uint32_t> s2dexOps = rdp;
    s2dexOps.insert({0x01, 0x02, 0x06, 0xAF, 0xB1, 0xB3, 0xB4, 0xB8, 0xB9, 0xBA, 0xBC, 0xC1, 0xC2, 0xC3, 0xC4});
    std::set<uint32_t> s2dex2Ops = rdp;
    s2dex2Ops.insert({0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xDB, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xF1});
    GBIManager manager;
    // Four references are held at the same time, so setting up one table must not overwrite or
    // move one returned earlier.
    const GBITable& s2dex = manager.setupTable(GBIUcode::S2DEX);
    const GBITable& s2dex2 = manager.setupTable(GBIUcode::S2DEX2);
    const GBITable& f3d = manager.setupTable(GBIUcode::F3D);
    const GBITable& f3dex2 = manager.setupTable(GBIUcode::F3DEX2);
    EXPECT_EQ(handledOpcodes(s2dex), s2dexOps);
    EXPECT_EQ(handledOpcodes(s2dex2), s2dex2Ops);
    // Each 2D microcode uses the constants of the 3D family it belongs to: S2DEX those of F3D,
    // S2DEX2 those of F3DEX2.
    EXPECT_EQ(s2dex.constants, f3d.constants);
    EXPECT_EQ(s2dex2.constants, f3dex2.constants);
    EXPECT_EQ(s2dex.resetFunction, resetS2DEX);
    // S2DEX has nothing to do on load, while S2DEX2 runs the same function on load as on reset.
    EXPECT_EQ(s2dex.loadFunction, nullptr);
    EXPECT_EQ(s2dex2.resetFunction, resetS2DEX2);
    EXPECT_EQ(s2dex2.loadFunction, resetS2DEX2);
    // Shared handlers, and the ones taken over from the 3D families.
    struct Same {
        // Holding a reference lets one list mix rows for both tables without copying them. Opcode
        // 0x00 shows why the table matters: it is extended control in S2DEX but does nothing in
        // S2DEX2, which has extended control at 0xE0.
        const GBITable& table;
        uint32_t opcode;
        GBIFunction function;
    } same[] = {
        {s2dex, 0x00, extendedControl},           {s2dex, 0x06, gbi_handlers::displayList},
        {s2dex, 0xAF, gbi_handlers::loadUCodeCommand}, {s2dex, 0xB3, gbi_handlers::rdpHalf2},
        {s2dex, 0xB4, gbi_handlers::rdpHalf1},    {s2dex, 0xB8, gbi_handlers::endDisplayList},
        {s2dex, 0xB9, f3d.functions[0xB9]},       {s2dex, 0xBA, f3d.functions[0xBA]},
        {s2dex2, 0x00, gbi_handlers::noOperation}, {s2dex2, 0xE0, extendedControl},
        {s2dex2, 0xDD, f3dex2.functions[0xDD]},   {s2dex2, 0xDE, f3dex2.functions[0xDE]},
        {s2dex2, 0xDF, f3dex2.functions[0xDF]},   {s2dex2, 0xE1, f3dex2.functions[0xE1]},
        {s2dex2, 0xE2, f3dex2.functions[0xE2]},   {s2dex2, 0xE3, f3dex2.functions[0xE3]},
        {s2dex2, 0xEF, f3dex2.functions[0xEF]},   {s2dex2, 0xF1, f3dex2.functions[0xF1]},
    };
    for (const Same& s : same) {
        EXPECT_EQ(s.table.functions[s.opcode], s.function) << std::hex << s.opcode;
    }
    // The texture rectangle and the move word are the 2D tables' own.
    EXPECT_NE(s2dex.functions[0xE4], f3d.functions[0xE4]);
    EXPECT_NE(s2dex2.functions[0xE4], f3dex2.functions[0xE4]);
    EXPECT_NE(s2dex.functions[0xBC], f3d.functions[0xBC]);
    EXPECT_NE(s2dex2.functions[0xDB], f3dex2.functions[0xDB]);
}

// Lists for the 2D tables, on a real State.
struct S2DFixture : DrawFixture {
    explicit S2DFixture(GBIUcode ucode) : DrawFixture(ucode) {}
    // The end command differs between the two microcodes, so the caller supplies it. Without it
    // the run would go on into whatever follows the list in memory.
    void runUntil(uint32_t endCommand) {
        cmd(endCommand, 0);
        runList(ListAddress);
        // Rewinding lets the next commands overwrite the list just run, so one fixture can run
        // several lists while its state carries over.
        cursor = ListAddress;
    }
};

TEST(S2DEXCommands, TextureRectangleNeedsTheHalfWordAfterIt) {
    struct Case {
        GBIUcode ucode;
        uint32_t half1, renderMode, end;
    } cases[] = {
        {GBIUcode::S2DEX, 0xB4000000, 0xB1000000, 0xB8000000},
        {GBIUcode::S2DEX2, 0xE1000000, 0x0B000000, 0xDF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint32_t(c.ucode));
        S2DFixture f(c.ucode);
        // Without the half word only the one command is skipped: the render mode after it runs.
        f.cmd(0xE4000000 | (40 << 12) | 40, (8 << 12) | 8);
        f.cmd(c.renderMode, 0x1234);
        f.runUntil(c.end);
        // The render mode is used as a marker: it is set only if the command straight after the
        // lone rectangle was not swallowed with it.
        EXPECT_EQ(f.state->rsp->objRenderMode, 0x1234u);
        // With it the RDP texture rectangle takes both half-word commands.
        S2DFixture g(c.ucode);
        // The rectangle needs a colour image to draw into. The command holds the width less one,
        // hence 320 - 1.
        g.cmd(0xFF100000 | (320 - 1), DrawFixture::ColorImage);
        g.cmd(0xE4000000 | (40 << 12) | 40, (8 << 12) | 8);
        g.cmd(c.half1, 0);
        // The second half word also has its own opcode in each microcode, 0xB3 or 0xF1. Its value
        // holds both texture steps, each 0x0400, which is 1.0.
        g.cmd(c.half1 == 0xB4000000 ? 0xB3000000 : 0xF1000000, 0x04000400);
        g.cmd(c.renderMode, 0x55);
        g.runUntil(c.end);
        // The marker is reached again, this time after three commands: the rectangle consumed its
        // two half words and no more.
        EXPECT_EQ(g.state->rsp->objRenderMode, 0x55u);
        EXPECT_EQ(g.state->drawCall.textureTile, 0);
        EXPECT_EQ(g.state->drawCall.textureOn, 1);
    }
}

TEST(S2DEXCommands, ObjectLoadReadsItsRecordFromGuestMemory) {
    constexpr uint32_t Record = 0x6000;
    for (GBIUcode ucode : {GBIUcode::S2DEX, GBIUcode::S2DEX2}) {
        SCOPED_TRACE(uint32_t(ucode));
        S2DFixture f(ucode);
        // This reset is used for both microcodes because it clears the status slots and puts the
        // load state at 0x80; the S2DEX one leaves the slots alone.
        resetS2DEX2(f.state.get());
        // Raw words at the record's offsets, as the console lays them out.
        f.ram.word(Record + 0, 0x00001034);      // type: tile load
        f.ram.word(Record + 4, 0x00300000);      // image
        // Two halves share one guest word with the first field in the upper half, so a reader that
        // swaps them would get tmem and size exchanged.
        f.ram.word(Record + 8, (0x0040u << 16) | 0x003F);  // tmem 0x40, size 0x3F
        f.ram.word(Record + 12, (0x1008u << 16) | 0x0004); // line 0x1008, sid 4
        f.ram.word(Record + 16, 0x00000003);     // flag
        f.ram.word(Record + 20, 0x0000000F);     // mask
        const uint32_t opcode = ucode == GBIUcode::S2DEX ? 0xC2000000 : 0x06000000;
        // The low bits hold the record's length less one: 24 bytes, from the type to the mask at
        // offset 20.
        f.cmd(opcode | 23, Record);
        f.runUntil(ucode == GBIUcode::S2DEX ? 0xB8000000 : 0xDF000000);
        const RSP& rsp = *f.state->rsp;
        // A sid of 4 selects slot 1, and the flag 3 under the mask 0xF replaces its zero.
        EXPECT_EQ(rsp.objStatus[1], 3u);
        EXPECT_EQ(rsp.objLoadState, 0x81);
        const RDP& rdp = *f.state->rdp;
        EXPECT_EQ(rdp.textureImage.address, 0x300000u);
        // The width is size + 1, so 0x3F gives 0x40. The line below is 0 because bits 16 to 23 of
        // the type are zero and mask that value away.
        EXPECT_EQ(rdp.textureImage.width, 0x40u);
        EXPECT_EQ(rdp.tiles[7].tmem, 0x40u);
        EXPECT_EQ(rdp.tiles[7].line, 0u);
        // The status slot now holds flag: the same load again issues nothing.
        f.state->rdp->setTextureImage(0, 0, 1, 0x123450);
        f.cmd(opcode | 23, Record);
        f.runUntil(ucode == GBIUcode::S2DEX ? 0xB8000000 : 0xDF000000);
        EXPECT_EQ(rdp.textureImage.address, 0x123450u);
    }
}

TEST(S2DEXCommands, CopiedBackgroundFromAListLoadsItsStrips) {
    constexpr uint32_t Record = 0x6100;
    constexpr uint32_t Image = 0x70000;
    for (GBIUcode ucode : {GBIUcode::S2DEX, GBIUcode::S2DEX2}) {
        SCOPED_TRACE(uint32_t(ucode));
        S2DFixture f(ucode);
        // Raw halves at the record's offsets: a 64-pixel-wide image of 25 lines, 10 lines per load.
        f.ram.half(Record + 2, 64 * 4);   // imageW
        f.ram.half(Record + 4, 8 * 4);    // frameX
        f.ram.half(Record + 6, 64 * 4);   // frameW
        f.ram.half(Record + 10, 25 * 4);  // imageH
        f.ram.half(Record + 12, 4 * 4);   // frameY
        f.ram.half(Record + 14, 25 * 4);  // frameH
        f.ram.word(Record + 16, Image);   // imagePtr
        // Format and texel size are single bytes at offsets 22 and 23, so they are written one by
        // one; a wrong byte order in the reader would swap them.
        f.ram.byte(Record + 22, 0);       // imageFmt
        f.ram.byte(Record + 23, 2);       // imageSiz
        f.ram.half(Record + 30, 10 * 4);  // tmemH
        f.cmd(0xFF100000 | (320 - 1), DrawFixture::ColorImage);
        // The scissor corner is given in quarter pixels, so this opens the whole 320 by 240
        // screen.
        f.cmd(0xED000000, (320u * 4 << 12) | (240u * 4));
        f.cmd(ucode == GBIUcode::S2DEX ? 0x02000000 : 0x0A000000, Record);
        f.runUntil(ucode == GBIUcode::S2DEX ? 0xB8000000 : 0xDF000000);
        const std::vector<LoadOperation>& loads = f.data().loadOperations;
        // 25 lines at 10 per load make two whole strips, and the remaining five lines are not
        // loaded, as in the golden list for the same image.
        ASSERT_EQ(loads.size(), 2u);
        for (uint32_t i = 0; i < 2; i++) {
            EXPECT_EQ(loads[i].tileIndex, 7);
            // Both strips load from the same image address and differ only in their rows: 0 to 36,
            // then 40 to 76.
            EXPECT_EQ(loads[i].texture.address, Image);
            EXPECT_EQ(loads[i].texture.width, 64);
            EXPECT_EQ(loads[i].ult, 40 * i);
            EXPECT_EQ(loads[i].lrt, 40 * i + 36);
            EXPECT_EQ(loads[i].lrs, 252);
        }
        // The drawing tile is sized for one strip, (10 - 1) * 4, not for the whole image, since
        // each strip is loaded to the same place.
        EXPECT_EQ(f.state->rdp->tiles[0].lrt, 36);
    }
}

TEST(S2DEXCommands, ResetFunctions) {
    S2DFixture f(GBIUcode::S2DEX2);
    RSP& rsp = *f.state->rsp;
    // Every field starts from a value that a reset would change, so an untouched field can be told
    // from a cleared one.
    rsp.objRenderMode = 7;
    rsp.objBuffer[10] = 1;
    rsp.objStatus[3] = 9;
    rsp.objLoadState = 0x81;
    resetS2DEX(f.state.get());
    EXPECT_EQ(rsp.objRenderMode, 0u);
    // The S2DEX reset clears the render mode but keeps the status slots, so loads recorded there
    // still count as done afterwards.
    EXPECT_EQ(rsp.objStatus[3], 9u);
    resetS2DEX2(f.state.get());
    // The S2DEX2 reset goes further: it empties the object buffer and the slots, so the next load
    // with a nonzero flag under its mask is issued again, and it returns the load state to 0x80.
    EXPECT_EQ(rsp.objBuffer[10], 0);
    EXPECT_EQ(rsp.objStatus[3], 0u);
    EXPECT_EQ(rsp.objLoadState, 0x80);
}

}  // namespace
