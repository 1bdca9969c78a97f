// The framebuffer renderer's command recording: the set-up before the raster
// passes, one pass per drawn pair and the draw records of its lists.

#include <algorithm>
#include <cmath>

#include "framebuffers/framebuffer_renderer.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

constexpr uint32_t ZUpdate = 0x20;
// A two-bit field, so a draw counts as decal only when both bits are set: an omL holding 0x400
// alone gives 0x400 under this mask, which is not equal to it. ZUpdate is a single bit and needs
// only a non-zero test.
constexpr uint32_t ZModeDecal = 0xC00;
constexpr RenderBarrierStages AllStages = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE;

// Emptied, never freed, so recording a pass allocates nothing in steady state.
thread_local std::vector<RenderTextureBarrier> passBarriers;

void textureBarrier(RenderCommandList* list, RenderBarrierStages stages, RenderTexture* texture,
                    RenderTextureLayout layout) {
    const RenderTextureBarrier barrier(texture, layout);
    list->barriers(stages, nullptr, 0, &barrier, 1);
}

void bufferBarrier(RenderCommandList* list, RenderBarrierStages stages, RenderBuffer* buffer,
                   RenderBufferAccessBits access) {
    const RenderBufferBarrier barrier(buffer, access);
    list->barriers(stages, &barrier, 1, nullptr, 0);
}

// A NaN in either always counts as a change.
bool sameViewport(const RenderViewport& a, const RenderViewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minDepth == b.minDepth &&
           a.maxDepth == b.maxDepth;
}

bool sameRect(const RenderRect& a, const RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A missing holder becomes a null set instead of a dereference, as with commonSet, which does not
// exist without a shader library. The null goes on to the command list call.
RenderDescriptorSet* setOf(const RenderDescriptorSetBase* holder) {
    return holder != nullptr ? holder->get() : nullptr;
}

}  // namespace

// Must be recorded before the passes, since their draws use the buffers copied and the vertices
// processed here. Every uploader's pre-copy barriers go ahead of the first copy. Either processor
// may be null, and its work is then left out.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& extra,
                                      RSPProcessor* rspProcessor, RSPWorldProcessor* rspWorldProcessor,
                                      Workload::OutputBuffer* outputs) {
    RenderCommandList* list = worker->commandList.get();
    // The dummies change layout once, not per workload: the flag is set as soon as the barrier is
    // recorded. A dummy created anew needs its flag false again, or it is bound in a layout it was
    // never moved to.
    if (!colorDummyReady && colorDummy != nullptr) {
        textureBarrier(list, AllStages, colorDummy.get(), RenderTextureLayout::SHADER_READ);
        colorDummyReady = true;
    }
    if (!depthDummyReady && depthDummy != nullptr) {
        textureBarrier(list, AllStages, depthDummy.get(), RenderTextureLayout::DEPTH_READ);
        depthDummyReady = true;
    }
    for (BufferUploader* u : extra) {
        u->recordPreCopyBarriers(worker);
    }
    uploader->recordPreCopyBarriers(worker);
    for (BufferUploader* u : extra) {
        u->recordCopies(worker);
    }
    uploader->recordCopies(worker);
    // The extra uploaders finish their barriers before the processors are recorded. The renderer's
    // own follow after them, so at that point only data from the extra uploaders has passed its
    // post-copy barriers.
    for (BufferUploader* u : extra) {
        u->recordPostCopyBarriers(worker);
    }
    if (rspProcessor != nullptr) {
        rspProcessor->recordCommandList(worker, shaderLibrary, outputs);
    }
    if (rspWorldProcessor != nullptr) {
        rspWorldProcessor->recordCommandList(worker, shaderLibrary, outputs);
    }
    uploader->recordPostCopyBarriers(worker);
    // Kept for waitForUploads. The pointers are not owned, so these uploaders have to outlive that
    // wait.
    extraUploaders = extra;
    // The list is read but not emptied here; its contents are managed by the code that fills it.
    if (!pendingTextureBarriers.empty()) {
        list->barriers(AllStages, nullptr, 0, pendingTextureBarriers.data(), uint32_t(pendingTextureBarriers.size()));
    }
}

