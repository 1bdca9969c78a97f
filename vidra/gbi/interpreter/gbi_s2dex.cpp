// Command tables of S2DEX and S2DEX2, and their background and object
// texture-load commands.

#include <algorithm>
#include <cstring>

#include "app/core/configuration.hpp"
#include "gbi/interpreter/gbi_handlers.hpp"
#include "gbi/interpreter/rdp.hpp"
#include "gbi/interpreter/rsp.hpp"
#include "gbi/interpreter/s2dex.hpp"

namespace Vidra {

namespace s2dex {

namespace {

// A 32-bit word needs no swapping, since guest memory is held as words in host order. memcpy is
// used because a record's address need not be aligned for the host.
uint32_t guestWord(const uint8_t* bytes, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Within a host-order word the two halves trade places, so the half at guest offset 4 is read from
// byte 6. The offset must be even.
uint16_t guestHalf(const uint8_t* bytes, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, bytes + (offset ^ 2), 2);
    return value;
}

// The same word layout reverses the bytes of each word: guest offset 5 is read from byte 6.
uint8_t guestByte(const uint8_t* bytes, uint32_t offset) { return bytes[offset ^ 3]; }

// The microcode keeps these values in 16-bit registers.
int32_t s16(int32_t value) { return int16_t(uint16_t(uint32_t(value))); }
// The 64-bit overload lets callers add up without overflow first and then keep the low 16 bits, so
// 32768 comes back as -32768.
int32_t s16(int64_t value) { return int16_t(uint16_t(uint64_t(value))); }

// 32-bit register arithmetic, wrapping as the RSP's does.
int32_t wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// C++ division truncates towards zero, so one is taken off when a remainder is left and the signs
// differ: -5 / 4 gives -2, not -1. The quotient is formed in 64 bits because INT32_MIN / -1 does
// not fit in 32. The divisor must not be zero; the caller checks its step first.
int32_t floorDivide(int32_t v, int32_t d) {
    const int64_t q = int64_t(v) / d;
    return wrap((int64_t(v) % d != 0 && ((v < 0) != (d < 0))) ? q - 1 : q);
}

// Loads go through tile 7 and rectangles sample tile 0. Both describe the same TMEM from word 0
// with the same line width, which is how texels loaded by one are drawn by the other.
constexpr uint8_t LoadTile = 7;
constexpr uint8_t RenderTile = 0;
constexpr uint32_t TypeLoadMask = 0x3F;
constexpr uint32_t TypePalette = 0x30;
constexpr uint32_t TypeBlock = 0x33;
constexpr uint32_t TypeTile = 0x34;
constexpr uint8_t FormatColorIndexed = 2;
constexpr uint8_t Size32 = 3;
constexpr uint32_t FlipHorizontal = 1;
constexpr uint32_t RenderModeBilerp = 1u << 3;
constexpr uint32_t SampleTypeShift = 12;  // other-mode high bits 12-13
// Steps are in 5.10 fixed point, so this is 4.0: copy mode handles four pixels per cycle, and the
// step counts per cycle. UnitDtdy is a plain 1.0.
constexpr int16_t UnitDsdxCopy = 0x1000;
constexpr int16_t UnitDtdy = 0x400;

// Everything the strip loader keeps between strips.
struct StripState {
    // Size code of the loads, not of the image: texels narrower than 16 bits are loaded as 16-bit
    // ones, and only 32-bit images use 3.
    uint8_t size7 = 2;
    bool is32 = false;
    uint32_t base = 0;
    // Address of the top image line at the first drawn column, that is base + sOff. Loading
    // returns here after the bottom line.
    uint32_t rowBase = 0;
    uint32_t addr = 0;
    // Image lines from addr down to the bottom of the image, counting the one at addr. It must
    // move together with addr.
    int32_t left = 0;  // 16-bit
    int32_t stride = 0;
    // Byte offset of the first drawn column in its line, rounded down to a whole 8-byte TMEM word;
    // the rest is carried in the rectangle's s.
    int32_t sOff = 0;
    int32_t hLines = 0;
    // Width of a loaded line in 64-bit TMEM words, so row r of a strip starts at word r * L.
    int32_t L = 0;
    // One when filtering needs an additional line below the strip, otherwise zero.
    int32_t bil = 0;
    // One when the drawn span runs past the right edge. The bottom image line then cannot be
    // loaded in one piece.
    int32_t wraps = 0;
};

void stripTile(Operations& ops, const StripState& st, int32_t tmem) {
    ops.setTile(LoadTile, 0, st.size7, uint16_t(st.L), uint16_t(tmem), 0, 0, 0, 0, 0, 0, 0);
}

// At the 16-bit load size, half the stride is the line width in texels: 640 bytes make 320.
void stripImage(Operations& ops, const StripState& st, uint32_t address) {
    ops.setTextureImage(0, st.size7, uint16_t(st.stride / 2), address);
}

void stripLoad(Operations& ops, const StripState& st, int32_t lrs, int32_t lrt) {
    ops.loadTile(LoadTile, 0, 0, uint16_t(lrs), uint16_t(st.is32 ? 0 : lrt));
}

// Steps back one line within the low 24 bits and puts the top byte of base back, so a borrow
// cannot spill into that byte.
uint32_t rowAbove(uint32_t address, int32_t stride, uint32_t base) {
    return ((address - uint32_t(stride)) & 0xFFFFFF) | (base & 0xFF000000);
}

// Loads `load` image lines into TMEM from addr, continuing at the top of the
// image when the bottom is reached, and splitting the row at the right edge
// when the span wraps horizontally.
void stripLoader(Operations& ops, StripState& st, int32_t load) {
    // Lines to place in TMEM: those drawn plus the filter line. The position later advances by
    // load alone, so the filter line is loaded again as the first line of the next strip.
    const int32_t need = load + st.bil;
    // With a horizontal wrap, the texels past the right edge are the start of the next line in
    // memory. The bottom line has no next line, so it is kept out of the plain load.
    const int32_t avail = s16(st.left - st.wraps);
    // Coordinates are 10.2 and a TMEM word holds four 16-bit texels, hence 16 per word. For L = 10
    // this is 144, texel 36, which lies in the tenth word.
    const int32_t fullLrs = st.L * 16 - 16;
    // One load is enough while the lines are contiguous. It sets no tile and relies on the load
    // tile pointing at TMEM word 0, which both the initial set-up and the slow path below leave
    // behind.
    if (avail >= need) {
        stripImage(ops, st, st.addr);
        stripLoad(ops, st, fullLrs, need * 4 - 1);
        st.addr += uint32_t(load) * uint32_t(st.stride);
        st.left = s16(st.left - load);
        return;
    }
    // Lines that have to come from the top of the image. With 5 left and 8 needed, 3 are taken
    // from there and go below the others in TMEM.
    int32_t extra = need - st.left;
    if (extra > 0) {
        uint32_t top = st.rowBase;
        int32_t r = st.left;
        // The RDP swaps the halves of words on odd rows, counted from the load's first row, so a
        // load has to begin on an even TMEM row. With 5 lines left it starts at row 4, one image
        // line early. That surplus row is overwritten by the loads below, which is why the top
        // lines go first.
        if (st.left & 1) {
            top = rowAbove(top, st.stride, st.base);
            r = st.left - 1;
            extra += 1;
        }
        stripTile(ops, st, r * st.L);
        stripImage(ops, st, top);
        stripLoad(ops, st, fullLrs, extra * 4 - 1);
    }
    // Builds the bottom image line from two pieces: its right end from rowAddr and, behind it, the
    // start of the image's top line. An odd row again starts one line early; the plain load that
    // follows replaces the surplus row.
    if (st.wraps != 0) {
        uint32_t rowAddr = st.addr + uint32_t(avail) * uint32_t(st.stride);
        int32_t rowsA = avail;
        uint32_t leftAddr = st.base;
        if (avail & 1) {
            rowAddr -= uint32_t(st.stride);
            leftAddr = rowAbove(st.base, st.stride, st.base);
            rowsA = avail - 1;
        }
        // Words from the first drawn column to the right edge. A stride of 640 with sOff 600 gives
        // 5; the other L - 5 words come from the left edge.
        const int32_t wR = (st.stride - st.sOff) >> 3;
        const int32_t tm = st.L * rowsA;
        const int32_t lrtW = (avail & 1) * 4 + 3;
        stripTile(ops, st, tm + wR);
        stripImage(ops, st, leftAddr);
        stripLoad(ops, st, (st.L - wR) * 16 - 16, lrtW);
        stripTile(ops, st, tm);
        stripImage(ops, st, rowAddr);
        stripLoad(ops, st, wR * 16 - 16, lrtW);
    }
    // Points the load tile back at word 0, both for the remaining lines here and for the next
    // strip's single load. Moving it ahead of the loads above would break both.
    stripTile(ops, st, 0);
    if (avail > 0) {
        stripImage(ops, st, st.addr);
        stripLoad(ops, st, fullLrs, avail * 4 - 1);
    }
    const int32_t before = st.left;
    st.left = s16(st.left - load);
    if (st.left > 0) {
        st.addr += uint32_t(load) * uint32_t(st.stride);
    } else {
        // Lines already used from the top. With 3 lines left and 6 loaded, d is 3, so the next
        // strip starts 3 lines below the top with hLines - 3 left. An exact fit gives d = 0 and
        // restarts at the top.
        const int32_t d = load - before;
        st.left = s16(st.hLines - d);
        st.addr = uint32_t(st.sOff) + st.base + uint32_t(d) * uint32_t(st.stride);
    }
}

// Tries the replacement packs, then the framebuffers; the group is begun after each attempt.
bool wholeImageAvailable(Operations& ops, const BackgroundRecord& bg, uint16_t uls, uint16_t ult, uint16_t lrs,
                         uint16_t lrt, uint64_t& hash) {
    // On false the command group stays open, because the caller goes on to draw strips into it.
    // Every path after this call therefore has to reach endS2DCommand.
    hash = 0;
    bool found = ops.findTextureImageReplacement(LoadTile, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad,
                                                 bg.imagePal, &hash);
    ops.beginS2DCommand(hash);
    if (!found) {
        found = ops.textureImageFromFramebuffer(LoadTile, uls, ult, lrs, lrt);
        ops.beginS2DCommand(hash);
    }
    return found;
}

}  // namespace

// Reads the record without a range check, so the caller must have made sure that Size bytes are
// there. The frame position is signed because a frame may begin left of or above the screen;
// imagePtr is kept as stored and resolved later.
BackgroundRecord BackgroundRecord::read(const uint8_t* b) {
    BackgroundRecord r;
    r.imageX = guestHalf(b, OffsetImageX);
    r.imageW = guestHalf(b, OffsetImageW);
    r.frameX = int16_t(guestHalf(b, OffsetFrameX));
    r.frameW = guestHalf(b, OffsetFrameW);
    r.imageY = guestHalf(b, OffsetImageY);
    r.imageH = guestHalf(b, OffsetImageH);
    r.frameY = int16_t(guestHalf(b, OffsetFrameY));
    r.frameH = guestHalf(b, OffsetFrameH);
    r.imagePtr = guestWord(b, OffsetImagePtr);
    r.imageLoad = guestHalf(b, OffsetImageLoad);
    r.imageFmt = guestByte(b, OffsetImageFmt);
    r.imageSiz = guestByte(b, OffsetImageSiz);
    r.imagePal = guestHalf(b, OffsetImagePal);
    r.imageFlip = guestHalf(b, OffsetImageFlip);
    r.scaleW = guestHalf(b, OffsetScaleW);
    r.scaleH = guestHalf(b, OffsetScaleH);
    r.imageYOrigin = int32_t(guestWord(b, OffsetImageYOrigin));
    return r;
}

ObjectTextureLoad ObjectTextureLoad::read(const uint8_t* b) {
    ObjectTextureLoad r;
    r.type = guestWord(b, OffsetType);
    r.image = guestWord(b, OffsetImage);
    r.tmem = guestHalf(b, OffsetTmem);
    r.size = guestHalf(b, OffsetSize);
    r.line = guestHalf(b, OffsetLine);
    r.sid = guestHalf(b, OffsetSid);
    r.flag = guestWord(b, OffsetFlag);
    r.mask = guestWord(b, OffsetMask);
    return r;
}

// Loads a texture unless its status slot says it is already there. The slot, picked by sid 0, 4, 8
// or 12, is compared with flag under mask. With a full mask and flag 5, the first call loads and
// stores 5, and a second one returns early. A slot that already matches, such as zero with flag 0,
// loads nothing.
void objectTextureLoad(const ObjectTextureLoad& load, uint32_t imageAddress, uint32_t (&objStatus)[4],
                       uint8_t& objLoadState, Operations& ops) {
    // sid can name 64 slots but the RSP keeps four; a load through any other does nothing.
    const uint32_t slotIndex = (load.sid >> 2) & 0x3F;
    if (slotIndex >= 4) {
        return;
    }
    uint32_t& slot = objStatus[slotIndex];
    if ((slot & load.mask) == load.flag) {
        return;
    }
    // Only the bits under mask change, so several textures can share one slot by using different
    // bits.
    slot = (load.flag & load.mask) | (slot & ~load.mask);
    objLoadState = 0x81;
    const uint32_t sizePlusOne = uint32_t(load.size) + 1;
    ops.setTextureImage(0, 2, uint16_t(sizePlusOne), imageAddress);
    // The byte is sign-extended to act as a mask on the width: 0 clears k, while 0xFC keeps size +
    // 1 rounded down to a multiple of four.
    const uint32_t k = uint32_t(int32_t(int8_t(uint8_t(load.type >> 16)))) & sizePlusOne;
    // Packs the tile fields as a set-tile word has them. Type 0x00FC1034 with size 31 gives k =
    // 32, so the line is (32 << 7) >> 9 = 8 words, with format 0 and size 2.
    const uint32_t v = ((load.type << 8) & 0xFF0000) | (k << 7) | load.tmem;
    ops.setTile(LoadTile, uint8_t(v >> 21), uint8_t((v >> 19) & 3), uint16_t((v >> 9) & 0x1FF),
                uint16_t((load.tmem | (k << 7)) & 0x1FF), 0, 0, 0, 0, 0, 0, 0);
    const uint16_t lrs = uint16_t(((uint32_t(load.size) << 2) & 0xFFF) | (load.line >> 12));
    // The low 12 bits of line serve as the bottom edge for a tile and as dxt for a block. A type
    // matching no case has still updated its slot and set the tile.
    switch (load.type & TypeLoadMask) {
    case TypePalette: ops.loadTLUT(LoadTile, 0, 0, lrs, 0); break;
    case TypeTile: ops.loadTile(LoadTile, 0, 0, lrs, uint16_t(load.line & 0xFFF)); break;
    case TypeBlock: ops.loadBlock(LoadTile, 0, 0, lrs, uint16_t(load.line & 0xFFF)); break;
    default: break;
    }
}

// Draws an unscaled background with copy-mode rectangles, either in one piece or in strips as tall
// as TMEM allows. Positions and sizes are 10.2, and the lower right edges are inclusive, hence the
// - 4: a width of 1280 ends at 1276, pixel 319.
void copiedBackground(const BackgroundRecord& bg, const BackgroundContext& context, Operations& ops) {
    // Sizes past 32-bit texels would shift by the field's whole value; the microcode knows only 0-3.
    if (bg.imageSiz > Size32) {
        return;
    }
    ops.setTextureImage(bg.imageFmt, bg.imageSiz, uint16_t(bg.imageW >> 2), context.textureImageAddress);
    const uint32_t shift = bg.imageSiz + 2 - (bg.imageSiz == Size32 ? 1 : 0);
    const uint16_t line = uint16_t(bg.imageW >> shift);
    const uint8_t palette = uint8_t(bg.imagePal & 0xFF);
    for (uint8_t tile : {LoadTile, RenderTile}) {
        ops.setTile(tile, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    }
    const uint16_t lrs = uint16_t(bg.imageW - 4);
    const int32_t ulx = bg.frameX;
    const int32_t lrx = bg.frameX + bg.frameW - 4;
    if (context.framebufferFastPath) {
        uint64_t hash = 0;
        if (wholeImageAvailable(ops, bg, 0, 0, lrs, uint16_t(bg.imageH - 4), hash)) {
            // The hash ties the render tile to the whole image for this one rectangle. It is
            // cleared straight after so that later draws with the tile do not pick it up.
            ops.setTileRDRAMHash(RenderTile, hash);
            ops.setTileSize(RenderTile, 0, 0, lrs, uint16_t(bg.imageH - 4));
            ops.loadTile(LoadTile, 0, 0, lrs, uint16_t(bg.imageH - 4));
            ops.textureRectangle(ulx, bg.frameY, lrx, bg.frameY + bg.frameH - 4, RenderTile, 0, 0, UnitDsdxCopy,
                                 UnitDtdy, false);
            ops.clearTileRDRAMHash(RenderTile);
            ops.endS2DCommand();
            return;
        }
    }
    // Colour-indexed images get half the height because the palette occupies the upper half of
    // TMEM.
    const uint16_t h = bg.imageFmt == FormatColorIndexed ? uint16_t(bg.tmemH() / 2) : bg.tmemH();
    ops.setTileSize(RenderTile, 0, 0, lrs, uint16_t(h - 4));
    // A zero TMEM height would divide by zero; such a record loads no lines.
    const uint32_t strips = h == 0 ? 0 : uint16_t(bg.imageH) / h;
    // Each strip replaces the previous one at TMEM word 0, so t restarts at 0 while only the load
    // and screen positions move. An imageH of 960 with h = 24 gives 40 strips of 6 lines.
    for (uint32_t i = 0; i < strips; i++) {
        const int32_t l = int32_t(h * i);
        ops.loadTile(LoadTile, 0, uint16_t(l), lrs, uint16_t(l + h - 4));
        ops.textureRectangle(ulx, bg.frameY + l, lrx, bg.frameY + l + h - 4, RenderTile, 0, 0, UnitDsdxCopy,
                             UnitDtdy, false);
    }
    ops.endS2DCommand();
}

void scaledBackground(const BackgroundRecord& bg, const BackgroundContext& context, Operations& ops) {
    if (bg.imageSiz > Size32) {
        return;
    }
    const bool flip = (bg.imageFlip & FlipHorizontal) != 0;
    // 1-2. Scales and the visible part of the frame.
    const int32_t sW = bg.scaleW == 0 ? 1 : bg.scaleW;
    const int32_t sH = bg.scaleH == 0 ? 1 : bg.scaleH;
    // Size of the whole image on screen in 10.2, cut to whole pixels. A width of 1280 at scale 512
    // gives 2559, then 2556, or 639 pixels. A zero width gives -4, which leaves nothing to draw
    // further down.
    const int32_t scaledW = int32_t((uint32_t(bg.imageW) * 1024u) / uint32_t(sW) - 1) & ~3;
    const int32_t scaledH = int32_t((uint32_t(bg.imageH) * 1024u) / uint32_t(sH) - 1) & ~3;
    const int32_t exW = std::max(int32_t(bg.frameW) - scaledW, 0);
    const int32_t exH = std::max(int32_t(bg.frameH) - scaledH, 0);
    const int32_t visW = int32_t(bg.frameW) - exW;
    const int32_t visH = int32_t(bg.frameH) - exH;
    // 3-5. Clipping against the scissor.
    const int32_t fx = s16(int32_t(bg.frameX) + (flip ? exW : 0));
    const FixedRect& sc = context.scissor;
    // Before any scissor is set nothing is inside it.
    if (sc.isNull()) {
        return;
    }
    // The scissor's edges are 32-bit values; so are these, wrapping as the registers would.
    const int32_t clipL = wrap(std::max<int64_t>(int64_t(sc.ulx) - fx, 0));
    const int32_t clipT = wrap(std::max<int64_t>(int64_t(sc.uly) - bg.frameY, 0));
    const int32_t clipR = wrap(std::max<int64_t>(int64_t(visW) + fx - sc.lrx, 0));
    const int32_t clipB = wrap(std::max<int64_t>(int64_t(visH) + bg.frameY - sc.lry, 0));
    const int32_t drawW = s16(int64_t(visW) - clipL - clipR);
    const int32_t drawH = s16(int64_t(visH) - clipT - clipB);
    if (drawW <= 0 || drawH <= 0) {
        return;
    }
    // 6. Bilinear filtering takes one more line per load.
    int32_t bil = 0;
    // A filtering object mode reserves the additional line even if the sample type is not
    // bilinear, unless fixBilerpMismatch is set.
    if (context.objRenderMode & RenderModeBilerp) {
        bil = ((context.otherModeHigh >> SampleTypeShift) & 3) == 2 ? 1 : 1 - (context.fixBilerpMismatch ? 1 : 0);
    }
    // 7-8. The first texel, wrapped into the image.
    const int32_t skip = flip ? clipR : clipL;
    // 10.2 times 5.10 has 12 fraction bits, and the shift by 7 leaves the 5 of a texel coordinate.
    // Ten clipped pixels at scale 1024 give 40 * 1024 >> 7 = 320, ten texels.
    int32_t s = s16(int64_t(wrap(int64_t(skip) * sW) >> 7) + bg.imageX);
    int32_t t = s16(int64_t(wrap(int64_t(clipT) * sH) >> 7) + bg.imageY);
    int32_t yo = bg.imageYOrigin;
    const int32_t imageW8 = s16(int32_t(bg.imageW) * 8);
    const int32_t imageH8 = s16(int32_t(bg.imageH) * 8);
    // An image width or height of zero (or one that overflows the register)
    // would never wrap s or t into range; the wrap is left out then.
    if (imageW8 > 0) {
        // Passing the right edge lands on the next image line, so t grows by one texel (32). The
        // origin moves with it, here and in the loop for t, to keep t - yo, on which the strip
        // position is based, unchanged.
        while (s >= imageW8) {
            s = s16(s - imageW8);
            t = s16(t + 32);
            yo = wrap(int64_t(yo) + 32);
        }
    }
    if (imageH8 > 0) {
        while (t >= imageH8) {
            t = s16(t - imageH8);
            yo = wrap(int64_t(yo) - imageH8);
        }
    }
    // 9-10.
    const int32_t x0 = wrap(int64_t(fx) + clipL);
    const int32_t x1 = wrap(int64_t(x0) + drawW);
    const int32_t y = wrap(int64_t(bg.frameY) + clipT);
    const int32_t spanS = (drawW * sW) >> 7;
    const uint32_t spanBits = ((uint32_t(drawW) * uint32_t(sW)) << 9) & 0xFFFF0000u;
    // The shifted product is the span in 10.5, plus one texel when filtering. A draw width of 1276
    // at scale 1024 spans 10208; with filtering it reaches 10240, the edge of a 1280-wide image,
    // and counts as wrapping.
    const int32_t wraps = ((int32_t(spanBits + (uint32_t(bil) << 21)) >> 16) + s) >= int32_t(bg.imageW) * 8 ? 1 : 0;
    // 11-12. TMEM line width and the image lines one load holds.
    const int32_t T = 512 >> bg.imageSiz;
    int32_t rows;
    int32_t lhBase;
    if (bg.imageSiz == Size32) {
        rows = 10240;
        lhBase = 480;
    } else {
        rows = std::min(bil * 32 + int32_t((uint32_t(bg.frameW) * uint32_t(sW)) >> 7), int32_t(bg.imageW) * 8);
        // TMEM has 512 words, and a palette takes half of them.
        lhBase = bg.imageFmt == FormatColorIndexed ? 256 : 512;
    }
    // Rounds up to whole words and adds one, since the first texel may lie inside a word. A span
    // of 10240 at 16 bits gives 80 + 1 = 81.
    const int32_t L = (rows + T - 1) / T + 1;
    // Lines drawn per strip, without the filter line: 512 / 81 = 6, or 5 when filtering.
    const int32_t LH = int32_t(uint16_t(lhBase) / uint16_t(L)) - bil;
    // Screen rows covered by one strip, with 10 fraction bits. LH = 5 at scale 512 gives 10240,
    // ten rows.
    const int32_t step = int32_t(int64_t(LH) * (1 << 20) / sH);
    // 13. The first line's position in load steps.
    int32_t v = wrap((int64_t(t) - yo) * 32);
    // Divides rounding down, also for negative positions, to get a whole screen row counted from
    // the origin. A t - yo of 368 at scale 512 gives 11776 / 512 = 23.
    v = (v - (v < 0 ? sH - 1 : 0)) / sH;
    v = wrap(int64_t(v) * 1024);
    // A step of zero means no line fits in TMEM: there is nothing to divide by.
    const int32_t q = step != 0 ? floorDivide(v, step) : 0;
    const int32_t qStep = wrap(int64_t(q) * step);
    // Distance from the start of strip q, whose own start is cut to a whole row. For row 23 and a
    // step of 10240, q is 2 and vr is 3072, three rows into the strip.
    const int32_t vr = wrap(int64_t(v) - (qStep & ~0x3FF));
    // Converts those rows back to image lines: 3 * 512 = 1536 gives mInt = 1 and tFrac = 16, one
    // and a half lines into the strip.
    const int32_t m = wrap(int64_t(vr >> 10) * sH);
    const int32_t tFrac = (m >> 5) & 0x1F;
    const int32_t mInt = m >> 10;
    // 14-15. The first line and its address.
    const int32_t hLines = bg.imageH >> 2;
    int32_t line = s16(int64_t(int32_t(uint32_t(yo) >> 5)) + int64_t(q) * LH + mInt);
    // One image height is added or removed at most, so this brings back a line that is less than
    // one height out of range.
    if (line < 0) line = s16(line + hLines);
    if (line >= hLines) line = s16(line - hLines);
    StripState st;
    st.is32 = bg.imageSiz == Size32;
    st.size7 = st.is32 ? 3 : 2;
    st.base = context.base;
    st.stride = ((int32_t(bg.imageW) * 8) / T) * 8;
    // Only whole TMEM words can be skipped by address. For 16-bit texels, s = 200 gives an offset
    // of 8 bytes and leaves sFrac = 72.
    st.sOff = (s / T) * 8;
    st.rowBase = st.base + uint32_t(st.sOff);
    st.addr = st.rowBase + uint32_t(line) * uint32_t(st.stride);
    st.hLines = hLines;
    st.L = L;
    st.bil = bil;
    st.wraps = wraps;
    // 16-17.
    const int32_t sFrac = s & (T - 1);
    // The render tile mirrors, so negative coordinates read the image backwards. Starting at minus
    // the span and counting up walks the texels from right to left.
    const int32_t sStart = flip ? -(spanS + sFrac) : sFrac;
    ops.setTile(LoadTile, 0, st.size7, uint16_t(L), 0, 0, 0, 0, 0, 0, 0, 0);
    ops.setTile(RenderTile, bg.imageFmt, bg.imageSiz, uint16_t(L), 0, uint8_t(bg.imagePal & 0xFF), 1, 1, 15, 15, 0, 0);
    // 18. The whole image at once when a replacement or a framebuffer holds it.
    if (context.framebufferFastPath) {
        const uint16_t lrs = uint16_t(s16(int32_t(bg.imageW) + sStart));
        const uint16_t lrt = uint16_t(s16(int32_t(bg.imageH) + tFrac));
        ops.setTextureImage(0, st.size7, uint16_t(st.stride / 2), st.addr);
        ops.setTileSize(RenderTile, uint16_t(sStart), uint16_t(tFrac), lrs, lrt);
        uint64_t hash = 0;
        // If neither source has the image, the strip path takes over and sets the tile size anew.
        if (wholeImageAvailable(ops, bg, uint16_t(sStart), uint16_t(tFrac), lrs, lrt, hash)) {
            ops.setTileRDRAMHash(RenderTile, hash);
            ops.loadTile(LoadTile, uint16_t(sStart), uint16_t(tFrac), lrs, lrt);
            ops.textureRectangle(x0, y & ~3, x1, (y & ~3) + drawH, RenderTile, int16_t(sStart), int16_t(tFrac),
                                 int16_t(sW), int16_t(sH), false);
            ops.clearTileRDRAMHash(RenderTile);
            ops.endS2DCommand();
            return;
        }
    }
    // 19. Strips of LH image lines each.
    ops.setTileSize(RenderTile, 0, 0, 0, 0);
    st.left = s16(hLines - line);
    // A step that is not positive never advances to the next strip (an image
    // too wide for one line to fit in TMEM); such a background draws nothing.
    if (uint16_t(drawH) < 4 || step <= 0) {
        ops.endS2DCommand();
        return;
    }
    uint16_t yRow = uint16_t(uint32_t(y) >> 2);
    int32_t rowsLeft = drawH >> 2;
    // Rows due from the first strip: its length plus the fraction of its start, less the rows
    // already skipped. The low 10 bits carry over, so with a step of 6826 successive strips draw
    // 6, 7, 6 and 7 rows and the error does not build up.
    int32_t acc = wrap(int64_t(qStep & 0x3FF) + step - vr);
    // The loop ends when the rows run out; with a positive step every
    // 1024 / step + 1 turns draw at least one row, which bounds it as well.
    int64_t turnsLeft = int64_t(rowsLeft) * (1024 / int64_t(step) + 2) + 2;
    // 20. The first strip starts mInt lines into its load.
    int32_t n = s16(acc >> 10);
    if (n <= 0) {
        // A strip that completes no screen row is passed over without loading. Its lines still
        // count, and a position beyond the bottom continues from the top: left is then zero or
        // negative, and its magnitude is the number of lines below rowBase.
        st.left = s16(st.left - (LH - mInt));
        if (st.left > 0) {
            st.addr += uint32_t(LH - mInt) * uint32_t(st.stride);
        } else {
            st.addr = st.rowBase - uint32_t(st.left) * uint32_t(st.stride);
            st.left = s16(st.left + hLines);
        }
    } else {
        const int32_t rem = rowsLeft - n;
        int32_t load = LH - mInt;
        if (rem < 0) {
            // The last strip loads only what its remaining rows need, with one line to spare for
            // rounding.
            load = std::min(LH, ((rem * sH) >> 10) + LH - mInt + 1);
            n = rowsLeft;
        }
        acc &= 0x3FF;
        stripLoader(ops, st, load);
        // Only this rectangle starts at tFrac; later strips begin on a line boundary and use t =
        // 0. The load has to come first because the rectangle samples TMEM as it stands.
        ops.textureRectangle(x0, yRow * 4, x1, (yRow + n) * 4, RenderTile, int16_t(sStart), int16_t(tFrac),
                             int16_t(sW), int16_t(sH), false);
        yRow = uint16_t(yRow + n);
        rowsLeft = rem;
    }
    // 21. The following strips.
    while (rowsLeft > 0 && turnsLeft-- > 0) {
        acc = wrap(int64_t(acc) + step);
        n = s16(acc >> 10);
        // Happens when the image is shrunk so far that a strip is less than a row high: with a
        // step of 512, every second strip draws one row.
        if (n <= 0) {
            st.left = s16(st.left - LH);
            if (st.left > 0) {
                st.addr += uint32_t(LH) * uint32_t(st.stride);
            } else {
                st.addr = st.rowBase - uint32_t(st.left) * uint32_t(st.stride);
                st.left = s16(st.left + hLines);
            }
            continue;
        }
        const int32_t rem = rowsLeft - n;
        int32_t load = LH;
        if (rem < 0) {
            // With LH = 5 at scale 1024 and 2 rows left of 5, rem is -3 and the load is -3 + 5 + 1
            // = 3 lines.
            load = std::min(LH, ((rem * sH) >> 10) + LH + 1);
            n = rowsLeft;
        }
        acc &= 0x3FF;
        stripLoader(ops, st, load);
        ops.textureRectangle(x0, yRow * 4, x1, (yRow + n) * 4, RenderTile, int16_t(sStart), 0, int16_t(sW),
                             int16_t(sH), false);
        yRow = uint16_t(yRow + n);
        rowsLeft = rem;
    }
    ops.endS2DCommand();
}

}  // namespace s2dex

namespace {

using namespace gbi_handlers;

// The RDP operations go to the State's RDP and its S2D command group.
class StateOperations final : public s2dex::Operations {
public:
    // The state's RDP must already be set, since it is dereferenced here. The command handlers
    // create one of these per command on the stack.
    explicit StateOperations(State* state) : state(state), rdp(*state->rdp) {}

    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) override {
        rdp.setTextureImage(fmt, siz, width, address);
    }
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) override {
        rdp.setTile(tile, fmt, siz, line, tmem, palette, cmt, cms, maskt, masks, shiftt, shifts);
    }
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        rdp.setTileSize(tile, uls, ult, lrs, lrt);
    }
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        rdp.loadTile(tile, uls, ult, lrs, lrt);
    }
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) override {
        rdp.loadBlock(tile, uls, ult, lrs, dxt);
    }
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        rdp.loadTLUT(tile, uls, ult, lrs, lrt);
    }
    void textureRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                          int16_t dsdx, int16_t dtdy, bool flip) override {
        rdp.textureRectangle(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip);
    }
    bool findTextureImageReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                     uint8_t fmt, uint16_t imageLoad, uint16_t imagePal, uint64_t* hash) override {
        return rdp.findTextureImageReplacement(tile, uls, ult, lrs, lrt, siz, fmt, imageLoad, imagePal, hash);
    }
    bool textureImageFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        return rdp.textureImageFromFramebuffer(tile, uls, ult, lrs, lrt);
    }
    void setTileRDRAMHash(uint8_t tile, uint64_t hash) override { rdp.setTileRDRAMHash(tile, hash); }
    void clearTileRDRAMHash(uint8_t tile) override { rdp.clearTileRDRAMHash(tile); }
    void beginS2DCommand(uint64_t hash) override { state->beginS2DCommand(hash); }
    void endS2DCommand() override { state->endS2DCommand(); }

