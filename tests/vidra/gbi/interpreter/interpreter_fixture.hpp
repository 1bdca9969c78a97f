#pragma once
// A small guest memory with a State and an Interpreter over it, and writers
// that lay values out as the console sees them: words in host order,
// halfwords at address ^ 2, bytes at address ^ 3.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace vidra_test {

constexpr uint64_t TestRDRAMSize = 0x200000;

struct GuestRAM {
    std::vector<uint64_t> storage = std::vector<uint64_t>(TestRDRAMSize / 8, 0);
    uint8_t* data() { return reinterpret_cast<uint8_t*>(storage.data()); }

    void word(uint32_t address, uint32_t value) { std::memcpy(data() + address, &value, 4); }
    uint32_t word(uint32_t address) {
        uint32_t value;
        std::memcpy(&value, data() + address, 4);
        return value;
    }
    void half(uint32_t address, uint16_t value) { std::memcpy(data() + (address ^ 2), &value, 2); }
    void byte(uint32_t address, uint8_t value) { data()[address ^ 3] = value; }
    void command(uint32_t address, uint32_t w0, uint32_t w1) {
        word(address, w0);
        word(address + 4, w1);
    }
    // An N64 Mtx: integer halves at 0..31, fraction halves at 32..63.
    void matrix(uint32_t address, const float (&m)[4][4]) {
        for (uint32_t r = 0; r < 4; r++) {
            for (uint32_t c = 0; c < 4; c++) {
                const uint32_t fixed = uint32_t(int32_t(m[r][c] * 65536.0f));
                half(address + (r * 4 + c) * 2, uint16_t(fixed >> 16));
                half(address + 32 + (r * 4 + c) * 2, uint16_t(fixed & 0xFFFF));
            }
        }
    }
};

struct Fixture {
    GuestRAM ram;
    uint32_t miInterrupt = 0;
    int interruptChecks = 0;
    Vidra::Interpreter interpreter;
    std::unique_ptr<Vidra::State> state;

    Fixture() {
        state = std::make_unique<Vidra::State>(ram.data(), &miInterrupt, [this] { interruptChecks++; },
                                               TestRDRAMSize);
        interpreter.setState(state.get());
        state->rdp->setCommandTable(interpreter.gbiManager.rawRDPTable());
    }
    const Vidra::DisplayList* at(uint32_t address) {
        return reinterpret_cast<const Vidra::DisplayList*>(ram.data() + address);
    }
    void runList(uint32_t address) { interpreter.processDisplayLists(address, at(address)); }
    void runRaw(uint32_t begin, uint32_t end) { interpreter.processRDPLists(begin, at(begin), at(end)); }
};

// XXH3-64 of the first `size` bytes, computed by xxhsum from a file.
uint64_t xxhsumPrefix(const uint8_t* bytes, size_t size);

}  // namespace vidra_test
