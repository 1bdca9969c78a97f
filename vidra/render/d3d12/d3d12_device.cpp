// The Direct3D 12 device: adapter choice, capabilities, the descriptor heap
// allocators and every create operation.

#include <cstdio>

#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

namespace {

// Chooses an adapter, creates the device on it, records what it can do, and then hands out the
// backend's objects. The constructor walks the factory's adapters, lets queryAdapter fill a fresh
// AdapterQuery for each usable candidate, and keeps the device with the most dedicated memory. The
// interface answers start as failures, so a question that goes unasked counts as unsupported.
// D3D12Framebuffer later reads its handles from the target heap allocators built at the end of the
// constructor.
struct AdapterQuery {
    D3D12NativeDevice* device = nullptr;
    uint32_t shaderModel = 0;
    bool options2 = false;
    D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2Data = {};
    bool options5 = false;
    D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5Data = {};
    HRESULT device5Answer = E_NOINTERFACE;
    HRESULT commandList4Answer = E_NOINTERFACE;
    HRESULT device7Answer = E_NOINTERFACE;
};

// Creates the device on the adapter and asks what it can do; false when the
// adapter cannot be used.
bool queryAdapter(dxgi::Adapter* adapter, AdapterQuery& query) {
    // Feature level 11_0 is the minimum asked for. On success the query holds the device
    // reference, which the caller must release or keep.
    if (FAILED(adapter->CreateDevice(D3D_FEATURE_LEVEL_11_0, d3d12Iid<D3D12NativeDevice>(),
                                     reinterpret_cast<void**>(&query.device)))) {
        query.device = nullptr;
        return false;
    }
    // HighestShaderModel is read and written: it goes in as the highest model asked about and
    // comes back as what the device supports, so the result cannot exceed 6_0.
    D3D12_FEATURE_DATA_SHADER_MODEL shaderModel = {D3D_SHADER_MODEL_6_0};
    const HRESULT hr = query.device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &shaderModel, sizeof(shaderModel));
    // E_INVALIDARG does not rule the adapter out; the model is then recorded as 6_0 below. Another
    // failure gives the device back, so a false return leaves the caller nothing to release.
    if (FAILED(hr) && hr != E_INVALIDARG) {
        query.device->Release();
        query.device = nullptr;
        return false;
    }
    query.shaderModel = SUCCEEDED(hr) ? uint32_t(shaderModel.HighestShaderModel) : uint32_t(D3D_SHADER_MODEL_6_0);
    query.options2 = SUCCEEDED(query.device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS2, &query.options2Data,
                                                                sizeof(query.options2Data)));
    query.options5 = SUCCEEDED(query.device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &query.options5Data,
                                                                sizeof(query.options5Data)));
    // Without the tier there is nothing to reach, and the interfaces go unasked.
    if (query.options5 && query.options5Data.RaytracingTier >= D3D12_RAYTRACING_TIER_1_0) {
        query.device5Answer = d3d12InterfaceAnswer(query.device, D3D12IidDevice5);
        query.commandList4Answer = d3d12CommandListAnswer(query.device, D3D12IidGraphicsCommandList4);
        query.device7Answer = d3d12InterfaceAnswer(query.device, D3D12IidDevice7);
    }
    return true;
}

}  // namespace

// Finds out whether this device's command lists offer an interface, which takes a real list to
// ask. A temporary allocator and list are created, queried through d3d12InterfaceAnswer and
// released, so just the HRESULT survives. A failure to create either one is returned as the
// answer.
HRESULT d3d12CommandListAnswer(D3D12NativeDevice* device, const IID& iid) {
    ID3D12CommandAllocator* commandAllocator = nullptr;
    HRESULT hr = device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, d3d12Iid<ID3D12CommandAllocator>(),
                                                reinterpret_cast<void**>(&commandAllocator));
    if (FAILED(hr)) return hr;
    ID3D12GraphicsCommandList* commandList = nullptr;
    hr = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, commandAllocator, nullptr,
                                   d3d12Iid<ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&commandList));
    if (SUCCEEDED(hr)) {
        hr = d3d12InterfaceAnswer(commandList, iid);
        // A list made by CreateCommandList starts out recording, so it is closed before release.
        // The result of Close is not stored, which keeps hr as the interface's answer.
        commandList->Close();
        commandList->Release();
    }
    commandAllocator->Release();
    return hr;
}

