#pragma once
// Minimal forms of the framebuffer, interpolation and inspector objects that
// the frame pipeline calls and that are not in the tree yet: game-frame
// matching, the interpolation batches, the framebuffer renderer's passes and
// the inspector. Each keeps the signature its callers use and does the least
// that keeps a frame flowing (no matching, no interpolated data, no passes, no
// GUI); the real objects replace this file when they land.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffers.hpp"
#include "presets/preset_base.hpp"

namespace Vidra {

class WorkloadQueue;
class ShaderCache;
class RSPProcessor;
class RSPWorldProcessor;

// One game frame's view of its workloads for interpolation.
struct GameFrame {
    PresetScene scene;
    std::vector<uint32_t> workloadIndices;
    bool matched = false;

    void set(WorkloadQueue& queue, const uint32_t* indices, uint32_t count);
    // Matches nothing: the frame stays unmatched and nothing is uploaded.
    void match(RenderWorker* worker, WorkloadQueue* queue, GameFrame& previous, BufferUploader* uploader,
               bool& velocitiesUploaded, bool& tilesScrolled);
    bool anyWorkloadFlagged(WorkloadQueue& queue) const;
};

struct InterpolationParams {
    RenderWorker* worker = nullptr;
    WorkloadQueue* queue = nullptr;
    GameFrame* current = nullptr;
    GameFrame* previous = nullptr;
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
    float aspectRatioScale = 1.0f;
};

void interpolateProjections(const InterpolationParams& params);
void interpolateTransforms(const InterpolationParams& params);
void interpolateTiles(const InterpolationParams& params);

// One uploader of interpolated data with its request list.
class BufferUploadBatch {
public:
    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUpload> uploads;

    BufferUploadBatch() = default;
    ~BufferUploadBatch();
    BufferUploadBatch(const BufferUploadBatch&) = delete;
    BufferUploadBatch& operator=(const BufferUploadBatch&) = delete;

    void setup(RenderDevice* device);
    void uploadProjections(const InterpolationParams& params);
    void uploadTransforms(const InterpolationParams& params);
    void uploadTiles(const InterpolationParams& params);
    void release();
};

// What the framebuffer renderer takes per drawn pair.
struct FramebufferPassParams {
    RenderWorker* worker = nullptr;
    RenderFramebufferCache::Entry* framebufferEntry = nullptr;
    const Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    ShaderCache* shaderCache = nullptr;
    float4 resolutionScale;
    float nativeAspect = 4.0f / 3.0f;
    float targetAspect = 4.0f / 3.0f;
    float extendedOriginRatio = 0.0f;
    float misalignment = 0.0f;
    PresetScene scene;
    uint8_t* rdram = nullptr;
    float frameDuration = 0.0f;
    bool ubershadersOnly = false;
    bool rectFixLRWithScissor = false;
    bool ditherNoise = false;
    bool ditherNoiseNegative = false;
    uint32_t drawBudget = 0;
};

// The framebuffer renderer's pass operations, called with the renderer they
// belong to. The uploads of the vertex passes are recorded; no pass is.
namespace FramebufferPassForms {
void resetFramebuffers(FramebufferRenderer& renderer, RenderWorker* worker, bool ubershadersVisible,
                       float ditherNoiseStrength, const RenderMultisampling& multisampling);
void updateTextureCache(FramebufferRenderer& renderer, TextureCache* textureCache);
void addFramebuffer(FramebufferRenderer& renderer, const FramebufferPassParams& params);
void resolveTextureReferences(FramebufferRenderer& renderer, const Workload& workload, FramebufferManager& manager,
                              TextureCache* textureCache);
void endFramebuffers(FramebufferRenderer& renderer, RenderWorker* worker, Workload& workload);
void recordSetup(FramebufferRenderer& renderer, RenderWorker* worker, std::vector<BufferUploader*> uploaders,
                 RSPProcessor* rspProcessor, RSPWorldProcessor* rspWorldProcessor, Workload& workload);
void recordFramebuffer(FramebufferRenderer& renderer, RenderWorker* worker, uint32_t passIndex);
void waitForUploads(FramebufferRenderer& renderer);
void advanceFrame(FramebufferRenderer& renderer);
void releaseDummyTargets(FramebufferRenderer& renderer);
}  // namespace FramebufferPassForms

// The developer inspector: nothing drawn, no event taken.
class Inspector {
public:
    Inspector(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    void setIniPath(const std::filesystem::path& path);
    bool handleSdlEvent(const SDL_Event* event);
    void draw(RenderCommandList* commandList);

    std::filesystem::path iniPath;
};

}  // namespace Vidra
