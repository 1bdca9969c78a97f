/*
 * Declares the Direct3D 12 classes behind the renderer's abstract render interface. The interface
 * makes a device, the device makes queues, pools, pipelines, descriptor sets and resources, and a
 * queue makes command lists and swap chains. Objects keep raw pointers to the parent that made
 * them, so parents have to outlive their children. The native handles are public fields because
 * the classes work on each other directly: a command list reads the device's descriptor heaps and
 * a layout's root indices, and updates the tracked state inside buffers and textures while it
 * records.
 */
#pragma once
// The Direct3D 12 implementation of the render interface.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/d3d12/d3d12_memory.hpp"
#include "render/d3d12/d3d12_platform.hpp"
#include "render/d3d12/d3d12_raytracing.hpp"
#include "render/d3d12/dxgi_layer.hpp"
#include "render/render_interface.hpp"

namespace Vidra {

// The classes point at each other in cycles, such as a device at its heap allocators and an
// allocator at its device. A pointer needs no more than these names.
class D3D12CommandQueue;
class D3D12Device;
class D3D12Framebuffer;
class D3D12GraphicsPipeline;
class D3D12Interface;
class D3D12PipelineLayout;
class D3D12Pool;
class D3D12Texture;

// The native device interface: the newest one vkd3d offers.
using D3D12NativeDevice = ID3D12Device;
// The native command list interface: the newest one vkd3d offers.
using D3D12NativeCommandList = ID3D12GraphicsCommandList2;

// Root of the object tree: the device keeps a pointer back to it in renderInterface, so the
// interface has to live longer than the device.
class D3D12Interface : public RenderInterface {
public:
    D3D12Interface();
    // Over a factory made elsewhere (its adapter list possibly edited); takes ownership.
    explicit D3D12Interface(dxgi::Factory* factory);
    ~D3D12Interface() override;
    std::unique_ptr<RenderDevice> createDevice() override;
    const RenderInterfaceCapabilities& getCapabilities() const override;

    dxgi::Factory* dxgiFactory = nullptr;
    RenderInterfaceCapabilities capabilities;
};

// Hands out runs of slots that count for two heaps at once. Descriptors are written to the
// CPU-only heap and copied to the same slot number of shaderHeap when a command list binds a set,
// so one offset serves both. Direct3D 12 has no shader-visible heaps for render-target and depth
// views, so the second heap has a use just for views and samplers.
class D3D12DescriptorHeapAllocator {
public:
    // Lies far above the largest heap size the device declares, 65536, so it cannot be mistaken
    // for a slot number.
    static constexpr uint32_t InvalidOffset = 0xFFFFFFFF;

