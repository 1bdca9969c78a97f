/*
 * Stands in for a GPU so that texture upload code can run on plain memory. A reader gets buffers
 * and textures from the device, writes through a mapped pointer, then records copies on a list,
 * which casts both ends back to the concrete classes here and measures each copy against the real
 * buffer size and texture description. No pixel is moved: a copy is checked while it is being
 * recorded, and a failed check ends the process through std::abort, which a fuzzer reports as a
 * crash. The list does not come from the device, so a target constructs it directly.
 */
#pragma once
// A render device for the image readers' fuzz targets: buffers are host
// memory, textures remember their size, and every buffer-to-texture copy
// recorded on the list is checked to read inside its buffer and to write
// inside its texture's mip level. Anything else the readers must not call
// aborts.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/render_interface.hpp"

namespace fuzz_support {

using namespace Vidra;

// Memory starts zeroed and keeps the requested size, since nothing here resizes it; that size is
// the limit copyTextureRegion checks against. The pointer from map therefore stays valid until the
// buffer is destroyed.
class HostBuffer : public RenderBuffer {
public:
    explicit HostBuffer(uint64_t size) : memory(size) {}
    // The subresource and range are ignored: the pointer is to byte 0 of the buffer even when a
    // range is passed, so callers add their own offsets. For a buffer of size 0 it may be null.
    void* map(uint32_t, const RenderRange*) override { return memory.data(); }
    void unmap(uint32_t, const RenderRange*) override {}
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat) override { std::abort(); }
    void setName(const std::string&) override {}
    std::vector<uint8_t> memory;
};

// Holds no pixels, only a copy of the description, from which the list later takes width, height
// and mip count.
class SizedTexture : public RenderTexture {
public:
    explicit SizedTexture(const RenderTextureDesc& desc) : desc(desc) {}
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc&) override { std::abort(); }
    void setName(const std::string&) override {}
    RenderTextureDesc desc;
};

