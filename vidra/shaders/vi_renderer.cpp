/*
 * Records the draw that puts one source texture on the window. render chooses a pipeline and a
 * sampler from the filtering mode, rebuilds its descriptor set if that sampler differs from the
 * last one, then sets the viewport, the scissor and the push constants and draws three vertices.
 * The placement comes from the static getViewportAndScissor, which uses no member state. What
 * lasts between calls is the descriptor set and the sampler it was built with, and the two must
 * change together.
 */
#include "shaders/vi_renderer.hpp"

#include <cmath>

namespace Vidra {

void VIRenderer::getViewportAndScissor(RenderSwapChain* swapChain, const VI& vi, const float4& scale,
                                       uint32_t divisor, RenderViewport* viewport, RenderRect* scissor,
                                       float4* videoResolution) {
    // A divisor of zero counts as one, so the divisions below stay finite.
    const float d = float(divisor == 0 ? 1 : divisor);
    const float srcX = scale.x * 640.0f / d;
    const float srcY = scale.y * 480.0f / d;
    const float sw = float(swapChain->getWidth());
    const float sh = float(swapChain->getHeight());

    const VI::Size fb = vi.framebufferSize();
    *videoResolution = {float(fb.width) * scale.x / d, float(fb.height) * scale.y / d, 0.0f, 0.0f};

    // The smaller of the two window-to-source ratios wins, so the whole area fits. At scale 1 in a
    // 1920 x 1080 window, 640/480 is less than 1920/1080, so k is 1080/480 = 2.25 and the area is
    // 1440 pixels wide.
    const float k = (srcX / srcY < sw / sh) ? sh / srcY : sw / srcX;
    const float tx = srcX / 640.0f;
    const float ty = srcY / 480.0f;
    // Scales about the centre of the area and moves that to the centre of the window. In the 1920
    // x 1080 case X(0) is (0 - 320) * 2.25 + 960 = 240, which leaves equal bars left and right.
    auto X = [&](float u) { return (u * tx - srcX / 2.0f) * k + sw / 2.0f; };
    auto Y = [&](float v) { return (v * ty - srcY / 2.0f) * k + sh / 2.0f; };

    const VI::Rect r = vi.outputRect();
    const float left = X(float(r.x)), right = X(float(r.x + r.width));
    const float top = Y(float(r.y)), bottom = Y(float(r.y + r.height));
    *viewport = {left, top, right - left, bottom - top, 0.0f, 1.0f};
    *scissor = {int32_t(std::lroundf(left)), int32_t(std::lroundf(top)), int32_t(std::lroundf(right)),
                int32_t(std::lroundf(bottom))};
}

void VIRenderer::render(const RenderParams& p) {
    ShaderLibrary& lib = *p.shaderLibrary;
    const LibraryPipeline* pipeline;
    const RenderSampler* sampler;
    switch (p.filtering) {
    case 0:
        pipeline = &lib.videoInterfaceNearest;
        sampler = lib.nearestSamplers.borderBorder.get();
        break;
    case 2:
        pipeline = &lib.videoInterfacePixelScaling;
        sampler = lib.linearSamplers.borderBorder.get();
        break;
    default:
        pipeline = &lib.videoInterfaceLinear;
        sampler = lib.linearSamplers.borderBorder.get();
        break;
    }

    // The set is built around one sampler, so another sampler needs a new set. Modes 1 and 2 share
    // the linear sampler and keep the set when switching between them.
    if (!descriptorSet_ || sampler_ != sampler) {
        descriptorSet_ = std::make_unique<VIDescriptorSet>(sampler, p.device);
        sampler_ = sampler;
    }
    descriptorSet_->get()->setTexture(descriptorSet_->gInput, p.source, RenderTextureLayout::SHADER_READ);

    RenderViewport viewport;
    RenderRect scissor;
    float4 videoResolution;
    getViewportAndScissor(p.swapChain, *p.vi, p.sourceScale, p.sourceDivisor, &viewport, &scissor, &videoResolution);
    p.commandList->setViewports(&viewport, 1);
    p.commandList->setScissors(&scissor, 1);

    VideoInterfaceCB cb;
    cb.videoResolution = {videoResolution.x, videoResolution.y};
    cb.textureResolution = {float(p.sourceWidth), float(p.sourceHeight)};
    cb.gamma = p.vi->gamma();

    p.commandList->setPipeline(pipeline->pipeline.get());
    p.commandList->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    p.commandList->setGraphicsDescriptorSet(descriptorSet_->get(), 0);
    p.commandList->setGraphicsPushConstants(0, &cb);
    p.commandList->setVertexBuffers(0, nullptr, 0, nullptr);
    p.commandList->drawInstanced(3, 1, 0, 0);
}

}  // namespace Vidra
