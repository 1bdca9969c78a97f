// Uploads of RDRAM pixels into framebuffer changes, with the changed-pixel
// count, and readbacks of render targets into RDRAM words.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>
#include <cstring>

#include "app/core/render_worker.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

using Layout = RenderTextureLayout;

// The same buffer is the input of an upload, the older side of a later comparison and the output
// of a readback, so it needs both read and write use.
constexpr RenderBufferFlags GpuBufferFlags =
    RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS;
constexpr RenderBufferStructuredView CounterView{4, 0};

std::unique_ptr<RenderBuffer> makeBuffer(RenderWorker* worker, uint64_t size, RenderHeapType heap,
                                         RenderBufferFlags flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    return worker->device->createBuffer(desc);
}

// The braced lists live until the end of the calling expression, so passing their raw pointers on
// is valid for the length of the call.
void bufferBarrier(RenderCommandList* list, RenderBarrierStages stages,
                   std::initializer_list<RenderBufferBarrier> buffers,
                   std::initializer_list<RenderTextureBarrier> textures = {}) {
    list->barriers(stages, buffers.begin(), uint32_t(buffers.size()), textures.begin(), uint32_t(textures.size()));
}

// A view made for siz, re-made when it was made for another one.
RenderBufferFormattedView* viewFor(RenderBuffer* buffer, std::unique_ptr<RenderBufferFormattedView>& view,
                                   uint8_t& viewSiz, uint8_t siz) {
    // The null check cannot be left to the size comparison: viewSiz starts at 0, which is also a
    // valid siz. Re-making the view destroys the old one, so a descriptor set that held it must be
    // set again before use.
    if (view == nullptr || viewSiz != siz) {
        view = buffer->createBufferFormattedView(FramebufferTransfer::viewFormat(siz));
        viewSiz = siz;
    }
    return view.get();
}

}  // namespace

// Users go before what they use: the readback sets refer to the upload slots' buffers, and the
// upload sets refer to counterBuffer.
FramebufferTransfer::~FramebufferTransfer() {
    readbackSlots.clear();
    uploadSlots.clear();
    counterDescriptorSet.reset();
    counterReadbackBuffer.reset();
    counterBuffer.reset();
}

// Two 4-bit pixels share a byte, so siz 0 is viewed as bytes like siz 1.
RenderFormat FramebufferTransfer::viewFormat(uint8_t siz) {
    switch (siz) {
    case 0:
    case 1: return RenderFormat::R8_UINT;
    case 2: return RenderFormat::R16_UINT;
    case 3: return RenderFormat::R32_UINT;
    default: return RenderFormat::UNKNOWN;
    }
}

// Starts a new round of transfers while keeping the slots and their buffers. After two or more
// uses the last slot of the vector moves to the front and counts as used, so that the next upload
// has pixels to be compared with; with one slot used or none, the upload side stays as it is.
void FramebufferTransfer::resetTransfers() {
    if (uploadSlotsUsed >= 2) {
        std::swap(uploadSlots.front(), uploadSlots.back());
        uploadSlotsUsed = 1;
    }
    readbackSlotsUsed = 0;
    readbackCursor = 0;
}

// Gives the slot a new GPU buffer, losing its contents. Descriptor set and views are dropped first
// because they refer to the old buffer. The upload buffer is left null for uploadRDRAM to make
// when needed, since a readback has no use for one.
void FramebufferTransfer::resizeUploadSlot(RenderWorker* worker, UploadSlot& slot, uint32_t size) {
    slot.uploadDescriptorSet.reset();
    slot.newInputView.reset();
    slot.curInputView.reset();
    slot.outputView.reset();
    slot.uploadBuffer.reset();
    slot.gpuBuffer = makeBuffer(worker, size, RenderHeapType::DEFAULT, GpuBufferFlags);
    slot.size = size;
}

