// Command tables of the F3DEX2 family: F3DEX2, F3DZEX2 and L3DEX2, whose
// display lists the game itself sends.

#include <algorithm>

#include "gbi/interpreter/gbi_handlers.hpp"

namespace Vidra {

namespace {

using namespace gbi_handlers;

// F3DEX2 commands are decoded here into the same RSP calls the older family makes, but with other
// opcodes, field positions and constants. setupF3DEX2 fills the table, borrowing the shared
// handlers for calls, branches and images; F3DZEX2 and L3DEX2 start from that table and then
// assign their own entries. Most handlers only unpack the current command, while the matrix
// handler also depends on the RSP's push bit and the branches on the word saved by rdpHalf1.
constexpr int F3DEX2Constants[][2] = {
    {ConstantMtxProjectionCounterpart, 0}, {ConstantMtxProjection, 4},      {ConstantMtxLoadCounterpart, 0},
    {ConstantMtxLoad, 2},                  {ConstantMtxPushCounterpart, 0}, {ConstantMtxPush, 1},
    {ConstantGeometryValue, 0},            {ConstantShadingSmooth, 0x200000}, {ConstantCullFront, 0x200},
    {ConstantCullBack, 0x400},             {ConstantCullBoth, 0x600},
};

// Move-word indices.
constexpr uint32_t WordMatrix = 0;
constexpr uint32_t WordLightCount = 2;
constexpr uint32_t WordSegment = 6;
constexpr uint32_t WordFog = 8;
constexpr uint32_t WordLightColor = 10;
constexpr uint32_t WordPerspectiveNormalize = 12;
// Move-memory indices.
constexpr uint32_t MemoryViewport = 8;
constexpr uint32_t MemoryLight = 10;
constexpr uint32_t MemoryMatrix = 14;
constexpr uint32_t LightStride = 24;
// Two 24-byte look-at records come before the lights, so light 0 starts at offset 0x30.
constexpr uint32_t LookAtOffsetLimit = 0x30;

void vertex(State* state, Command command) {
    const DisplayList& c = **command;
    const uint32_t count = c.w0Bits(12, 8);
    // The command stores the slot after the last vertex, doubled, rather than the first slot. With
    // w0 = 0x0100400E the count is 4 and the end is 7, so loading starts at slot 3.
    const uint32_t end = c.w0Bits(1, 7);
    // A count beyond the end wraps the start past 255, so the RSP ignores the load.
    rspOf(state).setVertex(c.w1, uint8_t(count), end - count);
}

void triangle(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w0Bits(17, 7), c.w0Bits(9, 7), c.w0Bits(1, 7));
}

// Acts only on a low byte of 1 and when the detected microcode has its hVariant flag set. The null
// tests come first because the flag is reached through the interpreter's active table.
void combinedMatrix(State* state, Command command) {
    const Interpreter* interpreter = state->context.interpreter;
    if ((*command)->w0Bits(0, 8) == 1 && interpreter != nullptr && interpreter->activeTable != nullptr &&
        interpreter->activeTable->flags.hVariant != 0) {
        rspOf(state).computeModelViewProjection();
    }
}

void texture(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setTexture(uint8_t(c.w0Bits(8, 3)), uint8_t(c.w0Bits(11, 3)), uint8_t(c.w0Bits(1, 7)),
                            uint16_t(c.w1Bits(16, 16)), uint16_t(c.w1Bits(0, 16)));
}

// w1 counts bytes and a matrix takes 64, so 128 pops two and anything below 64 asks for zero pops.
void popMatrix(State* state, Command command) { rspOf(state).popMatrix((*command)->w1 >> 6); }

// One command both clears and sets bits: w0 carries the mask of bits to keep and w1 the bits to
// add, work that F3D splits over two opcodes.
void geometryMode(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).modifyGeometryMode(c.w0Bits(0, 24), c.w1);
}

void matrix(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    // The push bit arrives inverted, and the XOR turns it back before the RSP reads it. If mtxPush
    // is 1, a parameter byte of 0 becomes 1 and requests a push.
    rsp.matrix(c.w1, uint8_t(c.w0Bits(0, 8) ^ rsp.mtxPush));
}

// The target index is above the offset here, the reverse of the F3D layout. Unlisted targets are
// ignored.
void moveWord(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    const uint32_t offset = c.w0Bits(0, 16);
    const uint32_t value = c.w1;
    switch (c.w0Bits(16, 8)) {
    case WordMatrix: rsp.insertMatrix(offset, value); break;
    // Counts clamp to the eight light records before they are narrowed.
    case WordLightCount: rsp.setLightCount(uint8_t(std::min<uint32_t>(value / LightStride, RSP::MaxLightIndex))); break;
    // The offset is four times the segment number, so 0x18 selects segment 6.
    case WordSegment: rsp.setSegment(c.w0Bits(2, 4), value); break;
    case WordFog: rsp.setFog(int16_t(value >> 16), int16_t(value & 0xFFFF)); break;
    case WordLightColor:
        // Division rounds down, so any offset within a 24-byte record reaches its light: 0x18 and
        // 0x1C both mean light 1. Testing before the cast stops a large index from wrapping into
        // range.
        if (offset / LightStride <= RSP::MaxLightIndex) {
            rsp.setLightColor(uint8_t(offset / LightStride), value);
        }
        break;
    // Only whether the value is zero matters here; the number itself is not passed on.
    case WordPerspectiveNormalize: rsp.setModelViewProjectionChanged(value == 0); break;
    default: break;
    }
}

