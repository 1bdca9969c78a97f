// Command tables of the F3D family: F3D, its three game-specific variants and
// F3DEX, plus the handlers the F3DEX2 tables share with them.

#include "gbi/interpreter/gbi_handlers.hpp"

namespace Vidra {

namespace {

using namespace gbi_handlers;

// Each handler unpacks bit fields from the two words of the current command and passes them to the
// RSP. A setup function fills one opcode-indexed table: installCommon lays down the opcodes that
// F3D and F3DEX share, then the caller adds its own vertex and triangle handlers. The three
// variants run setupF3D first and then overwrite entries, so their assignments must stay after
// that call. Handlers get a pointer to the command pointer, so they can jump, return or skip data
// simply by changing it. Some commands work in pairs through State: rdpHalf1 stores a word that a
// later branch or microcode load reads.
constexpr int F3DConstants[][2] = {
    {ConstantMtxProjectionCounterpart, 0}, {ConstantMtxProjection, 1}, {ConstantMtxLoadCounterpart, 0},
    {ConstantMtxLoad, 2},                  {ConstantMtxPushCounterpart, 0}, {ConstantMtxPush, 4},
    {ConstantGeometryValue, 2},            {ConstantShadingSmooth, 0x200}, {ConstantCullFront, 0x1000},
    {ConstantCullBack, 0x2000},            {ConstantCullBoth, 0x3000},
};

// Move-memory indices of F3D.
constexpr uint32_t F3DMoveViewport = 0x80;
constexpr uint32_t F3DMoveLookAtY = 0x82;
constexpr uint32_t F3DMoveLookAtX = 0x84;
constexpr uint32_t F3DMoveLight0 = 0x86;
// Light indices advance by two, so 0x86 to 0x94 covers eight lights.
constexpr uint32_t F3DMoveLight7 = 0x94;
constexpr uint32_t F3DMoveMatrix = 0x9E;
// Move-word indices of F3D.
constexpr uint32_t F3DWordLightCount = 2;
constexpr uint32_t F3DWordSegment = 6;
constexpr uint32_t F3DWordFog = 8;
constexpr uint32_t F3DWordLightColor = 10;
constexpr uint32_t F3DWordModifyVertex = 12;
// Byte distance between two lights' colors in the move-word offset; F3DEX2 uses 24 instead.
constexpr uint32_t F3DLightColorStride = 32;
constexpr uint32_t F3DModifyVertexStride = 40;

// The parameter byte goes to the RSP unchanged, whereas the F3DEX2 handler first flips its push
// bit.
void f3dMatrix(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).matrix(c.w1, uint8_t(c.w0Bits(16, 8)));
}

// The index byte selects the destination and w1 gives the source address. An index that matches no
// branch, including an odd one within the light range, is ignored.
void f3dMoveMemory(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    const uint32_t index = c.w0Bits(16, 8);
    if (index == F3DMoveViewport) {
        rsp.setViewport(c.w1);
    } else if (index == F3DMoveLookAtY) {
        rsp.setLookAt(1, c.w1);
    } else if (index == F3DMoveLookAtX) {
        rsp.setLookAt(0, c.w1);
    } else if (index >= F3DMoveLight0 && index <= F3DMoveLight7 && (index & 1) == 0) {
        // Halving the distance from the first light gives its number: index 0x8A becomes (0x8A -
        // 0x86) / 2 = 2.
        rsp.setLight(uint8_t((index - F3DMoveLight0) / 2), c.w1);
    } else if (index == F3DMoveMatrix) {
        rsp.forceMatrix(c.w1);
        // The matrix fills the next three commands' words.
        *command += 3;
    }
}

// The count is stored minus one, so four bits express 1 to 16 vertices. With w0 = 0x04300040 the
// fields are 3 and 0, which loads four vertices from slot 0.
void f3dVertex(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setVertex(c.w1, uint8_t(c.w0Bits(20, 4) + 1), c.w0Bits(16, 4));
}

// Index bytes hold the vertex number times 10. The quad is split along its a-c diagonal: w1 =
// 0x000A141E gives vertices 0, 1, 2, 3 and the triangles (0, 1, 2) and (0, 2, 3).
void f3dQuad(State* state, Command command) {
    const DisplayList& c = **command;
    const uint32_t a = c.w1Bits(24, 8) / 10, b = c.w1Bits(16, 8) / 10, cc = c.w1Bits(8, 8) / 10,
                   d = c.w1Bits(0, 8) / 10;
    rspOf(state).drawIndexedTri(a, b, cc);
    rspOf(state).drawIndexedTri(a, cc, d);
}

void f3dClearGeometryMode(State* state, Command command) { rspOf(state).clearGeometryMode((*command)->w1); }
void f3dSetGeometryMode(State* state, Command command) { rspOf(state).setGeometryMode((*command)->w1); }

// The low byte is the field length and the next byte its shift, both stored directly. F3DEX2
// encodes the same pair differently and converts it in otherModeField.
void f3dOtherModeL(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setOtherModeL(c.w0Bits(0, 8), c.w0Bits(8, 8), c.w1);
}

void f3dOtherModeH(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setOtherModeH(c.w0Bits(0, 8), c.w0Bits(8, 8), c.w1);
}

// The on/off field takes the whole low byte here, while F3DEX2 keeps it in bits 1 to 7. The halves
// of w1 are the S and T scales.
void f3dTexture(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setTexture(uint8_t(c.w0Bits(8, 3)), uint8_t(c.w0Bits(11, 3)), uint8_t(c.w0Bits(0, 8)),
                            uint16_t(c.w1Bits(16, 16)), uint16_t(c.w1Bits(0, 16)));
}

// The low byte of w0 selects the target and the 16 bits above it are a byte offset within that
// target. Unlisted targets are ignored.
void f3dMoveWord(State* state, Command command) {
    const DisplayList& c = **command;
    RSP& rsp = rspOf(state);
    const uint32_t value = c.w1;
    const uint32_t offset = c.w0Bits(8, 16);
    switch (c.w0Bits(0, 8)) {
    // The value encodes (count + 1) * 32 with the top bit possibly set. For 0x80000040 the shift
    // gives 0x4000002, subtracting one gives 0x4000001, and the mask drops the high part to leave
    // 1.
    case F3DWordLightCount: rsp.setLightCount(uint8_t(((value >> 5) - 1) & 0xFF)); break;
    // Segment offsets count in 4-byte words, so reading from bit 10 instead of bit 8 divides by
    // four: offset 0x18 selects segment 6.
    case F3DWordSegment: rsp.setSegment(c.w0Bits(10, 4), value); break;
    // Both halves are signed: 0x0100FF00 yields a multiplier of 256 and an offset of -256.
    case F3DWordFog: rsp.setFog(int16_t(value >> 16), int16_t(value & 0xFFFF)); break;
    case F3DWordLightColor:
        // Only the first word of a 32-byte record sets the color, so offset 0x20 updates light 1
        // while 0x24 does nothing. The range test comes before the cast to eight bits, which could
        // otherwise wrap a large index onto a valid light.
        if (offset % F3DLightColorStride == 0 && offset / F3DLightColorStride < RSP::LightCount) {
            rsp.setLightColor(uint8_t(offset / F3DLightColorStride), value);
        }
        break;
    case F3DWordModifyVertex:
        // One offset carries both the vertex and the attribute: 0x60 is 96, so the vertex is 96 /
        // 40 = 2 and the attribute offset is 96 % 40 = 16.
        rsp.modifyVertex(uint16_t(offset / F3DModifyVertexStride), uint16_t(offset % F3DModifyVertexStride), value);
        break;
    default: break;
    }
}

// A nonzero w1 leaves the matrix stack alone, and a zero pops exactly one matrix. There is no
// count as in F3DEX2.
void f3dPopMatrix(State* state, Command command) {
    if ((*command)->w1 == 0) {
        rspOf(state).popMatrix(1);
    }
}

void f3dTriangle(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w1Bits(16, 8) / 10, c.w1Bits(8, 8) / 10, c.w1Bits(0, 8) / 10);
}

