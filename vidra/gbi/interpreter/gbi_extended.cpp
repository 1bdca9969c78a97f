// The extended display-list commands: the control request that chooses the
// extended opcode, and the 46 commands behind it (origins, push and pop of
// RDP and RSP state, matrix groups, vertices with previous positions,
// vertex depth tests and per-frame settings).

#include "gbi/interpreter/gbi_handlers.hpp"

namespace Vidra {

// Decodes extended display-list commands and passes their fields to the RSP, the RDP or the State.
// extendedControl answers the request that turns these commands on and chooses their opcode, and
// extendedDispatch uses the low 24 bits of a command's first word as an index into this table.
// Commands with more operands are followed by data commands, which dataCommands checks and steps
// over before a handler reads them. setupExtendedFunctions has to run first, since until then the
// entries are null and the dispatcher does nothing.
GBIFunction extendedFunctions[ExtendedCommandCount] = {};

namespace {

using namespace gbi_handlers;

// Operation codes of the control request, taken from the top four bits of w1, which leaves 28 bits
// for the argument.
constexpr uint32_t ControlWriteFlag = 0;
constexpr uint32_t ControlEnable = 1;
constexpr uint32_t ControlDisable = 2;
constexpr uint32_t ControlCall = 3;
constexpr uint32_t ControlBranch = 4;
// The flip flag of the texture rectangle sits in the free bit after the right origin.
constexpr uint32_t TextureRectangleFlipBit = 27;

// The data commands after an extended command; null, with the list ended,
// when they do not lie inside RDRAM.
const DisplayList* dataCommands(State* state, Command command, uint32_t count) {
    const uint64_t offset = uint64_t(reinterpret_cast<const uint8_t*>(*command) - state->rdram);
    // The extra one is the command itself: with a count of 2 the check covers 3 * 8 = 24 bytes. It
    // comes before any data word is read, since a command near the end of RDRAM could have its
    // data beyond it.
    if (!state->rdramRange(offset, uint64_t(count + 1) * sizeof(DisplayList))) {
        *command = nullptr;
        return nullptr;
    }
    // Kept from before the advance, so that in the callers c[0] is the extended command and c[1]
    // onwards its data. With a count of 2 the list pointer ends on c[2].
    const DisplayList* first = *command;
    *command = first + count;
    return first;
}

// The casts through int16_t extend the sign: for 0xFFF80010 the high half gives -8 and the low
// half 16.
int32_t high16(uint32_t word) { return int16_t(word >> 16); }
int32_t low16(uint32_t word) { return int16_t(word & 0xFFFF); }

// Sets only the two origins; callers that have offsets or bounds fill them in afterwards.
RDPOrigin originRecord(uint32_t left, uint32_t right) {
    RDPOrigin origin;
    origin.left = uint16_t(left);
    origin.right = uint16_t(right);
    return origin;
}

// The command's w1 is packed without gaps: three low bits, the left origin in bits 3 to 14, the
// right one in bits 15 to 26 and the flip flag in bit 27. The two data commands supply eight
// signed 16-bit values.
void textureRectangleWithOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 2);
    if (c == nullptr) {
        return;
    }
    const uint32_t w1 = c[0].w1;
    rdpOf(state).textureRectangleWithOrigin(
        high16(c[1].w0), low16(c[1].w0), high16(c[1].w1), low16(c[1].w1), uint8_t(w1 & 7), int16_t(high16(c[2].w0)),
        int16_t(low16(c[2].w0)), int16_t(high16(c[2].w1)), int16_t(low16(c[2].w1)),
        ((w1 >> TextureRectangleFlipBit) & 1) != 0, originRecord(c[0].w1Bits(3, 12), c[0].w1Bits(15, 12)));
}

void fillRectangleWithOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    rdpOf(state).fillRectangleWithOrigin(high16(c[1].w0), low16(c[1].w0), high16(c[1].w1), low16(c[1].w1),
                                         originRecord(c[0].w1Bits(0, 12), c[0].w1Bits(12, 12)));
}

void viewportWithOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    // Only w1 of the data command is used, and the last two arguments are fixed at zero.
    rspOf(state).setViewportAlign(c[1].w1, uint16_t(c[0].w1Bits(0, 12)), 0, 0);
}

void scissorWithOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    // These halves are taken unsigned, unlike the rectangle coordinates, so 0x8000 stays 32768.
    rdpOf(state).setScissorWithOrigin(uint8_t(c[0].w1Bits(0, 2)), uint16_t(c[1].w0 >> 16), uint16_t(c[1].w0),
                                      uint16_t(c[1].w1 >> 16), uint16_t(c[1].w1),
                                      originRecord(c[0].w1Bits(2, 12), c[0].w1Bits(14, 12)));
}