private:
    State* state;
    RDP& rdp;
};

const EnhancementConfiguration& enhancementOf(State* state) {
    // Static, so the reference returned for a state without a configuration stays valid after the
    // call.
    static const EnhancementConfiguration defaults;
    const EnhancementConfiguration* config = state->context.enhancementConfig;
    return config != nullptr ? *config : defaults;
}

// The record lies in guest memory; one that would reach past it is not read.
bool readBackground(State* state, uint32_t w1, s2dex::BackgroundRecord& out) {
    const uint32_t address = rspOf(state).getRDRAMAddress(w1);
    // The sum is made in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // round and pass the test.
    if (uint64_t(address) + s2dex::BackgroundRecord::Size > state->rdramSize) {
        return false;
    }
    out = s2dex::BackgroundRecord::read(state->rdram + address);
    return true;
}

// Gathers the RSP and RDP state the drawing functions depend on, as it stands when the command
// runs. They see nothing of State themselves, and the scissor is the current top of its stack.
s2dex::BackgroundContext backgroundContext(State* state, const s2dex::BackgroundRecord& bg) {
    RSP& rsp = rspOf(state);
    const RDP& rdp = rdpOf(state);
    const EnhancementConfiguration& config = enhancementOf(state);
    s2dex::BackgroundContext c;
    c.base = rsp.getSegmentAddress(bg.imagePtr);
    c.textureImageAddress = rsp.getSegmentAddress(c.base);
    c.framebufferFastPath = config.framebufferFastPath;
    c.fixBilerpMismatch = config.s2dexFixBilerpMismatch;
    c.objRenderMode = rsp.objRenderMode;
    c.otherModeHigh = rdp.otherMode.high;
    c.scissor = rdp.scissorStack[rdp.scissorDepth];
    return c;
}

