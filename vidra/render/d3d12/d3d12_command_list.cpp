// The command list: resource-state tracking through barriers, programmable
// sample positions, descriptor-set binding by dirty ranges.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

namespace {

// Per-thread scratch arrays shared by every list the thread records.
struct Scratch {
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> vertexViews;
    std::vector<D3D12_VIEWPORT> viewports;
    std::vector<D3D12_RECT> scissors;
    std::vector<D3D12_RECT> colorClearRects;
    std::vector<D3D12_RECT> depthClearRects;
    std::vector<D3D12_SAMPLE_POSITION> samplePositions;
};

// The arrays keep their capacity between calls, so recording soon stops allocating. Whoever uses
// an array next on the thread overwrites it, which is why each purpose has its own: barriers()
// still holds its batch while applySamplePositions fills samplePositions.
Scratch& scratch() {
    thread_local Scratch arrays;
    return arrays;
}

// Gives 0 for a missing buffer or one without a resource, which Direct3D 12 takes as an empty
// binding in vertex and index buffer views.
D3D12_GPU_VIRTUAL_ADDRESS gpuAddress(const RenderBufferReference& reference) {
    if (reference.buffer == nullptr) return 0;
    const auto* buffer = static_cast<const D3D12Buffer*>(reference.buffer);
    return buffer->resource != nullptr ? buffer->resource->GetGPUVirtualAddress() + reference.offset : 0;
}

ID3D12Resource* resourceOf(const RenderBuffer* buffer) {
    return buffer != nullptr ? static_cast<const D3D12Buffer*>(buffer)->resource : nullptr;
}

ID3D12Resource* resourceOf(const RenderTexture* texture) {
    return texture != nullptr ? static_cast<const D3D12Texture*>(texture)->resource : nullptr;
}

// Covers all subresources, which matches the single resourceState that buffers and textures keep.
// Direct3D 12 rejects a transition whose two states are equal, so callers compare them first.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, uint32_t before, uint32_t after) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATES(before);
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATES(after);
    return barrier;
}

// Makes later accesses wait for earlier unordered writes without a change of state, which a
// transition cannot express.
D3D12_RESOURCE_BARRIER unorderedAccess(ID3D12Resource* resource) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.UAV.pResource = resource;
    return barrier;
}

// Describes one end of a texture copy: a subresource of a texture, or texel rows laid out in a
// buffer. Another type gives a zeroed location with a null resource.
D3D12_TEXTURE_COPY_LOCATION copyLocation(const RenderTextureCopyLocation& location) {
    D3D12_TEXTURE_COPY_LOCATION native = {};
    if (location.type == RenderTextureCopyType::SUBRESOURCE) {
        native.pResource = resourceOf(location.texture);
        native.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        native.SubresourceIndex = location.subresourceIndex;
    } else if (location.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& footprint = location.placedFootprint;
        // The layout turns the row width into the row pitch in bytes that the native footprint
        // wants, and its width and height replace the ones passed in.
        const RenderFootprintLayout layout =
            renderFootprintLayout(footprint.format, footprint.width, footprint.height, footprint.rowWidth);
        native.pResource = resourceOf(location.buffer);
        native.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        native.PlacedFootprint.Offset = footprint.offset;
        native.PlacedFootprint.Footprint.Format = DXGI_FORMAT(renderFormatToDXGI(footprint.format));
        native.PlacedFootprint.Footprint.Width = layout.width;
        native.PlacedFootprint.Footprint.Height = layout.height;
        native.PlacedFootprint.Footprint.Depth = footprint.depth;
        native.PlacedFootprint.Footprint.RowPitch = UINT(layout.rowPitch);
    }
    return native;
}

bool hasSampleLocations(const D3D12Texture* texture) {
    return texture != nullptr && texture->desc.multisampling.sampleLocationsEnabled;
}

}  // namespace

