/*
 * Carries the arguments and results of GPU operations as structs with default values, so a caller
 * sets only what differs; an UNKNOWN default marks a choice still to be made. Arrays travel as a
 * pointer with a count beside it, and descriptions nest: a pipeline layout points to set
 * descriptions, which point to ranges, which may point to samplers. The ray-tracing build and
 * table records work the other way round: the device fills them with sizes and bytes, the caller
 * allocates and uploads from them, and command lists then read them.
 */
#pragma once
// Plain records taken by the render interface's operations. They hold no
// resources; pointers inside them are borrowed for the duration of one call.

#include <cstdint>
#include <string>
#include <vector>

#include "render/render_types.hpp"

namespace Vidra {

// Forward declarations are enough because the records hold only pointers to these classes.
// Including render_interface.hpp here would be circular, since it includes this header.
class RenderAccelerationStructure;
class RenderBuffer;
class RenderPipelineLayout;
class RenderSampler;
class RenderShader;
class RenderTexture;

// Small value records.

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    // Zero alpha makes a default colour transparent black, so an opaque clear must set it.
    float a = 0.0f;
};

// Right and bottom are exclusive.
struct RenderRect {
    // The width is right - left: left 10 and right 30 cover columns 10 to 29, 20 in all.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Right, bottom and back are exclusive.
struct RenderBox {
    // A flat region needs front 0 and back 1; with back left at 0 the box has no depth and is
    // empty.
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 0;
};

// The depth range already spans 0 to 1, but the zero width and height must be set before drawing.
struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// Byte range of a map or unmap.
struct RenderRange {
    // To mean the whole buffer, pass map or unmap a null pointer, not a default record.
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderBufferReference {
    const RenderBuffer* buffer = nullptr;
    uint64_t offset = 0;

    RenderBufferReference() = default;
    // Not explicit, so a bare buffer pointer converts to a reference at offset 0 wherever one is
    // expected, as in copyBufferRegion.
    RenderBufferReference(const RenderBuffer* buffer, uint64_t offset = 0) : buffer(buffer), offset(offset) {}
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    // The two members share storage: writing depth overwrites the first bytes of color, so set
    // just the one that suits the target.
    union {
        RenderColor color;
        float depth;
    };

    // RenderColor's member initialisers make its default constructor non-trivial, which would
    // leave this struct without a usable default constructor. This one makes color the active
    // member, with all channels zero.
    RenderClearValue() : color() {}
};

// One sample position in 1/16 of a pixel relative to the pixel centre.
struct RenderSampleLocation {
    int8_t x = 0;
    int8_t y = 0;
};

struct RenderMultisampling {
    static constexpr uint32_t MaxSampleLocations = 16;

    uint32_t sampleCount = 1;
    // The two-argument constructor fills the first 2, 4 or 8 entries for those sample counts; the
    // rest stay zero.
    RenderSampleLocation sampleLocations[MaxSampleLocations] = {};
    // Stays false for a default record and for a request that fell back to one sample.
    bool sampleLocationsEnabled = false;

