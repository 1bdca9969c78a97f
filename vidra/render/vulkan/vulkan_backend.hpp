/*
 * Maps the render interface onto Vulkan handles, with the logical device as the hub. The interface
 * creates the device, the device creates resources, pipelines and command queues, and a queue
 * creates command lists and swap chains. A frame acquires a swap-chain texture, records a list
 * between begin and end, submits it through executeCommandLists and presents; semaphores order
 * these steps on the GPU and a fence reports to the CPU. Objects refer to each other through plain
 * pointers, so a device, queue or resource must outlive whatever still uses it.
 */
#pragma once
// The Vulkan implementation of the render interface.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <volk.h>

#include "render/render_interface.hpp"
#include "render/vulkan/vulkan_host_memory.hpp"
#include "render/vulkan/vulkan_memory.hpp"

namespace Vidra {

// Declared ahead because the classes point at each other in circles: buffers and lists hold a
// VulkanDevice pointer, yet the device's definition comes last and needs theirs.
class VulkanCommandQueue;
class VulkanDevice;
class VulkanInterface;
class VulkanSwapChain;

// Extension-name sets, filled before main and never changed afterwards.
using VulkanExtensionSet = std::unordered_set<std::string>;
// These are built by static initialisers, whose order between source files is not fixed, so
// another file's static initialiser must not read them.
extern const VulkanExtensionSet RequiredInstanceExtensions;
extern const VulkanExtensionSet OptionalInstanceExtensions;
extern const VulkanExtensionSet RequiredDeviceExtensions;
extern const VulkanExtensionSet OptionalDeviceExtensions;

// Prints "<call> failed with error code 0x%X." to stderr.
void vulkanReportFailure(const char* call, VkResult result);

// The result of a call that creates `handle`: on failure the failure is
// reported and the handle left null. True when the call succeeded.
template <typename Handle>
bool vulkanCreated(VkResult result, const char* call, Handle& handle) {
    // Only VK_SUCCESS passes. Vulkan's positive status codes, such as VK_INCOMPLETE, also count as
    // failure here, so this helper does not suit calls where those are acceptable.
    if (result == VK_SUCCESS) return true;
    // The handle is a reference to the variable the call was given, and Vulkan does not promise
    // its content after an error. Clearing it makes a null test a reliable sign that the object
    // was not made.
    handle = VK_NULL_HANDLE;
    vulkanReportFailure(call, result);
    return false;
}

class VulkanInterface : public RenderInterface {
public:
    VulkanInterface();
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice() override;
    const RenderInterfaceCapabilities& getCapabilities() const override;

    // Vulkan requires everything created from the instance, devices and surfaces included, to be
    // destroyed before it.
    VkInstance instanceHandle = VK_NULL_HANDLE;
    VkApplicationInfo applicationInfo = {};
    RenderInterfaceCapabilities capabilities;
};

class VulkanBuffer : public RenderBuffer {
public:
    VulkanBuffer(VulkanDevice* device, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    // The view has only a plain pointer back to this buffer, so it does not keep the buffer alive;
    // the caller must keep the buffer for as long as the view is used.
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;

    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // A plain pointer: dropping this member releases nothing, so the memory has to be given back
    // explicitly, and not before the VkBuffer bound to it is out of use.
    VulkanAllocation* allocation = nullptr;
    RenderBufferDesc desc;
    // The same kind of mask that VulkanCommandList::barriers takes. It starts at 0,
    // RenderBarrierStage::NONE, as a new buffer has no earlier use to wait for.
    RenderBarrierStages barrierStages = 0;
};

class VulkanBufferFormattedView : public RenderBufferFormattedView {
public:
    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;

    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;
};

class VulkanTexture : public RenderTexture {
public:
    // A texture over an image it does not own (swap chains).
    VulkanTexture() = default;
    VulkanTexture(VulkanDevice* device, VulkanMemoryPool* pool, const RenderTextureDesc& desc);
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;

    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange = {};
    VulkanDevice* device = nullptr;
    VulkanAllocation* allocation = nullptr;
    // A Vulkan image barrier names the old layout as well as the new one, and giving undefined as
    // the old one lets the driver discard the contents. UNKNOWN marks a texture that has not been
    // put in any layout yet.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    RenderBarrierStages barrierStages = 0;
    // Tells whether the VkImage belongs to this object. Swap-chain images are destroyed with their
    // VkSwapchainKHR and must not be destroyed singly, so the default constructor leaves this
    // false.
    bool ownership = false;
    RenderTextureDesc desc;
};

// A separate view of part of a texture or of another format. The VkImageView depends on the image,
// so the texture behind the plain pointer must stay alive while the view is in use.
class VulkanTextureView : public RenderTextureView {
public:
    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc);
    ~VulkanTextureView() override;

    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture* texture = nullptr;
};

class VulkanPool : public RenderPool {
public:
    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;

