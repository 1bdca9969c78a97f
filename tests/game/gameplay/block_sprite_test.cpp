// Block sprites and their drawing: the transform's derived words, the two
// placements, the batch's commands word for word, alpha and blend choices,
// tile descriptors, the sprite's frame update (morph, fades, blend), the
// copy, and the traps of the divisions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "block_draw_fixture.hpp"
#include "game/math_fixed.hpp"
#include "portrt/functions.hpp"

namespace {

using namespace game;
using namespace block_draw_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

using Transform = BlockDrawing;

// The body makes no call of its own, so each value read here was left by the fixture's set-up. The
// other transform and batch tests start from this state and change just what they name.
TEST_F(Transform, InitSetsDefaultsVerticesAndRectanglePlacement) {
    const uint8_t* m = rdram();
    EXPECT_EQ(read_u32(m, 0x8011FC40), warp);
    EXPECT_EQ(read_u16(m, transform + 0x02), 256u);
    // 65536 loses its top bit, so the stored inverse is 0 until an update with a larger scale
    // writes one that fits.
    EXPECT_EQ(read_u16(m, transform + 0x04), 65536u & 0xFFFF);  // 2^24 / 256 + 0.5 does not fit 16 bits
    EXPECT_EQ(read_u16(m, transform + 0x06), 256u);
    EXPECT_EQ(read_u16(m, transform + 0x08), 128u);
    EXPECT_EQ(read_s16(m, transform + 0x0E), 0x500);
    EXPECT_EQ(read_s16(m, transform + 0x10), 0xA00);
    EXPECT_EQ(read_s16(m, transform + 0x1A), 0);
    EXPECT_EQ(read_u8(m, transform + 0x00), 0u);
    EXPECT_EQ(read_u8(m, transform + 0x1E), 0u);
    EXPECT_EQ(read_u32(m, 0x8011FC4C), 0x8006F39Cu);
    EXPECT_EQ(read_u8(m, 0x8011FC52), 255u);
    // Four vertices, zero but for their texture corners.
    const uint32_t st[4] = {0x00000000, 0x03800000, 0x00000380, 0x03800380};
    // Each vertex takes 16 bytes, with s in the high half and t in the low half of the word at +8.
    // Bit 0 of the index picks the right-hand s and bit 1 the lower t, the same corner order as
    // the quads further down, so vertex 2 holds 0x00000380.
    for (uint32_t v = 0; v < 4; ++v) {
        const uint32_t at = transform + 0x20 + 16 * v;
        EXPECT_EQ(read_u32(m, at), 0u) << v;
        EXPECT_EQ(read_u32(m, at + 4), 0u) << v;
        EXPECT_EQ(read_u32(m, at + 8), st[v]) << v;
        EXPECT_EQ(read_u32(m, at + 12), 0u) << v;
    }
}

TEST_F(Transform, UpdateDerivesOnlyWhatItsDirtyBitsName) {
    struct Case {
        const char* what;
        uint16_t scale, size;
        int16_t x, y;
        uint16_t inverse, half;
        int16_t step, pivot_x, pivot_y;
    };
    // The inverse is 2^24 / scale + 0.5, so 2816 gives 5958. The step is 0x200000 / ((size *
    // scale) >> 8), so size 192 at scale 2560 gives 2097152 / 1920 = 1092. The screen pivots equal
    // offset + ((pivot + 128) * scale >> 14): for one player 332 + (1408 * 2816 >> 14) = 574. In
    // the last case the half size is 96, yet x still comes out as 1408 * 2560 >> 14 = 220.
    const Case cases[] = {
        {"one player", 0xB00, 256, 332, 144, 5958, 128, 744, 574, 606},
        {"two players", 0xA00, 256, 228, 172, 6554, 128, 819, 448, 592},
        {"four players", 0x800, 256, 1144, 272, 8192, 128, 1024, 1320, 608},
        {"a scaled block", 0xA00, 192, 0, 0, 6554, 96, 1092, 220, 420},
    };
    // The size has to be stored before place, because place ends with the derived words refreshed
    // and the dirty byte back at 0.
    for (const Case& c : cases) {
        h.call(block_transform_set_size, uint32_t{c.size});
        place(c.scale, c.x, c.y);
        const uint8_t* m = rdram();
        EXPECT_EQ(read_u16(m, transform + 0x04), c.inverse) << c.what;
        EXPECT_EQ(read_u16(m, transform + 0x08), c.half) << c.what;
        EXPECT_EQ(read_s16(m, transform + 0x0A), c.step) << c.what;
        EXPECT_EQ(read_s16(m, transform + 0x0C), c.step) << c.what;
        EXPECT_EQ(read_s16(m, transform + 0x12), c.pivot_x) << c.what;
        EXPECT_EQ(read_s16(m, transform + 0x14), c.pivot_y) << c.what;
        EXPECT_EQ(read_u8(m, transform + 0x00), 0u) << c.what;
    }
    // The setters only store: a later block size keeps the derived words of the last update.
    h.call(block_transform_set_size, 512u);
    h.call(block_transform_set_scale, 0x400u);
    h.call(block_transform_set_offset, 8, 12);
    h.call(block_transform_set_origin, 0x100, 0x200);
    const uint8_t* m = rdram();
    EXPECT_EQ(read_u16(m, transform + 0x06), 512u);
    EXPECT_EQ(read_u16(m, transform + 0x08), 96u);
    EXPECT_EQ(read_s16(m, transform + 0x0A), 1092);
    EXPECT_EQ(read_s16(m, transform + 0x0E), 0x500);  // pivot waits for the update
    EXPECT_EQ(read_s16(m, transform + 0x16), 0x100);
    // Four setters have run since the last update and the four low bits are set, so a setter adds
    // its own bit and keeps those of the others.
    EXPECT_EQ(read_u8(m, transform + 0x00), 0x0Fu);
    // Only a size change: the screen pivot and the inverse stay.
    write_u8(rdram(), transform + 0x00, 2);
    // With just the size bit set, the half size and the step are derived again. The step takes the
    // scale as stored now, 0x400, giving 0x200000 / 2048 = 1024, while the inverse still belongs
    // to the earlier 0xA00.
    h.call(block_transform_update);
    EXPECT_EQ(read_s16(m, transform + 0x12), 220);
    EXPECT_EQ(read_u16(m, transform + 0x04), 6554u);
    EXPECT_EQ(read_u16(m, transform + 0x08), 256u);
    EXPECT_EQ(read_s16(m, transform + 0x0A), static_cast<int16_t>(0x200000 / ((512 * 0x400) >> 8)));
}

TEST_F(Transform, GridAndScreenPointsConvertBothWays) {
    place(0xA00, 228, 172);  // screen pivot (448, 592), inverse 6554
    const uint32_t in = 0x80433000, out = 0x80433010;
    struct Case {
        int16_t gx, gy, sx, sy;
    };
    // ((g - pivot) * 2560 >> 14) + screen pivot, arithmetic.
    const Case cases[] = {{0x500, 0xA00, 448, 592}, {0, 0, 248, 192}, {768, 1280, 368, 392}, {-300, 7, 201, 193}};
    // The last case separates a shift from a division that truncates: (-300 - 1280) * 2560 / 16384
    // is -246.875, which the arithmetic shift rounds down to -247, giving 201 where truncation
    // would give 202.
    for (const Case& c : cases) {
        write_u16(rdram(), in, static_cast<uint16_t>(c.gx));
        write_u16(rdram(), in + 2, static_cast<uint16_t>(c.gy));
        h.call(block_grid_to_screen, out, in);
        EXPECT_EQ(read_s16(rdram(), out), c.sx) << c.gx;
        EXPECT_EQ(read_s16(rdram(), out + 2), c.sy) << c.gy;
    }
    // Screen to grid: (s16(s - screen pivot) * inverse >> 10) + pivot; the
    // point form also clears its third halfword.
    write_u16(rdram(), out + 4, 0xBEEF);
    // These are the screen coordinates that (768, 1280) produced above, but the way back is not
    // exact. The inverse was rounded up to 6554, so -80 * 6554 >> 10 is -513 and x returns as 767,
    // and y likewise as 1279.
    write_u16(rdram(), in, 368);
    write_u16(rdram(), in + 2, 392);
    h.call(block_screen_to_grid, out, in);
    EXPECT_EQ(read_s16(rdram(), out), static_cast<int16_t>(((-80 * 6554) >> 10) + 0x500));
    EXPECT_EQ(read_s16(rdram(), out + 2), static_cast<int16_t>(((-200 * 6554) >> 10) + 0xA00));
    EXPECT_EQ(read_u16(rdram(), out + 4), 0u);
    write_u16(rdram(), out + 4, 0xBEEF);
    // This form writes just the first two halfwords, so the marker put back before the call must
    // survive. The point form needs room for six bytes at its output.
    h.call(block_screen_xy_to_grid, out, 1200, 0);
    EXPECT_EQ(read_s16(rdram(), out), static_cast<int16_t>(((752 * 6554) >> 10) + 0x500));
    EXPECT_EQ(read_s16(rdram(), out + 2), static_cast<int16_t>(((-592 * 6554) >> 10) + 0xA00));
    EXPECT_EQ(read_u16(rdram(), out + 4), 0xBEEFu);
}

using Batch = BlockDrawing;

// Two opaque board blocks at scale 2560: the set-up list, the vertices, the
// one-texture state, then per block a texture load, two colours, a sync and a
// 40 x 40-unit rectangle; the second block reuses its texture and loads it
// with the other tile descriptor.
TEST_F(Batch, OpaqueBoardBlocksWordForWord) {
    place(0xA00, 332, 144);  // screen pivot (552, 564)
    // Colours carry four bits below the byte that is drawn: 0x100 becomes 0x10 and 0xA00 becomes
    // 0xA0. The first three form the 0xFA colour word, whose low byte is the effective alpha, and
    // the last three the 0xFB word, whose low byte is the blend level.
    make_sprite(sprite, {0x100, 0x200, 0x300, 0xA00, 0xB00, 0xC00});
    set_pose(pose, 3 * 256, 5 * 256);
    h.call(block_set_alpha, 255u);
    h.call(block_transform_set_size, 256u);
    h.call(block_batch_begin, transform);
    h.call(block_place_mode_set, 0u);
    h.call(block_sprite_draw, sprite, pose);
    set_pose(pose, 4 * 256, 5 * 256, 0, -64);
    h.call(block_sprite_draw, sprite, pose);
    h.call(block_batch_end, transform);

    const uint32_t texture_a = sprite + 0xB0;
    // A batch opens by calling a fixed display list and loading the transform's four vertices.
    // Then it emits the full one-texture opaque state, so the draws that follow can leave out
    // state words that have not changed.
    DlCommands expected = {{0xDE000000, 0x800D0568}, {0x01004008, transform + 0x20}, pipe_sync, one_cycle,
                           combiner_one, opaque};
    expected += load_one(texture_a, 0);
    // (452, 344) to (492, 384): 10 x 10 pixels; steps 819 (0.8 texel per pixel).
    expected += {{0xFA000000, 0x102030FF}, {0xFB000000, 0xA0B0C000}, pipe_sync,
                 {0xE41EC180, 0x001C4158}, {0xE1000000, 0}, {0xF1000000, 0x03330333}};
    // The tile number appears twice for a block, in the load and in the top byte of the
    // rectangle's second word (0x02 in 0x021EC14E), and the two must agree. The y offset of -64
    // moves this rectangle up by 64 * 2560 >> 14 = 10 units, from 344 to 334.
    expected += load_one(texture_a, 2);
    expected += {{0xFA000000, 0x102030FF}, {0xFB000000, 0xA0B0C000}, pipe_sync,
                 {0xE4214176, 0x021EC14E}, {0xE1000000, 0}, {0xF1000000, 0x03330333}};
    expected += {pipe_sync, one_cycle};
    EXPECT_TRUE(test_support::same_display_list(expected, take()));
    // 0x8011FC54 holds the tile of the last load and 0x800D0560 the tile for the next one. After
    // loads with 0 and 2 they read 2 and 0. The draw has also cleared the sprite's rebuild bit.
    EXPECT_EQ(read_u8(rdram(), 0x8011FC54), 2u);
    EXPECT_EQ(read_u8(rdram(), 0x800D0560), 0u);
    EXPECT_EQ(read_u8(rdram(), sprite + 1) & 1, 0u);

    // The corners the rectangle placement leaves in BlockQuad: grid corners
    // around (-512, -1280) from the pivot, screen corners 0 and 3 only.
    h.call(block_place_rect, pose);
    // The pose is still that of the second block. Relative to the pivot its centre is x 1024 -
    // 1280 = -256 and y 1280 - 64 - 2560 = -1344, and the corners lie 128 to either side. The
    // offset is already part of the grid corners.
    const int16_t grid[4][2] = {{-384, -1472}, {-128, -1472}, {-384, -1216}, {-128, -1216}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 10 * k), grid[k][0]) << k;
        EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 10 * k + 2), grid[k][1]) << k;
    }
    // A corner record is 10 bytes long, with the grid point at +0 and the screen point at +6.
    // Corner 0 gives x = 552 + (-384 * 2560 >> 14) = 492. A rectangle needs just its two opposite
    // corners on screen.
    EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 6), 492);
    EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 8), 334);
    EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 30 + 6), 532);
    EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 30 + 8), 374);
    // This byte tells the draw which quad to emit: 1 is the textured rectangle and 2 the pair of
    // triangles. The two words after it are the texture steps, which reappear as 0x0333 in the
    // rectangle's last command.
    EXPECT_EQ(read_u8(rdram(), 0x8011FC44), 1u);
    EXPECT_EQ(read_u16(rdram(), 0x8011FC46), 819u);
    EXPECT_EQ(read_u16(rdram(), 0x8011FC48), 819u);
}

