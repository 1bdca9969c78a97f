// Sprites: records laid out at their offsets, drawing through the frame's
// display list (unscaled to the image drawer, scaled to the scaled drawer with
// the record's scales), and loading and freeing on a game thread.

#include <functional>
#include <vector>

#include "game/heap.hpp"
#include "game/pi_dma.hpp"
#include "game/sprite.hpp"
#include "game_threads.hpp"
#include "image_draw_fixture.hpp"
#include "portrt/rom.hpp"

namespace {

using namespace draw_test;
using test_support::GameDataPlanter;
using test_support::same_display_list;

// Scratch address of the sprite record under test.
constexpr uint32_t sprite_at = 0x80520000;

// Plants one direct-colour and one paletted image of 8 by 6 and opens the 2D bracket. The
// bracket's own commands are taken and dropped, so the first take() of a case returns just what
// that case drew.
class Sprites : public Drawing {
protected:
    Sprites() {
        // The display list goes to FrameState's pointer word; the capture
        // points it at the scratch buffer.
        put_image(image_at, 8, 6, game::image_format::rgba16);
        put_image(image_at + 0x1000, 8, 6, game::image_format::ci8);
        begin();
        take();
    }
    // Sprite words at their offsets: image, x, y, then the four colour bytes.
    void put_sprite(uint32_t image, int16_t x, int16_t y, std::array<uint8_t, 4> c) {
        portrt::write_u32(h.rdram(), sprite_at + 0, image);
        portrt::write_u16(h.rdram(), sprite_at + 4, static_cast<uint16_t>(x));
        portrt::write_u16(h.rdram(), sprite_at + 6, static_cast<uint16_t>(y));
        for (uint32_t i = 0; i < 4; ++i) portrt::write_u8(h.rdram(), sprite_at + 8 + i, c[i]);
    }
    // The paletted record has the palette at 4, which moves position to 8 and 10, adds the scales
    // at 12 and 14 and puts the colours at 16, 20 bytes in all. Casting to uint16_t keeps the bits
    // of negative values: -7 is stored as 0xFFF9.
    void put_paletted(uint32_t image, uint32_t palette, int16_t x, int16_t y, int16_t sx, int16_t sy,
                      std::array<uint8_t, 4> c) {
        portrt::write_u32(h.rdram(), sprite_at + 0, image);
        portrt::write_u32(h.rdram(), sprite_at + 4, palette);
        portrt::write_u16(h.rdram(), sprite_at + 8, static_cast<uint16_t>(x));
        portrt::write_u16(h.rdram(), sprite_at + 10, static_cast<uint16_t>(y));
        portrt::write_u16(h.rdram(), sprite_at + 12, static_cast<uint16_t>(sx));
        portrt::write_u16(h.rdram(), sprite_at + 14, static_cast<uint16_t>(sy));
        for (uint32_t i = 0; i < 4; ++i) portrt::write_u8(h.rdram(), sprite_at + 16 + i, c[i]);
    }
    // The list a drawer gives from the same fresh bracket, after the sprite's pipe sync.
    DlCommands after_sync(const std::function<void()>& drawer) {
        begin();
        take();
        drawer();
        DlCommands d = join({{pipe_sync}, take()});
        // The bracket is opened once more because begin forgets the cached texture format.
        // Otherwise the sprite call that follows would start from the state left by the drawer and
        // could give a different list.
        begin();
        take();
        return d;
    }
};

TEST_F(Sprites, InitSetsTheRecordWordByWord) {
    for (uint32_t k = 0; k < 12; ++k) portrt::write_u8(h.rdram(), sprite_at + k, 0x5A);
    // A guard byte just past the 12-byte record; it has to survive the init.
    portrt::write_u8(h.rdram(), sprite_at + 12, 0x33);
    h.call(game::sprite_init, sprite_at);
    EXPECT_EQ(portrt::read_u32(h.rdram(), sprite_at + 0), 0u);
    EXPECT_EQ(portrt::read_u32(h.rdram(), sprite_at + 4), 0u);  // x and y
    // All four colour bytes at 255, so a fresh sprite is opaque white.
    EXPECT_EQ(portrt::read_u32(h.rdram(), sprite_at + 8), 0xFFFFFFFFu);
    EXPECT_EQ(portrt::read_u8(h.rdram(), sprite_at + 12), 0x33u);
}

TEST_F(Sprites, DrawIsAPipeSyncThenTheImageInTheSpritesColour) {
    put_sprite(image_at, -5, 300, {10, 20, 30, 0});
    h.call(game::sprite_draw, sprite_at);
    EXPECT_TRUE(same_display_list({pipe_sync}, take()));  // alpha 0: the pipe sync alone

    put_sprite(image_at, -5, 300, {10, 20, 30, 200});
    // The expected list is built before the sprite call, since after_sync empties the capture and
    // resets the bracket.
    const DlCommands expected = after_sync([&] { draw(image_at, -5, 300, {10, 20, 30, 200}, 0); });
    h.call(game::sprite_draw, sprite_at);
    EXPECT_TRUE(same_display_list(expected, take()));

    put_sprite(0, 0, 0, {255, 255, 255, 255});  // no image
    h.call(game::sprite_draw, sprite_at);
    EXPECT_TRUE(same_display_list({pipe_sync}, take()));
}

TEST_F(Sprites, PalettedDrawPicksTheDrawerByItsScales) {
    const uint32_t ci = image_at + 0x1000;
    struct Case {
        int16_t sx, sy;
        bool scaled;
    };
    // 1024 is a scale of one. The plain drawer is used when both scales are 1024; a single axis
    // that differs, in either direction or with a negative sign, selects the scaled one.
    for (const Case c : {Case{1024, 1024, false}, Case{1024, 512, true}, Case{512, 1024, true}, Case{-2048, 700, true}}) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        put_paletted(ci, palette_at, 12, -7, c.sx, c.sy, {1, 2, 3, 4});
        const DlCommands expected = after_sync([&] {
            if (c.scaled)
                scaled(ci, 12, -7, c.sx, c.sy, {1, 2, 3, 4}, palette_at);
            else
                draw(ci, 12, -7, {1, 2, 3, 4}, palette_at);
        });
        h.call(game::paletted_sprite_draw, sprite_at);
        const DlCommands drawn = take();
        EXPECT_TRUE(same_display_list(expected, drawn));
        // The scales reach the rectangle's steps word.
        const uint32_t steps = static_cast<uint32_t>(static_cast<uint16_t>(c.sx)) << 16 | static_cast<uint16_t>(c.sy);
        bool found = false;
        for (const DlCommand& d : drawn) found |= d.w0 == 0xF1000000 && d.w1 == steps;
        EXPECT_TRUE(found);
    }
    // Alpha 0 leaves the pipe sync alone on the scaled path too.
    put_paletted(ci, palette_at, 0, 0, 1024, 512, {1, 2, 3, 0});
    h.call(game::paletted_sprite_draw, sprite_at);
    EXPECT_TRUE(same_display_list({pipe_sync}, take()));
}

