// The game's own 2D drawing through the whole renderer: image_draw of an
// image whose texels all differ, and text_draw of a string in a font whose
// glyphs differ texel by texel, inside the 2D bracket, rendered to RAM on
// the machine's Vulkan device and read back pixel for pixel against the CPU
// model of the rasteriser running the same frame; each frame drawn by the
// uber pipelines alone and by the specialised ones alike.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/font.hpp"
#include "image_draw_fixture.hpp"
#include "rdp_scene_fixture.hpp"
#include "support/rdp_reference.hpp"

namespace {

using rdp_reference::Command;
using rdp_reference::command;
using test_support::DlCommand;
using test_support::DlCommands;

constexpr uint32_t ColorImage = 0x700000;  // physical
constexpr uint32_t Width = 32, Height = 24;

// The frame's F3DEX2 commands as the RDP receives them: other-mode changes as
// whole words, texture rectangles with their half words, RSP-only commands left out.
std::vector<Command> rdpCommands(const std::vector<Command>& list) {
    std::vector<Command> out;
    uint32_t high = 0, low = 0;
    auto partial = [](uint32_t& word, uint32_t w0, uint32_t data) {
        const uint32_t length = (w0 & 0xFF) + 1;
        const int32_t shift = std::max(31 - int32_t(w0 & 0xFF) - int32_t((w0 >> 8) & 0xFF), 0);
        const uint32_t mask = uint32_t(((uint64_t(1) << length) - 1) << shift);
        word = (word & ~mask) | (data & mask);
    };
    for (size_t i = 0; i < list.size(); i++) {
        const uint32_t w0 = uint32_t(list[i] >> 32), w1 = uint32_t(list[i]);
        const uint32_t op = w0 >> 24;
        switch (op) {
            case 0xEF:
                high = w0 & 0xFFFFFF;
                low = w1;
                out.push_back(command(0xEF000000 | high, low));
                break;
            case 0xE2:
            case 0xE3:
                partial(op == 0xE2 ? low : high, w0, w1);
                out.push_back(command(0xEF000000 | high, low));
                break;
            case 0xE4:
            case 0xE5:
                if (i + 2 >= list.size() || (list[i + 1] >> 56) != 0xE1 || (list[i + 2] >> 56) != 0xF1) {
                    ADD_FAILURE() << "texture rectangle without its two half words";
                    return out;
                }
                out.push_back(list[i]);
                out.push_back(command(uint32_t(list[i + 1]), uint32_t(list[i + 2])));
                i += 2;
                break;
            case 0xFD:
            case 0xFF:
                if (((w1 >> 24) & 0x0F) != 0) {
                    ADD_FAILURE() << "an image address in segment " << ((w1 >> 24) & 0x0F);
                }
                out.push_back(command(w0, w1 & 0xFFFFFF));
                break;
            case 0xD7:
            case 0xD9:
            case 0xE6:
            case 0xE7:
            case 0xE8:
                break;
            default:
                if (op < 0xE9) {
                    ADD_FAILURE() << "command 0x" << std::hex << op << " is not in the frame's subset";
                }
                out.push_back(list[i]);
                break;
        }
    }
    return out;
}

class ImageDrawGpuTest : public gpu_test::RdpSceneGpuTest {
protected:
    ImageDrawGpuTest() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        plant.tex_state_cache({2048, 0, 255, 255, 255, 255});
        rom.load_boot_copy(h.rdram());
        capture.restart();
        // The renderer and the model read the guest's own memory.
        memory = h.rdram();
        memoryBytes = 0x800000;
        listAddress = 0x600000;
    }

    // What `draw` writes inside the 2D bracket, as a frame over a Width x
    // Height colour image of pixel size `size` filled with `fill`, and the
    // CPU model's memory after that frame.
    struct Frame {
        std::vector<Command> commands;
        std::vector<uint8_t> expected;
    };
    template <typename Draw>
    Frame frameOf(Draw draw, gpu_test::rdp::Size size, uint32_t fill) {
        h.call(game::sprite_mode_begin, draw_test::dl_word);
        draw();
        h.call(game::sprite_mode_end, draw_test::dl_word);
        const DlCommands drawn = capture.take();
        EXPECT_FALSE(drawn.empty());
        gpu_test::rdp::Scene frame;
        frame.colorImage(gpu_test::rdp::RGBA, size, Width, ColorImage);
        frame.scissorPixels(0, 0, Width, Height);
        frame.otherMode(gpu_test::rdp::Fill, gpu_test::rdp::NoTlut);
        frame.fillColor(fill);
        frame.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
        for (const DlCommand& c : drawn) {
            frame.commands.push_back(command(c.w0, c.w1));
        }
        frame.fullSync();
        gpu_test::rdp::Scene asRdp;
        asRdp.commands = rdpCommands(frame.commands);
        return {frame.commands, runOnReference(asRdp)};
    }