TEST_F(Batch, TheFirstDrawRendersTextureAThroughTheWarpObject) {
    place(0xA00, 332, 144);
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    set_pose(pose, 3 * 256, 5 * 256);
    h.call(block_batch_begin, transform);
    h.call(block_sprite_draw, sprite, pose);
    // The warp object renders the tile image (the slopes) into texture A
    // from the undisturbed corners: x * 2560 + 0x800000.
    const uint8_t* m = rdram();
    // The render runs on the processor and adds nothing to the display list, so its traces are the
    // warp object's source and destination pointers and the bytes of the texture itself.
    EXPECT_EQ(read_u32(m, warp + 0x14), sprite + 0x24);
    EXPECT_EQ(read_u32(m, warp + 0x18), sprite + 0xB0);
    const int32_t grid[4][2] = {{-640, -1408}, {-384, -1408}, {-640, -1152}, {-384, -1152}};
    // The corners become 16.16 source coordinates centred on 128. Corner 0 has -640 * 2560 / 65536
    // = -25, hence 103 across, and -1408 gives -55, hence 73 down.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read_u32(m, warp + 0x38 + 8 * k), static_cast<uint32_t>(grid[k][0] * 2560 + 0x800000)) << k;
        EXPECT_EQ(read_u32(m, warp + 0x3C + 8 * k), static_cast<uint32_t>(grid[k][1] * 2560 + 0x800000)) << k;
    }
    // Texel (row r, column c) comes from the source at the interpolated
    // texture point moved by four times the tile's slope bytes.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
            // One block spans 256 * 2560 / 65536 = 10 source units over 8 texels, so each column
            // or row advances by 1.25: columns 0 to 4 sample 103, 104, 105, 106 and 108. The
            // fraction is dropped before the slope is added.
            const int32_t a = ((grid[0][0] * 2560 + 0x800000) + static_cast<int32_t>(c) * (256 * 2560 / 8)) >> 16;
            const int32_t b = ((grid[0][1] * 2560 + 0x800000) + static_cast<int32_t>(r) * (256 * 2560 / 8)) >> 16;
            const uint32_t k = 2 * (8 * r + c);
            const int32_t u = a + 4 * tile_byte(0, k + 1), v = b + 4 * tile_byte(0, k);
            // The range check comes after the slope shift, so a displaced point can leave the 256
            // x 256 field even when its corner lies inside, and its texel is then 0. Two
            // neighbouring coordinates share a source byte, since both are halved; u picks the
            // 128-byte line and v the byte within it.
            const uint8_t want = (u >= 0 && v >= 0 && u < 256 && v < 256) ? static_cast<uint8_t>(((u >> 1) * 128 + (v >> 1)) * 13 + 1) : 0;
            EXPECT_EQ(read_u8(m, sprite + 0xB0 + 8 * r + c), want) << r << "," << c;
        }
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(read_u8(m, sprite + 0xF0 + k), 0u) << "texture B untouched";
}

