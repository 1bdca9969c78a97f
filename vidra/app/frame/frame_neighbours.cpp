// The least that the frame pipeline's neighbours must do for frames to flow:
// game frames keep their workload list, the batches own their uploaders, the
// framebuffer renderer's setup records the uploaders' copies, and the
// inspector takes nothing.

#include "app/frame/frame_neighbours.hpp"

#include "app/frame/frame_queues.hpp"

namespace Vidra {

// Lets frames pass through the pipeline while matching and interpolation report no result. A
// GameFrame holds indices into the queue's ring, not workloads, so a later query reads what the
// slots contain at that moment. The upload batches empty their request lists instead of filling
// them, and among the pass functions recordSetup is the one that acts on its arguments. set copies
// the index list, so the caller's array need not outlive the call.
void GameFrame::set(WorkloadQueue&, const uint32_t* indices, uint32_t count) {
    matched = false;
    workloadIndices.assign(indices, indices + count);
    scene = PresetScene();
}

void GameFrame::match(RenderWorker*, WorkloadQueue*, GameFrame&, BufferUploader*, bool& velocitiesUploaded,
                      bool& tilesScrolled) {
    // The outputs are cleared on every call, so a caller that reuses its flags does not see an old
    // true.
    matched = false;
    velocitiesUploaded = false;
    tilesScrolled = false;
}

bool GameFrame::anyWorkloadFlagged(WorkloadQueue& queue) const {
    for (uint32_t index : workloadIndices) {
        // An index outside the ring is skipped, not read.
        if (index < uint32_t(WorkloadQueue::SlotCount) && queue.workloads[index].freeCamera.enabled) {
            return true;
        }
    }
    return false;
}

void interpolateProjections(const InterpolationParams&) {}
void interpolateTransforms(const InterpolationParams&) {}
void interpolateTiles(const InterpolationParams&) {}

BufferUploadBatch::~BufferUploadBatch() {
    uploads.clear();
    uploader.reset();
}

void BufferUploadBatch::setup(RenderDevice* device) {
    // Calling setup again replaces the uploader. The old one lives until the new one is built; if
    // building throws, unwinding frees the old one and uploader stays null.
    std::unique_ptr<BufferUploader> previous = std::move(uploader);
    uploader = std::make_unique<BufferUploader>(device);
    previous.reset();
}

void BufferUploadBatch::uploadProjections(const InterpolationParams&) { uploads.clear(); }
void BufferUploadBatch::uploadTransforms(const InterpolationParams&) { uploads.clear(); }
void BufferUploadBatch::uploadTiles(const InterpolationParams&) { uploads.clear(); }

void BufferUploadBatch::release() {
    // Resetting a null pointer does nothing, so release may be called twice or before setup.
    uploader.reset();
    uploads.clear();
}

namespace FramebufferPassForms {

void resetFramebuffers(FramebufferRenderer&, RenderWorker*, bool, float, const RenderMultisampling&) {}
void updateTextureCache(FramebufferRenderer&, TextureCache*) {}
void addFramebuffer(FramebufferRenderer&, const FramebufferPassParams&) {}
void resolveTextureReferences(FramebufferRenderer&, const Workload&, FramebufferManager&, TextureCache*) {}
void endFramebuffers(FramebufferRenderer&, RenderWorker*, Workload&) {}

void recordSetup(FramebufferRenderer&, RenderWorker* worker, std::vector<BufferUploader*> uploaders, RSPProcessor*,
                 RSPWorldProcessor*, Workload&) {
    // Copies need their barriers around them, so the three calls keep this order. The waits follow
    // in a second loop, so every uploader has its copies recorded before the first wait.
    for (BufferUploader* uploader : uploaders) {
        uploader->recordPreCopyBarriers(worker);
        uploader->recordCopies(worker);
        uploader->recordPostCopyBarriers(worker);
    }
    for (BufferUploader* uploader : uploaders) {
        uploader->waitForIdle();
    }
}

void recordFramebuffer(FramebufferRenderer&, RenderWorker*, uint32_t) {}
void waitForUploads(FramebufferRenderer&) {}
void advanceFrame(FramebufferRenderer&) {}
void releaseDummyTargets(FramebufferRenderer&) {}

}  // namespace FramebufferPassForms

Inspector::Inspector(RenderDevice*, RenderSwapChain*, int32_t, SDL_Window*) {}
Inspector::~Inspector() = default;
void Inspector::setIniPath(const std::filesystem::path& path) { iniPath = path; }
bool Inspector::handleSdlEvent(const SDL_Event*) { return false; }
void Inspector::draw(RenderCommandList*) {}

}  // namespace Vidra
