// A render target: the GPU image of one N64 framebuffer at output resolution,
// with its copies, resolves, clears and downsampling.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/core/render_worker.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

using Layout = RenderTextureLayout;

RenderCommandList* listOf(RenderWorker* worker) { return worker->commandList.get(); }

// Moves textures to the layouts the next commands need, with no buffer barriers. The list has to
// be recorded before the draw, resolve or dispatch that uses those layouts.
void textureBarriers(RenderWorker* worker, RenderBarrierStages stages,
                     std::initializer_list<RenderTextureBarrier> barriers) {
    listOf(worker)->barriers(stages, nullptr, 0, barriers.begin(), uint32_t(barriers.size()));
}

std::unique_ptr<RenderFramebuffer> makeFramebuffer(RenderWorker* worker, const RenderTexture* color,
                                                   const RenderTexture* depth) {
    RenderFramebufferDesc desc;
    // The description points at the parameter itself, so it is good only until this function
    // returns. A null colour gives a count of zero, which makes a framebuffer with depth alone.
    desc.colorAttachments = &color;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth;
    return worker->device->createFramebuffer(desc);
}

void setViewportAndScissor(RenderCommandList* list, float x, float y, float w, float h, RenderRect scissor) {
    const RenderViewport viewport{x, y, w, h, 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
}

uint32_t clampSide(long value, uint32_t low) {
    // The clamp runs on the signed value before the cast, so a negative size ends at low and does
    // not wrap to a huge unsigned number.
    return uint32_t(std::clamp<long>(value, long(low), long(RenderTarget::MaxSide)));
}

}  // namespace

// No GPU object is made here. The target counts as empty until setupColor or setupDepth has
// created its texture, and the sample count and colour precision given here shape that texture.
RenderTarget::RenderTarget(uint32_t id, uint32_t usage, const RenderMultisampling& multisampling,
                           bool highPrecisionColor)
    : multisampling(multisampling), id(id), usage(usage), highPrecisionColor(highPrecisionColor) {}

// Released from the outside in: descriptor sets and framebuffers refer to the textures and views,
// and the views refer to the textures, so each goes before what it was built on.
RenderTarget::~RenderTarget() {
    readbackDescriptorSet.reset();
    downsampleDescriptorSet.reset();
    resolveDescriptorSet.reset();
    tileCopyDescriptorSet.reset();
    targetCopyDescriptorSet.reset();
    textureFramebuffer.reset();
    resolvedFramebuffer.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    resolvedTextureView.reset();
    textureView.reset();
    resolvedTexture.reset();
    texture.reset();
}

bool RenderTarget::isEmpty() const { return texture == nullptr; }

RenderFormat RenderTarget::colorBufferFormat(bool highPrecisionColor) {
    return highPrecisionColor ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

RenderFormat RenderTarget::depthBufferFormat() { return RenderFormat::D32_FLOAT; }

// A single-sampled or depth target has no separate resolved texture, so its main texture is
// returned. For a multisampled colour target the result is current only after resolveTarget has
// run, since draws go to the main texture and merely mark the resolve as pending.
RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

// Everything derived from the old textures is dropped along with them. The framebuffers,
// descriptor sets, dummy and downsampled texture are each created on first use behind a null
// check, so clearing them here is what makes them follow a new size or format.
void RenderTarget::releaseTextures() {
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
    textureFramebuffer.reset();
    resolvedFramebuffer.reset();
    targetCopyDescriptorSet.reset();
    tileCopyDescriptorSet.reset();
    resolveDescriptorSet.reset();
    downsampleDescriptorSet.reset();
    readbackDescriptorSet.reset();
}

void RenderTarget::setupTexture(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight, bool depth) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    // Zero can't equal the multiplier that downsampleTarget compares with, as that one is at least
    // 1.
    downsampledTextureMultiplier = 0;
    format = depth ? depthBufferFormat() : colorBufferFormat(highPrecisionColor);

    RenderClearValue clearValue;
    clearValue.format = format;
    if (depth) {
        // The clear values match what clearDepthTarget and clearColorTarget write, depth 1 and
        // opaque black. Clearing to the value a texture was created with is the case that drivers
        // can speed up, so keep the two places equal.
        clearValue.depth = 1.0f;
    } else {
        clearValue.color = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.optimizedClearValue = &clearValue;
    desc.flags = depth ? RenderTextureFlag::DEPTH_TARGET : RenderTextureFlag::RENDER_TARGET;
    desc.committed = true;
    texture = worker->device->createTexture(desc);

    RenderTextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    if (texture != nullptr) {
        textureView = texture->createTextureView(viewDesc);
        texture->setName(std::string(depth ? "Render Target Depth #" : "Render Target Color #") + std::to_string(id));
    }
    // Counts each replacement of the main texture. RenderFramebufferCache stores the number next
    // to the framebuffers it builds, which ties them to one generation of the texture.
    textureRevision++;

    // Only colour gets a resolved copy, and only with two samples or more. It reuses the same
    // description with the sampling set back to the default, so size, format and clear value agree
    // with the main texture.
    if (!depth && multisampling.sampleCount >= 2) {
        desc.multisampling = RenderMultisampling();
        resolvedTexture = worker->device->createTexture(desc);
        if (resolvedTexture != nullptr) {
            resolvedTextureView = resolvedTexture->createTextureView(viewDesc);
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(id));
        }
    }
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, false);
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, true);
}

