// The board's block display objects: pool and falling list records, the
// glide toward the target pose, falling blocks, the bounded walks, a full
// pool or list, the block serial and the board's batch.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "block_draw_fixture.hpp"
#include "game/error_report.hpp"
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

std::vector<std::pair<uint32_t, uint32_t>> fatal_reports;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    fatal_reports.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
}

class BlockObjects : public BlockDrawing {
protected:
    BlockObjects() { fatal_reports.clear(); }
    void create(uint32_t objects, uint32_t slots) {
        h.call(block_pool_create, objects, transform);
        h.call(falling_list_create, slots);
    }
    uint32_t array() { return read_u32(rdram(), pool); }
    uint32_t slots() { return read_u32(rdram(), falling); }
    uint32_t object(uint32_t i) { return array() + 352 * i; }
    uint32_t alloc() { return h.call(block_object_alloc).v0; }
    // An object of the pool sent falling from (x, y) into a slot of the list.
    uint32_t drop(int16_t x, int16_t y) {
        const uint32_t o = alloc();
        set_pose(o + 2, x, y);
        set_pose(o + 0x14, x, y);
        const uint32_t slot = h.call(falling_block_slot_alloc).v0;
        write_u32(rdram(), slot, o);
        return slot;
    }
};

TEST_F(BlockObjects, CreateAndFreeWriteTheRecords) {
    write_u32(rdram(), pool + 4, 0xFFFFFFFF);
    write_u32(rdram(), falling + 4, 0xFFFFFFFF);
    create(220, 200);
    const uint8_t* m = rdram();
    EXPECT_NE(array(), 0u);
    EXPECT_EQ(read_u32(m, pool + 4), 0xDC00FFFFu);  // capacity 220, none in use, alpha 255, byte 7 as it was
    EXPECT_EQ(read_u32(m, pool + 8), transform);
    for (uint32_t i = 0; i < 220; ++i) ASSERT_EQ(read_u8(m, object(i)), 0u) << i;
    EXPECT_NE(slots(), 0u);
    EXPECT_EQ(read_u32(m, falling + 4), 0xC800FFFFu);
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(read_u32(m, slots() + 4 * i), 0u) << i;

    h.call(falling_list_free);
    h.call(block_pool_free);
    EXPECT_EQ(read_u32(m, pool), 0u);
    EXPECT_EQ(read_u32(m, pool + 4) & 0xFFFF0000u, 0u);
    EXPECT_EQ(read_u32(m, falling), 0u);
    EXPECT_EQ(read_u32(m, falling + 4) & 0xFFFF0000u, 0u);
}

TEST_F(BlockObjects, AllocTakesTheFirstFreeObjectAndReleaseGivesItBack) {
    create(4, 4);
    EXPECT_EQ(alloc(), object(0));
    EXPECT_EQ(alloc(), object(1));
    EXPECT_EQ(alloc(), object(2));
    h.call(block_object_release, object(1));
    EXPECT_EQ(read_u8(rdram(), object(1)), 0u);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 2u);
    EXPECT_EQ(alloc(), object(1));
    EXPECT_EQ(read_u8(rdram(), object(1)), 1u);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 3u);
}

// A full pool takes back the object of the first occupied falling slot;
// with nothing falling it reports through the falling list's texts and
// writes nothing past the array.
TEST_F(BlockObjects, AFullPoolTakesBackAFallingBlockElseReports) {
    patches.add(fatal_error_report, record_fatal);
    create(3, 4);
    alloc();
    const uint32_t slot1 = h.call(falling_block_slot_alloc).v0;  // an empty slot before the occupied one
    write_u32(rdram(), slot1, 1);
    const uint32_t slot = drop(256, 4864);
    write_u32(rdram(), slot1, 0);
    write_u8(rdram(), falling + 5, 1);
    alloc();
    EXPECT_EQ(read_u8(rdram(), pool + 5), 3u);
    const uint32_t taken = read_u32(rdram(), slot);
    EXPECT_EQ(alloc(), taken);
    EXPECT_EQ(read_u32(rdram(), slot), 0u);
    EXPECT_EQ(read_u8(rdram(), falling + 5), 0u);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 3u) << "the object stays counted in use";
    EXPECT_TRUE(fatal_reports.empty());

    const uint32_t after = object(3);
    write_u32(rdram(), after, 0x00ABCDEF);
    alloc();
    EXPECT_EQ(fatal_reports, (std::vector<std::pair<uint32_t, uint32_t>>{{0x800DD900, 0x800DD918}}));
    EXPECT_EQ(read_u32(rdram(), after), 0x00ABCDEFu);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 3u);
}

TEST_F(BlockObjects, AFullFallingListReports) {
    patches.add(fatal_error_report, record_fatal);
    create(8, 2);
    drop(0, 0);
    drop(0, 0);
    EXPECT_EQ(read_u8(rdram(), falling + 5), 2u);
    h.call(falling_block_slot_alloc);
    EXPECT_EQ(fatal_reports, (std::vector<std::pair<uint32_t, uint32_t>>{{0x800DD900, 0x800DD918}}));
    EXPECT_EQ(read_u8(rdram(), falling + 5), 2u);
}

