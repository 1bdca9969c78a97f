// Pipeline state of raster pipelines: the switches a description decides,
// the shared fixed state and the vertex input layout.
#include "shaders/raster_shader.hpp"

namespace Vidra {

namespace {

// Turns the mode words and flags of a shader description into a graphics pipeline. switchesFor()
// reduces them to a few booleans, setSwitches() copies those into a PipelineCreation, and
// describePipeline() combines them with the fixed state before createPipeline() calls the device.
// The module and constant helpers stand beside this path and pick the shader variant and the
// texture array size. Different descriptions that give the same switches thus share the same
// fixed-function state.
constexpr uint32_t cycleTypeOf(uint32_t omH) { return (omH >> 20) & 0x3u; }
[[maybe_unused]] constexpr uint32_t CycleOne = 0, CycleTwo = 1, CycleCopy = 2, CycleFill = 3;
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t CoverageAdd = 1u << 8;
// Position of a two-bit field, unlike the single-bit masks above.
constexpr uint32_t ZModeShift = 10;

struct BlenderCycle {
    uint32_t p, a, m, b;
};

// The two cycles interleave in the upper half of omL, with cycle 0 two bits above cycle 1 in each
// field. For omL = 0x40000000, cycle 0 has p = 1, while cycle 1 has p = 0.
BlenderCycle blenderCycle(uint32_t omL, int cycle) {
    const uint32_t shift = cycle == 0 ? 2u : 0u;
    return {(omL >> (28 + shift)) & 3u, (omL >> (24 + shift)) & 3u, (omL >> (20 + shift)) & 3u,
            (omL >> (16 + shift)) & 3u};
}

// A selector of 1 counts only if its partner is not 3: p = 1 with a = 3 and m = 0 gives false.
bool readsMemory(const BlenderCycle& c) { return (c.p == 1 && c.a != 3) || (c.m == 1 && c.b != 3); }

} // namespace

// Each attribute has its own slot, so the strides equal the format sizes: 16 bytes for four floats
// and 8 for two. The counts of 3 in describePipeline() must follow this table.
const RasterShader::InputLayout RasterShader::inputLayout = {
    {
        {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
        {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
        {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
    },
    {
        {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
        {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
        {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
    },
};

RasterShader::PipelineSwitches RasterShader::switchesFor(const ShaderDescription& desc) {
    PipelineSwitches s;
    const uint32_t cycle = cycleTypeOf(desc.omH);
    // Copy mode skips blending, culling and depth, which keep their initial values. Fill mode
    // enters but matches neither blend branch, so it sets just culling and depth.
    if (cycle != CycleCopy) {
        const bool forceBlend = (desc.omL & ForceBlend) != 0;
        const BlenderCycle first = blenderCycle(desc.omL, 0);
        if (cycle == CycleTwo) {
            const BlenderCycle second = blenderCycle(desc.omL, 1);
            // The first cycle can demand blending by itself, whatever forceBlend says. For the
            // second, p = 1 suffices without forceBlend; with it, p = 1 and a = 3 no longer count.
            s.blend = (!forceBlend && second.p == 1) || (forceBlend && readsMemory(second)) || readsMemory(first);
        } else if (cycle == CycleOne) {
            s.blend = forceBlend ? readsMemory(first) : first.p == 1;
        }
        s.cullFront = (desc.flags & RenderFlags::culling) != 0;
        // Mode 3 turns the test off even when comparison is requested: 0xC10 gives false, 0x810
        // (mode 2) gives true.
        s.depthTest = (desc.omL & ZCompare) != 0 && ((desc.omL >> ZModeShift) & 3u) != 3;
        s.depthWrite = (desc.omL & ZUpdate) != 0;
    }
    s.coverageAdd = (desc.omL & CoverageAdd) != 0;
    s.noDepthClip = (desc.flags & RenderFlags::noDepthClip) != 0;
    s.highPrecisionColor = (desc.flags & RenderFlags::highPrecisionColor) != 0;
    return s;
}

void RasterShader::PipelineCreation::setSwitches(const PipelineSwitches& s) {
    blend = s.blend;
    cullFront = s.cullFront;
    noDepthClip = s.noDepthClip;
    depthTest = s.depthTest;
    depthWrite = s.depthWrite;
    coverageAdd = s.coverageAdd;
    highPrecisionColor = s.highPrecisionColor;
}

// Check for null before passing the result to findBuiltinShader(), as a string_view cannot be
// built from a null pointer.
const char* RasterShader::specializableModuleName(uint32_t slot) {
    switch (slot) {
        case VertexSmoothOnly: return "raster_vs";
        case VertexFlatColor: return "raster_flat_vs";
        case PixelSmooth: return "raster_ps";
        case PixelSmoothMultisample: return "raster_ms_ps";
        case PixelFlat: return "raster_flat_ps";
        case PixelFlatMultisample: return "raster_flat_ms_ps";
        default: return nullptr;
    }
}

std::vector<RenderSpecConstant> RasterShader::textureArrayConstants(RenderDevice* device) {
    const uint32_t bound = device->getCapabilities().boundedTextureArraySize;
    // With no constant supplied, the module keeps the default array size it was compiled with.
    if (bound == 0) return {};
    return {{TextureArraySizeConstant, bound}};
}

RasterShader::SpecializableModule RasterShader::vertexModuleFor(const ShaderDescription& desc) {
    return (desc.flags & RenderFlags::smoothShading) ? VertexSmoothOnly : VertexFlatColor;
}

RasterShader::SpecializableModule RasterShader::pixelModuleFor(const ShaderDescription& desc,
                                                               uint32_t sampleCount) {
    const bool smooth = (desc.flags & RenderFlags::smoothShading) != 0;
    // Counts of 0 and 1 both mean no multisampling. The smooth flag is the one vertexModuleFor()
    // reads, so both stages agree on the shading variant.
    if (sampleCount >= 2) return smooth ? PixelSmoothMultisample : PixelFlatMultisample;
    return smooth ? PixelSmooth : PixelFlat;
}

// The result points into c.specConstants, so c must outlive it.
RenderGraphicsPipelineDesc RasterShader::describePipeline(const PipelineCreation& c) {
    RenderGraphicsPipelineDesc d;
    d.pipelineLayout = c.pipelineLayout;
    d.vertexShader = c.vertexShader;
    d.geometryShader = nullptr;
    d.pixelShader = c.pixelShader;
    d.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    d.renderTargetCount = 1;
    d.renderTargetFormat[0] = c.highPrecisionColor ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    d.depthTargetFormat = RenderFormat::D32_FLOAT;
    d.multisampling = c.multisampling;
    d.inputSlots = inputLayout.slots;
    d.inputSlotsCount = 3;
    d.inputElements = inputLayout.elements;
    d.inputElementsCount = 3;
    d.logicOp = RenderLogicOperation::NOOP;
    d.logicOpEnabled = false;
    d.alphaToCoverageEnabled = false;
    d.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    d.specConstantsCount = static_cast<uint32_t>(c.specConstants.size());
    d.depthFunction = c.depthTest ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    // Writing depth needs the depth stage enabled even without a test; the ALWAYS function then
    // lets every fragment through.
    d.depthEnabled = c.depthTest || c.depthWrite;
    d.depthWriteEnabled = c.depthWrite;
    d.depthClipEnabled = !c.noDepthClip;
    d.cullMode = c.cullFront ? RenderCullMode::FRONT : RenderCullMode::NONE;

    RenderBlendDesc& blend = d.renderTargetBlend[0];
    blend = RenderBlendDesc{};
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    if (c.blend) {
        blend.blendEnabled = true;
        // Dual-source blending: the factor is the alpha of the pixel shader's second output. With
        // 0.25 there, colour 0.8 over 0.4 gives 0.2 + 0.3 = 0.5.
        blend.srcBlend = RenderBlend::SRC1_ALPHA;
        blend.dstBlend = RenderBlend::INV_SRC1_ALPHA;
        blend.blendOp = RenderBlendOperation::ADD;
    }
    if (c.coverageAdd) {
        // The target's alpha accumulates coverage: new alpha = output alpha + target alpha.
        blend.blendEnabled = true;
        // Changes only the alpha factor, so colour factors set by the block above stay in force
        // when both switches are on.
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    return d;
}

std::unique_ptr<RenderPipeline> RasterShader::createPipeline(const PipelineCreation& creation) {
    std::unique_ptr<RenderPipeline> pipeline = creation.device->createGraphicsPipeline(describePipeline(creation));
    // A refused pipeline is not kept: a draw without a specialised pipeline
    // takes the uber shader's, and one without that is skipped.
    if (pipeline != nullptr && !pipeline->created()) {
        return nullptr;
    }
    return pipeline;
}

} // namespace Vidra