    D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t capacity, D3D12_DESCRIPTOR_HEAP_TYPE heapType);
    ~D3D12DescriptorHeapAllocator();
    // The count slots have to be consecutive, because a descriptor table is bound by the handle of
    // its first slot alone and shaders index onward from there.
    uint32_t allocate(uint32_t count);
    // Takes the count as well as the offset, so an owner has to remember both, as
    // D3D12DescriptorSet::Block does.
    void free(uint32_t offset, uint32_t count);
    // Slot in the CPU-only heap, the source of the copy made when a set is bound.
    // getShaderCPUHandleAt gives the destination of that copy, and getShaderGPUHandleAt the
    // address put in the root table.
    D3D12_CPU_DESCRIPTOR_HANDLE getCPUHandleAt(uint32_t index) const;
    D3D12_CPU_DESCRIPTOR_HANDLE getShaderCPUHandleAt(uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE getShaderGPUHandleAt(uint32_t index) const;

    ID3D12DescriptorHeap* heap = nullptr;
    ID3D12DescriptorHeap* shaderHeap = nullptr;
    uint32_t capacity = 0;
    // A total that says nothing of how the free slots are split: 10 free slots in runs of 4 and 6
    // cannot hold a run of 8.
    uint32_t freeCount = 0;
    D3D12Device* device = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE cpuStart = {};
    D3D12_CPU_DESCRIPTOR_HANDLE shaderCPUStart = {};
    D3D12_GPU_DESCRIPTOR_HANDLE shaderGPUStart = {};
    // Distance in bytes between neighbouring slots. It differs by device and heap type, so it has
    // to be asked for at run time. At 32 bytes, slot 5 lies 160 bytes after the heap start.
    uint32_t descriptorSize = 0;
    using OffsetMap = std::map<uint32_t, uint32_t>;
    // Free runs by first slot, which puts neighbouring runs next to each other in the map.
    OffsetMap offsetFreeMap;
    // The same runs by length, as iterators into offsetFreeMap. Map iterators survive the
    // insertion and removal of other entries, but removing a run from offsetFreeMap kills its own
    // iterator, so the entry here has to go with it. It is a multimap because several runs can
    // have the same length.
    std::multimap<uint32_t, OffsetMap::iterator> sizeFreeMap;
    std::mutex mutex;

private:
    void insertFree(uint32_t offset, uint32_t count);
};

// Holds up to two blocks of slots in the device's allocators, one for views and one for samplers.
// Writing a descriptor changes the CPU-only heap and marks the position dirty; the change reaches
// the shader heap when a command list next binds the set. A set written after it was bound
// therefore has to be bound again.
class D3D12DescriptorSet : public RenderDescriptorSet {
public:
    D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc);
    ~D3D12DescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    // A run of slots in an allocator. A count of 0 means the set has no descriptors of that kind,
    // and binding then leaves out the table.
    struct Block {
        uint32_t offset = 0;
        uint32_t count = 0;
    };
    // Positions written since the last bind, counted from the start of the block and not of the
    // heap. With a block at offset 100, first 3 and count 2 stand for heap slots 103 and 104. A
    // count of 0 means there is nothing to copy. As a set has one range per block, the range has
    // to span every changed position, with the untouched ones between them.
    struct DirtyRange {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    D3D12Device* device = nullptr;
    Block viewAllocation;
    DirtyRange viewDirty;
    // Samplers need a block of their own because Direct3D 12 keeps them in a different heap type
    // from buffer and texture views.
    Block samplerAllocation;
    DirtyRange samplerDirty;
    std::vector<RenderDescriptorRangeType> descriptorTypes;
    std::vector<uint32_t> descriptorHeapIndices;
    uint32_t lastIndex = 0;

    // The type of index i and its slot in the CPU-only heap of its block's
    // allocator; marks the position dirty. False when i has no slot.
    bool resolveIndex(uint32_t descriptorIndex, bool sampler, RenderDescriptorRangeType& type,
                      D3D12_CPU_DESCRIPTOR_HANDLE& handle);
};

// Records between begin() and end(). A pipeline layout has to be set before its push constants and
// descriptor sets, and a framebuffer before a clear, since those calls read the active pointers
// below without a check. Topology, descriptor heaps and sample positions are set late, when a
// command first needs them, and the flags below remember what the native list already has. end()
// clears that memory, so state does not carry over to the next recording.
class D3D12CommandList : public RenderCommandList {
public:
    D3D12CommandList(D3D12CommandQueue* queue, RenderCommandListType type);
    ~D3D12CommandList() override;
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarrierCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarrierCount) override;
    void dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& groupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;

    void setDescriptorHeaps();
    void applySamplePositions(const RenderTexture* texture);
    void resetSamplePositions();
    void setDescriptorSet(const D3D12PipelineLayout* layout, RenderDescriptorSet* descriptorSet, uint32_t setIndex,
                          bool compute);
    void checkFramebufferSamplePositions();