// Each coordinate moves 64 toward its target per step and snaps once within
// 64; moving is 1 on every step that found a coordinate further away.
TEST_F(BlockObjects, FollowGlidesAQuarterCellPerStep) {
    struct Case {
        const char* what;
        uint32_t field;  // pose offset of the coordinate
        int16_t from, to;
        std::vector<int16_t> values;
        std::vector<uint8_t> moving;
    };
    const Case cases[] = {
        {"two rows down", 8, 1280, 1792, {1344, 1408, 1472, 1536, 1600, 1664, 1728, 1792}, {1, 1, 1, 1, 1, 1, 1, 0}},
        {"200 right", 6, 0, 200, {64, 128, 192, 200}, {1, 1, 1, 0}},
        {"200 left", 6, 200, 0, {136, 72, 8, 0}, {1, 1, 1, 0}},
        {"offset x by 64", 0, 10, 74, {74, 74}, {0, 0}},
        {"offset y by 65", 2, 0, -65, {-64, -65}, {1, 0}},
        {"across the 16-bit wrap", 8, 32760, -32760, {-32760}, {0}},  // a difference of -16 in 16 bits
    };
    create(4, 4);
    const uint32_t o = alloc();
    for (const Case& c : cases) {
        set_pose(o + 2, 0, 0, 0, 0, 0x1111);
        set_pose(o + 0x14, 0, 0, 0, 0, 0x2222);
        write_u16(rdram(), o + 2 + c.field, static_cast<uint16_t>(c.from));
        write_u16(rdram(), o + 0x14 + c.field, static_cast<uint16_t>(c.to));
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            h.call(block_objects_follow_all);
            EXPECT_EQ(read_s16(rdram(), o + 2 + c.field), c.values[i]) << c.what << " #" << i;
            EXPECT_EQ(read_u8(rdram(), o + 0x26), c.moving[i]) << c.what << " #" << i;
        }
        EXPECT_EQ(read_u16(rdram(), o + 2 + 16), 0x1111u) << "the angle is not followed";
    }
}

// A block falls half a row per step with its target kept on it; from row 19
// it is still in its slot at y 5632 and goes back to the pool on the 7th step.
TEST_F(BlockObjects, AFallingBlockReturnsOnTheSeventhStepFromRow19) {
    create(4, 4);
    alloc();
    const uint32_t slot = drop(768, 4864);
    const uint32_t o = read_u32(rdram(), slot);
    write_u16(rdram(), o + 2 + 10, 0x0123);
    write_u16(rdram(), o + 0x14 + 8, 0);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 2u);
    for (int step = 1; step <= 6; ++step) {
        h.call(falling_blocks_step_all);
        EXPECT_EQ(read_s16(rdram(), o + 2 + 8), 4864 + 128 * step) << step;
        EXPECT_EQ(read_u32(rdram(), slot), o) << step;
        EXPECT_EQ(read_s16(rdram(), o + 0x14 + 8), 4864 + 128 * step) << step;
        EXPECT_EQ(read_s16(rdram(), o + 0x14 + 6), 768) << step;
        EXPECT_EQ(read_u16(rdram(), o + 0x14 + 10), 0x0123u) << step;
    }
    h.call(falling_blocks_step_all);
    EXPECT_EQ(read_u32(rdram(), slot), 0u);
    EXPECT_EQ(read_u8(rdram(), o), 0u);
    EXPECT_EQ(read_u8(rdram(), pool + 5), 1u);
    EXPECT_EQ(read_u8(rdram(), falling + 5), 0u);
}

TEST_F(BlockObjects, FallingSpritesTakeTheListAlpha) {
    create(4, 4);
    const uint32_t a = drop(0, 0), b = drop(256, 0);
    const uint32_t oa = read_u32(rdram(), a), ob = read_u32(rdram(), b);
    for (const uint32_t o : {oa, ob}) write_u32(rdram(), o + 0x28 + 0x1C, 0x80F05000);  // alpha 128 fading
    h.call(falling_blocks_set_alpha, falling, 0x140u);  // the low byte counts
    EXPECT_EQ(read_u8(rdram(), falling + 6), 0x40u);
    for (const uint32_t o : {oa, ob}) EXPECT_EQ(read_u32(rdram(), o + 0x28 + 0x1C) & 0xFFFFFF00u, 0x40004000u);
    // Each step first gives the list alpha again: a list alpha of 0 hides
    // falling blocks at once.
    write_u8(rdram(), falling + 6, 0);
    for (const uint32_t o : {oa, ob}) write_u8(rdram(), o + 0x28 + 0x1C, 255);
    h.call(falling_blocks_step_all);
    for (const uint32_t o : {oa, ob}) EXPECT_EQ(read_u8(rdram(), o + 0x28 + 0x1C), 0u);
}

