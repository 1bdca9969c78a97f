// Guest-memory accessors over a 64 KiB range, and byte-ordered copies.

#include <benchmark/benchmark.h>

#include <vector>

#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

namespace {

constexpr uint32_t base = 0x80100000;
constexpr uint32_t range = 0x10000;

test_support::GuestSpace& space() {
    static test_support::GuestSpace s;
    return s;
}

template <typename T, T (*Read)(const uint8_t*, uint64_t)>
void BM_Read(benchmark::State& state) {
    const uint8_t* rdram = space().rdram();
    for (auto _ : state) {
        T sum = 0;
        for (uint32_t a = base; a < base + range; a += sizeof(T)) sum += Read(rdram, a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * range);
}

template <typename T, void (*Write)(uint8_t*, uint64_t, T)>
void BM_Write(benchmark::State& state) {
    uint8_t* rdram = space().rdram();
    for (auto _ : state) {
        for (uint32_t a = base; a < base + range; a += sizeof(T)) Write(rdram, a, static_cast<T>(a));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * range);
}

void BM_CopyToGuest(benchmark::State& state) {
    uint8_t* rdram = space().rdram();
    std::vector<uint8_t> src(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        portrt::copy_to_guest(rdram, base + 1, src.data(), src.size());  // unaligned start
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CopyFromGuest(benchmark::State& state) {
    const uint8_t* rdram = space().rdram();
    std::vector<uint8_t> dst(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        portrt::copy_from_guest(rdram, base, dst.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Read<uint8_t, portrt::read_u8>)->Name("read_u8");
BENCHMARK(BM_Read<uint16_t, portrt::read_u16>)->Name("read_u16");
BENCHMARK(BM_Read<uint32_t, portrt::read_u32>)->Name("read_u32");
BENCHMARK(BM_Read<uint64_t, portrt::read_u64>)->Name("read_u64");
BENCHMARK(BM_Write<uint8_t, portrt::write_u8>)->Name("write_u8");
BENCHMARK(BM_Write<uint16_t, portrt::write_u16>)->Name("write_u16");
BENCHMARK(BM_Write<uint32_t, portrt::write_u32>)->Name("write_u32");
BENCHMARK(BM_Write<uint64_t, portrt::write_u64>)->Name("write_u64");
BENCHMARK(BM_CopyToGuest)->Name("copy_to_guest")->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_CopyFromGuest)->Name("copy_from_guest")->Arg(4096)->Arg(1 << 20);
