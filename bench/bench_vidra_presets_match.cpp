// The end-of-frame pass's material look-up for a draw whose key was matched
// before: one key hash and one map look-up. The goal is at least ten million
// a second.
#include "presets/draw_call_presets.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace Vidra;

void BM_FindMaterialsSeenKey(benchmark::State& state) {
    std::map<std::string, PresetMaterial> materials;
    materials["metal"].enabled = true;
    DrawCallLibrary library;
    for (int i = 0; i < 64; i++) {
        PresetDrawCall& p = library.presets["preset " + std::to_string(i)];
        p.enabled = true;
        p.materialPresetName = "metal";
        p.mask.attribute = DrawCallMask::TextureTest | DrawCallMask::OtherModeTest;
        p.key.tmemHashes[0] = 1000 + uint64_t(i % 4);
        p.mask.otherModeL = 0xFFFFFFFF;
    }
    // A frame's worth of distinct keys, all seen once before the timing.
    std::vector<DrawCallKey> keys(256);
    for (size_t i = 0; i < keys.size(); i++) {
        keys[i].tmemHashes[0] = 1000 + i % 8;
        keys[i].combineL = uint32_t(i);
        library.findMaterials(keys[i], materials);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.findMaterials(keys[i], materials).size());
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_FindMaterialsSeenKey);

}  // namespace