// Reads c[1], so the caller must have fetched at least one data command.
RDPOrigin originWithOffsets(const DisplayList* c) {
    RDPOrigin origin = originRecord(c[0].w1Bits(0, 12), c[0].w1Bits(12, 12));
    origin.offsetUlx = high16(c[1].w0);
    origin.offsetUly = low16(c[1].w0);
    origin.offsetLrx = high16(c[1].w1);
    origin.offsetLry = low16(c[1].w1);
    return origin;
}

void rectangleOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    rdpOf(state).setRectOrigin(originWithOffsets(c));
}

void viewportAlignment(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    rspOf(state).setViewportAlignment(uint16_t(c[0].w1Bits(0, 12)), int16_t(high16(c[1].w0)), int16_t(low16(c[1].w0)));
}

void scissorOrigin(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 2);
    if (c == nullptr) {
        return;
    }
    RDPOrigin origin = originWithOffsets(c);
    // The bounds come from the second data command and are not sign-extended: 0xFFFF is 65535, not
    // -1.
    origin.bounds = FixedRect{int32_t(c[2].w0 >> 16), int32_t(c[2].w0 & 0xFFFF), int32_t(c[2].w1 >> 16),
                              int32_t(c[2].w1 & 0xFFFF)};
    rdpOf(state).setScissorOrigin(origin);
}

void frameRate(State* state, Command command) { state->setGameFrameRate(uint16_t((*command)->w1)); }
void vertexTestZ(State* state, Command command) { rspOf(state).vertexTestZ(uint8_t((*command)->w1)); }
void endVertexTestZ(State* state, Command) { rspOf(state).endVertexTestZ(); }

void matrixGroup(State* state, Command command, bool edit) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    // Holds single bits at 0, 1, 2 and 19 and eight 2-bit modes at bits 3 to 18. For example,
    // 0x8001B sets bits 0 and 1, gives 3 for the mode at bit 3, 0 for the other modes, and 1 for
    // bit 19.
    const uint32_t m = c[1].w0;
    auto mode = [m](uint32_t shift) { return uint8_t((m >> shift) & 3); };
    // An edit passes false for bit 0 whatever the command holds; the other fields are read alike
    // in both cases.
    rspOf(state).setMatrixGroup(c[0].w1, !edit && (m & 1) != 0, (m & 2) != 0, uint8_t((m >> 2) & 1), mode(3), mode(5),
                                mode(7), mode(9), mode(11), mode(13), mode(15), mode(17), uint8_t((m >> 19) & 1),
                                edit);
}

void setMatrixGroup(State* state, Command command) { matrixGroup(state, command, false); }
void editMatrixGroup(State* state, Command command) { matrixGroup(state, command, true); }

void popMatrixGroup(State* state, Command command) {
    const DisplayList& c = **command;
    rspOf(state).popMatrixGroup(uint8_t(c.w1), c.w0Bits(8, 1) != 0);
}

// Only the lowest bit counts, so a w1 of 2 passes false.
void extendedFlag0(State* state, Command command) { rdpOf(state).setExtendedFlag0(((*command)->w1 & 1) != 0); }
void extendedFlags1to2(State* state, Command command) { rdpOf(state).setExtendedFlags1to2(uint8_t((*command)->w1 & 3)); }
void extendedFlag3(State* state, Command command) { rdpOf(state).setExtendedFlag3(((*command)->w1 & 1) != 0); }
void forceBranch(State* state, Command command) { rspOf(state).setForceBranch(((*command)->w1 & 1) != 0); }
void renderToRAM(State* state, Command command) { state->setRenderToRAM(uint8_t((*command)->w1 & 1)); }

void vertexWithVelocity(State* state, Command command) {
    const DisplayList* c = dataCommands(state, command, 1);
    if (c == nullptr) {
        return;
    }
    // The two small operands come from the command's own w1, and the data command supplies a full
    // word in its w1.
    rspOf(state).setVertexWithVelocity(c[1].w1, uint8_t(c[0].w1Bits(8, 8)), c[0].w1Bits(0, 8));
}

// The member function is a template argument, so each instantiation is a plain function that fits
// the GBIFunction signature and can stand in the table.
template <void (RSP::*Operation)()>
void rspOperation(State* state, Command) {
    (rspOf(state).*Operation)();
}

template <void (RDP::*Operation)()>
void rdpOperation(State* state, Command) {
    (rdpOf(state).*Operation)();
}

void ditherNoiseStrength(State* state, Command command) {
    // Fixed point with 10 fraction bits: 0x200 gives 0.5 and 0x400 gives 1.0.
    state->setDitherNoiseStrength(float((*command)->w1 & 0xFFFF) / 1024.0f);
}

