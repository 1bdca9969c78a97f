// Buffers, formatted views, textures with their target descriptors, texture
// views, pools, samplers, shaders and acceleration-structure records.

#include <cstdio>
#include <cstring>

#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

namespace {

// Names are for debugging tools only; code points are widened one by one.
std::vector<WCHAR> wideName(const std::string& name) {
    // Decodes UTF-8 by lead byte. For the bytes C3 A9, the lead gives length 2 and code 0x03, and
    // the continuation byte makes it (0x03 << 6) | 0x29 = 0xE9, pushed as one wide character.
    std::vector<WCHAR> wide;
    for (size_t i = 0; i < name.size();) {
        const auto c = uint8_t(name[i]);
        uint32_t code = c;
        size_t length = 1;
        // The lead byte's high bits give the sequence length, and the mask keeps its payload bits.
        // The tests run from the largest threshold down because a byte of 0xF0 or more would also
        // pass the 0xE0 and 0xC0 tests.
        if (c >= 0xF0) length = 4, code = c & 0x07;
        else if (c >= 0xE0) length = 3, code = c & 0x0F;
        else if (c >= 0xC0) length = 2, code = c & 0x1F;
        // A sequence cut off by the end of the string stops the loop, so the continuation reads
        // below stay in bounds and the name keeps what was decoded before it.
        if (i + length > name.size()) break;
        for (size_t k = 1; k < length; k++) code = (code << 6) | (uint8_t(name[i + k]) & 0x3F);
        wide.push_back(WCHAR(code));
        i += length;
    }
    // SetName takes a null-terminated string, so the terminator is part of the vector. An empty
    // name still yields one element, which keeps data() usable.
    wide.push_back(0);
    return wide;
}

D3D12_RESOURCE_DIMENSION textureDimension(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return D3D12_RESOURCE_DIMENSION_TEXTURE1D;
    case RenderTextureDimension::TEXTURE_2D: return D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    case RenderTextureDimension::TEXTURE_3D: return D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    default: return D3D12_RESOURCE_DIMENSION_UNKNOWN;
    }
}

// Lets buffers and textures be created with or without a pool. The result is also null when the
// pool object exists but its native creation failed, since the D3D12Pool constructor nulls
// d3dmaPool in that case.
D3D12MemoryPool* nativePool(D3D12Pool* pool) { return pool != nullptr ? pool->d3dmaPool : nullptr; }

}  // namespace

// Creates the native buffer through the device's allocator, inside the pool if one is given. A
// failure is only reported, not thrown, so the object still exists and the methods below check
// resource for null before using it.
D3D12Buffer::D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    D3D12_RESOURCE_DESC resourceDesc = {};
    resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    resourceDesc.Width = desc.size;
    // D3D12 requires this fixed shape for buffers: height, depth, mip count and sample count of 1,
    // unknown format and row-major layout. Only the width, which is the size in bytes, and the
    // flags vary.
    resourceDesc.Height = 1;
    resourceDesc.DepthOrArraySize = 1;
    resourceDesc.MipLevels = 1;
    resourceDesc.Format = DXGI_FORMAT_UNKNOWN;
    resourceDesc.SampleDesc.Count = 1;
    resourceDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    resourceDesc.Flags = d3d12BufferResourceFlags(desc.flags);
    // The chosen state is kept in resourceState and also passed to CreateResource below, so the
    // tracked state and the real one agree from the start.
    resourceState = d3d12BufferInitialState(desc);

    D3D12AllocationDesc allocationDesc;
    allocationDesc.flags = desc.committed ? D3D12AllocationFlagCommitted : 0;
    allocationDesc.heapType = d3d12HeapType(desc.heapType);
    allocationDesc.customPool = nativePool(pool);
    const HRESULT hr = device->allocator->CreateResource(allocationDesc, resourceDesc,
                                                         D3D12_RESOURCE_STATES(resourceState), nullptr, &allocation,
                                                         &resource);
    if (FAILED(hr)) d3d12ReportFailure("CreateResource", hr);
}