// Leaves d3d null when no adapter qualifies, which D3D12Interface::createDevice checks before it
// hands the device out. A null factory skips the loop and ends the same way.
D3D12Device::D3D12Device(D3D12Interface* renderInterface) : renderInterface(renderInterface) {
    dxgi::Factory* factory = renderInterface->dxgiFactory;
    uint64_t chosenMemory = 0;
    for (uint32_t index = 0; factory != nullptr; index++) {
        dxgi::Adapter* candidate = nullptr;
        if (factory->EnumAdapters1(index, &candidate) == DXGI_ERROR_NOT_FOUND) break;
        dxgi::AdapterDesc adapterDesc;
        candidate->GetDesc1(&adapterDesc);
        if (adapterDesc.flags & (dxgi::AdapterFlagRemote | dxgi::AdapterFlagSoftware)) {
            candidate->Release();
            continue;
        }
        AdapterQuery query;
        if (!queryAdapter(candidate, query)) {
            candidate->Release();
            continue;
        }
        // Strictly more memory is needed to replace the current choice, so the earlier adapter
        // wins a tie: with 4, 8 and 8 GiB the second is kept.
        if (!d3d12AdapterReplaces(d3d != nullptr, chosenMemory, adapterDesc.dedicatedVideoMemory)) {
            query.device->Release();
            candidate->Release();
            continue;
        }
        // The previous choice is released before its pointers are overwritten. The candidate's
        // references move into the members, so candidate is not released on this path.
        if (d3d != nullptr) d3d->Release();
        if (adapter != nullptr) adapter->Release();
        d3d = query.device;
        adapter = candidate;
        chosenMemory = adapterDesc.dedicatedVideoMemory;

        // The rest of the loop body is rewritten on each replacement, so that no value of an
        // earlier choice survives; a new per-adapter field belongs here too.
        shaderModel = query.shaderModel;
        const D3D12RaytracingSupport raytracing =
            d3d12RaytracingSupport(query.options5, uint32_t(query.options5Data.RaytracingTier), query.device5Answer,
                                   query.commandList4Answer, query.device7Answer);
        capabilities.raytracing = raytracing.raytracing;
        capabilities.raytracingStateUpdate = raytracing.stateUpdate;
        // The flag is tested first because the tier means nothing when the options query failed.
        capabilities.sampleLocations =
            query.options2 && query.options2Data.ProgrammableSamplePositionsTier >
                                  D3D12_PROGRAMMABLE_SAMPLE_POSITIONS_TIER_NOT_SUPPORTED;
        description.name = adapterDesc.description;
        description.vendorId = adapterDesc.vendorId;
        description.dedicatedVideoMemory = adapterDesc.dedicatedVideoMemory;
        uint64_t driverVersion = 0;
        description.driverVersion = SUCCEEDED(candidate->CheckInterfaceSupport(&driverVersion)) ? driverVersion : 0;
    }

    if (d3d == nullptr) {
        fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }

    allocator = new D3D12MemoryAllocator(d3d);

    if (capabilities.raytracing) {
        RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.isLocal = false;
        rtDummyGlobalPipelineLayout = createPipelineLayout(layoutDesc);
        layoutDesc.isLocal = true;
        rtDummyLocalPipelineLayout = createPipelineLayout(layoutDesc);
    }

    capabilities.descriptorIndexing = true;
    capabilities.scalarBlockLayout = true;
    capabilities.presentWait = true;
    capabilities.displayTiming = false;
    capabilities.maxTextureSize = 16384;
    // This must follow the loop, which fills in the chosen adapter's memory size. The limit itself
    // is excluded: exactly 512 MiB gives false.
    capabilities.preferHDR = d3d12PrefersHDR(description.dedicatedVideoMemory);

    // Direct3D 12 keeps samplers, render targets and depth targets in heap types of their own, so
    // each kind gets a separate allocator.
    viewHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, ViewHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    samplerHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, SamplerHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    colorTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, TargetHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depthTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, TargetHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
}

D3D12Device::~D3D12Device() {
    viewHeapAllocator.reset();
    samplerHeapAllocator.reset();
    rtDummyGlobalPipelineLayout.reset();
    rtDummyLocalPipelineLayout.reset();
    // The memory allocator stores the device pointer without adding a reference, so it goes before
    // d3d is released.
    delete allocator;
    if (d3d != nullptr) d3d->Release();
    if (adapter != nullptr) adapter->Release();
    description.name.clear();
    colorTargetHeapAllocator.reset();
    depthTargetHeapAllocator.reset();
}

// Like the other create methods, this hands ownership to the caller and keeps no record of the
// object, which is given a raw pointer to this device.
std::unique_ptr<RenderDescriptorSet> D3D12Device::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<D3D12DescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> D3D12Device::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                        RenderShaderFormat format) {
    return std::make_unique<D3D12Shader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> D3D12Device::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<D3D12Sampler>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<D3D12ComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<D3D12GraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderCommandQueue> D3D12Device::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<D3D12CommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> D3D12Device::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<D3D12Buffer>(this, nullptr, desc);
}

// The cast gives the null a D3D12Pool type for overload resolution, where a bare nullptr would fit
// any pointer parameter.
std::unique_ptr<RenderTexture> D3D12Device::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<D3D12Texture>(this, static_cast<D3D12Pool*>(nullptr), desc);
}

std::unique_ptr<RenderAccelerationStructure> D3D12Device::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<D3D12AccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> D3D12Device::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<D3D12Pool>(this, desc);
}

// The constructor calls this too, at a point where d3d and the memory allocator are set but the
// heap allocators are not yet built.
std::unique_ptr<RenderPipelineLayout> D3D12Device::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<D3D12PipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> D3D12Device::createCommandFence() {
    return std::make_unique<D3D12CommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> D3D12Device::createCommandSemaphore() {
    return std::make_unique<D3D12CommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> D3D12Device::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<D3D12Framebuffer>(this, desc);
}

const RenderDeviceCapabilities& D3D12Device::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& D3D12Device::getDescription() const { return description; }

// Probes the counts 1, 2, 4 and so on up to 64. As powers of two, they double as their own bits in
// the result: support for 1, 2, 4 and 8 gives 15.
RenderSampleCounts D3D12Device::getSampleCountsSupported(RenderFormat format) const {
    RenderSampleCounts counts = 0;
    for (uint32_t sampleCount = 1; sampleCount <= 64; sampleCount *= 2) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels = {};
        levels.Format = DXGI_FORMAT(renderFormatToDXGI(format));
        levels.SampleCount = sampleCount;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        // The call can succeed and still report zero quality levels, which means the format does
        // not support that count.
        if (SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
            levels.NumQualityLevels > 0) {
            counts |= sampleCount;
        }
    }
    return counts;
}

}  // namespace Vidra
