// Specialising a parsed fragment module, as a shader worker does per description.
#include "shaders/builtin_shaders.hpp"
#include "shaders/spirv_specializer.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Slurps the whole file as bytes and repacks them as 32-bit words in host byte order. The division
// drops a trailing partial word, so 10 bytes give 2 words and the copy takes 8 bytes. A file that
// cannot be opened reads as no bytes, so the result is empty rather than an error.
std::vector<uint32_t> loadModule(const char* name) {
    std::ifstream file(std::string(SKF_SPIRV_FIXTURE_DIR) + "/" + name + ".spv", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Loading and parsing happen once before the loop, so only specialize is timed. The parsed shader
// is reused by every iteration.
void specializeModule(benchmark::State& state, const char* name) {
    const std::vector<uint32_t> module = loadModule(name);
    Vidra::SpirvShader shader;
    // The empty test comes first, so parse never sees a module without words. Its size is in
    // bytes, hence the factor of 4.
    if (module.empty() || !shader.parse(module.data(), module.size() * 4)) {
        state.SkipWithError("fixture module missing or refused");
        return;
    }
    const Vidra::SpecConstant constants[] = {{0, {1}}, {1, {2}}};
    std::vector<uint32_t> words;
    for (auto _ : state) {
        const bool ok = Vidra::specialize(shader, constants, 2, words, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["module_words"] = static_cast<double>(module.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_SpecializeModesFragment(benchmark::State& state) { specializeModule(state, "modes"); }
BENCHMARK(BM_SpecializeModesFragment);

void BM_SpecializeBranchesFragment(benchmark::State& state) { specializeModule(state, "branches"); }
BENCHMARK(BM_SpecializeBranchesFragment);

// The built-in single-sample raster pixel module, specialised on a two-cycle
// texel0 x primitive description with fog, as a worker does for each new draw.
void BM_SpecializeRasterPixelModule(benchmark::State& state) {
    const Vidra::BuiltinShader* module = Vidra::findBuiltinShader("raster_ps");
    Vidra::SpirvShader shader;
    if (module == nullptr || !shader.parse(module->words, module->wordCount * 4)) {
        state.SkipWithError("built-in raster pixel module missing or refused");
        return;
    }
    // The 5 passed to specialize below is the length of this array, so the two must change
    // together.
    const Vidra::SpecConstant constants[] = {
        {0, {0xC8104B50u}}, {1, {0x00102000u}}, {2, {0xFF2FFFFFu}}, {3, {0x00121824u}}, {4, {0x0002000Au}}};
    std::vector<uint32_t> words;
    for (auto _ : state) {
        const bool ok = Vidra::specialize(shader, constants, 5, words, true);
        // SkipWithError does not leave a range-based benchmark loop on its own, so the break is
        // needed.
        if (!ok) {
            state.SkipWithError("specialisation failed");
            break;
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["module_words"] = static_cast<double>(module->wordCount);
    // This is the size left by the last iteration, one module's output and not a running total.
    state.counters["specialised_words"] = static_cast<double>(words.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpecializeRasterPixelModule)->Unit(benchmark::kMicrosecond);

} // namespace