// The resource and its allocation are separate references, so both are released, the resource
// first because it sits in the memory that the allocation holds.
D3D12Buffer::~D3D12Buffer() {
    if (allocation != nullptr) {
        if (resource != nullptr) resource->Release();
        allocation->Release();
    }
}

// Returns null when the buffer was never created. A null readRange tells D3D12 that the CPU may
// read the whole subresource, while a range whose begin equals its end says it will read nothing,
// so the two are not interchangeable.
void* D3D12Buffer::map(uint32_t subresource, const RenderRange* readRange) {
    if (resource == nullptr) return nullptr;
    void* data = nullptr;
    D3D12_RANGE range = {};
    if (readRange != nullptr) range = {SIZE_T(readRange->begin), SIZE_T(readRange->end)};
    resource->Map(subresource, readRange != nullptr ? &range : nullptr, &data);
    return data;
}

// Mirrors map: a null writtenRange means the whole subresource may have been written, and an empty
// range means nothing was.
void D3D12Buffer::unmap(uint32_t subresource, const RenderRange* writtenRange) {
    if (resource == nullptr) return;
    D3D12_RANGE range = {};
    if (writtenRange != nullptr) range = {SIZE_T(writtenRange->begin), SIZE_T(writtenRange->end)};
    resource->Unmap(subresource, writtenRange != nullptr ? &range : nullptr);
}

std::unique_ptr<RenderBufferFormattedView> D3D12Buffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<D3D12BufferFormattedView>(this, format);
}

void D3D12Buffer::setName(const std::string& name) {
    if (resource != nullptr) resource->SetName(wideName(name).data());
}

// Creates the texture in the default heap and then, depending on the usage flags, the descriptors
// needed to bind it as a target. On failure it returns before making descriptors, so
// targetHeapCount is not set by this path.
D3D12Texture::D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), desc(desc) {
    D3D12_RESOURCE_DESC resourceDesc = {};
    resourceDesc.Dimension = textureDimension(desc.dimension);
    resourceDesc.Width = desc.width;
    resourceDesc.Height = desc.height;
    resourceDesc.DepthOrArraySize = desc.depth;
    resourceDesc.MipLevels = desc.mipLevels;
    resourceDesc.Format = DXGI_FORMAT(renderFormatToDXGI(desc.format));
    resourceDesc.SampleDesc.Count = desc.multisampling.sampleCount;
    resourceDesc.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR
                              ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                              : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    // Flags are gathered in a plain integer and cast once at the end. Each usage must be declared
    // here, since D3D12 refuses to create a view of a kind the resource does not allow.
    uint32_t flags = D3D12_RESOURCE_FLAG_NONE;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    resourceDesc.Flags = D3D12_RESOURCE_FLAGS(flags);

    D3D12_CLEAR_VALUE clearValue = {};
    if (desc.optimizedClearValue != nullptr) {
        clearValue.Format = DXGI_FORMAT(renderFormatToDXGI(desc.optimizedClearValue->format));
        static_assert(sizeof(clearValue.Color) == 16 && sizeof(desc.optimizedClearValue->color) == 16);
        // Color shares a union with the smaller depth-stencil value in D3D12_CLEAR_VALUE, so
        // copying 16 bytes fills the whole union whichever member the format selects.
        memcpy(clearValue.Color, &desc.optimizedClearValue->color, 16);
    }

    D3D12AllocationDesc allocationDesc;
    allocationDesc.flags = desc.committed ? D3D12AllocationFlagCommitted : 0;
    allocationDesc.heapType = D3D12_HEAP_TYPE_DEFAULT;
    allocationDesc.customPool = nativePool(pool);
    const HRESULT hr = device->allocator->CreateResource(
        allocationDesc, resourceDesc, D3D12_RESOURCE_STATE_COMMON,
        desc.optimizedClearValue != nullptr ? &clearValue : nullptr, &allocation, &resource);
    if (FAILED(hr)) {
        d3d12ReportFailure("CreateResource", hr);
        return;
    }
    // A texture has one set of target heap fields, so it gets either colour or depth descriptors.
    // With both flags set, the colour branch wins.
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) {
        createRenderTargetHeap();
    } else if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        createDepthStencilHeap();
    }
}