// Loading reads the cartridge and waits for frames, so this fixture puts doubles in place of both
// and keeps them as members for the length of a case. The planter is built from rom, so rom has to
// be declared before it.
class SpriteLoad : public ::testing::Test {
protected:
    SpriteLoad() : rom(0x600000) {}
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

// Copies guest bytes into a host vector so they can be compared with the planted data.
std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t at, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, at, out.data(), n);
    return out;
}

TEST_F(SpriteLoad, LoadsOntoTheHeapAndFreesBothBuffers) {
    // Entries 3 and 4 are the image and its palette; entry 2 is replaced by a plain image for the
    // unpaletted load.
    auto entries = GameDataPlanter::paletted_pair(3, 4, 24, 10, 9);
    const std::vector<uint8_t> plain = GameDataPlanter::image(16, 4, game::image_format::ia8, 5);
    entries[2] = {plain, true};
    // The archive is planted first, since the boot copy and the contents handed to the runtime are
    // both taken from rom afterwards.
    plant.image_archive(entries);
    rom.load_boot_copy(h.rdram());
    portrt::set_rom_contents(rom.image());
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);

    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        // Baseline for the leak checks, taken after the DMA start so that they measure the loads
        // and frees alone.
        const uint32_t free_at_start = portrt::call(rdram, ctx, game::heap_free_total).v0;

        // Both copies of sprite_load: x, y and colour stay.
        for (uint32_t vram : {0x800570B0u, 0x8007FBB0u}) {
            SCOPED_TRACE(vram);
            // Marks position and colour with values other than the defaults, so that a load which
            // reset them would be noticed.
            portrt::write_u32(rdram, sprite_at + 4, 0x00110022);
            portrt::write_u32(rdram, sprite_at + 8, 0x01020304);
            // The count runs on across both rounds, so it is compared with its value just before
            // the load, which has to wait for at least one frame.
            const int frames = game_test::wait_frame_calls();
            portrt::call_at(rdram, ctx, vram, sprite_at, 2u);
            EXPECT_GT(game_test::wait_frame_calls(), frames);
            const uint32_t image = portrt::read_u32(rdram, sprite_at);
            EXPECT_EQ(guest_bytes(rdram, image, plain.size()), plain);
            EXPECT_EQ(portrt::read_u32(rdram, sprite_at + 4), 0x00110022u);
            EXPECT_EQ(portrt::read_u32(rdram, sprite_at + 8), 0x01020304u);
            // The image goes back to the heap but its address stays in the record, so a non-zero
            // pointer does not mean that an image is loaded.
            portrt::call(rdram, ctx, game::sprite_free, sprite_at);
            EXPECT_EQ(portrt::read_u32(rdram, sprite_at), image);  // the pointer stays
            EXPECT_EQ(portrt::call(rdram, ctx, game::heap_free_total).v0, free_at_start);
        }

        // The paletted load resets position, scales and colour.
        constexpr uint32_t ps = sprite_at + 0x100;
        // Fills the whole 20-byte record with a value that matches none of the defaults, so each
        // word checked below must have been written by the load.
        for (uint32_t k = 0; k < 20; k += 4) portrt::write_u32(rdram, ps + k, 0x12345678);
        portrt::call(rdram, ctx, game::paletted_sprite_load, ps, 3u, 4u);
        const uint32_t image = portrt::read_u32(rdram, ps), palette = portrt::read_u32(rdram, ps + 4);
        EXPECT_EQ(guest_bytes(rdram, image, entries[3].data.size()), entries[3].data);
        EXPECT_EQ(guest_bytes(rdram, palette, entries[4].data.size()), entries[4].data);
        EXPECT_EQ(portrt::read_u32(rdram, ps + 8), 0u);            // x, y
        EXPECT_EQ(portrt::read_u32(rdram, ps + 12), 0x04000400u);  // scales 1024, 1024
        EXPECT_EQ(portrt::read_u32(rdram, ps + 16), 0xFFFFFFFFu);
        portrt::call(rdram, ctx, game::paletted_sprite_free, ps);
        EXPECT_EQ(portrt::read_u32(rdram, ps), image);
        EXPECT_EQ(portrt::read_u32(rdram, ps + 4), palette);
        // Image and palette are separate buffers; if either were not freed, the total would fall
        // short of the baseline.
        EXPECT_EQ(portrt::call(rdram, ctx, game::heap_free_total).v0, free_at_start);
    });
}

}  // namespace