// Effective alpha: a sprite alpha of 255 takes the batch alpha, a batch alpha
// of 255 the sprite's, else their product >> 8; 0 draws nothing at all.
TEST_F(Batch, EffectiveAlphaAndTheTranslucentMode) {
    struct Case {
        uint8_t sprite_alpha, batch_alpha;
        int effective;  // -1: nothing drawn
    };
    // The pair 1 and 200 has two non-zero alphas and still draws nothing, because 200 >> 8 is 0.
    // The draw must therefore test the product and not just its factors. For 200 and 100 the
    // result is 20000 >> 8 = 78.
    const Case cases[] = {{255, 255, 255}, {255, 128, 128}, {128, 128, 64}, {128, 255, 128},
                          {0, 255, -1},    {255, 0, -1},    {1, 200, -1},  {200, 100, 78}};
    place(0xA00, 0, 0);
    make_sprite(sprite, {0x100, 0x100, 0x100, 0x200, 0x200, 0x200});
    set_pose(pose, 256, 256);
    for (const Case& c : cases) {
        // A new batch per case puts the tile back to 0 and the state back to opaque. Without it
        // the expected tile would alternate and the translucent words would be missing after the
        // first translucent case.
        h.call(block_batch_begin, transform);
        h.call(block_sprite_set_alpha, sprite, uint32_t{c.sprite_alpha});
        h.call(block_set_alpha, uint32_t{c.batch_alpha});
        // The marker shows whether placement ran, since a placement writes this byte. An invisible
        // sprite has to be rejected before that point.
        write_u8(rdram(), 0x8011FC44, 0x55);
        take();
        h.call(block_sprite_draw, sprite, pose);
        const DlCommands got = take();
        if (c.effective < 0) {
            EXPECT_TRUE(got.empty()) << int{c.sprite_alpha} << "/" << int{c.batch_alpha};
            EXPECT_EQ(read_u8(rdram(), 0x8011FC44), 0x55u) << "no placement either";
            continue;
        }
        DlCommands expected = load_one(sprite + 0xB0, 0);
        if (c.effective != 255) expected += {pipe_sync, translucent};
        expected += {{0xFA000000, 0x10101000u | static_cast<uint32_t>(c.effective)}, {0xFB000000, 0x20202000}, pipe_sync};
        // The comparison covers the commands ahead of the rectangle, so the length is asserted
        // first: with a shorter list the iterator range below would run past its end.
        ASSERT_GE(got.size(), expected.size());
        EXPECT_TRUE(test_support::same_display_list(expected, DlCommands(got.begin(), got.begin() + expected.size())))
            << int{c.sprite_alpha} << "/" << int{c.batch_alpha};
    }
}

