// The game's own 2D drawing through the whole renderer: image_draw of an
// image whose texels all differ, inside the 2D bracket, rendered to RAM on
// the machine's Vulkan device and read back pixel for pixel against the CPU
// model of the rasteriser running the same frame.

#include <algorithm>
#include <cstring>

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
    h.call(game::sprite_mode_begin, draw_test::dl_word);
    h.call(game::image_draw, draw_test::dl_word, image, draw_test::palette_at, 11, 7, 255, 255, 255, 255);
    h.call(game::sprite_mode_end, draw_test::dl_word);
    const DlCommands drawn = capture.take();
    ASSERT_FALSE(drawn.empty());

    gpu_test::rdp::Scene frame;
    frame.colorImage(gpu_test::rdp::RGBA, gpu_test::rdp::Bits16, Width, ColorImage);
    frame.scissorPixels(0, 0, Width, Height);
    frame.otherMode(gpu_test::rdp::Fill, gpu_test::rdp::NoTlut);
    frame.fillColor(0x00010001);
    frame.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    for (const DlCommand& c : drawn) {
        frame.commands.push_back(command(c.w0, c.w1));
    }
    frame.fullSync();

    gpu_test::rdp::Scene asRdp;
    asRdp.commands = rdpCommands(frame.commands);
    const std::vector<uint8_t> expected = runOnReference(asRdp);
    for (uint32_t k = 0; k < 64; k++) {
        // The model itself puts texel k at (11 + k % 8, 7 + k / 8).
        const uint32_t at = ColorImage + 2 * ((7 + k / 8) * Width + 11 + k % 8);
        ASSERT_EQ(rdp_reference::guestHalf(expected.data(), at), portrt::read_u16(h.rdram(), image + 8 + 2 * k))
            << "texel " << k;
    }
    runDisplayList(frame.commands);
    expectImage(expected, ColorImage, Width, Height, gpu_test::rdp::Bits16, "image_draw");
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

}  // namespace