    RenderMultisampling() = default;
    // The targets' multisampling for a requested count: one sample where the
    // device cannot place samples, else the standard positions for 2, 4 and 8.
    RenderMultisampling(uint32_t sampleCount, bool sampleLocationsSupported);
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

// The handle getProgram returns for a name and shader binding groups list. Index 0 is also the
// default and the answer of compute and graphics pipelines, so it is no sign of a ray-tracing
// program.
struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

// A specialization constant (used by the SPIR-V backend only).
struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

// Resource descriptions.

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = RenderBufferFlag::NONE;
    bool committed = false;
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    // Depth and mipLevels are 16-bit, unlike width and height, so a larger value assigned to them
    // is cut to its low 16 bits.
    uint16_t depth = 1;
    uint16_t mipLevels = 1;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    const RenderClearValue* optimizedClearValue = nullptr;
    RenderTextureFlags flags = RenderTextureFlag::NONE;
    bool committed = false;
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // The default view covers a single mip level; raise this to expose more of the chain.
    uint32_t mipLevels = 1;
    uint32_t mipSlice = 0;
    RenderComponentMapping componentMapping;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0 for no limit
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

// The structure lives inside a buffer the caller supplies, at the reference's offset. That buffer
// must outlive it and have room for the accelerationStructureSize found in the build info.
struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    // Preset but without effect until anisotropyEnabled is set; comparisonFunc likewise waits for
    // comparisonEnabled.
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    // High enough not to limit any real mip chain: a texture 16384 texels wide has 15 levels, 0 to
    // 14.
    float maxLOD = 1000.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};

struct RenderFramebufferDesc {
    // An array of colorAttachmentsCount texture pointers; clearColor's attachmentIndex counts
    // along it.
    const RenderTexture* const* colorAttachments = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    bool depthAttachmentReadOnly = false;
};

// Binding descriptions.

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    // The number the shader declares, not the flat index the descriptor set's setters take. With
    // one descriptor at binding 0 followed by a range at binding 5, the latter starts at flat
    // index 1.
    uint32_t binding = 0;
    // For sampler ranges: `count` samplers baked into the layout; null otherwise.
    const RenderSampler* const* immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // Affects only the final range, whose count is then replaced by boundlessRangeSize when the
    // set's size is worked out.
    bool lastRangeIsBoundless = false;
    // Descriptors a set made from this description reserves for the boundless last range.
    uint32_t boundlessRangeSize = 0;
};

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    // A push-constant call writes the whole range, so its data pointer must give at least this
    // many bytes.
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = RenderShaderStage::NONE;
};

// Set number i of the layout is descriptorSetDescs[i].
struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    // The position in this array is the set number, so reordering entries changes which setIndex a
    // descriptor set must be bound at.
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    bool isLocal = false;
    // D3D12 needs the root signature to allow an input layout before a pipeline can use input
    // elements; it is off by default.
    bool allowInputLayout = false;
};

// Pipeline descriptions.

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// Slots serve twice: in the pipeline description and again in setVertexBuffers, which takes
// strides from them. Pass the same values to both, or vertices are fetched at the wrong spacing.
struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderInputElement {
    // HLSL matches inputs by semantic name and index, SPIR-V by location, so filling in both lets
    // one element description serve either shader format.
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    // Bytes from the start of the vertex: after a position of three floats at 0, the next element
    // starts at 12.
    uint32_t alignedByteOffset = 0;
};

// The default factors give source * 1 + destination * 0, so enabling blending without choosing
// factors still just overwrites the target.
struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    RenderColorWriteEnableBits renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderGraphicsPipelineDesc {
    // Length of both per-target arrays, and so the upper limit for renderTargetCount.
    static constexpr uint32_t MaxRenderTargets = 8;

    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    // NEVER rejects every fragment once depthEnabled is set, so a caller turning depth testing on
    // must also choose a function.
    RenderComparisonFunction depthFunction = RenderComparisonFunction::NEVER;
    // The sample count must match that of the attachments the pipeline draws to.
    RenderMultisampling multisampling;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFormat renderTargetFormat[MaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[MaxRenderTargets] = {};
    uint32_t renderTargetCount = 0;
    // Takes effect only with logicOpEnabled.
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // While false, geometry beyond the near and far planes is not clipped away; set it for
    // ordinary clipping.
    bool depthClipEnabled = false;
    bool depthEnabled = false;
    // Needs depthEnabled as well: with the depth test off, no depth is written.
    bool depthWriteEnabled = false;
    bool logicOpEnabled = false;
    bool alphaToCoverageEnabled = false;
};

// Command records.

struct RenderBufferBarrier {
    // Names only the access to move to. There is no field for the earlier state, so a caller
    // cannot state it here.
    RenderBuffer* buffer = nullptr;
    RenderBufferAccessBits access = RenderBufferAccess::NONE;

    RenderBufferBarrier() = default;
    RenderBufferBarrier(RenderBuffer* buffer, RenderBufferAccessBits access) : buffer(buffer), access(access) {}
};

struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    // The layout the texture is to be in after the barrier; as with buffers, the previous one is
    // not given.
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;

    RenderTextureBarrier() = default;
    RenderTextureBarrier(RenderTexture* texture, RenderTextureLayout layout) : texture(texture), layout(layout) {}
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

// The stride comes from the RenderInputSlot passed alongside.
struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

// A location is either a texture subresource or an image laid out in a buffer, as type says. The
// static functions set type together with the matching pointer, which a hand-filled record can
// easily get out of step.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    // Type SUBRESOURCE.
    uint32_t subresourceIndex = 0;
    // Type PLACED_FOOTPRINT.
    struct {
        RenderFormat format = RenderFormat::UNKNOWN;
        uint32_t width = 0;
        uint32_t height = 0;
        // Defaults to 0, unlike a texture's depth of 1, so a 2D copy must set it to 1.
        uint32_t depth = 0;
        // May exceed width to pad rows: 100 texels of 4 bytes fill 400 bytes, but a rowWidth of
        // 128 gives a pitch of 512, a multiple of the 256 bytes D3D12 requires.
        uint32_t rowWidth = 0;  // texels per row of the buffer image
        uint64_t offset = 0;    // bytes into the buffer
    } placedFootprint;

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t subresourceIndex = 0);
    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0);
};

