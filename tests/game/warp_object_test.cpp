// Image blend, image release and warp objects: the blend's pixels and its
// buffer, image_free at both of its addresses, and every warp field checked as
// raw words at its offset, including the board effect made from image entry 6.

#include <gtest/gtest.h>

#include <vector>

#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/warp_object.hpp"
#include "game_threads.hpp"
#include "portrt/rom.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using test_support::GameDataPlanter;

constexpr uint32_t object = 0x8011EA80;  // the game session's warp object
constexpr uint32_t scratch = 0x80500000;

// Fixture for the blend and the warp object tests. GoogleTest builds a new one for each test, so
// the sections are booted and the heap is set up again each time. The heap has to exist before a
// test body runs, because the blend's pixels and the record in the release test come from it.
class Guest : public ::testing::Test {
protected:
    Guest() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }
    uint8_t* rdram() { return h.rdram(); }
    test_support::GuestHarness h;
};

using ImageBlend = Guest;

struct Rgb {
    uint8_t r, g, b;
};
// A colour list at `at`: pixels at at + 0x10, count in +6.
void colour_list(uint8_t* rdram, uint32_t at, const std::vector<Rgb>& colours) {
    write_u32(rdram, at + 0, at + 0x10);
    write_u16(rdram, at + 4, 0xEEEE);  // not read
    write_u16(rdram, at + 6, static_cast<uint16_t>(colours.size()));
    // Colours are packed three bytes apart with no padding: colour 2 starts at at + 0x10 + 6 = at
    // + 0x16.
    for (uint32_t i = 0; i < colours.size(); ++i) {
        write_u8(rdram, at + 0x10 + 3 * i + 0, colours[i].r);
        write_u8(rdram, at + 0x10 + 3 * i + 1, colours[i].g);
        write_u8(rdram, at + 0x10 + 3 * i + 2, colours[i].b);
    }
}

// Packs 8-bit channels into 5 bits each by dropping the low three bits, with the alpha bit set. A
// blue of 131 becomes 16, so expectations built with this cannot tell 131 from 128.
uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1);
}

// Each output pixel is column + (255 - column) * row / 255 per channel, with the division
// truncated. Black therefore leaves the other colour as it is, and white gives white.
TEST_F(ImageBlend, ScreenBlendsColumnsWithRows) {
    const uint32_t dest = scratch, columns = scratch + 0x100, rows = scratch + 0x200;
    colour_list(rdram(), columns, {{10, 200, 255}, {0, 0, 0}, {255, 0, 128}});
    colour_list(rdram(), rows, {{100, 50, 0}, {255, 255, 255}, {0, 0, 0}, {7, 7, 7}});
    // Bytes per pixel is an input the caller puts in the destination record; the blend fills in
    // the pixel pointer, width and height.
    write_u8(rdram(), dest + 9, 2);
    EXPECT_EQ(h.call(game::image_screen_blend_rgba16, dest, columns, rows).v0, 0u);
    EXPECT_EQ(read_u16(rdram(), dest + 4), 3u);
    EXPECT_EQ(read_u16(rdram(), dest + 6), 4u);
    const uint32_t pixels = read_u32(rdram(), dest);
    // Rows follow one another without padding, three 2-byte pixels to a row, so (1, 0) is 6 bytes
    // into the buffer.
    const auto at = [&](uint32_t r, uint32_t c) { return read_u16(rdram(), pixels + 2 * (r * 3 + c)); };
    // Red is 10 + 245 * 100 / 255 = 106 and green 200 + 55 * 50 / 255 = 210. In 5 bits the three
    // channels are 13, 26 and 31, which pack to 0x6EBF.
    EXPECT_EQ(at(0, 0), 0x6EBFu);  // (106, 210, 255)
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(at(1, c), 0xFFFFu) << c;  // white row
    EXPECT_EQ(at(2, 0), rgba5551(10, 200, 255));                        // black row: the column colours
    EXPECT_EQ(at(2, 1), rgba5551(0, 0, 0));
    EXPECT_EQ(at(2, 2), rgba5551(255, 0, 128));
    EXPECT_EQ(at(3, 2), rgba5551(255, 7, 128 + 127 * 7 / 255));
    EXPECT_EQ(at(0, 1), rgba5551(100, 50, 0));
}

// Mended: 2 bytes are written per pixel whatever +9 says; the buffer holds them.
TEST_F(ImageBlend, BufferHoldsTwoBytesAPixelWhateverItsBytesPerPixel) {
    const uint32_t columns = scratch + 0x100, rows = scratch + 0x400;
    colour_list(rdram(), columns, std::vector<Rgb>(40, {1, 2, 3}));
    colour_list(rdram(), rows, std::vector<Rgb>(30, {4, 5, 6}));
    for (uint8_t bpp : {0, 1, 2, 4}) {
        SCOPED_TRACE(int{bpp});
        const uint32_t dest = scratch + 0x40 * bpp;
        write_u8(rdram(), dest + 9, bpp);
        h.call(game::image_screen_blend_rgba16, dest, columns, rows);
        const uint32_t pixels = read_u32(rdram(), dest);
        // The heap keeps a block's header directly in front of its data, so stepping back one
        // record from the pixels reaches it.
        const game::HeapBlockHeader block{rdram(), pixels - game::HeapBlockHeader::record_size};
        EXPECT_EQ(block.owner(), pixels);
        // With 0, 1 or 2 bytes per pixel the block needs at least 40 * 30 * 2 = 2400 bytes; with 4
        // it needs 4800. A larger block also passes.
        EXPECT_GE(block.size(), 40u * 30 * std::max<uint32_t>(bpp, 2));
        EXPECT_EQ(read_u8(rdram(), dest + 9), bpp);
    }
}

