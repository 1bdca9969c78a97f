// Descriptor-set classes, one per shader interface: each lists its ranges in
// binding order and keeps the descriptor index of every range.
#pragma once

#include "render/render_interface.hpp"

#include <list>
#include <memory>
#include <vector>

namespace Vidra {

// Declares a base that gathers descriptor ranges and one derived type for each shader interface,
// plus a builder that joins such sets into a pipeline layout. A derived constructor runs the whole
// begin, add, end sequence, so a constructed object already has a finished setDesc. Its uint32_t
// members then hold descriptor indices within the set, not binding numbers. With a device the
// object also owns a live descriptor set; without one it serves as a description for
// addDescriptorSet.
struct ShaderLibrary;

// Owns the arrays that setDesc points into, so a description taken from it is valid only while
// this object lives and is not begun again.
class RenderDescriptorSetBase {
public:
    // A list and not a vector, because ranges hold raw pointers to the arrays inside and growth
    // must not move them.
    std::list<std::vector<const RenderSampler*>> samplerArrays;
    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc setDesc;
    // Running total of descriptors over all ranges, which is also the index the next range will
    // get.
    uint32_t descriptorCount = 0;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;

    RenderDescriptorSetBase() = default;
    // A copy would carry pointers into the arrays of the source object. Declaring this also keeps
    // the compiler from generating a move.
    RenderDescriptorSetBase(const RenderDescriptorSetBase&) = delete;
    RenderDescriptorSetBase& operator=(const RenderDescriptorSetBase&) = delete;
    virtual ~RenderDescriptorSetBase();

    // Null when the set was built without a device; ownership stays here.
    RenderDescriptorSet* get() const { return descriptorSet.get(); }

protected:
    void begin();
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding);
    // Reads count pointers from samplers during the call and keeps its own copy of them.
    uint32_t addImmutableSamplerRange(uint32_t binding, const RenderSampler* const* samplers, uint32_t count);
    // Must come after the last range. The boundless arguments apply to the range added last.
    void end(RenderDevice* device, bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
};

// Collects sets and push constants, then exposes the result as layoutDesc. The builder must stay
// alive, unmodified, until the layout has been created from it, because layoutDesc points into its
// vectors.
class RenderPipelineLayoutBuilder {
public:
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::list<std::vector<const RenderSampler*>> samplerArrays;
    // The ranges of all sets one after another, in the order the sets were added.
    std::vector<RenderDescriptorRange> descriptorRanges;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    // For each set, the position of its first range in descriptorRanges; end() turns it into a
    // pointer.
    std::vector<uint32_t> descriptorRangeIndexPerSet;
    RenderPipelineLayoutDesc layoutDesc;

    // Empties all the lists first, so one builder can be used for several layouts in turn.
    void begin(bool isLocal = false, bool allowInputLayout = false);
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t offset, uint32_t size,
                         RenderShaderStageFlags stageFlags);
    // Returns the set's position in the layout: 0 for the first call, 1 for the second. The order
    // of calls therefore decides the set numbers the shaders must use.
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc& desc);
    // Relies on setDesc being finished, which the derived constructors see to.
    uint32_t addDescriptorSet(const RenderDescriptorSetBase& set) { return addDescriptorSet(set.setDesc); }
    void end();
};

struct TextureFilterDescriptorSet : RenderDescriptorSetBase {
    uint32_t gInput, gOutput, gSampler;
    TextureFilterDescriptorSet(const ShaderLibrary& library, RenderDevice* device = nullptr);
};

struct TextureDecodeDescriptorSet : RenderDescriptorSetBase {
    uint32_t input, output;
    explicit TextureDecodeDescriptorSet(RenderDevice* device = nullptr);
};

// The sampler has index 0 and the seven textures follow at 1 to 7.
struct ComposeDescriptorSet : RenderDescriptorSetBase {
    uint32_t gSampler, binding1, gDiffuse, gDirectLight, gIndirectLight, gReflection, gRefraction, gTransparent;
    ComposeDescriptorSet(const ShaderLibrary& library, RenderDevice* device = nullptr);
};

struct FramebufferUploadCountDescriptorSet : RenderDescriptorSetBase {
    uint32_t gOutputCount;
    explicit FramebufferUploadCountDescriptorSet(RenderDevice* device = nullptr);
};

struct FramebufferUploadDescriptorSet : RenderDescriptorSetBase {
    uint32_t gNewInput, gCurInput, gOutputCount;
    explicit FramebufferUploadDescriptorSet(RenderDevice* device = nullptr);
};

struct FramebufferChangeWriteDescriptorSet : RenderDescriptorSetBase {
    uint32_t gOutputChangeColor, gOutputChangeDepth, gOutputChangeBoolean;
    explicit FramebufferChangeWriteDescriptorSet(RenderDevice* device = nullptr);
};

struct FramebufferReinterpretDescriptorSet : RenderDescriptorSetBase {
    uint32_t gInputColor, gInputTLUT, gOutput;
    explicit FramebufferReinterpretDescriptorSet(RenderDevice* device = nullptr);
};

struct FramebufferReadbackOutputDescriptorSet : RenderDescriptorSetBase {
    uint32_t gOutput;
    explicit FramebufferReadbackOutputDescriptorSet(RenderDevice* device = nullptr);
};

