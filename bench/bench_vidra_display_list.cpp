// The display-list interpreter's command rate: a list of RDP state commands
// (colours, combiner, tiles, other mode, scissor) run raw and through a
// family table that holds the RDP commands and an end command; and the
// triangle rate of an F3DEX2 list of 32-vertex loads and triangles.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace {

using namespace Vidra;

// Bench builds a guest memory image, writes a command list into it and wires a State and an
// Interpreter to it. The two state benchmarks hand that same list to the interpreter, one as a
// display list that runs until its end command, the other as a raw RDP range with explicit bounds.
// TriangleBench derives from Bench, switches to the F3DEX2 table and writes its own list over the
// start of the first. Lists are built once in the constructors, so the timed loops only interpret
// them.
constexpr uint64_t GuestBytes = 0x400000;
constexpr uint32_t ListAddress = 0x10000;
constexpr uint32_t CommandCount = 16384;

struct Bench {
    // Held as 64-bit words so the byte pointer cast to DisplayList is aligned. State keeps working
    // on this memory and on miInterrupt, so both are declared before it and destroyed after it.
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
        // The twelve commands repeat; 16384 = 12 * 1365 + 4, so the last round stops after the
        // scissor command's predecessors, at 0xFC121824.
        for (uint32_t i = 0; i < CommandCount; i++) {
            command(ListAddress + 8 * i, pattern[i % 12][0], pattern[i % 12][1]);
        }
        // Sits just past the counted commands, at 0x10000 + 8 * 16384 = 0x30000. The raw benchmark
        // passes this address as its end, so it counts 16384 items where the display list counts
        // 16385.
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

// Each batch loads 32 vertices and draws them as 30 triangles: two-triangle
// commands over a strip, as the game's meshes come.
struct TriangleBench : Bench {
    static constexpr uint32_t VertexAddress = 0x200000;
    static constexpr uint32_t MatrixAddress = 0x1F0000;
    static constexpr uint32_t ViewportAddress = 0x1F0100;
    static constexpr uint32_t Batches = 256;
    static constexpr uint32_t TrianglesPerBatch = 30;

    uint32_t cursor = ListAddress;

    void add(uint32_t w0, uint32_t w1) {
        command(cursor, w0, w1);
        cursor += 8;
    }
    // Commands are stored as host-order 32-bit words, which on a little-endian host swaps the two
    // halves of each word. Flipping address bit 1 puts a guest half where a word read expects it:
    // guest 0x200000 lands at 0x200002.
    void half(uint32_t address, uint16_t value) { std::memcpy(rdram() + (address ^ 2), &value, 2); }

    TriangleBench() {
        GBITable& f3dex2 = interpreter.gbiManager.setupTable(GBIUcode::F3DEX2);
        interpreter.activeTable = &f3dex2;
        state->rsp->setGBI(f3dex2);
        // Sets the integer halves of the diagonal, at byte offsets 0, 10, 20 and 30. The rest of
        // the memory is still zero, which makes this the identity matrix.
        for (uint32_t i = 0; i < 4; i++) {
            half(MatrixAddress + (i * 4 + i) * 2, 1);
        }
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            half(ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
        // Two rows of 16 vertices, 16 bytes apart: x runs from -64 to 56 in steps of 8, y is -8
        // for vertices 0 to 15 and 8 for 16 to 31.
        for (uint32_t v = 0; v < 32; v++) {
            const uint32_t at = VertexAddress + 16 * v;
            half(at, uint16_t(int16_t((v % 16) * 8 - 64)));
            half(at + 2, uint16_t(int16_t((v / 16) * 16 - 8)));
            half(at + 8, uint16_t(v * 32));
        }
        add(0xFF100000 | (320 - 1), 0x100000);
        add(0xFE000000, 0x140000);
        add(0xED000000, (320u * 4 << 12) | (240u * 4));
        add(0xDA380007, MatrixAddress);
        add(0xDA380003, MatrixAddress);
        add(0xDC080008, ViewportAddress);
        for (uint32_t b = 0; b < Batches; b++) {
            add(0x01000000 | (32u << 12) | (32u << 1), VertexAddress);
            for (uint32_t t = 0; t < TrianglesPerBatch; t += 2) {
                const uint32_t i = t / 2;
                // Each index is stored doubled in its own byte, hence shifts of 17, 9 and 1. For i
                // = 14 the pair is (14, 15, 30) and (15, 31, 30), which reaches the last loaded
                // vertex and no further.
                auto tri = [](uint32_t a, uint32_t b2, uint32_t c) { return (a << 17) | (b2 << 9) | (c << 1); };
                add(0x06000000 | tri(i, i + 1, i + 16), tri(i + 1, i + 17, i + 16));
            }
        }
        add(0xDF000000, 0);
    }
};

void BM_F3DEX2Triangles(benchmark::State& s) {
    TriangleBench b;
    for (auto _ : s) {
        // Each run is a frame of its own: the draw data starts empty.
        b.state->currentWorkload().reset();
        // These two values live in the RDP and RSP, outside the workload just reset, so they are
        // set by hand to keep the previous run's state out of this one.
        b.state->rdp->colorImageChanged = true;
        b.state->rsp->projectionIndex = -1;
        b.interpreter.processDisplayLists(ListAddress, b.at(ListAddress));
        b.state->flush();
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * TriangleBench::Batches * TriangleBench::TrianglesPerBatch);
}
BENCHMARK(BM_F3DEX2Triangles);

}  // namespace
