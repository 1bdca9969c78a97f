// The planter's data as the game sees it: images, palettes and font strips in
// the two archives load byte for byte through archive_load_entry, raw and
// packed, with their header words where the drawers read them; a named set
// lands at its guest addresses through the boot copy; and a loaded image
// draws.

#include <gtest/gtest.h>

#include <vector>

#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "support/game_data_planter.hpp"
#include "game_threads.hpp"
#include "portrt/rom.hpp"
#include "support/display_list.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

using test_support::GameDataPlanter;
using test_support::PlantedEntry;
using portrt::read_u16;
using portrt::read_u8;

constexpr uint32_t dest = 0x80500000;

// Copies guest memory into a host vector so that it can be compared whole with a planted entry's
// data.
std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, addr, out.data(), n);
    return out;
}

// Tests plant data into rom first and call boot() afterwards;
// PieceDataLiesAtTheShapeAndTableOffsets skips boot() because it inspects the ROM image itself.
class Planter : public ::testing::Test {
protected:
    Planter() : rom(0x600000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    // Planting has to be finished by now, since the boot copy and the cartridge contents are both
    // taken from the ROM here. The heap is set up last, in the guest memory just loaded.
    void boot() {
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }
    // Held as members so that the replacements stay in place for the whole test body.
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    // Built from rom, so it must stay declared after it: members are initialised in declaration
    // order.
    GameDataPlanter plant{rom};
};

TEST_F(Planter, ArchiveEntriesLoadByteForByteThroughTheGame) {
    // Six glyphs of 12 rows make the strip 72 high, the height listed for it below. The widths
    // include an empty glyph and one that fills the 16-pixel cell.
    const uint8_t widths[] = {4, 5, 0, 1, 16, 9};
    struct Planted {
        const char* what;
        uint32_t archive, index;
        PlantedEntry entry;
        // A width of 0, as for the palette, skips the header checks.
        uint16_t width, height, format;  // header words, for images
    };
    const std::vector<Planted> planted = {
        {"RGBA 16-bit image, raw", game::rom_archive::images, 2, {GameDataPlanter::image(32, 16, 0, 3), false}, 32, 16, 0},
        {"I 4-bit image, packed", game::rom_archive::images, 3, {GameDataPlanter::image(7, 30, 1, 4), true}, 7, 30, 1},
        {"IA 8-bit image, packed", game::rom_archive::images, 4, {GameDataPlanter::image(50, 40, 2, 5), true}, 50, 40, 2},
        {"CI 8-bit image, raw", game::rom_archive::images, 5, {GameDataPlanter::image(40, 30, 3, 6), false}, 40, 30, 3},
        {"its palette, packed", game::rom_archive::images, 6, {GameDataPlanter::palette(7), true}, 0, 0, 0},
        {"font strip, packed", game::rom_archive::images, 9, {GameDataPlanter::font_strip(16, 12, widths), true}, 16, 72, 2},
        {"animation frame, packed", game::rom_archive::animations, 1, {GameDataPlanter::image(20, 10, 0, 8), true}, 20, 10, 0},
        {"animation frame, raw", game::rom_archive::animations, 4, {GameDataPlanter::image(3, 3, 2, 9), false}, 3, 3, 2},
    };
    std::map<uint32_t, PlantedEntry> images, animations;
    // Sorts the entries by archive and keys them by index, so two rows with the same archive and
    // index would overwrite each other.
    for (const Planted& p : planted) (p.archive == game::rom_archive::images ? images : animations)[p.index] = p.entry;
    plant.image_archive(images);
    plant.animation_archive(animations);
    boot();

    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        for (const Planted& p : planted) {
            SCOPED_TRACE(p.what);
            const uint32_t size = portrt::call(rdram, ctx, game::archive_entry_size, p.archive, p.index).v0;
            // For packed entries too, the reported size must be that of the unpacked data, because
            // the heap block is allocated from it. A mismatch leaves the lambda before anything is
            // loaded.
            ASSERT_EQ(size, p.entry.data.size());
            const uint32_t block = portrt::call(rdram, ctx, game::heap_alloc, size).v0;
            portrt::call(rdram, ctx, game::archive_load_entry, p.archive, block, p.index);
            EXPECT_EQ(guest_bytes(rdram, block, size), p.entry.data);
            if (p.width != 0) {
                EXPECT_EQ(read_u16(rdram, block + 0), p.width);
                EXPECT_EQ(read_u16(rdram, block + 2), p.height);
                EXPECT_EQ(read_u16(rdram, block + 4), p.format);
                // Eight header bytes precede the pixels. The font strip, at one byte per pixel,
                // comes to 8 + 16 * 72 = 1160.
                EXPECT_EQ(size, 8 + GameDataPlanter::row_bytes(p.width, p.format) * p.height);
            }
        }
        // The entries between the chosen ones are empty.
        EXPECT_EQ(portrt::call(rdram, ctx, game::archive_entry_size, game::rom_archive::images, 0u).v0, 0u);
        EXPECT_EQ(portrt::call(rdram, ctx, game::archive_entry_size, game::rom_archive::images, 7u).v0, 0u);
    });
}

