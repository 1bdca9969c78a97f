/*
 * Implements a render device that needs no GPU: calls on its objects are written as text to one
 * RenderCallLog, and no drawing or copying takes place. The interface creates the device, the
 * device creates queues, pools and resources, and queues create command lists and swap chains,
 * with the log passed down by reference, so it has to outlive them. Objects also keep copies of
 * their descriptions and small pieces of state, such as layouts, descriptors and signal counts,
 * for tests to inspect. State changes take effect when the call is recorded, not when a list is
 * executed.
 */
#include "support/recording_render_device.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace test_support {

using namespace Vidra;

namespace {

// Chooses the text form by type at compile time. Pointers are printed as addresses, which identify
// an object across entries, and null is spelled out so the text does not depend on the library.
// String literals arrive as arrays, not pointers, and so print as their characters.
template <typename T>
void put(std::ostringstream& out, const T& value) {
    if constexpr (std::is_enum_v<T>) {
        out << uint64_t(value);
    } else if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) {
            out << "null";
        } else {
            out << static_cast<const void*>(value);
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_same_v<T, RenderBufferReference>) {
        put(out, value.buffer);
        out << "+" << value.offset;
    } else if constexpr (std::is_same_v<T, RenderRect>) {
        out << "[" << value.left << "," << value.top << "," << value.right << "," << value.bottom << "]";
    } else {
        out << value;
    }
}

// The arguments as text, separated by spaces.
template <typename... T>
std::string args(const T&... values) {
    std::ostringstream out;
    // The comma fold runs left to right, so the flag leaves out only the first space: args(3,
    // true) gives "3 true".
    bool first = true;
    ((out << (first ? "" : " "), put(out, values), first = false), ...);
    return out.str();
}

// The count comes first even when the list is null, in which case no rectangles follow. One
// rectangle gives, for example, "1 [0,0,64,32]".
std::string rects(const RenderRect* list, uint32_t count) {
    std::ostringstream out;
    out << count;
    for (uint32_t i = 0; list != nullptr && i < count; i++) {
        out << " ";
        put(out, list[i]);
    }
    return out.str();
}

}  // namespace

// The lock lets several threads record into one log, in the order they acquire it. object is
// stored as an address alone, so it may outlive its object and a later object can reuse it.
void RenderCallLog::add(std::string op, const void* object, std::string arguments) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(op), object, std::move(arguments)});
}

// Returns a copy made under the lock, so a caller can walk it while further calls are added.
std::vector<RenderCall> RenderCallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> RenderCallLog::ops() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const RenderCall& call : calls_) {
        names.push_back(call.op);
    }
    return names;
}

std::vector<RenderCall> RenderCallLog::named(const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::vector<RenderCall> found;
    for (const RenderCall& call : calls_) {
        if (call.op == op) {
            found.push_back(call);
        }
    }
    return found;
}

size_t RenderCallLog::count(const std::string& op) const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(calls_.begin(), calls_.end(), [&](const RenderCall& c) { return c.op == op; }));
}

// Forgets the entries only; counters and state held by the recording objects stay as they are.
void RenderCallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Buffers and textures.

RecordingBuffer::RecordingBuffer(RenderCallLog& log, const RenderBufferDesc& desc)
    : log(log), desc(desc), memory(size_t(desc.size)) {}

// Destruction is an entry too, which lets a test check when a buffer is released relative to other
// calls. The log must still exist at this point.
RecordingBuffer::~RecordingBuffer() { log.add("~RenderBuffer", this); }

// Hands out the start of the buffer's own memory, which keeps its contents between maps. Ranges do
// not limit access and are logged only as given or absent.
void* RecordingBuffer::map(uint32_t subresource, const RenderRange* readRange) {
    log.add("map", this, args(subresource, readRange != nullptr));
    // A refused map is already logged but does not raise mapCount, so an unmap after it would
    // unbalance the count.
    if (refuseMaps) {
        return nullptr;
    }
    mapCount++;
    return memory.data();
}

void RecordingBuffer::unmap(uint32_t subresource, const RenderRange* writtenRange) {
    log.add("unmap", this, args(subresource, writtenRange != nullptr));
    // Takes back one successful map; the count is not checked, so matching the calls is up to the
    // caller.
    mapCount--;
}

std::unique_ptr<RenderBufferFormattedView> RecordingBuffer::createBufferFormattedView(RenderFormat format) {
    log.add("createBufferFormattedView", this, args(format));
    return std::make_unique<RecordingBufferFormattedView>(this, format);
}

