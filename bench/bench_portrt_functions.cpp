// Function lookup over a table the size of the game's, and guest calls
// through the call helper.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/heap.hpp"
#include "portrt/entry_hooks.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "support/guest_harness.hpp"

namespace {

// Builds a synthetic section of equally sized entries that all point at one trivial function, then
// times lookups and calls on it. The table is registered once, on first use, and the two
// benchmarks that look up addresses walk its scattered list. The direct-call benchmarks need no
// table and use a guest harness of their own, so comparing them with the lookup variant shows what
// finding the function costs. The last benchmark calls a real game function instead, with and
// without an entry hook registered elsewhere.
constexpr uint32_t code_vram = 0x8003AD80;
constexpr uint32_t code_size = 0x885E0;
constexpr uint32_t function_count = 1491;

[[gnu::noinline]] void leaf(uint8_t*, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = ctx->gpr[portrt::reg::a0] + ctx->gpr[portrt::reg::a1];
}

[[gnu::noinline]] void leaf_with_stack(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Index 5 is the sixth argument; a0 to a3 hold only the first four, so this one has to be read
    // from guest memory.
    ctx->gpr[portrt::reg::v0] = ctx->gpr[portrt::reg::a0] + portrt::stack_arg_u32(rdram, ctx, 5);
}

// The game's shape: 1491 functions spread over the code section, word aligned.
struct GameSizedTable {
    std::vector<portrt::FuncEntry> entries;
    std::vector<uint32_t> addresses;  // in a scattered order
    portrt::SectionTableEntry section{};

    GameSizedTable() {
        // 558560 / 1491 is 374, rounded down to 372 to keep addresses word aligned. 1491 * 372 is
        // 554652, so the last entry still ends inside the section.
        const uint32_t stride = (code_size / function_count) & ~3u;
        for (uint32_t i = 0; i < function_count; ++i) entries.push_back({leaf, i * stride, stride});
        // The section keeps a pointer into entries, so the vector must be full by now and must not
        // grow afterwards.
        section = {0x1000, code_vram, code_size, entries.data(), entries.size(), nullptr, 0, 0};
        portrt::register_section_table({&section, 1, 1}, {nullptr, 0});
        portrt::init_sections();
        // Loading comes after registration and init_sections. The 0x100000 bytes from 0x1000 cover
        // the whole section.
        portrt::load_sections_in_rom_range(0x1000, code_vram, 0x100000);
        // 617 shares no factor with 1491, so each function appears exactly once, in the order 0,
        // 617, 1234, 360 and so on.
        for (uint32_t i = 0; i < function_count; ++i) addresses.push_back(code_vram + ((i * 617) % function_count) * stride);
    }
};

GameSizedTable& table() {
    static GameSizedTable t;
    return t;
}

void BM_GetFunction(benchmark::State& state) {
    const std::vector<uint32_t>& addresses = table().addresses;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(portrt::get_function(addresses[i]));
        if (++i == addresses.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFunction);

void BM_GuestCallDirect(benchmark::State& state) {
    test_support::GuestHarness h;
    uint32_t x = 1;
    for (auto _ : state) {
        // Each result is the next call's first argument, so the calls form a chain and cannot
        // overlap freely; x grows by 3 and wraps at 32 bits.
        x = portrt::call(h.rdram(), h.ctx(), leaf, x, 3u).v0;
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuestCallDirect);

void BM_GuestCallSixArguments(benchmark::State& state) {
    test_support::GuestHarness h;
    uint32_t x = 1;
    for (auto _ : state) {
        x = portrt::call(h.rdram(), h.ctx(), leaf_with_stack, x, 2u, 3u, 4u, 5u, 6u).v0;
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuestCallSixArguments);

void BM_GuestCallThroughLookup(benchmark::State& state) {
    test_support::GuestHarness h;
    const std::vector<uint32_t>& addresses = table().addresses;
    std::size_t i = 0;
    uint32_t x = 1;
    for (auto _ : state) {
        x = portrt::call_at(h.rdram(), h.ctx(), addresses[i], x, 3u).v0;
        benchmark::DoNotOptimize(x);
        if (++i == addresses.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuestCallThroughLookup);

// A game function of the kit: the entry-hook check included. With a hook
// registered at another address every game function takes the slow check.
void BM_GameFunctionCall(benchmark::State& state) {
    test_support::GuestHarness h;
    constexpr uint32_t other_function = 0x8007875C;
    if (state.range(0) != 0) portrt::register_entry_hook(other_function, leaf);
    for (auto _ : state) benchmark::DoNotOptimize(portrt::call(h.rdram(), h.ctx(), game::heap_request_total).v0);
    // A registration outlives this function, which the library may call several times, so the hook
    // is replaced with null after each run.
    portrt::register_entry_hook(other_function, nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameFunctionCall)->ArgName("hook_elsewhere")->Arg(0)->Arg(1);

}  // namespace
