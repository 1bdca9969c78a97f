// The renderer's own SPIR-V specializer: a module is analysed once, then
// rewritten per shader description with its specialization constants fixed.
#pragma once

#include <cstdint>
#include <vector>

namespace Vidra {

struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;
};

class SpirvShader {
public:
    struct Instruction {
        uint32_t wordIndex;
        int32_t firstEdge;
    };
    struct SpecIdEntry {
        uint32_t constantInstruction = 0xFFFFFFFFu;
        uint32_t decorationInstruction = 0xFFFFFFFFu;
    };
    struct Edge {
        uint32_t instruction;
        int32_t next;
    };

    static constexpr uint32_t None = 0xFFFFFFFFu;

    const uint32_t* words = nullptr;
    uint64_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> useCounts;
    std::vector<uint32_t> order;
    std::vector<uint32_t> results;
    std::vector<SpecIdEntry> specIds;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<Edge> edges;
    uint32_t switchConstant = None;
    // Set only by a parse that succeeded: a module whose tables are partly
    // filled is refused by the specializer instead of being patched blindly.
    bool parsed = false;

    bool parse(const void* data, uint64_t byteSize);

private:
    void addEdge(uint32_t from, uint32_t to);
    bool buildGraph();
    bool sortInstructions();
};

// Writes the specialised module into `words`. On failure `words` holds the
// module with the patches made so far; callers must not use it as a shader.
bool specialize(const SpirvShader& shader, const SpecConstant* constants, uint32_t count,
                std::vector<uint32_t>& words, bool optimize);

namespace spirv {

// SPIR-V opcode numbers the specializer treats specially.
enum Op : uint16_t {
    OpUndef = 1, OpSourceContinued = 2, OpSource = 3, OpName = 5, OpMemberName = 6,
    OpTypeBool = 20, OpTypeInt = 21,
    OpConstantTrue = 41, OpConstantFalse = 42, OpConstant = 43,
    OpSpecConstantTrue = 48, OpSpecConstantFalse = 49, OpSpecConstant = 50,
    OpSpecConstantComposite = 51, OpSpecConstantOp = 52,
    OpDecorate = 71, OpMemberDecorate = 72,
    OpBitcast = 124, OpIAdd = 128, OpISub = 130, OpIMul = 132, OpUDiv = 134, OpSDiv = 135,
    OpLogicalEqual = 164, OpLogicalNotEqual = 165, OpLogicalOr = 166, OpLogicalAnd = 167,
    OpLogicalNot = 168, OpSelect = 169, OpIEqual = 170, OpINotEqual = 171,
    OpUGreaterThan = 172, OpSGreaterThan = 173, OpUGreaterThanEqual = 174, OpSGreaterThanEqual = 175,
    OpULessThan = 176, OpSLessThan = 177, OpULessThanEqual = 178, OpSLessThanEqual = 179,
    OpShiftRightLogical = 194, OpShiftRightArithmetic = 195, OpShiftLeftLogical = 196,
    OpBitwiseOr = 197, OpBitwiseXor = 198, OpBitwiseAnd = 199, OpNot = 200,
    OpPhi = 245, OpLoopMerge = 246, OpSelectionMerge = 247, OpLabel = 248, OpBranch = 249,
    OpBranchConditional = 250, OpSwitch = 251, OpKill = 252, OpReturn = 253, OpReturnValue = 254,
    OpUnreachable = 255,
};

constexpr uint32_t Magic = 0x07230203u;
constexpr uint32_t MaxVersion = 0x00010600u;
constexpr uint32_t HeaderWords = 5;
constexpr uint32_t DecorationSpecId = 1;
constexpr uint32_t RemovedWord = 0xFFFFFFFFu;

struct ResultPresence {
    bool hasResult;
    bool hasResultType;
};
ResultPresence resultPresence(uint32_t opcode);
const char* opcodeName(uint32_t opcode);
bool isSupported(uint32_t opcode);
bool isTerminator(uint32_t opcode);

// Where an instruction's id operands lie; `count` is UINT32_MAX for "to the end".
struct IdOperandLayout {
    uint32_t firstWord = 0;
    uint32_t count = 0;
    uint32_t stride = 1;
    int32_t literalSlot = -1;
    bool literalIsString = false;
};
IdOperandLayout idOperandLayout(uint32_t opcode);

// Calls f(wordIndex) for each id operand of the instruction at `inst`.
template <typename F>
void forEachIdOperand(const uint32_t* inst, F&& f) {
    const uint32_t opcode = inst[0] & 0xFFFFu;
    const uint32_t wordCount = inst[0] >> 16;
    const IdOperandLayout layout = idOperandLayout(opcode);
    uint32_t word = layout.firstWord;
    for (uint32_t slot = 0; slot < layout.count && word < wordCount; ++slot) {
        if (static_cast<int32_t>(slot) == layout.literalSlot) {
            if (layout.literalIsString) {
                // The string's length is found by its terminating zero byte.
                uint32_t len = 0;
                const char* text = reinterpret_cast<const char*>(inst + word);
                const uint32_t maxBytes = (wordCount - word) * 4;
                while (len < maxBytes && text[len] != 0) ++len;
                word += (len + 4) / 4;
            } else {
                word += 1;
            }
            continue;
        }
        f(word);
        word += layout.stride;
    }
}

// Calls f(wordIndex) for each label an OpLoopMerge, OpSelectionMerge or branch names.
template <typename F>
void forEachLabel(const uint32_t* inst, F&& f) {
    const uint32_t opcode = inst[0] & 0xFFFFu;
    const uint32_t wordCount = inst[0] >> 16;
    switch (opcode) {
        case OpLoopMerge:
            if (wordCount > 1) f(1u);
            if (wordCount > 2) f(2u);
            break;
        case OpSelectionMerge:
        case OpBranch:
            if (wordCount > 1) f(1u);
            break;
        case OpBranchConditional:
            if (wordCount > 2) f(2u);
            if (wordCount > 3) f(3u);
            break;
        case OpSwitch:
            for (uint32_t w = 2; w < wordCount; w += 2) f(w);
            break;
        default:
            break;
    }
}

} // namespace spirv
} // namespace Vidra