// Targets only grow. Each side takes the larger of old and new, so asking a 640 by 480 target for
// 320 by 960 gives 640 by 960. A true result means that the textures were made anew: their former
// contents are not carried over, and pointers or framebuffers taken from them no longer hold.
bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    if (newWidth <= width && newHeight <= height) {
        return false;
    }
    const uint32_t w = std::max(width, newWidth), h = std::max(height, newHeight);
    if (usage == UsageDepth) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

// Colour attachment that accompanies a depth texture in its framebuffer. It takes the size and
// sample count of the target, because attachments used together have to agree in their sample
// count. releaseTextures drops it, so an existing one still has the current size.
void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture != nullptr) {
        return;
    }
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.multisampling = multisampling;
    desc.format = colorBufferFormat(highPrecisionColor);
    desc.flags = RenderTextureFlag::RENDER_TARGET;
    desc.committed = true;
    dummyTexture = worker->device->createTexture(desc);
    if (dummyTexture != nullptr) {
        dummyTexture->setName("Render Target Dummy");
    }
}

// The framebuffer is kept once built, with whatever dummy exists at that moment. For a depth
// target setupDummy therefore has to run first, otherwise the framebuffer would stay without a
// colour attachment until the textures are next released.
void RenderTarget::createTextureFramebuffer(RenderWorker* worker) {
    if (textureFramebuffer != nullptr) {
        return;
    }
    if (format == depthBufferFormat()) {
        textureFramebuffer = makeFramebuffer(worker, dummyTexture.get(), texture.get());
    } else {
        textureFramebuffer = makeFramebuffer(worker, texture.get(), nullptr);
    }
}

