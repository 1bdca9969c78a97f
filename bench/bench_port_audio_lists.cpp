// One second of 32 kHz stereo (200 lists of 160 samples) through each audio
// path: the high-level interpreter on the game's voice chain, and aspMain with
// the test microcode on lists of its own commands. The "realtime" counter is
// how many seconds of sound one second of host time makes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hostos/os_task.hpp"
#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "rsp/asp_main.hpp"
#include "skf/hle_audio.hpp"
#include "support/audio_task.hpp"
#include "support/guest_space.hpp"
#include "support/test_microcode.hpp"

namespace {

constexpr int lists_per_second = 200;
constexpr uint32_t samples = 160;
constexpr uint32_t voices = 16;

constexpr uint32_t sample_data = 0x200000;
constexpr uint32_t codebook = 0x2F0000;
constexpr uint32_t states = 0x2E0000;
constexpr uint32_t output = 0x300000;

uint32_t cmd(uint32_t op, uint32_t low24 = 0) { return (op << 24) | (low24 & 0xFFFFFF); }

test_support::GuestSpace& space() {
    static test_support::GuestSpace s;
    return s;
}

void fill_sources(uint8_t* rdram) {
    uint32_t seed = 5;
    for (uint32_t k = 0; k < 0x20000; k += 4) {
        seed = seed * 1103515245u + 12345u;
        std::memcpy(rdram + sample_data + k, &seed, 4);
    }
    for (uint32_t k = 0; k < 256; k += 2) portrt::write_u16(rdram, 0x80000000 + codebook + k, static_cast<uint16_t>((k * 97) % 3000 - 1500));
}

// The library's pass: 16 voices of fetch, decode, pitch and envelope into the
// main and send pairs, then the send pair mixed into the main pair, interleaved and saved.
std::vector<uint32_t> voice_list(bool first) {
    const uint32_t n2 = 2 * samples;
    std::vector<uint32_t> l = {cmd(7), 0, cmd(11, 64), codebook,
                               cmd(2, 0x440), n2, cmd(2, 0x580), n2, cmd(2, 0x6C0), n2, cmd(2, 0x800), n2};
    for (uint32_t v = 0; v < voices; ++v) {
        const uint32_t block = states + 0x100 * v;
        const uint32_t init = first ? 0x010000 : 0;
        l.insert(l.end(), {cmd(8, 0x300), 0x0000005A, cmd(4), sample_data + 0x100 * v,     // 10 frames
                           cmd(8, 0x300), 0x01400000 | n2, cmd(1, init), block,             // decode to 0x140
                           cmd(8, 0x160), 0x00000000 | n2, cmd(5, init | (0x6000 + 0x400 * v)), block + 0x20,
                           cmd(8, 0x080580), 0x06C00800, cmd(8, 0x000), 0x04400000 | n2});
        if (first) {
            l.insert(l.end(), {cmd(9, 0x064000), 0, cmd(9, 0x043000), 0, cmd(9, 0x027000), 0x00011000,
                               cmd(9, 0x002000), 0x0000F000, cmd(9, 0x085000), 0x2000});
        }
        l.insert(l.end(), {cmd(3, 0x080000 | init), block + 0x40});
    }
    l.insert(l.end(), {cmd(8, 0), n2, cmd(12, 0x7FFF), 0x06C00440, cmd(12, 0x7FFF), 0x08000580,
                       cmd(8, 0), n2, cmd(13), 0x04400580, cmd(8, 0), 2 * n2, cmd(6), output});
    return l;
}

// The test microcode's commands only: each voice loaded and mixed into both sides.
std::vector<uint32_t> microcode_list() {
    const uint32_t n2 = 2 * samples;
    std::vector<uint32_t> l = {cmd(7), 0, cmd(2, 0x440), n2, cmd(2, 0x580), n2};
    for (uint32_t v = 0; v < voices; ++v) {
        l.insert(l.end(), {cmd(8, 0x000), n2, cmd(4), sample_data + 0x200 * v,
                           cmd(12, 0x3000 + 0x100 * v), 0x00000440, cmd(12, 0x5000 - 0x100 * v), 0x00000580});
    }
    l.insert(l.end(), {cmd(8, 0x000), 0x0000000 | n2, cmd(13), 0x04400580, cmd(8, 0), 2 * n2, cmd(6), output});
    return l;
}

portrt::RspMicrocodeFunction g_path = nullptr;
portrt::RspMicrocodeFunction provide(const hostos::OSTask*) { return g_path; }

void run_second(benchmark::State& state, portrt::RspMicrocodeFunction path, const std::vector<uint32_t>& first,
                const std::vector<uint32_t>& rest) {
    uint8_t* rdram = space().rdram();
    fill_sources(rdram);
    test_support::AudioTaskLayout at;
    const auto& u = test_support::test_audio_microcode();
    test_support::write_microcode(rdram, at, u.text, u.data);
    // One task record and list in place; the runner is called directly.
    if (!test_support::run_audio_list(rdram, path, first, at)) state.SkipWithError("first list failed");
    for (std::size_t k = 0; k < rest.size(); ++k) portrt::write_u32(rdram, at.list + 4 * k, rest[k]);
    portrt::write_u32(rdram, at.task + hostos::task_data_size_offset, static_cast<uint32_t>(4 * rest.size()));
    g_path = path;
    portrt::set_rsp_microcode_provider(provide);
    const auto* task = reinterpret_cast<const hostos::OSTask*>(portrt::guest_ptr(rdram, at.task));
    for (auto _ : state) {
        for (int k = 0; k < lists_per_second; ++k) {
            if (!portrt::run_rsp_task(rdram, task)) state.SkipWithError("list failed");
        }
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["commands_per_list"] = static_cast<double>(rest.size() / 2);
}

void BM_HleAudioSecond(benchmark::State& state) {
    run_second(state, skf::hle_audio_microcode, voice_list(true), voice_list(false));
}
BENCHMARK(BM_HleAudioSecond)->Unit(benchmark::kMillisecond);

void BM_AspMainSecond(benchmark::State& state) {
    run_second(state, aspMain, microcode_list(), microcode_list());
}
BENCHMARK(BM_AspMainSecond)->Unit(benchmark::kMillisecond);

}  // namespace
