// Descriptor heap allocators (best fit over free ranges, merged on free) and
// descriptor sets, which own one block of each shader-visible heap.

#include <algorithm>
#include <cstdio>

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

// Hands out blocks of descriptor slots from fixed-size D3D12 heaps and writes resource views into
// them. An allocator keeps its free ranges in two linked indexes, one by offset for merging and
// one by size for fitting. A descriptor set flattens its ranges into a table from descriptor index
// to slot, then takes one block from the device's view allocator and one from its sampler
// allocator, as needed. Each setter resolves its index through that table, which also widens the
// block's dirty range, then creates the view in the CPU-only heap. The set's destructor returns
// the blocks, so the device and its allocators must outlive it.
D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t capacity,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    : capacity(capacity), device(device) {
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = heapType;
    desc.NumDescriptors = capacity;
    // Views are written to this CPU-only heap first. D3D12 requires the source of a descriptor
    // copy to be a heap that is not shader-visible.
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    HRESULT hr = device->d3d->CreateDescriptorHeap(&desc, d3d12Iid<ID3D12DescriptorHeap>(),
                                                   reinterpret_cast<void**>(&heap));
    if (FAILED(hr)) {
        heap = nullptr;
        d3d12ReportFailure("CreateDescriptorHeap", hr);
        return;
    }
    // D3D12 accepts the shader-visible flag for these two heap types alone, so render target and
    // depth heaps get no second heap. Both heaps have the same capacity, so one offset names the
    // same slot in each.
    const bool shaderVisible =
        heapType == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    if (shaderVisible) {
        desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
        hr = device->d3d->CreateDescriptorHeap(&desc, d3d12Iid<ID3D12DescriptorHeap>(),
                                               reinterpret_cast<void**>(&shaderHeap));
        if (FAILED(hr)) {
            shaderHeap = nullptr;
            d3d12ReportFailure("CreateDescriptorHeap", hr);
            return;
        }
        shaderCPUStart = shaderHeap->GetCPUDescriptorHandleForHeapStart();
        shaderGPUStart = shaderHeap->GetGPUDescriptorHandleForHeapStart();
    }
    cpuStart = heap->GetCPUDescriptorHandleForHeapStart();
    // The step between descriptors depends on the heap type and the GPU, so it has to be queried
    // rather than taken from a struct size.
    descriptorSize = device->d3d->GetDescriptorHandleIncrementSize(heapType);
    // Reached only when every needed heap exists. After an early return the free maps stay empty,
    // so allocate finds no range and reports InvalidOffset.
    insertFree(0, capacity);
    freeCount = capacity;
}

D3D12DescriptorHeapAllocator::~D3D12DescriptorHeapAllocator() {
    if (heap != nullptr) heap->Release();
    if (shaderHeap != nullptr) shaderHeap->Release();
}

// Records one free range in both maps. The size entry stores an iterator to the offset entry, so
// the two must be added and removed together. It takes no lock itself; allocate and free call it
// with the mutex held.
void D3D12DescriptorHeapAllocator::insertFree(uint32_t offset, uint32_t count) {
    auto it = offsetFreeMap.emplace(offset, count).first;
    sizeFreeMap.emplace(count, it);
}

uint32_t D3D12DescriptorHeapAllocator::allocate(uint32_t count) {
    std::lock_guard lock(mutex);
    // A quick reject on the total. Passing it doesn't promise success: with two separate free
    // ranges of 4, a request for 6 gets past here and fails at the size lookup.
    if (count > freeCount) return InvalidOffset;
    // The smallest range that is large enough wins. With free ranges of 10 slots at 0 and 4 slots
    // at 20, a request for 3 returns 20 and leaves 1 free slot at 23.
    auto fit = sizeFreeMap.lower_bound(count);
    if (fit == sizeFreeMap.end()) return InvalidOffset;
    const uint32_t offset = fit->second->first;
    const uint32_t size = fit->second->second;
    // The offset entry goes first because its iterator is read out of the size entry, which the
    // next line destroys. Offset and size were copied out above for the same reason.
    offsetFreeMap.erase(fit->second);
    sizeFreeMap.erase(fit);
    if (size > count) insertFree(offset + count, size - count);
    freeCount -= count;
    return offset;
}