    D3D12NativeCommandList* d3d = nullptr;
    ID3D12CommandAllocator* commandAllocator = nullptr;
    D3D12Device* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    // Borrowed, like the layout and pipeline pointers below: the objects have to stay alive until
    // end() or until another one replaces them.
    const D3D12Framebuffer* targetFramebuffer = nullptr;
    const D3D12PipelineLayout* activeComputePipelineLayout = nullptr;
    const D3D12PipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const D3D12GraphicsPipeline* activeGraphicsPipeline = nullptr;
    // Topology last given to the native list. 0 is the undefined topology, which is also what a
    // freshly reset native list has.
    uint32_t activeTopology = 0;
    // True once the current framebuffer's depth sample positions have been dealt with.
    // setFramebuffer and resetSamplePositions clear it, so the next draw or clear looks again.
    bool targetFramebufferSamplePositionsSet = false;
    // True once the device's two shader heaps are bound in this recording.
    bool descriptorHeapsSet = false;
    // True while the native list holds custom sample positions and not the standard pattern.
    bool activeSamplePositions = false;
};

// For waits on the CPU. The native fence is a 64-bit counter that the queue raises, and the event
// gives a thread something to sleep on until the counter gets there.
class D3D12CommandFence : public RenderCommandFence {
public:
    explicit D3D12CommandFence(D3D12Device* device);
    ~D3D12CommandFence() override;

    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    HANDLE fenceEvent = nullptr;
    uint64_t fenceValue = 0;
};

// For waits between queues. Direct3D 12 has no separate semaphore object, so this uses the same
// native counter as the fence; it has no event because no CPU thread waits on it.
class D3D12CommandSemaphore : public RenderCommandSemaphore {
public:
    explicit D3D12CommandSemaphore(D3D12Device* device);
    ~D3D12CommandSemaphore() override;

    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    uint64_t semaphoreValue = 0;
};

class D3D12CommandQueue : public RenderCommandQueue {
public:
    D3D12CommandQueue(D3D12Device* device, RenderCommandListType type);
    ~D3D12CommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType type) override;
    // Swap chains are made here and not by the device because DXGI presents a Direct3D 12 swap
    // chain through a command queue.
    std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow renderWindow, uint32_t textureCount,
                                                     RenderFormat format) override;
    // Lists have to be submitted in the order they were recorded. Their barriers take the state
    // before from what earlier recording left in each resource, and another order would make those
    // states false on the GPU.
    void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;

    ID3D12CommandQueue* d3d = nullptr;
    D3D12Device* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
};

class D3D12SwapChain : public RenderSwapChain {
public:
    D3D12SwapChain(D3D12CommandQueue* commandQueue, RenderWindow renderWindow, uint32_t textureCount,
                   RenderFormat format);
    ~D3D12SwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    // The window's client size; 0x0 while it is minimised.
    void clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const;
    // Takes buffer i into texture i with a new render-target view, in PRESENT.
    void takeBuffers();

    dxgi::SwapChain* d3d = nullptr;
    dxgi::WaitableObject* waitableObject = nullptr;
    D3D12CommandQueue* commandQueue = nullptr;
    RenderWindow renderWindow;
    // Each texture holds a reference to its back buffer. DXGI refuses to resize while such
    // references are left, so the textures have to let go first, and takeBuffers() fills them
    // again afterwards.
    std::vector<std::unique_ptr<D3D12Texture>> textures;
    uint32_t textureCount = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t nativeFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool vsyncEnabled = true;
};

class D3D12Buffer : public RenderBuffer {
public:
    D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc);
    ~D3D12Buffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;

    ID3D12Resource* resource = nullptr;
    // Native state the buffer will be in after the commands recorded so far, not the one the GPU
    // has reached. The command list's barriers() reads it as the state before and then overwrites
    // it.
    uint32_t resourceState = 0;
    D3D12Device* device = nullptr;
    D3D12Allocation* allocation = nullptr;
    D3D12Pool* pool = nullptr;
    // Its flags are read again at each barrier, to choose the target state and to decide on an
    // unordered-access barrier.
    RenderBufferDesc desc;
};