    // The frame drawn again by the uber pipelines alone and by the pipelines
    // specialised for its draws: the same image, byte for byte.
    void expectUberAndSpecialisedAlike(const Frame& frame, gpu_test::rdp::Size size, const char* what) {
        const uint32_t bytes = Width * Height * (size == gpu_test::rdp::Bits32 ? 4 : 2);
        const UberAndSpecialised images =
            renderUberAndSpecialised([&] { runDisplayList(frame.commands); }, ColorImage, bytes);
        EXPECT_EQ(images.uber, images.specialised) << what << ": uber and specialised pipelines differ";
    }

    // The frame drawn again at 3x: the game's 2D rectangles step one texel
    // per pixel, so under the default upscale-2D setting each pixel of the
    // scale-1 picture shows as 3 x 3 equal pixels, its filter notwithstanding.
    void expectScaleOneRepeatedAtThreeTimes(const std::string& what) {
        constexpr uint32_t k = 3;
        const std::vector<uint8_t> one = renderScaled(ColorImage, Width, Height, 1);
        const std::vector<uint8_t> three = renderScaled(ColorImage, Width, Height, k);
        ASSERT_EQ(three.size(), size_t(Width * k * Height * k * 4));
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height * k; y++) {
            for (uint32_t x = 0; x < Width * k; x++) {
                const uint8_t* got = &three[4 * (size_t(y) * Width * k + x)];
                const uint8_t* want = &one[4 * (size_t(y / k) * Width + x / k)];
                if (!std::equal(got, got + 4, want) && wrong++ < 8) {
                    ADD_FAILURE() << what << " at 3x: pixel (" << x << ", " << y << ") is " << int(got[0]) << " "
                                  << int(got[1]) << " " << int(got[2]) << " " << int(got[3]) << ", its native pixel "
                                  << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " "
                                  << int(want[3]);
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << what << ": pixels at 3x that differ from their native pixel";
    }

    test_support::GuestHarness h;
    test_support::RomFixture rom;
    test_support::GameDataPlanter plant{rom};
    test_support::DisplayListCapture capture{h.rdram(), draw_test::dl_word, draw_test::dl_buffer};
};

TEST_F(ImageDrawGpuTest, AnEightByEightImageShowsEachTexelOnceAtItsPixel) {
    // Format 0 (RGBA16), every texel opaque: the 2D bracket's blender and
    // alpha compare keep an opaque texel as it is.
    const uint32_t image = draw_test::image_at;
    portrt::write_u16(h.rdram(), image + 0, 8);
    portrt::write_u16(h.rdram(), image + 2, 8);
    portrt::write_u16(h.rdram(), image + 4, 0);
    for (uint32_t k = 0; k < 64; k++) {
        portrt::write_u16(h.rdram(), image + 8 + 2 * k, uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | 1));
    }
    const Frame frame = frameOf(
        [&] { h.call(game::image_draw, draw_test::dl_word, image, draw_test::palette_at, 11, 7, 255, 255, 255, 255); },
        gpu_test::rdp::Bits16, 0x00010001);
    const std::vector<uint8_t>& expected = frame.expected;
    for (uint32_t k = 0; k < 64; k++) {
        // The model itself puts texel k at (11 + k % 8, 7 + k / 8).
        const uint32_t at = ColorImage + 2 * ((7 + k / 8) * Width + 11 + k % 8);
        ASSERT_EQ(rdp_reference::guestHalf(expected.data(), at), portrt::read_u16(h.rdram(), image + 8 + 2 * k))
            << "texel " << k;
    }
    runDisplayList(frame.commands);
    expectImage(expected, ColorImage, Width, Height, gpu_test::rdp::Bits16, "image_draw");
    expectScaleOneRepeatedAtThreeTimes("image_draw");
    expectUberAndSpecialisedAlike(frame, gpu_test::rdp::Bits16, "image_draw");
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

// A string drawn at an odd x: each glyph's columns up to its width land at
// the pen, the pen moves on by the width, and nothing of a cell past its
// width is drawn. IA 8-bit texels, all opaque (the 2D bracket then keeps a
// texel as it is), their intensities stepping along rows and down columns,
// in opaque white over black.
TEST_F(ImageDrawGpuTest, AStringShowsEachGlyphUpToItsWidthAtItsPen) {
    constexpr uint32_t font = 0x80520000, text = 0x80521000, glyphs = 46, cellWidth = 7, cellHeight = 9;
    constexpr int32_t x0 = 5, y0 = 3;
    const uint32_t image = draw_test::image_at;
    portrt::write_u16(h.rdram(), image + 0, cellWidth);
    portrt::write_u16(h.rdram(), image + 2, cellHeight * glyphs);
    portrt::write_u16(h.rdram(), image + 4, 2);  // IA 8-bit
    const char* string = "MEIN";
    const uint32_t glyph[] = {13, 5, 9, 14}, width[] = {6, 5, 3, 6};
    // Texel (c, r) of glyph g's cell: intensity 1 to 15, alpha 15. The top
    // row marks the width: past it the texels count as empty.
    const auto intensity = [&](uint32_t g, uint32_t c, uint32_t r) {
        return 1 + ((g * cellHeight + r) * cellWidth + c) % 15;
    };
    const auto texel = [&](uint32_t g, uint32_t c, uint32_t r) -> uint8_t {
        if (r == 0 && c >= width[g]) return 0xF0;
        return uint8_t(intensity(g, c, r) << 4 | 0xF);
    };
    const game::Font f{h.rdram(), font};
    f.set_image(image);
    f.set_cell_width(cellWidth);
    f.set_cell_height(cellHeight);
    for (uint32_t g = 0; g < 4; g++) {
        for (uint32_t r = 0; r < cellHeight; r++) {
            for (uint32_t c = 0; c < cellWidth; c++) {
                portrt::write_u8(h.rdram(), image + 8 + (glyph[g] * cellHeight + r) * cellWidth + c, texel(g, c, r));
            }
        }
        f.set_widths(glyph[g], int16_t(width[g]));
        portrt::write_u8(h.rdram(), game::font_data::main_map + uint8_t(string[g]), uint8_t(glyph[g]));
        portrt::write_u8(h.rdram(), text + g, uint8_t(string[g]));
    }
    portrt::write_u8(h.rdram(), text + 4, 0);

    const Frame frame = frameOf(
        [&] { h.call(game::text_draw, draw_test::dl_word, font, x0, y0, text, 255, 255, 255, 255); },
        gpu_test::rdp::Bits32, 0x000000FF);
    const std::vector<uint8_t>& expected = frame.expected;
    // The model shows texel (c, r) of the string's g-th glyph at (pen + c,
    // y0 + r), grey at the texel's intensity (4 bits widened to 8), and the
    // black background everywhere else.
    std::vector<uint32_t> want(Width * Height, 0x000000FF);
    int32_t pen = x0;
    for (uint32_t g = 0; g < 4; g++) {
        for (uint32_t r = 0; r < cellHeight; r++) {
            for (uint32_t c = 0; c < width[g]; c++) {
                const uint32_t grey = intensity(g, c, r) * 17;
                want[(y0 + r) * Width + uint32_t(pen) + c] = grey << 24 | grey << 16 | grey << 8 | 0xFF;
            }
        }
        pen += int32_t(width[g]);
    }
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const uint32_t p = rdp_reference::guestWord(expected.data(), ColorImage + 4 * (y * Width + x));
            if (p != want[y * Width + x] && wrong++ < 8) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << p << " where " << want[y * Width + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    runDisplayList(frame.commands);
    expectImage(expected, ColorImage, Width, Height, gpu_test::rdp::Bits32, "text_draw");
    expectScaleOneRepeatedAtThreeTimes("text_draw");
    expectUberAndSpecialisedAlike(frame, gpu_test::rdp::Bits32, "text_draw");
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

}  // namespace