void RecordingBuffer::setName(const std::string& newName) {
    log.add("setName", this, newName);
    // The name is kept as well as logged, so it can still be read after the log is cleared.
    name = newName;
}

// The description points at a clear value owned by the caller. The value is copied and the pointer
// then removed, so desc can be read after the caller's data is gone.
RecordingTexture::RecordingTexture(RenderCallLog& log, const RenderTextureDesc& textureDesc)
    : log(log), desc(textureDesc) {
    if (desc.optimizedClearValue != nullptr) {
        hasClearValue = true;
        clearValue = *desc.optimizedClearValue;
    }
    desc.optimizedClearValue = nullptr;
}

RecordingTexture::~RecordingTexture() { log.add("~RenderTexture", this); }

std::unique_ptr<RenderTextureView> RecordingTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    log.add("createTextureView", this, args(viewDesc.format, viewDesc.dimension, viewDesc.mipLevels, viewDesc.mipSlice));
    return std::make_unique<RecordingTextureView>(this, viewDesc);
}

void RecordingTexture::setName(const std::string& newName) {
    log.add("setName", this, newName);
    name = newName;
}

// Descriptor sets.

RecordingDescriptorSet::RecordingDescriptorSet(RenderCallLog& log, const RenderDescriptorSetDesc& desc)
    : log(log),
      ranges(desc.descriptorRanges, desc.descriptorRanges + desc.descriptorRangesCount),
      lastRangeIsBoundless(desc.lastRangeIsBoundless),
      boundlessRangeSize(desc.boundlessRangeSize),
      descriptors(renderDescriptorSetSize(desc)) {
    for (RenderDescriptorRange& range : ranges) {
        range.immutableSampler = nullptr;  // borrowed for the call only
    }
}

// Logs the call before checking it, so a null buffer or an index past the set still leaves an
// entry. Such a call changes no descriptor, and the earlier one stays in place. The other setters
// follow the same order.
void RecordingDescriptorSet::setBuffer(uint32_t index, const RenderBuffer* buffer, uint64_t bufferSize,
                                       const RenderBufferStructuredView* structuredView,
                                       const RenderBufferFormattedView* formattedView) {
    log.add("setBuffer", this, args(index, buffer, bufferSize, structuredView != nullptr, formattedView));
    if (buffer == nullptr || index >= descriptors.size()) {
        return;
    }
    RecordedDescriptor& d = descriptors[index];
    // Clears fields left by an earlier descriptor, such as the layout and view of a texture bound
    // in this slot before.
    d = {};
    d.kind = RecordedDescriptor::Kind::BUFFER;
    d.resource = buffer;
    d.bufferSize = bufferSize;
    d.hasStructuredView = structuredView != nullptr;
    if (structuredView != nullptr) {
        // The structured view is copied by value, while the formatted view below stays a pointer
        // and has to remain alive as long as it is read.
        d.structuredView = *structuredView;
    }
    d.formattedView = formattedView;
}

// The layout is the one the caller states; it is not compared with the layout that barriers()
// stored in the texture.
void RecordingDescriptorSet::setTexture(uint32_t index, const RenderTexture* texture, RenderTextureLayout layout,
                                        const RenderTextureView* view) {
    log.add("setTexture", this, args(index, texture, layout, view));
    if (texture == nullptr || index >= descriptors.size()) {
        return;
    }
    RecordedDescriptor& d = descriptors[index];
    d = {};
    d.kind = RecordedDescriptor::Kind::TEXTURE;
    d.resource = texture;
    d.textureLayout = layout;
    d.textureView = view;
}

void RecordingDescriptorSet::setSampler(uint32_t index, const RenderSampler* sampler) {
    log.add("setSampler", this, args(index, sampler));
    if (sampler == nullptr || index >= descriptors.size()) {
        return;
    }
    descriptors[index] = {};
    descriptors[index].kind = RecordedDescriptor::Kind::SAMPLER;
    descriptors[index].resource = sampler;
}

void RecordingDescriptorSet::setAccelerationStructure(uint32_t index, const RenderAccelerationStructure* as) {
    log.add("setAccelerationStructure", this, args(index, as));
    if (as == nullptr || index >= descriptors.size()) {
        return;
    }
    descriptors[index] = {};
    descriptors[index].kind = RecordedDescriptor::Kind::ACCELERATION_STRUCTURE;
    descriptors[index].resource = as;
}