// Converts between colour and depth by drawing the source into a rectangle of this target. The
// formats of both sides choose the direction and the sample count of the source chooses the shader
// variant, while the draw goes to the main texture and leaves a resolve pending.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget& source, uint32_t x, uint32_t y, uint32_t w,
                                  uint32_t h, ShaderLibrary* shaderLibrary) {
    // The colour format follows the precision of this target. A colour source of the other
    // precision therefore matches neither branch, and the call returns without drawing.
    const RenderFormat color = colorBufferFormat(highPrecisionColor);
    const bool sourceMultisampled = source.multisampling.sampleCount > 1;
    const LibraryPipeline* pipeline;
    Layout layout;
    if (format == color && source.format == depthBufferFormat()) {
        pipeline = sourceMultisampled ? &shaderLibrary->depthToColorMS : &shaderLibrary->depthToColor;
        layout = Layout::COLOR_WRITE;
    } else if (format == depthBufferFormat() && source.format == color) {
        pipeline = sourceMultisampled ? &shaderLibrary->colorToDepthMS : &shaderLibrary->colorToDepth;
        setupDummy(worker);
        layout = Layout::DEPTH_WRITE;
    } else {
        // Only a colour target and a depth target pair up; anything else is a caller's mistake.
        return;
    }
    if (isEmpty() || source.isEmpty()) {
        return;
    }
    createTextureFramebuffer(worker);
    // The set is stored in the source, since it binds only the source's texture. It is then reused
    // for later copies out of that target and disappears when the source's textures are released.
    if (source.targetCopyDescriptorSet == nullptr) {
        source.targetCopyDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        source.targetCopyDescriptorSet->get()->setTexture(source.targetCopyDescriptorSet->gInput,
                                                          source.texture.get(), Layout::SHADER_READ,
                                                          source.textureView.get());
    }
    // The depth direction also writes through the dummy attachment, so the dummy needs its own
    // transition to a colour layout before the framebuffer is bound.
    if (layout == Layout::DEPTH_WRITE) {
        textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), layout},
                         {source.texture.get(), Layout::SHADER_READ},
                         {dummyTexture.get(), Layout::COLOR_WRITE}});
    } else {
        textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), layout}, {source.texture.get(), Layout::SHADER_READ}});
    }
    RenderCommandList* list = listOf(worker);
    list->setFramebuffer(textureFramebuffer.get());
    const uint32_t usesHDR = highPrecisionColor ? 1 : 0;
    setViewportAndScissor(list, float(x), float(y), float(w), float(h),
                          {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    list->setGraphicsDescriptorSet(source.targetCopyDescriptorSet->get(), 0);
    list->setGraphicsPushConstants(0, &usesHDR);
    // No vertex buffer is bound for the three vertices, so nothing about the rectangle comes from
    // vertex data. The viewport places the draw and the scissor keeps it within x, y, w and h.
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
    resolvePending = true;
}

namespace {

// Shared by copies into a target's resolved texture and into its main texture. It records no
// barriers, so the caller must already have made the input readable and the attachment writable.
// The rectangle goes to the shader as four floats in addition to setting viewport and scissor.
void textureCopyDraw(RenderWorker* worker, const LibraryPipeline& pipeline, RenderFramebuffer* framebuffer,
                     RenderDescriptorSet* descriptorSet, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    RenderCommandList* list = listOf(worker);
    list->setFramebuffer(framebuffer);
    list->setPipeline(pipeline.pipeline.get());
    list->setGraphicsPipelineLayout(pipeline.pipelineLayout.get());
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    setViewportAndScissor(list, float(x), float(y), float(w), float(h),
                          {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
    list->setGraphicsDescriptorSet(descriptorSet, 0);
    const float constants[4] = {float(x), float(y), float(w), float(h)};
    list->setGraphicsPushConstants(0, constants);
    list->drawInstanced(3, 1, 0, 0);
}

const LibraryPipeline& copyPipelineFor(const ShaderLibrary& library, const RenderTarget& source) {
    // The multisampled variant is used only when the library has it. With a null pipeline there,
    // the plain copy serves multisampled sources too.
    const bool multisampled = source.multisampling.sampleCount > 1 && library.textureCopyMS.pipeline != nullptr;
    return multisampled ? library.textureCopyMS : library.textureCopy;
}

}  // namespace

// Draws into the resolved texture if there is one, otherwise into the main texture, and creates
// the matching framebuffer on first use. Layout transitions are left to the caller, and
// resolvePending is not touched, because a draw into the resolved texture is itself the result of
// a resolve.
void RenderTarget::copyFromTextureDraw(RenderWorker* worker, RenderDescriptorSet* descriptorSet, uint32_t x,
                                       uint32_t y, uint32_t w, uint32_t h, ShaderLibrary* shaderLibrary) {
    RenderFramebuffer* framebuffer;
    if (resolvedTexture != nullptr) {
        if (resolvedFramebuffer == nullptr) {
            resolvedFramebuffer = makeFramebuffer(worker, resolvedTexture.get(), nullptr);
        }
        framebuffer = resolvedFramebuffer.get();
    } else {
        if (textureFramebuffer == nullptr) {
            textureFramebuffer = makeFramebuffer(worker, texture.get(), nullptr);
        }
        framebuffer = textureFramebuffer.get();
    }
    // The pipeline follows this target's own sample count. That suits resolveTarget, where the
    // descriptor set binds the target's own multisampled texture as the input.
    textureCopyDraw(worker, copyPipelineFor(*shaderLibrary, *this), framebuffer, descriptorSet, x, y, w, h);
}

void RenderTarget::resolveTarget(RenderWorker* worker, ShaderLibrary* shaderLibrary) {
    // Draws and clears set the flag, so repeated calls without new drawing cost nothing. Targets
    // without a resolved texture leave here even with the flag set, as their main texture is
    // already what readers get.
    if (!resolvePending || resolvedTexture == nullptr) {
        return;
    }
    // The fixed-function resolve needs both textures in resolve layouts at the copy stage. The
    // shader path instead reads the main texture and draws into the resolved one, which calls for
    // graphics layouts, so the barriers can't be shared between the branches.
    if (shaderLibrary->hardwareResolve) {
        textureBarriers(worker, RenderBarrierStage::COPY,
                        {{texture.get(), Layout::RESOLVE_SOURCE}, {resolvedTexture.get(), Layout::RESOLVE_DEST}});
        listOf(worker)->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), Layout::SHADER_READ}, {resolvedTexture.get(), Layout::COLOR_WRITE}});
        if (resolveDescriptorSet == nullptr) {
            resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveDescriptorSet->get()->setTexture(resolveDescriptorSet->gInput, texture.get(), Layout::SHADER_READ,
                                                    textureView.get());
        }
        copyFromTextureDraw(worker, resolveDescriptorSet->get(), 0, 0, width, height, shaderLibrary);
    }
    resolvePending = false;
}

