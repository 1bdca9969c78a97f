/*
 * Stands in for a whole graphics backend with plain objects that hold data instead of GPU
 * resources. Control runs as with a real one: the interface makes a device, the device makes
 * queues, pools and resources, and a queue makes the command lists and swap chains. Classes whose
 * calls are recorded share one log by reference, so the log has to outlive them. State that a call
 * leaves behind, such as layouts, map counts and bound layouts, sits in public fields on the
 * object concerned. Links between objects are mostly raw pointers that keep nothing alive, so
 * resources must outlast whatever names them.
 */
#pragma once
// A render device that draws nothing and records every call made through the
// render interface, with its arguments, in one shared log. Renderer tests build
// on it to check what the renderer asks of the GPU without one.
//
// Each record names the operation (the interface's method name), the object it
// was called on and its arguments as text. The objects keep copies of what they
// were made from, so tests can also inspect them directly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/render_interface.hpp"

namespace test_support {

// One logged call. It owns its strings, so a record stays readable after the object it describes
// is gone.
struct RenderCall {
    std::string op;
    // An identity to compare, not something to dereference: the record does not keep the object
    // alive. An address can be reused once its object is destroyed, so equal pointers in two
    // distant records need not mean the same object.
    const void* object = nullptr;
    std::string args;
};

// The log is shared by every recording object of a test, and the renderer may call them from
// several threads, so the records sit behind a mutex. The order of records is the order in which
// calls reached the log, which between threads can differ from run to run.
class RenderCallLog {
public:
    // Takes its strings by value, so a caller can hand over temporaries and the record depends on
    // nothing of the caller's. Calls without arguments worth noting can leave args out, which
    // gives an empty string.
    void add(std::string op, const void* object, std::string args = {});
    // Returns a copy rather than a reference, so a test can walk the records while other threads
    // go on adding. Later calls do not appear in a copy already taken.
    std::vector<RenderCall> calls() const;
    // Operation names in order, e.g. {"begin", "setFramebuffer", "drawInstanced", "end"}.
    std::vector<std::string> ops() const;
    // Matches on the interface's method name as it was logged, so a misspelt name gives an empty
    // result and not an error. Copies are returned, which clear does not affect.
    std::vector<RenderCall> named(const std::string& op) const;
    // A count is only a snapshot while other threads are still recording; to measure one step,
    // compare the counts before and after it or clear the log first.
    size_t count(const std::string& op) const;
    // Forgets the records alone. State kept on the objects, such as mapCount or a fence's
    // counters, carries on from where it was.
    void clear();

private:
    // Mutable so that the const queries can lock it too.
    mutable std::mutex mutex_;
    std::vector<RenderCall> calls_;
};

class RecordingRenderDevice;

// A buffer backed by ordinary host memory, so what the renderer writes through map can be read
// back by a test from the memory field.
class RecordingBuffer : public Vidra::RenderBuffer {
public:
    RecordingBuffer(RenderCallLog& log, const Vidra::RenderBufferDesc& desc);
    ~RecordingBuffer() override;
    // Callers must handle a null result, which refuseMaps brings about on purpose.
    void* map(uint32_t subresource, const Vidra::RenderRange* readRange) override;
    void unmap(uint32_t subresource, const Vidra::RenderRange* writtenRange) override;
    std::unique_ptr<Vidra::RenderBufferFormattedView> createBufferFormattedView(Vidra::RenderFormat format) override;
    void setName(const std::string& name) override;