// Blend 100 loads both textures and switches to two cycles with environment
// alpha 100; blend 255 loads only the wave texture in the one-texture mode;
// blend 0 with its rebuild done loads texture A again without rendering.
TEST_F(Batch, BlendSelectsTexturesAndCycles) {
    place(0xA00, 0, 0);
    make_sprite(sprite, {0x100, 0x100, 0x100, 0x200, 0x200, 0x200});
    set_pose(pose, 256, 256);
    const uint32_t a = sprite + 0xB0, b = sprite + 0xF0;
    h.call(block_batch_begin, transform);
    take();

    write_u16(rdram(), sprite + 0x20, 100);
    // This draw needs both textures, so it loads a pair of tiles, and the level 100 appears as
    // 0x64 in the low byte of the 0xFB word. The same level in the sprite's halfword thus picks
    // the state and weighs the textures.
    h.call(block_sprite_draw, sprite, pose);
    DlCommands expected = load_two(a, b, 0);
    expected += {pipe_sync, two_cycle, combiner_two, {0xFA000000, 0x101010FF}, {0xFB000000, 0x20202064}, pipe_sync};
    DlCommands got = take();
    EXPECT_TRUE(test_support::same_display_list(expected, DlCommands(got.begin(), got.begin() + expected.size())));
    // The waved render used the wave field's displaced corners.
    const uint32_t out = 0x80433100;
    // Corner 3 stands for the four. Its grid point lies at 3 * 10 in the quad and its source
    // coordinates at 3 * 8 in the warp object. The quad still holds the corners of the draw above,
    // so the lookup has to happen before another placement.
    h.call(wave_field_lookup, 0x8011FC18 + 30, out);
    EXPECT_EQ(read_u32(rdram(), warp + 0x38 + 24), read_u32(rdram(), out));
    EXPECT_EQ(read_u32(rdram(), warp + 0x3C + 24), read_u32(rdram(), out + 4));
    EXPECT_EQ(read_u32(rdram(), warp + 0x18), b);

    write_u16(rdram(), sprite + 0x20, 255);
    // Clearing the destination pointer makes a render visible: it stays 0 unless the next draw
    // writes it.
    write_u32(rdram(), warp + 0x18, 0);
    h.call(block_sprite_draw, sprite, pose);
    expected = load_one(b, 2);
    expected += {pipe_sync, one_cycle, combiner_one, {0xFA000000, 0x101010FF}, {0xFB000000, 0x202020FF}, pipe_sync};
    got = take();
    EXPECT_TRUE(test_support::same_display_list(expected, DlCommands(got.begin(), got.begin() + expected.size())));
    EXPECT_EQ(read_u32(rdram(), warp + 0x18), b) << "a waved sprite is re-rendered on every draw";

    write_u16(rdram(), sprite + 0x20, 0);
    write_u32(rdram(), warp + 0x18, 0);
    h.call(block_sprite_draw, sprite, pose);
    // No state words are expected, because the draw at blend 255 left the one-texture opaque state
    // in force. The tile is 0 again after the pair 0 and 1 and the single tile 2.
    expected = load_one(a, 0);
    expected += {{0xFA000000, 0x101010FF}, {0xFB000000, 0x20202000}, pipe_sync};
    got = take();
    EXPECT_TRUE(test_support::same_display_list(expected, DlCommands(got.begin(), got.begin() + expected.size())));
    EXPECT_EQ(read_u32(rdram(), warp + 0x18), 0u) << "a resting plain sprite is not rendered again";
}