// Resolves the source straight into this target's main texture, not into its resolved one. Only
// the area common to both is written, starting at the origin: a 1280 by 720 source and a 960 by
// 960 target share 960 by 720.
void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget& source, ShaderLibrary* shaderLibrary) {
    const uint32_t w = std::min(source.width, width), h = std::min(source.height, height);
    if (!isEmpty() && !source.isEmpty()) {
        if (shaderLibrary->hardwareResolve) {
            textureBarriers(worker, RenderBarrierStage::COPY,
                            {{source.texture.get(), Layout::RESOLVE_SOURCE}, {texture.get(), Layout::RESOLVE_DEST}});
            const RenderRect rect{0, 0, int32_t(w), int32_t(h)};
            listOf(worker)->resolveTextureRegion(texture.get(), 0, 0, source.texture.get(), &rect);
        } else {
            textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                            {{source.texture.get(), Layout::SHADER_READ}, {texture.get(), Layout::COLOR_WRITE}});
            // This is the same set that the source's own resolveTarget uses, since both read the
            // source's main texture. Whichever runs first creates it.
            if (source.resolveDescriptorSet == nullptr) {
                source.resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
                source.resolveDescriptorSet->get()->setTexture(source.resolveDescriptorSet->gInput,
                                                               source.texture.get(), Layout::SHADER_READ,
                                                               source.textureView.get());
            }
            if (textureFramebuffer == nullptr) {
                textureFramebuffer = makeFramebuffer(worker, texture.get(), nullptr);
            }
            textureCopyDraw(worker, copyPipelineFor(*shaderLibrary, source), textureFramebuffer.get(),
                            source.resolveDescriptorSet->get(), 0, 0, w, h);
        }
    }
    // Scale and alignment are taken over even when one of the targets is empty and no pixels were
    // moved, so this target describes the same framebuffer geometry as its source from here on.
    resolutionScale = source.resolutionScale;
    downsampleMultiplier = source.downsampleMultiplier;
    misalignX = source.misalignX;
    invMisalignX = source.invMisalignX;
}