    // Being a reference, it can't be reseated, and it dangles if the log is destroyed before the
    // buffer.
    RenderCallLog& log;
    Vidra::RenderBufferDesc desc;
    std::vector<uint8_t> memory;  // what map returns, desc.size bytes
    // A count and not a flag, so nested maps show up: two maps and one unmap leave 1. A test can
    // expect 0 once the renderer is done with the buffer.
    int mapCount = 0;             // maps not yet unmapped
    // Held per buffer, so a test can refuse one buffer alone. The device's flag of the same name
    // acts on buffers as they are made, so switching that one later does not change a buffer that
    // already exists.
    bool refuseMaps = false;      // map returns null, as a device out of memory does
    std::string name;
    // Kept on the buffer and not on a command list, because a buffer's barriers may come from
    // different lists.
    Vidra::RenderBarrierStages lastStages = 0;
};

// Points back at its buffer without owning it, so the view must not be used after the buffer is
// destroyed.
class RecordingBufferFormattedView : public Vidra::RenderBufferFormattedView {
public:
    RecordingBufferFormattedView(RecordingBuffer* buffer, Vidra::RenderFormat format)
        : buffer(buffer), format(format) {}
    RecordingBuffer* buffer;
    Vidra::RenderFormat format;
};

// Has a description, a layout and a name but no pixel storage: copies, clears and draws leave no
// image to read, and tests check the log and the layout instead.
class RecordingTexture : public Vidra::RenderTexture {
public:
    RecordingTexture(RenderCallLog& log, const Vidra::RenderTextureDesc& desc);
    ~RecordingTexture() override;
    std::unique_ptr<Vidra::RenderTextureView> createTextureView(const Vidra::RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;

    RenderCallLog& log;
    Vidra::RenderTextureDesc desc;
    // Needed beside clearValue, which holds some value even when the texture was made without one.
    bool hasClearValue = false;
    Vidra::RenderClearValue clearValue;
    // Current layout, changed by the barriers recorded on any command list.
    Vidra::RenderTextureLayout layout = Vidra::RenderTextureLayout::UNKNOWN;
    Vidra::RenderBarrierStages lastStages = 0;
    std::string name;
};

// Copies the view description but only points at the texture, which therefore has to outlive the
// view.
class RecordingTextureView : public Vidra::RenderTextureView {
public:
    RecordingTextureView(RecordingTexture* texture, const Vidra::RenderTextureViewDesc& desc)
        : texture(texture), desc(desc) {}
    RecordingTexture* texture;
    Vidra::RenderTextureViewDesc desc;
};

// Carries only its description. It has no log reference, so it can't record anything itself.
class RecordingAccelerationStructure : public Vidra::RenderAccelerationStructure {
public:
    explicit RecordingAccelerationStructure(const Vidra::RenderAccelerationStructureDesc& desc) : desc(desc) {}
    Vidra::RenderAccelerationStructureDesc desc;
};

// What one descriptor of a set was last given.
struct RecordedDescriptor {
    // Tells which of the other fields mean anything: the buffer fields for BUFFER, the texture
    // fields for TEXTURE. NONE marks a descriptor that was never set, which lets a test find gaps
    // before a draw.
    enum class Kind { NONE, BUFFER, TEXTURE, SAMPLER, ACCELERATION_STRUCTURE } kind = Kind::NONE;
    // Untyped because it may be a buffer, a texture, a sampler or an acceleration structure; read
    // kind before casting it.
    const void* resource = nullptr;
    uint64_t bufferSize = 0;
    // setBuffer takes the structured view by pointer. It is held here as a value and this flag, so
    // that a missing view can be told from a default one.
    bool hasStructuredView = false;
    Vidra::RenderBufferStructuredView structuredView;
    // Unlike the structured view this stays a pointer, so the view must still exist when a test
    // looks into it.
    const Vidra::RenderBufferFormattedView* formattedView = nullptr;
    Vidra::RenderTextureLayout textureLayout = Vidra::RenderTextureLayout::UNKNOWN;
    const Vidra::RenderTextureView* textureView = nullptr;
};

// Remembers the latest contents of each descriptor, so a test can see what a draw would have read
// without replaying the log. Setting an index again replaces what was there; the earlier call can
// only be found in the log.
class RecordingDescriptorSet : public Vidra::RenderDescriptorSet {
public:
    RecordingDescriptorSet(RenderCallLog& log, const Vidra::RenderDescriptorSetDesc& desc);
    // The index runs through the whole set and not within one range. With ranges of 2 and 3
    // descriptors, index 3 is the second descriptor of the second range.
    void setBuffer(uint32_t descriptorIndex, const Vidra::RenderBuffer* buffer, uint64_t bufferSize,
                   const Vidra::RenderBufferStructuredView* bufferStructuredView,
                   const Vidra::RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const Vidra::RenderTexture* texture,
                    Vidra::RenderTextureLayout textureLayout, const Vidra::RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const Vidra::RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const Vidra::RenderAccelerationStructure* accelerationStructure) override;