TEST_F(Batch, TileDescriptorsAlternateFromEachBatchStart) {
    h.call(block_batch_begin, transform);
    take();
    // Each load uses up one turn whether it takes one texture or two, so the five loads start at
    // 0, 2, 0, 2 and 0. A single load leaves the odd tile of its turn unused.
    h.call(block_texture_load_one, 0x80434000u);
    h.call(block_texture_load_one, 0x80434040u);
    h.call(block_texture_load_two, 0x80434000u, 0x80434040u);
    h.call(block_texture_load_two, 0x80434080u, 0x804340C0u);
    h.call(block_texture_load_one, 0x80434000u);
    DlCommands expected = load_one(0x80434000, 0);
    expected += load_one(0x80434040, 2);
    expected += load_two(0x80434000, 0x80434040, 0);  // tiles 0 and 1
    expected += load_two(0x80434080, 0x804340C0, 2);  // tiles 2 and 3
    expected += load_one(0x80434000, 0);
    EXPECT_TRUE(test_support::same_display_list(expected, take()));
    EXPECT_EQ(read_u8(rdram(), 0x8011FC54), 0u);
    EXPECT_EQ(read_u8(rdram(), 0x800D0560), 2u);
    h.call(block_batch_begin, transform);
    EXPECT_EQ(read_u8(rdram(), 0x800D0560), 0u);
}

TEST_F(Batch, RenderStateIsEmittedOnlyOnChange) {
    struct Step {
        uint32_t textures, translucent;
        DlCommands words;
    };
    // Each step starts from the state the step before it left, so the order matters. The first is
    // empty because a batch begins with one texture and opaque. When both values change, a single
    // sync covers both.
    const Step steps[] = {
        {1, 0, {}},
        {2, 0, {pipe_sync, two_cycle, combiner_two}},
        {2, 1, {pipe_sync, translucent}},
        {1, 0, {pipe_sync, one_cycle, combiner_one, opaque}},
        {3, 0, {pipe_sync}},  // no combiner for another count, which is stored all the same
        {3, 0, {}},
        {1, 1, {pipe_sync, one_cycle, combiner_one, translucent}},
    };
    h.call(block_batch_begin, transform);
    take();
    for (const Step& s : steps) {
        h.call(block_render_state_set, s.textures, s.translucent);
        EXPECT_TRUE(test_support::same_display_list(s.words, take())) << s.textures << "/" << s.translucent;
        EXPECT_EQ(read_u8(rdram(), 0x8011FC50), s.textures);
        EXPECT_EQ(read_u8(rdram(), 0x8011FC51), s.translucent);
    }
}

