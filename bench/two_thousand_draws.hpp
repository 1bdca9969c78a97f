#pragma once
// The 2,000-draw frame the renderer's frame-end benchmarks work on: 40 pairs
// of 50 draws in perspective and rectangle projections, each with one
// 32x32 texture tile known by its RDRAM hash, as the display lists would
// have left them in the workload.

#include <cstdint>

#include "app/frame/workload.hpp"

namespace bench_frames {

inline constexpr uint32_t PairCount = 40;
inline constexpr uint32_t DrawsPerPair = 50;

inline void fillTwoThousandDraws(Vidra::Workload& w, uint32_t depthAddress) {
    using namespace Vidra;
    DrawData& data = w.drawData;
    for (uint32_t p = 0; p < PairCount; p++) {
        w.addFramebufferPair(0x100000 + 0x40000 * (p % 4), 0, 2, 320, depthAddress);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        for (uint32_t d = 0; d < DrawsPerPair; d++) {
            const ProjectionType type = d % 5 == 4 ? ProjectionType::Rectangle : ProjectionType::Perspective;
            if (!pair.lastProjectionMatches(0, type)) {
                pair.addProjection(0, type);
            }
            DrawCall draw;
            draw.triangleCount = type == ProjectionType::Rectangle ? 2 : 12;
            draw.colorCombiner = 0xFC121824FF33FFFFull + (d % 16);
            draw.otherModeH = 0x00102C00;
            draw.otherModeL = 0x00552078;
            draw.dsdx = 0x0400;
            draw.dtdy = 0x0400;
            draw.tileIndex = uint32_t(data.tileReferences.size());
            draw.tileCount = 1;
            DrawCallTile tile;
            tile.valid = true;
            tile.tile.siz = 2;
            tile.tile.line = 8;
            tile.tile.masks = tile.tile.maskt = 5;
            tile.sampleWidth = tile.sampleHeight = 32;
            tile.textureHash = 0x1000 + (d % 64);
            data.tileReferences.push_back(tile);
            data.rdpTiles.push_back(RDPTile{});
            pair.addDrawCall(draw);
            data.faceIndices.insert(data.faceIndices.end(), 3 * draw.triangleCount, 0);
        }
    }
}

}  // namespace bench_frames
