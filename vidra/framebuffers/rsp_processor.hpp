#pragma once
// The compute passes that turn a workload's loaded vertices into screen-space
// positions, texture coordinates and colours (RSPProcess, then the display
// lists' vertex modifications), and into world-space positions, normals and
// velocities for frame interpolation (RSPWorld).
//
// Only the workload's data members are read here, never its code.

#include <cstdint>

#include "app/core/render_worker.hpp"
#include "app/frame/workload.hpp"
#include "shaders/descriptor_sets.hpp"

namespace Vidra {

struct ShaderLibrary;

// Push constants of RSPProcess and RSPWorld, as the shaders read them.
struct RSPProcessCB {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
};
static_assert(sizeof(RSPProcessCB) == 16);
using RSPWorldCB = RSPProcessCB;

struct VertexPassParams {
    const DrawData* drawData = nullptr;
    // Workload::DrawBufferCount GPU copies of the draw-data streams.
    const BufferPair* drawBuffers = nullptr;
    // Workload::OutputBufferCount outputs; update advances their fill offsets.
    Workload::OutputBuffer* outputs = nullptr;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
};

// Which workload output each pass writes.
enum VertexPassOutput : uint32_t {
    OutputScreenPositions = 0,
    OutputScreenTexcoords = 1,
    OutputScreenColors = 2,
    OutputWorldPositions = 3,
    OutputWorldNormals = 4,
    OutputWorldVelocities = 5,
};

class RSPProcessor {
public:
    static constexpr uint32_t GroupSize = 64;

    RSPProcessCB processConstants;
    uint32_t modifyCount = 0;
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;

    explicit RSPProcessor(RenderDevice* device);
    ~RSPProcessor();
    RSPProcessor(const RSPProcessor&) = delete;
    RSPProcessor& operator=(const RSPProcessor&) = delete;

    // Takes the vertices past the screen outputs' fill offsets and binds the
    // workload's buffers; records nothing.
    void update(const VertexPassParams& params);
    // A pass with nothing to do records nothing, not even its barriers.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* library,
                           const Workload::OutputBuffer* outputs) const;
};

class RSPWorldProcessor {
public:
    RSPWorldCB worldConstants;
    std::unique_ptr<RSPWorldDescriptorSet> worldSet;

    explicit RSPWorldProcessor(RenderDevice* device);
    ~RSPWorldProcessor();
    RSPWorldProcessor(const RSPWorldProcessor&) = delete;
    RSPWorldProcessor& operator=(const RSPWorldProcessor&) = delete;

    void update(const VertexPassParams& params);
    // Leaves the world outputs readable by compute, where the matcher's passes read them.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* library,
                           const Workload::OutputBuffer* outputs) const;
};

}  // namespace Vidra
