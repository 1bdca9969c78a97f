// The display-list interpreter: microcode selection per task, the command
// loop of display lists and the walker of raw RDP lists with its partial
// trailing command.

#include "gbi/interpreter/interpreter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

constexpr uint32_t UCodeAddressMask = 0xFFFFF8;

}  // namespace

Interpreter::Interpreter() { extendedFunction = gbiManager.getExtendedFunction(); }

void Interpreter::setState(State* newState) {
    state = newState;
    // The State reaches the interpreter through its context for the extended
    // opcode; set-up replaces the context with the Application's, which names it too.
    if (state != nullptr && state->context.interpreter == nullptr) {
        state->context.interpreter = this;
    }
}

void Interpreter::loadUCode(uint32_t textAddress, uint32_t dataAddress, bool newTask) {
    if (!newTask) {
        state->flush();
    }
    textAddress &= UCodeAddressMask;
    dataAddress &= UCodeAddressMask;
    if (textAddress != lastTextAddress || dataAddress != lastDataAddress) {
        activeTable = database != nullptr
                          ? gbiManager.detect(*database, state->rdram, state->rdramSize, textAddress, dataAddress)
                          : gbiManager.detect(state->rdram, state->rdramSize, textAddress, dataAddress);
        if (activeTable != nullptr) {
            state->rsp->setGBI(*activeTable);
        }
        lastTextAddress = textAddress;
        lastDataAddress = dataAddress;
    }
    if (activeTable != nullptr) {
        GBIInitFunction callback = newTask ? activeTable->resetFunction : activeTable->loadFunction;
        if (callback != nullptr) {
            callback(state);
        }
    }
}

void Interpreter::processDisplayLists(uint32_t address, const DisplayList* start) {
    state->displayListTimer.start();
    state->displayListAddress = address;
    state->displayListCounter++;
    state->checkRDRAMChanges();

    // Without a recognised microcode the task is skipped.
    if (activeTable == nullptr) {
        state->displayListTimer.end();
        return;
    }

    const uintptr_t base = reinterpret_cast<uintptr_t>(state->rdram);
    const uint64_t lastCommand = state->rdramSize >= sizeof(DisplayList) ? state->rdramSize - sizeof(DisplayList) : 0;
    uint64_t commandCount = 0;
    const DisplayList* command = start;
    while (command != nullptr) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(command);
        if (at < base || at - base > lastCommand || state->rdramSize < sizeof(DisplayList)) {
            std::fprintf(stderr, "Display list command at 0x%llX lies outside RDRAM; the task ends.\n",
                         (unsigned long long)(at - base));
            break;
        }
        // The RSP fetches a display list in 8-byte commands: the low three
        // bits of an address it is sent to are not used.
        if (const uintptr_t misaligned = (at - base) & 7; misaligned != 0) {
            command = reinterpret_cast<const DisplayList*>(at - misaligned);
        }
        if (++commandCount > maxCommandsPerTask || state->displayListStack.size() > MaxDisplayListDepth) {
            std::fprintf(stderr, "Display list at 0x%X does not end; the task ends after %llu commands.\n", address,
                         (unsigned long long)(commandCount - 1));
            break;
        }
        const uint32_t opcode = command->w0 >> 24;
        if (extendedOpcode != 0 && extendedOpcode == opcode) {
            extendedFunction(state, &command);
        } else if (GBIFunction function = activeTable->functions[opcode]; function != nullptr) {
            function(state, &command);
        }
        // A mid-list microcode load that finds no known microcode leaves no
        // table to run the rest of the list with.
        if (command == nullptr || activeTable == nullptr) {
            break;
        }
        command++;
    }
    state->displayListStack.clear();
    state->displayListTimer.end();
}

void Interpreter::processRDPLists(uint32_t address, const DisplayList* begin, const DisplayList* end) {
    state->displayListTimer.start();
    state->displayListAddress = address;
    state->displayListCounter++;
    state->checkRDRAMChanges();

    RDP& rdp = *state->rdp;
    GBITable* table = rdp.rawCommandTable;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(begin);
    const uint8_t* limit = reinterpret_cast<const uint8_t*>(end);

    // The range must lie inside guest memory; a range that does not is refused whole.
    const uintptr_t base = reinterpret_cast<uintptr_t>(state->rdram);
    const uintptr_t from = reinterpret_cast<uintptr_t>(cursor);
    const uintptr_t to = reinterpret_cast<uintptr_t>(limit);
    if (from < to && (from < base || to - base > state->rdramSize)) {
        std::fprintf(stderr, "RDP list 0x%llX-0x%llX lies outside RDRAM; it is skipped.\n",
                     (unsigned long long)(from - base), (unsigned long long)(to - base));
        state->displayListTimer.end();
        return;
    }
    if (from >= to) {
        state->displayListTimer.end();
        return;
    }

    // A command cut by the end of the last list completes first. While fewer
    // than four bytes are held its opcode is unknown: the first eight are
    // gathered, then the rest its length asks for.
    while (rdp.partialMissing > 0 && cursor < limit) {
        const uint32_t n = uint32_t(std::min<uintptr_t>(uintptr_t(limit - cursor), rdp.partialMissing));
        std::memcpy(rdp.partialCommand + rdp.partialBytes, cursor, n);
        cursor += n;
        rdp.partialBytes += n;
        rdp.partialMissing -= n;
        if (rdp.partialMissing > 0) {
            break;
        }
        const uint32_t index = rdp.partialCommand[3] & 0x3F;
        const uint32_t needed = 8u * rdp.commandLengths[index];
        if (needed > rdp.partialBytes) {
            rdp.partialMissing = needed - rdp.partialBytes;
            continue;
        }
        if (table != nullptr && table->functions[index] != nullptr) {
            const DisplayList* buffered = reinterpret_cast<const DisplayList*>(rdp.partialCommand);
            table->functions[index](state, &buffered);
        }
        rdp.partialBytes = 0;
    }
    if (rdp.partialMissing > 0) {
        state->displayListTimer.end();
        return;
    }

    while (cursor < limit) {
        const uint32_t remaining = uint32_t(std::min<uintptr_t>(uintptr_t(limit - cursor), 0xFFFFFFFFu));
        if (remaining < 4) {
            std::memcpy(rdp.partialCommand, cursor, remaining);
            rdp.partialBytes = remaining;
            rdp.partialMissing = 8 - remaining;
            break;
        }
        const DisplayList* command = reinterpret_cast<const DisplayList*>(cursor);
        uint32_t opcodeWord;
        std::memcpy(&opcodeWord, cursor, sizeof(opcodeWord));
        const uint32_t index = (opcodeWord >> 24) & 0x3F;
        uint32_t length;
        if (extendedOpcode != 0 && extendedOpcode == index && remaining >= sizeof(DisplayList)) {
            // The command's data words follow it; it leaves the pointer on the last one it read.
            const DisplayList* first = command;
            extendedFunction(state, &command);
            length = command != nullptr && command > first ? uint32_t(command - first) + 1 : 1;
        } else {
            length = rdp.commandLengths[index];
            const uint32_t bytes = 8 * length;
            if (bytes > remaining) {
                std::memcpy(rdp.partialCommand, cursor, remaining);
                rdp.partialBytes = remaining;
                rdp.partialMissing = bytes - remaining;
                break;
            }
            if (table != nullptr && table->functions[index] != nullptr) {
                const DisplayList* copy = command;
                table->functions[index](state, &copy);
            }
        }
        if (command == nullptr) {
            break;
        }
        cursor += 8 * length;
    }
    state->displayListTimer.end();
}

}  // namespace Vidra