// A list type with no native counterpart leaves both native pointers null. After a failed call the
// pointer is set to null again, so the destructor releases just what was made.
D3D12CommandList::D3D12CommandList(D3D12CommandQueue* queue, RenderCommandListType type)
    : device(queue->device), type(type) {
    D3D12_COMMAND_LIST_TYPE nativeType;
    switch (type) {
    case RenderCommandListType::DIRECT: nativeType = D3D12_COMMAND_LIST_TYPE_DIRECT; break;
    case RenderCommandListType::COMPUTE: nativeType = D3D12_COMMAND_LIST_TYPE_COMPUTE; break;
    case RenderCommandListType::COPY: nativeType = D3D12_COMMAND_LIST_TYPE_COPY; break;
    default: return;
    }
    HRESULT hr = device->d3d->CreateCommandAllocator(nativeType, d3d12Iid<ID3D12CommandAllocator>(),
                                                     reinterpret_cast<void**>(&commandAllocator));
    if (FAILED(hr)) {
        commandAllocator = nullptr;
        d3d12ReportFailure("CreateCommandAllocator", hr);
        return;
    }
    hr = device->d3d->CreateCommandList(0, nativeType, commandAllocator, nullptr, d3d12Iid<D3D12NativeCommandList>(),
                                        reinterpret_cast<void**>(&d3d));
    if (FAILED(hr)) {
        d3d = nullptr;
        d3d12ReportFailure("CreateCommandList", hr);
        return;
    }
    // Direct3D 12 creates a list open, while begin() resets it, which needs a closed one.
    d3d->Close();
}

D3D12CommandList::~D3D12CommandList() {
    if (d3d != nullptr) d3d->Release();
    if (commandAllocator != nullptr) commandAllocator->Release();
}

// Resetting the allocator gives back the memory of the previous recording, so the GPU has to be
// finished with that recording before the list is begun again. The allocator goes first because
// the list then starts recording into it.
void D3D12CommandList::begin() {
    commandAllocator->Reset();
    d3d->Reset(commandAllocator, nullptr);
}

void D3D12CommandList::end() {
    // Has to come before Close(), after which the list takes no more commands.
    if (activeSamplePositions) {
        d3d->SetSamplePositions(0, 0, nullptr);
        activeSamplePositions = false;
        targetFramebufferSamplePositionsSet = false;
    }
    d3d->Close();
    // The native list forgets its bindings on the next reset. Keeping these would let the next
    // recording skip a topology or heap call that it needs, or read objects that are gone by then.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeGraphicsPipeline = nullptr;
    activeTopology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    targetFramebufferSamplePositionsSet = false;
    descriptorHeapsSet = false;
}

// Compares the native state each barrier asks for with the tracked one and records a transition,
// an unordered-access barrier or nothing. Tracking moves on at recording time, so a resource named
// twice in one call gets a chain: from A to B, then from B to C. Most barriers go out in one
// native call at the end; those of depth textures with custom sample positions are recorded
// singly, on the spot.
void D3D12CommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                uint32_t bufferBarrierCount, const RenderTextureBarrier* textureBarriers,
                                uint32_t textureBarrierCount) {
    auto& batch = scratch().barriers;
    batch.clear();
    for (uint32_t i = 0; i < bufferBarrierCount; i++) {
        auto* buffer = static_cast<D3D12Buffer*>(bufferBarriers[i].buffer);
        const RenderBufferFlags flags = buffer->desc.flags;
        const uint32_t target = d3d12BufferBarrierState(stages, flags, bufferBarriers[i].access);
        // The state stays the same, so no transition is possible. Two unordered passes in a row
        // still need ordering between them, so buffers that allow such writes get an
        // unordered-access barrier; others need none.
        if (target == buffer->resourceState) {
            if (flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::UNORDERED_ACCESS)) {
                batch.push_back(unorderedAccess(buffer->resource));
            }
        } else {
            batch.push_back(transition(buffer->resource, buffer->resourceState, target));
        }
        // The next barrier for this buffer, even in this same call, starts from here.
        buffer->resourceState = target;
    }
    bool recordedAlone = false;
    for (uint32_t i = 0; i < textureBarrierCount; i++) {
        auto* texture = static_cast<D3D12Texture*>(textureBarriers[i].texture);
        const RenderTextureLayout layout = textureBarriers[i].layout;
        const bool unordered = (texture->desc.flags & RenderTextureFlag::UNORDERED_ACCESS) != 0;
        const uint32_t target = d3d12TextureBarrierState(stages, layout, texture->desc.flags);
        // Two layouts can map to one native state. Then there is nothing to record, but the new
        // layout still has to be remembered.
        if (target == texture->resourceState && !unordered) {
            texture->textureLayout = layout;
            continue;
        }
        // Built before resourceState changes, since it needs the old state as its state before.
        const D3D12_RESOURCE_BARRIER barrier = target == texture->resourceState
                                                   ? unorderedAccess(texture->resource)
                                                   : transition(texture->resource, texture->resourceState, target);
        texture->resourceState = target;
        texture->textureLayout = layout;
        // A transition can make the driver decompress depth, and for that it needs the sample
        // positions the depth was drawn with. Textures with one sample or the standard pattern do
        // without.
        const bool customDepth = (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) &&
                                 texture->desc.multisampling.sampleCount >= 2 &&
                                 texture->desc.multisampling.sampleLocationsEnabled;
        if (customDepth) {
            applySamplePositions(texture);
            // Recorded at once because the positions just set belong to this texture, and the next
            // one may have others. It thus lands ahead of the whole batch, even of barriers listed
            // before it. The choice rests on the texture's description, so repeated barriers on
            // one texture take the same path and stay in order.
            d3d->ResourceBarrier(1, &barrier);
            recordedAlone = true;
        } else {
            batch.push_back(barrier);
        }
    }
    // Puts the standard pattern back and makes the next draw or clear apply the framebuffer's own
    // positions again.
    if (recordedAlone && activeSamplePositions) resetSamplePositions();
    // An empty batch is left out, as when each texture was already in its state.
    if (!batch.empty()) d3d->ResourceBarrier(UINT(batch.size()), batch.data());
}