// Up to four triangles of 4-bit indices; a higher byte of w1 that is not
// zero asks for one more.
void fourTriangles(State* state, Command command) {
    const DisplayList& c = **command;
    // The loop draws before it tests for more, so without this return an all-zero w1 would still
    // submit one triangle.
    if (c.w1 == 0) {
        return;
    }
    // Each triangle takes two indices from a byte of w1 and the third from a nibble of w0. With w1
    // = 0x3210 and the low half of w0 = 0x0054, the triangles are (0, 1, 4) and (2, 3, 5).
    for (uint32_t k = 0; k < 4; k++) {
        rspOf(state).drawIndexedTri((c.w1 >> (8 * k)) & 0xF, (c.w1 >> (8 * k + 4)) & 0xF, (c.w0 >> (4 * k)) & 0xF);
        // Stops once no higher byte of w1 is set. A zero byte below a nonzero one does not stop
        // the loop, so its triangle is still drawn.
        if ((c.w1 >> (8 * k)) <= 0xFF) {
            break;
        }
    }
}

// Uses the same count and slot fields as f3dVertex, but loads through the indexed-color path.
void indexedColorVertex(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setVertexIndexedColor(c.w1, uint8_t(c.w0Bits(20, 4) + 1), c.w0Bits(16, 4));
}