// Keeps no state between calls except the copy counter, so begin and end have nothing to do and
// their order is not checked.
class CheckingList : public RenderCommandList {
public:
    void begin() override {}
    void end() override {}
    void barriers(RenderBarrierStages, const RenderBufferBarrier*, uint32_t, const RenderTextureBarrier* textures,
                  uint32_t count) override {
        // Buffer barriers are accepted unread. With a count of 0 the texture array is not touched,
        // so it may be null.
        for (uint32_t i = 0; i < count; i++) {
            if (textures[i].texture == nullptr) std::abort();
        }
    }
    void copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src, uint32_t,
                           uint32_t, uint32_t, const RenderBox*) override {
        // dynamic_cast gives null both for a null pointer and for an object of another class, so
        // one test below covers both. The casts also give access to the description and the
        // memory, which the base interfaces are not relied on to expose.
        const auto* texture = dynamic_cast<const SizedTexture*>(dst.texture);
        const auto* buffer = dynamic_cast<const HostBuffer*>(src.buffer);
        // The null tests come first because the level test reads the texture's description. Levels
        // count from 0, so a texture with 3 mips accepts 0 to 2.
        if (texture == nullptr || buffer == nullptr || dst.subresourceIndex >= texture->desc.mipLevels) std::abort();
        const auto& f = src.placedFootprint;
        const uint32_t level = dst.subresourceIndex;
        // Each mip halves the size, rounding down but never below 1: a texture 20 wide and 5 high
        // has a level 3 of 2 by 1, as 5 >> 3 is 0. The row width may exceed the copied width,
        // because rows can be padded.
        if (f.width == 0 || f.height == 0 || f.width > std::max(texture->desc.width >> level, 1u) ||
            f.height > std::max(texture->desc.height >> level, 1u) || f.rowWidth < f.width) {
            std::abort();
        }
        const RenderFootprintLayout layout = renderFootprintLayout(f.format, f.width, f.height, f.rowWidth);
        const uint32_t blockSide = renderFormatIsBlockCompressed(f.format) ? 4 : 1;
        // Rows are counted in blocks, rounded up: a layout height of 10 gives 3 rows of 4x4
        // blocks, or 10 rows when uncompressed. The count must be at least 1, since rows - 1 below
        // is unsigned and would wrap.
        const uint64_t rows = (layout.height + blockSide - 1) / blockSide;
        const uint64_t lastRow = (layout.width + blockSide - 1) / blockSide * renderFormatBytesPerBlock(f.format);
        // The last row needs only its own bytes, not a full pitch, so a tightly sized buffer
        // passes. With 3 rows, a pitch of 256, a last row of 48 bytes and offset 0, the copy needs
        // 2 * 256 + 48 = 560 bytes rather than 768.
        if (f.offset + (rows - 1) * layout.rowPitch + lastRow > buffer->memory.size()) std::abort();
        copies++;
    }
    // From here on, the overrides abort. std::abort does not return, so those with a result type
    // need no return statement.
    void dispatch(uint32_t, uint32_t, uint32_t) override { std::abort(); }
    void traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference, const RenderShaderBindingGroupsInfo&) override {
        std::abort();
    }
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override { std::abort(); }
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override { std::abort(); }
    void setPipeline(const RenderPipeline*) override { std::abort(); }
    void setComputePipelineLayout(const RenderPipelineLayout*) override { std::abort(); }
    void setComputePushConstants(uint32_t, const void*) override { std::abort(); }
    void setComputeDescriptorSet(RenderDescriptorSet*, uint32_t) override { std::abort(); }
    void setGraphicsPipelineLayout(const RenderPipelineLayout*) override { std::abort(); }
    void setGraphicsPushConstants(uint32_t, const void*) override { std::abort(); }
    void setGraphicsDescriptorSet(RenderDescriptorSet*, uint32_t) override { std::abort(); }
    void setRaytracingPipelineLayout(const RenderPipelineLayout*) override { std::abort(); }
    void setRaytracingPushConstants(uint32_t, const void*) override { std::abort(); }
    void setRaytracingDescriptorSet(RenderDescriptorSet*, uint32_t) override { std::abort(); }
    void setIndexBuffer(const RenderIndexBufferView*) override { std::abort(); }
    void setVertexBuffers(uint32_t, const RenderVertexBufferView*, uint32_t, const RenderInputSlot*) override {
        std::abort();
    }
    void setViewports(const RenderViewport*, uint32_t) override { std::abort(); }
    void setScissors(const RenderRect*, uint32_t) override { std::abort(); }
    void setFramebuffer(const RenderFramebuffer*) override { std::abort(); }
    void clearColor(uint32_t, RenderColor, const RenderRect*, uint32_t) override { std::abort(); }
    void clearDepth(bool, float, const RenderRect*, uint32_t) override { std::abort(); }
    void copyBufferRegion(RenderBufferReference, RenderBufferReference, uint64_t) override { std::abort(); }
    void copyBuffer(const RenderBuffer*, const RenderBuffer*) override { std::abort(); }
    void copyTexture(const RenderTexture*, const RenderTexture*) override { std::abort(); }
    void resolveTexture(const RenderTexture*, const RenderTexture*) override { std::abort(); }
    void resolveTextureRegion(const RenderTexture*, uint32_t, uint32_t, const RenderTexture*,
                              const RenderRect*) override {
        std::abort();
    }
    void buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                            const RenderBottomLevelASBuildInfo&) override {
        std::abort();
    }
    void buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference, RenderBufferReference,
                         const RenderTopLevelASBuildInfo&) override {
        std::abort();
    }

    // Counts the copies that passed every check. begin does not reset it, so a reused list keeps
    // adding to the total.
    uint64_t copies = 0;
};

class UploadDevice : public RenderDevice {
public:
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override {
        // The readers' uploads are bounded by their input; anything far larger is a fault.
        if (desc.size > (uint64_t(1) << 31)) std::abort();
        return std::make_unique<HostBuffer>(desc.size);
    }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override {
        // Rejecting empty textures here puts the abort at the faulty creation instead of at a
        // later copy.
        if (desc.width == 0 || desc.height == 0 || desc.mipLevels == 0 || desc.format == RenderFormat::UNKNOWN) {
            std::abort();
        }
        return std::make_unique<SizedTexture>(desc);
    }
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc&) override { std::abort(); }
    std::unique_ptr<RenderShader> createShader(const void*, uint64_t, const char*, RenderShaderFormat) override {
        std::abort();
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc&) override { std::abort(); }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc&) override { std::abort(); }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc&) override { std::abort(); }
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                             const RenderPipeline*) override {
        std::abort();
    }
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType) override { std::abort(); }
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc&) override {
        std::abort();
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc&) override { std::abort(); }
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc&) override {
        std::abort();
    }
    std::unique_ptr<RenderCommandFence> createCommandFence() override { std::abort(); }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override { std::abort(); }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc&) override { std::abort(); }
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t, bool,
                                   bool) override {
        std::abort();
    }
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {
        std::abort();
    }
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                   const RenderPipeline*, RenderDescriptorSet**, uint32_t) override {
        std::abort();
    }
    // Returns a reference to the public member below, so a target can change what a reader sees by
    // editing that member.
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    RenderSampleCounts getSampleCountsSupported(RenderFormat) const override { return 1; }

    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
};

}  // namespace fuzz_support
