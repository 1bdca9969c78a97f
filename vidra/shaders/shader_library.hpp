// The shader library: the renderer's fixed pipelines (framebuffer conversions,
// copies, GPU vertex passes, the video-interface draw) and their sampler sets.
#pragma once

#include "shaders/sampler_set.hpp"

#include <memory>

namespace Vidra {

struct LibraryPipeline {
    std::unique_ptr<RenderPipeline> pipeline;
    std::unique_ptr<RenderPipelineLayout> pipelineLayout;
};

struct ShaderLibrary {
    // Whether the built-in shaders exist in this format (only SPIR-V here).
    static bool carriesShaderFormat(RenderShaderFormat format);

    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool highPrecisionColor = false;
    bool hardwareResolve = false;

    // The entries in table order; members are destroyed in reverse, so the
    // last entry goes first and the sampler sets after every pipeline.
    LibraryPipeline bicubicScaling;
    LibraryPipeline boxFilter;
    LibraryPipeline compose;
    LibraryPipeline bufferVisualization;
    LibraryPipeline uploadCountReset;
    LibraryPipeline changeDrawColor;
    LibraryPipeline changeDrawDepth;
    LibraryPipeline rdramChangeCompare;
    LibraryPipeline rdramChange;
    LibraryPipeline reinterpret;
    LibraryPipeline readbackColor;
    LibraryPipeline readbackDepth;
    LibraryPipeline readbackDepthMS;
    LibraryPipeline textureFilter;
    LibraryPipeline histogramAverage;
    LibraryPipeline histogramClear;
    LibraryPipeline histogramSet;
    LibraryPipeline idle;
    LibraryPipeline luminanceHistogram;
    LibraryPipeline postProcess;
    LibraryPipeline rspModify;
    LibraryPipeline rspProcess;
    LibraryPipeline rspSmoothNormal;
    LibraryPipeline rspVertexTestZ;
    LibraryPipeline rspVertexTestZMS;
    LibraryPipeline rspWorld;
    LibraryPipeline colorToDepth;
    LibraryPipeline depthToColor;
    LibraryPipeline colorToDepthMS;
    LibraryPipeline depthToColorMS;
    LibraryPipeline textureDecode;
    LibraryPipeline textureCopy;
    LibraryPipeline textureCopyMS;
    LibraryPipeline videoInterfaceLinear;
    LibraryPipeline videoInterfaceNearest;
    LibraryPipeline videoInterfacePixelScaling;

    static constexpr uint32_t EntryCount = 36;

    ShaderLibrary(bool highPrecisionColor, bool hardwareResolve)
        : highPrecisionColor(highPrecisionColor), hardwareResolve(hardwareResolve) {}
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // Both sampler sets and every entry that does not depend on the multisampling.
    void setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device);
    // The entries that follow the multisampling; may be called again, and
    // replaces what it builds (the multisampled copies only for 2, 4 or 8 samples).
    void setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                   const RenderMultisampling& multisampling);
    // Both sampler sets alone, nearest first (what setupCommonShaders starts with).
    void createSamplers(RenderDevice* device);

    // Entry `number` of the table, 1 to 36; null outside it.
    LibraryPipeline* entry(uint32_t number);
    const LibraryPipeline* entry(uint32_t number) const;
    // The format of the library's colour targets.
    RenderFormat colorFormat() const;
};

} // namespace Vidra