// Shaders, layouts, pipelines, framebuffers.

RecordingShader::RecordingShader(const void* data, uint64_t size, const char* entryPointName,
                                 RenderShaderFormat format)
    : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data != nullptr ? size : 0)),
      entryPointName(entryPointName != nullptr ? entryPointName : ""),
      format(format) {}

// Copies the push constant ranges because pushConstantsFor() later needs their sizes, when the
// caller's description may be gone.
RecordingPipelineLayout::RecordingPipelineLayout(const RenderPipelineLayoutDesc& desc)
    : pushConstantRanges(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount),
      isLocal(desc.isLocal),
      allowInputLayout(desc.allowInputLayout) {
    // Each set's ranges get their own vector, so a position in setRanges is the set index.
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        setRanges.emplace_back(set.descriptorRanges, set.descriptorRanges + set.descriptorRangesCount);
    }
}

// The index is the position in programNames, which createRaytracingPipeline() fills with library
// symbols followed by hit groups. A repeated name gives its first position, and an unknown one
// gives 0.
RenderPipelineProgram RecordingPipeline::getProgram(const std::string& name) const {
    const auto it = std::find(programNames.begin(), programNames.end(), name);
    return {it == programNames.end() ? 0u : uint32_t(it - programNames.begin())};
}

RecordingFramebuffer::RecordingFramebuffer(const RenderFramebufferDesc& desc)
    : colorAttachments(desc.colorAttachments, desc.colorAttachments + desc.colorAttachmentsCount),
      depthAttachment(desc.depthAttachment),
      depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    // Size comes from the first colour attachment, or from depth when there is no colour. With
    // neither, the cast of a null pointer yields null and width and height keep their defaults.
    const RenderTexture* sizeSource = !colorAttachments.empty() ? colorAttachments[0] : depthAttachment;
    if (const auto* texture = dynamic_cast<const RecordingTexture*>(sizeSource)) {
        width = texture->desc.width;
        height = texture->desc.height;
    }
}

// Command lists.

void RecordingCommandList::begin() {
    log.add("begin", this);
    // The flag marks whether the list is open. The recording methods do not test it, so calls
    // outside begin() and end() are logged like others.
    recording = true;
}

void RecordingCommandList::end() {
    log.add("end", this);
    recording = false;
}

// Writes one entry for the whole batch: the stages, then buffers as address:access and textures as
// address:layout. It also stores the new state in the objects straight away, so a test sees it
// before the list is executed.
void RecordingCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                    uint32_t bufferBarrierCount, const RenderTextureBarrier* textureBarriers,
                                    uint32_t textureBarrierCount) {
    std::ostringstream out;
    out << stages << " buffers";
    for (uint32_t i = 0; i < bufferBarrierCount; i++) {
        out << " ";
        put(out, bufferBarriers[i].buffer);
        out << ":" << bufferBarriers[i].access;
        // An object of another class, or null, appears in the text but has no state to update.
        if (auto* buffer = dynamic_cast<RecordingBuffer*>(bufferBarriers[i].buffer)) {
            buffer->lastStages = stages;
        }
    }
    out << " textures";
    for (uint32_t i = 0; i < textureBarrierCount; i++) {
        out << " ";
        put(out, textureBarriers[i].texture);
        out << ":" << uint32_t(textureBarriers[i].layout);
        if (auto* texture = dynamic_cast<RecordingTexture*>(textureBarriers[i].texture)) {
            // Later barriers for the same texture overwrite the layout, so it holds the latest one
            // recorded on any list.
            texture->layout = textureBarriers[i].layout;
            texture->lastStages = stages;
        }
    }
    log.add("barriers", this, out.str());
}

void RecordingCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { log.add("dispatch", this, args(x, y, z)); }

void RecordingCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                     RenderBufferReference shaderBindingTable, const RenderShaderBindingGroupsInfo&) {
    log.add("traceRays", this, args(width, height, depth, shaderBindingTable));
}

void RecordingCommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                         uint32_t startInstance) {
    log.add("drawInstanced", this, args(vertexCount, instanceCount, startVertex, startInstance));
}

void RecordingCommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                                int32_t baseVertex, uint32_t startInstance) {
    log.add("drawIndexedInstanced", this, args(indexCount, instanceCount, startIndex, baseVertex, startInstance));
}