// Compute work has no depth target, so unlike a draw it does not look at the sample positions.
void D3D12CommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { d3d->Dispatch(x, y, z); }

// vkd3d has no DispatchRays; the device reports ray tracing as absent.
void D3D12CommandList::traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference,
                                 const RenderShaderBindingGroupsInfo&) {}

// Called by draws and clears, so a framebuffer that is set and then replaced costs no
// sample-position call. The work is done once per framebuffer, until a copy, a resolve or a
// barrier resets custom positions and clears the flag.
void D3D12CommandList::checkFramebufferSamplePositions() {
    if (!targetFramebufferSamplePositionsSet && targetFramebuffer != nullptr) {
        if (targetFramebuffer->depthTarget != nullptr) applySamplePositions(targetFramebuffer->depthTarget);
        // Has to follow applySamplePositions: for a depth target without custom positions that
        // call can end in resetSamplePositions, which sets this flag to false.
        targetFramebufferSamplePositionsSet = true;
    }
}

void D3D12CommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                     uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    checkFramebufferSamplePositions();
    // setPipeline leaves the topology alone, so it is brought up to date here. Switching between
    // pipelines of equal topology records nothing, and without a graphics pipeline the list's
    // topology stays as it is.
    if (activeGraphicsPipeline != nullptr && activeGraphicsPipeline->topology != activeTopology) {
        d3d->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY(activeGraphicsPipeline->topology));
        activeTopology = activeGraphicsPipeline->topology;
    }
    d3d->DrawInstanced(vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void D3D12CommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                            uint32_t startIndexLocation, int32_t baseVertexLocation,
                                            uint32_t startInstanceLocation) {
    checkFramebufferSamplePositions();
    // Same late topology update as in drawInstanced; both share activeTopology, so mixing the two
    // kinds of draw causes no extra calls.
    if (activeGraphicsPipeline != nullptr && activeGraphicsPipeline->topology != activeTopology) {
        d3d->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY(activeGraphicsPipeline->topology));
        activeTopology = activeGraphicsPipeline->topology;
    }
    d3d->DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                              startInstanceLocation);
}

// A Direct3D 12 list has one slot for the pipeline state, shared by compute and graphics. Setting
// a compute pipeline therefore pushes out the graphics one, which has to be set again before the
// next draw. Types other than these two change nothing.
void D3D12CommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* d3dPipeline = static_cast<const D3D12Pipeline*>(pipeline);
    switch (d3dPipeline->type) {
    case RenderPipelineType::COMPUTE:
        d3d->SetPipelineState(static_cast<const D3D12ComputePipeline*>(d3dPipeline)->pipelineState);
        break;
    case RenderPipelineType::GRAPHICS: {
        const auto* graphics = static_cast<const D3D12GraphicsPipeline*>(d3dPipeline);
        d3d->SetPipelineState(graphics->pipelineState);
        // Remembered for its topology, which the next draw reads.
        activeGraphicsPipeline = graphics;
        break;
    }
    default: break;
    }
}

