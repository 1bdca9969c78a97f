// Size-class free lists behind a command pool's allocation callbacks.

#include "render/vulkan/vulkan_host_memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace Vidra {

namespace {

// Sits right before every pointer handed out: which list the block returns
// to, where the block starts and how many bytes the caller may use.
struct BlockHeader {
    uint32_t sizeClass;
    uint32_t offset;  // from the block's start to the caller's pointer
    uint64_t usable;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr size_t MinimumBlock = 32;
constexpr size_t SlabBytes = 64 * 1024;

BlockHeader* headerOf(void* memory) { return static_cast<BlockHeader*>(memory) - 1; }

// Blocks are 16-byte aligned, so a stricter alignment costs at most its own
// size in slack before the header.
size_t blockBytesFor(size_t size, size_t alignment) {
    return size + std::max<size_t>(sizeof(BlockHeader), alignment);
}

VKAPI_ATTR void* VKAPI_CALL allocateCallback(void* user, size_t size, size_t alignment, VkSystemAllocationScope) {
    return static_cast<VulkanCommandMemory*>(user)->allocate(size, alignment);
}

VKAPI_ATTR void* VKAPI_CALL reallocateCallback(void* user, void* original, size_t size, size_t alignment,
                                               VkSystemAllocationScope) {
    return static_cast<VulkanCommandMemory*>(user)->reallocate(original, size, alignment);
}

VKAPI_ATTR void VKAPI_CALL freeCallback(void* user, void* memory) {
    static_cast<VulkanCommandMemory*>(user)->release(memory);
}

}  // namespace

VulkanCommandMemory::VulkanCommandMemory() {
    callbacks_.pUserData = this;
    callbacks_.pfnAllocation = allocateCallback;
    callbacks_.pfnReallocation = reallocateCallback;
    callbacks_.pfnFree = freeCallback;
}

VulkanCommandMemory::~VulkanCommandMemory() {
    for (void* slab : slabs_) {
        std::free(slab);
    }
}

void VulkanCommandMemory::Lock::waitAndLock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
        while (held_.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    }
}

// Carves a new slab into blocks of the class and returns the first of them;
// the rest go to the class's free list.
void* VulkanCommandMemory::newSlab(uint32_t sizeClass) {
    const size_t blockBytes = MinimumBlock << sizeClass;
    const size_t slabBytes = std::max(SlabBytes, 4 * blockBytes);
    auto* slab = static_cast<uint8_t*>(std::aligned_alloc(sizeof(BlockHeader), slabBytes));
    if (slab == nullptr) {
        return nullptr;
    }
    heapAllocations_++;
    slabs_.push_back(slab);
    FreeBlock*& list = freeLists_[sizeClass];
    for (size_t at = slabBytes; at >= 2 * blockBytes; at -= blockBytes) {
        auto* block = reinterpret_cast<FreeBlock*>(slab + at - blockBytes);
        block->next = list;
        list = block;
    }
    return slab;
}

void* VulkanCommandMemory::allocate(size_t size, size_t alignment) {
    // The driver's command records: an alignment of at most 16 and a block
    // waiting in its class's list.
    constexpr uint32_t SmallAlignments = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8) | (1u << 16);
    if (alignment <= sizeof(BlockHeader) && ((SmallAlignments >> alignment) & 1) != 0 &&
        size <= (MinimumBlock << (ClassCount - 1)) - sizeof(BlockHeader)) {
        const size_t bytes = size + sizeof(BlockHeader);
        const uint32_t sizeClass =
            bytes <= MinimumBlock ? 0 : uint32_t(std::bit_width(bytes - 1) - std::bit_width(MinimumBlock - 1));
        lock_.lock();
        FreeBlock* head = freeLists_[sizeClass];
        if (head != nullptr) {
            freeLists_[sizeClass] = head->next;
            allocations_++;
            lock_.unlock();
            auto* header = reinterpret_cast<BlockHeader*>(head);
            *header = {sizeClass, uint32_t(sizeof(BlockHeader)), (MinimumBlock << sizeClass) - sizeof(BlockHeader)};
            return header + 1;
        }
        lock_.unlock();
    }
    return allocateNew(size, alignment);
}

void* VulkanCommandMemory::allocateNew(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    const size_t bytes = blockBytesFor(size, alignment);
    const uint32_t sizeClass =
        bytes <= MinimumBlock ? 0 : uint32_t(std::bit_width(bytes - 1) - std::bit_width(MinimumBlock - 1));
    std::lock_guard<Lock> guard(lock_);
    allocations_++;
    void* block;
    size_t blockBytes;
    if (sizeClass < ClassCount) {
        FreeBlock* head = freeLists_[sizeClass];
        if (head != nullptr) {
            freeLists_[sizeClass] = head->next;
            block = head;
        } else {
            block = newSlab(sizeClass);
        }
        blockBytes = MinimumBlock << sizeClass;
    } else {
        block = std::aligned_alloc(sizeof(BlockHeader), (bytes + 15) & ~size_t(15));
        blockBytes = bytes;
        heapAllocations_++;
    }
    if (block == nullptr) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t user = (start + sizeof(BlockHeader) + alignment - 1) & ~uintptr_t(alignment - 1);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(user) - 1;
    header->sizeClass = std::min(sizeClass, LargeClass);
    header->offset = uint32_t(user - start);
    header->usable = blockBytes - header->offset;
    return reinterpret_cast<void*>(user);
}

void* VulkanCommandMemory::reallocate(void* original, size_t size, size_t alignment) {
    if (original == nullptr) {
        return allocate(size, alignment);
    }
    if (size == 0) {
        release(original);
        return nullptr;
    }
    const uint64_t usable = headerOf(original)->usable;
    if (size <= usable) {
        return original;
    }
    void* moved = allocate(size, alignment);
    if (moved == nullptr) {
        return nullptr;  // the original stays valid, as the callback's contract asks
    }
    std::memcpy(moved, original, size_t(usable));
    release(original);
    return moved;
}

void VulkanCommandMemory::release(void* memory) {
    if (memory == nullptr) {
        return;
    }
    // Read before the block's first bytes, which may hold the header, become
    // the free-list link.
    const BlockHeader header = *headerOf(memory);
    void* block = static_cast<uint8_t*>(memory) - header.offset;
    if (header.sizeClass >= ClassCount) {
        std::free(block);
        return;
    }
    std::lock_guard<Lock> guard(lock_);
    auto* free = static_cast<FreeBlock*>(block);
    free->next = freeLists_[header.sizeClass];
    freeLists_[header.sizeClass] = free;
}

uint64_t VulkanCommandMemory::heapAllocations() const {
    std::lock_guard<Lock> guard(lock_);
    return heapAllocations_;
}

uint64_t VulkanCommandMemory::allocations() const {
    std::lock_guard<Lock> guard(lock_);
    return allocations_;
}

}  // namespace Vidra