// Makes no native object: it keeps a format and a borrowed buffer, which has to outlive the view.
class D3D12BufferFormattedView : public RenderBufferFormattedView {
public:
    D3D12BufferFormattedView(D3D12Buffer* buffer, RenderFormat format) : format(format), buffer(buffer) {}

    RenderFormat format;
    D3D12Buffer* buffer;
};

class D3D12Texture : public RenderTexture {
public:
    D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc);
    // A texture over a resource made elsewhere (a swap-chain image); takes the reference.
    D3D12Texture(D3D12Device* device, ID3D12Resource* resource, const RenderTextureDesc& desc);
    ~D3D12Texture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    void createRenderTargetHeap();
    void createDepthStencilHeap();
    void releaseTargetHeap();

    ID3D12Resource* resource = nullptr;
    // One state for the whole texture. Transitions are recorded for all subresources together, so
    // single mips or array slices cannot be in states of their own.
    uint32_t resourceState = 0;
    // Kept beside the native state because a layout can change while the state it maps to stays
    // the same.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    D3D12Device* device = nullptr;
    D3D12Allocation* allocation = nullptr;
    D3D12Pool* pool = nullptr;
    // Needed long after creation: barriers read the flags, sample positions come from the
    // multisampling part, and resolves take their format from it.
    RenderTextureDesc desc;
    uint32_t targetHeapIndex = 0;
    uint32_t targetHeapCount = 0;
    // Tells whether the target slots hold depth or colour views. These live in different heap
    // types with separate allocators, so a run has to go back to the one it came from.
    uint8_t targetHeapIsDepth = 0;
};

class D3D12TextureView : public RenderTextureView {
public:
    D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc);

    uint32_t format = 0;
    D3D12Texture* texture = nullptr;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t componentMapping = 0;
};

// Names a byte range in a buffer it does not own; the buffer has to outlive it.
class D3D12AccelerationStructure : public RenderAccelerationStructure {
public:
    D3D12AccelerationStructure(D3D12Device* device, const RenderAccelerationStructureDesc& desc);

    D3D12Device* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    const RenderBuffer* buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Buffers and textures made from a pool point back at it, so the pool has to outlive them.
class D3D12Pool : public RenderPool {
public:
    D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc);
    ~D3D12Pool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;

    D3D12MemoryPool* d3dmaPool = nullptr;
    D3D12Device* device = nullptr;
    RenderPoolDesc desc;
};

// Direct3D 12 has no shader object. The bytecode goes into the pipeline description, so it is held
// here until a pipeline is made from it.
class D3D12Shader : public RenderShader {
public:
    D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                RenderShaderFormat format);

    std::vector<uint8_t> bytes;
    std::string entryPointName;
    D3D12Device* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
};

// Direct3D 12 has no sampler object either, just descriptors. The finished description is kept so
// that it can be written into a set's slot.
class D3D12Sampler : public RenderSampler {
public:
    D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc);

    D3D12_SAMPLER_DESC samplerDesc = {};
    D3D12Device* device = nullptr;
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::UNKNOWN;
};

class D3D12Pipeline : public RenderPipeline {
public:
    D3D12Pipeline(D3D12Device* device, RenderPipelineType type) : device(device), type(type) {}
    RenderPipelineProgram getProgram(const std::string& name) const override;

    D3D12Device* device;
    // Tells setPipeline which derived class to cast to. The cast is static, so the value has to
    // match the real class of the object.
    RenderPipelineType type;
};

class D3D12ComputePipeline : public D3D12Pipeline {
public:
    D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc);
    ~D3D12ComputePipeline() override;
    // A constructor returns no result, so a null state is how a failed creation shows.
    bool created() const override { return pipelineState != nullptr; }

    ID3D12PipelineState* pipelineState = nullptr;
};