// The walks stop after the counted objects or slots, and at the array's end
// when a count is larger than what is in use.
TEST_F(BlockObjects, WalksStopAtTheCountAndAtTheArrayEnd) {
    // A pool of 3 objects and a list of 2 slots laid out by hand, with one
    // more object and one more slot past their arrays.
    const uint32_t objects = 0x80440000, slot_array = 0x80441000;
    write_u32(rdram(), pool, objects);
    write_u32(rdram(), pool + 4, 0x0302FF00);  // capacity 3, 2 in use, alpha 255
    write_u32(rdram(), pool + 8, transform);
    write_u32(rdram(), falling, slot_array);
    write_u32(rdram(), falling + 4, 0x0209FF00);  // capacity 2, 9 in use
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t o = objects + 352 * i;
        write_u8(rdram(), o, 1);
        set_pose(o + 2, 0, 0);
        set_pose(o + 0x14, 0, 512);
    }
    const auto y = [&](uint32_t i) { return read_s16(rdram(), objects + 352 * i + 2 + 8); };
    h.call(block_objects_follow_all);
    EXPECT_EQ(y(0), 64);
    EXPECT_EQ(y(1), 64);
    EXPECT_EQ(y(2), 0) << "past the count";
    write_u8(rdram(), pool + 5, 200);
    h.call(block_objects_follow_all);
    EXPECT_EQ(y(2), 64);
    EXPECT_EQ(y(3), 0) << "past the array";

    // A word past the slot array is never taken for a falling block.
    write_u32(rdram(), slot_array + 4, objects + 352);
    write_u32(rdram(), slot_array + 8, objects);
    h.call(falling_blocks_step_all);
    EXPECT_EQ(y(1), 128 + 128);
    EXPECT_EQ(y(0), 128);
    EXPECT_EQ(read_u32(rdram(), slot_array + 8), objects);
}

TEST_F(BlockObjects, CellDisplayResetStampsTheNextSerial) {
    const uint32_t part = 0x80436000;
    write_u32(rdram(), part, 0xAAAAAAAA);
    write_u32(rdram(), part + 4, 0x80401234);
    write_u8(rdram(), serial, 254);
    h.call(cell_display_reset, part);
    EXPECT_EQ(read_u32(rdram(), part), 0xFEFFFFAAu);  // serial 254, column and row -1, byte 3 kept
    EXPECT_EQ(read_u32(rdram(), part + 4), 0u);
    EXPECT_EQ(h.call(block_serial_next).v0, 255u);
    EXPECT_EQ(h.call(block_serial_next).v0, 0u);
    EXPECT_EQ(read_u8(rdram(), serial), 1u);
}

// The board's batch: an object in use is updated and drawn at its current
// pose, a moving one re-rendered; with the pool alpha 0 nothing but the
// batch's frame is drawn.
TEST_F(BlockObjects, DrawAllDrawsEveryObjectInUseAsRectangles) {
    create(4, 4);
    place(0xA00, 332, 144);
    const uint32_t a = alloc(), b = alloc();
    for (const uint32_t o : {a, b}) make_sprite(o + 0x28, {0x100, 0x200, 0x300, 0xA00, 0xB00, 0xC00});
    set_pose(a + 2, 3 * 256, 5 * 256);
    set_pose(b + 2, 4 * 256, 5 * 256, 0, -64);
    h.call(block_place_mode_set, 1u);
    h.call(block_transform_set_size, 192u);
    h.call(block_objects_draw_all);
    EXPECT_EQ(read_u16(rdram(), transform + 6), 256u);
    EXPECT_EQ(read_u8(rdram(), transform + 0x1E), 0u);
    DlCommands expected = {{0xDE000000, 0x800D0568}, {0x01004008, transform + 0x20}, pipe_sync, one_cycle,
                           combiner_one, opaque};
    expected += load_one(a + 0x28 + 0xB0, 0);
    expected += {{0xFA000000, 0x102030FF}, {0xFB000000, 0xA0B0C000}, pipe_sync,
                 {0xE41EC180, 0x001C4158}, {0xE1000000, 0}, {0xF1000000, 0x03330333}};
    expected += load_one(b + 0x28 + 0xB0, 2);
    expected += {{0xFA000000, 0x102030FF}, {0xFB000000, 0xA0B0C000}, pipe_sync,
                 {0xE4214176, 0x021EC14E}, {0xE1000000, 0}, {0xF1000000, 0x03330333}};
    expected += {pipe_sync, one_cycle};
    EXPECT_TRUE(test_support::same_display_list(expected, take()));

    // Resting: no render; moving: the rebuild bit brings the warp render back.
    write_u32(rdram(), warp + 0x18, 0);
    h.call(block_objects_draw_all);
    EXPECT_EQ(read_u32(rdram(), warp + 0x18), 0u);
    write_u8(rdram(), b + 0x26, 1);
    h.call(block_objects_draw_all);
    EXPECT_EQ(read_u32(rdram(), warp + 0x18), b + 0x28 + 0xB0);
    take();

    write_u8(rdram(), pool + 6, 0);
    h.call(block_objects_draw_all);
    EXPECT_TRUE(test_support::same_display_list(
        {{0xDE000000, 0x800D0568}, {0x01004008, transform + 0x20}, pipe_sync, one_cycle, combiner_one, opaque,
         pipe_sync, one_cycle},
        take()));
}

}  // namespace