// Moves the sampled textures and the targets to their layouts in one batch, then records the lists
// in listOrder. An index outside the passes in use records nothing.
void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t passIndex) {
    if (passIndex >= passCount || passIndex >= passes.size()) {
        return;
    }
    FramebufferPass& pass = passes[passIndex];
    RenderFramebufferCache::Entry& entry = *pass.framebufferEntry;
    RenderCommandList* list = worker->commandList.get();
    RenderTexture* depthTexture = entry.depthTarget->texture.get();

    passBarriers.clear();
    for (RenderTexture* texture : pass.sampledTextures) {
        passBarriers.emplace_back(texture, RenderTextureLayout::SHADER_READ);
    }
    // Colour is optional, depth is not: the depth target was already dereferenced above without a
    // test.
    if (entry.colorTarget != nullptr) {
        passBarriers.emplace_back(entry.colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE);
    }
    passBarriers.emplace_back(depthTexture, RenderTextureLayout::DEPTH_WRITE);
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, passBarriers.data(), uint32_t(passBarriers.size()));

    bool readOnlyDepth = false;
    list->setFramebuffer(entry.framebuffer.get());
    for (const FramebufferPass::ListOrder& order : pass.listOrder) {
        // Each list starts with writable depth. The flag outlives a list, so if list 0 ended on a
        // decal draw, the image and framebuffer are switched back before list 1. Nothing is
        // restored after the last list; the next pass that uses this depth image moves it to
        // DEPTH_WRITE by its own barriers.
        if (readOnlyDepth) {
            textureBarrier(list, RenderBarrierStage::GRAPHICS, depthTexture, RenderTextureLayout::DEPTH_WRITE);
            list->setFramebuffer(entry.framebuffer.get());
            readOnlyDepth = false;
        }
        if (order.listIndex < pass.drawLists.size()) {
            recordDrawList(worker, pass, entry, pass.drawLists[order.listIndex], readOnlyDepth);
        }
    }
}

