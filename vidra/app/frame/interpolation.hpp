#pragma once
// Blending between game frames for presents that fall in between: tile
// coordinates, world transforms and projections of every workload of a game
// frame, and the upload batches that send the blended arrays to the GPU.

#include <memory>
#include <vector>

#include "app/core/render_worker.hpp"
#include "framebuffers/game_frame.hpp"

namespace Vidra {

class WorkloadQueue;

struct InterpolationParams {
    RenderWorker* worker = nullptr;
    WorkloadQueue* queue = nullptr;
    GameFrame* frame = nullptr;
    GameFrame* previousFrame = nullptr;  // null: nothing is blended
    float curWeight = 1.0f;
    float prevWeight = 1.0f;
    float aspectScale = 1.0f;  // target aspect ratio / (4 / 3)
};

void interpolateTiles(const InterpolationParams& p);
void interpolateTransforms(const InterpolationParams& p);
void interpolateProjections(const InterpolationParams& p);
void interpolateProjectionGroup(const InterpolationParams& p, const GameFrame::ProjectionGroup& group,
                                uint32_t groupIndex, bool perspective);

// An uploader of its own and the requests of its last submit. The arrays the
// requests point into must not change until the uploader's thread is done.
class BufferUploadBatch {
public:
    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUpload> uploads;

    BufferUploadBatch() = default;
    ~BufferUploadBatch();
    BufferUploadBatch(const BufferUploadBatch&) = delete;
    BufferUploadBatch& operator=(const BufferUploadBatch&) = delete;

    void setup(RenderDevice* device);
    void uploadTiles(const InterpolationParams& p);
    void uploadTransforms(const InterpolationParams& p);
    void uploadProjections(const InterpolationParams& p);
    void release();
};

}  // namespace Vidra