    // Memory for resources made through this pool comes from here, so those resources must be gone
    // before the pool is.
    VulkanMemoryPool* vk = nullptr;
    VulkanDevice* device = nullptr;
};

class VulkanSampler : public RenderSampler {
public:
    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;

    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
};

class VulkanShader : public RenderShader {
public:
    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;

    VkShaderModule vk = VK_NULL_HANDLE;
    // A string of its own, because Vulkan takes the entry point as a char pointer when a pipeline
    // is created, which may be long after the caller's text has gone.
    std::string entryPointName;
    VulkanDevice* device = nullptr;
};

// Vulkan places an acceleration structure inside a buffer range, so this object pairs its handle
// with that range. For bottom-level structures the buffer and offset also form the key under which
// the device registers them.
class VulkanAccelerationStructure : public RenderAccelerationStructure {
public:
    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;

    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    // The bare handle of the backing buffer, not owned here. The buffer must outlive the
    // structure, and Vulkan wants the offset in it to be a multiple of 256.
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
};

// A descriptor-set layout with the map from flat descriptor indices to
// (binding, array element).
struct VulkanDescriptorSetLayout {
    // Flat indices count through the ranges in order. With ranges of 1, 4 and 2 descriptors they
    // run 0, then 1 to 4, then 5 to 6, so index 3 is array element 2 of the second range.
    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();

    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    // Kept after creation because a descriptor write must name the same descriptor type as the
    // binding it targets.
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<uint32_t> descriptorRangeStart;
    std::vector<uint32_t> descriptorRangeIndex;
    VulkanDevice* device = nullptr;
    // The last range is a variable-size array (descriptor indexing); false
    // when the device lacks it and the range became a bounded array.
    bool variableLastRange = false;
};

class VulkanDescriptorSet : public RenderDescriptorSet {
public:
    // The set makes its own layout object rather than sharing the pipeline layout's. Vulkan
    // compares set layouts by definition and not by handle, so a set fits a pipeline layout when
    // both come from matching descriptions.
    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    // Vulkan writes formatted buffers through a VkBufferView, but uniform and storage buffers
    // through a buffer, offset and range. The size and the two view arguments cover both ways,
    // according to the type at this index.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    // The layout given here is stored in the descriptor and must be the one the image is in when a
    // shader reads it; writing the descriptor does not move the image to that layout.
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> layout;
    // A pool for this set alone. Destroying a VkDescriptorPool frees the sets allocated from it,
    // so the set handle needs no separate release and is dead once the pool is gone.
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

private:
    // Null when the index is outside the set.
    bool fillWrite(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const;
};

// Descriptor counts by type, in type order.
using VulkanDescriptorTypeCounts = std::vector<std::pair<VkDescriptorType, uint32_t>>;
// Returns a bare handle that the caller must destroy. The counts have to cover each descriptor of
// the set, or allocating from the pool can fail.
VkDescriptorPool createVulkanDescriptorPool(VulkanDevice* device, const VulkanDescriptorTypeCounts& typeCounts);

// Both framebuffers and graphics pipelines hold a render pass, and Vulkan lets them work together
// only if the passes are compatible. Formats, their order and the sample count must therefore
// agree: a pipeline made for 4 samples cannot draw into a framebuffer with 1.
VkRenderPass createVulkanRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                    VkFormat depthFormat, VkSampleCountFlagBits sampleCount);

class VulkanFramebuffer : public RenderFramebuffer {
public:
    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;

    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
};

class VulkanPipelineLayout : public RenderPipelineLayout {
public:
    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;