TEST_F(Batch, RotatedQuadRewritesTheFourVerticesAndDrawsTwoTriangles) {
    place(0xA00, 228, 172);
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    // The placement mode is kept across batch starts, so setting it once before the loop serves
    // all three angles.
    h.call(block_place_mode_set, 1u);
    EXPECT_EQ(read_u8(rdram(), transform + 0x1E), 1u);
    EXPECT_EQ(read_u32(rdram(), 0x8011FC4C), 0x8006F4B4u);
    h.call(block_transform_set_size, 192u);  // read directly; the half size stays 128
    for (const uint16_t angle : {uint16_t{0}, uint16_t{0x4000}, uint16_t{0x1234}}) {
        set_pose(pose, 1000, 2000, 64, -32, angle);
        h.call(block_batch_begin, transform);
        take();
        h.call(block_sprite_draw, sprite, pose);
        const int32_t sn = static_cast<int16_t>(h.call(sin_fixed, uint32_t{angle}).v0);
        const int32_t cs = static_cast<int16_t>(h.call(cos_fixed, uint32_t{angle}).v0);
        // The block turns about its pose position, here (-280, -560) from the pivot. The offset is
        // added before the turn and so rotates with the block. The first corner is 64 - 128 = -64
        // and -32 - 128 = -160, using the half size of 128, while the far corners add the directly
        // read size of 192.
        const int32_t cx = 1000 - 0x500, cy = 2000 - 0xA00, dx = 64 - 128, dy = -32 - 128;
        const int32_t local[4][2] = {{dx, dy}, {dx + 192, dy}, {dx, dy + 192}, {dx + 192, dy + 192}};
        DlCommands corners;
        for (uint32_t k = 0; k < 4; ++k) {
            const int16_t gx = static_cast<int16_t>(((cs * local[k][0] - sn * local[k][1]) >> 15) + cx);
            const int16_t gy = static_cast<int16_t>(((sn * local[k][0] + cs * local[k][1]) >> 15) + cy);
            EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 10 * k), gx) << angle;
            EXPECT_EQ(read_s16(rdram(), 0x8011FC18 + 10 * k + 2), gy) << angle;
            const auto sx = static_cast<uint16_t>(((gx * 0xA00) >> 14) + 448);
            const auto sy = static_cast<uint16_t>(((gy * 0xA00) >> 14) + 592);
            // Each command overwrites the screen position of one vertex loaded at the batch start,
            // x in the high half and y in the low half. The command holds the vertex index
            // doubled.
            corners.push_back({0x02180000 | 2 * k, static_cast<uint32_t>(sx) << 16 | sy});
        }
        // The indices are doubled here too: the triangles are 0, 1, 2 and 1, 3, 2, which share the
        // diagonal from corner 1 to corner 2.
        corners.push_back({0x06000204, 0x00020604});
        const DlCommands got = take();
        ASSERT_GE(got.size(), 5u);
        EXPECT_TRUE(test_support::same_display_list(corners, DlCommands(got.end() - 5, got.end()))) << angle;
        EXPECT_EQ(read_u8(rdram(), 0x8011FC44), 2u);
    }
}

// Any other placement mode installs a registered routine without effect: the
// draw finds it and repeats the quad of the block drawn before.
TEST_F(Batch, AnotherPlacementModeRepeatsTheLastQuad) {
    place(0xA00, 0, 0);
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    set_pose(pose, 256, 256);
    h.call(block_batch_begin, transform);
    h.call(block_sprite_draw, sprite, pose);
    const DlCommands first = take();
    h.call(block_place_mode_set, 7u);
    h.call(block_batch_begin, transform);  // the same tile descriptor again
    take();
    EXPECT_EQ(read_u32(rdram(), 0x8011FC4C), 0x8006F7E8u);
    EXPECT_EQ(read_u8(rdram(), transform + 0x1E), 7u);
    set_pose(pose, 2560, 2560);
    h.call(block_sprite_draw, sprite, pose);
    const DlCommands second = take();
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(second.size(), 3u);
    // The last three commands are the rectangle with its texture start and steps. They match
    // although the pose has moved, because they come from the quad left in memory, and the fresh
    // batch made the tile number match as well.
    EXPECT_TRUE(test_support::same_display_list(DlCommands(first.end() - 3, first.end()),
                                                DlCommands(second.end() - 3, second.end())));
    // An unknown quad mode draws no quad after the colours.
    write_u8(rdram(), 0x8011FC44, 0);
    h.call(block_sprite_draw, sprite, pose);
    const DlCommands third = take();
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third.back(), pipe_sync);
}

using Sprite = BlockDrawing;

TEST_F(Sprite, InitTakesTileZeroAndMarksTheRebuild) {
    // The fill makes untouched bytes visible. Its bit 0 is clear, so 0xA5 in the flags byte later
    // shows that init sets the rebuild bit and keeps the other seven.
    for (uint32_t k = 0; k < 312; k += 4) write_u32(rdram(), sprite + k, 0xA4A4A4A4);
    h.call(block_sprite_init, sprite);
    const uint8_t* m = rdram();
    EXPECT_EQ(read_u32(m, sprite + 0x130), tile_of(0));
    for (uint32_t k = 0; k < 128; ++k) ASSERT_EQ(read_u8(m, sprite + 0x24 + k), tile_byte(0, k)) << k;
    EXPECT_EQ(read_u8(m, sprite + 0x00), 1u);
    EXPECT_EQ(read_u8(m, sprite + 0x01), 0xA5u);
    EXPECT_EQ(read_u32(m, sprite + 0x1C) & 0xFFFFFF00u, 0xFF00FF00u);  // alpha 255, step 0, target 255
    EXPECT_EQ(read_u32(m, sprite + 0x20), 0u);                          // blend and its step
    EXPECT_EQ(read_u32(m, sprite + 0x04), 0xA4A4A4A4u) << "colours are the set-up's business";
}

