// Rendering to RAM on the machine's Vulkan device: a display list that fills
// a 320 x 240 16-bit framebuffer with one colour, run through the interpreter
// up to its full sync, leaves that colour's pixels in RDRAM, word for word,
// with colour targets of 8 and of 16 bits per channel (the render-to-RAM
// targets must take the format the library's pipelines are built for).

#include "rdp_scene_fixture.hpp"

#include <cstring>
#include <vector>

#include "shaders/raster_shader_uber.hpp"

namespace gpu_test {
namespace {

using namespace Vidra;

constexpr uint32_t ListAddress = 0x1000;
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t ImageBytes = Width * Height * 2;
constexpr uint32_t Untouched = 0x5A5AA5A5;

class RenderToRamGpuTest : public RamRendererGpuTest, public testing::WithParamInterface<bool> {
protected:
    RenderToRamGpuTest() {
        rendererOptions.highPrecisionColor = GetParam();
        rendererOptions.textureWorkers = false;
    }

    // Guest words are kept in host order.
    void word(uint32_t address, uint32_t value) { std::memcpy(ram() + address, &value, 4); }
    uint32_t word(uint32_t address) {
        uint32_t value;
        std::memcpy(&value, ram() + address, 4);
        return value;
    }
    void command(uint32_t w0, uint32_t w1) {
        word(cursor, w0);
        word(cursor + 4, w1);
        cursor += 8;
    }

    uint32_t cursor = ListAddress;
};

TEST_P(RenderToRamGpuTest, AFillRectangleReadsBackIntoRDRAMAsItsSixteenBitPixels) {
    // Red 20, green 10, blue 5, alpha set: no channel survives a lost bit.
    constexpr uint16_t Fill = (20u << 11) | (10u << 6) | (5u << 1) | 1u;
    constexpr uint32_t FillWord = (uint32_t(Fill) << 16) | Fill;
    for (uint32_t a = ColorImage; a < ColorImage + ImageBytes + 16; a += 4) {
        word(a, Untouched);
    }

    command(0xFF100000 | (Width - 1), ColorImage);           // colour image: RGBA, 16-bit, 320 wide
    command(0xED000000, ((Width * 4) << 12) | (Height * 4));  // scissor over the whole image
    command(0xEF000000 | (3u << 20) | (3u << 6), 0);          // fill cycle, no dither
    command(0xF7000000, FillWord);
    command(0xF6000000 | (((Width - 1) * 4) << 12) | ((Height - 1) * 4), 0);  // fill (0, 0)-(319, 239)
    command(0xE9000000, 0);                                                   // full sync
    command(0xDF000000, 0);
    interpreter.processDisplayLists(ListAddress, reinterpret_cast<const DisplayList*>(ram() + ListAddress));

    EXPECT_NE(miInterrupt & State::MIInterruptDP, 0u);
    uint32_t wrong = 0;
    for (uint32_t a = ColorImage; a < ColorImage + ImageBytes; a += 4) {
        const uint32_t got = word(a);
        if (got != FillWord && wrong++ < 8) {
            const uint32_t pixel = (a - ColorImage) / 2;
            ADD_FAILURE() << "pixels (" << pixel % Width << ", " << pixel / Width << ") and the next: 0x" << std::hex
                          << got << ", want 0x" << FillWord;
        }
    }
    EXPECT_EQ(wrong, 0u);
    for (uint32_t a = ColorImage + ImageBytes; a < ColorImage + ImageBytes + 16; a += 4) {
        EXPECT_EQ(word(a), Untouched) << "past the image at 0x" << std::hex << a;
    }
    EXPECT_EQ(state->renderTargetManager.highPrecisionColor, GetParam());
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(ColourPrecision, RenderToRamGpuTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "High" : "Standard"; });

}  // namespace
}  // namespace gpu_test