// Draws changed framebuffer rows, given in unscaled pixels, over this target. The values and their
// mask come from the change's textures, and the target's format selects the colour or the depth
// pipeline. Nothing is drawn if the target is empty or the change lacks its value texture or draw
// set.
void RenderTarget::copyFromChanges(RenderWorker* worker, FramebufferChange& change, uint32_t changeWidth,
                                   uint32_t rowCount, uint32_t rowStart, ShaderLibrary* shaderLibrary) {
    if (isEmpty() || change.valueTexture == nullptr || change.drawDescriptorSet == nullptr) {
        return;
    }
    const bool depth = format == depthBufferFormat();
    const LibraryPipeline& pipeline = depth ? shaderLibrary->changeDrawDepth : shaderLibrary->changeDrawColor;
    if (depth) {
        setupDummy(worker);
    }
    createTextureFramebuffer(worker);
    if (depth) {
        textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), Layout::DEPTH_WRITE},
                         {dummyTexture.get(), Layout::COLOR_WRITE},
                         {change.valueTexture.get(), Layout::SHADER_READ},
                         {change.maskTexture.get(), Layout::SHADER_READ}});
    } else {
        textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                        {{texture.get(), Layout::COLOR_WRITE},
                         {change.valueTexture.get(), Layout::SHADER_READ},
                         {change.maskTexture.get(), Layout::SHADER_READ}});
    }
    // Drawn with the smaller of the two scales, centred along the other axis.
    const float sx = resolutionScale.x, sy = resolutionScale.y;
    float x, y, w, h;
    // With scales 4 and 3 and a width of 320, the full width is 1280 but the image is drawn 960
    // wide, starting at x = (1280 - 960) / 2 = 160. With scales 2 and 3, rowStart 20 and rowCount
    // 10, the height is 20 and y is 60 + (30 - 20) / 2 = 65.
    if (sx > sy) {
        x = (float(changeWidth) * sx - float(changeWidth) * sy) / 2.0f;
        y = float(rowStart) * sy;
        w = float(changeWidth) * sy;
        h = float(rowCount) * sy;
    } else {
        x = 0.0f;
        y = float(rowStart) * sy + (float(rowCount) * sy - float(rowCount) * sx) / 2.0f;
        w = float(changeWidth) * sx;
        h = float(rowCount) * sx;
    }
    // Rounded outwards so that partly covered edge pixels stay inside the scissor: y = 10.5 with h
    // = 5 gives rows 10 to 16. The viewport keeps the exact fractions.
    const RenderRect scissor{int32_t(std::floor(x)), int32_t(std::floor(y)), int32_t(std::ceil(x + w)),
                             int32_t(std::ceil(y + h))};
    RenderCommandList* list = listOf(worker);
    list->setFramebuffer(textureFramebuffer.get());
    setViewportAndScissor(list, x, y, w, h, scissor);
    list->setPipeline(pipeline.pipeline.get());
    list->setGraphicsPipelineLayout(pipeline.pipelineLayout.get());
    // The shader gets the unscaled size of the change, while the viewport carries the scaled one.
    const uint32_t resolution[2] = {changeWidth, rowCount};
    list->setGraphicsPushConstants(0, resolution);
    list->setGraphicsDescriptorSet(change.drawDescriptorSet->get(), 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
    resolvePending = true;
}

