/*
 * Sub-allocates Vulkan device memory: buffers and images get offsets inside shared blocks, or a
 * block of their own when they are large or ask for it. A create call makes the Vulkan object,
 * reads its requirements, picks a pool or a default list, places the piece there and binds it;
 * destruction runs the other way and may free a block that has become empty. Blocks, lists,
 * counters and mappings are shared state under one non-recursive mutex, which the public entry
 * points take and the private helpers expect to be held already. Resources have to be gone before
 * their pool or the allocator is destroyed, since their allocations point straight at the blocks.
 */
#include "render/vulkan/vulkan_memory.hpp"
#include "render/vulkan/vulkan_struct.hpp"

#include <algorithm>
#include <bit>

namespace Vidra {

// One VkDeviceMemory object with the bookkeeping for the pieces placed in it. A general block uses
// freeRanges and a linear one uses linearTop; the owning list's linear flag decides which of the
// two is current.
struct VulkanMemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryTypeIndex = 0;
    // Dedicated blocks belong to no list: their single allocation owns them, and release deletes
    // both together.
    bool dedicated = false;
    void* owner = nullptr;  // the BlockList, null for dedicated memory
    // First-fit free ranges by offset (general blocks).
    std::map<VkDeviceSize, VkDeviceSize> freeRanges;
    // Linear blocks fill from the bottom and start over once empty.
    VkDeviceSize linearTop = 0;
    // Pieces placed and not yet released. Zero makes the block a candidate for freeing and lets a
    // linear block start over.
    uint32_t liveAllocations = 0;
    // Outstanding mapMemory calls over all pieces in the block. Vulkan forbids mapping a memory
    // object twice, so pieces share one mapping that ends when this returns to zero.
    uint32_t mapCount = 0;
    // Host address of byte 0 of the block, meaningful while mapCount is above zero.
    uint8_t* mapped = nullptr;
};

// Blocks of one memory type that are filled the same way. The default lists leave both counts at
// 0, meaning no blocks up front and no limit.
struct VulkanMemoryAllocator::BlockList {
    uint32_t memoryTypeIndex = 0;
    bool linear = false;
    VkDeviceSize blockSize = 0;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    // Held by pointer so that a block keeps its address when the vector grows or shrinks;
    // allocations store that address.
    std::vector<std::unique_ptr<VulkanMemoryBlock>> blocks;
};

// Callers hold this as an opaque handle. The allocator declares the class a friend because
// BlockList is a private type of the allocator.
class VulkanMemoryPool {
public:
    // One list for the whole pool, so that its minimum blocks are the ones its
    // resources are placed in and its maximum holds for the pool as a whole.
    // Linear and optimal resources share these blocks, so each piece is padded
    // to the buffer-image granularity.
    std::unique_ptr<VulkanMemoryAllocator::BlockList> list;
};

