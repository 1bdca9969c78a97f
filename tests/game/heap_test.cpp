/*
 * Runs the guest's heap routines in a booted guest and checks them against the block list in guest
 * memory. A block is a 16-byte header followed by its bytes, and the header's owner word holds the
 * address handed out, or 0 while the block is free. Each test starts on a freshly initialised
 * heap, and some call init again for a tiny heap at 0x80200000 to force exact sizes. After
 * allocating or freeing, blocks() walks the headers from the head word to show what was split or
 * merged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"

using namespace game;
using portrt::read_u32;

namespace {

constexpr uint32_t heap_end = 0x8034AD00;
// The heap's 2209072 bytes less 16 for the first header: a block's size leaves out its own header.
constexpr uint32_t initial_free = 2209056;

// The links are header addresses, 16 below the owner address, with 0 at either end of the list.
struct Block {
    uint32_t owner, size, next, prev;
    bool operator==(const Block&) const = default;
};

class GameHeap : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        init(game_heap_start, game_heap_size);
    }
    void init(uint32_t start, uint32_t size) { h.call(heap_init, start, size); }
    uint32_t alloc(uint32_t n) { return h.call(heap_alloc, n).v0; }
    uint32_t alloc_top(uint32_t n) { return h.call(heap_alloc_top, n).v0; }
    void free(uint32_t p) { h.call(heap_free, p); }
    uint32_t query(portrt::GuestFunction* f) { return h.call(f).v0; }
    std::vector<Block> blocks() {
        std::vector<Block> out;
        // The limit of 64 blocks ends the walk if a broken list loops, so the test fails instead
        // of hanging.
        for (uint32_t a = read_u32(h.rdram(), heap_globals::head); a != 0 && out.size() < 64;) {
            HeapBlockHeader b{h.rdram(), a};
            out.push_back({b.owner(), b.size(), b.next(), b.prev()});
            a = b.next();
        }
        return out;
    }
    test_support::GuestHarness h;
};

TEST_F(GameHeap, FreshHeapIsOneFreeBlock) {
    EXPECT_EQ(read_u32(h.rdram(), heap_globals::head), 0x8012F7D0u);
    EXPECT_EQ(read_u32(h.rdram(), heap_globals::start), 0x8012F7D0u);
    EXPECT_EQ(read_u32(h.rdram(), heap_globals::end), heap_end);
    EXPECT_EQ(blocks(), (std::vector<Block>{{0, initial_free, 0, 0}}));
    // The total counts headers, 2209056 + 16, while the free queries take another 16 off the free
    // block, 2209056 - 16 = 2209040.
    EXPECT_EQ(query(heap_total_size), 2209072u);
    EXPECT_EQ(query(heap_free_total), 2209040u);
    EXPECT_EQ(query(heap_largest_free), 2209040u);
    EXPECT_EQ(query(heap_block_count), 1u);
    // The free block at the end of the heap does not count as a hole.
    EXPECT_EQ(query(heap_free_hole_count), 0u);
}

TEST_F(GameHeap, FirstFitInSixteenByteGranules) {
    const uint32_t first = 0x8012F7E0;
    struct Case {
        uint32_t request, taken;
    };
    // Requests round up to 16, so 17 takes 32. A request of 0 still gets a header and its own
    // address, with the next block 16 bytes on.
    const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {0, 0}, {100, 112}};
    uint32_t expected = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const uint32_t p = alloc(c.request);
        EXPECT_EQ(p, expected);
        EXPECT_EQ(HeapBlockHeader(h.rdram(), p - 16).size(), c.taken);
        EXPECT_EQ(HeapBlockHeader(h.rdram(), p - 16).owner(), p);
        expected = p + c.taken + 16;
    }
    EXPECT_EQ(query(heap_request_total), 16u + 16 + 32 + 0 + 112);
    EXPECT_EQ(query(heap_total_size), 2209072u);  // the blocks still tile the heap
}

TEST_F(GameHeap, RemainderOfSixteenIsHandedOutWhole) {
    init(0x80200000, 16 + 48);  // one free block of 48
    // Splitting would leave 48 - 32 = 16 bytes, room for a header and nothing behind it, so the
    // block keeps all 48.
    EXPECT_EQ(alloc(32), 0x80200010u);
    EXPECT_EQ(blocks(), (std::vector<Block>{{0x80200010, 48, 0, 0}}));
    // The query takes 16 off a largest size of 0, which wraps.
    EXPECT_EQ(query(heap_largest_free), 0xFFFFFFF0u);  // nothing free

    init(0x80200000, 16 + 64);  // 32 over the request: split
    EXPECT_EQ(alloc(32), 0x80200010u);
    EXPECT_EQ(blocks(), (std::vector<Block>{{0x80200010, 32, 0x80200030, 0}, {0, 16, 0, 0x80200000}}));
}

TEST_F(GameHeap, FreeingMergesWithBothNeighbours) {
    const uint32_t a = alloc(40), b = alloc(24), c = alloc(8);
    EXPECT_EQ(b, a + 48 + 16);
    free(b);
    EXPECT_EQ(query(heap_block_count), 4u);
    EXPECT_EQ(query(heap_free_hole_count), 1u);
    free(a);  // merges with b behind it
    EXPECT_EQ(blocks().size(), 3u);
    EXPECT_EQ(blocks()[0], (Block{0, 48 + 16 + 32, c - 16, 0}));
    free(c);  // merges with the free blocks on both sides
    EXPECT_EQ(blocks(), (std::vector<Block>{{0, initial_free, 0, 0}}));

    const uint32_t x = alloc(1), y = alloc(1);
    free(x);
    free(y);
    EXPECT_EQ(blocks(), (std::vector<Block>{{0, initial_free, 0, 0}}));
}

TEST_F(GameHeap, FreesThatMatchNoLiveBlock) {
    const uint32_t p = alloc(64);
    alloc(64);
    const std::vector<Block> before = blocks();
    free(0);  // matches the free tail block, which stays as it is
    // A block is found by its owner word, so an address inside a block matches none.
    free(p + 4);
    EXPECT_EQ(blocks(), before);

    free(p);
    const std::vector<Block> freed = blocks();
    free(p);  // already free
    EXPECT_EQ(blocks(), freed);
    EXPECT_EQ(alloc(64), p);  // handed out again, so a second free frees it
    free(p);
    EXPECT_EQ(blocks(), freed);
    EXPECT_EQ(query(heap_request_total), 64u * 3);  // frees never lower the total
}

TEST_F(GameHeap, TopAllocationCarvesFromTheEnd) {
    EXPECT_EQ(alloc_top(32), heap_end - 32);
    // The free block shrinks by 48, the 32 requested plus the new block's header.
    EXPECT_EQ(blocks(), (std::vector<Block>{{0, initial_free - 48, heap_end - 48, 0},
                                            {heap_end - 32, 32, 0, 0x8012F7D0}}));
    EXPECT_EQ(alloc_top(32), 0u);  // the last block is taken
    // Allocations from the top are left out of the request total.
    EXPECT_EQ(query(heap_request_total), 0u);
    free(heap_end - 32);
    EXPECT_EQ(blocks(), (std::vector<Block>{{0, initial_free, 0, 0}}));

    init(0x80200000, 16 + 48);
    EXPECT_EQ(alloc_top(64), 0u);           // too small
    EXPECT_EQ(alloc_top(40), 0x80200010u);  // exactly the block's size: taken whole
}

uint32_t reported_message, reported_detail;
void fake_error_report(uint8_t*, portrt::RegisterContext* ctx) {
    reported_message = portrt::arg_u32(ctx, 0);
    reported_detail = portrt::arg_u32(ctx, 1);
}

TEST_F(GameHeap, ExhaustionIsReported) {
    init(0x80200000, 16 + 48);
    reported_message = reported_detail = 0;
    // The fake returns, so alloc carries on and hands back 0.
    const test_support::FunctionPatch report(fatal_error_report, fake_error_report);
    EXPECT_EQ(alloc(64), 0u);
    EXPECT_EQ(reported_message, heap_texts::exhausted_message);
    EXPECT_EQ(reported_detail, heap_texts::exhausted_detail);
    EXPECT_EQ(query(heap_request_total), 64u);  // failed requests count
}

TEST_F(GameHeap, ExhaustionEndsTheGameThroughTheErrorReport) {
    // Leaves one free block of 16. The report is not patched here, so the exit happens in the
    // child process EXPECT_EXIT starts.
    init(0x80200000, 32);
    EXPECT_EXIT(alloc(64), ::testing::ExitedWithCode(1), "The game stopped on an internal error");
}

}  // namespace