// Records one list while remembering what is bound, so that unchanged state is not set again.
// readOnlyDepth goes in and out: it must match the depth image's real layout at every step,
// because the caller relies on it for the next list.
void FramebufferRenderer::recordDrawList(RenderWorker* worker, FramebufferPass& pass,
                                         RenderFramebufferCache::Entry& entry, const std::vector<uint32_t>& drawList,
                                         bool& readOnlyDepth) {
    RenderCommandList* list = worker->commandList.get();
    RenderDescriptorSet* readSet = setOf(pass.depthReadSet.get());
    RenderDescriptorSet* writeSet = setOf(pass.depthWriteSet.get());
    RenderTexture* depthTexture = entry.depthTarget->texture.get();

    // Mend: a depth-only pass draws too (into the depth image alone), so its
    // draws need the layout and the sets as much as a pass with colour does.
    // The texture page bound: a fixed texture array's workload may need
    // several, each draw its own.
    uint32_t boundPage = 0;
    // Captures by reference, so a call after a dispatch binds the page and the depth set that are
    // current then, not those from the start of the list.
    auto bindGraphicsState = [&]() {
        list->setGraphicsPipelineLayout(rasterLayout);
        list->setGraphicsDescriptorSet(setOf(commonSet.get()), 0);
        list->setGraphicsDescriptorSet(setOf(pageTextureSet(boundPage)), 1);
        list->setGraphicsDescriptorSet(setOf(pageTMEMSet(boundPage)), 2);
        list->setGraphicsDescriptorSet(readOnlyDepth ? readSet : writeSet, 3);
    };
    // Layout, framebuffer and set 3 have to change together: a draw may sample the depth image
    // only while that image is not attached for writing.
    auto toReadOnlyDepth = [&]() {
        textureBarrier(list, RenderBarrierStage::GRAPHICS, depthTexture, RenderTextureLayout::DEPTH_READ);
        list->setFramebuffer(entry.readOnlyDepthFramebuffer.get());
        readOnlyDepth = true;
        list->setGraphicsDescriptorSet(readSet, 3);
    };

    DrawRecordType lastType = DrawRecordType::None;
    uint8_t lastIndexSource = 0;
    RenderViewport viewport;
    RenderRect scissor;
    const RenderPipeline* pipeline = nullptr;
    RasterParams rasterParams;
    // These values match no draw that gets through: empty viewports, empty scissors and null
    // pipelines are skipped before the comparisons. The next real draw therefore sets all of its
    // state.
    auto resetCaches = [&]() {
        lastType = DrawRecordType::None;
        lastIndexSource = 0;
        viewport = RenderViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        scissor = RenderRect{0, 0, 0, 0};
        pipeline = nullptr;
    };

    bool hasDraws = false;
    for (uint32_t index : drawList) {
        const DrawRecordType type = drawRecords[index].type;
        hasDraws = hasDraws || (type != DrawRecordType::None && type != DrawRecordType::Clear);
    }
    // A depth-only list made up of clears needs no graphics state. Vertex tests count as draws,
    // because toReadOnlyDepth sets descriptor set 3 and expects the layout to be bound.
    if (entry.colorTarget != nullptr || hasDraws) {
        bindGraphicsState();
    }
    resetCaches();

    for (uint32_t index : drawList) {
        const DrawRecord& d = drawRecords[index];
        switch (d.type) {
        case DrawRecordType::RSPTriangles:
        case DrawRecordType::RawTriangles:
        case DrawRecordType::Rectangles: {
            const uint8_t indexSource = d.flags & DrawRecord::FlagTestZIndices;
            // The index source matters to RSP triangles alone. Two of them in a row, the first
            // without FlagTestZIndices and the second with it, bind the buffers again although the
            // type is the same.
            if (d.type != lastType || (d.type == DrawRecordType::RSPTriangles && indexSource != lastIndexSource)) {
                if (d.type == DrawRecordType::RSPTriangles) {
                    list->setVertexBuffers(0, rspVertexViews, 3, rspInputSlots);
                    list->setIndexBuffer(indexSource != 0 ? &testZIndexView : &faceIndexView);
                    lastIndexSource = indexSource;
                } else {
                    list->setVertexBuffers(0, rdpVertexViews, 3, rspInputSlots);
                    list->setIndexBuffer(nullptr);
                }
                lastType = d.type;
            }
            // Written as negated comparisons so that a NaN size is skipped too. This also keeps
            // the divisions for halfPixelOffset away from zero.
            if (!(d.viewport.width > 0.0f) || !(d.viewport.height > 0.0f) || d.scissor.left >= d.scissor.right ||
                d.scissor.top >= d.scissor.bottom) {
                break;
            }
            // No pipeline: the driver refused every one this draw could use
            // (the uber shader has said so once).
            if (d.pipeline == nullptr) {
                break;
            }
            // A record without an entry in recordTexturePage is treated as reading no texture and
            // keeps whichever page is bound.
            const uint32_t page = index < recordTexturePage.size() ? recordTexturePage[index] : AnyTexturePage;
            if (page != AnyTexturePage && page != boundPage) {
                list->setGraphicsDescriptorSet(setOf(pageTextureSet(page)), 1);
                list->setGraphicsDescriptorSet(setOf(pageTMEMSet(page)), 2);
                boundPage = page;
            }
            const uint32_t omL = d.shaderDescription.omL;
            // Decal is tested first and wins over ZUpdate, as in 0xC20. A draw with neither leaves
            // depth as it is, so the sequence 0xC00, 0x0, 0x20 switches to read-only once and back
            // once, at the third draw.
            if ((omL & ZModeDecal) == ZModeDecal) {
                if (!readOnlyDepth) {
                    toReadOnlyDepth();
                }
            } else if ((omL & ZUpdate) != 0 && readOnlyDepth) {
                textureBarrier(list, RenderBarrierStage::GRAPHICS, depthTexture, RenderTextureLayout::DEPTH_WRITE);
                list->setFramebuffer(entry.framebuffer.get());
                readOnlyDepth = false;
                list->setGraphicsDescriptorSet(writeSet, 3);
            }
            if (!sameViewport(d.viewport, viewport)) {
                list->setViewports(&d.viewport, 1);
                viewport = d.viewport;
                // Clip space is two units wide, so half a pixel is 1 / width: a 320 by 240
                // viewport gives 0.003125 and about -0.00417. The value depends on the viewport
                // alone and stays valid until that changes.
                rasterParams.halfPixelOffset = {1.0f / viewport.width, -1.0f / viewport.height};
            }
            if (!sameRect(d.scissor, scissor)) {
                list->setScissors(&d.scissor, 1);
                scissor = d.scissor;
            }
            if (d.pipeline != pipeline) {
                list->setPipeline(d.pipeline);
                pipeline = d.pipeline;
            }
            // The index into drawRecords, not the position in this list, because renderIndices
            // runs parallel to drawRecords.
            rasterParams.renderIndex = index;
            list->setGraphicsPushConstants(0, &rasterParams);
            // Ten triangles with start 30 draw 30 indices or vertices, 30 to 59.
            const uint32_t vertexCount = 3 * d.triangleCount;
            auto draw = [&]() {
                if (d.type == DrawRecordType::RSPTriangles) {
                    list->drawIndexedInstanced(vertexCount, 1, d.start, 0, 0);
                } else {
                    list->drawInstanced(vertexCount, 1, d.start, 0);
                }
            };
            draw();
            if ((d.flags & DrawRecord::FlagPostBlendNoise) != 0) {
                auto drawWith = [&](const RenderPipeline* postBlend) {
                    if (postBlend != nullptr) {
                        list->setPipeline(postBlend);
                        draw();
                    }
                };
                // The noise passes repeat the same geometry with the same push constants, changing
                // only the pipeline. The negative variant takes one pass, the other takes two, and
                // a null pipeline drops its pass.
                if ((d.flags & DrawRecord::FlagPostBlendNegative) != 0) {
                    drawWith(postBlendPipelines[2]);
                } else {
                    drawWith(postBlendPipelines[0]);
                    drawWith(postBlendPipelines[1]);
                }
                // drawWith sets pipelines behind the cache's back. Without this, a following draw
                // with the same d.pipeline would skip setPipeline and run with the noise pipeline.
                pipeline = nullptr;
            }
            break;
        }
        case DrawRecordType::Clear: {
            const RenderTarget* target = entry.colorTarget != nullptr ? entry.colorTarget : entry.depthTarget;
            // A fill can reach past the target (a rectangle beyond the rows the
            // target was sized for); only its part inside the render area is cleared.
            RenderRect rect = d.clearRect;
            // For a 640 by 480 target, a clear from 0, 0 to 640, 500 has its bottom cut to 480 and
            // then counts as whole, which is passed as no rectangles. One lying fully outside
            // collapses to an empty rectangle and is dropped.
            rect.left = std::clamp(rect.left, 0, int32_t(target->width));
            rect.right = std::clamp(rect.right, 0, int32_t(target->width));
            rect.top = std::clamp(rect.top, 0, int32_t(target->height));
            rect.bottom = std::clamp(rect.bottom, 0, int32_t(target->height));
            if (rect.left >= rect.right || rect.top >= rect.bottom) {
                break;
            }
            const bool whole = rect.left == 0 && rect.top == 0 && rect.right == int32_t(target->width) &&
                               rect.bottom == int32_t(target->height);
            const RenderRect* rects = whole ? nullptr : &rect;
            const uint32_t rectCount = whole ? 0 : 1;
            if (entry.colorTarget != nullptr) {
                list->clearColor(0, d.clearColor, rects, rectCount);
            } else {
                list->clearDepth(true, d.clearDepth, rects, rectCount);
            }
            break;
        }
        case DrawRecordType::VertexTestZ: {
            // The test samples the depth image through readSet, so the image has to be readable
            // before the dispatch.
            if (!readOnlyDepth) {
                toReadOnlyDepth();
            }
            // This barrier and the one after the dispatch enclose the write, so the draws that
            // follow fetch their indices only once the compute shader has finished them.
            bufferBarrier(list, RenderBarrierStage::COMPUTE, testZIndexBuffer, RenderBufferAccess::WRITE);
            // The test reads the depth image: its sample count picks the
            // pipeline, which for a pass with colour is the colour target's.
            const RenderTarget* sampled = entry.colorTarget != nullptr ? entry.colorTarget : entry.depthTarget;
            const LibraryPipeline& test = sampled->multisampling.sampleCount > 1 ? shaderLibrary->rspVertexTestZMS
                                                                                  : shaderLibrary->rspVertexTestZ;
            list->setPipeline(test.pipeline.get());
            list->setComputePipelineLayout(test.pipelineLayout.get());
            list->setComputePushConstants(0, &d.testZ);
            list->setComputeDescriptorSet(setOf(indexSet.get()), 0);
            list->setComputeDescriptorSet(readSet, 1);
            list->dispatch(1, 1, 1);
            bufferBarrier(list, RenderBarrierStage::GRAPHICS, testZIndexBuffer, RenderBufferAccess::READ);
            // The dispatch replaced the pipeline, so the graphics layout and sets are bound again,
            // with the read-only depth set since depth is still readable, and the caches are
            // emptied so that the next draw sets the rest.
            bindGraphicsState();
            resetCaches();
            break;
        }
        case DrawRecordType::None:
        default:
            break;
        }
    }

    // Both targets are marked even if every record in the list was skipped.
    if (entry.colorTarget != nullptr) {
        entry.colorTarget->markResolvePending();
    }
    entry.depthTarget->markResolvePending();
}

// Blocks until the renderer's own uploader and those given to the latest recordSetup are idle.
// Before any recordSetup there is only its own to wait for.
void FramebufferRenderer::waitForUploads() {
    uploader->waitForIdle();
    for (BufferUploader* u : extraUploaders) {
        u->waitForIdle();
    }
}

}  // namespace Vidra