namespace {

// Rounds up to a multiple by division, so the alignment need not be a power of two, and 0 or 1
// leaves the value alone. For example 100 with alignment 64 gives 163 / 64 * 64 = 128.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Finds room for a piece in one block and marks it used, or returns false and leaves both the
// block and *offset untouched. Counting the piece in liveAllocations is left to the caller.
bool tryPlace(VulkanMemoryBlock& block, bool linear, VkDeviceSize size, VkDeviceSize alignment,
              VkDeviceSize* offset) {
    if (linear) {
        // Bytes skipped here for alignment are not recorded anywhere; they come back when the top
        // drops below them or the block empties.
        const VkDeviceSize start = alignUp(block.linearTop, alignment);
        if (start + size > block.size) {
            return false;
        }
        block.linearTop = start + size;
        *offset = start;
        return true;
    }
    // The map is ordered by offset, so the lowest range that fits after alignment wins, not the
    // tightest one.
    for (auto it = block.freeRanges.begin(); it != block.freeRanges.end(); ++it) {
        const VkDeviceSize rangeStart = it->first;
        const VkDeviceSize rangeEnd = it->first + it->second;
        const VkDeviceSize start = alignUp(rangeStart, alignment);
        if (start + size > rangeEnd) {
            continue;
        }
        // Erasing invalidates the iterator, which is why the range's bounds were copied first.
        // What remains on either side goes back as free ranges: from a range of 1000 bytes at 100,
        // a request for 200 bytes aligned to 64 starts at 128 and leaves 28 bytes at 100 and 772
        // bytes at 328.
        block.freeRanges.erase(it);
        if (start > rangeStart) {
            block.freeRanges[rangeStart] = start - rangeStart;
        }
        if (start + size < rangeEnd) {
            block.freeRanges[start + size] = rangeEnd - (start + size);
        }
        *offset = start;
        return true;
    }
    return false;
}

// Undoes tryPlace with the same offset and size. The caller must have lowered liveAllocations
// already, because the linear case tests it for zero.
void giveBack(VulkanMemoryBlock& block, bool linear, VkDeviceSize offset, VkDeviceSize size) {
    if (linear) {
        // Only the topmost piece can be taken back on its own. A piece released from the middle
        // stays a hole until the whole block is empty.
        if (offset + size == block.linearTop) {
            block.linearTop = offset;
        }
        if (block.liveAllocations == 0) {
            block.linearTop = 0;
        }
        return;
    }
    // Neighbouring free ranges are merged at once, so no two entries touch and an empty block is a
    // single range again. With free ranges 0 to 100 and 300 to 350, returning 200 bytes at 100
    // first joins the right one to give 100 to 350, then the left one to give 0 to 350.
    auto [it, inserted] = block.freeRanges.emplace(offset, size);
    (void)inserted;
    auto next = std::next(it);
    if (next != block.freeRanges.end() && it->first + it->second == next->first) {
        it->second += next->second;
        block.freeRanges.erase(next);
    }
    if (it != block.freeRanges.begin()) {
        auto previous = std::prev(it);
        if (previous->first + previous->second == it->first) {
            previous->second += it->second;
            block.freeRanges.erase(it);
        }
    }
}

bool blockIsEmpty(const VulkanMemoryBlock& block) { return block.liveAllocations == 0; }

}  // namespace

// Reads the device's memory layout and sets up the default lists without allocating any memory;
// blocks appear with the first resource that needs them.
VulkanMemoryAllocator::VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool deviceAddresses)
    : physicalDevice_(physicalDevice), device_(device), deviceAddresses_(deviceAddresses) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &memoryProperties_);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties);
    // Kept at 1 or more, so it can serve directly as an alignment for pool pieces.
    bufferImageGranularity_ = std::max<VkDeviceSize>(properties.limits.bufferImageGranularity, 1);
    defaultLists_.resize(size_t(memoryProperties_.memoryTypeCount) * 2);
    for (uint32_t type = 0; type < memoryProperties_.memoryTypeCount; type++) {
        for (uint32_t kind = 0; kind < 2; kind++) {
            auto list = std::make_unique<BlockList>();
            list->memoryTypeIndex = type;
            list->blockSize = preferredBlockSize(type);
            // Even indices serve buffers and linear images, odd ones optimal images: memory type 3
            // has lists 6 and 7. allocate uses the same formula.
            defaultLists_[type * 2 + kind] = std::move(list);
        }
    }
}

// Frees the blocks of the lists and of any pools still open, so the VkDevice must still exist.
// Dedicated memory is in neither and goes when its resource is destroyed.
VulkanMemoryAllocator::~VulkanMemoryAllocator() {
    for (auto& list : defaultLists_) {
        for (auto& block : list->blocks) {
            freeBlock(block.get());
        }
    }
    for (auto& pool : pools_) {
        for (auto& block : pool->list->blocks) {
            freeBlock(block.get());
        }
    }
}

