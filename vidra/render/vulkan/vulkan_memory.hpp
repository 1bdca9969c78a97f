#pragma once
// GPU memory for the Vulkan backend: a small thread-safe allocator over
// vkAllocateMemory. Buffers and images are placed in large blocks of one
// memory type (or get memory of their own when asked or when they are large);
// a pool is one block list of a fixed memory type, optionally filled linearly,
// whose minimum and maximum block counts hold for the pool as a whole.
//
// Host-visible memory is always chosen coherent, because the backend never
// flushes or invalidates mapped ranges.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <volk.h>

namespace Vidra {

struct VulkanMemoryBlock;
class VulkanMemoryPool;

// One placed piece of memory.
struct VulkanAllocation {
    VulkanMemoryBlock* block = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

namespace VulkanAllocationFlag {
inline constexpr uint32_t NONE = 0x0;
inline constexpr uint32_t DEDICATED_MEMORY = 0x1;       // memory of its own, not placed in a block
inline constexpr uint32_t HOST_ACCESS_SEQUENTIAL_WRITE = 0x2;  // CPU writes it, GPU reads
inline constexpr uint32_t HOST_ACCESS_RANDOM = 0x4;     // CPU reads it back
}  // namespace VulkanAllocationFlag

struct VulkanAllocationRequest {
    uint32_t flags = VulkanAllocationFlag::NONE;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    VulkanMemoryPool* pool = nullptr;  // place in this pool's blocks
};

class VulkanMemoryAllocator {
public:
    // Blocks of the default lists; smaller heaps use an eighth of their size.
    static constexpr VkDeviceSize DefaultBlockSize = 64ull << 20;

    // With `deviceAddresses`, all memory is allocated so that buffers bound to
    // it can give their device address (ray tracing reads buffers by address).
    VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool deviceAddresses = false);
    ~VulkanMemoryAllocator();
    VulkanMemoryAllocator(const VulkanMemoryAllocator&) = delete;
    VulkanMemoryAllocator& operator=(const VulkanMemoryAllocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& memoryProperties() const { return memoryProperties_; }

    // The best memory type among typeBits for the request; VK_ERROR_FEATURE_NOT_PRESENT when none fits.
    VkResult findMemoryTypeIndex(uint32_t typeBits, const VulkanAllocationRequest& request,
                                 uint32_t* memoryTypeIndex) const;
    // minAlignment 0 uses the buffer's own alignment.
    VkResult createBuffer(const VkBufferCreateInfo& createInfo, const VulkanAllocationRequest& request,
                          VkDeviceSize minAlignment, VkBuffer* buffer, VulkanAllocation** allocation);
    VkResult createImage(const VkImageCreateInfo& createInfo, const VulkanAllocationRequest& request, VkImage* image,
                         VulkanAllocation** allocation);
    void destroyBuffer(VkBuffer buffer, VulkanAllocation* allocation);
    void destroyImage(VkImage image, VulkanAllocation* allocation);

    // blockSize 0 uses the default; maxBlockCount 0 means no limit.
    VkResult createPool(uint32_t memoryTypeIndex, bool linear, VkDeviceSize blockSize, uint32_t minBlockCount,
                        uint32_t maxBlockCount, VulkanMemoryPool** pool);
    void destroyPool(VulkanMemoryPool* pool);

    VkResult mapMemory(VulkanAllocation* allocation, void** data);
    void unmapMemory(VulkanAllocation* allocation);

    // Blocks alive, for tests and statistics.
    size_t blockCount() const;
    // Blocks a pool holds now.
    size_t poolBlockCount(const VulkanMemoryPool* pool) const;

private:
    struct BlockList;

    VkResult allocate(const VkMemoryRequirements& requirements, bool optimalImage,
                      const VulkanAllocationRequest& request, VulkanAllocation** allocation);
    void release(VulkanAllocation* allocation);
    VkResult allocateFromList(BlockList& list, VkDeviceSize size, VkDeviceSize alignment, VulkanAllocation** result);
    VkResult newBlock(BlockList& list, VkDeviceSize size, VulkanMemoryBlock** block);
    VkResult allocateMemory(VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceMemory* memory);
    void freeBlock(VulkanMemoryBlock* block);
    VkDeviceSize preferredBlockSize(uint32_t memoryTypeIndex) const;

    VkPhysicalDevice physicalDevice_;
    VkDevice device_;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    VkDeviceSize bufferImageGranularity_ = 1;
    bool deviceAddresses_ = false;
    mutable std::mutex mutex_;
    // Default block lists by memory type, two per type: buffers and linear
    // images, and optimal images, so that the two never share a block and
    // never need the buffer-image granularity between them.
    std::vector<std::unique_ptr<BlockList>> defaultLists_;
    std::vector<std::unique_ptr<VulkanMemoryPool>> pools_;
    size_t blockCount_ = 0;

    friend class VulkanMemoryPool;
};

}  // namespace Vidra