// One entry name serves compute, graphics and ray tracing pipelines; the pointer tells which was
// set.
void RecordingCommandList::setPipeline(const RenderPipeline* pipeline) { log.add("setPipeline", this, args(pipeline)); }

void RecordingCommandList::setComputePipelineLayout(const RenderPipelineLayout* layout) {
    log.add("setComputePipelineLayout", this, args(layout));
    // Kept because setComputePushConstants() receives no size and looks it up here, so the layout
    // has to be set first.
    computeLayout = layout;
}

// Shared by the three push constant setters. The data comes without a length, so the range in the
// layout supplies it: range 1 with size 16 copies 16 bytes and logs "1 16". Without a recorded
// layout, a valid index or data, nothing is copied and the size is logged as 0.
void RecordingCommandList::pushConstantsFor(const char* op, const RenderPipelineLayout* layout, uint32_t rangeIndex,
                                            const void* data) {
    std::vector<uint8_t> bytes;
    const auto* recorded = dynamic_cast<const RecordingPipelineLayout*>(layout);
    if (recorded != nullptr && rangeIndex < recorded->pushConstantRanges.size() && data != nullptr) {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.assign(begin, begin + recorded->pushConstantRanges[rangeIndex].size);
    }
    log.add(op, this, args(rangeIndex, bytes.size()));
    // Pushes of all three kinds collect here in call order, and begin() does not clear them.
    pushConstants.emplace_back(rangeIndex, std::move(bytes));
}

void RecordingCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data) {
    pushConstantsFor("setComputePushConstants", computeLayout, rangeIndex, data);
}

void RecordingCommandList::setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) {
    log.add("setComputeDescriptorSet", this, args(set, setIndex));
}

void RecordingCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* layout) {
    log.add("setGraphicsPipelineLayout", this, args(layout));
    // Separate from the compute and ray tracing layouts, so setting one does not change the size
    // used for another.
    graphicsLayout = layout;
}

void RecordingCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data) {
    pushConstantsFor("setGraphicsPushConstants", graphicsLayout, rangeIndex, data);
}

void RecordingCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) {
    log.add("setGraphicsDescriptorSet", this, args(set, setIndex));
}

void RecordingCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* layout) {
    log.add("setRaytracingPipelineLayout", this, args(layout));
    raytracingLayout = layout;
}

void RecordingCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data) {
    pushConstantsFor("setRaytracingPushConstants", raytracingLayout, rangeIndex, data);
}

void RecordingCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) {
    log.add("setRaytracingDescriptorSet", this, args(set, setIndex));
}

void RecordingCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        log.add("setIndexBuffer", this, "null");
    } else {
        log.add("setIndexBuffer", this, args(view->buffer, view->size, view->format));
    }
}

// Each view adds address+offset:size:stride. Views and input slots are parallel arrays indexed
// from 0, not from startSlot, and a missing slot array gives stride 0.
void RecordingCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views,
                                            uint32_t viewCount, const RenderInputSlot* inputSlots) {
    std::ostringstream out;
    out << startSlot << " " << viewCount;
    for (uint32_t i = 0; views != nullptr && i < viewCount; i++) {
        out << " ";
        put(out, views[i].buffer);
        out << ":" << views[i].size << ":" << (inputSlots != nullptr ? inputSlots[i].stride : 0);
    }
    log.add("setVertexBuffers", this, out.str());
}

void RecordingCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    std::ostringstream out;
    out << count;
    for (uint32_t i = 0; viewports != nullptr && i < count; i++) {
        const RenderViewport& v = viewports[i];
        out << " [" << v.x << "," << v.y << "," << v.width << "," << v.height << "," << v.minDepth << ","
            << v.maxDepth << "]";
    }
    log.add("setViewports", this, out.str());
}

void RecordingCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    log.add("setScissors", this, rects(scissorRects, count));
}

void RecordingCommandList::setFramebuffer(const RenderFramebuffer* newFramebuffer) {
    log.add("setFramebuffer", this, args(newFramebuffer));
    framebuffer = newFramebuffer;
}

void RecordingCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                      uint32_t clearRectsCount) {
    // The text is the attachment index, four colour components, the rectangle count and the
    // rectangles; a clear without rectangles ends in 0.
    log.add("clearColor", this,
            args(attachmentIndex, color.r, color.g, color.b, color.a) + " " + rects(clearRects, clearRectsCount));
}