// The caller must pass the same offset and count it was given, since the allocator keeps no record
// of blocks in use. Neighbours are merged: with 4 slots free at 0 and 8 free at 8, freeing 4 at 4
// leaves a single range of 16 at 0.
void D3D12DescriptorHeapAllocator::free(uint32_t offset, uint32_t count) {
    std::lock_guard lock(mutex);
    freeCount += count;
    auto eraseBySize = [this](OffsetMap::iterator it) {
        // Several ranges can share a size, so the entry is identified by its iterator. The offset
        // entry is erased last because the search still reads and compares it.
        auto range = sizeFreeMap.equal_range(it->second);
        for (auto s = range.first; s != range.second; ++s) {
            if (s->second == it) {
                sizeFreeMap.erase(s);
                break;
            }
        }
        offsetFreeMap.erase(it);
    };
    uint32_t start = offset;
    uint32_t size = count;
    // The first free range at or beyond the block. The one before it, if there is one, is the only
    // candidate for merging on the left.
    auto after = offsetFreeMap.lower_bound(offset);
    if (after != offsetFreeMap.begin()) {
        auto before = std::prev(after);
        if (before->first + before->second == offset) {
            start = before->first;
            size += before->second;
            eraseBySize(before);
        }
    }
    // This tests the original end of the block, not start + size, because start and size may
    // already include the left neighbour.
    if (after != offsetFreeMap.end() && after->first == offset + count) {
        size += after->second;
        eraseBySize(after);
    }
    insertFree(start, size);
}

// Handle in the CPU-only heap, where views are created. The index counts from the start of the
// heap, not of a set's block, and must be below capacity.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getCPUHandleAt(uint32_t index) const {
    return {cpuStart.ptr + SIZE_T(index) * descriptorSize};
}

// This and the GPU variant below have a meaning only for view and sampler heaps, since the shader
// heap's start handles aren't set for other types.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getShaderCPUHandleAt(uint32_t index) const {
    return {shaderCPUStart.ptr + SIZE_T(index) * descriptorSize};
}

D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getShaderGPUHandleAt(uint32_t index) const {
    return {shaderGPUStart.ptr + UINT64(index) * descriptorSize};
}

// Descriptor sets.

D3D12DescriptorSet::D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc) : device(device) {
    // Views and samplers live in different heaps, so each gets its own running slot number. Ranges
    // of 2 textures, 1 sampler and 1 constant buffer give heap indices 0, 1, 0, 2, with 3 view
    // slots and 1 sampler slot to allocate.
    uint32_t viewCounter = 0;
    uint32_t samplerCounter = 0;
    const uint32_t rangeCount = desc.descriptorRangesCount - ((desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) ? 1 : 0);
    for (uint32_t r = 0; r < rangeCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        const bool sampler = range.type == RenderDescriptorRangeType::SAMPLER;
        for (uint32_t i = 0; i < range.count; i++) {
            descriptorTypes.push_back(range.type);
            if (sampler && range.immutableSampler != nullptr) {
                // An immutable sampler takes no heap slot. The 0 is a placeholder that keeps both
                // tables aligned with the descriptor index.
                descriptorHeapIndices.push_back(0);
            } else if (sampler) {
                descriptorHeapIndices.push_back(samplerCounter++);
            } else {
                descriptorHeapIndices.push_back(viewCounter++);
            }
        }
    }
    // The boundless range adds one table entry, holding its first slot, while the counter reserves
    // boundlessRangeSize slots. resolveIndex works out the rest from that entry, so it must stay
    // last in the table.
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        const RenderDescriptorRange& range = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        descriptorTypes.push_back(range.type);
        uint32_t& counter = range.type == RenderDescriptorRangeType::SAMPLER ? samplerCounter : viewCounter;
        descriptorHeapIndices.push_back(counter);
        counter += desc.boundlessRangeSize;
    }
    lastIndex = descriptorTypes.empty() ? 0 : uint32_t(descriptorTypes.size() - 1);

    if (viewCounter > 0) {
        const uint32_t offset = device->viewHeapAllocator->allocate(viewCounter);
        if (offset == D3D12DescriptorHeapAllocator::InvalidOffset) {
            fprintf(stderr, "Allocator was unable to find free space for the set.");
            // The set still exists after a failed allocation, but without this block, and the
            // sampler block isn't attempted. If only the sampler allocation fails, the view block
            // is kept until destruction.
            return;
        }
        viewAllocation = {offset, viewCounter};
    }
    if (samplerCounter > 0) {
        const uint32_t offset = device->samplerHeapAllocator->allocate(samplerCounter);
        if (offset == D3D12DescriptorHeapAllocator::InvalidOffset) {
            fprintf(stderr, "Allocator was unable to find free space for the set.");
            return;
        }
        samplerAllocation = {offset, samplerCounter};
    }
}

