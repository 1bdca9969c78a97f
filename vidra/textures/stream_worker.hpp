#pragma once
// Vidra::StreamWorker: one "Vidra Stream" thread that reads and decodes
// replacement images in the background, newest request first, and uploads
// them on its own "Vidra Stream Worker" copy queue.

#include <atomic>
#include <memory>
#include <thread>

#include "app/core/render_worker.hpp"

namespace Vidra {

class TextureCache;

class StreamWorker {
public:
    std::unique_ptr<RenderWorker> worker;
    TextureCache* cache = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    std::unique_ptr<RenderBuffer> uploadBuffer;  // the last image's upload data

    explicit StreamWorker(TextureCache* cache);
    ~StreamWorker();
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

private:
    void threadLoop();
};

}  // namespace Vidra