void RecordingCommandList::clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects,
                                      uint32_t clearRectsCount) {
    log.add("clearDepth", this, args(clearDepth, depthValue) + " " + rects(clearRects, clearRectsCount));
}

// The bytes in RecordingBuffer::memory are not copied; a test that needs them at the destination
// has to write them itself.
void RecordingCommandList::copyBufferRegion(RenderBufferReference dst, RenderBufferReference src, uint64_t size) {
    log.add("copyBufferRegion", this, args(dst, src, size));
}

void RecordingCommandList::copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src,
                                             uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) {
    // A location is either a buffer with a footprint or a texture with a subresource index, and
    // the word in the text says which. Only the fields belonging to that type are read.
    auto location = [](const RenderTextureCopyLocation& l) {
        if (l.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
            const auto& f = l.placedFootprint;
            return args(l.buffer, "footprint", f.format, f.width, f.height, f.depth, f.rowWidth, f.offset);
        }
        return args(l.texture, "subresource", l.subresourceIndex);
    };
    std::string text = location(dst) + " <- " + location(src) + " at " + args(dstX, dstY, dstZ);
    // A whole-subresource copy has no box part, so the two kinds can be told apart.
    if (srcBox != nullptr) {
        text += " box " + args(srcBox->left, srcBox->top, srcBox->front, srcBox->right, srcBox->bottom, srcBox->back);
    }
    log.add("copyTextureRegion", this, text);
}

void RecordingCommandList::copyBuffer(const RenderBuffer* dst, const RenderBuffer* src) {
    log.add("copyBuffer", this, args(dst, src));
}

void RecordingCommandList::copyTexture(const RenderTexture* dst, const RenderTexture* src) {
    log.add("copyTexture", this, args(dst, src));
}

void RecordingCommandList::resolveTexture(const RenderTexture* dst, const RenderTexture* src) {
    log.add("resolveTexture", this, args(dst, src));
}

void RecordingCommandList::resolveTextureRegion(const RenderTexture* dst, uint32_t dstX, uint32_t dstY,
                                                const RenderTexture* src, const RenderRect* srcRect) {
    // The comparison doubles as the count: 1 with a rectangle, 0 without.
    log.add("resolveTextureRegion", this, args(dst, dstX, dstY, src) + " " + rects(srcRect, srcRect != nullptr));
}

// Only the mesh count is taken from info; dst is not marked as built.
void RecordingCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dst, RenderBufferReference scratch,
                                              const RenderBottomLevelASBuildInfo& info) {
    log.add("buildBottomLevelAS", this, args(dst, scratch, info.meshCount));
}

void RecordingCommandList::buildTopLevelAS(const RenderAccelerationStructure* dst, RenderBufferReference scratch,
                                           RenderBufferReference instances, const RenderTopLevelASBuildInfo& info) {
    log.add("buildTopLevelAS", this, args(dst, scratch, instances, info.instanceCount));
}

// Swap chains and queues.

RecordingSwapChain::RecordingSwapChain(RenderCallLog& log, RenderWindow window, uint32_t textureCount,
                                       RenderFormat format)
    : log(log), window(window), format(format), textureCount(textureCount) {}

// Waits are counted even when presenting fails. Success needs a chain that is not empty and an
// index within the current textures, so an index kept from before a failed resize() is refused.
bool RecordingSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                                 uint32_t waitSemaphoreCount) {
    log.add("present", this, args(textureIndex, waitSemaphoreCount));
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        if (auto* s = dynamic_cast<RecordingCommandSemaphore*>(waitSemaphores[i])) {
            s->waited++;
        }
    }
    return !isEmpty() && textureIndex < textures.size();
}

void RecordingSwapChain::wait() { log.add("wait", this); }

// Takes over the window size and rebuilds the textures. The old ones go first, so pointers from
// getTexture() become invalid and their destruction is logged after the resize entry.
bool RecordingSwapChain::resize() {
    log.add("resize", this, args(windowWidth, windowHeight));
    textures.clear();
    width = windowWidth;
    height = windowHeight;
    // A window without area leaves the chain with no textures, and needsResize() keeps returning
    // true.
    if (width == 0 || height == 0) {
        return false;
    }
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.flags = RenderTextureFlag::RENDER_TARGET;
    for (uint32_t i = 0; i < textureCount; i++) {
        // Built directly, so the log shows no createTexture entry for them.
        textures.push_back(std::make_unique<RecordingTexture>(log, desc));
    }
    return true;
}