D3D12DescriptorSet::~D3D12DescriptorSet() {
    if (viewAllocation.count > 0) device->viewHeapAllocator->free(viewAllocation.offset, viewAllocation.count);
    if (samplerAllocation.count > 0) {
        device->samplerHeapAllocator->free(samplerAllocation.offset, samplerAllocation.count);
    }
}

// Turns a descriptor index into a CPU handle and the slot's declared type, and marks the slot
// dirty. The sampler flag picks the block and heap. On false the handle is not set, so callers
// must stop.
bool D3D12DescriptorSet::resolveIndex(uint32_t descriptorIndex, bool sampler, RenderDescriptorRangeType& type,
                                      D3D12_CPU_DESCRIPTOR_HANDLE& handle) {
    if (descriptorTypes.empty()) return false;
    // Indices beyond the table continue from its last entry. With 1 sampler, 2 textures and a
    // boundless texture range, the heap indices are 0, 0, 1, 2 and lastIndex is 3, so descriptor
    // 50 lands at 2 + 47 = 49 in the view block.
    const uint32_t k = std::min(descriptorIndex, lastIndex);
    const uint32_t position = descriptorHeapIndices[k] + (descriptorIndex - k);
    type = descriptorTypes[k];
    Block& block = sampler ? samplerAllocation : viewAllocation;
    DirtyRange& dirty = sampler ? samplerDirty : viewDirty;
    // A write past the block (a set whose allocation failed, or an index past
    // the boundless range) would land in another set's slots.
    if (position >= block.count) return false;
    D3D12DescriptorHeapAllocator& allocator = sampler ? *device->samplerHeapAllocator : *device->viewHeapAllocator;
    handle = allocator.getCPUHandleAt(block.offset + position);
    // Dirty positions are relative to the block and form one span that also covers untouched slots
    // between writes. From position 5 alone, a write at 2 gives first 2, count 4; a write at 9
    // then gives count 8.
    if (dirty.count == 0) {
        dirty = {position, 1};
    } else if (position < dirty.first) {
        // The count must grow before first is overwritten, because it needs the old start.
        dirty.count += dirty.first - position;
        dirty.first = position;
    } else if (position >= dirty.first + dirty.count) {
        dirty.count = position - dirty.first + 1;
    }
    return true;
}

void D3D12DescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                   const RenderBufferStructuredView* structuredView,
                                   const RenderBufferFormattedView* formattedView) {
    if (buffer == nullptr) return;
    const auto* d3dBuffer = static_cast<const D3D12Buffer*>(buffer);
    RenderDescriptorRangeType type;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    if (!resolveIndex(descriptorIndex, false, type, handle)) return;
    if (d3dBuffer->resource == nullptr) return;
    // A size of 0 means the whole buffer.
    const uint64_t size = bufferSize == 0 ? d3dBuffer->desc.size : bufferSize;
    ID3D12Resource* resource = d3dBuffer->resource;
    const auto* formatted = static_cast<const D3D12BufferFormattedView*>(formattedView);
    // The type declared for the slot decides which view is built, not the optional view arguments.
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: {
        D3D12_CONSTANT_BUFFER_VIEW_DESC view = {};
        view.BufferLocation = resource->GetGPUVirtualAddress();
        // D3D12 wants constant buffer view sizes in multiples of 256 bytes, so 300 becomes 512.
        view.SizeInBytes = UINT((size + 255) / 256 * 256);
        device->d3d->CreateConstantBufferView(&view, handle);
        break;
    }
    case RenderDescriptorRangeType::FORMATTED_BUFFER:
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER: {
        D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
        view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        if (type == RenderDescriptorRangeType::FORMATTED_BUFFER) {
            if (formatted == nullptr) return;
            view.Format = DXGI_FORMAT(renderFormatToDXGI(formatted->format));
            view.Buffer.NumElements = UINT(size / renderFormatBytesPerBlock(formatted->format));
        } else if (type == RenderDescriptorRangeType::STRUCTURED_BUFFER) {
            if (structuredView == nullptr || structuredView->structureByteStride == 0) return;
            // Structured views carry their layout in the stride, and D3D12 requires the format to
            // be unknown.
            view.Format = DXGI_FORMAT_UNKNOWN;
            view.Buffer.FirstElement = structuredView->firstElement;
            view.Buffer.NumElements = UINT(size / structuredView->structureByteStride);
            view.Buffer.StructureByteStride = structuredView->structureByteStride;
        } else {
            // Raw views are addressed in 32-bit units and need this format together with the raw
            // flag; 64 bytes make 16 elements.
            view.Format = DXGI_FORMAT_R32_TYPELESS;
            view.Buffer.NumElements = UINT(size / 4);
            view.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
        }
        device->d3d->CreateShaderResourceView(resource, &view, handle);
        break;
    }
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: {
        D3D12_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        if (type == RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER) {
            if (formatted == nullptr) return;
            view.Format = DXGI_FORMAT(renderFormatToDXGI(formatted->format));
            view.Buffer.NumElements = UINT(size / renderFormatBytesPerBlock(formatted->format));
        } else if (type == RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER) {
            if (structuredView == nullptr || structuredView->structureByteStride == 0) return;
            view.Format = DXGI_FORMAT_UNKNOWN;
            view.Buffer.FirstElement = structuredView->firstElement;
            view.Buffer.NumElements = UINT(size / structuredView->structureByteStride);
            view.Buffer.StructureByteStride = structuredView->structureByteStride;
        } else {
            view.Format = DXGI_FORMAT_R32_TYPELESS;
            view.Buffer.NumElements = UINT(size / 4);
            view.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
        }
        // The null second argument means no counter resource is attached, so the view has no
        // append/consume counter.
        device->d3d->CreateUnorderedAccessView(resource, nullptr, &view, handle);
        break;
    }
    default: break;
    }
}