    VkPipelineLayout vk = VK_NULL_HANDLE;
    // Selected by the rangeIndex of the push-constant setters. Those pass a pointer without a
    // size, so the caller's data must hold at least as many bytes as the chosen range declares.
    std::vector<VkPushConstantRange> pushConstantRanges;
    // Plain pointers, in set-number order, so clearing the vector does not delete the layouts;
    // they need an explicit delete by their owner.
    std::vector<VulkanDescriptorSetLayout*> descriptorSetLayouts;
    VulkanDevice* device = nullptr;
};

// Common part of the three pipeline kinds. It has no VkPipeline, since each subclass declares its
// own, so code with a base pointer must check type and cast before it can reach the handle.
class VulkanPipeline : public RenderPipeline {
public:
    VulkanPipeline(VulkanDevice* device, RenderPipelineType type) : device(device), type(type) {}

    VulkanDevice* device = nullptr;
    RenderPipelineType type = RenderPipelineType::UNKNOWN;
};

class VulkanComputePipeline : public VulkanPipeline {
public:
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
    ~VulkanComputePipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    // Relies on a failed creation leaving the handle null, as vulkanCreated does, so a caller can
    // test the pipeline after construction instead of catching an error.
    bool created() const override { return vk != VK_NULL_HANDLE; }

    VkPipeline vk = VK_NULL_HANDLE;
};

class VulkanGraphicsPipeline : public VulkanPipeline {
public:
    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    bool created() const override { return vk != VK_NULL_HANDLE; }

    VkPipeline vk = VK_NULL_HANDLE;
    // Pipeline creation needs a render pass even though no framebuffer is known yet; this one only
    // has to be compatible with the pass used for drawing.
    VkRenderPass renderPass = VK_NULL_HANDLE;
};

class VulkanRaytracingPipeline : public VulkanPipeline {
public:
    // The program index of a name the pipeline has none for: past every
    // group, so its binding-table entry stays zero.
    static constexpr uint32_t UnknownProgram = 0xFFFFFFFF;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc);
    ~VulkanRaytracingPipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;

    VkPipeline vk = VK_NULL_HANDLE;
    // Shader-group index of every ray-generation and miss shader and every hit group.
    std::unordered_map<std::string, uint32_t> programs;
    // Program indices run from 0 to groupCount - 1. With 3 groups, 0 to 2 are valid, and
    // UnknownProgram fails the same comparison without a special case.
    uint32_t groupCount = 0;
};

// Lets the CPU learn that submitted work is done: executeCommandLists takes it to be signalled,
// and waitForCommandFence blocks on it. Until then the submitted lists must not be recorded again
// or destroyed.
class VulkanCommandFence : public RenderCommandFence {
public:
    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;

    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
};

// Orders work on the GPU without involving the CPU, such as acquire before rendering and rendering
// before present. Each signal must be matched by one wait before the semaphore is signalled again.
class VulkanCommandSemaphore : public RenderCommandSemaphore {
public:
    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;

    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
};