void colorTable(State* state, Command command) { rspOf(state).setVertexColorBase((*command)->w1); }

// Here the count is stored directly and the slot is multiplied by 5: w0 = 0x040F0800 loads four
// vertices starting at slot 3.
void variantCVertex(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setVertex(c.w1, uint8_t(c.w0Bits(9, 7)), c.w0Bits(16, 8) / 5);
}

// The first triangle sits in the three bytes of w0 below the opcode, the second in the low three
// bytes of w1, all scaled by 5.
void variantCTwoTriangles(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w0Bits(16, 8) / 5, c.w0Bits(8, 8) / 5, c.w0Bits(0, 8) / 5);
    rspOf(state).drawIndexedTri(c.w1Bits(16, 8) / 5, c.w1Bits(8, 8) / 5, c.w1Bits(0, 8) / 5);
}

void variantCQuad(State* state, Command command) {
    const DisplayList& c = **command;
    const uint32_t a = c.w1Bits(24, 8) / 5, b = c.w1Bits(16, 8) / 5, cc = c.w1Bits(8, 8) / 5, d = c.w1Bits(0, 8) / 5;
    rspOf(state).drawIndexedTri(a, b, cc);
    rspOf(state).drawIndexedTri(a, cc, d);
}

void variantCTriangle(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w1Bits(16, 8) / 5, c.w1Bits(8, 8) / 5, c.w1Bits(0, 8) / 5);
}

// The slot is stored doubled, so reading from bit 17 instead of 16 halves it. With w0 = 0x04061000
// the count is 4 and the first slot is 3.
void f3dexVertex(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setVertex(c.w1, uint8_t(c.w0Bits(10, 6)), c.w0Bits(17, 7));
}

// Index bytes are doubled vertex numbers; starting each field one bit higher halves them, so byte
// 0x06 means vertex 3.
void f3dexQuad(State* state, Command command) {
    const DisplayList& c = **command;
    const uint32_t a = c.w1Bits(25, 7), b = c.w1Bits(17, 7), cc = c.w1Bits(9, 7), d = c.w1Bits(1, 7);
    rspOf(state).drawIndexedTri(a, b, cc);
    rspOf(state).drawIndexedTri(a, cc, d);
}

void f3dexTriangle(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w1Bits(17, 7), c.w1Bits(9, 7), c.w1Bits(1, 7));
}

// Leaves the vertex and triangle opcodes 0x04, 0xB1, 0xB5 and 0xBF to the caller, because their
// encodings differ between the families.
void installCommon(GBITable& table) {
    table.functions[0x00] = extendedControl;
    table.functions[0x01] = f3dMatrix;
    table.functions[0x03] = f3dMoveMemory;
    table.functions[0x06] = displayList;
    table.functions[0x09] = noOperation;
    table.functions[0xB3] = rdpHalf2;
    table.functions[0xB4] = rdpHalf1;
    table.functions[0xB6] = f3dClearGeometryMode;
    table.functions[0xB7] = f3dSetGeometryMode;
    table.functions[0xB8] = endDisplayList;
    table.functions[0xB9] = f3dOtherModeL;
    table.functions[0xBA] = f3dOtherModeH;
    table.functions[0xBB] = f3dTexture;
    table.functions[0xBC] = f3dMoveWord;
    table.functions[0xBD] = f3dPopMatrix;
    table.functions[0xBE] = noOperation;
    table.functions[0xC0] = noOperation;
    installImageCommands(table);
    // Emptying the map first keeps constants of an earlier setup from surviving beside these.
    table.constants.clear();
    for (const auto& [key, value] : F3DConstants) {
        table.constants[key] = value;
    }
}

}  // namespace

namespace gbi_handlers {

void noOperation(State*, Command) {}

void displayList(State* state, Command command) {
    const DisplayList& c = **command;
    if (c.w0Bits(16, 1) == 0) {
        // Bit 16 clear means a call, set means a branch without return. The saved address is the
        // call itself, not its successor: endDisplayList restores it and the interpreter's step
        // then moves past it. It must be saved before jumpTo overwrites the pointer.
        state->pushReturnAddress(*command);
    }
    jumpTo(state, command, rspOf(state).getRDRAMAddress(c.w1));
}

void endDisplayList(State* state, Command command) { *command = state->popReturnAddress(); }

// Holds the word until branchZCommand, branchW or loadUCodeCommand reads it, so display lists must
// send this command before those.
void rdpHalf1(State* state, Command command) { state->rdpHalf1 = (*command)->w1; }
void rdpHalf2(State* state, Command command) { state->rdpHalf2 = (*command)->w1; }

// The vertex number is stored doubled from bit 0 and the attribute offset has its own byte, unlike
// the combined offset that f3dMoveWord divides.
void modifyVertexCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).modifyVertex(uint16_t(c.w0Bits(1, 15)), uint16_t(c.w0Bits(16, 8)), c.w1);
}