TEST_F(ImageBlend, ImageFreeAtEitherAddressReleasesAndClearsTheFirstWord) {
    // Both passes are compared with this one total, so memory lost at the first address would show
    // up in the second pass too.
    const uint32_t before = h.call(game::heap_free_total).v0;
    for (uint32_t vram : {0x800756A8u, 0x800773D0u}) {
        SCOPED_TRACE(vram);
        const uint32_t record = scratch + 0x800;
        write_u32(rdram(), record, h.call(game::heap_alloc, 1000u).v0);
        // A marker in the second word shows that the release clears the pointer and leaves the
        // rest of the record alone.
        write_u32(rdram(), record + 4, 0x12345678);
        // Called by guest address and not by function, so that both entry points are exercised.
        h.call_at(vram, record);
        EXPECT_EQ(read_u32(rdram(), record), 0u);
        EXPECT_EQ(read_u32(rdram(), record + 4), 0x12345678u);
        EXPECT_EQ(h.call(game::heap_free_total).v0, before);
    }
}

using WarpObject = Guest;

// A step is (0x10000 / count) << 16 kept to 32 bits. Eight gives 0x2000 << 16 = 0x20000000, one
// gives 0x10000 << 16, which wraps to 0, and a count above 0x10000 divides to 0.
TEST_F(WarpObject, GridSetWritesTheGridWords) {
    struct Case {
        uint32_t columns, rows, third;
        uint32_t column_step, row_step;
    };
    const Case cases[] = {
        {8, 8, 1, 0x20000000, 0x20000000},
        {200, 150, 7, (0x10000u / 200) << 16, (0x10000u / 150) << 16},
        {1, 3, 0, 0, 0x55550000},                   // one column: the step wraps to 0
        {0, 0, 2, 0, 0},                            // mended: no division by zero
        {0x10001, 2, 0, 0, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        // The routine takes the address of the grid part, object + 0x14, so the words checked
        // below lie at +0x0C to +0x20 from its argument.
        h.call(game::warp_grid_set, object + 0x14, c.columns, c.rows, c.third);
        EXPECT_EQ(read_u32(rdram(), object + 0x20), c.columns);
        EXPECT_EQ(read_u32(rdram(), object + 0x24), c.rows);
        EXPECT_EQ(read_u32(rdram(), object + 0x28), c.third);
        EXPECT_EQ(read_u32(rdram(), object + 0x2C), c.columns * c.rows);
        EXPECT_EQ(read_u32(rdram(), object + 0x30), c.column_step);
        EXPECT_EQ(read_u32(rdram(), object + 0x34), c.row_step);
    }
}

// Mode 0 takes any size tried here, modes 1 and 2 take 128 x 128 and refuse 128 x 64, and the
// other values refuse both.
TEST_F(WarpObject, ModeSetsTheRoutineAndSourceSizesAreJudgedByMode) {
    struct Mode {
        uint32_t argument;
        uint8_t mode;
        uint32_t routine;  // after a mode-2 set-up
        uint32_t accepts_128x128, accepts_128x64, accepts_0x0;
    };
    const Mode modes[] = {
        {0, 0, 0, 1, 1, 1},
        {1, 1, 0x800A30F0, 1, 0, 0},
        {2, 2, 0x800A2FB0, 1, 0, 0},
        {3, 3, 0x800A2FB0, 0, 0, 0},      // keeps the routine
        {0x1FF, 0xFF, 0x800A2FB0, 0, 0, 0},
        {0x101, 1, 0x800A30F0, 1, 0, 0},  // the low byte alone
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.argument);
        // Starting from mode 2 puts a known routine in +0x58, so a mode that leaves the word alone
        // can be told from mode 0, which clears it.
        h.call(game::warp_set_mode, object, 2u);
        h.call(game::warp_set_mode, object, m.argument);
        EXPECT_EQ(read_u8(rdram(), object + 0x5C), m.mode);
        EXPECT_EQ(read_u32(rdram(), object + 0x58), m.routine);
        EXPECT_EQ(h.call(game::warp_set_source, object, 0x80400000u, 128u, 128u).v0, m.accepts_128x128);
        EXPECT_EQ(h.call(game::warp_set_source, object, 0x80400010u, 128u, 64u).v0, m.accepts_128x64);
        // The size is stored whatever the answer.
        EXPECT_EQ(read_u32(rdram(), object + 0x00), 0x80400010u);
        // Width is the upper halfword and height the lower: 128 x 64 reads as 0x00800040.
        EXPECT_EQ(read_u32(rdram(), object + 0x04), 128u << 16 | 64u);
        // Sizes are cut to 16 bits before they are judged: 0x10080 becomes 0x80 = 128, so the
        // answer matches the one for 128 x 128.
        EXPECT_EQ(h.call(game::warp_set_source, object, 0u, 0x10080u, 0x10080u).v0, m.accepts_128x128);
        EXPECT_EQ(read_u32(rdram(), object + 0x04), 128u << 16 | 128u);
    }
}