// True until the first successful resize(), and again once the window size differs from the stored
// one.
bool RecordingSwapChain::needsResize() const {
    return textures.empty() || width != windowWidth || height != windowHeight;
}

void RecordingSwapChain::setVsyncEnabled(bool enabled) {
    log.add("setVsyncEnabled", this, args(enabled));
    vsync = enabled;
}

RenderTexture* RecordingSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

// Hands out the textures in turn: with two of them the index alternates between 0 and 1.
bool RecordingSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    log.add("acquireTexture", this, args(signalSemaphore));
    // On failure the semaphore is not counted and textureIndex is not written.
    if (isEmpty()) {
        return false;
    }
    if (auto* s = dynamic_cast<RecordingCommandSemaphore*>(signalSemaphore)) {
        s->signalled++;
    }
    *textureIndex = nextTexture;
    nextTexture = (nextTexture + 1) % uint32_t(textures.size());
    return true;
}

std::unique_ptr<RenderCommandList> RecordingCommandQueue::createCommandList(RenderCommandListType listType) {
    log.add("createCommandList", this, args(listType));
    return std::make_unique<RecordingCommandList>(log, listType);
}

std::unique_ptr<RenderSwapChain> RecordingCommandQueue::createSwapChain(RenderWindow window, uint32_t textureCount,
                                                                        RenderFormat format) {
    log.add("createSwapChain", this, args(textureCount, format));
    // The new chain has no textures until resize() is called on it.
    return std::make_unique<RecordingSwapChain>(log, window, textureCount, format);
}

// Runs nothing, since the lists were logged while being recorded. The entry names the lists by
// address, so a test can join them to their earlier entries. Semaphore and fence counts rise at
// once, as if the work had already finished.
void RecordingCommandQueue::executeCommandLists(const RenderCommandList** lists, uint32_t listCount,
                                                RenderCommandSemaphore** waitSemaphores, uint32_t waitCount,
                                                RenderCommandSemaphore** signalSemaphores, uint32_t signalCount,
                                                RenderCommandFence* fence) {
    std::ostringstream out;
    out << listCount;
    for (uint32_t i = 0; i < listCount; i++) {
        out << " ";
        put(out, lists[i]);
    }
    out << " wait " << waitCount << " signal " << signalCount << " fence ";
    put(out, fence);
    log.add("executeCommandLists", this, out.str());
    for (uint32_t i = 0; i < waitCount; i++) {
        if (auto* s = dynamic_cast<RecordingCommandSemaphore*>(waitSemaphores[i])) {
            s->waited++;
        }
    }
    // Semaphores are counted only if they are recording ones; a null or other class is skipped.
    for (uint32_t i = 0; i < signalCount; i++) {
        if (auto* s = dynamic_cast<RecordingCommandSemaphore*>(signalSemaphores[i])) {
            s->signalled++;
        }
    }
    if (auto* f = dynamic_cast<RecordingCommandFence*>(fence)) {
        f->signalled++;
    }
}

// Returns at once and does not check that the fence was signalled; signalled and waited can be
// compared afterwards.
void RecordingCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    log.add("waitForCommandFence", this, args(fence));
    if (auto* f = dynamic_cast<RecordingCommandFence*>(fence)) {
        f->waited++;
    }
}

// Uses the same entry name as the device's createBuffer(); the object address tells pool and
// device apart.
std::unique_ptr<RenderBuffer> RecordingPool::createBuffer(const RenderBufferDesc& bufferDesc) {
    log.add("createBuffer", this, args(bufferDesc.size, bufferDesc.heapType, bufferDesc.flags, bufferDesc.committed));
    auto buffer = std::make_unique<RecordingBuffer>(log, bufferDesc);
    // The flag belongs to the device and is read once here, so changing it later affects new
    // buffers only. A pool made without one does not refuse maps.
    buffer->refuseMaps = refuseMaps != nullptr && refuseMaps->load();
    return buffer;
}

std::unique_ptr<RenderTexture> RecordingPool::createTexture(const RenderTextureDesc& textureDesc) {
    log.add("createTexture", this, args(textureDesc.width, textureDesc.height, textureDesc.format, textureDesc.flags));
    return std::make_unique<RecordingTexture>(log, textureDesc);
}

// The device.

RecordingRenderDevice::RecordingRenderDevice(RenderCallLog& log) : log(log) {
    description.name = "Recording device";
    capabilities.maxTextureSize = 16384;
}

