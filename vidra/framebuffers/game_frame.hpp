#pragma once
// Vidra::GameFrame: what frame matching leaves for the presents of one game
// frame: which ring slots it spans, how each workload's transforms and tile
// records pair with the previous game frame, and the projection groups.

#include <cstdint>
#include <vector>

#include "gbi/transform_history.hpp"

namespace Vidra {

struct GameFrame {
    struct TileHistory {
        float deltas[4] = {};  // scroll per frame of uls, ult, lrs, lrt
        float values[4] = {};  // the tile's coordinates minus the deltas
        bool matched = false;
    };

    // The matching state of one workload.
    struct Entry {
        std::vector<TransformHistory> viewHistories;   // one per view-projection transform
        std::vector<TransformHistory> worldHistories;  // one per world transform
        std::vector<TileHistory> tileHistories;        // one per RDP tile record
        uint32_t previousWorkload = 0;
        bool valid = false;
    };

    struct ProjectionReference {
        uint32_t workload = 0;  // ring slot
        uint32_t pair = 0;
        uint32_t projection = 0;
    };
    using ProjectionGroup = std::vector<ProjectionReference>;

    std::vector<Entry> entries = std::vector<Entry>(4);  // one per workload-ring slot
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloadIndices;
    bool matched = false;
};

}  // namespace Vidra