// Has to come before the push constants and sets that use the layout. Changing to a different root
// signature makes the native list drop its earlier compute root arguments, so those have to be set
// again.
void D3D12CommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    const auto* layout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetComputeRootSignature(layout->rootSignature);
    activeComputePipelineLayout = layout;
}

// The range index doubles as root parameter index, which works because the layout puts
// push-constant ranges first. The size in bytes is rounded up to whole 32-bit values: 12 bytes
// give (12 + 3) / 4 = 3, and 13 bytes give 4. Data has to be readable up to that rounded size.
void D3D12CommandList::setComputePushConstants(uint32_t rangeIndex, const void* data) {
    const RenderPushConstantRange& range = activeComputePipelineLayout->pushConstantRanges[rangeIndex];
    d3d->SetComputeRoot32BitConstants(rangeIndex, (range.size + 3) / 4, data, 0);
}

void D3D12CommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(activeComputePipelineLayout, descriptorSet, setIndex, true);
}

// Graphics and compute root signatures are separate in Direct3D 12, so this leaves the compute
// layout and its arguments in place.
void D3D12CommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    const auto* layout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetGraphicsRootSignature(layout->rootSignature);
    activeGraphicsPipelineLayout = layout;
}

void D3D12CommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data) {
    const RenderPushConstantRange& range = activeGraphicsPipelineLayout->pushConstantRanges[rangeIndex];
    d3d->SetGraphicsRoot32BitConstants(rangeIndex, (range.size + 3) / 4, data, 0);
}

void D3D12CommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(activeGraphicsPipelineLayout, descriptorSet, setIndex, false);
}

// Direct3D 12 ray tracing uses the compute root signature, so the three ray-tracing setters
// forward to the compute ones and overwrite their bindings.
void D3D12CommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    setComputePipelineLayout(pipelineLayout);
}

void D3D12CommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data) {
    setComputePushConstants(rangeIndex, data);
}

void D3D12CommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setComputeDescriptorSet(descriptorSet, setIndex);
}

void D3D12CommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    // A null view unbinds the index buffer.
    if (view == nullptr) {
        d3d->IASetIndexBuffer(nullptr);
        return;
    }
    D3D12_INDEX_BUFFER_VIEW native = {};
    native.BufferLocation = gpuAddress(view->buffer);
    native.SizeInBytes = view->size;
    native.Format = DXGI_FORMAT(renderFormatToDXGI(view->format));
    d3d->IASetIndexBuffer(&native);
}

// Direct3D 12 wants the stride in the buffer view, while this interface keeps it with the input
// slots. Each view's stride is therefore looked up by slot number: with startSlot 2, view 1 takes
// the stride of the input slot whose index is 3. The slots may be in any order, but inputSlots
// needs at least viewCount entries.
void D3D12CommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                        const RenderInputSlot* inputSlots) {
    if (views == nullptr) {
        d3d->IASetVertexBuffers(startSlot, viewCount, nullptr);
        return;
    }
    auto& nativeViews = scratch().vertexViews;
    // assign and not resize, so that a view with no matching input slot gets stride 0 and not one
    // left by an earlier call.
    nativeViews.assign(viewCount, D3D12_VERTEX_BUFFER_VIEW{});
    for (uint32_t i = 0; i < viewCount; i++) {
        nativeViews[i].BufferLocation = gpuAddress(views[i].buffer);
        nativeViews[i].SizeInBytes = views[i].size;
        for (uint32_t s = 0; s < viewCount; s++) {
            if (inputSlots[s].index == startSlot + i) {
                nativeViews[i].StrideInBytes = inputSlots[s].stride;
                break;
            }
        }
    }
    d3d->IASetVertexBuffers(startSlot, viewCount, nativeViews.data());
}

