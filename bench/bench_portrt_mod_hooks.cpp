// A hook point with one empty hook against a plain call of the same function.

#include <benchmark/benchmark.h>

#include "portrt/context.hpp"
#include "portrt/mods/mod_hooks.hpp"

namespace {

[[gnu::noinline]] void empty_hook(uint8_t*, portrt::RegisterContext* ctx) { benchmark::DoNotOptimize(ctx); }

void BM_PlainCall(benchmark::State& state) {
    portrt::RegisterContext ctx{};
    portrt::GuestFunction* volatile f = empty_hook;
    for (auto _ : state) f(nullptr, &ctx);
}
BENCHMARK(BM_PlainCall);

void BM_HookPointWithOneEmptyHook(benchmark::State& state) {
    portrt::RegisterContext ctx{};
    portrt::mods::reset_hook_slots(1);
    portrt::mods::add_hook(0, 0, empty_hook);
    for (auto _ : state) portrt::mods::run_hook(nullptr, &ctx, 0);
    portrt::mods::clear_hook_slots();
}
BENCHMARK(BM_HookPointWithOneEmptyHook);

}  // namespace
