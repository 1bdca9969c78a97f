// The command pool's host memory: what the driver is handed keeps the
// alignment it asked for, survives growth, never overlaps another block, and
// freed blocks serve the next allocations without touching the heap.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/vulkan/vulkan_host_memory.hpp"

namespace {

using Vidra::VulkanCommandMemory;

struct Request {
    size_t size;
    size_t alignment;
};

// Every size class, the edges between classes, strict alignments and one
// block too large for any class.
const Request requests[] = {
    {1, 1},    {8, 8},      {16, 16},   {17, 8},    {48, 16},     {49, 16},    {100, 64},
    {200, 8},  {256, 256},  {1000, 16}, {4000, 4096}, {4080, 16}, {60000, 32}, {300000, 8},
};

uint8_t pattern(size_t request, size_t byte) { return uint8_t(request * 31 + byte * 7 + 1); }

TEST(VulkanCommandMemoryTest, BlocksAreAlignedDisjointAndComeBackWithoutTheHeap) {
    VulkanCommandMemory memory;
    const VkAllocationCallbacks* callbacks = memory.callbacks();
    std::vector<uint8_t*> blocks;
    for (int round = 0; round < 2; round++) {
        const uint64_t heapBefore = memory.heapAllocations();
        blocks.clear();
        for (size_t r = 0; r < std::size(requests); r++) {
            auto* block = static_cast<uint8_t*>(callbacks->pfnAllocation(
                callbacks->pUserData, requests[r].size, requests[r].alignment, VK_SYSTEM_ALLOCATION_SCOPE_OBJECT));
            ASSERT_NE(block, nullptr) << r;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % requests[r].alignment, 0u) << r;
            for (size_t b = 0; b < requests[r].size; b++) block[b] = pattern(r, b);
            blocks.push_back(block);
        }
        // Written all at once, then read back: overlapping blocks would
        // have overwritten each other's bytes.
        for (size_t r = 0; r < std::size(requests); r++) {
            for (size_t b = 0; b < requests[r].size; b++) {
                ASSERT_EQ(blocks[r][b], pattern(r, b)) << r << " byte " << b;
            }
        }
        for (uint8_t* block : blocks) callbacks->pfnFree(callbacks->pUserData, block);
        if (round == 1) {
            // Only the block larger than every class goes back to the heap.
            EXPECT_EQ(memory.heapAllocations() - heapBefore, 1u);
        }
    }
    EXPECT_EQ(memory.allocations(), 2 * std::size(requests));
    callbacks->pfnFree(callbacks->pUserData, nullptr);  // allowed, and nothing happens
}

TEST(VulkanCommandMemoryTest, ReallocationKeepsTheBytesAndFreesOnSizeZero) {
    VulkanCommandMemory memory;
    const VkAllocationCallbacks* c = memory.callbacks();
    auto* block = static_cast<uint8_t*>(c->pfnReallocation(c->pUserData, nullptr, 24, 8,
                                                           VK_SYSTEM_ALLOCATION_SCOPE_COMMAND));
    ASSERT_NE(block, nullptr);
    for (size_t b = 0; b < 24; b++) block[b] = pattern(0, b);
    // Grown across classes and into a block of its own; shrunk again.
    for (size_t size : {40u, 3000u, 100000u, 10u}) {
        auto* moved = static_cast<uint8_t*>(c->pfnReallocation(c->pUserData, block, size, 8,
                                                               VK_SYSTEM_ALLOCATION_SCOPE_COMMAND));
        ASSERT_NE(moved, nullptr) << size;
        for (size_t b = 0; b < std::min<size_t>(size, 24); b++) ASSERT_EQ(moved[b], pattern(0, b)) << size;
        block = moved;
    }
    EXPECT_EQ(c->pfnReallocation(c->pUserData, block, 0, 8, VK_SYSTEM_ALLOCATION_SCOPE_COMMAND), nullptr);
    // An alignment that is not a power of two is refused.
    EXPECT_EQ(c->pfnAllocation(c->pUserData, 16, 24, VK_SYSTEM_ALLOCATION_SCOPE_COMMAND), nullptr);
}

}  // namespace