std::unique_ptr<RenderDescriptorSet> RecordingRenderDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    log.add("createDescriptorSet", this,
            args(desc.descriptorRangesCount, desc.lastRangeIsBoundless, desc.boundlessRangeSize));
    return std::make_unique<RecordingDescriptorSet>(log, desc);
}

std::unique_ptr<RenderShader> RecordingRenderDevice::createShader(const void* data, uint64_t size,
                                                                  const char* entryPointName,
                                                                  RenderShaderFormat format) {
    log.add("createShader", this, args(size, entryPointName != nullptr ? entryPointName : "", format));
    return std::make_unique<RecordingShader>(data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> RecordingRenderDevice::createSampler(const RenderSamplerDesc& desc) {
    log.add("createSampler", this, args(desc.minFilter, desc.magFilter, desc.addressU, desc.addressV));
    return std::make_unique<RecordingSampler>(desc);
}

std::unique_ptr<RenderPipeline> RecordingRenderDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    log.add("createComputePipeline", this, args(desc.pipelineLayout, desc.computeShader, desc.specConstantsCount));
    auto pipeline = std::make_unique<RecordingPipeline>(RenderPipelineType::COMPUTE);
    pipeline->layout = desc.pipelineLayout;
    pipeline->shaders.push_back(desc.computeShader);
    pipeline->specConstants.assign(desc.specConstants, desc.specConstants + desc.specConstantsCount);
    return pipeline;
}

std::unique_ptr<RenderPipeline> RecordingRenderDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    log.add("createGraphicsPipeline", this,
            args(desc.pipelineLayout, desc.vertexShader, desc.geometryShader, desc.pixelShader, desc.renderTargetCount,
                 desc.depthTargetFormat));
    auto pipeline = std::make_unique<RecordingPipeline>(RenderPipelineType::GRAPHICS);
    pipeline->layout = desc.pipelineLayout;
    // Absent stages are skipped, so a position in shaders does not identify the stage: without a
    // geometry shader the pixel shader is second.
    for (const RenderShader* shader : {desc.vertexShader, desc.geometryShader, desc.pixelShader}) {
        if (shader != nullptr) {
            pipeline->shaders.push_back(shader);
        }
    }
    pipeline->specConstants.assign(desc.specConstants, desc.specConstants + desc.specConstantsCount);
    pipeline->inputSlots.assign(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount);
    pipeline->inputElements.assign(desc.inputElements, desc.inputElements + desc.inputElementsCount);
    // The copied elements still point at the caller's semantic names, so those pointers are
    // cleared.
    for (RenderInputElement& element : pipeline->inputElements) {
        element.semanticName = nullptr;
    }
    // The whole description is copied and its array pointers then cleared, as the arrays belong to
    // the caller. Their contents are in the vectors above.
    pipeline->graphicsDesc = desc;
    pipeline->graphicsDesc.inputSlots = nullptr;
    pipeline->graphicsDesc.inputElements = nullptr;
    pipeline->graphicsDesc.specConstants = nullptr;
    // The hook, when set, sees the original description with its arrays intact. A refused pipeline
    // is still returned and only carries the flag.
    pipeline->refused = refuseGraphicsPipeline && refuseGraphicsPipeline(desc);
    return pipeline;
}

std::unique_ptr<RenderPipeline> RecordingRenderDevice::createRaytracingPipeline(
    const RenderRaytracingPipelineDesc& desc, const RenderPipeline* previous) {
    log.add("createRaytracingPipeline", this, args(desc.librariesCount, desc.hitGroupsCount, previous));
    auto pipeline = std::make_unique<RecordingPipeline>(RenderPipelineType::RAYTRACING);
    pipeline->layout = desc.pipelineLayout;
    // Collects program names in the order getProgram() indexes them: a library with two symbols
    // and one hit group give 0, 1 and 2.
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        for (uint32_t j = 0; j < library.symbolsCount; j++) {
            const auto& symbol = library.symbols[j];
            const char* name = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            // A missing name still takes a place, so the indices after it stay correct.
            pipeline->programNames.emplace_back(name != nullptr ? name : "");
        }
    }
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const char* name = desc.hitGroups[i].hitGroupName;
        pipeline->programNames.emplace_back(name != nullptr ? name : "");
    }
    return pipeline;
}

std::unique_ptr<RenderCommandQueue> RecordingRenderDevice::createCommandQueue(RenderCommandListType type) {
    log.add("createCommandQueue", this, args(type));
    return std::make_unique<RecordingCommandQueue>(log, type);
}

