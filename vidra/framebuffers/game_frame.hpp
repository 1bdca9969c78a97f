#pragma once
// Vidra::GameFrame: what frame matching leaves for the presents of one game
// frame: which ring slots it spans, how each workload's transforms and tile
// records pair with the previous game frame, and the projection groups.

#include <cstdint>
#include <vector>

#include "gbi/transform_history.hpp"

namespace Vidra {

struct TransformHistoryEntry {
    TransformHistory history;
    uint32_t previousIndex = 0;
    bool matched = false;
};

// The coordinates of the matching tile record of the previous game frame.
struct TileHistoryEntry {
    float uls = 0.0f;
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    bool matched = false;
};

struct WorkloadMatch {
    bool matched = false;
    uint32_t previousWorkloadIndex = 0;
    std::vector<TransformHistoryEntry> projectionTransforms;  // indexed like the view-projection transforms
    std::vector<TransformHistoryEntry> worldTransforms;       // indexed like the world transforms
    std::vector<TileHistoryEntry> tiles;                      // indexed like the RDP tile records
};

struct ProjectionReference {
    uint32_t workloadIndex = 0;  // ring slot
    uint32_t fbPairIndex = 0;
    uint32_t projectionIndex = 0;
};

using ProjectionGroup = std::vector<ProjectionReference>;

struct GameFrame {
    static constexpr uint32_t RingSlotCount = 4;

    std::vector<uint32_t> workloads;              // ring slots, in order
    WorkloadMatch matches[RingSlotCount];         // one per ring slot
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    bool matched = false;
};

}  // namespace Vidra