void D3D12CommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // The copies below go field by field; this catches a field added to or dropped from one of the
    // two structs.
    static_assert(sizeof(RenderViewport) == sizeof(D3D12_VIEWPORT));
    // The usual single viewport goes through the stack and leaves the scratch array alone.
    if (count == 1) {
        D3D12_VIEWPORT viewport = {viewports[0].x,      viewports[0].y,        viewports[0].width,
                                   viewports[0].height, viewports[0].minDepth, viewports[0].maxDepth};
        d3d->RSSetViewports(1, &viewport);
        return;
    }
    auto& nativeViewports = scratch().viewports;
    nativeViewports.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        nativeViewports[i] = {viewports[i].x,      viewports[i].y,        viewports[i].width,
                              viewports[i].height, viewports[i].minDepth, viewports[i].maxDepth};
    }
    d3d->RSSetViewports(count, nativeViewports.data());
}

void D3D12CommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (count == 1) {
        D3D12_RECT rect = {scissorRects[0].left, scissorRects[0].top, scissorRects[0].right, scissorRects[0].bottom};
        d3d->RSSetScissorRects(1, &rect);
        return;
    }
    auto& rects = scratch().scissors;
    rects.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        rects[i] = {scissorRects[i].left, scissorRects[i].top, scissorRects[i].right, scissorRects[i].bottom};
    }
    d3d->RSSetScissorRects(count, rects.data());
}

// Binds the targets at once but leaves the depth target's sample positions to the first draw or
// clear. Null unbinds the targets; a clear then needs another framebuffer first.
void D3D12CommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    if (framebuffer == nullptr) {
        d3d->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        targetFramebuffer = nullptr;
        return;
    }
    const auto* d3dFramebuffer = static_cast<const D3D12Framebuffer*>(framebuffer);
    // FALSE says that the colour handles are an array of separate descriptors and not the start of
    // one contiguous run. The depth handle is passed just when there is a depth target, since
    // otherwise it holds no valid slot.
    d3d->OMSetRenderTargets(UINT(d3dFramebuffer->colorHandles.size()),
                            d3dFramebuffer->colorHandles.empty() ? nullptr : d3dFramebuffer->colorHandles.data(),
                            FALSE, d3dFramebuffer->depthTarget != nullptr ? &d3dFramebuffer->depthHandle : nullptr);
    targetFramebuffer = d3dFramebuffer;
    // The new target may have other positions than the last one, so the next draw or clear has to
    // look again.
    targetFramebufferSamplePositionsSet = false;
}

// Clears one colour target of the current framebuffer; attachmentIndex counts into its colour
// handles. With no rectangles the native call gets a null pointer and clears the whole target.
void D3D12CommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    checkFramebufferSamplePositions();
    auto& rects = scratch().colorClearRects;
    rects.resize(clearRectsCount);
    for (uint32_t i = 0; i < clearRectsCount; i++) {
        rects[i] = {clearRects[i].left, clearRects[i].top, clearRects[i].right, clearRects[i].bottom};
    }
    const float values[4] = {color.r, color.g, color.b, color.a};
    d3d->ClearRenderTargetView(targetFramebuffer->colorHandles[attachmentIndex], values, clearRectsCount,
                               clearRectsCount > 0 ? rects.data() : nullptr);
}

void D3D12CommandList::clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    // Depth has to be cleared with the sample positions it will be drawn with, so they are applied
    // here and not just before draws.
    checkFramebufferSamplePositions();
    auto& rects = scratch().depthClearRects;
    rects.resize(clearRectsCount);
    for (uint32_t i = 0; i < clearRectsCount; i++) {
        rects[i] = {clearRects[i].left, clearRects[i].top, clearRects[i].right, clearRects[i].bottom};
    }
    // The stencil flag is not passed, so the 0 given as stencil value is unused and stencil
    // contents stay. With clearDepth false, no flag is set at all.
    d3d->ClearDepthStencilView(targetFramebuffer->depthHandle,
                               clearDepth ? D3D12_CLEAR_FLAG_DEPTH : D3D12_CLEAR_FLAGS(0), depthValue, 0,
                               clearRectsCount, clearRectsCount > 0 ? rects.data() : nullptr);
}

