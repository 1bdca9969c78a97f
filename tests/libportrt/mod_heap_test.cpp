/*
 * Exercises the mod heap through guest calls with a register context and through direct calls on
 * host buffers. The tests read the heap's own fields by offset, because sizes, links and bins
 * reveal splits and merges that a returned pointer does not. A block is the request plus a 16-byte
 * header, rounded up to a power of two of at least 32, and is cut from the free space behind the
 * control area. Once everything is freed, one block of the full capacity has to remain.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "support/guest_space.hpp"

using namespace portrt;
namespace L = portrt::mod_heap_layout;

namespace {

uint32_t field32(const void* heap, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + off, 4);
    return v;
}
uint64_t field64(const void* heap, uint32_t off) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + off, 8);
    return v;
}
// Turns a payload pointer back into the heap-relative offset of its block, the form that
// block_next and block_prev use. The header lies directly before the payload, so payload offset
// 176 means block 160.
uint32_t block_of(const void* heap, const void* p) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(heap)) - L::header_size;
}

// The argument travels in a0 and the result comes back in v0; callers ignore the result for
// portrt_free.
uint64_t call(GuestFunction* fn, uint8_t* rdram, uint64_t a0) {
    RegisterContext ctx;
    reset_context(&ctx);
    ctx.gpr[reg::a0] = a0;
    fn(rdram, &ctx);
    return ctx.gpr[reg::v0];
}

// A small heap in host memory, 16-byte aligned.
struct SmallHeap {
    // The 16 spare bytes let the start round up by at most 15 and still leave size bytes behind
    // it. heap points into storage, so a copied SmallHeap would refer to the original's buffer.
    explicit SmallHeap(uint32_t size) : storage(size + 16), size(size) {
        auto base = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15};
        heap = rdram_heap_init(reinterpret_cast<void*>(base), size);
    }
    std::vector<uint8_t> storage;
    uint32_t size;
    void* heap = nullptr;
};

}  // namespace

TEST(ModHeap, FreshHeapWithoutMods) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    testing::internal::CaptureStdout();
    init_heap(rdram, 0x81000000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing portrt heap at offset 0x01000000 with size 0x1F000000\n");
    void* heap = mod_heap(rdram);
    ASSERT_EQ(heap, rdram + 0x01000000);
    EXPECT_EQ(field32(heap, L::capacity), 0x1EFFFF60u);

    // 1 + 16 rounds up to a 32-byte block. Its payload starts at 160 + 16 = 0xB0, and the guest
    // gets the address sign-extended.
    EXPECT_EQ(call(portrt_alloc, rdram, 1), 0xFFFFFFFF810000B0ULL);
    EXPECT_EQ(field32(heap, L::allocated), 32u);
    const uint32_t rest = L::control_size + 32;
    EXPECT_EQ(field32(heap, rest + L::block_size), 0x1EFFFF40u);
    // The remaining size lies between 2^28 and 2^29, and bins count from 2^5, hence 28 - 5 = 23.
    EXPECT_EQ(field32(heap, L::bins + 4 * 23), rest);
    EXPECT_EQ(field32(heap, L::nonempty), 1u << 23);

    // The largest request a fresh heap can satisfy is 2^28 - 16, although its
    // capacity is larger; failures give 0 and are counted.
    EXPECT_EQ(call(portrt_alloc, rdram, (1u << 28) - 15), 0u);
    // With its header, 2^28 - 15 is one byte over 2^28 and rounds up to 2^29, more than the heap
    // has; 2^28 - 16 needs exactly 2^28.
    EXPECT_EQ(field64(heap, L::failed_requests), 1u);
    uint64_t big = call(portrt_alloc, rdram, (1u << 28) - 16);
    EXPECT_NE(big, 0u);
    EXPECT_EQ(call(portrt_alloc, rdram, 0x1F000000), 0u);  // above capacity - 16
    EXPECT_EQ(field64(heap, L::failed_requests), 2u);
    // A request is recorded here even when it fails.
    EXPECT_EQ(field32(heap, L::largest_request), 0x1F000000u);

    call(portrt_free, rdram, big);
    call(portrt_free, rdram, 0);  // nothing
    call(portrt_free, rdram, 0xFFFFFFFF810000B0ULL);
    EXPECT_EQ(field32(heap, L::allocated), 0u);
    // The peak outlives the frees and counts whole blocks, headers included.
    EXPECT_EQ(field32(heap, L::peak_allocated), 32u + (1u << 28));
    EXPECT_EQ(field32(heap, L::control_size + L::block_size), 0x1EFFFF60u) << "one free block again";
}

TEST(ModHeap, PlacementRoundsTheStartUp) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    testing::internal::CaptureStdout();
    // The start rounds up to 0x81000010 and the size gives up the same bytes, so the end stays at
    // offset 0x20000000.
    init_heap(rdram, 0x81000008);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing portrt heap at offset 0x01000010 with size 0x1EFFFFF0\n");
    EXPECT_EQ(mod_heap(rdram), rdram + 0x01000010);
    EXPECT_EQ(call(portrt_alloc, rdram, 1), 0xFFFFFFFF810000C0ULL);
    void* p = heap_alloc(rdram, 100);
    ASSERT_NE(p, nullptr);
    heap_free(rdram, p);
}

TEST(ModHeap, InitRejectsUnusableAreas) {
    alignas(16) static uint8_t area[512];
    EXPECT_EQ(rdram_heap_init(nullptr, 512), nullptr);
    // The smallest usable area is 192 bytes, 160 for control and one block of 32. The next line
    // has room enough and fails on alignment alone.
    EXPECT_EQ(rdram_heap_init(area, 191), nullptr);
    EXPECT_EQ(rdram_heap_init(area + 8, 256), nullptr);
    ASSERT_EQ(rdram_heap_init(area, 192), area);
    EXPECT_EQ(field32(area, L::capacity), 32u);
    EXPECT_NE(rdram_heap_alloc(area, 16), nullptr);
    EXPECT_EQ(rdram_heap_alloc(area, 1), nullptr);  // exhausted
}

TEST(ModHeap, BlockSizesSplitsAndMerges) {
    SmallHeap h(160 + 1024);
    ASSERT_NE(h.heap, nullptr);
    void* heap = h.heap;
    struct Case {
        uint32_t request, block;
    };
    // The steps fall where the header tips the sum over a power of two: 17 + 16 = 33 takes 64, 49
    // + 16 = 65 takes 128.
    for (Case c : {Case{16, 32}, Case{17, 64}, Case{48, 64}, Case{49, 128}, Case{1, 32}}) {
        void* p = rdram_heap_alloc(heap, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 15, 0u);
        EXPECT_EQ(field32(heap, block_of(heap, p) + L::block_size), c.block) << c.request;
        rdram_heap_free(heap, p);
        EXPECT_EQ(field32(heap, L::control_size + L::block_size), 1024u);
    }
    EXPECT_EQ(rdram_heap_alloc(heap, 0), nullptr);
    EXPECT_EQ(field64(heap, L::failed_requests), 0u) << "a 0-byte request is no failure";

    // Adjacent blocks merge whichever is freed first; freeing everything gives
    // back one block of the whole capacity.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        void* a = rdram_heap_alloc(heap, 40);
        void* b = rdram_heap_alloc(heap, 40);
        void* c = rdram_heap_alloc(heap, 40);
        ASSERT_TRUE(a && b && c);
        const uint32_t ba = block_of(heap, a), bb = block_of(heap, b);
        if (order == 0) {
            rdram_heap_free(heap, a);
            rdram_heap_free(heap, b);
        } else {
            rdram_heap_free(heap, b);
            rdram_heap_free(heap, a);
        }
        EXPECT_EQ(field32(heap, ba + L::block_size), 128u);
        EXPECT_EQ(field32(heap, ba + L::block_next), block_of(heap, c));
        EXPECT_EQ(field32(heap, block_of(heap, c) + L::block_prev), ba);
        if (order == 2) {
            // 100 + 16 rounds to 128, exactly the two merged 64-byte blocks, so the 832 bytes at
            // the end stay uncut.
            void* d = rdram_heap_alloc(heap, 100);  // the merged block serves a larger request
            EXPECT_EQ(block_of(heap, d), ba);
            rdram_heap_free(heap, d);
        }
        (void)bb;
        // Now both neighbours are free and three blocks join: 128 + 64 + 832 = 1024. A block_next
        // of 0 means no block follows, as offset 0 belongs to the control area.
        rdram_heap_free(heap, c);
        EXPECT_EQ(field32(heap, L::control_size + L::block_size), 1024u);
        EXPECT_EQ(field32(heap, L::control_size + L::block_next), 0u);
        EXPECT_EQ(field32(heap, L::allocated), 0u);
    }

    // Exhaustion: 32-byte blocks until nothing is left, then null.
    std::vector<void*> blocks;
    while (void* p = rdram_heap_alloc(heap, 16)) blocks.push_back(p);
    EXPECT_EQ(blocks.size(), 1024u / 32);
    EXPECT_EQ(field32(heap, L::nonempty), 0u);
    EXPECT_EQ(field64(heap, L::failed_requests), 1u);
    // Blocks freed in this pass have no free neighbour and stay separate, so the next pass has to
    // merge on both sides.
    for (std::size_t i = 0; i < blocks.size(); i += 2) rdram_heap_free(heap, blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) rdram_heap_free(heap, blocks[i]);
    EXPECT_EQ(field32(heap, L::control_size + L::block_size), 1024u);
    EXPECT_EQ(field32(heap, L::nonempty), 1u << 5);  // 1024 = 2^10: bin 5
}

TEST(ModHeap, ExportsAreRegisteredByName) {
    register_heap_exports();
    EXPECT_EQ(get_base_export("portrt_alloc"), &portrt_alloc);
    EXPECT_EQ(get_base_export("portrt_free"), &portrt_free);
}