    RenderCallLog& log;
    std::vector<Vidra::RenderDescriptorRange> ranges;
    // A boundless last range takes its size from the set and not from the range, which is why
    // boundlessRangeSize is kept next to it.
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
    // One entry per flat descriptor index.
    std::vector<RecordedDescriptor> descriptors;
};

// Owns copies of the code and of the entry point name, so the caller may free both after creation.
// The bytes are kept for comparison and are not compiled.
class RecordingShader : public Vidra::RenderShader {
public:
    RecordingShader(const void* data, uint64_t size, const char* entryPointName, Vidra::RenderShaderFormat format);
    std::vector<uint8_t> bytes;
    std::string entryPointName;
    Vidra::RenderShaderFormat format;
};

class RecordingSampler : public Vidra::RenderSampler {
public:
    explicit RecordingSampler(const Vidra::RenderSamplerDesc& desc) : desc(desc) {}
    Vidra::RenderSamplerDesc desc;
};

// Keeps the ranges in its own vectors, since the description's arrays belong to the caller.
// Command lists depend on pushConstantRanges to know how large a push-constant write is.
class RecordingPipelineLayout : public Vidra::RenderPipelineLayout {
public:
    explicit RecordingPipelineLayout(const Vidra::RenderPipelineLayoutDesc& desc);
    std::vector<Vidra::RenderPushConstantRange> pushConstantRanges;
    // Ranges of each set description, by set index.
    std::vector<std::vector<Vidra::RenderDescriptorRange>> setRanges;
    // This and allowInputLayout have no default, so the constructor must set both.
    bool isLocal;
    bool allowInputLayout;
};

// Describes what a pipeline was built from, for all pipeline types in one class; fields that don't
// belong to the given type stay at their defaults.
class RecordingPipeline : public Vidra::RenderPipeline {
public:
    explicit RecordingPipeline(Vidra::RenderPipelineType type) : type(type) {}
    Vidra::RenderPipelineProgram getProgram(const std::string& name) const override;
    // A refused pipeline is still a real object, so a null check does not reveal the failure and
    // callers have to ask here.
    bool created() const override { return !refused; }

