// The live recompiler's speed: MIPS instructions recompiled per second over
// the compiled fixtures, and the run time of recompiled code against the same
// C compiled for the host.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MipsLift/live_generator.hpp"
#include "MipsLift/translate.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

extern "C" {
// Fixtures go from disk into a context of instruction words, through one live generator, and out
// as host function pointers. load_fixture reads an image and its symbol list, and recompile turns
// that context into code whose functions keep the context's order. One benchmark times the second
// step alone. The others run three functions in pairs, once as recompiled code that takes its
// arguments from guest registers and once through these C declarations. The recompiled halves
// share one Recompiled, built on first use, whose guest memory and registers persist between
// benchmarks.
unsigned int int_fib(unsigned int n);
unsigned int int_loop(unsigned int n, unsigned int step);
int int_switch(int k, int x);
}

namespace {

constexpr uint32_t image_vram = 0x80100000;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture image as a one-section mod context, functions from `nm -S`.
MipsLift::Context load_fixture(const std::string& stem) {
    std::string base = std::string(SKF_MIPS_FIXTURE_DIR) + "/" + stem;
    MipsLift::Context ctx;
    ctx.code_image = read_file(base + ".bin");
    MipsLift::Section section;
    section.vram = image_vram;
    section.size = static_cast<uint32_t>(ctx.code_image.size());
    section.relocatable = true;
    ctx.sections.push_back(section);
    std::ifstream syms(base + ".syms");
    std::string line;
    struct Sym {
        uint32_t vram, size;
        std::string name;
    };
    std::vector<Sym> funcs;
    while (std::getline(syms, line)) {
        std::istringstream ss(line);
        std::string addr, size, type, name;
        // An undefined symbol has no address or size, so its line runs out of fields and is
        // skipped, as are data symbols; only global (T) and local (t) text symbols become
        // functions.
        if (!(ss >> addr >> size >> type >> name) || (type != "T" && type != "t")) continue;
        // stoull takes addresses printed with 16 digits, and the cast keeps the low half:
        // ffffffff80100010 becomes 0x80100010.
        funcs.push_back({static_cast<uint32_t>(std::stoull(addr, nullptr, 16)),
                         static_cast<uint32_t>(std::stoul(size, nullptr, 16)), name});
    }
    // Sorting fixes the function indices in address order, and those indices later select entries
    // in the generator's output.
    std::sort(funcs.begin(), funcs.end(), [](const Sym& a, const Sym& b) { return a.vram < b.vram; });
    for (const Sym& s : funcs) {
        MipsLift::Function f;
        f.vram = s.vram;
        f.rom = s.vram - image_vram;
        f.name = s.name;
        // Byte 0 lands in the low bits, so the file bytes 27 BD FF E8 become 0xE8FFBD27. The
        // Recompiled constructor assembles the same bytes the other way round for guest memory.
        for (uint32_t i = 0; i < s.size; i += 4) {
            const uint8_t* p = &ctx.code_image[f.rom + i];
            f.words.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
        // The size before the push is the index the new function is about to get, so this line
        // must come before the push_back.
        ctx.functions_at_vram[f.vram].push_back(ctx.functions.size());
        ctx.functions.push_back(std::move(f));
    }
    ctx.game_sections_relocatable = true;
    return ctx;
}

// Holds one address for the single section load_fixture makes, equal to the section's own vram. At
// namespace scope it outlives the code generated with it.
const std::vector<uint32_t> section_addresses = {image_vram};

// Translates the functions in index order, so that functions[i] of the output belongs to
// ctx.functions[i]. The first failure abandons the generator and returns a default output without
// calling finish.
MipsLift::LiveGeneratorOutput recompile(const MipsLift::Context& ctx) {
    MipsLift::LiveGeneratorInputs in;
    in.cop0_status_write = &portrt::cop0_status_write;
    in.cop0_status_read = &portrt::cop0_status_read;
    in.switch_error = &portrt::switch_error;
    in.do_break = &portrt::do_break;
    in.get_function = &portrt::get_function;
    in.local_section_addresses = section_addresses;
    MipsLift::LiveGenerator gen(ctx.functions.size(), in);
    std::vector<std::vector<uint32_t>> statics(ctx.sections.size());
    // The live path writes nothing to the stream: one scratch stream serves
    // the whole run.
    std::ostringstream scratch;
    for (size_t i = 0; i < ctx.functions.size(); i++) {
        if (!MipsLift::translate_function_live(gen, ctx, i, scratch, statics, true)) return {};
    }
    return gen.finish();
}

void BM_RecompileFixtures(benchmark::State& state) {
    MipsLift::reset_decoder_options();
    std::vector<MipsLift::Context> contexts;
    for (const char* stem : {"integer_O2", "floats_O2", "longlong_O2", "integer_O0", "floats_O0"}) {
        // Loading happens before the timed loop, so file reading and symbol parsing stay out of
        // the measurement.
        contexts.push_back(load_fixture(stem));
    }
    size_t instructions = 0;
    for (const auto& ctx : contexts)
        for (const auto& f : ctx.functions) instructions += f.words.size();
    for (auto _ : state) {
        for (const auto& ctx : contexts) {
            MipsLift::LiveGeneratorOutput out = recompile(ctx);
            if (!out.good) state.SkipWithError("recompilation failed");
            benchmark::DoNotOptimize(out.code);
        }
    }
    // The count covers one pass over all the fixtures, so it is multiplied by the passes made:
    // 2000 words over 100 iterations in half a second would report 400000 per second.
    state.counters["instructions"] = benchmark::Counter(static_cast<double>(instructions * state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecompileFixtures)->Unit(benchmark::kMillisecond);

// Member order matters here: out is initialised from ctx, so ctx must be declared first, and the
// constructor body runs after both are ready.
struct Recompiled {
    test_support::GuestHarness guest;
    MipsLift::Context ctx = load_fixture("integer_O2");
    MipsLift::LiveGeneratorOutput out = recompile(ctx);

    // Searches by name and returns the output entry at the same index, or null if the fixture has
    // no such function. The benchmarks call it before their timed loops.
    portrt::GuestFunction* function(const std::string& name) {
        for (size_t i = 0; i < ctx.functions.size(); i++)
            if (ctx.functions[i].name == name) return out.functions[i];
        return nullptr;
    }
    Recompiled() {
        // Copies the image to its link address, so that loads from it by recompiled code find its
        // contents. The bound stops before a partial last word: 10 bytes give the words at 0 and
        // 4.
        for (size_t i = 0; i + 4 <= ctx.code_image.size(); i += 4) {
            const uint8_t* p = &ctx.code_image[i];
            portrt::write_u32(guest.rdram(), image_vram + i,
                              uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    }
};

Recompiled& recompiled() {
    static Recompiled r;
    return r;
}

void BM_Fib_Recompiled(benchmark::State& state) {
    Recompiled& r = recompiled();
    portrt::GuestFunction* fib = r.function("int_fib");
    for (auto _ : state) {
        // The previous call leaves its values in the registers, so each call starts from a reset
        // context. The reset is inside the loop and counts towards the measured time.
        r.guest.reset_context();
        r.guest.ctx()->gpr[portrt::reg::a0] = static_cast<uint64_t>(state.range(0));
        fib(r.guest.rdram(), r.guest.ctx());
        benchmark::DoNotOptimize(r.guest.ctx()->gpr[portrt::reg::v0]);
    }
}
BENCHMARK(BM_Fib_Recompiled)->Arg(20);

void BM_Fib_Host(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(int_fib(static_cast<unsigned>(state.range(0))));
}
BENCHMARK(BM_Fib_Host)->Arg(20);

void BM_Loop_Recompiled(benchmark::State& state) {
    Recompiled& r = recompiled();
    portrt::GuestFunction* loop = r.function("int_loop");
    for (auto _ : state) {
        r.guest.reset_context();
        r.guest.ctx()->gpr[portrt::reg::a0] = static_cast<uint64_t>(state.range(0));
        // The step must match the 7 passed in BM_Loop_Host for the two times to be comparable.
        r.guest.ctx()->gpr[portrt::reg::a1] = 7;
        loop(r.guest.rdram(), r.guest.ctx());
        benchmark::DoNotOptimize(r.guest.ctx()->gpr[portrt::reg::v0]);
    }
}
BENCHMARK(BM_Loop_Recompiled)->Arg(10000);

void BM_Loop_Host(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(int_loop(static_cast<unsigned>(state.range(0)), 7));
}
BENCHMARK(BM_Loop_Host)->Arg(10000);

void BM_Switch_Recompiled(benchmark::State& state) {
    Recompiled& r = recompiled();
    portrt::GuestFunction* sw = r.function("int_switch");
    int k = 0;
    for (auto _ : state) {
        // The mask cycles the selector through 0 to 7, the same sequence BM_Switch_Host uses. Only
        // a0 and a1 are set again; the other registers stay as the last call left them.
        r.guest.ctx()->gpr[portrt::reg::a0] = static_cast<uint64_t>(k++ & 7);
        r.guest.ctx()->gpr[portrt::reg::a1] = 1000;
        sw(r.guest.rdram(), r.guest.ctx());
        benchmark::DoNotOptimize(r.guest.ctx()->gpr[portrt::reg::v0]);
    }
}
BENCHMARK(BM_Switch_Recompiled);

void BM_Switch_Host(benchmark::State& state) {
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(int_switch(k++ & 7, 1000));
}
BENCHMARK(BM_Switch_Host);

}  // namespace