TEST_F(WarpObject, ResetAndClearReturnToModeZero) {
    for (portrt::GuestFunction* f : {game::warp_reset, game::warp_clear}) {
        // Mode 1 with an accepted source leaves the mode, routine, address and size all non-zero,
        // so the zeros below must come from the call under test.
        h.call(game::warp_set_mode, object, 1u);
        h.call(game::warp_set_source, object, 0x80400000u, 128u, 128u);
        write_u32(rdram(), object + 0x14, 0xAAAA5555);
        h.call(f, object);
        EXPECT_EQ(read_u8(rdram(), object + 0x5C), 0u);
        EXPECT_EQ(read_u32(rdram(), object + 0x58), 0u);
        EXPECT_EQ(read_u32(rdram(), object + 0x00), 0u);
        EXPECT_EQ(read_u32(rdram(), object + 0x04), 0u);
        EXPECT_EQ(read_u32(rdram(), object + 0x14), 0xAAAA5555u);  // the cells are the user's
    }
}

// Unlike Guest, this fixture leaves the heap to the test, which sets it up once the ROM is
// planted. The members are built in declaration order, and plant needs rom to exist already.
class WarpEffect : public ::testing::Test {
protected:
    WarpEffect() : rom(0x600000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    GameDataPlanter plant{rom};
};

TEST_F(WarpEffect, CreateLoadsEntrySixAsAnEightByEightModeTwoSource) {
    // The archive is planted before the ROM is used by either of the next two calls, so both work
    // from a ROM that already holds it.
    plant.image_archive(GameDataPlanter::font_entries(8, 8, {}));
    rom.load_boot_copy(h.rdram());
    portrt::set_rom_contents(rom.image());
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        // Taken after the DMA start and before the create, so the balance at the end covers just
        // the effect's own create and free.
        const uint32_t free_before = portrt::call(rdram, ctx, game::heap_free_total).v0;
        // Fills the object's 0x68 bytes, up to and including the word at +0x64, so that a word the
        // create leaves alone still reads 0xDDDDDDDD.
        for (uint32_t k = 0; k < 0x68; k += 4) write_u32(rdram, object + k, 0xDDDDDDDD);
        const int frames = game_test::wait_frame_calls();
        portrt::call(rdram, ctx, game::warp_effect_create, object);
        // Loading has to wait for at least one frame; the exact number is left open.
        EXPECT_GT(game_test::wait_frame_calls(), frames);

        // The object holds the loaded image's address twice: here at +0x64 and, as the warp's
        // source, at +0x00. The table below requires the two to agree.
        const uint32_t source = read_u32(rdram, object + 0x64);
        const std::vector<uint8_t> expected = GameDataPlanter::warp_source();
        std::vector<uint8_t> loaded(expected.size());
        portrt::copy_from_guest(rdram, source, loaded.data(), loaded.size());
        EXPECT_EQ(loaded, expected);
        const uint32_t words[][2] = {
            {0x00, source},     {0x04, 128u << 16 | 128u},
            {0x14, 0xDDDDDDDD}, {0x18, 0xDDDDDDDD}, {0x1C, 0xDDDDDDDD},  // cells: the user's
            {0x20, 8},          {0x24, 8},          {0x28, 1},          {0x2C, 64},
            {0x30, 0x20000000}, {0x34, 0x20000000}, {0x38, 0xDDDDDDDD},
            {0x58, 0x800A2FB0},
        };
        for (const auto& w : words) EXPECT_EQ(read_u32(rdram, object + w[0]), w[1]) << std::hex << w[0];
        // The mode is a single byte, so it is read as one; the bytes after it still belong to the
        // pre-filled word.
        EXPECT_EQ(read_u8(rdram, object + 0x5C), 2u);

        portrt::call(rdram, ctx, game::warp_effect_free, object);
        EXPECT_EQ(read_u8(rdram, object + 0x5C), 0u);
        EXPECT_EQ(read_u32(rdram, object + 0x58), 0u);
        EXPECT_EQ(read_u32(rdram, object + 0x00), 0u);
        // After the free this address points at released memory, so a non-zero +0x64 does not mean
        // that an image is loaded.
        EXPECT_EQ(read_u32(rdram, object + 0x64), source);  // keeps its old value
        EXPECT_EQ(portrt::call(rdram, ctx, game::heap_free_total).v0, free_before);
    });
}

}  // namespace
