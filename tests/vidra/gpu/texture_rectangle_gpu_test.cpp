// Texture rectangles drawn for real: a raw RDP list loads an 8 x 8 RGBA16
// texture whose 64 texels all differ, draws it with a texture rectangle and
// reads the 16-bit framebuffer back from RDRAM at native resolution. Every
// pixel of the rectangle and of the ring around it is checked against the
// RDP's rule: the texel at tile coordinate (s + i x dsdx, t + j x dtdy), after
// the tile's clamp, wrap or mirror.

#include "rdp_scene_fixture.hpp"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

using namespace Vidra;

constexpr uint32_t ListAddress = 0x1000;
constexpr uint32_t TextureAddress = 0x8000;
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t Width = 64;
constexpr uint32_t Height = 48;
constexpr uint32_t RectX = 20, RectY = 12;  // the rectangle's upper-left pixel
constexpr uint32_t TexSize = 8;
// Opaque grey-blue: no texel has green 0 with red 0.
constexpr uint16_t Background = (0u << 11) | (0u << 6) | (17u << 1) | 1u;

// Red follows s, green follows t, blue both: each of the 64 texels differs
// from every other and from the background.
uint16_t texel(uint32_t s, uint32_t t) {
    return uint16_t(((4 * s + 1) << 11) | ((4 * t + 2) << 6) | (((s + 8 * t) & 31) << 1) | 1u);
}

// Tile coordinate to texel coordinate by the tile's mode: clamp into
// [0, last], or keep the low `maskBits` bits, mirrored on odd repeats.
enum class Mode { Clamp, Wrap, Mirror };
uint32_t address(int32_t c, Mode mode, uint32_t maskBits, int32_t last) {
    if (mode == Mode::Clamp) {
        return uint32_t(c < 0 ? 0 : (c > last ? last : c));
    }
    const uint32_t m = (1u << maskBits) - 1;
    const uint32_t low = uint32_t(c) & m;
    return (mode == Mode::Mirror && (uint32_t(c) >> maskBits) & 1u) ? m - low : low;
}

struct Case {
    const char* name;
    bool copy;          // copy cycle, else one cycle
    bool flip;          // 0xE5
    uint32_t w, h;      // rectangle size in pixels
    int16_t s, t;       // 10.5
    int16_t dsdx, dtdy; // 5.10 (copy mode: four times the step)
    Mode mode;
    uint32_t maskBits;  // 0 with Clamp
    uint32_t ulsTexels; // the tile's upper-left texel (both axes)
    // Expected texel coordinate at pixel (i, j) of the rectangle, before the tile mode.
    std::function<void(uint32_t i, uint32_t j, int32_t& s, int32_t& t)> at;
};

class TextureRectangleGpuTest : public RamRendererGpuTest {
protected:
    // Guest words are kept in host order; a halfword sits at its address XOR 2.
    void word(uint32_t a, uint32_t value) { std::memcpy(ram() + a, &value, 4); }
    void half(uint32_t a, uint16_t value) { std::memcpy(ram() + (a ^ 2), &value, 2); }
    uint16_t half(uint32_t a) {
        uint16_t value;
        std::memcpy(&value, ram() + (a ^ 2), 2);
        return value;
    }
    void command(uint32_t w0, uint32_t w1) {
        word(cursor, w0);
        word(cursor + 4, w1);
        cursor += 8;
    }
    void runList() {
        interpreter.processRDPLists(ListAddress, reinterpret_cast<const DisplayList*>(ram() + ListAddress),
                                    reinterpret_cast<const DisplayList*>(ram() + cursor));
        // No workload thread runs here: free the slot the full sync handed on,
        // as that thread would, so the next frame does not wait for it.
        {
            std::lock_guard<std::mutex> lock(workloadQueue->cursorMutex);
            workloadQueue->readCursor = (workloadQueue->writeCursor + 3) & 3;
        }
        workloadQueue->slotFreed.notify_all();
    }

    static constexpr uint32_t NoDither = (3u << 6) | (3u << 4);

