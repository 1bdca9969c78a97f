// The RDP command handlers, installed at their display-list opcodes
// (0xE4-0xFF) in every family's table and at opcode & 0x3F in the raw table.

#include "gbi/interpreter/rdp.hpp"

#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

using Command = const DisplayList**;

// Handlers dereference state->rdp without a check, so it has to be set before a list runs. They
// receive a pointer to the list pointer, which lets a handler move it or end the list.
RDP& rdpOf(State* state) { return *state->rdp; }

// Serves opcode 0 and the load, pipe and tile syncs. It neither flushes nor marks anything, so
// these commands do not split a batch of draws.
void noOperation(State*, Command) {}

void setColorImageCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // The width field holds the width minus one: 319 stands for 320 pixels. The address goes
    // through whole, since RDP::maskImageAddress needs bit 31 to recognise an extended one.
    rdpOf(state).setColorImage(uint8_t(c.w0Bits(21, 3)), uint8_t(c.w0Bits(19, 2)), uint16_t(c.w0Bits(0, 12) + 1),
                               c.w1);
}

void setDepthImageCommand(State* state, Command command) { rdpOf(state).setDepthImage((*command)->w1); }

void setTextureImageCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setTextureImage(uint8_t(c.w0Bits(21, 3)), uint8_t(c.w0Bits(19, 2)), uint16_t(c.w0Bits(0, 12) + 1),
                                 c.w1);
}

void setCombineCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // The whole of w0 goes into the low half, opcode byte included, and w1 into the high half.
    // Code that unpacks the combiner has to use this layout.
    rdpOf(state).setCombine(uint64_t(c.w0) | (uint64_t(c.w1) << 32));
}

void setEnvColorCommand(State* state, Command command) { rdpOf(state).setEnvColor((*command)->w1); }

void setPrimColorCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setPrimColor(uint8_t(c.w0Bits(0, 8)), uint8_t(c.w0Bits(8, 5)), c.w1);
}

void setBlendColorCommand(State* state, Command command) { rdpOf(state).setBlendColor((*command)->w1); }

void setFogColorCommand(State* state, Command command) { rdpOf(state).setFogColor((*command)->w1); }

void setFillColorCommand(State* state, Command command) { rdpOf(state).setFillColor((*command)->w1); }

void fillRectangleCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // The lower right corner is in w0 and the upper left in w1, the reverse of the scissor
    // command. A w0 of 0xF64FC3BC holds 0x4FC and 0x3BC, 1276 and 956 quarter pixels, or pixel
    // 319, 239.
    rdpOf(state).fillRectangle(int32_t(c.w1Bits(12, 12)), int32_t(c.w1Bits(0, 12)), int32_t(c.w0Bits(12, 12)),
                               int32_t(c.w0Bits(0, 12)));
}

void setTileCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // The low 20 bits of w1 hold two groups of ten, T above S. Each group has, from its lowest
    // bit, a 4-bit shift, a 4-bit mask and a 2-bit mode, while setTile takes them pairwise with T
    // first.
    rdpOf(state).setTile(uint8_t(c.w1Bits(24, 3)), uint8_t(c.w0Bits(21, 3)), uint8_t(c.w0Bits(19, 2)),
                         uint16_t(c.w0Bits(9, 9)), uint16_t(c.w0Bits(0, 9)), uint8_t(c.w1Bits(20, 4)),
                         uint8_t(c.w1Bits(18, 2)), uint8_t(c.w1Bits(8, 2)), uint8_t(c.w1Bits(14, 4)),
                         uint8_t(c.w1Bits(4, 4)), uint8_t(c.w1Bits(10, 4)), uint8_t(c.w1Bits(0, 4)));
}

// The load commands and the tile size command share this layout: the first corner in w0, the tile
// and second corner in w1. Each field is a raw 12-bit number, whose meaning is left to the RDP
// method.
struct TileRange {
    uint8_t tile;
    uint16_t uls, ult, lrs, lrt;
};

TileRange tileRange(const DisplayList& c) {
    return {uint8_t(c.w1Bits(24, 3)), uint16_t(c.w0Bits(12, 12)), uint16_t(c.w0Bits(0, 12)),
            uint16_t(c.w1Bits(12, 12)), uint16_t(c.w1Bits(0, 12))};
}

