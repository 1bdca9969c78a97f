#pragma once
// The renderer's only way to the GPU: abstract classes implemented by each
// backend. Every create operation returns an owning pointer; objects keep plain
// pointers to the objects they were made from, which must outlive them.
//
// Threading: device create operations and the destructors of what they make may
// run on several threads at once. A command list, and a descriptor set, is
// recorded or written by one thread at a time. executeCommandLists may run on
// several threads at once on different queues. Command queues are created and
// destroyed one at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "render/render_records.hpp"
#include "render/render_types.hpp"

struct SDL_Window;

namespace Vidra {

class RenderBufferFormattedView;
class RenderCommandFence;
class RenderCommandList;
class RenderCommandQueue;
class RenderCommandSemaphore;
class RenderDescriptorSet;
class RenderDevice;
class RenderFramebuffer;
class RenderPipeline;
class RenderPool;
class RenderSwapChain;
class RenderTextureView;

// The native window a swap chain presents to: the SDL window and its X11
// display and window.
struct RenderWindow {
    SDL_Window* sdlWindow = nullptr;
    void* display = nullptr;  // X11 Display*
    unsigned long window = 0;  // X11 Window
};

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // CPU address of the buffer's memory (upload and readback heaps); a null
    // readRange means the whole buffer may be read.
    virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
    // A null writtenRange means the whole buffer may have been written.
    virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderAccelerationStructure {
public:
    virtual ~RenderAccelerationStructure() = default;
};

class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // bufferSize 0 means the buffer's whole size; a null buffer leaves the descriptor as it is.
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // textureLayout is the layout the texture is in while the set is used; a
    // null view means the texture's own view.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure* accelerationStructure) = 0;
};

class RenderShader {
public:
    virtual ~RenderShader() = default;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
    // Ray-tracing program handle by name; compute and graphics pipelines give program 0.
    virtual RenderPipelineProgram getProgram(const std::string& name) const = 0;
    // False when the driver refused the pipeline: the object exists (its
    // backend has reported the failure) but must never be bound.
    virtual bool created() const { return true; }
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    // Starts recording, discarding what was recorded before.
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                          uint32_t bufferBarrierCount, const RenderTextureBarrier* textureBarriers,
                          uint32_t textureBarrierCount) = 0;
    virtual void dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& groupsInfo) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    // Binds the pipeline at the bind point of its kind.
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    // Writes the whole push-constant range rangeIndex of the bound layout from data.
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    // Null unbinds.
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    // inputSlots[i] gives the stride of views[i].
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count = 1) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count = 1) = 0;
    // Null unbinds.
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    // Clears a colour attachment of the bound framebuffer, whole when clearRectsCount is 0.
    virtual void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                  uint64_t size) = 0;
    // A null srcBox copies the whole source.
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0,
                                   uint32_t dstY = 0, uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    // A null srcRect resolves the whole source.
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect = nullptr) = 0;
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo) = 0;

};

class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    // Queues the texture for display after the semaphores; false when the API refused.
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                         uint32_t waitSemaphoreCount) = 0;
    // Blocks until the swap chain can take another frame.
    virtual void wait() = 0;
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    // Lent; valid until the next resize or the swap chain's destruction.
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    // Writes the index of the texture to draw into next; the semaphore is
    // signalled when that texture may be written.
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    // Display refresh rate in Hz, 0 when unknown.
    virtual uint32_t getRefreshRate() const = 0;
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow renderWindow, uint32_t textureCount,
                                                             RenderFormat format) = 0;
    // One submission; signalFence may be null.
    virtual void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                     RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                                     RenderCommandFence* signalFence) = 0;
    // Blocks the calling thread until the fence's last signal has been reached.
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;

};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    // previousPipeline may be null.
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                     const RenderPipeline* previousPipeline) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                           bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                        const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                        bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                           const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                           RenderDescriptorSet** descriptorSets, uint32_t descriptorSetCount) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // Bit mask of the sample counts the device supports for textures of the format.
    virtual RenderSampleCounts getSampleCountsSupported(RenderFormat format) const = 0;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Null when no suitable device could be made.
    virtual std::unique_ptr<RenderDevice> createDevice() = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

// Backend factories; null when the API cannot be initialised.
std::unique_ptr<RenderInterface> CreateD3D12Interface();
std::unique_ptr<RenderInterface> CreateVulkanInterface();

}  // namespace Vidra
