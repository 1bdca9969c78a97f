// The uber raster shader: the pipeline layout every raster pipeline shares,
// eight pipelines built in the background and three post-blend pipelines.
#pragma once

#include "shaders/raster_shader.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vidra {

struct ShaderLibrary;
struct BuiltinShader;

class RasterShaderUber {
public:
    // The built-in SPIR-V modules of the uber shaders.
    static const BuiltinShader& vertexModule();
    static const BuiltinShader& pixelModule(uint32_t sampleCount);
    static const BuiltinShader& postBlendAddModule();
    static const BuiltinShader& postBlendSubtractModule();
    static const BuiltinShader& postBlendSubtractNegativeModule();

    static constexpr uint32_t PipelineCount = 8;
    static constexpr uint32_t MaxBuilderThreads = 8;

    std::unique_ptr<RenderPipeline> pipelines[PipelineCount];
    std::unique_ptr<RenderPipeline> postBlendNoiseAddPipeline;
    std::unique_ptr<RenderPipeline> postBlendNoiseSubtractPipeline;
    std::unique_ptr<RenderPipeline> postBlendNoiseSubtractNegativePipeline;
    std::mutex firstPipelineMutex;
    std::condition_variable firstPipelineChanged;
    // Mend: builders wait for pipeline 0 to have been attempted, so a failed
    // creation cannot leave them (and every full sync) waiting for ever.
    bool firstPipelineAttempted = false;
    bool joined = false;
    std::unique_ptr<RenderPipelineLayout> pipelineLayout;
    std::vector<std::vector<RasterShader::PipelineCreation>> jobLists;
    std::vector<std::thread> builderThreads;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;

    RasterShaderUber(RenderDevice* device, RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                     const ShaderLibrary* library, uint32_t threadCount);
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    void waitForPipelines();
    RenderPipeline* getPipeline(bool depthTest, bool depthWrite, bool coverageAdd) const {
        return pipelines[pipelineIndex(depthTest, depthWrite, coverageAdd)].get();
    }
    static uint32_t pipelineIndex(bool depthTest, bool depthWrite, bool coverageAdd) {
        return uint32_t(depthTest) + 2u * uint32_t(depthWrite) + 4u * uint32_t(coverageAdd);
    }
    // The pipeline indices each builder thread takes, round robin.
    static std::vector<std::vector<uint32_t>> jobPlan(uint32_t threadCount);

private:
    void buildPipelines(uint32_t listIndex);
};

} // namespace Vidra