void scaledBackgroundCommand(State* state, Command command) {
    s2dex::BackgroundRecord bg;
    if (!readBackground(state, (*command)->w1, bg)) {
        return;
    }
    StateOperations ops(state);
    s2dex::scaledBackground(bg, backgroundContext(state, bg), ops);
}

void copiedBackgroundCommand(State* state, Command command) {
    s2dex::BackgroundRecord bg;
    if (!readBackground(state, (*command)->w1, bg)) {
        return;
    }
    StateOperations ops(state);
    s2dex::copiedBackground(bg, backgroundContext(state, bg), ops);
}

void objectTextureLoadCommand(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    // The low byte of w0 holds the length minus one, so 0x17 asks for 24 bytes.
    const uint32_t count = (c.w0 + 1) & 0xFF;
    const uint32_t address = rsp.getRDRAMAddress(c.w1) & 0xFFFFF8;
    // Only the bytes that lie in guest memory are copied.
    const uint64_t available = address < state->rdramSize ? state->rdramSize - address : 0;
    std::memcpy(rsp.objBuffer, state->rdram + address, size_t(std::min<uint64_t>(count, available)));
    // The record is read from objBuffer, which outlives the command, so a copy shorter than a
    // record leaves the tail of earlier contents in place.
    const s2dex::ObjectTextureLoad load = s2dex::ObjectTextureLoad::read(rsp.objBuffer);
    StateOperations ops(state);
    s2dex::objectTextureLoad(load, rsp.getSegmentAddress(load.image), rsp.objStatus, rsp.objLoadState, ops);
}

