// The display-list interpreter's command rate: a list of RDP state commands
// (colours, combiner, tiles, other mode, scissor) run raw and through a
// family table that holds the RDP commands and an end command.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace {

using namespace Vidra;

constexpr uint64_t GuestBytes = 0x400000;
constexpr uint32_t ListAddress = 0x10000;
constexpr uint32_t CommandCount = 16384;

struct Bench {
    std::vector<uint64_t> storage = std::vector<uint64_t>(GuestBytes / 8);
    uint32_t miInterrupt = 0;
    Interpreter interpreter;
    std::unique_ptr<State> state;
    GBITable table;

    Bench() {
        state = std::make_unique<State>(rdram(), &miInterrupt, [] {}, GuestBytes);
        interpreter.setState(state.get());
        state->rdp->setCommandTable(interpreter.gbiManager.rawRDPTable());
        RDP::setupRDPCommands(table, true);
        table.functions[0xDF] = [](State* s, const DisplayList** c) { *c = s->popReturnAddress(); };
        interpreter.activeTable = &table;

        static const uint32_t pattern[][2] = {
            {0xFB000000, 0xFF8040FF}, {0xFA000A40, 0x00FF00FF}, {0xF7000000, 0xFFFEFFFE},
            {0xFC121824, 0xFF33FFFF}, {0xF5101100, 0x07094260}, {0xF2004008, 0x0707C03C},
            {0xEF002CFF, 0x00552078}, {0xED008004, 0x025003C0}, {0xF9000000, 0x10203040},
            {0xF8000000, 0x80808080}, {0xEE000000, 0xFFFF8000}, {0xE7000000, 0},
        };
        for (uint32_t i = 0; i < CommandCount; i++) {
            command(ListAddress + 8 * i, pattern[i % 12][0], pattern[i % 12][1]);
        }
        command(ListAddress + 8 * CommandCount, 0xDF000000, 0);
    }
    uint8_t* rdram() { return reinterpret_cast<uint8_t*>(storage.data()); }
    void command(uint32_t address, uint32_t w0, uint32_t w1) {
        std::memcpy(rdram() + address, &w0, 4);
        std::memcpy(rdram() + address + 4, &w1, 4);
    }
    const DisplayList* at(uint32_t address) { return reinterpret_cast<const DisplayList*>(rdram() + address); }
};

void BM_DisplayListStateCommands(benchmark::State& s) {
    Bench b;
    for (auto _ : s) {
        b.interpreter.processDisplayLists(ListAddress, b.at(ListAddress));
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * (CommandCount + 1));
}
BENCHMARK(BM_DisplayListStateCommands);

void BM_RawRDPStateCommands(benchmark::State& s) {
    Bench b;
    for (auto _ : s) {
        b.interpreter.processRDPLists(ListAddress, b.at(ListAddress), b.at(ListAddress + 8 * CommandCount));
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * CommandCount);
}
BENCHMARK(BM_RawRDPStateCommands);

}  // namespace
