/*
 * Draws textured rectangles through the game's strip drawer and checks the display list it writes,
 * command by command. A word in guest memory holds the list's write position: the drawer advances
 * it, and the fixture reads back what lies between the list's start and the new position. The
 * tests cover how rows are split into texture loads, scaling, the choice of mode list and the
 * widths that trap.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

#include "game/rect_draw.hpp"
#include "gamelib_fixture.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_u32;
using portrt::write_u32;

namespace {

constexpr uint32_t pointer_word = 0x80500000;
constexpr uint32_t dl = 0x80510000;
constexpr uint32_t texels = 0x80520000;

using Command = std::pair<uint32_t, uint32_t>;

class RectDraw : public GameLibrary {
protected:
    RectDraw() {
        rom.u16(0x800D9190, 2);  // mode 2: RGBA texels, the second static list
        rom.u32(0x800D9194, 0);
        load();
        write_u32(h.rdram(), pointer_word, dl);
    }
    // Reading starts at dl, whatever the pointer word held before the call. A test that draws
    // twice must therefore set the word back to dl first, or the earlier commands are returned as
    // well.
    std::vector<Command> draw(uint32_t w, uint32_t rows, float sx, float sy, uint32_t x, uint32_t y) {
        h.call(gfx_textured_rect_draw, pointer_word, 0u, texels, w, rows, sx, sy, x, y, 0x11u, 0x22u, 0x33u, 0x144u);
        std::vector<Command> out;
        for (uint32_t at = dl; at < read_u32(h.rdram(), pointer_word); at += 8)
            out.push_back({read_u32(h.rdram(), at), read_u32(h.rdram(), at + 4)});
        return out;
    }
};

TEST_F(RectDraw, StripsOfOneTextureLoad) {
    // 288 texels a row: 7 rows per load; 20 rows make loads of 7, 7 and 6.
    const std::vector<Command> cmds = draw(288, 20, 1.0f, 1.0f, 16, 100);
    ASSERT_EQ(cmds.size(), 2u + 3 * 11);
    EXPECT_EQ(cmds[0], Command(0xE7000000, 0));
    EXPECT_EQ(cmds[1], Command(0xFA000000, 0x11223344));  // colour bytes: low 8 bits of each word
    const uint32_t tile = 0xF5000000 | 0x00100000 | (72 << 9);
    const uint32_t rows[3] = {7, 7, 6};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Command* c = &cmds[2 + 11 * i];
        // Tile sizes are last coordinates in quarter texels, hence 287 and rows - 1, each shifted
        // left by 2.
        const uint32_t extent = ((287u << 2) << 12) | ((rows[i] - 1) << 2);
        const uint32_t y = 100 + 7 * i;
        EXPECT_EQ(c[0], Command(0xFD100000 | 287, texels + 4032 * i));
        EXPECT_EQ(c[1], Command(tile, 0x07080200));
        EXPECT_EQ(c[2], Command(0xE6000000, 0));
        EXPECT_EQ(c[3], Command(0xF4000000, 0x07000000 | extent));
        EXPECT_EQ(c[4], Command(0xE7000000, 0));
        EXPECT_EQ(c[5], Command(tile, 0x00080200));
        EXPECT_EQ(c[6], Command(0xF2000000, extent));
        EXPECT_EQ(c[7], Command(0xDE000000, 0x800D9390));
        EXPECT_EQ(c[8], Command(0xE4000000 | ((((16 + 288) << 2) - 1) << 12) | (((y + rows[i]) << 2) - 1),
                                ((16u << 2) << 12) | (y << 2)));
        EXPECT_EQ(c[9], Command(0xE1000000, 0));
        EXPECT_EQ(c[10], Command(0xF1000000, 0x04000400));
    }
}

TEST_F(RectDraw, LoadCountsAndScales) {
    EXPECT_EQ(draw(288, 21, 1.0f, 1.0f, 0, 0).size(), 2u + 3 * 11);  // no empty fourth load
    write_u32(h.rdram(), pointer_word, dl);
    EXPECT_EQ(draw(288, 3, 1.0f, 1.0f, 0, 0).size(), 2u + 11);      // fewer rows than one load
    write_u32(h.rdram(), pointer_word, dl);

    const std::vector<Command> cmds = draw(288, 13, 0.3f, 3.3f, 10, 20);
    ASSERT_EQ(cmds.size(), 2u + 2 * 11);
    EXPECT_EQ(cmds[2 + 10].second, 0x0D550136u);  // 1024 / 0.3 and 1024 / 3.3, truncated
    // 288 x 0.3 is 86 columns; 7 rows x 3.3 are 23 screen rows, 6 rows 19.
    EXPECT_EQ(cmds[2 + 8].first, 0xE4000000 | ((((10 + 86) << 2) - 1) << 12) | (((20 + 23) << 2) - 1));
    EXPECT_EQ(cmds[2 + 11 + 8].first, 0xE4000000 | ((((10 + 86) << 2) - 1) << 12) | (((20 + 23 + 19) << 2) - 1));
    // The second strip starts where the first one's truncated height ended, 20 + 23 = 43, so no
    // gap opens between them.
    EXPECT_EQ(cmds[2 + 11 + 8].second, ((10u << 2) << 12) | ((20u + 23) << 2));
}

TEST_F(RectDraw, ModeListAndWidthTraps) {
    EXPECT_EQ(h.call(rect_mode_list_get).v0, 0x800D9390u);
    struct Case {
        uint16_t mode;
        uint32_t list;
    };
    // Modes outside 1-4 (which the mode setter never stores) fall back to the first list.
    const Case cases[] = {{1, 0x800D9310}, {3, 0x800D9410}, {4, 0x800D9490}, {0, 0x800D9310}, {7, 0x800D9310}};
    for (const Case& c : cases) {
        portrt::write_u16(h.rdram(), 0x800D9190, c.mode);
        EXPECT_EQ(h.call(rect_mode_list_get).v0, c.list) << c.mode;
    }
    // A width of 0, or one with not a single row in 4 KB, ends in the game's trap.
    for (uint32_t w : {0u, 2049u}) {
        // The call runs in a child process, and the exit check matches only stderr, so stdout is
        // redirected there to catch the message wherever it is printed.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                draw(w, 3, 1.0f, 1.0f, 0, 0);
            },
            ::testing::ExitedWithCode(1), "Encountered break at original vram 0x800B1BFC")
            << w;
    }
}

}  // namespace