// Heaps of up to 1 GiB use an eighth of their size, so that one block cannot take most of a small
// heap: 256 MiB gives blocks of 32 MiB. Larger heaps use the default size.
VkDeviceSize VulkanMemoryAllocator::preferredBlockSize(uint32_t memoryTypeIndex) const {
    const VkDeviceSize heapSize = memoryProperties_.memoryHeaps[memoryProperties_.memoryTypes[memoryTypeIndex].heapIndex].size;
    return heapSize <= (1ull << 30) ? std::max<VkDeviceSize>(heapSize / 8, 1) : DefaultBlockSize;
}

// Drops the types that typeBits excludes or that lack a required property, then scores the rest.
// When none is left, *memoryTypeIndex is not written.
VkResult VulkanMemoryAllocator::findMemoryTypeIndex(uint32_t typeBits, const VulkanAllocationRequest& request,
                                                    uint32_t* memoryTypeIndex) const {
    VkMemoryPropertyFlags required = request.requiredFlags;
    VkMemoryPropertyFlags preferred = request.preferredFlags;
    if (request.flags & (VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE | VulkanAllocationFlag::HOST_ACCESS_RANDOM)) {
        // Coherent is required along with visible because nothing flushes or invalidates mapped
        // ranges; without it CPU writes might not reach the GPU.
        required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    }
    if (request.flags & VulkanAllocationFlag::HOST_ACCESS_RANDOM) {
        // Cached memory makes CPU reads fast, but it is a preference, so a device without a cached
        // coherent type still succeeds.
        preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    }
    bool found = false;
    int bestScore = 0;
    for (uint32_t type = 0; type < memoryProperties_.memoryTypeCount; type++) {
        const VkMemoryPropertyFlags flags = memoryProperties_.memoryTypes[type].propertyFlags;
        if ((typeBits & (1u << type)) == 0 || (flags & required) != required) {
            continue;
        }
        // Preferred properties first; then fewer properties nobody asked for.
        const int score = std::popcount(flags & preferred) * 64 - std::popcount(flags & ~(required | preferred));
        // The weight of 64 exceeds the 32 bits a mask can hold, so extra properties never outweigh
        // a preferred one: one preferred and two extra bits score 62, none of either scores 0. The
        // strict comparison keeps the lowest index on a tie.
        if (!found || score > bestScore) {
            found = true;
            bestScore = score;
            *memoryTypeIndex = type;
        }
    }
    return found ? VK_SUCCESS : VK_ERROR_FEATURE_NOT_PRESENT;
}

VkResult VulkanMemoryAllocator::allocateMemory(VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceMemory* memory) {
    VkMemoryAllocateInfo allocateInfo = vulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocateInfo.allocationSize = size;
    allocateInfo.memoryTypeIndex = memoryTypeIndex;
    // Any block may hold a buffer whose address is taken, so every one carries the flag.
    VkMemoryAllocateFlagsInfo flagsInfo = vulkanStruct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    // The flags structure is chained only when device addresses were asked for, since Vulkan
    // permits this flag only with the matching device feature enabled.
    if (deviceAddresses_) {
        allocateInfo.pNext = &flagsInfo;
    }
    return vkAllocateMemory(device_, &allocateInfo, nullptr, memory);
}

// Adds one block to a list, entirely free. On failure the list and the block count stay as they
// were.
VkResult VulkanMemoryAllocator::newBlock(BlockList& list, VkDeviceSize size, VulkanMemoryBlock** result) {
    // A full list reports out of memory without calling the driver.
    if (list.maxBlockCount != 0 && list.blocks.size() >= list.maxBlockCount) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    auto block = std::make_unique<VulkanMemoryBlock>();
    const VkResult res = allocateMemory(size, list.memoryTypeIndex, &block->memory);
    if (res != VK_SUCCESS) {
        return res;
    }
    block->size = size;
    block->memoryTypeIndex = list.memoryTypeIndex;
    block->owner = &list;
    block->freeRanges[0] = size;
    blockCount_++;
    *result = block.get();
    list.blocks.push_back(std::move(block));
    return VK_SUCCESS;
}