void D3D12DescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout,
                                    const RenderTextureView* textureView) {
    if (texture == nullptr) return;
    const auto* d3dTexture = static_cast<const D3D12Texture*>(texture);
    const auto* view = static_cast<const D3D12TextureView*>(textureView);
    RenderDescriptorRangeType type;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    if (!resolveIndex(descriptorIndex, false, type, handle)) return;
    if (d3dTexture->resource == nullptr) return;
    if (type == RenderDescriptorRangeType::TEXTURE) {
        if (view == nullptr) {
            // With a null description D3D12 derives a default view from the resource's own format
            // and dimensions.
            device->d3d->CreateShaderResourceView(d3dTexture->resource, nullptr, handle);
            return;
        }
        D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.Format = DXGI_FORMAT(view->format);
        srv.Shader4ComponentMapping = view->componentMapping;
        switch (view->dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
            srv.Texture1D.MipLevels = view->mipLevels;
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            if (d3dTexture->desc.multisampling.sampleCount >= 2) {
                // Multisampled textures have no mip chain, so this dimension has no mip count to
                // fill in.
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                srv.Texture2D.MipLevels = view->mipLevels;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            srv.Texture3D.MipLevels = view->mipLevels;
            break;
        default: return;
        }
        device->d3d->CreateShaderResourceView(d3dTexture->resource, &srv, handle);
    } else if (type == RenderDescriptorRangeType::READ_WRITE_TEXTURE) {
        if (view == nullptr) {
            device->d3d->CreateUnorderedAccessView(d3dTexture->resource, nullptr, nullptr, handle);
            return;
        }
        // An unordered access view exposes a single mip level, hence mipSlice here where the
        // read-only view takes a mip count.
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
        uav.Format = DXGI_FORMAT(view->format);
        switch (view->dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
            uav.Texture1D.MipSlice = view->mipSlice;
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
            uav.Texture2D.MipSlice = view->mipSlice;
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            uav.Texture3D.MipSlice = view->mipSlice;
            // All ones selects every depth slice from the first one, which is left at 0.
            uav.Texture3D.WSize = UINT(-1);
            break;
        default: return;
        }
        device->d3d->CreateUnorderedAccessView(d3dTexture->resource, nullptr, &uav, handle);
    }
}

void D3D12DescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) return;
    RenderDescriptorRangeType type;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    // Passing true resolves against the sampler block, whose slots are numbered separately from
    // the views.
    if (!resolveIndex(descriptorIndex, true, type, handle)) return;
    device->d3d->CreateSampler(&static_cast<const D3D12Sampler*>(sampler)->samplerDesc, handle);
}

// vkd3d has no acceleration-structure views; the slot stays as it is.
void D3D12DescriptorSet::setAccelerationStructure(uint32_t, const RenderAccelerationStructure*) {}

}  // namespace Vidra