void D3D12CommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                        uint64_t size) {
    d3d->CopyBufferRegion(resourceOf(dstBuffer.buffer), dstBuffer.offset, resourceOf(srcBuffer.buffer),
                          srcBuffer.offset, size);
}

// Copies between textures, or between a texture and a buffer footprint. A null srcBox takes the
// whole source; otherwise right, bottom and back are exclusive, so left 0 and right 4 copy four
// texels.
void D3D12CommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                         const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox* srcBox) {
    const D3D12_TEXTURE_COPY_LOCATION dst = copyLocation(dstLocation);
    const D3D12_TEXTURE_COPY_LOCATION src = copyLocation(srcLocation);
    D3D12_BOX box = {};
    if (srcBox != nullptr) {
        box = {UINT(srcBox->left), UINT(srcBox->top),    UINT(srcBox->front),
               UINT(srcBox->right), UINT(srcBox->bottom), UINT(srcBox->back)};
    }
    // A buffer as destination has no sample positions, so there is nothing to apply.
    if (dstLocation.texture != nullptr) applySamplePositions(dstLocation.texture);
    d3d->CopyTextureRegion(&dst, dstX, dstY, dstZ, &src, srcBox != nullptr ? &box : nullptr);
    // The copy may have replaced the framebuffer's positions. The reset also clears the flag, so
    // the next draw or clear puts them back.
    resetSamplePositions();
}

void D3D12CommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    d3d->CopyResource(resourceOf(dstBuffer), resourceOf(srcBuffer));
}

// Copies whole resources, so both have to agree in size and have compatible formats. Sample
// positions are set around the copy as in copyTextureRegion.
void D3D12CommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    applySamplePositions(dstTexture);
    d3d->CopyResource(resourceOf(dstTexture), resourceOf(srcTexture));
    resetSamplePositions();
}

void D3D12CommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    const auto* dst = static_cast<const D3D12Texture*>(dstTexture);
    applySamplePositions(dstTexture);
    // Resolves subresource 0 to subresource 0, and reads the samples in the destination's format,
    // which matters when a resource is typeless.
    d3d->ResolveSubresource(dst->resource, 0, resourceOf(srcTexture), 0,
                            DXGI_FORMAT(renderFormatToDXGI(dst->desc.format)));
    resetSamplePositions();
}

// As resolveTexture, but for a rectangle of the source placed at dstX, dstY. The samples are
// averaged, and a null srcRect takes the whole source.
void D3D12CommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture* srcTexture, const RenderRect* srcRect) {
    const auto* dst = static_cast<const D3D12Texture*>(dstTexture);
    D3D12_RECT rect = {};
    if (srcRect != nullptr) rect = {srcRect->left, srcRect->top, srcRect->right, srcRect->bottom};
    applySamplePositions(dstTexture);
    d3d->ResolveSubresourceRegion(dst->resource, 0, dstX, dstY, resourceOf(srcTexture), 0,
                                  srcRect != nullptr ? &rect : nullptr,
                                  DXGI_FORMAT(renderFormatToDXGI(dst->desc.format)), D3D12_RESOLVE_MODE_AVERAGE);
    resetSamplePositions();
}

// vkd3d has no acceleration-structure builds; the device reports ray tracing as absent.
void D3D12CommandList::buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                          const RenderBottomLevelASBuildInfo&) {}

void D3D12CommandList::buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                       RenderBufferReference, const RenderTopLevelASBuildInfo&) {}

// Changing heaps can be costly on some GPUs, so they are bound once per recording, by the first
// descriptor set. Both go in one call because each native call replaces the whole selection.
void D3D12CommandList::setDescriptorHeaps() {
    if (descriptorHeapsSet) return;
    ID3D12DescriptorHeap* heaps[] = {device->viewHeapAllocator->shaderHeap, device->samplerHeapAllocator->shaderHeap};
    d3d->SetDescriptorHeaps(2, heaps);
    descriptorHeapsSet = true;
}

// Zero samples and zero pixels restore the standard pattern. Clearing the framebuffer flag matters
// as much: without it the next draw would take the framebuffer's positions as still applied. With
// no custom positions active, both flags stay untouched.
void D3D12CommandList::resetSamplePositions() {
    if (!activeSamplePositions) return;
    d3d->SetSamplePositions(0, 0, nullptr);
    activeSamplePositions = false;
    targetFramebufferSamplePositionsSet = false;
}