TEST_F(Planter, FontStripTopRowsCarryTheGlyphWidths) {
    // The three widths cover a partly used cell, a full one and an empty one.
    const uint8_t widths[] = {4, 16, 0};
    const std::vector<uint8_t> font = GameDataPlanter::font_strip(16, 5, widths);
    ASSERT_EQ(font.size(), 8u + 16 * 15);
    for (uint32_t g = 0; g < 3; ++g) {
        // Glyphs are stacked 16 * 5 = 80 bytes apart after the header, so glyph 1 starts at byte
        // 88.
        const uint8_t* top = font.data() + 8 + g * 16 * 5;
        // In a glyph's top row, values of 0xF0 and up mark the columns past its width: columns 4
        // to 15 for the first glyph, none for the second, all 16 for the third.
        for (uint32_t c = 0; c < 16; ++c) EXPECT_EQ(top[c] >= 0xF0, c >= widths[g]) << g << " " << c;
        // The lower rows must stay under 0xF0, so that only the top row carries width marks.
        for (uint32_t k = 16; k < 16 * 5; ++k) EXPECT_LT(top[k], 0xF0) << g << " " << k;
    }
    EXPECT_THROW(GameDataPlanter::font_strip(8, 5, widths), std::invalid_argument);  // 16 > cell width
}

TEST_F(Planter, TexStateCacheSetGoesThroughTheBootCopy) {
    // All six values differ, so a value landing in a neighbour's place would show up. The fields
    // sit four bytes apart although they are read as a word, a halfword and four bytes.
    plant.tex_state_cache({4096, 2, 10, 20, 30, 40});
    boot();
    const uint8_t* rdram = h.rdram();
    EXPECT_EQ(portrt::read_s32(rdram, 0x800D0160), 4096);
    EXPECT_EQ(read_u16(rdram, 0x800D0164), 2u);
    EXPECT_EQ(read_u8(rdram, 0x800D0168), 10u);
    EXPECT_EQ(read_u8(rdram, 0x800D016C), 20u);
    EXPECT_EQ(read_u8(rdram, 0x800D0170), 30u);
    EXPECT_EQ(read_u8(rdram, 0x800D0174), 40u);
}

TEST_F(Planter, PieceDataLiesAtTheShapeAndTableOffsets) {
    plant.piece_data();
    const std::vector<uint8_t>& image = rom.image();
    auto byte = [&](uint32_t vram) { return image.at(test_support::RomFixture::rom_offset(vram)); };
    // Puts the word together from big-endian ROM bytes, so the expected values can be written as
    // plain hex.
    auto word = [&](uint32_t vram) {
        return (uint32_t{byte(vram)} << 24) | (uint32_t{byte(vram + 1)} << 16) | (uint32_t{byte(vram + 2)} << 8) |
               byte(vram + 3);
    };
    // The I: blocks (0,1) (1,1) (2,1) (3,1) from +1, pivot x/y 0x200/0x180 at +10/+12, a pivot
    // per rotation from +14, its colour set at +0x18, spawn (4, 1) and rotation 0 at +0x1C.
    const uint32_t shape0 = word(0x800D0110);
    // Bytes 0x18 to 0x1B spell 0x800CFF90, the same colour-set address that the loop over all
    // seven shapes expects for shape 0.
    const uint8_t want[0x20] = {0, 0, 1, 1, 1, 2, 1, 3, 1, 0, 0x02, 0x00, 0x01, 0x80, 1, 1,
                                2, 1, 2, 2, 1, 2, 0, 0, 0x80, 0x0C, 0xFF, 0x90, 4, 1, 0, 0};
    for (uint32_t i = 0; i < 0x20; ++i) EXPECT_EQ(byte(shape0 + i), want[i]) << i;
    // The L spawns turned twice.
    EXPECT_EQ(byte(word(0x800D0110 + 4 * 6) + 0x1E), 2);
    // The colour sets are 12 bytes apart, so the last shape points at 0x800CFF90 + 72 =
    // 0x800CFFD8.
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(word(word(0x800D0110 + 4 * k) + 0x18), 0x800CFF90 + 12 * k) << k;
    // 0xFFFFFFFF is -1 as read back through the unsigned word().
    const uint32_t rotations[8] = {0, 1, 1, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(word(0x800D0260 + 4 * i), rotations[i]) << i;
    EXPECT_EQ(word(0x800D0520), 0x0000FF00u);
    // Unscaled kind colours; the named sets already in 1/16 steps.
    EXPECT_EQ(word(0x800CFF90), (16u << 16) | 24u);
    // Two halfwords packed in one word, 3000 in the upper half and 3016 in the lower.
    EXPECT_EQ(word(0x800D0014), (3000u << 16) | 3016u);
}

TEST_F(Planter, ALoadedImageDrawsFromItsHeapBlock) {
    plant.image_archive({{2, {GameDataPlanter::image(32, 16, 0), true}}});
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        const uint32_t size = portrt::call(rdram, ctx, game::archive_entry_size, game::rom_archive::images, 2u).v0;
        const uint32_t image = portrt::call(rdram, ctx, game::heap_alloc, size).v0;
        portrt::call(rdram, ctx, game::archive_load_entry, game::rom_archive::images, image, 2u);
        const test_support::DisplayListCapture capture(rdram, dest, dest + 0x100);
        portrt::call(rdram, ctx, game::sprite_mode_begin, dest);
        // Restarting after the mode setup leaves only the commands of image_draw in the capture,
        // so the indices below count from its first one.
        capture.restart();
        portrt::call(rdram, ctx, game::image_draw, dest, image, 0u, 10, 20, 255, 255, 255, 255);
        const test_support::DlCommands d = capture.commands();
        // Stops here on a wrong count, because the checks below index into the list.
        ASSERT_EQ(d.size(), 14u);
        // The texture address skips the eight header bytes, and the low 0x1F is the width less
        // one, 32 - 1.
        EXPECT_EQ(d[2], test_support::DlCommand(0xFD10001F, image + 8));
        // Corners are in quarter pixels. The upper left is 10 * 4 = 0x028 and 20 * 4 = 0x050; the
        // lower right is (10 + 32) * 4 - 1 = 0x0A7 and (20 + 16) * 4 - 1 = 0x08F.
        EXPECT_EQ(d[10], test_support::DlCommand(0xE40A708F, 0x00028050));
    });
}

}  // namespace