// Copies the words into the next upload slot, then runs a compute pass that writes the change's
// value and mask textures. A compared upload reads the slot before it as the older pixels and
// counts the differences. Missing inputs or an empty size return 0 before a slot is taken.
uint32_t FramebufferTransfer::uploadRDRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width,
                                          uint32_t rowCount, uint8_t siz, uint8_t fmt, const uint32_t* swappedWords,
                                          bool noCompare, ShaderLibrary* shaderLibrary) {
    // Worked out in 64 bits so that an oversized image is rejected instead of wrapping. 320 x 240
    // at siz 2 gives 240 * 640 = 153600 bytes.
    const uint64_t wideBytes = uint64_t(rowCount) * ((uint64_t(width) << siz) / 2);
    if (change == nullptr || change->valueTexture == nullptr || swappedWords == nullptr || shaderLibrary == nullptr ||
        wideBytes == 0 || wideBytes > UINT32_MAX) {
        return 0;
    }
    const uint32_t bytes = uint32_t(wideBytes);
    if (counterBuffer == nullptr || counterReadbackBuffer == nullptr) {
        counterBuffer = makeBuffer(worker, 4, RenderHeapType::DEFAULT,
                                   RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        counterReadbackBuffer = makeBuffer(worker, 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);
        counterDescriptorSet = std::make_unique<FramebufferUploadCountDescriptorSet>(worker->device);
        counterDescriptorSet->get()->setBuffer(counterDescriptorSet->gOutputCount, counterBuffer.get(), 4,
                                               &CounterView, nullptr);
    }
    // The first slot has no predecessor to compare with, so it is handled as if noCompare were
    // set.
    const bool compareSkipped = noCompare || uploadSlotsUsed == 0;
    const uint32_t index = uploadSlotsUsed;
    if (uploadSlots.size() <= index) {
        // Growing the vector moves the slots, so references to them are taken after this point.
        uploadSlots.resize(index + 1);
    }
    uploadSlotsUsed++;
    UploadSlot& slot = uploadSlots[index];
    if (slot.size < bytes) {
        resizeUploadSlot(worker, slot, bytes);
    }
    if (slot.uploadBuffer == nullptr) {
        // Sized like the whole slot, not like this upload, so that a later larger upload still
        // fits as long as the slot is not resized. This also covers a slot that a readback
        // created.
        slot.uploadBuffer = makeBuffer(worker, slot.size, RenderHeapType::UPLOAD, RenderBufferFlag::NONE);
    }
    RenderBufferFormattedView* newView = viewFor(slot.gpuBuffer.get(), slot.newInputView, slot.newInputViewSiz, siz);
    if (slot.uploadDescriptorSet == nullptr) {
        slot.uploadDescriptorSet = std::make_unique<FramebufferUploadDescriptorSet>(worker->device);
    }
    RenderDescriptorSet* uploadSet = slot.uploadDescriptorSet->get();
    uploadSet->setBuffer(slot.uploadDescriptorSet->gNewInput, slot.gpuBuffer.get(), 0, nullptr, newView);
    uploadSet->setBuffer(slot.uploadDescriptorSet->gOutputCount, counterBuffer.get(), 4, &CounterView, nullptr);
    if (!compareSkipped) {
        // The older pixels may come from an upload or from recordReadback, which writes into the
        // newest used slot. Comparing with them leaves out pixels RDRAM already shares with the
        // GPU.
        UploadSlot& previous = uploadSlots[index - 1];
        RenderBufferFormattedView* curView;
        if (previous.newInputView != nullptr && previous.newInputViewSiz == siz) {
            curView = previous.newInputView.get();
        } else {
            // A different pixel size gets a view of its own in curInputView, because the previous
            // slot's descriptor set still refers to its newInputView.
            curView = viewFor(previous.gpuBuffer.get(), previous.curInputView, previous.curInputViewSiz, siz);
        }
        uploadSet->setBuffer(slot.uploadDescriptorSet->gCurInput, previous.gpuBuffer.get(), 0, nullptr, curView);
    }

    void* mapped = slot.uploadBuffer->map(0, nullptr);
    if (mapped != nullptr) {
        std::memcpy(mapped, swappedWords, bytes);
    }
    slot.uploadBuffer->unmap(0, nullptr);

    RenderCommandList* list = worker->commandList.get();
    if (!compareSkipped) {
        // The counter is cleared on the GPU. The second barrier makes the counting pass wait for
        // that write; without it the count could include what an earlier upload left.
        bufferBarrier(list, RenderBarrierStage::COMPUTE, {{counterBuffer.get(), RenderBufferAccess::WRITE}});
        list->setPipeline(shaderLibrary->uploadCountReset.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->uploadCountReset.pipelineLayout.get());
        list->setComputeDescriptorSet(counterDescriptorSet->get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(list, RenderBarrierStage::COMPUTE, {{counterBuffer.get(), RenderBufferAccess::WRITE}});
    }
    // The buffer is first a copy destination and then a shader input; the second barrier makes the
    // pass see the copied pixels.
    bufferBarrier(list, RenderBarrierStage::COPY, {{slot.gpuBuffer.get(), RenderBufferAccess::WRITE}});
    list->copyBufferRegion(RenderBufferReference(slot.gpuBuffer.get(), 0),
                           RenderBufferReference(slot.uploadBuffer.get(), 0), bytes);
    bufferBarrier(list, RenderBarrierStage::COMPUTE, {{slot.gpuBuffer.get(), RenderBufferAccess::READ}});
    bufferBarrier(list, RenderBarrierStage::COMPUTE, {{counterBuffer.get(), RenderBufferAccess::WRITE}},
                  {{change->valueTexture.get(), Layout::GENERAL}, {change->maskTexture.get(), Layout::GENERAL}});

    const LibraryPipeline& pipeline = compareSkipped ? shaderLibrary->rdramChange : shaderLibrary->rdramChangeCompare;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.pipelineLayout.get());
    list->setComputeDescriptorSet(uploadSet, 0);
    list->setComputeDescriptorSet(change->writeDescriptorSet->get(), 1);
    FbCommonCB constants;
    constants.resolutionX = width;
    constants.resolutionY = rowCount;
    constants.fmt = fmt;
    constants.siz = siz;
    constants.usesHDR = shaderLibrary->highPrecisionColor ? 1 : 0;
    list->setComputePushConstants(0, &constants);
    // One group per 8 x 8 pixels, rounded up so that edge pixels are covered: 320 x 240 takes 40 x
    // 30 groups and a width of 321 takes 41.
    list->dispatch((width + 7) / 8, (rowCount + 7) / 8, 1);
    // Leaves both textures readable for whichever draw, compute or copy stage uses the change
    // next.
    const RenderTextureBarrier toRead[] = {{change->valueTexture.get(), Layout::SHADER_READ},
                                           {change->maskTexture.get(), Layout::SHADER_READ}};
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, nullptr, 0,
                   toRead, 2);
    // Without a comparison the result is known on the CPU, so the list stays open and nothing
    // waits for the GPU.
    if (compareSkipped) {
        return width * rowCount;
    }

    bufferBarrier(list, RenderBarrierStage::COPY,
                  {{counterBuffer.get(), RenderBufferAccess::READ},
                   {counterReadbackBuffer.get(), RenderBufferAccess::WRITE}});
    list->copyBuffer(counterReadbackBuffer.get(), counterBuffer.get());
    // The count is needed now: everything recorded so far runs here too.
    list->end();
    worker->execute();
    worker->wait();
    // Pipeline and descriptor bindings do not carry over into the reopened list, so a caller must
    // set its own again after a compared upload.
    list->begin();
    const RenderRange readRange{0, 4};
    uint32_t count = 0;
    if (const void* counted = counterReadbackBuffer->map(0, &readRange)) {
        std::memcpy(&count, counted, sizeof(count));
    }
    counterReadbackBuffer->unmap(0, nullptr);
    return count;
}