    // The texture in guest memory, and the start of a list that fills the
    // colour image with the background.
    void beginFrame() {
        for (uint32_t t = 0; t < TexSize; t++) {
            for (uint32_t s = 0; s < TexSize; s++) {
                half(TextureAddress + (t * TexSize + s) * 2, texel(s, t));
            }
        }
        cursor = ListAddress;
        command(0xFF100000 | (Width - 1), ColorImage);           // colour image: RGBA16, 64 wide
        command(0xED000000, ((Width * 4) << 12) | (Height * 4));  // scissor over the whole image
        command(0xEF000000 | (3u << 20) | NoDither, 0);          // fill cycle
        command(0xF7000000, (uint32_t(Background) << 16) | Background);
        command(0xF6000000 | (((Width - 1) * 4) << 12) | ((Height - 1) * 4), 0);
        command(0xE7000000, 0);
    }

    // Loads the texture, fills the image with the background and draws the case's rectangle.
    void drawCase(const Case& c) {
        beginFrame();

        command(0xFD100000 | (TexSize - 1), TextureAddress);  // texture image: RGBA16, 8 wide
        // Load tile 7: RGBA16, two words a line, TMEM 0; then the 8 x 8 texels.
        command(0xF5100000 | (2u << 9), 7u << 24);
        command(0xF4000000, (7u << 24) | (((TexSize - 1) * 4) << 12) | ((TexSize - 1) * 4));
        command(0xE6000000, 0);
        // Render tile 0 with the case's mode on both axes.
        const uint32_t cm = c.mode == Mode::Clamp ? 2u : (c.mode == Mode::Mirror ? 1u : 0u);
        const uint32_t axis = (cm << 8) | (c.maskBits << 4);
        command(0xF5100000 | (2u << 9), (axis << 10) | axis);
        const uint32_t ul = c.ulsTexels * 4, lr = (c.ulsTexels + TexSize - 1) * 4;
        command(0xF2000000 | (ul << 12) | ul, (lr << 12) | lr);

        // One cycle: texel 0 straight through the combiner, blender passing
        // the colour; or copy cycle. Point sampling either way.
        const uint32_t cycle = c.copy ? 2u : 0u;
        command(0xEF000000 | (cycle << 20) | NoDither, 0);
        // Colour (A - B) x 0 + texel 0, alpha the same, in both cycles.
        command(0xFC000000 | (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u,
                (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (1u << 15) | (7u << 12) | (1u << 9) |
                    (1u << 6) | (7u << 3) | 1u);
        const uint32_t ulx = RectX * 4, uly = RectY * 4;
        uint32_t lrx = (RectX + c.w) * 4, lry = (RectY + c.h) * 4;
        if (c.copy) {
            lrx -= 4;  // copy mode's lower-right edge is inclusive
            lry -= 4;
        }
        command((c.flip ? 0xE5000000u : 0xE4000000u) | (lrx << 12) | lry, (ulx << 12) | uly);
        command((uint32_t(uint16_t(c.s)) << 16) | uint16_t(c.t), (uint32_t(uint16_t(c.dsdx)) << 16) | uint16_t(c.dtdy));
        command(0xE9000000, 0);  // full sync
        runList();
    }

    // The texels the rule gives against what came back, with the one-pixel ring.
    void check(const Case& c) {
        uint32_t wrong = 0;
        const int32_t last = int32_t(TexSize) - 1;
        for (uint32_t y = RectY - 1; y <= RectY + c.h; y++) {
            for (uint32_t x = RectX - 1; x <= RectX + c.w; x++) {
                uint16_t want = Background;
                if (x >= RectX && x < RectX + c.w && y >= RectY && y < RectY + c.h) {
                    int32_t s = 0, t = 0;
                    c.at(x - RectX, y - RectY, s, t);
                    s -= int32_t(c.ulsTexels);
                    t -= int32_t(c.ulsTexels);
                    want = texel(address(s, c.mode, c.maskBits, last), address(t, c.mode, c.maskBits, last));
                }
                const uint16_t got = half(ColorImage + (y * Width + x) * 2);
                if (got != want && wrong++ < 6) {
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is 0x" << std::hex << got
                                  << ", want 0x" << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << c.name;
    }

    // The same 8 x 8 texture as a copied S2DEX background at the rectangle's
    // place: a 40-byte record in guest memory, drawn by a display list of the
    // 2D microcode.
    void drawCopiedBackground() {
        constexpr uint32_t Record = 0x9000;
        const uint16_t halves[16] = {0,
                                     uint16_t(TexSize << 2),
                                     uint16_t(RectX << 2),
                                     uint16_t(TexSize << 2),
                                     0,
                                     uint16_t(TexSize << 2),
                                     uint16_t(RectY << 2),
                                     uint16_t(TexSize << 2),
                                     uint16_t(TextureAddress >> 16),
                                     uint16_t(TextureAddress),
                                     0,
                                     uint16_t((0u << 8) | 2u),  // RGBA, 16-bit
                                     0,
                                     0,
                                     0,
                                     uint16_t(TexSize << 2)};  // TMEM height: the whole image in one strip
        for (uint32_t i = 0; i < 16; i++) {
            half(Record + 2 * i, halves[i]);
        }
        word(Record + 32, 0);
        word(Record + 36, 0);
        GBITable& table = interpreter.gbiManager.setupTable(GBIUcode::S2DEX2);
        interpreter.activeTable = &table;
        state->rsp->setGBI(table);
        beginFrame();
        command(0xEF000000 | (2u << 20) | NoDither, 0);  // copy cycle
        command(0x0A000000, Record);
        command(0xE9000000, 0);
        command(0xDF000000, 0);
        interpreter.processDisplayLists(ListAddress, reinterpret_cast<const DisplayList*>(ram() + ListAddress));
        {
            std::lock_guard<std::mutex> lock(workloadQueue->cursorMutex);
            workloadQueue->readCursor = (workloadQueue->writeCursor + 3) & 3;
        }
        workloadQueue->slotFreed.notify_all();
    }

    uint32_t cursor = ListAddress;
};

void direct(uint32_t i, uint32_t j, int32_t& s, int32_t& t) { s = int32_t(i), t = int32_t(j); }

TEST_F(TextureRectangleGpuTest, EachPixelShowsTheTexelItsStepsReach) {
    const Case cases[] = {
        {"one cycle, 1:1", false, false, 8, 8, 0, 0, 1024, 1024, Mode::Clamp, 0, 0, direct},
        {"copy, 1:1", true, false, 8, 8, 0, 0, 4096, 1024, Mode::Clamp, 0, 0, direct},
        {"one cycle, flipped", false, true, 8, 8, 0, 0, 1024, 1024, Mode::Clamp, 0, 0,
         [](uint32_t i, uint32_t j, int32_t& s, int32_t& t) { s = int32_t(j), t = int32_t(i); }},
        {"one cycle, magnified twice", false, false, 12, 10, 0, 0, 512, 512, Mode::Clamp, 0, 0,
         [](uint32_t i, uint32_t j, int32_t& s, int32_t& t) { s = int32_t(i / 2), t = int32_t(j / 2); }},
        {"one cycle, s and t start two and three texels in", false, false, 6, 5, 2 * 32, 3 * 32, 1024, 1024,
         Mode::Clamp, 0, 0, [](uint32_t i, uint32_t j, int32_t& s, int32_t& t) { s = int32_t(i) + 2, t = int32_t(j) + 3; }},
        {"one cycle, clamped past the tile's edge", false, false, 11, 10, 0, 0, 1024, 1024, Mode::Clamp, 0, 0, direct},
        {"one cycle, tile starting one texel in", false, false, 8, 8, 32, 32, 1024, 1024, Mode::Clamp, 0, 1,
         [](uint32_t i, uint32_t j, int32_t& s, int32_t& t) { s = int32_t(i) + 1, t = int32_t(j) + 1; }},
        {"one cycle, wrapped every four texels", false, false, 8, 8, 0, 0, 1024, 1024, Mode::Wrap, 2, 0, direct},
        {"one cycle, mirrored every four texels", false, false, 8, 8, 0, 0, 1024, 1024, Mode::Mirror, 2, 0, direct},
        {"copy, wrapped every four texels", true, false, 8, 8, 0, 0, 4096, 1024, Mode::Wrap, 2, 0, direct},
    };
    for (const Case& c : cases) {
        drawCase(c);
        check(c);
    }
    EXPECT_EQ(takeValidationLog(), "");
}

TEST_F(TextureRectangleGpuTest, ACopiedBackgroundShowsEachTexelOnceAtItsFrame) {
    drawCopiedBackground();
    check({"copied S2DEX background", true, false, TexSize, TexSize, 0, 0, 4096, 1024, Mode::Clamp, 0, 0, direct});
    EXPECT_EQ(takeValidationLog(), "");
}

}  // namespace
}  // namespace gpu_test