// Wraps a resource that was created elsewhere, as the swap chain does with its buffers. No
// allocation is made, and the caller's reference is taken over without an AddRef: the destructor
// releases it unless resource has been set to null first.
D3D12Texture::D3D12Texture(D3D12Device* device, ID3D12Resource* resource, const RenderTextureDesc& desc)
    : resource(resource), device(device), desc(desc) {
    createRenderTargetHeap();
}

// Descriptors go back to their heap first. An allocation marks a texture made through the
// allocator, which has two references to drop; otherwise only a wrapped resource, if still set, is
// released.
D3D12Texture::~D3D12Texture() {
    releaseTargetHeap();
    if (allocation != nullptr) {
        if (resource != nullptr) resource->Release();
        allocation->Release();
    } else if (resource != nullptr) {
        resource->Release();
    }
}

// A zero count means that no descriptors are held, and the count is reset after freeing. Repeated
// calls are therefore harmless, which the swap chain relies on when it calls this before the
// destructor does.
void D3D12Texture::releaseTargetHeap() {
    if (targetHeapCount == 0) return;
    D3D12DescriptorHeapAllocator& heap =
        targetHeapIsDepth ? *device->depthTargetHeapAllocator : *device->colorTargetHeapAllocator;
    heap.free(targetHeapIndex, targetHeapCount);
    targetHeapCount = 0;
}

// Takes one slot in the device's colour heap and writes the view there. If the heap is full, the
// target fields stay untouched, so releaseTargetHeap will not free a slot that was never taken. A
// caller replacing the resource must release the old slot first, or its index is overwritten.
void D3D12Texture::createRenderTargetHeap() {
    const uint32_t index = device->colorTargetHeapAllocator->allocate(1);
    if (index == D3D12DescriptorHeapAllocator::InvalidOffset) {
        fprintf(stderr, "Allocator was unable to find free space for the set.");
        return;
    }
    targetHeapIndex = index;
    targetHeapCount = 1;
    targetHeapIsDepth = 0;
    D3D12_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT(renderFormatToDXGI(desc.format));
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1D; break;
    case RenderTextureDimension::TEXTURE_2D:
        view.ViewDimension = desc.multisampling.sampleCount < 2 ? D3D12_RTV_DIMENSION_TEXTURE2D
                                                                : D3D12_RTV_DIMENSION_TEXTURE2DMS;
        break;
    case RenderTextureDimension::TEXTURE_3D:
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        // A WSize of 1 with the zero first slice limits the view to the first depth slice of the
        // 3D texture.
        view.Texture3D.WSize = 1;
        break;
    default: break;
    }
    device->d3d->CreateRenderTargetView(resource, &view, device->colorTargetHeapAllocator->getCPUHandleAt(index));
}

// Takes two adjacent slots in the depth heap: index holds the writable view and index + 1 the
// read-only one. Both are freed together through targetHeapCount = 2.
void D3D12Texture::createDepthStencilHeap() {
    const uint32_t index = device->depthTargetHeapAllocator->allocate(2);
    if (index == D3D12DescriptorHeapAllocator::InvalidOffset) {
        fprintf(stderr, "Allocator was unable to find free space for the set.");
        return;
    }
    targetHeapIndex = index;
    targetHeapCount = 2;
    targetHeapIsDepth = 1;
    D3D12_DEPTH_STENCIL_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT(renderFormatToDXGI(desc.format));
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: view.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1D; break;
    case RenderTextureDimension::TEXTURE_2D:
        view.ViewDimension = desc.multisampling.sampleCount < 2 ? D3D12_DSV_DIMENSION_TEXTURE2D
                                                                : D3D12_DSV_DIMENSION_TEXTURE2DMS;
        break;
    default: view.ViewDimension = D3D12_DSV_DIMENSION_UNKNOWN; break;
    }
    view.Flags = D3D12_DSV_FLAG_NONE;
    device->d3d->CreateDepthStencilView(resource, &view, device->depthTargetHeapAllocator->getCPUHandleAt(index));
    // The same view with depth writes ruled out, which lets the texture stay bound for depth
    // testing while shaders read it.
    view.Flags = D3D12_DSV_FLAG_READ_ONLY_DEPTH;
    device->d3d->CreateDepthStencilView(resource, &view, device->depthTargetHeapAllocator->getCPUHandleAt(index + 1));
}

