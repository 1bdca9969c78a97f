#pragma once
// Vidra::GameFrame: one game frame's view of its workloads for interpolation.
// Matching pairs its projections, transforms and texture tiles with those of
// the previous game frame and keeps, per pair, the history the interpolation
// blends between and the scroll of each tile.
//
// Only the workloads' data members are read here, never their code.

#include <cstdint>
#include <vector>

#include "gbi/draw_records.hpp"
#include "gbi/transform_history.hpp"
#include "presets/preset_base.hpp"

namespace Vidra {

class BufferUploader;
class RenderWorker;
class Workload;
class WorkloadQueue;

class GameFrame {
public:
    // Workload-ring slots, and so entries.
    static constexpr uint32_t EntryCount = 4;

    struct ProjectionReference {
        uint32_t workload = 0;
        uint32_t pair = 0;
        uint32_t projection = 0;
        friend bool operator==(const ProjectionReference&, const ProjectionReference&) = default;
    };
    using ProjectionGroup = std::vector<ProjectionReference>;

    struct TileHistory {
        float deltas[4] = {};  // scroll per frame of uls, ult, lrs, lrt, quarter texels
        float values[4] = {};  // the coordinates less the deltas
        bool matched = false;
    };

    // The matching state of one workload.
    struct Entry {
        std::vector<TransformHistory> viewHistories;   // per transform set
        std::vector<TransformHistory> worldHistories;  // per world-transform slot
        std::vector<TileHistory> tileHistories;        // per RDP tile
        std::vector<bool> usedPreviousWorld;           // over the previous workload's world slots
        std::vector<bool> usedPreviousTiles;           // over the previous workload's RDP tiles
        uint32_t previousWorkload = 0;
        bool valid = false;
    };

    // What scoreTransformMatch finds; infinite parts count for nothing.
    struct TransformScore {
        float distance = 3.4028235e38f;
        float rotation = 3.4028235e38f;
        float screen = 3.4028235e38f;
        bool valid = false;
        float total() const;
    };

    PresetScene scene;
    // One per workload-ring slot.
    std::vector<Entry> entries = std::vector<Entry>(EntryCount);
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloadIndices;
    bool matched = false;

    // workloads: the ring of EntryCount workloads. Groups the perspective and
    // orthographic projections of the given workloads and hands the scene's
    // lights to the perspective ones.
    void set(Workload* workloads, const uint32_t* indices, uint32_t count);
    void addToProjectionGroup(const Workload* workloads, const ProjectionReference& reference,
                              std::vector<ProjectionGroup>& groups) const;
    bool sameProjection(const Workload* workloads, const ProjectionGroup& group,
                        const ProjectionReference& reference) const;
    // Pairs this frame with the previous one and queues the upload of the
    // vertex velocities it wrote on uploader.
    void match(RenderWorker* worker, WorkloadQueue* workloadQueue, GameFrame& previous, BufferUploader* uploader,
               bool& velocitiesUploaded, bool& tilesScrolled);
    // True when a workload of this frame has the free camera on.
    bool anyWorkloadFlagged(const Workload* workloads) const;

    // The steps of match.
    void matchGroups(Workload* workloads, const GameFrame& previous, const std::vector<ProjectionGroup>& current,
                     const std::vector<ProjectionGroup>& previousGroups, bool& tilesScrolled);
    void matchGroup(Workload* workloads, const GameFrame& previous, const ProjectionGroup& current,
                    const ProjectionGroup& previousGroup, bool& tilesScrolled);
    // One draw's key and the value that packs its reference index, its draw
    // index and its transform and tile bits.
    struct DrawKey {
        uint64_t key = 0;
        uint32_t value = 0;
    };
    // Appends the key of every draw of the referenced projection. Sorted
    // stably by key, the list is a multimap whose equal keys keep their
    // insertion order, without a node per draw.
    static void hashDraws(const Workload* workloads, uint32_t referenceIndex, const ProjectionReference& reference,
                          std::vector<DrawKey>& draws);
    static TransformScore scoreTransformMatch(const float4x4& world, const float4x4& viewProj,
                                              const float4x4& previousWorld, const float4x4& previousViewProj,
                                              const TransformHistory* history);
    // Pairs world slot `slot` of `current` with `previousSlot` of `previousWorkload`.
    static void matchTransform(Workload& current, const Workload& previousWorkload, Entry& entry,
                               const Entry* previousEntry, uint32_t slot, uint32_t previousSlot, bool& found);
    // Fills the workload's map from group id to world slot and its list of slots without a group.
    static void buildTransformIdMap(Workload& workload);
};

}  // namespace Vidra
