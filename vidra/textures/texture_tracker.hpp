#pragma once
// Vidra::TextureTracker: turns the texture hashes of a frame's draws into
// upload requests, one per hash until the cache evicts it, and writes texture
// dumps for pack authors while a dump folder is set. Display-list thread only.

#include <cstdint>
#include <set>
#include <vector>

#include "gbi/draw_records.hpp"

namespace Vidra {

class State;
class TextureCache;

class TextureTracker {
public:
    std::set<uint64_t> requestedHashes;
    std::set<uint64_t> dumpedHashes;

    // For a texture known only by its RDRAM hash: the request carries no bytes.
    void requestUploadByHash(State& state, TextureCache& cache, uint64_t frame, uint16_t width, uint16_t height,
                             uint64_t hash);
    // Identifies a texture by a raw range of TMEM bytes.
    uint64_t uploadTmemRange(State& state, const LoadTile& tile, TextureCache& cache, uint64_t frame,
                             uint16_t tmemStart, uint16_t tmemSize, uint16_t width, uint16_t height, uint32_t tlut);
    // Identifies a texture by what the tile samples, with the current hash version.
    uint64_t uploadTileTexture(State& state, const LoadTile& tile, TextureCache& cache, uint64_t frame,
                               uint16_t width, uint16_t height, uint32_t tlut);
    void forgetHashes(const std::vector<uint64_t>& hashes);
    // Writes the dump files of a hash once per start of dumping; files that
    // cannot be written are skipped.
    void dumpTexture(uint64_t hash, State& state, const LoadTile& tile, uint16_t width, uint16_t height,
                     uint32_t tlut);
};

}  // namespace Vidra
