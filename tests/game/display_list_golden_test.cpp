// One 2D bracket decoded to text and compared with its golden file: the
// set-up block, a tinted code-3 image with its palette, a glyph and the
// tear-down block. SKF_UPDATE_GOLDEN=1 rewrites the file instead.

#include "image_draw_fixture.hpp"
#include "support/golden_file.hpp"

namespace {

using namespace draw_test;

std::string golden_path(const char* name) { return std::string(SKF_GAME_GOLDEN_DIR) + "/" + name; }

using DecodedList = Drawing;

TEST_F(DecodedList, BracketWithImageAndGlyphMatchesItsGoldenText) {
    constexpr uint32_t font_at = image_at + 0x4000;
    put_image(40, 30, 3);
    put_image(font_at, 16, 552, 2);
    begin();
    stepped(image_at, {0, 0, 0, 0}, -8, 12, 512, 2048, {255, 255, 255, 128});
    region(font_at, 0, 24, 9, 35, 10, 20);
    region_scaled(font_at, 0, 36, 9, 47, 40, 80, 2048, 512);
    end();
    const std::string text = test_support::display_list_text(take());

    const std::string path = golden_path("bracket_image_glyph.txt");
    test_support::expect_golden_text(path, text);
}

TEST_F(DecodedList, DiffNamesTheFirstDifferingCommandDecoded) {
    const DlCommands expected = {pipe_sync, lut_none, decal, {0xE40A708F, 0x00028050}, origin, unit_steps, pipe_sync};
    DlCommands actual = expected;
    actual[4] = {0xE1000000, 0x00200000};  // inside the rectangle entry
    const std::string diff = test_support::display_list_diff(expected, actual);
    EXPECT_NE(diff.find("differ at command 4 (byte 32)"), std::string::npos) << diff;
    EXPECT_NE(diff.find(">    3  E40A708F 00028050 E1000000 00200000"), std::string::npos) << diff;
    EXPECT_NE(diff.find(">    3  E40A708F 00028050 E1000000 00000000"), std::string::npos) << diff;
    EXPECT_TRUE(test_support::display_list_diff(expected, expected).empty());
    // A shorter list ends where the other goes on.
    const std::string shorter = test_support::display_list_diff(expected, DlCommands(expected.begin(), expected.begin() + 2));
    EXPECT_NE(shorter.find("differ at command 2"), std::string::npos) << shorter;
    EXPECT_NE(shorter.find("(ends here)"), std::string::npos) << shorter;
}

}  // namespace
