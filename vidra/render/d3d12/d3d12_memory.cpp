// The memory allocator: best-placed ranges in heap blocks with merging frees,
// linear blocks for pools that ask for them, committed resources otherwise.

#include "render/d3d12/d3d12_memory.hpp"

#include <algorithm>

namespace Vidra {

namespace {

// Suballocates resources from Direct3D 12 heaps. CreateResource picks a default pool by heap type
// and resource category, or the caller's pool, and either makes a committed resource or lets
// allocateIn find room in a block. A block tracks its space through takeFrom and giveBack, as free
// ranges from offset to length or, when linear, as a single rising end. Releasing a
// D3D12Allocation returns its range through free. One mutex guards the blocks, so takeFrom,
// giveBack and allocateIn expect it to be held.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// The numbers index the first dimension of defaultPools and must match the order of types in the
// allocator's constructor.
int heapTypeIndex(D3D12_HEAP_TYPE type) {
    switch (type) {
    case D3D12_HEAP_TYPE_UPLOAD: return 1;
    case D3D12_HEAP_TYPE_READBACK: return 2;
    default: return 0;
    }
}

// Heaps of resource heap tier 1 hold one category of resource only.
int categoryIndex(const D3D12_RESOURCE_DESC& desc) {
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) return 0;
    if (desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) return 1;
    return 2;
}

// Indexed by categoryIndex, so the order must stay buffers, targets, other textures.
constexpr D3D12_HEAP_FLAGS CategoryHeapFlags[3] = {
    D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS,
    D3D12_HEAP_FLAG_ALLOW_ONLY_RT_DS_TEXTURES,
    D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES,
};

bool takeFrom(D3D12MemoryBlock& block, uint64_t size, uint64_t alignment, uint64_t& offset) {
    if (block.linear) {
        // Alignment padding in a linear block is lost until the block resets.
        const uint64_t start = alignUp(block.linearEnd, alignment);
        if (start + size > block.size) return false;
        offset = start;
        block.linearEnd = start + size;
        return true;
    }
    // The first range that fits is taken, in offset order. With a free range at 100 of length
    // 1000, a request for 200 aligned to 256 starts at 256 and leaves two ranges: 156 at 100 and
    // 644 at 456.
    for (auto it = block.freeRanges.begin(); it != block.freeRanges.end(); ++it) {
        const uint64_t start = alignUp(it->first, alignment);
        const uint64_t end = it->first + it->second;
        if (start + size > end) continue;
        const uint64_t rangeStart = it->first;
        block.freeRanges.erase(it);
        if (start > rangeStart) block.freeRanges[rangeStart] = start - rangeStart;
        if (start + size < end) block.freeRanges[start + size] = end - (start + size);
        offset = start;
        return true;
    }
    return false;
}

void giveBack(D3D12MemoryBlock& block, uint64_t offset, uint64_t size) {
    if (block.linear) {
        // Linear space comes back all at once, when the last allocation is gone; free lowers the
        // count before it calls this.
        if (block.liveAllocations == 0) block.linearEnd = 0;
        return;
    }
    uint64_t start = offset;
    uint64_t length = size;
    // Joins the returned range with the free neighbours that touch it, so that free space does not
    // splinter. With 100 free at 0 and 100 free at 300, returning 200 at 100 leaves one range of
    // 400 at 0.
    auto after = block.freeRanges.lower_bound(offset);
    if (after != block.freeRanges.begin()) {
        auto before = std::prev(after);
        if (before->first + before->second == start) {
            start = before->first;
            length += before->second;
            block.freeRanges.erase(before);
        }
    }
    if (after != block.freeRanges.end() && after->first == offset + size) {
        length += after->second;
        block.freeRanges.erase(after);
    }
    block.freeRanges[start] = length;
}

std::unique_ptr<D3D12MemoryBlock> createBlock(ID3D12Device* device, const D3D12PoolDesc& desc, uint64_t size) {
    D3D12_HEAP_DESC heapDesc = {};
    heapDesc.SizeInBytes = size;
    heapDesc.Properties.Type = desc.heapType;
    // Heaps need this larger alignment to accept multisampled textures.
    heapDesc.Alignment = D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;
    heapDesc.Flags = desc.heapFlags;
    ID3D12Heap* heap = nullptr;
    if (FAILED(device->CreateHeap(&heapDesc, d3d12Iid<ID3D12Heap>(), reinterpret_cast<void**>(&heap)))) return nullptr;
    auto block = std::make_unique<D3D12MemoryBlock>();
    block->heap = heap;
    block->size = size;
    block->heapFlags = desc.heapFlags;
    block->linear = (desc.flags & D3D12PoolFlagLinear) != 0;
    if (!block->linear) block->freeRanges[0] = size;
    return block;
}

}  // namespace

// Deletes the object itself, with no reference count, so the pointer is dead after one call.
void D3D12Allocation::Release() {
    if (allocator != nullptr) allocator->free(*this);
    delete this;
}

D3D12MemoryPool::D3D12MemoryPool(D3D12MemoryAllocator* allocator, const D3D12PoolDesc& desc)
    : allocator(allocator), desc(desc) {
    // The parameter hides the member, so this-> is needed to change the stored copy.
    if (this->desc.blockSize == 0) this->desc.blockSize = D3D12MemoryAllocator::DefaultBlockSize;
}

// Allocations hold raw pointers to these blocks, so they have to be released before the pool goes.
D3D12MemoryPool::~D3D12MemoryPool() {
    for (auto& block : blocks) {
        if (block->heap != nullptr) block->heap->Release();
    }
}