void objectRenderMode(State* state, Command command) { rspOf(state).setObjRenderMode((*command)->w1); }

// Handlers borrowed from the F3D and F3DEX2 tables and the RDP texture
// rectangle, taken from freshly set-up tables when the 2D tables are set up.
GBIFunction f3dMoveWord = nullptr;
GBIFunction f3dex2MoveWord = nullptr;
GBIFunction rdpTextureRectangle = nullptr;

constexpr uint32_t MoveWordFog = 8;

// Drops fog writes and passes other indices to the F3D handler. F3D keeps the index in the low
// byte of w0, whereas F3DEX2 has it in bits 16 to 23, hence two functions.
void s2dexMoveWord(State* state, Command command) {
    if ((*command)->w0Bits(0, 8) != MoveWordFog) {
        f3dMoveWord(state, command);
    }
}

void s2dex2MoveWord(State* state, Command command) {
    if ((*command)->w0Bits(16, 8) != MoveWordFog) {
        f3dex2MoveWord(state, command);
    }
}

// A texture rectangle only when the half word follows; otherwise this one command is skipped.
template <uint32_t HalfOpcode>
void textureRectangleWithHalf(State* state, Command command) {
    const DisplayList* next = *command + 1;
    const uint8_t* end = state->rdram + state->rdramSize;
    // The bounds test has to stay first, as it keeps next->w0 from being read beyond guest memory.
    if (reinterpret_cast<const uint8_t*>(next + 1) > end || (next->w0 >> 24) != HalfOpcode) {
        return;
    }
    rdpTextureRectangle(state, command);
}