    bool refused = false;
    Vidra::RenderPipelineType type;
    // The layout and the shaders are borrowed, so they must be alive when a test follows these
    // pointers.
    const Vidra::RenderPipelineLayout* layout = nullptr;
    std::vector<const Vidra::RenderShader*> shaders;  // in stage order
    std::vector<Vidra::RenderSpecConstant> specConstants;
    // The arrays the description pointed to may be gone after creation, hence the cleared
    // pointers. Read the input layout and the constants from the vectors of this class instead.
    Vidra::RenderGraphicsPipelineDesc graphicsDesc;  // graphics pipelines; its pointers are cleared
    std::vector<Vidra::RenderInputSlot> inputSlots;
    // A semantic name is a pointer to the caller's text, so it can't be kept in a plain copy of
    // the element.
    std::vector<Vidra::RenderInputElement> inputElements;  // semantic names cleared
    std::vector<std::string> programNames;                  // ray-tracing exports and hit groups
};

// Nothing runs on a GPU, so a fence has no pending state, only counters. Two submissions and one
// wait leave signalled at 2 and waited at 1. The counters are plain integers without a lock.
class RecordingCommandFence : public Vidra::RenderCommandFence {
public:
    uint64_t signalled = 0;  // submissions that named the fence
    uint64_t waited = 0;     // waits on it
};

// Can be named by a queue's submission as well as by a swap chain's acquire and present, so a test
// checking that signals and waits pair up has to consider both.
class RecordingCommandSemaphore : public Vidra::RenderCommandSemaphore {
public:
    uint64_t signalled = 0;
    uint64_t waited = 0;
};

// Holds its own list of attachments but does not own the textures in it.
class RecordingFramebuffer : public Vidra::RenderFramebuffer {
public:
    explicit RecordingFramebuffer(const Vidra::RenderFramebufferDesc& desc);
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    std::vector<const Vidra::RenderTexture*> colorAttachments;
    // Neither this nor the read-only flag has a default; the constructor has to fill them in.
    const Vidra::RenderTexture* depthAttachment;
    bool depthAttachmentReadOnly;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Turns each command into a log record and tracks just enough bound state to make sense of later
// commands. Commands take effect on this state when they are recorded, not when a queue executes
// the list.
class RecordingCommandList : public Vidra::RenderCommandList {
public:
    RecordingCommandList(RenderCallLog& log, Vidra::RenderCommandListType type) : log(log), type(type) {}
    void begin() override;
    void end() override;
    // Besides being logged, a texture barrier changes the layout held by the texture itself. That
    // layout follows the order of recording, so lists recorded in one order and submitted in
    // another leave it as recorded.
    void barriers(Vidra::RenderBarrierStages stages, const Vidra::RenderBufferBarrier* bufferBarriers,
                  uint32_t bufferBarrierCount, const Vidra::RenderTextureBarrier* textureBarriers,
                  uint32_t textureBarrierCount) override;
    void dispatch(uint32_t groupCountX, uint32_t groupCountY, uint32_t groupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, Vidra::RenderBufferReference shaderBindingTable,
                   const Vidra::RenderShaderBindingGroupsInfo& groupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const Vidra::RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override;
    // No size is passed, here or in the graphics and ray-tracing variants. It comes from the range
    // in the bound layout, so the matching layout must be set before the constants.
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override;
    void setComputeDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) override;
    void setGraphicsDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setRaytracingPipelineLayout(const Vidra::RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) override;
    void setRaytracingDescriptorSet(Vidra::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const Vidra::RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const Vidra::RenderVertexBufferView* views, uint32_t viewCount,
                          const Vidra::RenderInputSlot* inputSlots) override;
    void setViewports(const Vidra::RenderViewport* viewports, uint32_t count) override;
    void setScissors(const Vidra::RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const Vidra::RenderFramebuffer* framebuffer) override;
    void clearColor(uint32_t attachmentIndex, Vidra::RenderColor color, const Vidra::RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, float depthValue, const Vidra::RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void copyBufferRegion(Vidra::RenderBufferReference dstBuffer, Vidra::RenderBufferReference srcBuffer,
                          uint64_t size) override;
    void copyTextureRegion(const Vidra::RenderTextureCopyLocation& dstLocation,
                           const Vidra::RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                           uint32_t dstZ, const Vidra::RenderBox* srcBox) override;
    void copyBuffer(const Vidra::RenderBuffer* dstBuffer, const Vidra::RenderBuffer* srcBuffer) override;
    void copyTexture(const Vidra::RenderTexture* dstTexture, const Vidra::RenderTexture* srcTexture) override;
    void resolveTexture(const Vidra::RenderTexture* dstTexture, const Vidra::RenderTexture* srcTexture) override;
    void resolveTextureRegion(const Vidra::RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const Vidra::RenderTexture* srcTexture, const Vidra::RenderRect* srcRect) override;
    void buildBottomLevelAS(const Vidra::RenderAccelerationStructure* dstAccelerationStructure,
                            Vidra::RenderBufferReference scratchBuffer,
                            const Vidra::RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const Vidra::RenderAccelerationStructure* dstAccelerationStructure,
                         Vidra::RenderBufferReference scratchBuffer, Vidra::RenderBufferReference instancesBuffer,
                         const Vidra::RenderTopLevelASBuildInfo& buildInfo) override;

    RenderCallLog& log;
    Vidra::RenderCommandListType type;
    // False until begin, so a test can tell an open list from one that is closed or was never
    // started.
    bool recording = false;
    // The compute, graphics and ray-tracing layouts are tracked apart, so binding one leaves the
    // other two in place. Each is null until it is set.
    const Vidra::RenderPipelineLayout* computeLayout = nullptr;
    const Vidra::RenderPipelineLayout* graphicsLayout = nullptr;
    const Vidra::RenderPipelineLayout* raytracingLayout = nullptr;
    const Vidra::RenderFramebuffer* framebuffer = nullptr;
    // Bytes of every push-constant write, in order, as (range index, bytes).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pushConstants;

private:
    // Shared by the three push-constant setters, which differ in the operation name and the layout
    // they use. The number of bytes to copy is found through rangeIndex in the layout's ranges.
    // The bytes are copied at once, because the caller may reuse its data right after the call.
    void pushConstantsFor(const char* op, const Vidra::RenderPipelineLayout* layout, uint32_t rangeIndex,
                          const void* data);
};

// A swap chain without a real window surface. Its size is separate from the window's, so a test
// can change windowWidth or windowHeight and watch how the renderer reacts before and after
// resize.
class RecordingSwapChain : public Vidra::RenderSwapChain {
public:
    RecordingSwapChain(RenderCallLog& log, Vidra::RenderWindow window, uint32_t textureCount,
                       Vidra::RenderFormat format);
    bool present(uint32_t textureIndex, Vidra::RenderCommandSemaphore** waitSemaphores,
                 uint32_t waitSemaphoreCount) override;
    void wait() override;
    // Takes the size from windowWidth and windowHeight. Texture pointers obtained earlier should
    // be fetched again afterwards.
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override { return vsync; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    Vidra::RenderTexture* getTexture(uint32_t textureIndex) override;
    // Counts the textures that exist now, which is not the same as textureCount, the number asked
    // for.
    uint32_t getTextureCount() const override { return uint32_t(textures.size()); }
    bool acquireTexture(Vidra::RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    Vidra::RenderWindow getWindow() const override { return window; }
    // Setting a window side to 0 and resizing imitates a minimised window: 0 by 720 counts as
    // empty even if textures exist.
    bool isEmpty() const override { return textures.empty() || width == 0 || height == 0; }
    uint32_t getRefreshRate() const override { return refreshRate; }

    RenderCallLog& log;
    Vidra::RenderWindow window;
    Vidra::RenderFormat format;
    uint32_t textureCount;
    // The window's client size as tests set it; resize takes it over.
    uint32_t windowWidth = 1280;
    uint32_t windowHeight = 720;
    uint32_t width = 0;
    uint32_t height = 0;
    bool vsync = true;
    uint32_t refreshRate = 0;
    uint32_t nextTexture = 0;
    // The swap chain owns these. getTexture hands out plain pointers, which end with the entries
    // here.
    std::vector<std::unique_ptr<RecordingTexture>> textures;
};

// Logs submissions without running anything, so work counts as finished as soon as it is submitted
// and waiting on a fence has nothing to wait for.
class RecordingCommandQueue : public Vidra::RenderCommandQueue {
public:
    RecordingCommandQueue(RenderCallLog& log, Vidra::RenderCommandListType type) : log(log), type(type) {}
    std::unique_ptr<Vidra::RenderCommandList> createCommandList(Vidra::RenderCommandListType type) override;
    std::unique_ptr<Vidra::RenderSwapChain> createSwapChain(Vidra::RenderWindow renderWindow, uint32_t textureCount,
                                                            Vidra::RenderFormat format) override;
    void executeCommandLists(const Vidra::RenderCommandList** commandLists, uint32_t commandListCount,
                             Vidra::RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             Vidra::RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             Vidra::RenderCommandFence* signalFence) override;
    void waitForCommandFence(Vidra::RenderCommandFence* fence) override;

    RenderCallLog& log;
    Vidra::RenderCommandListType type;
};

// Makes the same kinds of resources as the device does, with the description of the pool kept for
// inspection.
class RecordingPool : public Vidra::RenderPool {
public:
    RecordingPool(RenderCallLog& log, const Vidra::RenderPoolDesc& desc, const std::atomic<bool>* refuseMaps)
        : log(log), desc(desc), refuseMaps(refuseMaps) {}
    std::unique_ptr<Vidra::RenderBuffer> createBuffer(const Vidra::RenderBufferDesc& desc) override;
    std::unique_ptr<Vidra::RenderTexture> createTexture(const Vidra::RenderTextureDesc& desc) override;

    RenderCallLog& log;
    Vidra::RenderPoolDesc desc;
    // A pointer and not a copied value, so a pool made earlier still sees a test switch the flag
    // later. The flag's owner must outlive the pool.
    const std::atomic<bool>* refuseMaps;
};

// Creates the recording objects and holds the knobs by which a test shapes what the renderer
// believes about the GPU. Set capabilities before the code under test reads them, as it may keep
// what it read.
class RecordingRenderDevice : public Vidra::RenderDevice {
public:
    explicit RecordingRenderDevice(RenderCallLog& log);
    std::unique_ptr<Vidra::RenderDescriptorSet> createDescriptorSet(const Vidra::RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<Vidra::RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                      Vidra::RenderShaderFormat format) override;
    std::unique_ptr<Vidra::RenderSampler> createSampler(const Vidra::RenderSamplerDesc& desc) override;
    std::unique_ptr<Vidra::RenderPipeline> createComputePipeline(const Vidra::RenderComputePipelineDesc& desc) override;
    // Consults refuseGraphicsPipeline. A refusal is reported through the returned pipeline's
    // created and not by a null pointer.
    std::unique_ptr<Vidra::RenderPipeline> createGraphicsPipeline(
        const Vidra::RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<Vidra::RenderPipeline> createRaytracingPipeline(const Vidra::RenderRaytracingPipelineDesc& desc,
                                                                    const Vidra::RenderPipeline* previous) override;
    std::unique_ptr<Vidra::RenderCommandQueue> createCommandQueue(Vidra::RenderCommandListType type) override;
    std::unique_ptr<Vidra::RenderBuffer> createBuffer(const Vidra::RenderBufferDesc& desc) override;
    std::unique_ptr<Vidra::RenderTexture> createTexture(const Vidra::RenderTextureDesc& desc) override;
    std::unique_ptr<Vidra::RenderAccelerationStructure> createAccelerationStructure(
        const Vidra::RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<Vidra::RenderPool> createPool(const Vidra::RenderPoolDesc& desc) override;
    std::unique_ptr<Vidra::RenderPipelineLayout> createPipelineLayout(
        const Vidra::RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<Vidra::RenderCommandFence> createCommandFence() override;
    std::unique_ptr<Vidra::RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<Vidra::RenderFramebuffer> createFramebuffer(const Vidra::RenderFramebufferDesc& desc) override;
    void setBottomLevelASBuildInfo(Vidra::RenderBottomLevelASBuildInfo& buildInfo,
                                   const Vidra::RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                   bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(Vidra::RenderTopLevelASBuildInfo& buildInfo,
                                const Vidra::RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(Vidra::RenderShaderBindingTableInfo& tableInfo,
                                   const Vidra::RenderShaderBindingGroups& groups,
                                   const Vidra::RenderPipeline* pipeline, Vidra::RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    // Returns a reference to the public field, so a test's later change shows through a reference
    // already held.
    const Vidra::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const Vidra::RenderDeviceDescription& getDescription() const override { return description; }
    Vidra::RenderSampleCounts getSampleCountsSupported(Vidra::RenderFormat format) const override;

    RenderCallLog& log;
    // What the queries report; tests set them.
    Vidra::RenderDeviceCapabilities capabilities;
    Vidra::RenderDeviceDescription description;
    // Each bit stands for one sample count, here 1, 2, 4 and 8, together 0xF. Colour and depth are
    // separate so that a test can make them disagree; the query is given only a format, which
    // decides between them.
    Vidra::RenderSampleCounts colorSampleCounts = 0x1 | 0x2 | 0x4 | 0x8;
    Vidra::RenderSampleCounts depthSampleCounts = 0x1 | 0x2 | 0x4 | 0x8;
    // Failures of a real GPU, injected by tests. Buffers made while
    // refuseMaps is set, here or from a pool, cannot be mapped. A graphics
    // pipeline the predicate picks is returned refused, as the backends
    // return one the driver would not create; it may be called from several
    // threads at once.
    std::atomic<bool> refuseMaps{false};
    // Empty by default, and calling an empty std::function throws, so it has to be tested first.
    // Unlike the atomic flag above, it has no protection against being replaced during a call, so
    // set it before pipelines are built on other threads.
    std::function<bool(const Vidra::RenderGraphicsPipelineDesc&)> refuseGraphicsPipeline;
};

// The entry point of the recording backend; what the renderer makes from here on reports to the
// same log.
class RecordingRenderInterface : public Vidra::RenderInterface {
public:
    explicit RecordingRenderInterface(RenderCallLog& log) : log(log) {
        // The shader format decides which compiled shaders a caller passes in, so it needs a
        // definite value even though none of them is run.
        capabilities.shaderFormat = Vidra::RenderShaderFormat::SPIRV;
    }
    std::unique_ptr<Vidra::RenderDevice> createDevice() override;
    const Vidra::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

    RenderCallLog& log;
    Vidra::RenderInterfaceCapabilities capabilities;
    // Lets a test follow the path in which no usable GPU is found.
    bool failDeviceCreation = false;  // createDevice returns null when set
};

}  // namespace test_support
