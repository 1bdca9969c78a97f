#pragma once
// The two building blocks every renderer thread uses to get work onto the GPU:
// a render worker (one queue, one command list, one fence) and a buffer
// uploader, whose "Vidra Buffer" thread copies CPU arrays into upload buffers
// while the caller records the GPU copies out of them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/render_interface.hpp"

namespace Vidra {

class RenderWorker {
public:
    RenderDevice* device;
    std::string name;
    std::unique_ptr<RenderCommandQueue> commandQueue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> commandFence;

    RenderWorker(RenderDevice* device, const std::string& name, RenderCommandListType type);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits the command list, signalling the worker's fence.
    void execute();
    // Blocks until everything executed so far has finished.
    void wait();
};

// One begin-record-execute-wait cycle: begins on construction; ends, executes
// and waits on destruction.
class RenderWorkerScope {
public:
    explicit RenderWorkerScope(RenderWorker* worker);
    ~RenderWorkerScope();
    RenderWorkerScope(const RenderWorkerScope&) = delete;
    RenderWorkerScope& operator=(const RenderWorkerScope&) = delete;

private:
    RenderWorker* worker;
};

// The destination of an upload, kept by its owner between frames so that its
// buffers are reused.
struct BufferPair {
    std::unique_ptr<RenderBuffer> uploadBuffer;
    std::unique_ptr<RenderBuffer> gpuBuffer;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;
};

// One request: elements [begin, end) of data, stride bytes each, into target.
// end is also the number of elements the buffers must hold; a null data
// copies nothing.
struct BufferUpload {
    const void* data = nullptr;
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t stride = 0;
    RenderBufferFlags bufferFlags = RenderBufferFlag::NONE;
    std::vector<RenderFormat> formattedViewFormats;
    BufferPair* target = nullptr;

    bool isActive() const { return data != nullptr && begin < end; }
};

// Calling order: submit once per frame; on an open list record the pre-copy
// barriers, the copies and the post-copy barriers; waitForIdle; only then execute.
class BufferUploader {
public:
    explicit BufferUploader(RenderDevice* device);
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Waits for a copy pass in progress; grows the targets on worker's device.
    void submit(RenderWorker* worker, const std::vector<BufferUpload>& requests);
    void recordPreCopyBarriers(RenderWorker* worker);
    void recordCopies(RenderWorker* worker);
    void recordPostCopyBarriers(RenderWorker* worker);
    void waitForIdle();

    // The uploader's copy of the last submitted requests, begins adjusted.
    const std::vector<BufferUpload>& submitted() const { return uploads; }

private:
    static void resizeBuffers(RenderWorker* worker, std::vector<BufferUpload>& uploads);
    void threadLoop();

    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> uploadPending{false};
    std::mutex uploadMutex;
    std::mutex doneMutex;
    std::condition_variable uploadRequested;
    std::condition_variable uploadDone;
    // Buffers are made on the submitting worker's device, which is this one.
    [[maybe_unused]] RenderDevice* device;
    std::vector<BufferUpload> uploads;
};

}  // namespace Vidra
