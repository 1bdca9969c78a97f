#pragma once
// Vidra::Interpreter: runs one graphics task at a time, a display list through
// the command table of its microcode or a raw list of RDP commands.

#include <cstdint>

#include "gbi/interpreter/gbi.hpp"

namespace Vidra {

class State;

class Interpreter {
public:
    // Guards against endless lists: a task that runs more commands than this,
    // or nests calls deeper, is ended with one line on the error stream.
    static constexpr uint64_t DefaultMaxCommandsPerTask = 1ull << 26;
    static constexpr size_t MaxDisplayListDepth = 4096;

    State* state = nullptr;
    GBIManager gbiManager;
    GBITable* activeTable = nullptr;
    uint8_t extendedOpcode = 0;
    GBIFunction extendedFunction = nullptr;
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;

    Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setState(State* state);
    void loadUCode(uint32_t textAddress, uint32_t dataAddress, bool newTask);
    // start = RDRAM base + address.
    void processDisplayLists(uint32_t address, const DisplayList* start);
    // Runs [begin, end); a command cut by end waits in the RDP for the next call.
    void processRDPLists(uint32_t address, const DisplayList* begin, const DisplayList* end);

    // Detection runs against this database; tests give a synthetic one.
    const GBIDatabase* database = nullptr;
    uint64_t maxCommandsPerTask = DefaultMaxCommandsPerTask;
};

}  // namespace Vidra