struct FramebufferReadbackInputDescriptorSet : RenderDescriptorSetBase {
    uint32_t gInput;
    explicit FramebufferReadbackInputDescriptorSet(RenderDevice* device = nullptr);
};

struct HistogramAverageDescriptorSet : RenderDescriptorSetBase {
    uint32_t LuminanceHistogram, LuminanceOutput;
    explicit HistogramAverageDescriptorSet(RenderDevice* device = nullptr);
};

struct HistogramClearDescriptorSet : RenderDescriptorSetBase {
    uint32_t LuminanceHistogram;
    explicit HistogramClearDescriptorSet(RenderDevice* device = nullptr);
};

struct HistogramSetDescriptorSet : RenderDescriptorSetBase {
    uint32_t LuminanceOutput;
    explicit HistogramSetDescriptorSet(RenderDevice* device = nullptr);
};

struct LuminanceHistogramDescriptorSet : RenderDescriptorSetBase {
    uint32_t HDRTexture, LuminanceHistogram;
    explicit LuminanceHistogramDescriptorSet(RenderDevice* device = nullptr);
};

struct RSPModifyDescriptorSet : RenderDescriptorSetBase {
    uint32_t srcModifyPos, screenPos;
    explicit RSPModifyDescriptorSet(RenderDevice* device = nullptr);
};

// Twenty ranges of count 1. The members are listed in binding order, in three groups by buffer
// type.
struct RSPProcessDescriptorSet : RenderDescriptorSetBase {
    uint32_t srcPos, srcVel, srcTc, srcCol, srcNorm, srcViewProjIndices, srcWorldIndices, srcFogIndices,
        srcLightIndices, srcLightCounts, srcLookAtIndices;
    uint32_t rspViewportVector, rspFogVector, rspLightVector, rspLookAtVector, viewProjTransforms, worldTransforms;
    uint32_t dstPos, dstTc, dstCol;
    explicit RSPProcessDescriptorSet(RenderDevice* device = nullptr);
};

struct RSPSmoothNormalDescriptorSet : RenderDescriptorSetBase {
    uint32_t srcWorldPos, srcCol, srcFaceIndices, dstWorldNorm;
    explicit RSPSmoothNormalDescriptorSet(RenderDevice* device = nullptr);
};

struct RSPWorldDescriptorSet : RenderDescriptorSetBase {
    uint32_t srcPos, srcVel, srcNorm, srcIndices, worldMats, invTWorldMats, prevWorldMats, dstPos, dstNorm, dstVel;
    explicit RSPWorldDescriptorSet(RenderDevice* device = nullptr);
};

struct TextureCopyDescriptorSet : RenderDescriptorSetBase {
    uint32_t gInput;
    explicit TextureCopyDescriptorSet(RenderDevice* device = nullptr);
};

// Takes its sampler from the caller instead of the library, so the filtering is fixed when the set
// is built.
struct VIDescriptorSet : RenderDescriptorSetBase {
    uint32_t gInput, gSampler;
    VIDescriptorSet(const RenderSampler* sampler, RenderDevice* device = nullptr);
};

struct FramebufferChangeDrawDescriptorSet : RenderDescriptorSetBase {
    uint32_t gColor, gDepth, gBoolean;
    explicit FramebufferChangeDrawDescriptorSet(RenderDevice* device = nullptr);
};

struct PostProcessDescriptorSet : RenderDescriptorSetBase {
    uint32_t RtParams, gInput, gFlow, gLumaAvg, gSampler;
    PostProcessDescriptorSet(const ShaderLibrary& library, RenderDevice* device = nullptr);
};

// The widest set, with its indices in an array instead of named members because the optional range
// makes them shift. It holds 67 descriptors with ray tracing support and 66 without.
struct RasterCommonDescriptorSet : RenderDescriptorSetBase {
    // Sizes bindingIndex, so it has to grow with the highest binding that the constructor writes.
    static constexpr uint32_t LastBinding = 67;
    static constexpr uint32_t AccelerationStructureBinding = 26;
    // bindingIndex[b] is the descriptor index of binding b (1-67); the
    // acceleration structure's is 0 when the set has none.
    uint32_t bindingIndex[LastBinding + 1] = {};
    // Test rtSupport before using the acceleration structure's entry: its 0 is also the valid
    // index of binding 1.
    RasterCommonDescriptorSet(const ShaderLibrary& library, bool rtSupport, RenderDevice* device = nullptr);
};

// One texture array seen under two names, with its real size chosen at construction.
struct RasterTextureArrayDescriptorSet : RenderDescriptorSetBase {
    // Count written in the declared range, independent of boundlessSize.
    static constexpr uint32_t DeclaredCount = 8192;
    uint32_t boundlessSize;
    uint32_t gTextures, gTMEM;
    explicit RasterTextureArrayDescriptorSet(uint32_t boundlessSize, RenderDevice* device = nullptr);
};

struct RasterFramebufferDescriptorSet : RenderDescriptorSetBase {
    uint32_t FbParams, binding1, gBackgroundDepth;
    explicit RasterFramebufferDescriptorSet(RenderDevice* device = nullptr);
};

struct RasterIndexDescriptorSet : RenderDescriptorSetBase {
    uint32_t screenPos, srcFaceIndices, dstFaceIndices;
    explicit RasterIndexDescriptorSet(RenderDevice* device = nullptr);
};

} // namespace Vidra
