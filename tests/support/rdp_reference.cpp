// The CPU model of the rasteriser subset used by the pixel tests.

#include "support/rdp_reference.hpp"

#include <algorithm>
#include <sstream>

namespace rdp_reference {

// Guest bytes lie reversed inside each 32-bit word of rdram, as big-endian words do on a
// little-endian host. XOR with 3 mirrors the offset: guest address 5 is index 6.
uint8_t guestByte(const uint8_t* rdram, uint32_t address) { return rdram[address ^ 3]; }
void setGuestByte(uint8_t* rdram, uint32_t address, uint8_t value) { rdram[address ^ 3] = value; }
uint16_t guestHalf(const uint8_t* rdram, uint32_t address) {
    return uint16_t(guestByte(rdram, address) << 8 | guestByte(rdram, address + 1));
}
void setGuestHalf(uint8_t* rdram, uint32_t address, uint16_t value) {
    setGuestByte(rdram, address, uint8_t(value >> 8));
    setGuestByte(rdram, address + 1, uint8_t(value));
}
uint32_t guestWord(const uint8_t* rdram, uint32_t address) {
    return uint32_t(guestHalf(rdram, address)) << 16 | guestHalf(rdram, address + 2);
}
void setGuestWord(uint8_t* rdram, uint32_t address, uint32_t value) {
    setGuestHalf(rdram, address, uint16_t(value >> 16));
    setGuestHalf(rdram, address + 2, uint16_t(value));
}

// Red needs no mask because c has only 16 bits; 0xF801 gives 31 for red before widening, and alpha
// 255.
Rgba8 fromRgba16(uint16_t c) {
    return {widen5(c >> 11), widen5((c >> 6) & 31), widen5((c >> 1) & 31), uint8_t((c & 1) ? 255 : 0)};
}

// Drops the low three bits of each colour without rounding: {200, 100, 50, 127} gives fields 25,
// 12, 6 and 0, packed as 0xCB0C.
uint16_t toRgba16(Rgba8 c) {
    return uint16_t((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | (c.a >= 128 ? 1 : 0));
}

// Shift and origin come first, then the low 10 bits are the fraction and the rest is wrapped. The
// right shift rounds down, so -1 is texel -1 with fraction 1023.
int32_t tileTexel(int32_t coordinate, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t mask, uint8_t clampMirror,
                  int32_t* fraction) {
    coordinate = tileCoordinate(coordinate, shift, ul);
    if (fraction != nullptr) {
        *fraction = coordinate & 1023;
    }
    return wrapTexel(coordinate >> 10, ul, lr, mask, clampMirror);
}

// Shifts 1 to 10 divide by a power of two; 11 to 15 multiply, 15 by 2 and 11 by 32. The result is
// not wrapped, so it may be negative or past the tile.
int32_t tileCoordinate(int32_t coordinate, uint8_t shift, uint16_t ul) {
    if (shift >= 1 && shift <= 10) {
        coordinate >>= shift;
    } else if (shift >= 11) {
        coordinate *= 1 << (16 - shift);
    }
    return coordinate - int32_t(ul) * 256;  // 10.2 bound to 1/1024 texel
}

// Clamps, then mirrors, then masks, so a clamped index can still wrap inside a mask smaller than
// the tile. The result is never negative, which texel() relies on when it casts to unsigned.
int32_t wrapTexel(int32_t texel, uint16_t ul, uint16_t lr, uint8_t mask, uint8_t clampMirror) {
    // A tile without a mask cannot wrap, so it clamps whatever its clamp bit says.
    if ((clampMirror & 2) != 0 || mask == 0) {
        // lr is inclusive and in quarter texels: ul 0 and lr 124 give 31. The floor of 0 keeps the
        // range valid for std::clamp when lr lies before ul.
        const int32_t last = std::max((int32_t(lr) - int32_t(ul)) >> 2, 0);
        texel = std::clamp(texel, 0, last);
    }
    if (mask != 0) {
        // The bit above the mask marks an odd repeat, whose index is complemented to run
        // backwards. With mask 3, texel 8 becomes 7 and texel 9 becomes 6.
        if ((clampMirror & 1) != 0 && ((texel >> mask) & 1) != 0) {
            texel = ~texel;
        }
        texel &= (1 << mask) - 1;
    }
    return texel;
}

// The drawing code calls this per pixel, so each distinct message is kept once, in order of first
// appearance.
void Rdp::note(const std::string& text) {
    if (std::find(unsupported.begin(), unsupported.end(), text) == unsupported.end()) {
        unsupported.push_back(text);
    }
}

// Loads read zero past the end of memory. The test precedes the byte swap, so rdramBytes must be a
// multiple of 4 for the swapped index to stay in range.
uint8_t Rdp::source(uint32_t address) const {
    if (address >= rdramBytes) {
        return 0;
    }
    return guestByte(rdram, address);
}

// Carries out each command at once against the members: state commands store fields that later
// loads and rectangles read. Nothing is reset on entry, so state carries over from one call to the
// next.
void Rdp::run(const std::vector<Command>& commands) {
    for (size_t i = 0; i < commands.size(); i++) {
        const uint32_t w0 = uint32_t(commands[i] >> 32);
        const uint32_t w1 = uint32_t(commands[i]);
        const uint32_t op = (w0 >> 24) & 0x3F;
        auto tileAt = [&]() -> Tile& { return tiles[(w1 >> 24) & 7]; };
        // Bounds in quarter texels, except for loadBlock(), which reads whole texels and takes its
        // row increment from lrt.
        auto coordinates = [&](Tile& t) {
            t.uls = uint16_t((w0 >> 12) & 0xFFF);
            t.ult = uint16_t(w0 & 0xFFF);
            t.lrs = uint16_t((w1 >> 12) & 0xFFF);
            t.lrt = uint16_t(w1 & 0xFFF);
        };
        switch (op) {
            case 0x3F:
            case 0x3D: {
                Image& image = op == 0x3F ? colorImage : textureImage;
                image.fmt = uint8_t((w0 >> 21) & 7);
                image.siz = uint8_t((w0 >> 19) & 3);
                image.width = uint16_t((w0 & 0xFFF) + 1);
                image.address = w1 & 0xFFFFFF;
                break;
            }
            case 0x3C:
                combineHigh = w0;
                combineLow = w1;
                break;
            case 0x3B:
                envColor = {uint8_t(w1 >> 24), uint8_t(w1 >> 16), uint8_t(w1 >> 8), uint8_t(w1)};
                break;
            case 0x3A:
                primColor = {uint8_t(w1 >> 24), uint8_t(w1 >> 16), uint8_t(w1 >> 8), uint8_t(w1)};
                break;
            case 0x37:
                // Kept raw because writeFillPixel() reads it as two 16-bit pixels or one 32-bit
                // pixel.
                fillColor = w1;
                break;
            case 0x36:
                fillRectangle(w0, w1);
                break;
            case 0x35: {
                // line and tmem count 8-byte words. The tile's bounds are left as they were.
                Tile& t = tileAt();
                t.fmt = uint8_t((w0 >> 21) & 7);
                t.siz = uint8_t((w0 >> 19) & 3);
                t.line = uint16_t((w0 >> 9) & 0x1FF);
                t.tmem = uint16_t(w0 & 0x1FF);
                t.palette = uint8_t((w1 >> 20) & 15);
                t.cmt = uint8_t((w1 >> 18) & 3);
                t.maskt = uint8_t((w1 >> 14) & 15);
                t.shiftt = uint8_t((w1 >> 10) & 15);
                t.cms = uint8_t((w1 >> 8) & 3);
                t.masks = uint8_t((w1 >> 4) & 15);
                t.shifts = uint8_t(w1 & 15);
                break;
            }
            case 0x34:
                // The load's bounds stay in the tile; drawing with others takes a 0x32 command
                // after the load.
                coordinates(tileAt());
                loadTile(tileAt());
                break;
            case 0x33:
                coordinates(tileAt());
                loadBlock(tileAt());
                break;
            case 0x32:
                coordinates(tileAt());
                break;
            case 0x30:
                coordinates(tileAt());
                loadTlut(tileAt());
                break;
            case 0x2F:
                otherModeHigh = w0 & 0xFFFFFF;
                otherModeLow = w1;
                break;
            case 0x2D:
                scissorUlx = int32_t((w0 >> 12) & 0xFFF);
                scissorUly = int32_t(w0 & 0xFFF);
                scissorLrx = int32_t((w1 >> 12) & 0xFFF);
                scissorLry = int32_t(w1 & 0xFFF);
                break;
            case 0x24:
            case 0x25:
                // Coordinates and steps travel in the next 64-bit entry, so a list ending here
                // stops with a note.
                if (i + 1 >= commands.size()) {
                    note("texture rectangle without its second word");
                    return;
                }
                i++;
                textureRectangle(w0, w1, uint32_t(commands[i] >> 32), uint32_t(commands[i]), op == 0x25);
                break;
            case 0x00:
            case 0x26:
            case 0x27:
            case 0x28:
            case 0x29:
                break;
            default: {
                std::ostringstream text;
                text << "command 0x" << std::hex << op << " is outside the subset";
                note(text.str());
                break;
            }
        }
    }
}

// Copies a rectangle of the texture image into TMEM row by row, in whole 8-byte words. Both bounds
// are inclusive once their quarter-texel fractions are dropped.
void Rdp::loadTile(const Tile& tile) {
    if (tile.lrs < tile.uls) {
        return;
    }
    const Image& image = textureImage;
    // siz 0 to 3 stands for 4, 8, 16 and 32 bits, so a row 320 texels wide takes 160, 320, 640 or
    // 1280 bytes.
    const uint32_t stride = (uint32_t(image.width) << image.siz) >> 1;
    const int32_t s0 = tile.uls / 4, s1 = tile.lrs / 4, t0 = tile.ult / 4, t1 = tile.lrt / 4;
    const uint32_t start = image.address + ((uint32_t(s0) << image.siz) >> 1) + stride * uint32_t(t0);
    // A word holds 16 >> siz texels and a partly used one is loaded whole: 33 texels of 16 bits
    // take 9 words.
    const int32_t wordsPerRow = ((s1 - s0) >> (4 - tile.siz)) + 1;
    const int32_t rows = t1 - t0 + 1;
    const bool split = tile.fmt == 0 && tile.siz == 3;
    for (int32_t r = 0; r < rows; r++) {
        // Odd rows swap the two 4-byte halves of each word, which texel() undoes.
        const uint32_t x = (r & 1) ? 4 : 0;
        const uint32_t rowSource = start + uint32_t(r) * stride;
        if (!split) {
            // Rows start line words apart, and addresses wrap at the 4 KB end of TMEM.
            const uint32_t a = (8u * tile.tmem + 8u * tile.line * uint32_t(r)) & 0xFFF;
            for (int32_t w = 0; w < wordsPerRow; w++) {
                const uint32_t b = (a + 8u * uint32_t(w)) & 0xFFF;
                for (uint32_t k = 0; k < 8; k++) {
                    tmem[(b + k) ^ x] = source(rowSource + 8u * uint32_t(w) + k);
                }
            }
        } else {
            // Each 8-byte source word holds two texels. Red and green go to the lower half and
            // blue and alpha to the same offset plus 0x800, so addresses wrap at 2 KB and advance
            // by 4.
            const uint32_t a = (((8u * tile.tmem) & 0x7F8) + 8u * tile.line * uint32_t(r)) & 0x7FF;
            for (int32_t w = 0; w < wordsPerRow; w++) {
                const uint32_t b = (a + 4u * uint32_t(w)) & 0x7FF;
                const uint32_t s = rowSource + 8u * uint32_t(w);
                const uint32_t lower[4] = {0, 1, 4, 5}, upper[4] = {2, 3, 6, 7};
                for (uint32_t k = 0; k < 4; k++) {
                    tmem[(b + k) ^ x] = source(s + lower[k]);
                    tmem[((b + k) ^ x) | 0x800] = source(s + upper[k]);
                }
            }
        }
    }
}

// Copies one unbroken run of words instead of a rectangle. uls and ult count whole texels here,
// and lrt is the fraction of a row that each word adds, in 1/2048.
void Rdp::loadBlock(const Tile& tile) {
    if (tile.lrs < tile.uls || tile.lrs >= 2048) {
        return;
    }
    const Image& image = textureImage;
    const uint32_t stride = (uint32_t(image.width) << image.siz) >> 1;
    const uint32_t start = image.address + ((uint32_t(tile.uls) << image.siz) >> 1) + stride * tile.ult;
    const int32_t words = ((tile.lrs - tile.uls) >> (4 - tile.siz)) + 1;
    const uint32_t dxt = tile.lrt;
    const bool split = tile.fmt == 0 && tile.siz == 3;
    uint32_t a = (8u * tile.tmem) & (split ? 0x7F8 : 0xFF8);
    uint32_t x = 0, counter = 0;
    for (int32_t i = 0; i < words; i++) {
        const uint32_t s = start + 8u * uint32_t(i);
        if (!split) {
            for (uint32_t k = 0; k < 8; k++) {
                tmem[(a + k) ^ x] = source(s + k);
            }
        } else {
            const uint32_t lower[4] = {0, 1, 4, 5}, upper[4] = {2, 3, 6, 7};
            for (uint32_t k = 0; k < 4; k++) {
                tmem[(a + k) ^ x] = source(s + lower[k]);
                tmem[((a + k) ^ x) | 0x800] = source(s + upper[k]);
            }
        }
        // The counter finds row ends in the run. Rows of 8 words use dxt 256: after the eighth
        // word it reaches 2048, one row is crossed, and the following words take the other half
        // order.
        counter += dxt;
        const uint32_t rowsCrossed = counter >> 11;
        counter &= 0x7FF;
        // One word can cross two rows at the largest steps, which leaves the order unchanged, so
        // only an odd count toggles it.
        if (rowsCrossed & 1) {
            x ^= 4;
        }
        // Words follow each other directly, and line adds a further gap for each row crossed.
        a = split ? (a + 8u * tile.line * rowsCrossed + 4) & 0x7FF : (a + 8u * tile.line * rowsCrossed + 8) & 0xFFF;
    }
}

// Palette entries are read as 16 bits whatever the image size, and each is written four times to
// fill one TMEM word. texel() looks for palettes at 0x800, which is tmem 256.
void Rdp::loadTlut(const Tile& tile) {
    const Image& image = textureImage;
    const uint32_t stride = (uint32_t(image.width) << image.siz) >> 1;
    const int32_t s0 = tile.uls / 4, s1 = tile.lrs / 4, t0 = tile.ult / 4, t1 = tile.lrt / 4;
    const uint32_t start = image.address + ((uint32_t(s0) << image.siz) >> 1) + stride * uint32_t(t0);
    const int32_t entries = s1 - s0 + 1;
    const int32_t rows = t1 - t0 + 1;
    const bool split = tile.fmt == 0 && tile.siz == 3;
    for (int32_t r = 0; r < rows; r++) {
        const uint32_t x = (r & 1) ? 4 : 0;
        uint32_t a = split ? (((8u * tile.tmem) & 0x7F8) + 32u * tile.line * uint32_t(r)) & 0x7FF
                           : (((8u * tile.tmem) & 0xFF8) + 32u * tile.line * uint32_t(r)) & 0xFFF;
        for (int32_t e = 0; e < entries; e++) {
            const uint8_t hi = source(start + uint32_t(r) * stride + 2u * uint32_t(e));
            const uint8_t lo = source(start + uint32_t(r) * stride + 2u * uint32_t(e) + 1);
            if (!split) {
                for (uint32_t j = 0; j < 4; j++) {
                    tmem[(a + 2 * j) ^ x] = hi;
                    tmem[(a + 2 * j + 1) ^ x] = lo;
                }
                a = (a + 8) & 0xFFF;
            } else {
                const uint8_t bytes[4] = {hi, lo, hi, lo};
                for (uint32_t k = 0; k < 4; k++) {
                    tmem[(a + k) ^ x] = bytes[k];
                    tmem[((a + k) ^ x) | 0x800] = bytes[k];
                }
                a = (a + 4) & 0x7FF;
            }
        }
    }
}

// Fetches one texel by indices already wrapped by wrapTexel(), so they are not negative. Direct
// 32-bit colours return from the switch; smaller ones leave a raw value that the palette or format
// then turns into a colour.
Rgba8 Rdp::texel(const Tile& tile, int32_t s, int32_t t, uint32_t tlutType) const {
    // Loads store odd rows with their 32-bit halves swapped; reads swap them back.
    const uint32_t x = (t & 1) ? 4 : 0;
    const uint32_t rowBase = 8u * tile.tmem + 8u * tile.line * uint32_t(t);
    uint32_t value = 0;
    switch (tile.siz) {
        case 0: {
            // Two texels share a byte, the even one in the high four bits.
            const uint8_t byte = tmem[((rowBase + uint32_t(s) / 2) & 0xFFF) ^ x];
            value = (s & 1) ? byte & 15 : byte >> 4;
            break;
        }
        case 1:
            value = tmem[((rowBase + uint32_t(s)) & 0xFFF) ^ x];
            break;
        case 2: {
            const uint32_t a = (rowBase + 2u * uint32_t(s)) & 0xFFF;
            value = uint32_t(tmem[a ^ x]) << 8 | tmem[(a + 1) ^ x];
            break;
        }
        default: {
            if (tile.fmt != 0) {
                // Only 32-bit RGBA is split; any other 32-bit tile holds its
                // four bytes in a row, read here as red, green, blue, alpha.
                const uint32_t a = (rowBase + 4u * uint32_t(s)) & 0xFFF;
                return {tmem[a ^ x], tmem[(a + 1) ^ x], tmem[(a + 2) ^ x], tmem[(a + 3) ^ x]};
            }
            // 32-bit RGBA keeps red and green in the lower half, blue and alpha above.
            const uint32_t a = (rowBase + 2u * uint32_t(s)) & 0x7FF;
            return {tmem[a ^ x], tmem[(a + 1) ^ x], tmem[(a ^ x) | 0x800], tmem[((a + 1) ^ x) | 0x800]};
        }
    }
    auto intensityAlpha = [](uint32_t i, uint32_t a) { return Rgba8{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(a)}; };
    // A 4-bit texel picks within one of 16 palettes of 16 entries: palette 2 and texel 5 give 37.
    const uint32_t index = tile.siz == 0 ? (uint32_t(tile.palette) << 4 | value) : value;
    auto paletteEntry = [&] {
        // Each palette entry fills one TMEM word of the upper half.
        const uint32_t a = 0x800 + index * 8;
        return uint16_t(tmem[a] << 8 | tmem[a + 1]);
    };
    // With a TLUT on, a 4- or 8-bit texel of any format is a palette index.
    if (tile.siz <= 1 && tlutType == 2) {
        return fromRgba16(paletteEntry());
    }
    // Entries of this type hold intensity in the high byte and alpha in the low one.
    if (tile.siz <= 1 && tlutType == 3) {
        return intensityAlpha(paletteEntry() >> 8, paletteEntry() & 255);
    }
    switch (tile.fmt) {
        case 0:
            return tile.siz == 2 ? fromRgba16(uint16_t(value)) : Rgba8{};
        case 2:
            return intensityAlpha(index, index);
        case 3:
            if (tile.siz == 0) {
                // Three bits of intensity are repeated to fill eight: 5, or 101, becomes 10110110,
                // which is 182.
                const uint32_t i = value >> 1;
                return intensityAlpha((i << 5) | (i << 2) | (i >> 1), (value & 1) ? 255 : 0);
            }
            if (tile.siz == 1) {
                return intensityAlpha((value >> 4) * 17, (value & 15) * 17);
            }
            return intensityAlpha(value >> 8, value & 255);
        case 4:
            return tile.siz == 0 ? intensityAlpha(value * 17, value * 17) : intensityAlpha(value, value);
        default:
            return {};
    }
}

// Scissor edges are quarter pixels, the lower-right ones exclusive: with scissorLrx 1280, x 319 is
// inside and 320 outside.
bool Rdp::insideScissor(int32_t x, int32_t y) const {
    return 4 * x >= scissorUlx && 4 * x < scissorLrx && 4 * y >= scissorUly && 4 * y < scissorLry;
}

// The first word holds the lower-right corner and the second the upper-left, in quarter pixels.
// Fill mode writes the fill colour directly; other supported modes go through combiner and
// blender.
void Rdp::fillRectangle(uint32_t w0, uint32_t w1) {
    int32_t lrx = int32_t((w0 >> 12) & 0xFFF), lry = int32_t(w0 & 0xFFF);
    int32_t ulx = int32_t((w1 >> 12) & 0xFFF), uly = int32_t(w1 & 0xFFF);
    if (lrx < ulx || lry < uly) {
        return;
    }
    const uint32_t cycle = cycleType();
    if (cycle == 2) {
        note("fill rectangle in copy mode");
        return;
    }
    if (cycle == 3) {
        // Fill mode writes whole pixels, its lower-right edge included.
        lrx |= 3;
        lry |= 3;
        ulx &= ~3;
        uly &= ~3;
    }
    // Rounding up both edges covers the pixels whose own corner lies from the upper-left edge up
    // to but not including the lower-right one. In fill mode a right edge of 1276 became 1279, so
    // x runs to 319.
    for (int32_t y = (uly + 3) >> 2; y < (lry + 3) >> 2; y++) {
        for (int32_t x = (ulx + 3) >> 2; x < (lrx + 3) >> 2; x++) {
            if (!insideScissor(x, y)) {
                continue;
            }
            if (cycle == 3) {
                writeFillPixel(x, y);
            } else {
                blendPixel(x, y, combine({}), false);
            }
        }
    }
}

// Draws in copy or one-cycle mode; the others are noted and skipped. Each pixel is drawn from one
// texel, and beside it goes the range of colours that nearby texels could have given.
void Rdp::textureRectangle(uint32_t w0, uint32_t w1, uint32_t st, uint32_t steps, bool flip) {
    int32_t lrx = int32_t((w0 >> 12) & 0xFFF), lry = int32_t(w0 & 0xFFF);
    int32_t ulx = int32_t((w1 >> 12) & 0xFFF), uly = int32_t(w1 & 0xFFF);
    const Tile& tile = tiles[(w1 >> 24) & 7];
    // s and t are in 1/32 texel and the steps in 1/1024, which is why s and t are multiplied by 32
    // below.
    const int32_t s = int16_t(st >> 16), t = int16_t(st & 0xFFFF);
    int32_t dsdx = int16_t(steps >> 16);
    const int32_t dtdy = int16_t(steps & 0xFFFF);
    const uint32_t cycle = cycleType();
    if (cycle == 3) {
        note("texture rectangle in fill mode");
        return;
    }
    const bool copy = cycle == 2;
    if (copy) {
        // Copy mode covers whole pixels and gives its s step four times over.
        lrx |= 3;
        lry |= 3;
        ulx &= ~3;
        uly &= ~3;
        // A copy step of 4096 thus means one texel per pixel.
        dsdx >>= 2;
    }
    if (cycle == 1) {
        note("two-cycle texture rectangle");
        return;
    }
    // A top between two pixels starts one row's step further down.
    const int32_t tOffset = (uly & 3) != 0 ? (dtdy >> 5) * 32 : 0;
    const int32_t x0 = (ulx + 3) >> 2, x1 = (lrx + 3) >> 2;
    const int32_t y0 = (uly + 3) >> 2, y1 = (lry + 3) >> 2;
    const uint32_t tlutType = (otherModeHigh >> 14) & 3;
    const bool filtered = !copy && ((otherModeHigh >> 12) & 3) != 0;
    for (int32_t y = y0; y < y1; y++) {
        for (int32_t x = x0; x < x1; x++) {
            if (!insideScissor(x, y)) {
                continue;
            }
            // A flipped rectangle walks s down the rows and t along them.
            const int32_t alongS = flip ? y - y0 : x - x0;
            const int32_t alongT = flip ? x - x0 : y - y0;
            // A pixel reads the texel at its upper-left corner.
            const int32_t sc = s * 32 + alongS * dsdx;
            const int32_t tc = t * 32 + tOffset + alongT * dtdy;
            int32_t fractionS = 0, fractionT = 0;
            const int32_t ts = tileTexel(sc, tile.shifts, tile.uls, tile.lrs, tile.masks, tile.cms, &fractionS);
            const int32_t tt = tileTexel(tc, tile.shiftt, tile.ult, tile.lrt, tile.maskt, tile.cmt, &fractionT);
            if (filtered) {
                // A filter weighs the texel at the pixel's corner alone only
                // where that corner falls on a whole texel.
                if (fractionS != 0 || fractionT != 0) {
                    note("filtered texture rectangle between whole texels");
                }
            }
            // The tile coordinates from this pixel's corner to the next one's,
            // the steps it takes along s and t whichever way they run.
            const int32_t s0 = tileCoordinate(sc, tile.shifts, tile.uls);
            const int32_t s1 = tileCoordinate(sc + dsdx, tile.shifts, tile.uls);
            const int32_t t0 = tileCoordinate(tc, tile.shiftt, tile.ult);
            const int32_t t1 = tileCoordinate(tc + dtdy, tile.shiftt, tile.ult);
            Footprint footprint;
            footprint.textured = true;
            footprint.unitSteps = (dsdx == 1024 || dsdx == -1024) && (dtdy == 1024 || dtdy == -1024);
            // Only the pixel's own colour may leave the subset.
            const std::vector<std::string> notes = unsupported;
            bool first = true;
            // Covers the texels between this corner and the next plus one on each side: from 2.0
            // to 3.0 that is texels 1 to 4.
            for (int32_t j = (std::min(t0, t1) >> 10) - 1; j <= (std::max(t0, t1) >> 10) + 1; j++) {
                for (int32_t i = (std::min(s0, s1) >> 10) - 1; i <= (std::max(s0, s1) >> 10) + 1; i++) {
                    const Rgba8 near = texel(tile, wrapTexel(i, tile.uls, tile.lrs, tile.masks, tile.cms),
                                             wrapTexel(j, tile.ult, tile.lrt, tile.maskt, tile.cmt), tlutType);
                    // Ranges are kept in the colour image's precision so that they compare with
                    // what is written.
                    const Rgba8 c = stored(copy ? near : combine(near));
                    auto low = [&](uint8_t& l, uint8_t v) { l = first ? v : std::min(l, v); };
                    auto high = [&](uint8_t& h, uint8_t v) { h = first ? v : std::max(h, v); };
                    low(footprint.low.r, c.r), low(footprint.low.g, c.g), low(footprint.low.b, c.b);
                    low(footprint.low.a, c.a);
                    high(footprint.high.r, c.r), high(footprint.high.g, c.g), high(footprint.high.b, c.b);
                    high(footprint.high.a, c.a);
                    first = false;
                }
            }
            // Restored before the pixel's own combine(), which drops notes from texels that are
            // not drawn.
            unsupported = notes;
            const Rgba8 texel0 = texel(tile, ts, tt, tlutType);
            // writePixel() copies the footprint through this pointer. It is cleared at once
            // because footprint is local to the iteration.
            drawingFootprint = &footprint;
            blendPixel(x, y, copy ? texel0 : combine(texel0), copy);
            drawingFootprint = nullptr;
        }
    }
}

// A trip through 5-5-5-1 loses what a 16-bit image cannot keep; other sizes pass unchanged.
Rgba8 Rdp::stored(Rgba8 color) const { return colorImage.siz == 2 ? fromRgba16(toRgba16(color)) : color; }

// Computes (A - B) * C / 255 + D for each channel. Inputs outside the subset are noted and count
// as 0, so drawing goes on.
Rgba8 Rdp::combine(Rgba8 texel0) {
    const uint32_t hi = combineHigh, lo = combineLow;
    // One-cycle mode reads one set of selectors; a list whose two sets differ
    // would depend on which.
    const bool sameCycles = ((hi >> 20) & 15) == ((hi >> 5) & 15) && ((hi >> 15) & 31) == (hi & 31) &&
                            ((hi >> 12) & 7) == ((lo >> 21) & 7) && ((hi >> 9) & 7) == ((lo >> 18) & 7) &&
                            ((lo >> 28) & 15) == ((lo >> 24) & 15) && ((lo >> 15) & 7) == ((lo >> 6) & 7) &&
                            ((lo >> 12) & 7) == ((lo >> 3) & 7) && ((lo >> 9) & 7) == (lo & 7);
    if (!sameCycles) {
        note("one-cycle combiner whose two cycles differ");
    }
    // The second cycle's selectors are used; the check above makes the choice irrelevant for
    // supported lists.
    const uint32_t selA = (hi >> 5) & 15, selC = hi & 31, selB = (lo >> 24) & 15, selD = (lo >> 6) & 7;
    const uint32_t alphaA = (lo >> 21) & 7, alphaC = (lo >> 18) & 7, alphaB = (lo >> 3) & 7, alphaD = lo & 7;
    // Real inputs are 0 to 255, so -1 can mark a missing one.
    const int32_t none = -1;
    auto rgbSource = [&](uint32_t sel, int channel) -> int32_t {
        auto pick = [&](Rgba8 c) { return int32_t(channel == 0 ? c.r : channel == 1 ? c.g : c.b); };
        switch (sel) {
            case 1: return pick(texel0);
            case 3: return pick(primColor);
            case 5: return pick(envColor);
            default: return none;
        }
    };
    auto colourInput = [&](char slot, uint32_t sel, int channel) -> int32_t {
        int32_t v = none;
        // Selectors 1, 3 and 5 mean the same in each slot; others depend on it. Selector 8 is zero
        // in A and B but the texel's alpha in C.
        if (sel == 1 || sel == 3 || sel == 5) {
            v = rgbSource(sel, channel);
        } else if (slot == 'A') {
            v = sel == 6 ? 255 : sel >= 8 ? 0 : none;
        } else if (slot == 'B') {
            v = sel >= 8 ? 0 : none;
        } else if (slot == 'C') {
            v = sel == 8 ? texel0.a : sel == 10 ? primColor.a : sel == 12 ? envColor.a : sel >= 16 ? 0 : none;
        } else {
            v = sel == 6 ? 255 : sel == 7 ? 0 : none;
        }
        if (v == none) {
            note(std::string("colour combiner input ") + slot + " = " + std::to_string(sel));
            return 0;
        }
        return v;
    };
    auto alphaInput = [&](char slot, uint32_t sel) -> int32_t {
        int32_t v = none;
        if (sel == 1) {
            v = texel0.a;
        } else if (sel == 3) {
            v = primColor.a;
        } else if (sel == 5) {
            v = envColor.a;
        } else if (sel == 7) {
            v = 0;
        } else if (sel == 6 && slot != 'C') {
            v = 255;
        }
        if (v == none) {
            note(std::string("alpha combiner input ") + slot + " = " + std::to_string(sel));
            return 0;
        }
        return v;
    };
    auto formula = [&](int32_t a, int32_t b, int32_t c, int32_t d) -> uint8_t {
        const int32_t product = (a - b) * c;
        // Only exact products pass without a note: 200 * 255 divides evenly by 255, while 200 *
        // 128 leaves a remainder of 100.
        if (product % 255 != 0) {
            note("combiner product that is not a whole channel value");
        }
        const int32_t v = product / 255 + d;
        if (v < 0 || v > 255) {
            note("combiner result outside 0-255");
        }
        return uint8_t(std::clamp(v, 0, 255));
    };
    Rgba8 out;
    uint8_t* channels[3] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; c++) {
        *channels[c] = formula(colourInput('A', selA, c), colourInput('B', selB, c), colourInput('C', selC, c),
                               colourInput('D', selD, c));
    }
    out.a = formula(alphaInput('A', alphaA), alphaInput('B', alphaB), alphaInput('C', alphaC),
                    alphaInput('D', alphaD));
    return out;
}

// Decides whether a pixel is written, kept or noted. Alpha compare is never applied: with it on, a
// pixel that is not opaque is noted and still goes on.
void Rdp::blendPixel(int32_t x, int32_t y, Rgba8 color, bool copy) {
    const uint32_t low = otherModeLow;
    if ((low & 3) != 0 && color.a != 255) {
        note("alpha compare of a pixel that is not opaque");
    }
    if (copy) {
        writePixel(x, y, color);
        return;
    }
    const uint32_t p = (low >> 30) & 3, a = (low >> 26) & 3, m = (low >> 22) & 3, b = (low >> 18) & 3;
    const bool forceBlend = (low & (1u << 14)) != 0;
    // A selector of 3 gives its colour a weight of zero, so memory chosen with it is not really
    // read.
    const bool readsMemory = (p == 1 && a != 3) || (m == 1 && b != 3);
    const bool blends = forceBlend ? readsMemory : p == 1;
    if (!blends) {
        if (p != 0) {
            note("blender that does not pass the combined colour");
        }
        writePixel(x, y, color);
        return;
    }
    // Only pixel x alpha + memory x (1 - alpha), where it keeps one of the two.
    if (p != 0 || a != 0 || m != 1 || b != 0 || (color.a != 0 && color.a != 255)) {
        note("blend that mixes the pixel with memory");
    }
    // Alpha 0 keeps memory as it is, so neither the pixel nor its footprint is touched.
    if (color.a == 255) {
        writePixel(x, y, color);
    }
}

// Pixels beside the image are dropped. There is no height to test against, so rows below it are
// limited only by the memory check.
void Rdp::writePixel(int32_t x, int32_t y, Rgba8 color) {
    if (x < 0 || x >= colorImage.width || y < 0) {
        return;
    }
    const uint32_t pixel = uint32_t(y) * colorImage.width + uint32_t(x);
    const uint32_t bytes = colorImage.siz == 3 ? 4 : 2;
    // Keyed by guest address, so a later draw replaces the entry. Pixels drawn without a texture
    // get a range of one colour.
    footprints[colorImage.address + bytes * pixel] =
        drawingFootprint != nullptr ? *drawingFootprint : Footprint{stored(color), stored(color)};
    if (colorImage.siz == 2) {
        if (color.r != widen5(color.r >> 3) || color.g != widen5(color.g >> 3) || color.b != widen5(color.b >> 3) ||
            (color.a != 0 && color.a != 255)) {
            note("colour a 16-bit image cannot hold exactly");
        }
        const uint32_t address = colorImage.address + 2 * pixel;
        if (address + 2 <= rdramBytes) {
            setGuestHalf(rdram, address, toRgba16(color));
        }
    } else if (colorImage.siz == 3) {
        const uint32_t address = colorImage.address + 4 * pixel;
        if (address + 4 <= rdramBytes) {
            setGuestWord(rdram, address,
                         uint32_t(color.r) << 24 | uint32_t(color.g) << 16 | uint32_t(color.b) << 8 | color.a);
        }
    } else {
        note("colour image of pixel size " + std::to_string(colorImage.siz));
    }
}

// Writes the fill colour without combiner or blender, so the footprint is that single colour.
void Rdp::writeFillPixel(int32_t x, int32_t y) {
    if (x < 0 || x >= colorImage.width || y < 0) {
        return;
    }
    const uint32_t pixel = uint32_t(y) * colorImage.width + uint32_t(x);
    if (colorImage.siz == 2) {
        // A fill colour of 0xF80107C1 puts 0xF801 on even columns and 0x07C1 on odd ones.
        const uint16_t value = uint16_t((x & 1) ? fillColor : fillColor >> 16);
        footprints[colorImage.address + 2 * pixel] = Footprint{fromRgba16(value), fromRgba16(value)};
    } else {
        const Rgba8 c{uint8_t(fillColor >> 24), uint8_t(fillColor >> 16), uint8_t(fillColor >> 8), uint8_t(fillColor)};
        footprints[colorImage.address + 4 * pixel] = Footprint{c, c};
    }
    if (colorImage.siz == 2) {
        // The fill word holds two pixels; the even one is the high half.
        const uint32_t address = colorImage.address + 2 * pixel;
        if (address + 2 <= rdramBytes) {
            setGuestHalf(rdram, address, uint16_t((x & 1) ? fillColor : fillColor >> 16));
        }
    } else if (colorImage.siz == 3) {
        const uint32_t address = colorImage.address + 4 * pixel;
        if (address + 4 <= rdramBytes) {
            setGuestWord(rdram, address, fillColor);
        }
    } else {
        note("colour image of pixel size " + std::to_string(colorImage.siz));
    }
}

}  // namespace rdp_reference