std::unique_ptr<RenderBuffer> RecordingRenderDevice::createBuffer(const RenderBufferDesc& desc) {
    log.add("createBuffer", this, args(desc.size, desc.heapType, desc.flags, desc.committed));
    auto buffer = std::make_unique<RecordingBuffer>(log, desc);
    buffer->refuseMaps = refuseMaps.load();
    return buffer;
}

std::unique_ptr<RenderTexture> RecordingRenderDevice::createTexture(const RenderTextureDesc& desc) {
    log.add("createTexture", this,
            args(desc.dimension, desc.width, desc.height, desc.depth, desc.mipLevels, desc.multisampling.sampleCount,
                 desc.format, desc.flags));
    return std::make_unique<RecordingTexture>(log, desc);
}

std::unique_ptr<RenderAccelerationStructure> RecordingRenderDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    log.add("createAccelerationStructure", this, args(desc.type, desc.buffer, desc.size));
    return std::make_unique<RecordingAccelerationStructure>(desc);
}

std::unique_ptr<RenderPool> RecordingRenderDevice::createPool(const RenderPoolDesc& desc) {
    log.add("createPool", this,
            args(desc.heapType, desc.minBlockCount, desc.maxBlockCount, desc.useLinearAlgorithm,
                 desc.allowOnlyBuffers));
    // The pool gets a pointer to this device's flag, so the device has to outlive the last
    // createBuffer() on the pool.
    return std::make_unique<RecordingPool>(log, desc, &refuseMaps);
}

std::unique_ptr<RenderPipelineLayout> RecordingRenderDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    log.add("createPipelineLayout", this, args(desc.pushConstantRangesCount, desc.descriptorSetDescsCount));
    return std::make_unique<RecordingPipelineLayout>(desc);
}

// Fences get no log: queues update their counters instead, and their destruction leaves no entry.
std::unique_ptr<RenderCommandFence> RecordingRenderDevice::createCommandFence() {
    log.add("createCommandFence", this);
    return std::make_unique<RecordingCommandFence>();
}

std::unique_ptr<RenderCommandSemaphore> RecordingRenderDevice::createCommandSemaphore() {
    log.add("createCommandSemaphore", this);
    return std::make_unique<RecordingCommandSemaphore>();
}

std::unique_ptr<RenderFramebuffer> RecordingRenderDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    log.add("createFramebuffer", this, args(desc.colorAttachmentsCount, desc.depthAttachment, desc.depthAttachmentReadOnly));
    return std::make_unique<RecordingFramebuffer>(desc);
}

// The meshes are ignored. Only the count and the two preferences are set, and other fields of info
// keep the caller's values.
void RecordingRenderDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& info, const RenderBottomLevelASMesh*,
                                                      uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) {
    log.add("setBottomLevelASBuildInfo", this, args(meshCount, preferFastBuild, preferFastTrace));
    info.meshCount = meshCount;
    info.preferFastBuild = preferFastBuild;
    info.preferFastTrace = preferFastTrace;
}

void RecordingRenderDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& info, const RenderTopLevelASInstance*,
                                                   uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    log.add("setTopLevelASBuildInfo", this, args(instanceCount, preferFastBuild, preferFastTrace));
    info.instanceCount = instanceCount;
    info.preferFastBuild = preferFastBuild;
    info.preferFastTrace = preferFastTrace;
}

// Neither the table info nor the groups are touched, so the caller's structure stays as it was
// passed.
void RecordingRenderDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                                      const RenderPipeline* pipeline, RenderDescriptorSet**,
                                                      uint32_t descriptorSetCount) {
    log.add("setShaderBindingTableInfo", this, args(pipeline, descriptorSetCount));
}

// Two depth formats share one setting and other formats use the colour one, so a test can vary
// them separately. The query is not logged.
RenderSampleCounts RecordingRenderDevice::getSampleCountsSupported(RenderFormat format) const {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D16_UNORM ? depthSampleCounts
                                                                                  : colorSampleCounts;
}

std::unique_ptr<RenderDevice> RecordingRenderInterface::createDevice() {
    log.add("createDevice", this);
    // The attempt is logged first, so a test of the failure path can still see it.
    if (failDeviceCreation) {
        return nullptr;
    }
    return std::make_unique<RecordingRenderDevice>(log);
}

}  // namespace test_support
