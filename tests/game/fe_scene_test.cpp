// The front-end scene's record, tile geometry, part assignment and centres,
// and the release of its arrays.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "game/fe_scene.hpp"

using namespace game;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;

namespace {

constexpr uint32_t scene = FrontEndScene::address;
constexpr uint32_t own_image = 0x80480000;

class FeScene : public engine_test::Engine {
protected:
    // A map of 2 x 2 blocks: part p takes the block at row p / 4, column p % 4.
    static uint8_t block_map(uint32_t i) {
        const uint32_t r = i / 8, c = i % 8;
        return static_cast<uint8_t>(((r / 2) * 4 + c / 2) << 4 | (i & 0xF));
    }
    void SetUp() override {
        Engine::SetUp();
        for (uint32_t i = 0; i < 64; ++i) rom.u8(fe_scene::tile_map + i, block_map(i));
        boot();
    }
    void create() { h.call(fe_scene_create, scene, -1, 400, 300, own_image); }
};

TEST_F(FeScene, CreateFillsTheRecordTilesAndParts) {
    uint8_t* m = h.rdram();
    write_u32(m, fe_scene::tile_width, 50);
    write_u32(m, fe_scene::tile_height, 37);
    write_u32(m, scene + 0x120, 9);
    write_u32(m, scene + 0x134, 9);
    create();
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x10C, own_image}, {0x114, 0}, {0x118, 400}, {0x11C, 300}, {0x120, 0}, {0x128, 0}, {0x134, 0}};
    for (const auto& [off, want] : words) EXPECT_EQ(read_u32(m, scene + off), want) << "+" << std::hex << off;
    const uint32_t tiles = read_u32(m, scene + 0x12C), parts = read_u32(m, scene + 0x130);
    EXPECT_EQ(engine_test::block_size(m, tiles), 0x2000u);
    EXPECT_EQ(engine_test::block_size(m, parts), 0x1D00u);
    // Tile 0 vertex 0 and tile 63 vertex 2, raw.
    const int16_t t0[6] = {-400, -400, 0, 0, 0, 0};
    const int16_t t63[6] = {400, 400, 0, 0, int16_t(64 * 50 * 8), int16_t(64 * 37 * 8)};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(int16_t(read_u16(m, tiles + 2 * k)), t0[k]) << k;
        EXPECT_EQ(int16_t(read_u16(m, tiles + 128 * 63 + 32 + 2 * k)), t63[k]) << k;
    }
    // Tile 9 (row 1, column 1), vertex 1.
    EXPECT_EQ(int16_t(read_u16(m, tiles + 128 * 9 + 16)), -200);
    EXPECT_EQ(int16_t(read_u16(m, tiles + 128 * 9 + 18)), -300);
    EXPECT_EQ(int16_t(read_u16(m, tiles + 128 * 9 + 24)), 64 * 100);
    EXPECT_EQ(int16_t(read_u16(m, tiles + 128 * 9 + 26)), 64 * 37);
    // Part 0 holds tiles 0, 1, 8, 9 and centres at (-300, -350, 0).
    const uint8_t want_tiles[4] = {0, 1, 8, 9};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read_u8(m, parts + k), want_tiles[k]);
    EXPECT_EQ(read_f32(m, parts + 4), -300.0f);
    EXPECT_EQ(read_f32(m, parts + 8), -350.0f);
    EXPECT_EQ(read_f32(m, parts + 12), 0.0f);
    EXPECT_EQ(read_u8(m, parts + 0x1A8), 9u);
    EXPECT_EQ(read_u32(m, parts + 0x1C4), 1u);
    // Part 15: tiles 54, 55, 62, 63.
    EXPECT_EQ(read_f32(m, parts + 464 * 15 + 4), 300.0f);
    EXPECT_EQ(read_f32(m, parts + 464 * 15 + 8), 250.0f);
}

TEST_F(FeScene, WithoutTileSizesEveryTextureCoordinateIsZero) {
    uint8_t* m = h.rdram();
    create();
    const uint32_t tiles = read_u32(m, scene + 0x12C);
    for (uint32_t i = 0; i < 64; ++i)
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read_u16(m, tiles + 128 * i + 16 * k + 8), 0) << i;
            EXPECT_EQ(read_u16(m, tiles + 128 * i + 16 * k + 10), 0) << i;
        }
}