void loadTileCommand(State* state, Command command) {
    const TileRange r = tileRange(**command);
    rdpOf(state).loadTile(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void loadBlockCommand(State* state, Command command) {
    const TileRange r = tileRange(**command);
    // For a block load the last field is not a coordinate: r.lrt carries dxt.
    rdpOf(state).loadBlock(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void setTileSizeCommand(State* state, Command command) {
    const TileRange r = tileRange(**command);
    rdpOf(state).setTileSize(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void loadTLUTCommand(State* state, Command command) {
    const TileRange r = tileRange(**command);
    rdpOf(state).loadTLUT(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void setOtherModeCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // The top byte of w0 is the opcode, so only 24 bits of the high word are mode bits.
    rdpOf(state).setOtherMode(c.w0Bits(0, 24), c.w1);
}

void setPrimDepthCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setPrimDepth(uint16_t(c.w1Bits(16, 16)), uint16_t(c.w1Bits(0, 16)));
}

void setScissorCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setScissor(uint8_t(c.w1Bits(24, 2)), uint16_t(c.w0Bits(12, 12)), uint16_t(c.w0Bits(0, 12)),
                            uint16_t(c.w1Bits(12, 12)), uint16_t(c.w1Bits(0, 12)));
}

void setConvertCommand(State* state, Command command) {
    const DisplayList& c = **command;
    // K2 straddles the two words: its upper 4 bits end w0 and its lower 5 begin w1. With 0b1010
    // and 0b00011 it becomes (10 << 5) | 3 = 323.
    rdpOf(state).setConvert(int32_t(c.w0Bits(13, 9)), int32_t(c.w0Bits(4, 9)),
                            int32_t((c.w0Bits(0, 4) << 5) | c.w1Bits(27, 5)), int32_t(c.w1Bits(18, 9)),
                            int32_t(c.w1Bits(9, 9)), int32_t(c.w1Bits(0, 9)));
}

void setKeyRCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setKeyR(uint8_t(c.w1Bits(8, 8)), uint8_t(c.w1Bits(0, 8)), uint16_t(c.w1Bits(16, 12)));
}

void setKeyGBCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rdpOf(state).setKeyGB(uint8_t(c.w1Bits(24, 8)), uint8_t(c.w1Bits(16, 8)), uint16_t(c.w0Bits(12, 12)),
                          uint8_t(c.w1Bits(8, 8)), uint8_t(c.w1Bits(0, 8)));
}

void fullSyncCommand(State* state, Command) {
    // The sync has to finish before the interrupt, because the interrupt tells the guest that the
    // RDP is done and its results may be used.
    state->fullSync();
    state->dpInterrupt();
}

// Shared by both modes, which differ only in where the two extra words lie. The casts to int16_t
// keep the sign of the coordinates and steps: 0xFFE0 in the upper half of sw is an S of -32, one
// texel to the left in 10.5 format.
void textureRectangleWords(State* state, const DisplayList& c, uint32_t sw, uint32_t stepsWord, bool flip) {
    rdpOf(state).textureRectangle(int32_t(c.w1Bits(12, 12)), int32_t(c.w1Bits(0, 12)), int32_t(c.w0Bits(12, 12)),
                                  int32_t(c.w0Bits(0, 12)), uint8_t(c.w1Bits(24, 3)), int16_t(sw >> 16),
                                  int16_t(sw & 0xFFFF), int16_t(stepsWord >> 16), int16_t(stepsWord & 0xFFFF), flip);
}

// Display-list mode: S, T and the steps come in the w1 of the next two
// commands, and the pointer is left on the second of them. A rectangle whose
// two commands lie beyond guest memory ends the list.
void textureRectangleListCommand(State* state, Command command, bool flip) {
    const DisplayList* first = *command;
    const uint64_t offset = uint64_t(reinterpret_cast<const uint8_t*>(first) - state->rdram);
    // The check covers all three commands before first[1] or first[2] is read, so a rectangle at
    // the very end of guest memory draws nothing.
    if (!state->rdramRange(offset, 3 * sizeof(DisplayList))) {
        *command = nullptr;
        return;
    }
    textureRectangleWords(state, first[0], first[1].w1, first[2].w1, flip);
    *command = first + 2;
}

void textureRectangleCommand(State* state, Command command) { textureRectangleListCommand(state, command, false); }
void textureRectangleFlipCommand(State* state, Command command) { textureRectangleListCommand(state, command, true); }

// Raw mode: the command's second 64-bit word carries S, T (w0) and the steps (w1).
void rawTextureRectangle(State* state, Command command, bool flip) {
    // The pointer stays on the first word here. rdpCommandLength gives 2 for opcodes 0x24 and
    // 0x25, so the second word is counted as part of this command.
    const DisplayList* c = *command;
    textureRectangleWords(state, c[0], c[1].w0, c[1].w1, flip);
}

void rawTextureRectangleCommand(State* state, Command command) { rawTextureRectangle(state, command, false); }
void rawTextureRectangleFlipCommand(State* state, Command command) { rawTextureRectangle(state, command, true); }

void rawTriangleCommand(State* state, Command command) {
    // Six bits drop the top two of the opcode byte, so 0xCF and 0x0F both arrive as 0x0F, whose
    // low three bits select the coefficient blocks.
    rdpOf(state).drawRawTriangle(*command, (*command)->w0Bits(24, 6));
}

// One row serves both tables. Masking keeps the opcodes distinct, as they all lie in 0xC0-0xFF:
// 0xE4 becomes 0x24 and 0xFF becomes 0x3F.
struct CommandEntry {
    uint8_t opcode;  // display-list opcode; raw lists use opcode & 0x3F
    GBIFunction listFunction;
    GBIFunction rawFunction;
};

// Only the two texture rectangles need different handlers, because their extra words are laid out
// differently in each mode. An opcode without a row, such as 0xF1, leaves its table slot as it
// was.
constexpr CommandEntry commandEntries[] = {
    {0xFF, setColorImageCommand, setColorImageCommand},
    {0xFE, setDepthImageCommand, setDepthImageCommand},
    {0xFD, setTextureImageCommand, setTextureImageCommand},
    {0xFC, setCombineCommand, setCombineCommand},
    {0xFB, setEnvColorCommand, setEnvColorCommand},
    {0xFA, setPrimColorCommand, setPrimColorCommand},
    {0xF9, setBlendColorCommand, setBlendColorCommand},
    {0xF8, setFogColorCommand, setFogColorCommand},
    {0xF7, setFillColorCommand, setFillColorCommand},
    {0xF6, fillRectangleCommand, fillRectangleCommand},
    {0xF5, setTileCommand, setTileCommand},
    {0xF4, loadTileCommand, loadTileCommand},
    {0xF3, loadBlockCommand, loadBlockCommand},
    {0xF2, setTileSizeCommand, setTileSizeCommand},
    {0xF0, loadTLUTCommand, loadTLUTCommand},
    {0xEF, setOtherModeCommand, setOtherModeCommand},
    {0xEE, setPrimDepthCommand, setPrimDepthCommand},
    {0xED, setScissorCommand, setScissorCommand},
    {0xEC, setConvertCommand, setConvertCommand},
    {0xEB, setKeyRCommand, setKeyRCommand},
    {0xEA, setKeyGBCommand, setKeyGBCommand},
    {0xE9, fullSyncCommand, fullSyncCommand},
    {0xE8, noOperation, noOperation},
    {0xE7, noOperation, noOperation},
    {0xE6, noOperation, noOperation},
    {0xE5, textureRectangleFlipCommand, rawTextureRectangleFlipCommand},
    {0xE4, textureRectangleCommand, rawTextureRectangleCommand},
};

}  // namespace

// Overwrites only the RDP slots and slot 0, so the order matters when other code fills the same
// table: whichever writes a shared slot last wins.
void RDP::setupRDPCommands(GBITable& table, bool displayListMode) {
    table.functions[0] = noOperation;
    for (const CommandEntry& entry : commandEntries) {
        if (displayListMode) {
            table.functions[entry.opcode] = entry.listFunction;
        } else {
            table.functions[entry.opcode & 0x3F] = entry.rawFunction;
        }
    }
    // Triangle opcodes go into the raw table only. In a display list, 0x08-0x0F belong to the
    // microcode, so those slots are left untouched.
    if (!displayListMode) {
        for (uint32_t opcode = 0x08; opcode <= 0x0F; opcode++) {
            table.functions[opcode] = rawTriangleCommand;
        }
    }
}

}  // namespace Vidra
