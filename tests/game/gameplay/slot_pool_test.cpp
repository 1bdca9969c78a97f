// SlotPool: the wrapping search, holds and drops with the cursor moves they
// make, copying between pools, and the full and empty pool traps.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <unistd.h>

#include "../gamelib_fixture.hpp"
#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/slot_pool.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using portrt::read_u8;

std::vector<uint32_t> reports;
// Logs the message and detail addresses and returns, so the search that reported a full pool comes
// back to the test.
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    reports.push_back(portrt::arg_u32(ctx, 0));
    reports.push_back(portrt::arg_u32(ctx, 1));
}

// Two pool records in plain memory, 0x20 bytes apart. A record is three words: the address of its
// count bytes, the capacity at +4 and the search cursor at +8.
constexpr uint32_t pool_a = 0x80300000, pool_b = 0x80300020;

class SlotPools : public gamelib_test::GameLibrary {
protected:
    SlotPools() {
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        reports.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
    // Returns the slot found and leaves the cursor just after it. Finding does not hold the slot:
    // its count stays 0 until slot_pool_hold.
    uint32_t find(uint32_t pool) { return h.call(slot_pool_find_free, pool).v0; }
    uint32_t cursor(uint32_t pool) { return read_u32(rdram(), pool + 8); }
    uint8_t count(uint32_t pool, uint32_t slot) { return read_u8(rdram(), read_u32(rdram(), pool) + slot); }
};

TEST_F(SlotPools, CreateLaysOutTheRecordAndFindsWrapAround) {
    // A stale cursor, to show that create resets it.
    portrt::write_u32(rdram(), pool_a + 8, 77);
    h.call(slot_pool_create, pool_a, 3);
    const uint32_t counts = read_u32(rdram(), pool_a);
    EXPECT_NE(counts, 0u);
    EXPECT_EQ(read_u32(rdram(), pool_a + 4), 3u);
    EXPECT_EQ(cursor(pool_a), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(count(pool_a, i), 0u);
    std::vector<uint32_t> found;
    for (int k = 0; k < 4; ++k) found.push_back(find(pool_a));
    // No slot was held, so the fourth search wraps and gives slot 0 again, with the cursor then at
    // 1.
    EXPECT_EQ(found, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(cursor(pool_a), 1u);

    // A held slot is skipped; the search goes on past the end.
    h.call(slot_pool_hold, pool_a, 1);
    EXPECT_EQ(find(pool_a), 2u);
    h.call(slot_pool_hold, pool_a, 2);
    h.call(slot_pool_hold, pool_a, 0);
    // From slot 1 the search must wrap past the end to see that all three slots are held.
    portrt::write_u32(rdram(), pool_a + 8, 1);
    {
        test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
        find(pool_a);
    }
    EXPECT_EQ(reports, (std::vector<uint32_t>{slot_pool::full_message, slot_pool::full_detail}));

    h.call(slot_pool_free, pool_a);
    EXPECT_EQ(read_u32(rdram(), pool_a), counts);  // the pointer is left as it was
    // A freed pool shows in its capacity of 0. The count pointer still names the old block, so it
    // cannot be used to tell.
    EXPECT_EQ(read_u32(rdram(), pool_a + 4), 0u);
    EXPECT_EQ(cursor(pool_a), 0u);
}

TEST_F(SlotPools, HoldsAndDropsCountAndReleaseMovesTheCursor) {
    h.call(slot_pool_create, pool_a, 5);
    for (int k = 0; k < 3; ++k) find(pool_a);  // cursor at 3
    h.call(slot_pool_hold, pool_a, 1);
    h.call(slot_pool_hold, pool_a, 1);
    // Two holds need two drops. The first leaves a count of 1 and the cursor at 3; the second
    // reaches 0 and pulls the cursor back to slot 1, which the next search returns.
    h.call(slot_pool_drop, pool_a, 1);
    EXPECT_EQ(count(pool_a, 1), 1u);
    EXPECT_EQ(cursor(pool_a), 3u);
    h.call(slot_pool_drop, pool_a, 1);
    EXPECT_EQ(count(pool_a, 1), 0u);
    EXPECT_EQ(cursor(pool_a), 1u);
    EXPECT_EQ(find(pool_a), 1u);

    // Dropping a free slot wraps its count and releases nothing.
    h.call(slot_pool_drop, pool_a, 4);
    EXPECT_EQ(count(pool_a, 4), 255u);
    // The 2 comes from the search that found slot 1; the drop did not move the cursor to slot 4.
    EXPECT_EQ(cursor(pool_a), 2u);
    h.call(slot_pool_hold, pool_a, 4);  // and back to 0 by wrapping
    EXPECT_EQ(count(pool_a, 4), 0u);

    // The counted forms.
    h.call(slot_pool_hold_n, pool_a, 3, 250);
    // Counts are single bytes: 250 + 10 = 260, which is stored as 4.
    h.call(slot_pool_hold_n, pool_a, 3, 10);
    EXPECT_EQ(count(pool_a, 3), 4u);
    // 4 - 3 leaves 1, so the slot stays held and the cursor stays where it was.
    h.call(slot_pool_drop_n, pool_a, 3, 3);
    EXPECT_EQ(count(pool_a, 3), 1u);
    EXPECT_EQ(cursor(pool_a), 2u);
    h.call(slot_pool_drop_n, pool_a, 3, 1);  // n not below the count: released
    EXPECT_EQ(count(pool_a, 3), 0u);
    EXPECT_EQ(cursor(pool_a), 3u);
}

TEST_F(SlotPools, CopyKeepsTheCursorOnlyBetweenEqualCapacities) {
    h.call(slot_pool_create, pool_a, 4);
    // Leaves the counts 1, 0, 2, 1, with slot 2 held twice.
    for (uint32_t s : {0u, 2u, 2u, 3u}) h.call(slot_pool_hold, pool_a, s);
    h.call(slot_pool_create, pool_b, 4);
    portrt::write_u32(rdram(), pool_b + 8, 3);
    h.call(slot_pool_copy, pool_b, pool_a);
    EXPECT_EQ(cursor(pool_b), 3u);
    // The copy has count bytes of its own, so later holds in one pool do not show in the other.
    EXPECT_NE(read_u32(rdram(), pool_b), read_u32(rdram(), pool_a));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(count(pool_b, i), count(pool_a, i)) << i;

    const uint32_t pool_c = 0x80300040;
    h.call(slot_pool_create, pool_c, 1);
    portrt::write_u32(rdram(), pool_c + 8, 0);
    h.call(slot_pool_hold, pool_c, 0);
    // The one-slot pool takes over the source's capacity of 4 along with the counts, and its
    // cursor stands at 0.
    h.call(slot_pool_copy, pool_c, pool_a);
    EXPECT_EQ(read_u32(rdram(), pool_c + 4), 4u);
    EXPECT_EQ(cursor(pool_c), 0u);
    const std::vector<uint8_t> want{1, 0, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(count(pool_c, i), want[i]) << i;
}

TEST_F(SlotPools, AnEmptyPoolTrapsWhereTheGameDivides) {
    // A pool of no slots can be created; the trap comes with the first search. The death test runs
    // that search in a child process, so neither the redirected stdout nor the exit touches the
    // other tests.
    h.call(slot_pool_create, pool_a, 0);
    // The trap's line goes to stdout; the death test reads stderr.
    EXPECT_EXIT((dup2(2, 1), find(pool_a)), ::testing::ExitedWithCode(1), "break at original vram 0x80050714");
}

}  // namespace