// Returns the Vulkan memory and lowers the count, but leaves the bookkeeping object and its list
// entry to the caller.
void VulkanMemoryAllocator::freeBlock(VulkanMemoryBlock* block) {
    if (block->mapCount > 0) {
        vkUnmapMemory(device_, block->memory);
    }
    vkFreeMemory(device_, block->memory, nullptr);
    blockCount_--;
}

// Tries the blocks in list order and adds one when none has room. The mutex must be held.
VkResult VulkanMemoryAllocator::allocateFromList(BlockList& list, VkDeviceSize size, VkDeviceSize alignment,
                                                 VulkanAllocation** result) {
    VulkanMemoryBlock* target = nullptr;
    VkDeviceSize offset = 0;
    for (auto& block : list.blocks) {
        if (tryPlace(*block, list.linear, size, alignment, &offset)) {
            target = block.get();
            break;
        }
    }
    if (target == nullptr) {
        // A piece larger than the list's block size gets a block big enough for it; this happens
        // in pools, as the default lists send anything above half a block to dedicated memory.
        const VkResult res = newBlock(list, std::max(list.blockSize, alignUp(size, alignment)), &target);
        if (res != VK_SUCCESS) {
            return res;
        }
        // This cannot fail: offset 0 meets any alignment and the new block is at least as large as
        // the piece.
        tryPlace(*target, list.linear, size, alignment, &offset);
    }
    target->liveAllocations++;
    *result = new VulkanAllocation{target, offset, size};
    return VK_SUCCESS;
}