class D3D12GraphicsPipeline : public D3D12Pipeline {
public:
    D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc);
    ~D3D12GraphicsPipeline() override;
    bool created() const override { return pipelineState != nullptr; }

    ID3D12PipelineState* pipelineState = nullptr;
    std::vector<RenderInputSlot> inputSlots;
    // The native pipeline state knows just the kind of primitive, such as triangles. The exact
    // topology, list or strip, belongs to the command list, which reads it from here at the next
    // draw.
    uint32_t topology = 0;
};

class D3D12RaytracingPipeline : public D3D12Pipeline {
public:
    // What getProgram gives for a name the pipeline has no program for.
    static constexpr uint32_t UnknownProgram = 0xFFFFFFFF;

    D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                            const RenderPipeline* previousPipeline);
    RenderPipelineProgram getProgram(const std::string& name) const override;

    // The state object's subobjects and program names, kept for the native call.
    d3d12rt::StateObjectPlan plan;
    std::vector<const void*> programIdentifiers;
    std::unordered_map<std::string, uint32_t> programIndexByName;
    const RenderPipelineLayout* pipelineLayout = nullptr;
};

// Fixes the order of root parameters. Push-constant ranges come first, and the command list uses
// the range index directly as root index; tables are found through the two index vectors. With two
// ranges, these take root parameters 0 and 1, and the tables start at 2 or later.
class D3D12PipelineLayout : public RenderPipelineLayout {
public:
    D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc);
    ~D3D12PipelineLayout() override;

    ID3D12RootSignature* rootSignature = nullptr;
    D3D12Device* device = nullptr;
    std::vector<RenderPushConstantRange> pushConstantRanges;
    // Indexed by set number. The entry is read just for sets that have views, and the one in
    // samplerTableRootIndex just for sets that have samplers.
    std::vector<uint32_t> viewTableRootIndex;
    std::vector<uint32_t> samplerTableRootIndex;
    uint32_t setCount = 0;
    uint32_t rootParameterCount = 0;
};

// Holds ready-made descriptor handles in the form that binding takes, so nothing is built while
// recording. The textures are borrowed, and the handles refer to their target slots, so the
// textures have to outlive the framebuffer.
class D3D12Framebuffer : public RenderFramebuffer {
public:
    D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc);
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    D3D12Device* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<const D3D12Texture*> colorTargets;
    const D3D12Texture* depthTarget = nullptr;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorHandles;
    // Has a meaning just when depthTarget is not null.
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle = {};
};

// What the direct command lists of a device answer for the interface: one is
// made to be asked, then released.
HRESULT d3d12CommandListAnswer(D3D12NativeDevice* device, const IID& iid);

class D3D12Device : public RenderDevice {
public:
    explicit D3D12Device(D3D12Interface* renderInterface);
    ~D3D12Device() override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;

    // Slots shared by the descriptor sets of the device. A Direct3D 12 list can have one view heap
    // and one sampler heap bound at a time, so all sets used together have to fit in these.
    static constexpr uint32_t ViewHeapSize = 65536;
    static constexpr uint32_t SamplerHeapSize = 1024;
    static constexpr uint32_t TargetHeapSize = 16384;

    D3D12NativeDevice* d3d = nullptr;
    D3D12Interface* renderInterface = nullptr;
    dxgi::Adapter* adapter = nullptr;
    D3D12MemoryAllocator* allocator = nullptr;
    uint32_t shaderModel = 0;
    std::unique_ptr<RenderPipelineLayout> rtDummyGlobalPipelineLayout;
    std::unique_ptr<RenderPipelineLayout> rtDummyLocalPipelineLayout;
    // Slots for constant-buffer, shader-resource and unordered-access views. Command lists bind
    // the shader heaps of this allocator and of the sampler one.
    std::unique_ptr<D3D12DescriptorHeapAllocator> viewHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> samplerHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> colorTargetHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> depthTargetHeapAllocator;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
};

}  // namespace Vidra
