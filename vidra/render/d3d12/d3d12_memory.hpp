#pragma once
// The backend's memory allocator: resources placed in heap blocks, committed
// resources for large or dedicated ones, and custom pools of blocks.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "render/d3d12/d3d12_platform.hpp"

namespace Vidra {

class D3D12MemoryAllocator;
class D3D12MemoryPool;
struct D3D12MemoryBlock;

inline constexpr uint32_t D3D12AllocationFlagCommitted = 0x1;
inline constexpr uint32_t D3D12PoolFlagLinear = 0x1;

struct D3D12AllocationDesc {
    uint32_t flags = 0;
    D3D12_HEAP_TYPE heapType = D3D12_HEAP_TYPE_DEFAULT;
    D3D12MemoryPool* customPool = nullptr;
};

struct D3D12PoolDesc {
    uint32_t flags = 0;
    D3D12_HEAP_TYPE heapType = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    uint64_t blockSize = 0;  // 0: the allocator's default
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
};

// One resource's memory: a range of a block, or none for a committed resource.
class D3D12Allocation {
public:
    void Release();

    D3D12MemoryAllocator* allocator = nullptr;
    D3D12MemoryBlock* block = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// A heap block and its free ranges (offset -> size); a linear block hands out
// from its end and starts again when it is empty.
struct D3D12MemoryBlock {
    ID3D12Heap* heap = nullptr;
    uint64_t size = 0;
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    bool linear = false;
    std::map<uint64_t, uint64_t> freeRanges;
    uint64_t linearEnd = 0;
    uint32_t liveAllocations = 0;
    D3D12MemoryPool* pool = nullptr;
};

// A list of blocks of one heap type and flag set; the allocator keeps one per
// heap type and resource category, and every custom pool is one.
class D3D12MemoryPool {
public:
    D3D12MemoryPool(D3D12MemoryAllocator* allocator, const D3D12PoolDesc& desc);
    ~D3D12MemoryPool();
    void Release() { delete this; }

    D3D12MemoryAllocator* allocator;
    D3D12PoolDesc desc;
    std::vector<std::unique_ptr<D3D12MemoryBlock>> blocks;
};

class D3D12MemoryAllocator {
public:
    static constexpr uint64_t DefaultBlockSize = 64ull * 1024 * 1024;

    explicit D3D12MemoryAllocator(ID3D12Device* device);
    ~D3D12MemoryAllocator();

    HRESULT CreateResource(const D3D12AllocationDesc& allocationDesc, const D3D12_RESOURCE_DESC& resourceDesc,
                           D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                           D3D12Allocation** allocation, ID3D12Resource** resource);
    HRESULT CreatePool(const D3D12PoolDesc& desc, D3D12MemoryPool** pool);

    // Takes a range of `size` bytes at `alignment` from the pool, adding a block
    // when none has room and the pool may grow. Caller holds the mutex.
    bool allocateIn(D3D12MemoryPool& pool, uint64_t size, uint64_t alignment, D3D12Allocation& allocation);
    void free(D3D12Allocation& allocation);

    ID3D12Device* device;
    std::mutex mutex;
    // Default pools by heap type (default, upload, readback) and category
    // (buffers, render and depth targets, other textures).
    std::unique_ptr<D3D12MemoryPool> defaultPools[3][3];
};

}  // namespace Vidra
