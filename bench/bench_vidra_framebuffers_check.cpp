// The per-frame check for CPU writes into framebuffer memory: the hashes of
// three 320 x 240 16-bit framebuffers and the word swap of the one that
// changed, as the first display list after a render-to-RAM frame runs it.
#include "framebuffers/framebuffers.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t FramebufferBytes = Width * Height * 2;

void cpuWriteCheck(benchmark::State& state) {
    std::vector<uint8_t> rdram(0x00800000);
    for (size_t i = 0; i < rdram.size(); i++) {
        rdram[i] = uint8_t(i * 131 + (i >> 9));
    }
    Vidra::FramebufferManager manager;
    const uint32_t addresses[3] = {0x100000, 0x200000, 0x300000};
    for (uint32_t address : addresses) {
        Vidra::Framebuffer& fb = manager.get(address, 2, Width, Height);
        fb.maxBytes = FramebufferBytes;
    }
    manager.hashFramebuffers(rdram.data());
    std::vector<Vidra::Framebuffer*> modified;
    std::vector<uint32_t> words(FramebufferBytes / 4);
    uint8_t counter = 0;
    for (auto _ : state) {
        // The game's CPU touched one pixel of the second framebuffer.
        rdram[addresses[1] + 1000] = ++counter;
        manager.findModifiedFramebuffers(rdram.data(), modified, true);
        for (const Vidra::Framebuffer* fb : modified) {
            Vidra::swapWordBytes(rdram.data() + fb->addressStart, words.data(), words.size());
        }
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (3 + 1) * FramebufferBytes);
}
BENCHMARK(cpuWriteCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
