#pragma once
// Vidra::VIRenderer: draws the picture the VI shows into the swap chain, the
// 640 x 480 output area fitted into the window with its aspect kept.

#include <cstdint>
#include <memory>

#include "gbi/vi.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

class VIRenderer {
public:
    struct RenderParams {
        RenderDevice* device = nullptr;
        RenderCommandList* commandList = nullptr;  // recording into the swap chain's framebuffer
        RenderTexture* source = nullptr;
        RenderSwapChain* swapChain = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        const void* presentQueue = nullptr;  // the caller's; not read here
        float4 sourceScale;                  // source-texture pixels per console pixel (x, y)
        uint32_t sourceDivisor = 1;          // resolve factor of a multisampled source
        uint32_t sourceWidth = 0;
        uint32_t sourceHeight = 0;
        int32_t filtering = 1;  // Nearest 0, Linear 1, AntiAliasedPixelScaling 2
        const VI* vi = nullptr;
    };

    // The push constants of the video-interface pipelines.
    struct VideoInterfaceCB {
        float2 videoResolution;
        float2 textureResolution;
        float gamma = 1.0f;
    };
    static_assert(sizeof(VideoInterfaceCB) == 20);

    void render(const RenderParams& p);
    static void getViewportAndScissor(RenderSwapChain* swapChain, const VI& vi, const float4& sourceScale,
                                      uint32_t sourceDivisor, RenderViewport* viewport, RenderRect* scissor,
                                      float4* videoResolution);

    const VIDescriptorSet* descriptorSet() const { return descriptorSet_.get(); }
    const RenderSampler* sampler() const { return sampler_; }

private:
    std::unique_ptr<VIDescriptorSet> descriptorSet_;
    const RenderSampler* sampler_ = nullptr;
};

}  // namespace Vidra