// Chooses between a pool, a default list and dedicated memory. For a pool, the memory type is
// fixed, so the request's flags and properties are not consulted and only memoryTypeBits is
// checked.
VkResult VulkanMemoryAllocator::allocate(const VkMemoryRequirements& requirements, bool optimalImage,
                                         const VulkanAllocationRequest& request, VulkanAllocation** allocation) {
    std::lock_guard lock(mutex_);
    const uint32_t kind = optimalImage ? 1 : 0;
    if (request.pool != nullptr) {
        BlockList& list = *request.pool->list;
        if ((requirements.memoryTypeBits & (1u << list.memoryTypeIndex)) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        // Size and alignment both grow to the granularity, so a buffer and an optimal image never
        // share a granularity page. With a granularity of 1024, 1500 bytes take 2048 at a multiple
        // of 1024, and the allocation records 2048 so that release returns the padding too.
        return allocateFromList(list, alignUp(requirements.size, bufferImageGranularity_),
                                std::max(requirements.alignment, bufferImageGranularity_), allocation);
    }
    uint32_t type = 0;
    VkResult res = findMemoryTypeIndex(requirements.memoryTypeBits, request, &type);
    if (res != VK_SUCCESS) {
        return res;
    }
    BlockList& list = *defaultLists_[type * 2 + kind];
    const bool dedicated =
        (request.flags & VulkanAllocationFlag::DEDICATED_MEMORY) != 0 || requirements.size > list.blockSize / 2;
    if (!dedicated) {
        return allocateFromList(list, requirements.size, requirements.alignment, allocation);
    }
    auto block = new VulkanMemoryBlock();
    res = allocateMemory(requirements.size, type, &block->memory);
    if (res != VK_SUCCESS) {
        delete block;
        return res;
    }
    block->size = requirements.size;
    block->memoryTypeIndex = type;
    block->dedicated = true;
    block->liveAllocations = 1;
    blockCount_++;
    *allocation = new VulkanAllocation{block, 0, requirements.size};
    return VK_SUCCESS;
}

// Takes the mutex itself, so it must not be called with the lock held. The allocation is deleted
// on every path.
void VulkanMemoryAllocator::release(VulkanAllocation* allocation) {
    std::lock_guard lock(mutex_);
    VulkanMemoryBlock* block = allocation->block;
    if (block->dedicated) {
        freeBlock(block);
        delete block;
        delete allocation;
        return;
    }
    auto* list = static_cast<BlockList*>(block->owner);
    block->liveAllocations--;
    giveBack(*block, list->linear, allocation->offset, allocation->size);
    delete allocation;
    if (!blockIsEmpty(*block)) {
        return;
    }
    // Keep the pool's minimum, and in the default lists one empty block, so
    // that a steady stream of short-lived resources does not churn memory.
    const size_t emptyBlocks = size_t(std::count_if(list->blocks.begin(), list->blocks.end(),
                                                    [](const auto& b) { return blockIsEmpty(*b); }));
    // With a minimum set, any empty block above that count is freed: a minimum of 2 with 3 blocks
    // drops to 2. With no minimum, one empty block stays and a second one is freed.
    const size_t keepEmpty = list->minBlockCount > 0 ? 0 : 1;
    if (list->blocks.size() <= list->minBlockCount || emptyBlocks <= keepEmpty) {
        return;
    }
    auto it = std::find_if(list->blocks.begin(), list->blocks.end(), [&](const auto& b) { return b.get() == block; });
    // The Vulkan memory goes first, as erasing the list entry destroys the block object that holds
    // its handle.
    freeBlock(block);
    list->blocks.erase(it);
}

// Creates, places and binds in one step; on any failure both outputs are null and nothing stays
// allocated.
VkResult VulkanMemoryAllocator::createBuffer(const VkBufferCreateInfo& createInfo,
                                             const VulkanAllocationRequest& request, VkDeviceSize minAlignment,
                                             VkBuffer* buffer, VulkanAllocation** allocation) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = vkCreateBuffer(device_, &createInfo, nullptr, buffer);
    if (res != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return res;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device_, *buffer, &requirements);
    requirements.alignment = std::max(requirements.alignment, minAlignment);
    res = allocate(requirements, false, request, allocation);
    if (res == VK_SUCCESS) {
        // Binding reads the block's memory object, which another thread may be
        // mapping or unmapping: both must not use it at once.
        std::lock_guard lock(mutex_);
        res = vkBindBufferMemory(device_, *buffer, (*allocation)->block->memory, (*allocation)->offset);
    }
    if (res != VK_SUCCESS) {
        // The binding lock ended with its scope above, so release can take the mutex. A null
        // allocation means that placing failed and there is only the buffer to undo.
        if (*allocation != nullptr) {
            release(*allocation);
        }
        vkDestroyBuffer(device_, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        *allocation = nullptr;
    }
    return res;
}

VkResult VulkanMemoryAllocator::createImage(const VkImageCreateInfo& createInfo,
                                            const VulkanAllocationRequest& request, VkImage* image,
                                            VulkanAllocation** allocation) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = vkCreateImage(device_, &createInfo, nullptr, image);
    if (res != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return res;
    }
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device_, *image, &requirements);
    // The tiling picks the default list: optimal images are kept apart from linear images and
    // buffers.
    res = allocate(requirements, createInfo.tiling == VK_IMAGE_TILING_OPTIMAL, request, allocation);
    if (res == VK_SUCCESS) {
        std::lock_guard lock(mutex_);
        res = vkBindImageMemory(device_, *image, (*allocation)->block->memory, (*allocation)->offset);
    }
    if (res != VK_SUCCESS) {
        if (*allocation != nullptr) {
            release(*allocation);
        }
        vkDestroyImage(device_, *image, nullptr);
        *image = VK_NULL_HANDLE;
        *allocation = nullptr;
    }
    return res;
}

// The buffer goes before its memory, because release may hand the range to another resource at
// once. Null arguments are skipped.
void VulkanMemoryAllocator::destroyBuffer(VkBuffer buffer, VulkanAllocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device_, buffer, nullptr);
    }
    if (allocation != nullptr) {
        release(allocation);
    }
}