TEST_F(Sprite, AlphaFadesSnapToTheTargetOnTheLastStep) {
    struct Case {
        uint8_t from, to;
        uint32_t frames;
        int8_t step;
        std::vector<uint8_t> alphas;  // after each update
    };
    // The step is the distance divided by the frames, cut toward zero, so 255 / 4 gives 63 and the
    // fade needs a fifth update: from 252 another 63 would overshoot, and the alpha lands on 255.
    // With 3 / 4 = 0 the target is stored but not reached.
    const Case cases[] = {
        {0, 255, 4, 63, {63, 126, 189, 252, 255, 255}},
        {255, 0, 4, -63, {192, 129, 66, 3, 0, 0}},
        {100, 110, 3, 3, {103, 106, 109, 110}},
        {100, 103, 4, 0, {100, 100}},  // a step of 0 leaves the alpha where it is
    };
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    // Without a target tile the update skips the morph, which leaves the fade as the thing under
    // test.
    write_u32(rdram(), sprite + 0x130, 0);
    for (const Case& c : cases) {
        h.call(block_sprite_set_alpha, sprite, uint32_t{c.from});
        h.call(block_sprite_fade_alpha, sprite, uint32_t{c.to}, c.frames);
        EXPECT_EQ(portrt::read_s8(rdram(), sprite + 0x1D), c.step);
        EXPECT_EQ(read_u8(rdram(), sprite + 0x1E), c.to);
        for (std::size_t i = 0; i < c.alphas.size(); ++i) {
            h.call(block_sprite_update, sprite);
            EXPECT_EQ(read_u8(rdram(), sprite + 0x1C), c.alphas[i]) << int{c.from} << "->" << int{c.to} << " #" << i;
        }
        if (c.step != 0) {
            EXPECT_EQ(read_u8(rdram(), sprite + 0x1D), 0u);
        }
    }
}

TEST_F(Sprite, ColourFadeAndBlendStepRunTheirCourse) {
    make_sprite(sprite, {100, 200, 300, 400, 500, 600});
    write_u32(rdram(), sprite + 0x130, 0);
    const uint32_t set = 0x80432100;
    const int16_t target[6] = {200, 100, 300, 0, 1000, -50};
    for (uint32_t k = 0; k < 6; ++k) write_u16(rdram(), set + 2 * k, static_cast<uint16_t>(target[k]));
    h.call(block_sprite_fade_colours, sprite, set, 3u);
    // These divisions also cut toward zero: -400 / 3 is -133 and -650 / 3 is -216. The components
    // are signed, so a target below 0 is kept as it is.
    const int16_t steps[6] = {33, -33, 0, -133, 166, -216};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(read_s16(rdram(), sprite + 0x10 + 2 * k), steps[k]) << k;
    EXPECT_EQ(read_u8(rdram(), sprite + 0x02), 3u);
    for (int i = 0; i < 4; ++i) h.call(block_sprite_update, sprite);  // the fourth changes nothing
    // Unlike the alpha fade, a colour fade stops when its count runs out and does not snap to the
    // target: 100 + 3 * 33 = 199, not 200. A caller that needs the exact colours has to set them.
    const int16_t after[6] = {199, 101, 300, 1, 998, -48};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(read_s16(rdram(), sprite + 0x04 + 2 * k), after[k]) << k;
    EXPECT_EQ(read_u8(rdram(), sprite + 0x02), 0u);
    // Setting the colours stops a fade.
    h.call(block_sprite_fade_colours, sprite, set, 5u);
    h.call(block_sprite_set_colours, sprite, set);
    EXPECT_EQ(read_u8(rdram(), sprite + 0x02), 0u);
    EXPECT_EQ(read_s16(rdram(), sprite + 0x0E), -50);

    struct Blend {
        int16_t level, step, level_after, step_after;
    };
    // A level that would pass an end is held there and its step is cleared: 250 + 10 gives 255 and
    // 5 - 10 gives 0. Between the ends the step stays, so 100 moves on to 120 and would continue.
    for (const Blend b : {Blend{250, 10, 255, 0}, Blend{5, -10, 0, 0}, Blend{100, 20, 120, 20}, Blend{7, 0, 7, 0}}) {
        write_u16(rdram(), sprite + 0x20, static_cast<uint16_t>(b.level));
        write_u16(rdram(), sprite + 0x22, static_cast<uint16_t>(b.step));
        h.call(block_sprite_update, sprite);
        EXPECT_EQ(read_s16(rdram(), sprite + 0x20), b.level_after) << b.level;
        EXPECT_EQ(read_s16(rdram(), sprite + 0x22), b.step_after) << b.level;
    }
}

