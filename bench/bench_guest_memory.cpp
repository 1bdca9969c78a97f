// Guest-memory accessors over a 64 KiB range, and byte-ordered copies.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

namespace {

// The start is a multiple of 8 and the length is 65536 bytes, so steps of 1, 2, 4 or 8 stay
// aligned and end exactly at base + range.
constexpr uint32_t base = 0x80100000;
constexpr uint32_t range = 0x10000;

// Built on the first call and then shared by every benchmark here, so bytes written by one remain
// in place for the next.
test_support::GuestSpace& space() {
    static test_support::GuestSpace s;
    return s;
}

// The accessor is a template argument, not a run-time pointer, so the compiler can inline it into
// the loop. One iteration covers the same 64 KiB at each width: 65536 calls for uint8_t, 8192 for
// uint64_t.
template <typename T, T (*Read)(const uint8_t*, uint64_t)>
void BM_Read(benchmark::State& state) {
    const uint8_t* rdram = space().rdram();
    for (auto _ : state) {
        T sum = 0;
        for (uint32_t a = base; a < base + range; a += sizeof(T)) sum += Read(rdram, a);
        // The sum may wrap; it exists only so that the reads have a result the compiler must keep.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * range);
}

template <typename T, void (*Write)(uint8_t*, uint64_t, T)>
void BM_Write(benchmark::State& state) {
    uint8_t* rdram = space().rdram();
    for (auto _ : state) {
        for (uint32_t a = base; a < base + range; a += sizeof(T)) Write(rdram, a, static_cast<T>(a));
        // Makes the stores count as observed, so they can't be dropped as overwritten by the next
        // pass.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * range);
}

// Byte-ordered copies beside plain memcpy of the same size, from and into the
// same memory: "vs_memcpy" is the copy's rate over memcpy's (1.0 = as fast).
double memcpy_bytes_per_second(std::size_t size, uint8_t* to, const uint8_t* from) {
    using clock = std::chrono::steady_clock;
    // Keeps the fastest of five rounds, so a round slowed by other work on the host doesn't lower
    // the reference.
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = clock::now();
        int reps = 0;
        while (clock::now() - start < std::chrono::milliseconds(20)) {
            std::memcpy(to, from, size);
            benchmark::ClobberMemory();
            ++reps;
        }
        // The clock is read again because the last copy may run past the 20 ms; the divisor is
        // therefore never below 0.02.
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        best = std::max(best, static_cast<double>(size) * reps / seconds);
    }
    return best;
}

template <bool ToGuest>
void BM_Copy(benchmark::State& state) {
    uint8_t* rdram = space().rdram();
    const auto size = static_cast<std::size_t>(state.range(0));
    const uint32_t at = base + static_cast<uint32_t>(state.range(1));
    std::vector<uint8_t> host(size, 0x5A);
    // Timed by hand as well, because the ratio below needs the rate inside this function. The host
    // buffer is already filled by now.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if constexpr (ToGuest) {
            portrt::copy_to_guest(rdram, at, host.data(), size);
        } else {
            portrt::copy_from_guest(rdram, at, host.data(), size);
        }
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(size) * static_cast<double>(state.iterations()) / seconds;
    uint8_t* guest = portrt::guest_ptr(rdram, at);
    // Runs after the benchmark loop, so its roughly 100 ms stay out of the reported time. It
    // copies in the same direction between the same addresses; 6 GB/s against a reference of 8
    // GB/s gives 0.75.
    const double reference = ToGuest ? memcpy_bytes_per_second(size, guest, host.data())
                                     : memcpy_bytes_per_second(size, host.data(), guest);
    state.counters["vs_memcpy"] = rate / reference;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
    uint8_t* rdram = space().rdram();
    std::vector<uint8_t> host(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        std::memcpy(portrt::guest_ptr(rdram, base), host.data(), host.size());
        benchmark::ClobberMemory();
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
// Arguments: bytes, start offset from a word boundary (1: an unaligned head).
BENCHMARK(BM_Copy<true>)->Name("copy_to_guest")->Args({4096, 0})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Copy<false>)->Name("copy_from_guest")->Args({4096, 0})->Args({1 << 20, 0})->Args({1 << 20, 1});
// The sizes match those of the copies above, so the rows can be compared directly.
BENCHMARK(BM_Memcpy)->Name("memcpy")->Arg(4096)->Arg(1 << 20);
