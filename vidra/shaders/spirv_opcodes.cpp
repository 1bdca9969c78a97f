// Opcode tables of the SPIR-V specializer: result presence, names for
// messages, the supported set and where each instruction keeps its id operands.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

#include "shaders/spirv_specializer.hpp"

#include <algorithm>
#include <array>

namespace Vidra::spirv {

namespace {

// Answers questions about a SPIR-V opcode number: whether the instruction has a result, what to
// call it, whether it is accepted, whether it ends a block and which of its words are ids. The
// functions are separate lookups over constant data, so threads can call them without locking. A
// number the tables do not know still gets a defined answer, such as "Unknown" or an empty layout.
// Accepting another opcode takes an entry in supportedOpcodes and, if its id operands matter, a
// matching layout in idOperandLayout.
struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

// Generated at configure time from the installed SPIR-V headers' opcode enum.
constexpr OpcodeName opcodeNames[] = {
#include "spirv_opcode_names.inc"
};

// Must stay in ascending order, because isSupported searches it by bisection. The size has to
// change with the list: a size too large would append zeros and break the order.
constexpr std::array<uint16_t, 153> supportedOpcodes = {
    1, 3, 5, 6, 10, 11, 12, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32,
    33, 41, 42, 43, 44, 46, 50, 54, 55, 56, 57, 59, 61, 62, 65, 71, 72, 79, 80, 81, 82, 83, 84,
    86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 103, 106, 109, 110, 111, 112, 124,
    126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 154, 155, 164, 165, 166, 167, 168, 169, 170,
    171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 207, 208, 209,
    245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 400,
};

// Positions count the words of an instruction with the opcode word as 0. The literal index is
// relative to first, and -1 means there is none.
constexpr IdOperandLayout layout(uint32_t first, uint32_t count, uint32_t stride = 1,
                                 int32_t literal = -1, bool isString = false) {
    return IdOperandLayout{first, count, stride, literal, isString};
}
constexpr uint32_t ToEnd = 0xFFFFFFFFu;

} // namespace

ResultPresence resultPresence(uint32_t opcode) {
    bool hasResult = false, hasType = false;
    // SPIR-V stores an opcode in 16 bits, so a larger number cannot be an instruction and is
    // reported without result or type.
    if (opcode <= 0xFFFFu) {
        spv::HasResultAndType(static_cast<spv::Op>(opcode), &hasResult, &hasType);
    }
    return {hasResult, hasType};
}

const char* opcodeName(uint32_t opcode) {
    // A linear scan, where the first entry wins if several names share one number.
    for (const OpcodeName& entry : opcodeNames) {
        if (entry.opcode == opcode) return entry.name;
    }
    return "Unknown";
}

bool isSupported(uint32_t opcode) {
    return std::binary_search(supportedOpcodes.begin(), supportedOpcodes.end(), opcode);
}

bool isTerminator(uint32_t opcode) {
    switch (opcode) {
        case OpBranch: case OpBranchConditional: case OpSwitch: case OpKill: case OpReturn:
        case OpReturnValue: case OpUnreachable:
            return true;
        default:
            return false;
    }
}

IdOperandLayout idOperandLayout(uint32_t opcode) {
    using spv::Op;
    switch (static_cast<Op>(opcode)) {
        // Words 1 and 2 are the result type and result id, so operands start at 3. Literal index 1
        // marks word 4, the instruction number within the extended set, as not being an id.
        case Op::OpExtInst: return layout(3, ToEnd, 1, 1);
        case Op::OpEntryPoint: return layout(2, ToEnd, 1, 1, true);
        case Op::OpExecutionMode: case Op::OpDecorate: case Op::OpMemberDecorate:
        // Only the condition or selector is listed for the two branches; their target labels are
        // left out.
        case Op::OpBranchConditional: case Op::OpSwitch: case Op::OpReturnValue:
            return layout(1, 1);
        case Op::OpTypeVector: case Op::OpTypeImage: case Op::OpTypeSampledImage:
        case Op::OpTypeRuntimeArray:
            return layout(2, 1);
        case Op::OpTypeArray: return layout(2, 2);
        case Op::OpTypeStruct: case Op::OpTypeFunction: return layout(2, ToEnd);
        case Op::OpTypePointer: case Op::OpLoad: case Op::OpCompositeExtract: case Op::OpCopyObject:
        case Op::OpTranspose: case Op::OpImage: case Op::OpImageQueryLevels: case Op::OpConvertFToU:
        case Op::OpConvertFToS: case Op::OpConvertSToF: case Op::OpConvertUToF: case Op::OpBitcast:
        case Op::OpSNegate: case Op::OpFNegate: case Op::OpAny: case Op::OpAll: case Op::OpLogicalNot:
        case Op::OpNot: case Op::OpBitReverse: case Op::OpBitCount: case Op::OpDPdx: case Op::OpDPdy:
        case Op::OpFwidth: case Op::OpCopyLogical:
            return layout(3, 1);
        case Op::OpConstantComposite: case Op::OpFunctionCall: case Op::OpAccessChain:
        case Op::OpCompositeConstruct:
            return layout(3, ToEnd);
        // For OpVariable word 4 is the optional initialiser, so an instruction of only four words
        // does not have it.
        case Op::OpFunction: case Op::OpVariable: return layout(4, 1);
        case Op::OpStore: return layout(1, 2);
        case Op::OpVectorShuffle: case Op::OpCompositeInsert: case Op::OpSampledImage:
        case Op::OpImageQuerySizeLod:
            return layout(3, 2);
        case Op::OpImageSampleImplicitLod: case Op::OpImageSampleExplicitLod:
        case Op::OpImageSampleProjImplicitLod: case Op::OpImageSampleProjExplicitLod:
        case Op::OpImageFetch: case Op::OpImageRead:
            return layout(3, ToEnd, 1, 2);
        case Op::OpImageSampleDrefImplicitLod: case Op::OpImageSampleDrefExplicitLod:
        case Op::OpImageSampleProjDrefImplicitLod: case Op::OpImageSampleProjDrefExplicitLod:
        case Op::OpImageGather: case Op::OpImageDrefGather:
            return layout(3, ToEnd, 1, 3);
        case Op::OpImageWrite: return layout(1, ToEnd, 1, 3);
        case Op::OpSelect: case Op::OpBitFieldSExtract: case Op::OpBitFieldUExtract: return layout(3, 3);
        case Op::OpBitFieldInsert: return layout(3, 4);
        // Operands come in pairs of value and parent block. Stride 2 picks the values at words 3,
        // 5, 7 and skips the parent labels.
        case Op::OpPhi: return layout(3, ToEnd, 2);
        default: break;
    }
    // The two-operand arithmetic run OpIAdd..OpSMulExtended, the logical and
    // comparison runs OpLogicalEqual..OpFUnordGreaterThanEqual (OpLogicalNot and
    // OpSelect are handled above), the shifts and the bitwise operations.
    if ((opcode >= 128 && opcode <= 152) || (opcode >= 164 && opcode <= 191) ||
        (opcode >= 194 && opcode <= 199)) {
        return layout(3, 2);
    }
    // An empty layout does not prove that an instruction has no ids: OpBranch also ends up here,
    // and its target label is not reported.
    return layout(0, 0);
}

} // namespace Vidra::spirv