D3D12MemoryAllocator::D3D12MemoryAllocator(ID3D12Device* device) : device(device) {
    constexpr D3D12_HEAP_TYPE types[3] = {D3D12_HEAP_TYPE_DEFAULT, D3D12_HEAP_TYPE_UPLOAD, D3D12_HEAP_TYPE_READBACK};
    // These pools start without blocks; their heaps are created on first use.
    for (int t = 0; t < 3; t++) {
        for (int c = 0; c < 3; c++) {
            D3D12PoolDesc desc;
            desc.heapType = types[t];
            desc.heapFlags = CategoryHeapFlags[c];
            defaultPools[t][c] = std::make_unique<D3D12MemoryPool>(this, desc);
        }
    }
}

D3D12MemoryAllocator::~D3D12MemoryAllocator() = default;

// Tries the existing blocks, then adds one of blockSize if the pool may grow; a maxBlockCount of 0
// means no limit.
bool D3D12MemoryAllocator::allocateIn(D3D12MemoryPool& pool, uint64_t size, uint64_t alignment,
                                      D3D12Allocation& allocation) {
    for (auto& block : pool.blocks) {
        uint64_t offset = 0;
        if (takeFrom(*block, size, alignment, offset)) {
            block->liveAllocations++;
            allocation.block = block.get();
            allocation.offset = offset;
            allocation.size = size;
            return true;
        }
    }
    if (pool.desc.maxBlockCount != 0 && pool.blocks.size() >= pool.desc.maxBlockCount) return false;
    if (size > pool.desc.blockSize) return false;
    auto block = createBlock(device, pool.desc, pool.desc.blockSize);
    if (!block) return false;
    block->pool = &pool;
    uint64_t offset = 0;
    // This cannot fail: the block is empty, offset 0 suits any alignment, and size was checked
    // against blockSize above.
    takeFrom(*block, size, alignment, offset);
    block->liveAllocations++;
    allocation.block = block.get();
    allocation.offset = offset;
    allocation.size = size;
    pool.blocks.push_back(std::move(block));
    return true;
}

void D3D12MemoryAllocator::free(D3D12Allocation& allocation) {
    // Committed resources have no block, and the pointer is cleared below, so a repeated free does
    // nothing.
    if (allocation.block == nullptr) return;
    std::lock_guard lock(mutex);
    D3D12MemoryBlock& block = *allocation.block;
    block.liveAllocations--;
    giveBack(block, allocation.offset, allocation.size);
    allocation.block = nullptr;
}

HRESULT D3D12MemoryAllocator::CreatePool(const D3D12PoolDesc& desc, D3D12MemoryPool** pool) {
    if (pool == nullptr) return E_INVALIDARG;
    auto created = std::make_unique<D3D12MemoryPool>(this, desc);
    std::lock_guard lock(mutex);
    for (uint32_t i = 0; i < desc.minBlockCount; i++) {
        // The pool's own desc is used because its constructor has replaced a zero blockSize there.
        // If a block fails, created releases the heaps made so far.
        auto block = createBlock(device, created->desc, created->desc.blockSize);
        if (!block) return E_OUTOFMEMORY;
        block->pool = created.get();
        created->blocks.push_back(std::move(block));
    }
    *pool = created.release();
    return S_OK;
}

HRESULT D3D12MemoryAllocator::CreateResource(const D3D12AllocationDesc& allocationDesc,
                                             const D3D12_RESOURCE_DESC& resourceDesc,
                                             D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                                             D3D12Allocation** allocation, ID3D12Resource** resource) {
    *allocation = nullptr;
    *resource = nullptr;
    D3D12_RESOURCE_ALLOCATION_INFO info = {};
    device->GetResourceAllocationInfo(&info, 0, 1, &resourceDesc);
    if (info.SizeInBytes == UINT64_MAX) return E_INVALIDARG;

    D3D12MemoryPool* pool = allocationDesc.customPool;
    if (pool == nullptr) {
        pool = defaultPools[heapTypeIndex(allocationDesc.heapType)][categoryIndex(resourceDesc)].get();
    }
    // Without a custom pool, anything over half a block gets its own memory: with 64 MiB blocks,
    // 32 MiB is still placed and more is committed.
    const bool committed = (allocationDesc.flags & D3D12AllocationFlagCommitted) != 0 ||
                           (allocationDesc.customPool == nullptr && info.SizeInBytes > pool->desc.blockSize / 2);

    auto* result = new D3D12Allocation();
    result->allocator = this;
    HRESULT hr;
    if (committed) {
        D3D12_HEAP_PROPERTIES heapProperties = {};
        heapProperties.Type = pool->desc.heapType;
        hr = device->CreateCommittedResource(&heapProperties, D3D12_HEAP_FLAG_NONE, &resourceDesc, initialState,
                                             clearValue, d3d12Iid<ID3D12Resource>(),
                                             reinterpret_cast<void**>(resource));
    } else {
        bool placed;
        {
            std::lock_guard lock(mutex);
            placed = allocateIn(*pool, info.SizeInBytes, std::max<uint64_t>(info.Alignment, 1), *result);
        }
        if (!placed) {
            delete result;
            return E_OUTOFMEMORY;
        }
        hr = device->CreatePlacedResource(result->block->heap, result->offset, &resourceDesc, initialState,
                                          clearValue, d3d12Iid<ID3D12Resource>(),
                                          reinterpret_cast<void**>(resource));
    }
    if (FAILED(hr)) {
        *resource = nullptr;
        // Release returns the placed range and takes the mutex itself, so the lock above has to
        // end before this point; a committed result has no range to return.
        result->Release();
        return hr;
    }
    *allocation = result;
    return S_OK;
}

}  // namespace Vidra