TEST_F(FeScene, AFifthTileIsDroppedAndAFreeSlotAddsNothing) {
    uint8_t* m = h.rdram();
    // Tile 10 claims part 0 too (its fifth), so part 1 gets only three tiles.
    portrt::write_u8(m, fe_scene::tile_map + 10, 0x05);
    create();
    const uint32_t parts = read_u32(m, scene + 0x130);
    EXPECT_EQ(read_u8(m, parts + 0), 0);
    EXPECT_EQ(read_u8(m, parts + 1), 1);
    EXPECT_EQ(read_u8(m, parts + 2), 8);
    EXPECT_EQ(read_u8(m, parts + 3), 9);
    EXPECT_EQ(read_f32(m, parts + 4), -300.0f);  // unmoved by the dropped tile
    const uint32_t p1 = parts + 464;
    EXPECT_EQ(read_u8(m, p1 + 3), 0xFF);
    // Tiles 2, 3 and 11 only: sums -500 and -2200, floored by the shift.
    EXPECT_EQ(read_u8(m, p1 + 2), 11);
    EXPECT_EQ(read_f32(m, p1 + 4), -63.0f);
    EXPECT_EQ(read_f32(m, p1 + 8), -275.0f);
}

TEST_F(FeScene, ViewFreeReleasesOnceAndARecreateLosesNothing) {
    uint8_t* m = h.rdram();
    const uint32_t start = h.call(heap_free_total).v0;
    create();
    const uint32_t with_view = h.call(heap_free_total).v0;
    h.call(fe_scene_view_create, scene);  // arrays still set: freed first
    EXPECT_EQ(h.call(heap_free_total).v0, with_view);
    h.call(fe_scene_view_free, scene);
    EXPECT_EQ(read_u32(m, scene + 0x12C), 0u);
    EXPECT_EQ(read_u32(m, scene + 0x130), 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, start);
    h.call(fe_scene_view_free, scene);
    EXPECT_EQ(h.call(heap_free_total).v0, start);
}

TEST_F(FeScene, ClearPutsEveryPartAtRest) {
    uint8_t* m = h.rdram();
    create();
    const uint32_t parts = read_u32(m, scene + 0x130);
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t a = parts + 464 * p;
        for (uint32_t off = 0x10; off < 0x28; off += 4) portrt::write_f32(m, a + off, 3.0f);
        for (uint32_t off = 0x1AC; off < 0x1C0; off += 4) portrt::write_f32(m, a + off, 3.0f);
        write_u32(m, a + 0x1C0, 7);
        write_u32(m, a + 0x1C4, 0);
        portrt::write_u8(m, a + 0x1C8, 2);
    }
    h.call(fe_scene_parts_clear, scene);
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t a = parts + 464 * p;
        for (uint32_t off = 0x10; off < 0x28; off += 4) EXPECT_EQ(read_f32(m, a + off), 0.0f) << p << " " << off;
        for (uint32_t off = 0x1AC; off < 0x1C0; off += 4) EXPECT_EQ(read_f32(m, a + off), 0.0f) << p << " " << off;
        EXPECT_EQ(read_u32(m, a + 0x1C0), 7u);
        EXPECT_EQ(read_u32(m, a + 0x1C4), 1u);
        EXPECT_EQ(read_u8(m, a + 0x1C8), 2u);
    }
}

// After the fly-in the page's parts are freed and their word cleared; a
// later clear (A on a plain element of the settled page) must not write
// through the cleared word, which points at address 0.
TEST_F(FeScene, ClearAfterThePartsAreFreedTouchesNothing) {
    uint8_t* m = h.rdram();
    create();
    h.call(fe_scene_view_free, scene);
    ASSERT_EQ(read_u32(m, scene + 0x130), 0u);
    const uint32_t free_before = h.call(heap_free_total).v0;
    h.call(fe_scene_parts_clear, scene);
    h.call(fe_scene_part_reset, scene, 3u);
    EXPECT_EQ(read_u32(m, scene + 0x130), 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, free_before);
}

}  // namespace