// The region a placed footprint covers in its buffer: for block-compressed
// formats the width and height rounded up to whole 4x4 blocks and a row pitch
// of whole blocks, else the footprint's own size and rowWidth texels per row.
struct RenderFootprintLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // For block-compressed formats this spans one row of blocks, so multiply it by height / 4, not
    // height: a 10-texel height rounds to 12 and takes 3 pitches.
    uint64_t rowPitch = 0;  // bytes
};
RenderFootprintLayout renderFootprintLayout(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth);

// Device records.

struct RenderInterfaceCapabilities {
    // The kind of shader binary this API takes, to be matched by the data given to createShader.
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceCapabilities {
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    // Belongs in the RenderMultisampling constructor's second argument; when false, targets get
    // one sample whatever was requested.
    bool sampleLocations = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint32_t maxTextureSize = 0;
    bool preferHDR = false;
    // Textures a boundless texture array holds on this device: its bounded
    // size where descriptor indexing is missing, 0 where arrays are unbounded.
    uint32_t boundedTextureArraySize = 0;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    uint32_t vendorId = 0;
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

// Ray-tracing records.

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

// Filled by setBottomLevelASBuildInfo and read by buildBottomLevelAS. Between the two, the caller
// uses the sizes to create the scratch buffer and the structure's own buffer.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    // Bytes written by the backend for its own build call; keep them unchanged until the build has
    // been recorded.
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    // The ray-tracing APIs store 24 bits of this and of the hit group contribution, so keep both
    // below 16777216.
    uint32_t instanceID = 0;
    // A ray skips an instance when its own mask and this one share no bit, so the default 0 hides
    // the instance from every ray; 0xFF shows it to any ray with a nonzero mask.
    uint32_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    uint32_t flags = 0;
    // Three rows of four with the translation in the last column. The zero default collapses the
    // instance to a point; identity needs 1 at [0][0], [1][1] and [2][2].
    float transform[3][4] = {};
};

struct RenderTopLevelASBuildInfo {
    // Must be uploaded to a GPU buffer, which then goes to buildTopLevelAS as instancesBuffer.
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroup {
    const RenderPipelineProgram* pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

// Places one group inside the table: a size of 192 with a stride of 64 holds three records.
struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

// Written by setShaderBindingTableInfo. Upload tableBufferData, then pass that buffer and groups
// together to traceRays, since the offsets in groups are valid only for these bytes.
struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;
    uint32_t type = 0;  // 1 ray generation, 2 miss, 3 closest hit, 4 any hit, 5 intersection, 6 callable
    // Renaming lets libraries that use the same entry point name live in one pipeline without a
    // clash.
    const char* exportName = nullptr;  // null: importName
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

// Refers to shaders by their exported names; a null name leaves that stage out of the group.
struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    // Must cover the largest payload any shader in the pipeline uses, so the default 0 rarely
    // suffices.
    uint32_t maxPayloadSize = 0;
    // Built-in triangle hits pass two barycentric floats, so they need at least 8 bytes.
    uint32_t maxAttributeSize = 0;
    // At 1 only ray generation shaders may trace; a hit shader that traces a further ray needs 2.
    uint32_t maxRecursionDepth = 0;
    bool stateUpdateEnabled = false;
};

// Flat descriptor indices: every descriptor of every range in order, from 0. A
// boundless last range contributes its whole boundlessRangeSize. This is the
// number of descriptors a set made from the description reserves.
uint32_t renderDescriptorSetSize(const RenderDescriptorSetDesc& desc);

}  // namespace Vidra