TEST_F(Sprite, MorphStepsTheTileImageOneUnitPerFrame) {
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    // Toward an equal tile the morph ends at once and still asks for a rebuild.
    write_u8(rdram(), sprite + 1, 0);
    h.call(block_sprite_update, sprite);
    EXPECT_EQ(read_u32(rdram(), sprite + 0x130), 0u);
    EXPECT_EQ(read_u8(rdram(), sprite + 1), 1u);
    // No target: nothing to morph, no rebuild.
    write_u8(rdram(), sprite + 1, 0);
    h.call(block_sprite_update, sprite);
    EXPECT_EQ(read_u8(rdram(), sprite + 1), 0u);

    // A tile two units away in byte 5 and one in byte 70 needs two steps and
    // a third update that finds nothing to change.
    const uint32_t target = 0x80358000;  // inside the 4 MiB the morph accepts
    for (uint32_t k = 0; k < 128; ++k) write_u8(rdram(), target + k, tile_byte(0, k));
    write_u8(rdram(), target + 5, static_cast<uint8_t>(tile_byte(0, 5) + 2));
    write_u8(rdram(), target + 70, static_cast<uint8_t>(tile_byte(0, 70) - 1));
    h.call(block_sprite_set_tile, sprite, target);
    EXPECT_EQ(read_u32(rdram(), sprite + 0x130), target);
    // Byte 5 arrives on the second update and byte 70 on the first. The target is dropped by the
    // update that finds the images equal, so the largest distance plus one gives the number of
    // updates: 2 + 1 = 3.
    const uint8_t byte5[3] = {static_cast<uint8_t>(tile_byte(0, 5) + 1), static_cast<uint8_t>(tile_byte(0, 5) + 2),
                              static_cast<uint8_t>(tile_byte(0, 5) + 2)};
    const uint32_t targets[3] = {target, target, 0};
    for (int i = 0; i < 3; ++i) {
        // The rebuild bit is cleared before each update to show that the update itself sets it,
        // including the third, which changes no byte.
        write_u8(rdram(), sprite + 1, 0);
        h.call(block_sprite_update, sprite);
        EXPECT_EQ(read_u8(rdram(), sprite + 0x24 + 5), byte5[i]) << i;
        EXPECT_EQ(read_u8(rdram(), sprite + 0x24 + 70), static_cast<uint8_t>(tile_byte(0, 70) - 1)) << i;
        EXPECT_EQ(read_u32(rdram(), sprite + 0x130), targets[i]) << i;
        EXPECT_EQ(read_u8(rdram(), sprite + 1), 1u) << i;
    }
    // A target outside guest RAM becomes entry 15 of the tile table.
    for (const uint32_t bad : {0x00001234u, 0x80400000u, 0xA0000000u}) {
        h.call(block_sprite_set_tile, sprite, bad);
        h.call(block_sprite_update, sprite);
        EXPECT_EQ(read_u32(rdram(), sprite + 0x130), tile_of(15)) << std::hex << bad;
    }
}

TEST_F(Sprite, CopyTakesTheLookButNotTheFadeOrTextures) {
    // Each source word gets its own value, so a field copied from the wrong offset would show,
    // while the constant in the destination marks what the copy leaves alone.
    for (uint32_t k = 0; k < 312; k += 4) {
        write_u32(rdram(), sprite + k, 0x01020304u * (k / 4 + 1));
        write_u32(rdram(), sprite2 + k, 0xEEEEEEEEu);
    }
    h.call(block_sprite_copy, sprite2, sprite);
    const uint8_t* m = rdram();
    for (const uint32_t k : {0x00u, 0x01u, 0x02u, 0x1Cu}) EXPECT_EQ(read_u8(m, sprite2 + k), read_u8(m, sprite + k)) << k;
    // This range holds the six colours and their six steps. With the count at +2 copied too, a
    // running colour fade goes on in the copy. The alpha is taken at its current value, but its
    // step and target at +0x1D and +0x1E are not.
    for (uint32_t k = 0x04; k < 0x1C; k += 2) EXPECT_EQ(read_u16(m, sprite2 + k), read_u16(m, sprite + k)) << k;
    EXPECT_EQ(read_u32(m, sprite2 + 0x20), read_u32(m, sprite + 0x20));
    EXPECT_EQ(read_u32(m, sprite2 + 0x130), read_u32(m, sprite + 0x130));
    for (uint32_t k = 0x24; k < 0xA4; k += 4) EXPECT_EQ(read_u32(m, sprite2 + k), read_u32(m, sprite + k)) << k;
    for (const uint32_t k : {0x03u, 0x1Du, 0x1Eu, 0x1Fu}) EXPECT_EQ(read_u8(m, sprite2 + k), 0xEEu) << k;
    for (uint32_t k = 0xA4; k < 0x130; k += 4) EXPECT_EQ(read_u32(m, sprite2 + k), 0xEEEEEEEEu) << k;
}

// A division by zero the game traps on ends the program at the routine.
TEST_F(Sprite, DivisionsByZeroTrapAtTheirRoutines) {
    make_sprite(sprite, {0, 0, 0, 0, 0, 0});
    const auto message = [](uint32_t vram) {
        char text[64];
        std::snprintf(text, sizeof text, "Encountered break at original vram 0x%08X", vram);
        return std::string(text);
    };
    // Each statement runs in a child process, so the trap does not end the test program. The
    // matcher reads standard error, and dup2 sends standard output there so that the message is
    // seen wherever it is printed.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            h.call(block_sprite_fade_colours, sprite, 0x80432000u, 0u);
        },
        ::testing::ExitedWithCode(1), message(0x80070860));
    EXPECT_EXIT(
        {
            dup2(2, 1);
            h.call(block_sprite_fade_alpha, sprite, 10u, 0u);
        },
        ::testing::ExitedWithCode(1), message(0x800709EC));
    // The setter just stores the size, so the division happens inside place, when the update
    // derives the step from a divisor of 0.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            h.call(block_transform_set_size, 1u);
            place(0x80, 0, 0);  // (1 * 128) >> 8 = 0
        },
        ::testing::ExitedWithCode(1), message(0x80070A34));
}

}  // namespace