void extendedAddressing(State* state, Command command) { state->setExtendedRDRAM(((*command)->w1 & 1) != 0); }
// The sense is inverted: a set bit asks for near clipping and so passes false to setNoN.
void nearClipping(State* state, Command command) { rspOf(state).setNoN(((*command)->w1 & 1) == 0); }

}  // namespace

void setupExtendedFunctions() {
    // The position in this list is the command index, from 0 up to 45 for nearClipping, so
    // reordering entries would change what existing display lists do.
    static constexpr GBIFunction table[ExtendedCommandCount] = {
        noOperation,
        noOperation,
        textureRectangleWithOrigin,
        fillRectangleWithOrigin,
        viewportWithOrigin,
        scissorWithOrigin,
        rectangleOrigin,
        viewportAlignment,
        scissorOrigin,
        frameRate,
        vertexTestZ,
        endVertexTestZ,
        setMatrixGroup,
        popMatrixGroup,
        extendedFlag0,
        extendedFlags1to2,
        extendedFlag3,
        forceBranch,
        renderToRAM,
        editMatrixGroup,
        vertexWithVelocity,
        rspOperation<&RSP::pushViewport>,
        rspOperation<&RSP::popViewport>,
        rdpOperation<&RDP::pushScissor>,
        rdpOperation<&RDP::popScissor>,
        rspOperation<&RSP::pushOtherMode>,
        rspOperation<&RSP::popOtherMode>,
        rdpOperation<&RDP::pushCombine>,
        rdpOperation<&RDP::popCombine>,
        rspOperation<&RSP::pushProjectionMatrix>,
        rspOperation<&RSP::popProjectionMatrix>,
        rdpOperation<&RDP::pushEnvColor>,
        rdpOperation<&RDP::popEnvColor>,
        rdpOperation<&RDP::pushBlendColor>,
        rdpOperation<&RDP::popBlendColor>,
        rdpOperation<&RDP::pushFogColor>,
        rdpOperation<&RDP::popFogColor>,
        rdpOperation<&RDP::pushFillColor>,
        rdpOperation<&RDP::popFillColor>,
        rdpOperation<&RDP::pushPrimColor>,
        rdpOperation<&RDP::popPrimColor>,
        rspOperation<&RSP::pushGeometryMode>,
        rspOperation<&RSP::popGeometryMode>,
        ditherNoiseStrength,
        extendedAddressing,
        nearClipping,
    };
    // Writes the same pointers each time, so calling the set-up again changes nothing.
    for (uint32_t i = 0; i < ExtendedCommandCount; i++) {
        extendedFunctions[i] = table[i];
    }
}

void extendedControl(State* state, const DisplayList** command) {
    const DisplayList& c = **command;
    // The request shares its opcode with a no-op, so without the magic value the command must have
    // no effect.
    if (c.w0Bits(0, 24) != ExtendedControlMagic) {
        return;
    }
    const uint32_t argument = c.w1Bits(0, 28);
    // For example, a w1 of 0x10000064 is operation 1 with argument 0x64, which enables the
    // commands at opcode 0x64.
    switch (c.w1 >> 28) {
    case ControlWriteFlag: {
        // Only inside mapped RDRAM: the address comes from the display list.
        const uint32_t address = rspOf(state).getRDRAMAddress(argument);
        if (state->rdramRange(address, 4)) {
            for (uint32_t k = 0; k < 4; k++) {
                // Stores a big-endian 1 as the guest sees it. RDRAM holds native words, so byte
                // addresses are flipped with ^ 3: for address 0x100 the last byte, k = 3, lands at
                // host offset 0x100.
                state->rdram[(address + k) ^ 3] = k == 3 ? 1 : 0;
            }
        }
        break;
    }
    case ControlEnable: state->enableExtendedGBI(uint8_t(argument & 0xFF)); break;
    case ControlDisable: state->disableExtendedGBI(); break;
    case ControlCall:
        // Must come before jumpTo, which replaces the position that has to be saved.
        state->pushReturnAddress(*command);
        jumpTo(state, command, rspOf(state).getRDRAMAddress(argument));
        break;
    // Differs from a call only in saving no return address.
    case ControlBranch: jumpTo(state, command, rspOf(state).getRDRAMAddress(argument)); break;
    default: break;
    }
}

void extendedDispatch(State* state, const DisplayList** command) {
    const uint32_t index = (*command)->w0Bits(0, 24);
    // An index of 46 or more, or an entry not yet set up, is ignored and leaves the list pointer
    // where it was.
    if (index < ExtendedCommandCount && extendedFunctions[index] != nullptr) {
        extendedFunctions[index](state, command);
    }
}

}  // namespace Vidra