// The jump target comes from the preceding rdpHalf1, w1 is the depth to compare against, and the
// command pointer is handed over so that the RSP can redirect it.
void branchZCommand(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).branchZ(state->rdpHalf1, uint16_t(c.w0Bits(1, 11)), c.w1, command);
}

void loadUCodeCommand(State* state, Command command) {
    // A state without an interpreter ignores the request.
    if (state->context.interpreter != nullptr) {
        state->context.interpreter->loadUCode((*command)->w1, state->rdpHalf1, false);
    }
}

void twoTriangles(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).drawIndexedTri(c.w0Bits(17, 7), c.w0Bits(9, 7), c.w0Bits(1, 7));
    rspOf(state).drawIndexedTri(c.w1Bits(17, 7), c.w1Bits(9, 7), c.w1Bits(1, 7));
}

// The width is stored minus one, so a field of 0x13F means 320 and the result ranges from 1 to
// 4096.
void setTextureImage(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setTextureImage(uint8_t(c.w0Bits(21, 3)), uint8_t(c.w0Bits(19, 2)), uint16_t(c.w0Bits(0, 12) + 1),
                                 c.w1);
}

void setDepthImage(State* state, Command command) { rspOf(state).setDepthImage((*command)->w1); }

void setColorImage(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).setColorImage(uint8_t(c.w0Bits(21, 3)), uint8_t(c.w0Bits(19, 2)), uint16_t(c.w0Bits(0, 12) + 1),
                               c.w1);
}

// The assignments are unconditional and must run after the RDP commands are installed, or the RDP
// setup could replace these handlers.
void installImageCommands(GBITable& table) {
    table.functions[0xFD] = setTextureImage;
    table.functions[0xFE] = setDepthImage;
    table.functions[0xFF] = setColorImage;
}

}  // namespace gbi_handlers

// Serves as the reset function of F3D, its variants and F3DEX; F3DEX also runs it as its load
// function.
void resetF3D(State* state) {
    state->rsp->setLookAtVectors({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    state->rsp->setFog(256, 0);
}

void setupF3D(GBITable& table) {
    installCommon(table);
    table.functions[0x04] = f3dVertex;
    table.functions[0xB5] = f3dQuad;
    table.functions[0xBF] = f3dTriangle;
    table.resetFunction = resetF3D;
    table.loadFunction = nullptr;
}

void setupF3DVariantA(GBITable& table) {
    setupF3D(table);
    table.functions[0xB1] = fourTriangles;
    // Replaces the inherited matrix pop, so in this variant both 0xBC and 0xBD move words.
    table.functions[0xBD] = f3dMoveWord;
}

void setupF3DVariantB(GBITable& table) {
    setupF3D(table);
    table.functions[0x04] = indexedColorVertex;
    table.functions[0x07] = colorTable;
    table.functions[0xB1] = fourTriangles;
}

void setupF3DVariantC(GBITable& table) {
    setupF3D(table);
    table.functions[0x04] = variantCVertex;
    table.functions[0xB1] = variantCTwoTriangles;
    // The two half-word commands sit one opcode lower than in F3D. 0xB4 is cleared so that the
    // inherited rdpHalf1 does not remain there as well.
    table.functions[0xB2] = rdpHalf2;
    table.functions[0xB3] = rdpHalf1;
    table.functions[0xB4] = nullptr;
    table.functions[0xB5] = variantCQuad;
    table.functions[0xBF] = variantCTriangle;
}

// Builds on installCommon rather than setupF3D because it supplies its own handler for each vertex
// and triangle opcode.
void setupF3DEX(GBITable& table) {
    installCommon(table);
    table.functions[0x04] = f3dexVertex;
    table.functions[0xAF] = loadUCodeCommand;
    table.functions[0xB0] = branchZCommand;
    table.functions[0xB1] = twoTriangles;
    table.functions[0xB2] = modifyVertexCommand;
    table.functions[0xB5] = f3dexQuad;
    table.functions[0xBF] = f3dexTriangle;
    table.resetFunction = resetF3D;
    table.loadFunction = resetF3D;
}

}  // namespace Vidra