void moveMemory(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    // The offset is stored in units of eight bytes, so a field of 6 means 48. The mask keeps the
    // result within one byte, which makes a field of 0x20 wrap to 0.
    const uint32_t offset = (c.w0Bits(8, 8) * 8) & 0xFF;
    switch (c.w0Bits(0, 8)) {
    case MemoryViewport: rsp.setViewport(c.w1); break;
    case MemoryLight:
        // Offsets below 0x30 address the look-at records, where 0 gives index 0 and 24 gives index
        // 1.
        if ((offset & 0xF0) < LookAtOffsetLimit) {
            rsp.setLookAt(uint8_t(offset / LightStride), c.w1);
        } else {
            // Subtracting two skips the look-at records: offset 0x48 is record 3 and therefore
            // light 1.
            rsp.setLight(uint8_t(offset / LightStride - 2), c.w1);
        }
        break;
    // Unlike in F3D, the matrix is not spread over the following commands, so the command pointer
    // stays put.
    case MemoryMatrix: rsp.forceMatrix(c.w1); break;
    default: break;
    }
}

// F3DEX2 gives the field as (32 - shift - length, length - 1).
void otherModeField(State* state, Command command, bool high) {
    const DisplayList& c = **command;
    const uint32_t lengthMinusOne = c.w0Bits(0, 8);
    // Recovers the plain shift: a 2-bit field at shift 20 arrives as (10, 1), and 31 - 1 - 10 =
    // 20. The arithmetic is signed because the two fields can add up to more than 31.
    const int32_t shift = 31 - int32_t(lengthMinusOne) - int32_t(c.w0Bits(8, 8));
    // A negative shift becomes 0 instead of wrapping to a huge unsigned value.
    const uint32_t clampedShift = shift > 0 ? uint32_t(shift) : 0u;
    if (high) {
        rspOf(state).setOtherModeH(lengthMinusOne + 1, clampedShift, c.w1);
    } else {
        rspOf(state).setOtherModeL(lengthMinusOne + 1, clampedShift, c.w1);
    }
}

void otherModeL(State* state, Command command) { otherModeField(state, command, false); }
void otherModeH(State* state, Command command) { otherModeField(state, command, true); }

// Supplies both mode words at once, 24 bits for the high one and 32 for the low one, with no shift
// or length.
void otherMode(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setOtherMode(c.w0Bits(0, 24), c.w1);
}

// Same scheme as branchZCommand, with the target taken from rdpHalf1, but with a 7-bit vertex
// index.
void branchW(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).branchW(state->rdpHalf1, uint16_t(c.w0Bits(1, 7)), c.w1, command);
}

}  // namespace

void setupF3DEX2(GBITable& table) {
    table.functions[0x00] = noOperation;
    table.functions[0x01] = vertex;
    table.functions[0x02] = modifyVertexCommand;
    table.functions[0x03] = noOperation;
    table.functions[0x04] = branchZCommand;
    table.functions[0x05] = triangle;
    table.functions[0x06] = twoTriangles;
    table.functions[0x07] = twoTriangles;
    table.functions[0x08] = noOperation;
    table.functions[0xD5] = combinedMatrix;
    table.functions[0xD6] = noOperation;
    table.functions[0xD7] = texture;
    table.functions[0xD8] = popMatrix;
    table.functions[0xD9] = geometryMode;
    table.functions[0xDA] = matrix;
    table.functions[0xDB] = moveWord;
    table.functions[0xDC] = moveMemory;
    table.functions[0xDD] = loadUCodeCommand;
    table.functions[0xDE] = displayList;
    table.functions[0xDF] = endDisplayList;
    table.functions[0xE0] = extendedControl;
    table.functions[0xE1] = rdpHalf1;
    table.functions[0xE2] = otherModeL;
    table.functions[0xE3] = otherModeH;
    table.functions[0xEF] = otherMode;
    table.functions[0xF1] = rdpHalf2;
    // Runs over a table that already holds the RDP commands, so the segmented-address versions
    // take over 0xFD to 0xFF.
    installImageCommands(table);
    table.constants.clear();
    for (const auto& [key, value] : F3DEX2Constants) {
        table.constants[key] = value;
    }
    // No defaults are restored on reset or load, whereas the F3D tables reset look-at vectors and
    // fog.
    table.resetFunction = nullptr;
    table.loadFunction = nullptr;
}

void setupF3DZEX2(GBITable& table) {
    setupF3DEX2(table);
    // The only difference from F3DEX2 is that opcode 0x04 branches on W instead of Z.
    table.functions[0x04] = branchW;
}

void setupL3DEX2(GBITable& table) {
    setupF3DEX2(table);
    table.functions[0x08] = noOperation;
}

}  // namespace Vidra
