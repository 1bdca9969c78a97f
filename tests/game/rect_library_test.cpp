// The rectangle library beyond the strip drawer: the mode setter over every
// mode, the described-texture drawer word for word, and the soft-spot
// texture (map, descriptor words, load list, generated once), its map
// compared with the formula built for the console's CPU and run under qemu.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "game/rect_draw.hpp"
#include "gamelib_fixture.hpp"
#include "support/display_list.hpp"
#include "support/game_data_planter.hpp"

namespace {

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using test_support::DlCommands;
using test_support::same_display_list;

constexpr uint32_t pointer_word = 0x80500000;
constexpr uint32_t dl = 0x80510000;
constexpr uint32_t desc_at = 0x80520000;

class RectLibrary : public gamelib_test::GameLibrary {
protected:
    RectLibrary() { plant_library({}); }
    void plant_library(const test_support::GameDataPlanter::RectLibraryBoot& boot) {
        test_support::GameDataPlanter plant{rom};
        plant.rect_library(boot);
        load();
        capture.restart();
    }
    DlCommands desc_draw(uint32_t w, uint32_t hgt, float sx, float sy, uint32_t x, uint32_t y) {
        h.call(gfx_desc_rect_draw, pointer_word, 0u, desc_at, w, hgt, sx, sy, x, y, 0x1FFu, 0x22u, 0x33u, 0x44u);
        return capture.take();
    }
    std::string map_text() {
        std::string out;
        char hex[3];
        for (uint32_t r = 0; r < 16; ++r) {
            for (uint32_t c = 0; c < 16; ++c) {
                std::snprintf(hex, sizeof hex, "%02X", read_u8(h.rdram(), 0x8012CB80 + 16 * r + c));
                out += hex;
            }
            out += '\n';
        }
        return out;
    }
    test_support::DisplayListCapture capture{h.rdram(), pointer_word, dl};
};

TEST_F(RectLibrary, ModeSetterTakesModesOneToFour) {
    struct Case {
        uint32_t argument;
        uint16_t mode;
        uint32_t format;
    };
    // Starting values mode 2, RGBA; each case starts from mode 3 with format 7.
    const Case cases[] = {
        {1, 1, 3}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0},
        {0x10001, 1, 3},  // only the low 16 bits count
        {0, 3, 7}, {5, 3, 7}, {0xFFFF, 3, 7}, {0x10000, 3, 7},
    };
    for (const Case& c : cases) {
        write_u16(h.rdram(), 0x800D9190, 3);
        write_u32(h.rdram(), 0x800D9194, 7);
        h.call(rect_mode_set, c.argument);
        EXPECT_EQ(read_u16(h.rdram(), 0x800D9190), c.mode) << c.argument;
        EXPECT_EQ(read_u32(h.rdram(), 0x800D9194), c.format) << c.argument;
        EXPECT_EQ(h.call(rect_mode_list_get).v0, 0x800D9310u + 0x80 * (c.mode - 1u)) << c.argument;
    }
}

TEST_F(RectLibrary, DescribedTextureIsOneBlockLoad) {
    write_u32(h.rdram(), desc_at + 0x14, 0x80600000);
    write_u8(h.rdram(), desc_at + 0xF, 0xA5);  // wrap mask 5 from the low nibble
    const DlCommands expected = {
        {0xE7000000, 0},
        {0xFA000000, 0xFF223344},          // colour bytes: low 8 bits of each word
        {0xDE000000, 0x800D9390},          // mode 2's list
        {0xFD100000 | 511, 0x80600000},    // 16-bit, RGBA, width field 2 x 16 x 16 - 1
        {0xF5100000 | 4 << 9, 0},          // line 16 x 16 / 64 = 4
        {0xE6000000, 0},
        {0xF3000000, 512u << 12},          // the block count, below 2047
        {0xE7000000, 0},
        {0xF5100000 | 4 << 9, 5 * 0x4010},  // mask 5 on S and T
        {0xF2000000, 60u << 12 | 60},
        {0xD7000002, 0x80008000},
        {0xE4000000 | (4u * (10 + 16)) << 12 | 4 * (20 + 16), (4u * 10) << 12 | 4 * 20},
        {0xE1000000, 0},
        {0xF1000000, 0x04000400},
    };
    EXPECT_TRUE(same_display_list(expected, desc_draw(16, 16, 1.0f, 1.0f, 10, 20)));

    // IA texels in mode 1, scales 0.3 / 3.3, and a texture past the block limit.
    h.call(rect_mode_set, 1u);
    const DlCommands big = desc_draw(64, 32, 0.3f, 3.3f, 100, 3);
    ASSERT_EQ(big.size(), 14u);
    EXPECT_EQ(big[2].w1, 0x800D9310u);
    EXPECT_EQ(big[3].w0, 0xFD000000u | 3u << 21 | 0x00100000 | ((4096 - 1) & 0xFFF));
    EXPECT_EQ(big[4].w0, 0xF5000000u | 3u << 21 | 0x00100000 | 16 << 9);
    EXPECT_EQ(big[6].w1, 2047u << 12);
    EXPECT_EQ(big[9].w1, 252u << 12 | 124);
    // 64 x 0.3 is 19 columns, 32 x 3.3 are 105 rows; the coordinates are whole pixels.
    EXPECT_EQ(big[11].w0, 0xE4000000u | (4u * (100 + 19)) << 12 | 4 * (3 + 105));
    EXPECT_EQ(big[13].w1, 0x0D550136u);
}

