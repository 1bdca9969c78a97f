// The 2D bracket: both blocks word for word, and what each does to the
// texture-state cache.

#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;

// A command is a pair of 32-bit words, 8 bytes, so these 11 make the 88 bytes checked below.
const DlCommands set_up_block = {
    {0xE7000000, 0x00000000}, {0xE3000A01, 0x00000000}, {0xD7000002, 0x80008000}, {0xE2001E01, 0x00000001},
    {0xE3000C00, 0x00000000}, {0xE3001201, 0x00003000}, {0xE3001402, 0x00000C00}, {0xE3000D01, 0x00000000},
    {0xE3000F00, 0x00000000}, {0xD9C0F9FA, 0x00000000}, {0xE200001C, 0x00504240},
};
// Three commands, 24 bytes.
const DlCommands tear_down_block = {
    {0xE7000000, 0x00000000}, {0xFCFFFFFF, 0xFFFE793C}, {0xE3000C00, 0x00080000}};

using SpriteMode = Drawing;

TEST_F(SpriteMode, BeginAppendsTheSetUpBlockAndForgetsOnlyTheFormat) {
    // Known values for format, budget and colours make a change to any of them show.
    plant.tex_state_cache({4096, 2, 10, 20, 30, 40});
    reload();
    const RawCache before = cache();
    begin();
    EXPECT_EQ(capture.bytes(), 88u);
    // A second begin appends the whole block again, even though the bracket is already open.
    begin();
    EXPECT_EQ(capture.bytes(), 176u);
    EXPECT_TRUE(test_support::same_display_list(join({set_up_block, set_up_block}), take()));

    // The cache holds its format both as a field and in raw bytes 4 and 5, so the change has to be
    // entered in both for the comparison to hold.
    RawCache expected = before;
    expected.format = 0xFFFF;
    expected.bytes[4] = expected.bytes[5] = 0xFF;
    EXPECT_EQ(cache(), expected);
    EXPECT_EQ(cache().budget, 4096);
    EXPECT_EQ(cache().red, 10u);
}

TEST_F(SpriteMode, EndAppendsTheTearDownBlockAndLeavesTheCache) {
    const RawCache before = cache();
    end();
    EXPECT_EQ(capture.bytes(), 24u);
    EXPECT_TRUE(test_support::same_display_list(tear_down_block, take()));
    EXPECT_EQ(cache(), before);
}

TEST_F(SpriteMode, BothFollowAPointerWordAnywhere) {
    // The word need not be FrameState's: the blocks go where a0's word points.
    constexpr uint32_t other_word = 0x80560000, other_list = 0x80561000;
    portrt::write_u32(h.rdram(), other_word, other_list);
    h.call(game::sprite_mode_begin, other_word);
    h.call(game::sprite_mode_end, other_word);
    // Each call moves the pointer word past what it appended, so end carries on where begin
    // stopped: 88 + 24 = 112 bytes.
    EXPECT_EQ(portrt::read_u32(h.rdram(), other_word), other_list + 88 + 24);
    EXPECT_TRUE(test_support::same_display_list(join({set_up_block, tear_down_block}),
                                                test_support::read_display_list(h.rdram(), other_list,
                                                                                other_list + 112)));
    // FrameState's own list got nothing.
    EXPECT_EQ(capture.bytes(), 0u);
}

}  // namespace