std::unique_ptr<RenderTextureView> D3D12Texture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<D3D12TextureView>(this, viewDesc);
}

void D3D12Texture::setName(const std::string& name) {
    if (resource != nullptr) resource->SetName(wideName(name).data());
}

// Only records the view's parameters; no descriptor is written here. The texture is kept as a
// plain pointer, so it must outlive any use of the view through it.
D3D12TextureView::D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc)
    : texture(texture), dimension(desc.dimension), mipLevels(desc.mipLevels), mipSlice(desc.mipSlice) {
    // Depth textures are read as one-channel float.
    const RenderFormat viewFormat = desc.format == RenderFormat::D32_FLOAT ? RenderFormat::R32_FLOAT : desc.format;
    format = renderFormatToDXGI(viewFormat);
    componentMapping = d3d12ComponentMapping(desc.componentMapping);
}

// Creates no native object: the structure is a range of an existing buffer, given by buffer,
// offset and size. The buffer is not owned.
D3D12AccelerationStructure::D3D12AccelerationStructure(D3D12Device* device,
                                                       const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type), buffer(desc.buffer.buffer), offset(desc.buffer.offset), size(desc.size) {}

// Creates a memory pool for one heap type. On failure d3dmaPool is null, which both nativePool and
// the destructor check.
D3D12Pool::D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc) : device(device), desc(desc) {
    D3D12PoolDesc poolDesc;
    poolDesc.flags = desc.useLinearAlgorithm ? D3D12PoolFlagLinear : 0;
    poolDesc.heapType = d3d12HeapType(desc.heapType);
    poolDesc.heapFlags = desc.allowOnlyBuffers ? D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS : D3D12_HEAP_FLAG_NONE;
    poolDesc.blockSize = 0;
    poolDesc.minBlockCount = desc.minBlockCount;
    poolDesc.maxBlockCount = desc.maxBlockCount;
    const HRESULT hr = device->allocator->CreatePool(poolDesc, &d3dmaPool);
    if (FAILED(hr)) {
        d3dmaPool = nullptr;
        d3d12ReportFailure("CreatePool", hr);
    }
}

D3D12Pool::~D3D12Pool() {
    if (d3dmaPool != nullptr) d3dmaPool->Release();
}

std::unique_ptr<RenderBuffer> D3D12Pool::createBuffer(const RenderBufferDesc& bufferDesc) {
    return std::make_unique<D3D12Buffer>(device, this, bufferDesc);
}

std::unique_ptr<RenderTexture> D3D12Pool::createTexture(const RenderTextureDesc& textureDesc) {
    return std::make_unique<D3D12Texture>(device, this, textureDesc);
}

// Copies the bytecode, so the caller's data may be freed afterwards. Null data or a zero size
// leaves bytes empty, and a null entry point becomes an empty string.
D3D12Shader::D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                         RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    if (data != nullptr && size > 0) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
}

// Translates the description once and stores the result; no descriptor is written here.
D3D12Sampler::D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc)
    : samplerDesc(d3d12SamplerDesc(desc)),
      device(device),
      borderColor(desc.borderColor),
      shaderVisibility(desc.shaderVisibility) {}

}  // namespace Vidra