// Resolves the target, converts rows [rowStart, rowEnd) into the newest upload slot with a compute
// pass, then copies those rows to a readback buffer. Using the upload slot lets the next compared
// upload tell what the CPU changed since. The data is there for copyReadback once the list has
// run.
void FramebufferTransfer::recordReadback(RenderWorker* worker, RenderTarget* target, uint32_t width,
                                         uint32_t rowStart, uint32_t rowEnd, uint8_t siz, uint8_t fmt,
                                         uint32_t ditherPattern, uint32_t ditherRandomSeed,
                                         ShaderLibrary* shaderLibrary) {
    const uint64_t rowBytes = (uint64_t(width) << siz) / 2;
    if (readbackSlots.size() <= readbackSlotsUsed) {
        readbackSlots.resize(readbackSlotsUsed + 1);
    }
    ReadbackSlot& readback = readbackSlots[readbackSlotsUsed++];
    // A reused slot may still be marked from an earlier frame, so the mark is cleared before the
    // checks that can return early.
    readback.filled = false;
    if (target == nullptr || target->isEmpty() || shaderLibrary == nullptr || rowEnd <= rowStart || rowBytes == 0 ||
        uint64_t(rowEnd) * rowBytes > UINT32_MAX) {
        return;
    }
    readback.filled = true;
    target->resolveTarget(worker, shaderLibrary);
    RenderTexture* resolved = target->getResolvedTexture();
    // The set is made once and kept on the target, so it must be dropped whenever the resolved
    // texture or its view is re-created.
    if (target->readbackDescriptorSet == nullptr) {
        target->readbackDescriptorSet = std::make_unique<FramebufferReadbackInputDescriptorSet>(worker->device);
        target->readbackDescriptorSet->get()->setTexture(target->readbackDescriptorSet->gInput, resolved,
                                                         Layout::SHADER_READ, target->getResolvedTextureView());
    }
    const LibraryPipeline* pipeline = &shaderLibrary->readbackColor;
    if (fmt == Framebuffer::DepthFormat) {
        pipeline = target->multisampling.sampleCount >= 2 ? &shaderLibrary->readbackDepthMS
                                                          : &shaderLibrary->readbackDepth;
    }
    // The output needs a slot even when nothing was uploaded before. Counting it as used makes it
    // the older side of the next comparison.
    if (uploadSlots.empty()) {
        uploadSlots.resize(1);
        uploadSlotsUsed = 1;
    }
    uploadSlotsUsed = std::max(uploadSlotsUsed, 1u);
    // Rows 100 to 120 of 640 bytes need 76800 bytes, of which the last 12800 are read back from
    // offset 64000.
    const uint32_t needed = uint32_t(uint64_t(rowEnd) * rowBytes);
    uint32_t outputIndex = uploadSlotsUsed - 1;
    int64_t previousIndex = -1;
    // A slot without a buffer is sized in place. One that is too small but holds pixels is kept,
    // and the output goes to the slot after it so that the old pixels can be copied over.
    if (uploadSlots[outputIndex].size < needed) {
        if (uploadSlots[outputIndex].gpuBuffer != nullptr) {
            previousIndex = outputIndex;
            outputIndex++;
            if (uploadSlots.size() <= outputIndex) {
                uploadSlots.resize(outputIndex + 1);
            }
            uploadSlotsUsed++;
        }
        resizeUploadSlot(worker, uploadSlots[outputIndex], needed);
    }
    UploadSlot& output = uploadSlots[outputIndex];
    RenderBufferFormattedView* outputView = viewFor(output.gpuBuffer.get(), output.outputView, output.outputViewSiz, siz);
    if (readback.size < needed) {
        readback.readbackBuffer = makeBuffer(worker, needed, RenderHeapType::READBACK, RenderBufferFlag::NONE);
        readback.size = needed;
    }
    if (readback.outputDescriptorSet == nullptr) {
        readback.outputDescriptorSet = std::make_unique<FramebufferReadbackOutputDescriptorSet>(worker->device);
    }
    readback.outputDescriptorSet->get()->setBuffer(readback.outputDescriptorSet->gOutput, output.gpuBuffer.get(),
                                                   needed, nullptr, outputView);
    RenderCommandList* list = worker->commandList.get();
    if (previousIndex >= 0) {
        // Keeps the image rows the readback does not cover.
        UploadSlot& previous = uploadSlots[size_t(previousIndex)];
        bufferBarrier(list, RenderBarrierStage::COPY,
                      {{previous.gpuBuffer.get(), RenderBufferAccess::READ},
                       {output.gpuBuffer.get(), RenderBufferAccess::WRITE}});
        // The old buffer fits in the new one, because this path is taken only when its size was
        // below needed.
        list->copyBufferRegion(RenderBufferReference(output.gpuBuffer.get(), 0),
                               RenderBufferReference(previous.gpuBuffer.get(), 0), previous.size);
    }
    bufferBarrier(list, RenderBarrierStage::COMPUTE, {{output.gpuBuffer.get(), RenderBufferAccess::WRITE}},
                  {{resolved, Layout::SHADER_READ}});
    list->setPipeline(pipeline->pipeline.get());
    list->setComputePipelineLayout(pipeline->pipelineLayout.get());
    FbCommonCB constants;
    // The pass covers rowEnd - rowStart rows, and offsetY tells it where they begin in the image.
    constants.offsetY = rowStart;
    constants.resolutionX = width;
    constants.resolutionY = rowEnd - rowStart;
    constants.fmt = fmt;
    constants.siz = siz;
    constants.ditherPattern = ditherPattern;
    constants.ditherRandomSeed = ditherRandomSeed;
    constants.usesHDR = shaderLibrary->highPrecisionColor ? 1 : 0;
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(readback.outputDescriptorSet->get(), 0);
    list->setComputeDescriptorSet(target->readbackDescriptorSet->get(), 1);
    list->dispatch((width + 7) / 8, (rowEnd - rowStart + 7) / 8, 1);
    bufferBarrier(list, RenderBarrierStage::COPY,
                  {{output.gpuBuffer.get(), RenderBufferAccess::READ},
                   {readback.readbackBuffer.get(), RenderBufferAccess::WRITE}});
    // The rows keep their image offset in both buffers, which is where copyReadback looks for
    // them.
    const uint64_t offset = uint64_t(rowStart) * rowBytes;
    list->copyBufferRegion(RenderBufferReference(readback.readbackBuffer.get(), offset),
                           RenderBufferReference(output.gpuBuffer.get(), offset), (rowEnd - rowStart) * rowBytes);
}

