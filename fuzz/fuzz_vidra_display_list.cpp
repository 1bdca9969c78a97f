// Runs arbitrary bytes as a graphics task in guest memory: the first byte
// picks the microcode family (raw RDP lists, or a display list through that
// family's table), the next ones the list's split and a few switches, the
// rest are the commands. Each task ends its framebuffer pair, so the draws
// it gathered are flushed and their framebuffers registered. No input may
// fault the host or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace {

constexpr uint64_t GuestBytes = 0x100000;
constexpr uint32_t ListAddress = 0x1000;

struct Harness {
    std::vector<uint64_t> storage = std::vector<uint64_t>(GuestBytes / 8);
    uint32_t miInterrupt = 0;
    Vidra::Interpreter interpreter;
    std::unique_ptr<Vidra::State> state;

    Harness() {
        state = std::make_unique<Vidra::State>(reinterpret_cast<uint8_t*>(storage.data()), &miInterrupt, [] {},
                                               GuestBytes);
        interpreter.setState(state.get());
        state->rdp->setCommandTable(interpreter.gbiManager.rawRDPTable());
        // Endless lists end far sooner than in play, so every input finishes quickly.
        interpreter.maxCommandsPerTask = 1 << 16;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    Harness h;
    uint8_t* rdram = reinterpret_cast<uint8_t*>(h.storage.data());
    const uint32_t family = data[0] % Vidra::GBIUcodeCount;
    const uint8_t split = data[1];
    h.state->extendedRDRAM = (data[2] & 1) != 0;
    for (uint32_t i = 0; i < 16; i++) {
        h.state->rsp->setSegment(i, (uint32_t(data[3]) * 0x1000 * i) & 0xFFFFFF);
    }
    const size_t bytes = std::min<size_t>(size - 4, GuestBytes - ListAddress);
    std::memcpy(rdram + ListAddress, data + 4, bytes);

    const auto* list = reinterpret_cast<const Vidra::DisplayList*>(rdram + ListAddress);
    if (family == uint32_t(Vidra::GBIUcode::RDP)) {
        // Two calls, cut where the split byte says, so partial commands carry over.
        const size_t cut = bytes * split / 255;
        const uint8_t* begin = rdram + ListAddress;
        h.interpreter.processRDPLists(ListAddress, list, reinterpret_cast<const Vidra::DisplayList*>(begin + cut));
        h.interpreter.processRDPLists(ListAddress, reinterpret_cast<const Vidra::DisplayList*>(begin + cut),
                                      reinterpret_cast<const Vidra::DisplayList*>(begin + bytes));
    } else {
        h.interpreter.activeTable = &h.interpreter.gbiManager.setupTable(Vidra::GBIUcode(family));
        h.state->rsp->setGBI(*h.interpreter.activeTable);
        if (split & 1) {
            h.state->enableExtendedGBI(split);
        }
        h.interpreter.processDisplayLists(ListAddress, list);
    }
    h.state->flush();
    h.state->submitFramebufferPair(Vidra::FramebufferPair::ProcessedAllDisplayLists);
    return 0;
}