TEST_F(RectLibrary, ZeroScaleGivesADefinedStep) {
    // 1024 / 0 is infinite: the kit converts it to 0x80000000, whose low half is 0.
    const DlCommands cmds = desc_draw(8, 8, 0.0f, 2.0f, 0, 0);
    ASSERT_EQ(cmds.size(), 14u);
    EXPECT_EQ(cmds[13].w1, 0x00000200u);
    EXPECT_EQ(cmds[11].w0, 0xE4000000u | 4 * 16);  // 8 x 0 columns wide, 16 rows high
}

TEST_F(RectLibrary, SoftSpotIsGeneratedOnceOnFirstRequest) {
    plant_library({.peak = 200.75});
    for (uint32_t i = 0; i < 256; ++i) write_u8(h.rdram(), 0x8012CB80 + i, 0xEE);
    EXPECT_EQ(h.call(soft_spot_texture_get).v0, 0x800D91A0u);
    EXPECT_EQ(read_u32(h.rdram(), 0x800D9200), 0u);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(read_u8(h.rdram(), 0x8012CB80 + k), 0u) << k;       // row 0
        EXPECT_EQ(read_u8(h.rdram(), 0x8012CB80 + 16 * k), 0u) << k;  // column 0
    }
    EXPECT_EQ(read_u8(h.rdram(), 0x8012CB80 + 16 * 8 + 8), 200u);  // trunc(K) at the centre
    EXPECT_EQ(read_u32(h.rdram(), 0x800D91B0), 0x800D91B8u);
    EXPECT_EQ(read_u32(h.rdram(), 0x800D91B4), 0x8012CB80u);
    for (uint32_t i = 0; i < 0x10; ++i)  // the descriptor's own bytes stay
        EXPECT_EQ(read_u8(h.rdram(), 0x800D91A0 + i), i == 0xF ? 0x54u : 0xA0u + i) << i;
    const DlCommands load_list = test_support::read_display_list(h.rdram(), 0x800D91B8, 0x800D91B8 + 56);
    const DlCommands expected = {{0xFD900000, 0x0B0539D8}, {0xF5900000, 0x07010040}, {0xE6000000, 0},
                                 {0xF3000000, 0x0707F400}, {0xE7000000, 0},          {0xF5880400, 0x00010040},
                                 {0xF2000000, 0x0003C03C}};
    EXPECT_TRUE(same_display_list(expected, load_list));

    // A second request finds the texture made and leaves the map alone.
    write_u8(h.rdram(), 0x8012CB80 + 16 * 8 + 8, 0x12);
    EXPECT_EQ(h.call(soft_spot_texture_get).v0, 0x800D91A0u);
    EXPECT_EQ(read_u8(h.rdram(), 0x8012CB80 + 16 * 8 + 8), 0x12u);

    // With the pending word clear from the start, nothing is generated at all.
    plant_library({.soft_spot_pending = 0});
    for (uint32_t i = 0; i < 256; ++i) write_u8(h.rdram(), 0x8012CB80 + i, 0xEE);
    h.call(soft_spot_texture_get);
    EXPECT_EQ(read_u8(h.rdram(), 0x8012CB80 + 16 * 8 + 8), 0xEEu);
}

TEST_F(RectLibrary, SoftSpotMapMatchesTheConsolesArithmetic) {
#if defined(SKF_SOFT_SPOT_MIPS) && defined(SKF_QEMU_MIPS)
    const std::string command = std::string(SKF_QEMU_MIPS) + " " + SKF_SOFT_SPOT_MIPS;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string reference;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) reference.append(buffer, n);
    ASSERT_EQ(pclose(p), 0) << command;
    ASSERT_EQ(reference.size(), 3u * 16 * 33);
    std::string host;
    for (double peak : {255.0, 200.75, 127.5}) {
        plant_library({.peak = peak});
        h.call(soft_spot_generate);
        host += map_text();
    }
    EXPECT_EQ(host, reference);
#else
    GTEST_SKIP() << "mips-linux-gnu-gcc or qemu-mips not found at configure time";
#endif
}

}  // namespace