// Hands the rows of the next readback in recording order to destination, which must hold (rowEnd -
// rowStart) * rowBytes bytes. Width, siz and rows must match those recorded, since the offsets are
// worked out from them again.
bool FramebufferTransfer::copyReadback(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz,
                                       uint8_t* destination) {
    if (readbackCursor >= readbackSlotsUsed || readbackCursor >= readbackSlots.size()) {
        return false;
    }
    // The cursor moves on even when the checks below fail, so one skipped readback does not shift
    // those after it.
    ReadbackSlot& slot = readbackSlots[readbackCursor++];
    const uint64_t rowBytes = (uint64_t(width) << siz) / 2;
    const uint64_t begin = uint64_t(rowStart) * rowBytes, end = uint64_t(rowEnd) * rowBytes;
    if (!slot.filled || rowEnd <= rowStart || slot.readbackBuffer == nullptr || end > slot.size) {
        return false;
    }
    const RenderRange readRange{begin, end};
    const uint8_t* mapped = static_cast<const uint8_t*>(slot.readbackBuffer->map(0, &readRange));
    if (mapped != nullptr) {
        // The mapped pointer stands for the start of the buffer even though a range was given, so
        // begin is added here, while destination receives rowStart at its first byte.
        std::memcpy(destination, mapped + begin, end - begin);
    }
    slot.readbackBuffer->unmap(0, nullptr);
    return mapped != nullptr;
}

}  // namespace Vidra