// Records one command buffer from its own pool and remembers what is bound: the target
// framebuffer, a pipeline layout for each kind of work and the render pass now open. Vulkan pools
// may not be used from two threads at once, so a list belongs to one recording thread at a time.
class VulkanCommandList : public RenderCommandList {
public:
    VulkanCommandList(VulkanCommandQueue* queue, RenderCommandListType type);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    // Vulkan restricts barriers inside a render pass to what the pass itself declared, so layout
    // changes like these belong outside one.
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarrierCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarrierCount) override;
    // Dispatches, ray traces, copies, resolves and acceleration-structure builds are not allowed
    // inside a Vulkan render pass, so a pass left open by earlier draws has to be ended first.
    void dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& groupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    // Has to come before the compute push constants and descriptor sets, because Vulkan needs a
    // pipeline layout to place either of them. The graphics and ray-tracing setters follow the
    // same order.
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
    // Vulkan clears rectangles of a bound attachment inside a render pass, so a framebuffer must
    // have been set; attachmentIndex counts its colour attachments.
    void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    // A Vulkan resolve averages or picks from a multisampled source into a single-sample
    // destination, so the two textures cannot have the same role swapped.
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer, const RenderBottomLevelASBuildInfo& buildInfo) override;
    // Reads the bottom-level structures that the instances point to, so their builds must have
    // finished, with a barrier in between when both are recorded in one list.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;

    VkCommandBuffer vk = VK_NULL_HANDLE;
    // Declared before the pool, which allocates from it until it is destroyed.
    std::unique_ptr<VulkanCommandMemory> commandMemory;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Only pointed to, so the framebuffer must live until recording is over, and its Vulkan
    // objects until the GPU has finished the list.
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // One layout for each of the three bind points, as Vulkan keeps their descriptor bindings
    // apart: setting a compute layout leaves the graphics one in force.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // Null while no pass is open, which tells beginRenderPass and endRenderPass apart from a
    // repeat call. It must be null again before the command buffer is ended.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;

    // The command buffer with the bound framebuffer's pass begun, for code that
    // records its own draws (the inspector's GUI) into this list.
    VkCommandBuffer beginNativeDraws();

private:
    void beginRenderPass();
    void endRenderPass();
    // Shared by the compute, graphics and ray-tracing setters, which differ in the layout and
    // stage mask they hand over. Vulkan requires the mask to cover the stages of the range being
    // written.
    void pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data,
                       VkShaderStageFlags stageMask);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                           RenderDescriptorSet* descriptorSet, uint32_t setIndex);
};

// One VkQueue that several command queues share.
struct VulkanSharedQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Vulkan forbids two threads to submit or present on one VkQueue at once, so callers lock this
    // first. It sits behind a pointer because a std::mutex cannot be moved, while these structs
    // live in a vector.
    std::unique_ptr<std::mutex> submitMutex;
    // The size of this set is the load that leastSharedQueue compares. With 2, 1 and 1 attached
    // queues it picks index 1, the lower of the two that tie.
    std::set<VulkanCommandQueue*> attachedQueues;
};

// Index of the least shared queue; ties go to the lowest index.
uint32_t leastSharedQueue(const std::vector<VulkanSharedQueue>& queues);

struct VulkanQueueFamilyEntry {
    std::vector<VulkanSharedQueue> sharedQueues;
};

class VulkanCommandQueue : public RenderCommandQueue {
public:
    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType type) override;
    std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow renderWindow, uint32_t textureCount,
                                                     RenderFormat format) override;
    // The submission waits for waitSemaphores, then runs the lists in array order and afterwards
    // signals signalSemaphores and the fence. The lists must have been ended before.
    void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;

    // The VkQueue shared with other command queues. A pointer to a vector element goes stale when
    // the vector grows, so the device's queue vectors must keep their size while queues are
    // attached.
    VulkanSharedQueue* sharedQueue = nullptr;
    VulkanDevice* device = nullptr;
    uint32_t family = 0;
    uint32_t slot = 0;
    // Not owners despite the name: createSwapChain hands ownership to the caller, so a swap chain
    // being destroyed must leave this set, or a stale pointer stays behind.
    std::set<VulkanSwapChain*> ownSwapChains;
};