// Must run before a 2D table is used, because the three pointers are null until then; both set-up
// functions call it first. The function pointers remain valid after the scratch tables are gone.
void borrowHandlers() {
    GBITable f3d;
    setupF3D(f3d);
    f3dMoveWord = f3d.functions[0xBC];
    GBITable f3dex2;
    setupF3DEX2(f3dex2);
    f3dex2MoveWord = f3dex2.functions[0xDB];
    GBITable rdp;
    RDP::setupRDPCommands(rdp, true);
    rdpTextureRectangle = rdp.functions[0xE4];
}

// Sets up a whole scratch table but takes only its constants, so the family's 3D handlers do not
// end up in the 2D table.
void copyConstants(GBITable& table, void (*familySetup)(GBITable&)) {
    GBITable family;
    familySetup(family);
    table.constants = family.constants;
}

}  // namespace

void resetS2DEX(State* state) { state->rsp->objRenderMode = 0; }

// Clearing the status words makes textures with a non-zero masked flag load again, as TMEM can no
// longer be assumed to hold them.
void resetS2DEX2(State* state) {
    RSP& rsp = *state->rsp;
    rsp.objRenderMode = 0;
    std::memset(rsp.objBuffer, 0, sizeof(rsp.objBuffer));
    std::fill(std::begin(rsp.objStatus), std::end(rsp.objStatus), 0u);
    rsp.objLoadState = 0x80;
}

