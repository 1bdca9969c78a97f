// Version-5 texture hashes of a 32 x 32 16-bit tile, as the full sync takes
// one per draw texture; also a palettised 8-bit tile that notes its indices.
#include "textures/texture_hash.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

struct Tmem {
    uint8_t bytes[4096];
    Tmem() {
        for (uint32_t i = 0; i < 4096; i++) {
            bytes[i] = uint8_t(i * 97 + (i >> 3));
        }
    }
};

void hashTile(benchmark::State& state, uint8_t fmt, uint8_t siz, uint16_t line, uint32_t tlut) {
    const Tmem tmem;
    Vidra::LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vidra::hashTmemTexture(tmem.bytes, tile, 32, 32, tlut, 5));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_HashRGBA16Tile32x32(benchmark::State& state) { hashTile(state, 0, 2, 8, 0); }
void BM_HashCI8Tile32x32(benchmark::State& state) { hashTile(state, 2, 1, 4, 0x8000); }

BENCHMARK(BM_HashRGBA16Tile32x32);
BENCHMARK(BM_HashCI8Tile32x32);

}  // namespace