// Wraps a window's presentable images as textures. Each frame runs acquireTexture, rendering and
// present; when needsResize turns true, resize rebuilds the chain and textures fetched before must
// be fetched again.
class VulkanSwapChain : public RenderSwapChain {
public:
    VulkanSwapChain(VulkanCommandQueue* commandQueue, RenderWindow renderWindow, uint32_t textureCount,
                    RenderFormat format);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                 uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    // The index comes back before the image is ready; the GPU work that writes it must wait for
    // signalSemaphore. Vulkan may hand out images in any order, so the index cannot be predicted
    // by counting.
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    RenderWindow window;
    uint32_t textureCount = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    // A minimised window can have a size of zero, for which Vulkan cannot create a swap chain, so
    // callers check isEmpty before acquiring.
    uint32_t width = 0;
    uint32_t height = 0;
    VkSwapchainCreateInfoKHR chainCreateInfo = {};
    VkSurfaceFormatKHR surfaceFormat = {};
    // FIFO is the one mode Vulkan guarantees, which makes it a sound default for both fields. The
    // mode is chosen when a chain is created, so a newly requested one can differ from the current
    // one until the chain is rebuilt.
    VkPresentModeKHR currentPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requestedPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    // Vulkan's present ids must grow within a swap chain, and 0 stands for no id, so 0 here means
    // nothing has been presented.
    uint64_t presentId = 0;
    bool immediateModeAvailable = false;

private:
    void windowClientSize(uint32_t* clientWidth, uint32_t* clientHeight) const;
    // The views are the application's to destroy while the images belong to the chain, so the
    // views go first and the chain after them.
    void releaseImageViews();
    void dropChain();
};

class VulkanDevice : public RenderDevice {
public:
    explicit VulkanDevice(VulkanInterface* renderInterface);
    ~VulkanDevice() override;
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
    // Instances name bottom-level structures by buffer range, and bottomLevelStructureAddress
    // finds only live ones, so those structures must be created first; otherwise the instance
    // becomes inactive.
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // Fills tableInfo from the program indices that the pipeline's getProgram returns. Vulkan
    // identifies a shader group in the table by an opaque handle taken from that very pipeline, so
    // a table cannot be reused with another one.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;

    // Descriptors a boundless range of this type may declare when the device
    // lacks descriptor indexing: a quarter of the tightest of the per-stage and
    // per-set limits, so that such an array bound at two set numbers of one
    // pipeline layout leaves half of the limit to the other bindings.
    uint32_t boundedDescriptorArraySize(VkDescriptorType type) const;
    // The device address of the reference's buffer plus its offset; 0 without a buffer.
    VkDeviceAddress bufferDeviceAddress(const RenderBufferReference& reference) const;
    // An instance names its bottom-level structure by the buffer range the
    // structure was made over, while Vulkan wants the structure's own address,
    // which a driver may place elsewhere than that range. 0 when no live
    // bottom-level structure was made there: the instance is then inactive
    // rather than pointing at whatever the range holds.
    VkDeviceAddress bottomLevelStructureAddress(const RenderBufferReference& reference) const;
    void registerBottomLevelStructure(const VulkanAccelerationStructure* structure);
    // Takes the structure and not only its place, since a newer one may hold the same key. If A
    // and then B were made at one offset, removing A must leave B's entry in the map.
    void unregisterBottomLevelStructure(const VulkanAccelerationStructure* structure);

    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface* parentInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties deviceProperties = {};
    // A member is destroyed only after the destructor's body has run, so the memory held here has
    // to be released inside that body, ahead of the VkDevice.
    std::unique_ptr<VulkanMemoryAllocator> memoryAllocator;
    // Family numbers, which index familyQueues. Two types can carry the same number when the GPU
    // has no separate compute or copy family.
    std::array<uint32_t, 3> familyForType = {};  // graphics, compute, copy
    std::vector<VulkanQueueFamilyEntry> familyQueues;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Holds the handle size and alignments for shader binding tables. For example, a 32-byte
    // handle with a base alignment of 64 puts the next group table at byte 64, not 32.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rayTracingProperties = {};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationLimits = {};
    bool hasLoadStoreOpNone = false;
    // Live bottom-level structures by their buffer and offset; the latest made
    // at a place is the one found there.
    mutable std::mutex bottomLevelStructuresMutex;
    // The offset is part of the key because one buffer can hold several structures, for instance
    // at 0 and 256. The mutex is mutable so that the const address lookup can lock it too.
    std::map<std::pair<VkBuffer, uint64_t>, const VulkanAccelerationStructure*> bottomLevelStructures;
    // Vulkan version the device is used at: the lower of the instance's and the device's.
    uint32_t apiVersion = 0;
};

}  // namespace Vidra
