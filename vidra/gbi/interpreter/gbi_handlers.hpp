#pragma once
// Handlers that several command tables share, and the small helpers every
// table's handlers use to reach the RSP, the RDP and the command pointer.

#include "gbi/interpreter/gbi.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace Vidra::gbi_handlers {

using Command = const DisplayList**;

inline RSP& rspOf(State* state) { return *state->rsp; }
inline RDP& rdpOf(State* state) { return *state->rdp; }

// Leaves the command pointer 8 bytes before the target, so the interpreter's
// step lands on it; a target outside RDRAM ends the list there.
inline void jumpTo(State* state, Command command, uint32_t physicalAddress) {
    *command = reinterpret_cast<const DisplayList*>(state->rdram + physicalAddress) - 1;
}

void noOperation(State* state, Command command);
void displayList(State* state, Command command);
void endDisplayList(State* state, Command command);
void rdpHalf1(State* state, Command command);
void rdpHalf2(State* state, Command command);
void modifyVertexCommand(State* state, Command command);
void branchZCommand(State* state, Command command);
void loadUCodeCommand(State* state, Command command);
void twoTriangles(State* state, Command command);
void setTextureImage(State* state, Command command);
void setDepthImage(State* state, Command command);
void setColorImage(State* state, Command command);
// The image commands that resolve segmented addresses through the RSP.
void installImageCommands(GBITable& table);

}  // namespace Vidra::gbi_handlers