void VulkanMemoryAllocator::destroyImage(VkImage image, VulkanAllocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        vkDestroyImage(device_, image, nullptr);
    }
    if (allocation != nullptr) {
        release(allocation);
    }
}

// Allocates the minimum blocks up front, so a pool that is returned already holds them. A bad
// memory type index or a minimum above a nonzero maximum is rejected first.
VkResult VulkanMemoryAllocator::createPool(uint32_t memoryTypeIndex, bool linear, VkDeviceSize blockSize,
                                           uint32_t minBlockCount, uint32_t maxBlockCount, VulkanMemoryPool** pool) {
    *pool = nullptr;
    if (memoryTypeIndex >= memoryProperties_.memoryTypeCount ||
        (maxBlockCount != 0 && minBlockCount > maxBlockCount)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    std::lock_guard lock(mutex_);
    auto created = std::make_unique<VulkanMemoryPool>();
    created->list = std::make_unique<BlockList>();
    BlockList& list = *created->list;
    list.memoryTypeIndex = memoryTypeIndex;
    list.linear = linear;
    list.blockSize = blockSize != 0 ? blockSize : preferredBlockSize(memoryTypeIndex);
    list.minBlockCount = minBlockCount;
    list.maxBlockCount = maxBlockCount;
    for (uint32_t i = 0; i < minBlockCount; i++) {
        VulkanMemoryBlock* block = nullptr;
        const VkResult res = newBlock(list, list.blockSize, &block);
        if (res != VK_SUCCESS) {
            // The pool is not in pools_ yet, so the blocks made so far must be freed here; the
            // destructor would not find them.
            for (auto& b : list.blocks) {
                freeBlock(b.get());
            }
            return res;
        }
    }
    *pool = created.get();
    pools_.push_back(std::move(created));
    return VK_SUCCESS;
}

// Frees the blocks even if pieces are still placed in them. A pointer that is not in pools_ is
// ignored, and it is compared before it is read.
void VulkanMemoryAllocator::destroyPool(VulkanMemoryPool* pool) {
    if (pool == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto it = std::find_if(pools_.begin(), pools_.end(), [&](const auto& p) { return p.get() == pool; });
    if (it == pools_.end()) {
        return;
    }
    for (auto& block : pool->list->blocks) {
        freeBlock(block.get());
    }
    pools_.erase(it);
}

// Maps the whole block on first use and hands out the address of the piece inside it. Each
// successful call needs one unmapMemory call.
VkResult VulkanMemoryAllocator::mapMemory(VulkanAllocation* allocation, void** data) {
    *data = nullptr;
    if (allocation == nullptr) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    std::lock_guard lock(mutex_);
    VulkanMemoryBlock* block = allocation->block;
    const VkMemoryPropertyFlags flags = memoryProperties_.memoryTypes[block->memoryTypeIndex].propertyFlags;
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    if (block->mapCount == 0) {
        void* base = nullptr;
        const VkResult res = vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &base);
        if (res != VK_SUCCESS) {
            return res;
        }
        block->mapped = static_cast<uint8_t*>(base);
    }
    block->mapCount++;
    *data = block->mapped + allocation->offset;
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::unmapMemory(VulkanAllocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    VulkanMemoryBlock* block = allocation->block;
    if (block->mapCount == 0) {
        return;
    }
    // Other pieces in the block may still be in use by the CPU, so the mapping is dropped with the
    // last user.
    if (--block->mapCount == 0) {
        vkUnmapMemory(device_, block->memory);
        block->mapped = nullptr;
    }
}

// Counts default, pool and dedicated blocks alike.
size_t VulkanMemoryAllocator::blockCount() const {
    std::lock_guard lock(mutex_);
    return blockCount_;
}

size_t VulkanMemoryAllocator::poolBlockCount(const VulkanMemoryPool* pool) const {
    std::lock_guard lock(mutex_);
    return pool != nullptr ? pool->list->blocks.size() : 0;
}

}  // namespace Vidra