void setupS2DEX(GBITable& table) {
    borrowHandlers();
    GBITable f3d;
    setupF3D(f3d);
    table.functions[0x00] = extendedControl;
    table.functions[0x01] = scaledBackgroundCommand;
    table.functions[0x02] = copiedBackgroundCommand;
    table.functions[0x06] = displayList;
    table.functions[0xAF] = loadUCodeCommand;
    table.functions[0xB1] = objectRenderMode;
    table.functions[0xB3] = rdpHalf2;
    table.functions[0xB4] = rdpHalf1;
    table.functions[0xB8] = endDisplayList;
    table.functions[0xB9] = f3d.functions[0xB9];
    table.functions[0xBA] = f3d.functions[0xBA];
    table.functions[0xBC] = s2dexMoveWord;
    for (uint32_t opcode = 0xC1; opcode <= 0xC4; opcode++) {
        table.functions[opcode] = objectTextureLoadCommand;
    }
    table.functions[0xE4] = textureRectangleWithHalf<0xB4>;
    installImageCommands(table);
    copyConstants(table, setupF3D);
    table.resetFunction = resetS2DEX;
    // With no load callback, switching to this microcode in the middle of a task keeps the object
    // render mode; only a new task clears it.
    table.loadFunction = nullptr;
}

void setupS2DEX2(GBITable& table) {
    borrowHandlers();
    GBITable f3dex2;
    setupF3DEX2(f3dex2);
    table.functions[0x00] = noOperation;
    for (uint32_t opcode = 0x05; opcode <= 0x08; opcode++) {
        table.functions[opcode] = objectTextureLoadCommand;
    }
    table.functions[0x09] = scaledBackgroundCommand;
    table.functions[0x0A] = copiedBackgroundCommand;
    table.functions[0x0B] = objectRenderMode;
    table.functions[0xDB] = s2dex2MoveWord;
    table.functions[0xDD] = loadUCodeCommand;
    table.functions[0xDE] = displayList;
    table.functions[0xDF] = endDisplayList;
    table.functions[0xE0] = extendedControl;
    table.functions[0xE1] = rdpHalf1;
    table.functions[0xE2] = f3dex2.functions[0xE2];
    table.functions[0xE3] = f3dex2.functions[0xE3];
    table.functions[0xE4] = textureRectangleWithHalf<0xE1>;
    table.functions[0xEF] = f3dex2.functions[0xEF];
    table.functions[0xF1] = rdpHalf2;
    installImageCommands(table);
    copyConstants(table, setupF3DEX2);
    table.resetFunction = resetS2DEX2;
    // The same reset serves a new task and a load in mid-list, so the texture status is forgotten
    // in both cases.
    table.loadFunction = resetS2DEX2;
}

}  // namespace Vidra
