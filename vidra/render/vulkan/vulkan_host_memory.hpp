#pragma once
// Host memory the driver uses for one command pool's recordings. A driver
// that records on the CPU allocates a block for every recorded command and
// frees them all when the command buffer is reset; these callbacks keep the
// freed blocks in per-size free lists, so recording the same frame again
// takes nothing from the process heap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <volk.h>

namespace Vidra {

class VulkanCommandMemory {
public:
    VulkanCommandMemory();
    ~VulkanCommandMemory();
    VulkanCommandMemory(const VulkanCommandMemory&) = delete;
    VulkanCommandMemory& operator=(const VulkanCommandMemory&) = delete;

    // Callbacks for vkCreateCommandPool and vkDestroyCommandPool; they point
    // at this object, which must outlive the pool.
    const VkAllocationCallbacks* callbacks() const { return &callbacks_; }

    void* allocate(size_t size, size_t alignment);
    void* reallocate(void* original, size_t size, size_t alignment);
    void release(void* memory);

    // Calls that took memory from the process heap (new slabs and blocks too
    // large for a size class), and all allocation calls, since construction.
    uint64_t heapAllocations() const;
    uint64_t allocations() const;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr uint32_t ClassCount = 12;  // 32 bytes to 64 KiB
    static constexpr uint32_t LargeClass = ClassCount;

    // The pool's user holds it for one recording at a time, so the lock is
    // never contended in practice; it only guards against a driver that frees
    // from another thread. A mutex would cost as much as the draw itself.
    class Lock {
    public:
        void lock() {
            if (held_.exchange(true, std::memory_order_acquire)) {
                waitAndLock();
            }
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        void waitAndLock();
        std::atomic<bool> held_{false};
    };

    void* allocateNew(size_t size, size_t alignment);
    void* newSlab(uint32_t sizeClass);

    VkAllocationCallbacks callbacks_{};
    mutable Lock lock_;
    FreeBlock* freeLists_[ClassCount] = {};
    std::vector<void*> slabs_;
    uint64_t heapAllocations_ = 0;
    uint64_t allocations_ = 0;
};

}  // namespace Vidra