void RenderTarget::clearColorTarget(RenderWorker* worker) {
    if (isEmpty()) {
        return;
    }
    createTextureFramebuffer(worker);
    textureBarriers(worker, RenderBarrierStage::GRAPHICS, {{texture.get(), Layout::COLOR_WRITE}});
    RenderCommandList* list = listOf(worker);
    list->setFramebuffer(textureFramebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
    // A clear reaches the main texture only, so the resolved copy is out of date until the next
    // resolveTarget.
    resolvePending = true;
}

void RenderTarget::clearDepthTarget(RenderWorker* worker) {
    if (isEmpty()) {
        return;
    }
    // The dummy comes before the framebuffer because createTextureFramebuffer attaches whatever
    // dummy exists when it first runs.
    setupDummy(worker);
    createTextureFramebuffer(worker);
    textureBarriers(worker, RenderBarrierStage::GRAPHICS,
                    {{texture.get(), Layout::DEPTH_WRITE}, {dummyTexture.get(), Layout::COLOR_WRITE}});
    RenderCommandList* list = listOf(worker);
    list->setFramebuffer(textureFramebuffer.get());
    list->clearDepth(true, 1.0f, nullptr, 0);
    resolvePending = true;
}

void RenderTarget::downsampleTarget(RenderWorker* worker, ShaderLibrary* shaderLibrary) {
    if (isEmpty()) {
        return;
    }
    // The filter reads the texture returned by getResolvedTexture, so pending drawing has to be
    // resolved before that texture is bound.
    resolveTarget(worker, shaderLibrary);
    const uint32_t m = std::max(downsampleMultiplier, 1u);
    // A different multiplier changes the output size, so the old texture can't be kept. A change
    // of the target's own size needs no test here, because releaseTextures has already dropped the
    // texture.
    if (downsampledTextureMultiplier != m) {
        downsampledTexture.reset();
    }
    // The division drops any remainder, and the floor of 1 keeps the texture valid when the
    // multiplier exceeds a side: 1283 by 3 with a multiplier of 4 gives 320 by 1.
    const uint32_t w = std::max(1u, width / m), h = std::max(1u, height / m);
    if (downsampledTexture == nullptr) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = w;
        desc.height = h;
        desc.format = colorBufferFormat(highPrecisionColor);
        desc.flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
        downsampledTexture = worker->device->createTexture(desc);
        if (downsampledTexture != nullptr) {
            downsampledTexture->setName("Render Target Downsampled");
        }
        downsampledTextureMultiplier = m;
    }
    RenderTexture* source = getResolvedTexture();
    if (downsampleDescriptorSet == nullptr) {
        downsampleDescriptorSet = std::make_unique<TextureDecodeDescriptorSet>(worker->device);
    }
    // Written on each call, not just when the set is created, because the output texture may have
    // been replaced above while the set was kept.
    downsampleDescriptorSet->get()->setTexture(downsampleDescriptorSet->input, source, Layout::SHADER_READ, nullptr);
    downsampleDescriptorSet->get()->setTexture(downsampleDescriptorSet->output, downsampledTexture.get(),
                                               Layout::GENERAL, nullptr);
    textureBarriers(worker, RenderBarrierStage::COMPUTE,
                    {{source, Layout::SHADER_READ}, {downsampledTexture.get(), Layout::GENERAL}});
    RenderCommandList* list = listOf(worker);
    list->setPipeline(shaderLibrary->boxFilter.pipeline.get());
    list->setComputePipelineLayout(shaderLibrary->boxFilter.pipelineLayout.get());
    const uint32_t constants[6] = {width, height, m, m, uint32_t(invMisalignX), 0};
    list->setComputePushConstants(0, constants);
    list->setComputeDescriptorSet(downsampleDescriptorSet->get(), 0);
    // Eight pixels per group along each axis, rounded up so the last partial group still runs: a
    // width of 642 takes 81 groups, not 80.
    list->dispatch((w + 7) / 8, (h + 7) / 8, 1);
}

// Besides the scaled size, this finds how many pixels to add to the horizontal centring offset to
// make it a multiple of the rounded vertical scale. For 320 by 240 at scales 4 and 3 the size is
// 1280 by 720 and the width at vertical scale is 960. Half the difference is 160, 160 % 3 is 1,
// and misalign becomes 2, as 162 divides by 3.
void RenderTarget::computeScaledSize(uint32_t w, uint32_t h, float2 scale, uint32_t& scaledWidth,
                                     uint32_t& scaledHeight, int32_t& misalign) {
    scaledWidth = clampSide(std::lroundf(float(w) * scale.x), 1);
    scaledHeight = clampSide(std::lroundf(float(h) * scale.y), 1);
    const uint32_t widthAtVerticalScale = clampSide(std::lroundf(float(w) * scale.y), 1);
    long g = std::lroundf(scale.y);
    // A step of at least 1 keeps the remainders below from dividing by zero. With a step of 1 the
    // misalignment is 0.
    if (g < 2) {
        g = 1;
    }
    const long d = std::labs(long(scaledWidth) - long(widthAtVerticalScale)) / 2;
    // The outer remainder turns a full step back into 0 when the offset is already aligned.
    misalign = int32_t((g - (d % g)) % g);
}

// Adjusts the horizontal scale so that the scaled width comes out even. A width of 10 at 1.5 gives
// 15, which is raised to 16, so the scale returned is 1.6. The vertical scale is passed through,
// and a zero width returns early to avoid the division.
float2 RenderTarget::computeEvenResolutionScale(uint32_t w, float2 scale) {
    if (w == 0) {
        return scale;
    }
    const uint32_t scaled = clampSide(std::lroundf(scale.x * float(w)), 1);
    return {float(scaled + (scaled & 1)) / float(w), scale.y};
}

}  // namespace Vidra