// Makes the list's positions fit the texture: custom ones when it has them, the standard pattern
// otherwise. The texture's class is taken on trust from the static cast, and null counts as having
// none.
void D3D12CommandList::applySamplePositions(const RenderTexture* texture) {
    const auto* d3dTexture = static_cast<const D3D12Texture*>(texture);
    if (hasSampleLocations(d3dTexture)) {
        const RenderMultisampling& multisampling = d3dTexture->desc.multisampling;
        // Keeps the loop inside the fixed array of locations if the sample count is larger.
        const uint32_t count = std::min(multisampling.sampleCount, RenderMultisampling::MaxSampleLocations);
        auto& positions = scratch().samplePositions;
        positions.resize(count);
        for (uint32_t i = 0; i < count; i++) {
            positions[i].X = multisampling.sampleLocations[i].x;
            positions[i].Y = multisampling.sampleLocations[i].y;
        }
        // The 1 means that the pattern describes a single pixel and repeats for all of them. X and
        // Y are in sixteenths of a pixel from its centre, from -8 to 7, so X = 4 lies a quarter
        // pixel to the right.
        d3d->SetSamplePositions(count, 1, positions.data());
        activeSamplePositions = true;
    } else {
        resetSamplePositions();
    }
}

// Brings the set's changed descriptors into the shader heaps, then points the layout's tables at
// its blocks. The copies are made by the device at once and are not recorded, so lists recorded
// earlier see the new contents too; a set must not be changed while the GPU may still read it.
void D3D12CommandList::setDescriptorSet(const D3D12PipelineLayout* layout, RenderDescriptorSet* descriptorSet,
                                        uint32_t setIndex, bool compute) {
    auto* set = static_cast<D3D12DescriptorSet*>(descriptorSet);
    D3D12DescriptorHeapAllocator& views = *device->viewHeapAllocator;
    D3D12DescriptorHeapAllocator& samplers = *device->samplerHeapAllocator;
    if (set->viewDirty.count > 0) {
        // Heap slot of the first changed descriptor. With a block at 200 and a dirty range of
        // first 4 and count 3, slots 204 to 206 are copied, each to the same number in the shader
        // heap.
        const uint32_t slot = set->viewAllocation.offset + set->viewDirty.first;
        device->d3d->CopyDescriptorsSimple(set->viewDirty.count, views.getShaderCPUHandleAt(slot),
                                           views.getCPUHandleAt(slot), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        // Now the heaps agree, so binding the set again without new writes copies nothing.
        set->viewDirty = {};
    }
    if (set->samplerDirty.count > 0) {
        const uint32_t slot = set->samplerAllocation.offset + set->samplerDirty.first;
        device->d3d->CopyDescriptorsSimple(set->samplerDirty.count, samplers.getShaderCPUHandleAt(slot),
                                           samplers.getCPUHandleAt(slot), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        set->samplerDirty = {};
    }
    // Has to come before the tables: a table handle is valid just for the heap bound when it is
    // set.
    setDescriptorHeaps();
    if (set->viewAllocation.count > 0) {
        const D3D12_GPU_DESCRIPTOR_HANDLE handle = views.getShaderGPUHandleAt(set->viewAllocation.offset);
        // Looked up just when the set has views, so a set without them needs no valid entry in the
        // layout.
        const uint32_t rootIndex = layout->viewTableRootIndex[setIndex];
        if (compute) d3d->SetComputeRootDescriptorTable(rootIndex, handle);
        else d3d->SetGraphicsRootDescriptorTable(rootIndex, handle);
    }
    // Samplers live in their own heap and need a second table, so one set can take two root
    // parameters.
    if (set->samplerAllocation.count > 0) {
        const D3D12_GPU_DESCRIPTOR_HANDLE handle = samplers.getShaderGPUHandleAt(set->samplerAllocation.offset);
        const uint32_t rootIndex = layout->samplerTableRootIndex[setIndex];
        if (compute) d3d->SetComputeRootDescriptorTable(rootIndex, handle);
        else d3d->SetGraphicsRootDescriptorTable(rootIndex, handle);
    }
}

}  // namespace Vidra
