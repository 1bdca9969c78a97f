// The buffer uploader and its "Vidra Buffer" copy thread.

#include <cstring>

#include "app/core/render_worker.hpp"
#include "app/core/timing.hpp"

namespace Vidra {

namespace {

// Half again over the need, at least 256 bytes, rounded up to 256, so that a
// growing array does not recreate its buffers every frame.
uint64_t uploadCapacity(uint64_t bytes) {
    // For 1000 bytes this is 1500, and the rounding below makes it 1536.
    uint64_t capacity = (3 * bytes) / 2;
    // Zero bytes also end up as 256, so a buffer can be created for an empty array.
    if (capacity < 257) {
        capacity = 256;
    }
    return (capacity + 255) & ~uint64_t(255);
}

// Emptied, never freed, so recording allocates nothing in steady state.
thread_local std::vector<RenderBufferBarrier> preCopyBarriers;
thread_local std::vector<RenderBufferBarrier> postCopyBarriers;

}  // namespace

// Starts the copy thread. A batch goes through submit, which sizes the buffers and wakes the
// thread to fill the upload buffers, while the record methods put the matching GPU copies into a
// command list. waitForIdle has to return before that list is executed, because the copies read
// what the thread writes.
BufferUploader::BufferUploader(RenderDevice* device) : device(device) {
    running = true;
    thread = std::thread(&BufferUploader::threadLoop, this);
}

// The flag changes under uploadMutex so that the thread cannot test it, miss the notification and
// sleep forever. The list is cleared only after the join, since the thread reads it.
BufferUploader::~BufferUploader() {
    {
        std::lock_guard lock(uploadMutex);
        running = false;
    }
    uploadRequested.notify_all();
    thread.join();
    uploads.clear();
}

// Copies the requests but not the arrays they point to, which must stay alive and unchanged until
// the thread is done. A batch the thread has not picked up yet is replaced by the next one, so
// wait between submits.
void BufferUploader::submit(RenderWorker* worker, const std::vector<BufferUpload>& requests) {
    {
        std::lock_guard lock(uploadMutex);
        if (&requests != &uploads) {
            uploads = requests;
        }
        // Done before the batch is marked pending, so the thread finds the final buffers and the
        // final begin of each upload.
        resizeBuffers(worker, uploads);
        uploadPending = true;
    }
    uploadRequested.notify_all();
}

void BufferUploader::resizeBuffers(RenderWorker* worker, std::vector<BufferUpload>& requests) {
    for (BufferUpload& upload : requests) {
        BufferPair& pair = *upload.target;
        // Measured from element 0, not from begin, because the buffer holds the whole array.
        // Elements 100 to 150 with a stride of 16 need 2400 bytes, though only 800 are copied, at
        // offset 1600.
        const uint64_t bytes = upload.end * upload.stride;
        // An inactive upload keeps the buffer it has, but a missing one is created even then, so
        // the target is not left null.
        if (pair.gpuBuffer != nullptr && (!upload.isActive() || pair.allocatedSize >= bytes)) {
            continue;
        }
        // The views were made from the old GPU buffer, so they go before it is replaced.
        pair.formattedViews.clear();
        const uint64_t capacity = uploadCapacity(bytes);
        pair.allocatedSize = capacity;
        pair.uploadBuffer = worker->device->createBuffer({capacity, RenderHeapType::UPLOAD, RenderBufferFlag::NONE, false});
        pair.gpuBuffer = worker->device->createBuffer({capacity, RenderHeapType::DEFAULT, upload.bufferFlags, false});
        for (RenderFormat format : upload.formattedViewFormats) {
            pair.formattedViews.push_back(pair.gpuBuffer->createBufferFormattedView(format));
        }
        // New buffers hold nothing yet: the whole array is copied.
        upload.begin = 0;
    }
}

// Must follow submit, which may replace the buffers named here. The record methods read the list
// without uploadMutex, so no submit may run beside them.
void BufferUploader::recordPreCopyBarriers(RenderWorker* worker) {
    preCopyBarriers.clear();
    for (const BufferUpload& upload : uploads) {
        if (upload.isActive()) {
            preCopyBarriers.emplace_back(upload.target->gpuBuffer.get(), RenderBufferAccess::WRITE);
        }
    }
    if (!preCopyBarriers.empty()) {
        worker->commandList->barriers(RenderBarrierStage::COPY, preCopyBarriers.data(), uint32_t(preCopyBarriers.size()),
                                      nullptr, 0);
    }
}

void BufferUploader::recordCopies(RenderWorker* worker) {
    for (const BufferUpload& upload : uploads) {
        if (upload.isActive()) {
            // Both buffers have the same layout, so one offset serves source and destination.
            const uint64_t offset = upload.begin * upload.stride;
            worker->commandList->copyBufferRegion({upload.target->gpuBuffer.get(), offset},
                                                  {upload.target->uploadBuffer.get(), offset},
                                                  (upload.end - upload.begin) * upload.stride);
        }
    }
}

// Goes after the copies, so that later graphics, compute and copy work waits for the written data.
void BufferUploader::recordPostCopyBarriers(RenderWorker* worker) {
    postCopyBarriers.clear();
    for (const BufferUpload& upload : uploads) {
        if (upload.isActive()) {
            postCopyBarriers.emplace_back(upload.target->gpuBuffer.get(), RenderBufferAccess::READ);
        }
    }
    if (!postCopyBarriers.empty()) {
        worker->commandList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY,
                                      postCopyBarriers.data(), uint32_t(postCopyBarriers.size()), nullptr, 0);
    }
}

// Returns at once when nothing is pending.
void BufferUploader::waitForIdle() {
    std::unique_lock lock(doneMutex);
    uploadDone.wait(lock, [this] { return !uploadPending; });
}

void BufferUploader::threadLoop() {
    setCurrentThreadName("Vidra Buffer");
    while (running) {
        // Held during the whole copy, so a submit made meanwhile blocks until the current batch is
        // written.
        std::unique_lock lock(uploadMutex);
        uploadRequested.wait(lock, [this] { return !running || uploadPending; });
        // When stopping, a batch still pending is dropped without being copied.
        if (running) {
            for (const BufferUpload& upload : uploads) {
                if (!upload.isActive()) {
                    continue;
                }
                RenderBuffer* buffer = upload.target->uploadBuffer.get();
                const uint64_t begin = upload.begin * upload.stride;
                const uint64_t end = upload.end * upload.stride;
                const RenderRange nothingRead{0, 0};
                auto* mapped = static_cast<uint8_t*>(buffer->map(0, &nothingRead));
                if (mapped == nullptr) {
                    continue;  // the render interface has reported the failed map
                }
                // The data pointer stands for element 0 of the array, so source and destination
                // take the same byte offset.
                std::memcpy(mapped + begin, static_cast<const uint8_t*>(upload.data) + begin, end - begin);
                const RenderRange written{begin, end};
                buffer->unmap(0, &written);
            }
        }
        // Also when woken for stopping, so a waiter in waitForIdle is released.
        {
            std::lock_guard done(doneMutex);
            uploadPending = false;
        }
        uploadDone.notify_all();
    }
}

}  // namespace Vidra
