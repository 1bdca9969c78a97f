#pragma once
// A small CPU model of the console's rasteriser for pixel tests: it runs raw
// RDP command lists over its own copy of guest memory and writes the colour
// image there as the console would. Only the subset the game uses: TMEM loads,
// tiles, fill and texture rectangles (1-cycle and copy, with flip), point
// sampling, TLUTs and the combiner's texel and constant inputs. It is written
// from the command formats alone and shares nothing with the renderer.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rdp_reference {

// One 64-bit RDP command word: the first 32-bit word of the command in the
// high half. A texture rectangle takes two.
using Command = uint64_t;
constexpr Command command(uint32_t w0, uint32_t w1) { return (uint64_t(w0) << 32) | w1; }

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct Tile {
    uint8_t fmt = 0, siz = 0;
    uint16_t line = 0;  // 64-bit TMEM words per row
    uint16_t tmem = 0;  // TMEM word address
    uint8_t palette = 0;
    uint8_t cms = 0, cmt = 0;  // bit 0 mirror, bit 1 clamp
    uint8_t masks = 0, maskt = 0, shifts = 0, shiftt = 0;
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;  // 10.2 (block loads leave texels and dxt)
};

// Guest memory as the runtime keeps it: 32-bit words in host order, so byte
// address a lies at a ^ 3 and halfword address a at a ^ 2.
uint8_t guestByte(const uint8_t* rdram, uint32_t address);
void setGuestByte(uint8_t* rdram, uint32_t address, uint8_t value);
uint16_t guestHalf(const uint8_t* rdram, uint32_t address);
void setGuestHalf(uint8_t* rdram, uint32_t address, uint16_t value);
uint32_t guestWord(const uint8_t* rdram, uint32_t address);
void setGuestWord(uint8_t* rdram, uint32_t address, uint32_t value);

// A 5-bit channel widened to 8 bits the way the console's colour path does.
constexpr uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
Rgba8 fromRgba16(uint16_t c);
uint16_t toRgba16(Rgba8 c);

// The texel index along one axis after shift, tile offset, clamp, mirror and
// mask. coordinate is in 1/1024 texel; ul and lr are the tile's 10.2 bounds.
// fraction, when given, receives the part of a texel past the texel's start
// before clamping, in 1/1024.
int32_t tileTexel(int32_t coordinate, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t mask, uint8_t clampMirror,
                  int32_t* fraction = nullptr);
// The two halves of tileTexel: the coordinate after shift and tile offset, in
// 1/1024 texel; and a texel index (that coordinate >> 10) after clamp, mirror
// and mask.
int32_t tileCoordinate(int32_t coordinate, uint8_t shift, uint16_t ul);
int32_t wrapTexel(int32_t texel, uint16_t ul, uint16_t lr, uint8_t mask, uint8_t clampMirror);

// What a pixel of the colour image may show when it is drawn again at a finer
// resolution, by the last command that wrote it. A texture rectangle's pixel
// covers the tile coordinates from its corner to the next pixel's corner; a
// filter reaches one texel further. low and high are, per channel, the least
// and greatest colour those texels give as the image stores them; a pixel no
// texel reaches keeps its own colour in both.
struct Footprint {
    Rgba8 low, high;
    bool textured = false;
    // The rectangle steps exactly one texel per pixel, either way, on both axes.
    bool unitSteps = false;
};

class Rdp {
public:
    Rdp(uint8_t* rdram, uint32_t rdramBytes) : rdram(rdram), rdramBytes(rdramBytes) {}

    // Runs the commands in order; a texture rectangle's second word follows it.
    void run(const std::vector<Command>& commands);

    // The texel of tile `tile` at tile-relative texel (s, t), through the
    // TLUT when `tlutType` (other-mode high bits 14-15) is 2 (RGBA16) or 3 (IA16).
    Rgba8 texel(const Tile& tile, int32_t s, int32_t t, uint32_t tlutType) const;

    std::array<uint8_t, 4096> tmem{};
    Tile tiles[8];
    // By the pixel's byte address in RDRAM.
    std::map<uint32_t, Footprint> footprints;

    // Results a pixel-exact case must not rely on: combiner products that are
    // not whole, colours a 16-bit image cannot hold exactly, inputs or
    // commands outside the subset. Each kind adds one line.
    std::vector<std::string> unsupported;

private:
    struct Image {
        uint32_t address = 0;
        uint8_t fmt = 0, siz = 0;
        uint16_t width = 0;
    };

    void note(const std::string& text);
    uint8_t source(uint32_t address) const;
    void loadTile(const Tile& tile);
    void loadBlock(const Tile& tile);
    void loadTlut(const Tile& tile);
    void fillRectangle(uint32_t w0, uint32_t w1);
    void textureRectangle(uint32_t w0, uint32_t w1, uint32_t s, uint32_t t, bool flip);
    bool insideScissor(int32_t x, int32_t y) const;
    Rgba8 combine(Rgba8 texel0);
    // The blender and alpha compare of the subset, then the image write.
    void blendPixel(int32_t x, int32_t y, Rgba8 color, bool copy);
    void writePixel(int32_t x, int32_t y, Rgba8 color);
    void writeFillPixel(int32_t x, int32_t y);
    // The colour as the colour image holds it.
    Rgba8 stored(Rgba8 color) const;
    uint32_t cycleType() const { return (otherModeHigh >> 20) & 3; }

    uint8_t* rdram;
    uint32_t rdramBytes;
    Image colorImage;
    Image textureImage;
    uint32_t combineHigh = 0, combineLow = 0;  // first and second word of set combine
    uint32_t otherModeHigh = 0, otherModeLow = 0;
    uint32_t fillColor = 0;
    Rgba8 primColor, envColor;
    // Quarter pixels; pixels with ulx <= 4x < lrx and uly <= 4y < lry are drawn.
    int32_t scissorUlx = 0, scissorUly = 0, scissorLrx = 0, scissorLry = 0;
    // The footprint of the texture rectangle pixel being written, else null.
    const Footprint* drawingFootprint = nullptr;
};

}  // namespace rdp_reference
