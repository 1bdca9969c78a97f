// Specialisation of a parsed SPIR-V module: constants patched, constant
// conditions folded, unreachable blocks and unused definitions removed.
#include "shaders/spirv_specializer.hpp"

#include <climits>
#include <cstdio>

namespace Vidra {

using namespace spirv;

namespace {

// Rewrites a copy of a parsed module for one set of constants. run() patches the constants, then
// with optimize walks shader.order, giving result ids a Value and turning branches on known values
// into fixed jumps; phis are pruned last and compact() closes the gaps. Until then erased words
// are overwritten with RemovedWord in place, so the word indices recorded by the parse stay
// usable. The reference counts that removal lowers are copied per call into the Scratch, and the
// SpirvShader is never changed. Unresolved marks an id that has not been folded yet.
enum ValueState : uint32_t { Unresolved = 0, Known = 1, NotConstant = 2 };

struct Value {
    uint32_t state;
    uint32_t value;
};

// Reused by every call on the same thread, so that steady-state
// specialisation allocates only when the caller's output grows.
struct Scratch {
    std::vector<Value> values;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> useCounts;
    std::vector<uint32_t> deadIds;
    std::vector<uint32_t> blockLabels;
    std::vector<uint32_t> blockIds;
    std::vector<uint32_t> phiIds;
};

class Specializer {
public:
    Specializer(const SpirvShader& shader, std::vector<uint32_t>& words, Scratch& scratch)
        : shader(shader), words(words), s(scratch) {}

    bool run(const SpecConstant* constants, uint32_t count, bool optimize);

private:
    const SpirvShader& shader;
    // Between the copy in run() and the final resize in compact() the vector is only written in
    // place, so pointers into it stay valid across the removal calls.
    std::vector<uint32_t>& words;
    Scratch& s;

    uint32_t wordIndexOf(uint32_t instruction) const { return shader.instructions[instruction].wordIndex; }
    bool removed(uint32_t instruction) const { return words[wordIndexOf(instruction)] == RemovedWord; }
    uint32_t opcodeAt(uint32_t wordIndex) const { return words[wordIndex] & 0xFFFFu; }
    uint32_t countAt(uint32_t wordIndex) const { return words[wordIndex] >> 16; }
    void removeWords(uint32_t first, uint32_t end) {
        for (uint32_t w = first; w < end; ++w) words[w] = RemovedWord;
    }
    // Must not be called on an instruction already removed: its first word would read as a count
    // of 65535, and as many words would be erased.
    void removeInstruction(uint32_t instruction) {
        const uint32_t w = wordIndexOf(instruction);
        removeWords(w, w + countAt(w));
    }

    bool patchConstants(const SpecConstant* constants, uint32_t count);
    bool foldResult(uint32_t instruction);
    void resolveBranch(uint32_t instruction);
    void removeDeadDecorations();
    bool resolvePhi(uint32_t instruction);
    void removeDeadCode(std::vector<uint32_t>& worklist);
    void removeBranchTarget(uint32_t label);
    void compact(bool optimize);
    Value fold(const uint32_t* inst, uint32_t opcode) const;
};

bool Specializer::run(const SpecConstant* constants, uint32_t count, bool optimize) {
    const uint32_t bound = static_cast<uint32_t>(shader.results.size());
    s.values.assign(bound, Value{Unresolved, 0});
    s.inDegrees = shader.inDegrees;
    s.useCounts = shader.useCounts;
    words.assign(shader.words, shader.words + shader.wordCount);

    if (!patchConstants(constants, count)) return false;

    if (optimize) {
        for (uint32_t instruction : shader.order) {
            if (removed(instruction)) continue;
            const uint32_t w = wordIndexOf(instruction);
            const uint32_t opcode = opcodeAt(w);
            if (resultPresence(opcode).hasResult) {
                if (!foldResult(instruction)) return false;
            } else if (opcode == OpBranchConditional || opcode == OpSwitch) {
                if (s.values[words[w + 1]].state == Known) resolveBranch(instruction);
            }
        }
        removeDeadDecorations();
    }

    // Runs even without optimize, and a second time for phis already pruned in foldResult, because
    // a parent's branch may have been resolved after the phi was evaluated.
    for (uint32_t phi : shader.phis) {
        if (!removed(phi) && !resolvePhi(phi)) return false;
    }
    compact(optimize);
    return true;
}

// Turns the listed specialization constants into ordinary ones. SpecIds the module does not
// declare are skipped without error. Listing a declared SpecId twice fails, because the second
// round finds an opcode that is already OpConstant or its boolean counterpart.
bool Specializer::patchConstants(const SpecConstant* constants, uint32_t count) {
    for (uint32_t c = 0; c < count; ++c) {
        const SpecConstant& constant = constants[c];
        if (constant.specId >= shader.specIds.size()) continue;
        const SpirvShader::SpecIdEntry& entry = shader.specIds[constant.specId];
        if (entry.constantInstruction == SpirvShader::None) continue;

        const uint32_t w = wordIndexOf(entry.constantInstruction);
        const uint32_t opcode = opcodeAt(w);
        const uint32_t wordCount = countAt(w);
        if (opcode == OpSpecConstantTrue || opcode == OpSpecConstantFalse) {
            // Mend: the value decides the constant, so a boolean without one is refused.
            if (constant.values.empty()) {
                fprintf(stderr, "Optimization error. Specialization constant %u has no value.\n", constant.specId);
                return false;
            }
            const uint32_t patched = constant.values[0] != 0 ? OpConstantTrue : OpConstantFalse;
            words[w] = (wordCount << 16) | patched;
        } else if (opcode == OpSpecConstant) {
            if (wordCount < 4) {
                fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
                return false;
            }
            // Three words are header, type and id, the rest literals: a 64-bit constant has 5
            // words and needs exactly 2 values.
            if (constant.values.size() != wordCount - 3) {
                fprintf(stderr,
                        "Optimization error. Value count for specialization constant %u differs from the expected "
                        "size.\n",
                        constant.specId);
                return false;
            }
            words[w] = (wordCount << 16) | OpConstant;
            for (size_t v = 0; v < constant.values.size(); ++v) words[w + 3 + v] = constant.values[v];
        } else {
            fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
            return false;
        }
        // SPIR-V allows SpecId only on specialization constants, and this one has just become an
        // ordinary constant.
        removeInstruction(entry.decorationInstruction);
    }
    return true;
}

// Sets the Value of the instruction's result id from those of its operands. An operand still
// Unresolved is an error except in a phi. One NotConstant operand makes the result NotConstant,
// even where the other would settle it, as in an OpLogicalAnd with false.
bool Specializer::foldResult(uint32_t instruction) {
    const uint32_t w = wordIndexOf(instruction);
    const uint32_t opcode = opcodeAt(w);
    if (opcode == OpPhi && !resolvePhi(instruction)) return false;

    const uint32_t* inst = words.data() + w;
    const uint32_t resultId = inst[resultPresence(opcode).hasResultType ? 2 : 1];
    bool unsolved = false, notConstant = false;
    uint32_t unsolvedId = 0;
    forEachIdOperand(inst, [&](uint32_t operandWord) {
        if (unsolved || notConstant) return;
        const uint32_t state = s.values[inst[operandWord]].state;
        if (state == Unresolved && opcode != OpPhi) {
            unsolved = true;
            unsolvedId = inst[operandWord];
        } else if (state == NotConstant) {
            notConstant = true;
        }
    });
    if (unsolved) {
        fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unsolvedId);
        return false;
    }
    s.values[resultId] = notConstant ? Value{NotConstant, 0} : fold(inst, opcode);
    return true;
}

Value Specializer::fold(const uint32_t* inst, uint32_t opcode) const {
    const uint32_t wordCount = inst[0] >> 16;
    // Words 3 and 4 are read before the opcode is known; for most opcodes they
    // are literals or absent, not ids.
    auto operand = [&](uint32_t word) -> uint32_t {
        return word < wordCount && inst[word] < s.values.size() ? s.values[inst[word]].value : 0u;
    };
    const uint32_t a = operand(3);
    const uint32_t b = operand(4);
    // Signed views of the same bits: 0xFFFFFFFF exceeds 1 in OpUGreaterThan but is -1, and so
    // smaller, in OpSGreaterThan.
    const int32_t sa = static_cast<int32_t>(a);
    const int32_t sb = static_cast<int32_t>(b);
    auto known = [](uint32_t v) { return Value{Known, v}; };
    switch (opcode) {
        case OpConstantTrue: return known(1);
        case OpConstantFalse: return known(0);
        case OpConstant: {
            const uint32_t typeInstruction = shader.results[inst[1]];
            const uint32_t* type = words.data() + wordIndexOf(typeInstruction);
            // Only 32-bit integers become Known here. Floats and other widths are NotConstant,
            // which keeps arithmetic on them out of the folding below.
            if ((type[0] & 0xFFFFu) == OpTypeInt && type[2] == 32 && wordCount >= 4) return known(inst[3]);
            return Value{NotConstant, 0};
        }
        case OpBitcast: return known(a);
        case OpIAdd: return known(a + b);
        case OpISub: return known(a - b);
        case OpIMul: return known(a * b);
        // Mend: a division that would trap on the host is left to run on the GPU.
        case OpUDiv: return b == 0 ? Value{NotConstant, 0} : known(a / b);
        case OpSDiv:
            if (sb == 0 || (sa == INT32_MIN && sb == -1)) return Value{NotConstant, 0};
            return known(static_cast<uint32_t>(sa / sb));
        case OpLogicalEqual: return known((a != 0) == (b != 0));
        case OpLogicalNotEqual: return known((a != 0) != (b != 0));
        case OpLogicalOr: return known((a != 0) || (b != 0));
        case OpLogicalAnd: return known((a != 0) && (b != 0));
        case OpLogicalNot: return known(a == 0);
        case OpSelect: return a != 0 ? s.values[inst[4]] : s.values[inst[5]];
        case OpIEqual: return known(a == b);
        case OpINotEqual: return known(a != b);
        case OpUGreaterThan: return known(a > b);
        case OpUGreaterThanEqual: return known(a >= b);
        case OpULessThan: return known(a < b);
        case OpULessThanEqual: return known(a <= b);
        case OpSGreaterThan: return known(sa > sb);
        case OpSGreaterThanEqual: return known(sa >= sb);
        case OpSLessThan: return known(sa < sb);
        case OpSLessThanEqual: return known(sa <= sb);
        // Masking avoids C++'s undefined shift by 32 or more, so an amount of 33 shifts by 1;
        // SPIR-V leaves the result of such a shift undefined.
        case OpShiftRightLogical: return known(a >> (b & 31));
        case OpShiftRightArithmetic: return known(static_cast<uint32_t>(sa >> (b & 31)));
        case OpShiftLeftLogical: return known(a << (b & 31));
        case OpBitwiseOr: return known(a | b);
        case OpBitwiseXor: return known(a ^ b);
        case OpBitwiseAnd: return known(a & b);
        case OpNot: return known(~a);
        // Five words mean a single value and parent pair, so the phi takes over that value. With
        // more pairs it is NotConstant, even if the values agree.
        case OpPhi: return wordCount == 5 ? s.values[inst[3]] : Value{NotConstant, 0};
        // Types, labels and specialization constants left unpatched end here. NotConstant rather
        // than Unresolved lets instructions that use them pass the check in foldResult.
        default: return Value{NotConstant, 0};
    }
}

void Specializer::resolveBranch(uint32_t instruction) {
    const uint32_t w = wordIndexOf(instruction);
    const uint32_t opcode = opcodeAt(w);
    const uint32_t wordCount = countAt(w);
    const uint32_t selector = words[w + 1];
    const uint32_t value = s.values[selector].value;

    if (opcode == OpBranchConditional) {
        const uint32_t taken = value != 0 ? words[w + 2] : words[w + 3];
        const uint32_t other = value != 0 ? words[w + 3] : words[w + 2];
        removeBranchTarget(other);
        uint32_t start = w;
        // An OpSelectionMerge directly before the branch is three words long, with its label at w
        // - 2. A plain OpBranch may not follow it, so its slot is taken over: for a 4-word branch
        // at word 100, the OpBranch fills words 97 and 98, and 99 to 103 are erased.
        if (w >= 3 && opcodeAt(w - 3) == OpSelectionMerge && countAt(w - 3) == 3) {
            removeBranchTarget(words[w - 2]);
            start = w - 3;
        }
        words[start] = (2u << 16) | OpBranch;
        words[start + 1] = taken;
        removeWords(start + 2, w + wordCount);
    } else {
        uint32_t selected = words[w + 2];
        bool matched = false;
        // Word 2 is the default label, then come literal and label pairs. With a value of 2 and
        // cases 1 and 2, case 1 and the default are released and the label of case 2 remains.
        for (uint32_t c = 3; c + 1 < wordCount; c += 2) {
            if (words[c + w] == value) {
                selected = words[w + c + 1];
                matched = true;
            }
        }
        for (uint32_t c = 3; c + 1 < wordCount; c += 2) {
            if (words[w + c] != value) removeBranchTarget(words[w + c + 1]);
        }
        if (matched) removeBranchTarget(words[w + 2]);
        // It stays an OpSwitch, with only a default target, because an OpSelectionMerge before it
        // is left in place and SPIR-V requires a conditional branch or switch after that.
        words[w] = (3u << 16) | OpSwitch;
        words[w + 1] = shader.switchConstant;
        words[w + 2] = selected;
        removeWords(w + 3, w + wordCount);
        // Counted before the old selector is released below, which matters when the selector is
        // switchConstant itself: its count could otherwise drop to 0 and the constant would be
        // erased.
        s.useCounts[shader.results[shader.switchConstant]] += 1;
    }
    s.deadIds.clear();
    s.deadIds.push_back(selector);
    removeDeadCode(s.deadIds);
}

void Specializer::removeDeadDecorations() {
    for (uint32_t decoration : shader.decorations) {
        // A SpecId decoration erased by patchConstants is still listed here and must not be
        // removed again.
        if (removed(decoration)) continue;
        const uint32_t target = words[wordIndexOf(decoration) + 1];
        if (target < shader.results.size() && shader.results[target] != SpirvShader::None &&
            removed(shader.results[target])) {
            removeInstruction(decoration);
        }
    }
}

// Keeps only the value and parent pairs whose parent block still exists and still branches to the
// phi's block. A repeated call sees just the kept pairs, so no use is released twice. Returns
// false only if no label is found above the phi.
bool Specializer::resolvePhi(uint32_t instruction) {
    uint32_t blockLabel = SpirvShader::None;
    for (uint32_t i = instruction; i >= 1; --i) {
        if (!removed(i) && opcodeAt(wordIndexOf(i)) == OpLabel) {
            blockLabel = words[wordIndexOf(i) + 1];
            break;
        }
    }
    if (blockLabel == SpirvShader::None) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    auto branchesToBlock = [&](uint32_t parentLabel) {
        const uint32_t labelInstruction = shader.results[parentLabel];
        if (removed(labelInstruction)) return false;
        // The first surviving terminator ends the parent block. After resolveBranch that may be
        // the OpBranch written into the slot of the former OpSelectionMerge.
        for (uint32_t i = labelInstruction; i < shader.instructions.size(); ++i) {
            if (removed(i)) continue;
            const uint32_t w = wordIndexOf(i);
            const uint32_t opcode = opcodeAt(w);
            if (!isTerminator(opcode)) continue;
            const uint32_t count = countAt(w);
            switch (opcode) {
                case OpBranch: return count > 1 && words[w + 1] == blockLabel;
                case OpBranchConditional:
                    return (count > 2 && words[w + 2] == blockLabel) || (count > 3 && words[w + 3] == blockLabel);
                case OpSwitch:
                    for (uint32_t t = 2; t < count; t += 2) {
                        if (words[w + t] == blockLabel) return true;
                    }
                    return false;
                default: return false;
            }
        }
        return false;
    };

    const uint32_t w = wordIndexOf(instruction);
    const uint32_t wordCount = countAt(w);
    s.phiIds.clear();
    uint32_t kept = 0;
    for (uint32_t pair = 3; pair + 1 < wordCount; pair += 2) {
        const uint32_t valueId = words[w + pair];
        const uint32_t parent = words[w + pair + 1];
        if (branchesToBlock(parent)) {
            // Pairs shift down over dropped ones, and kept never exceeds the pairs already read,
            // so no unread pair is overwritten. Dropping the middle of three pairs moves the last
            // to words 5 and 6 and cuts the count from 9 to 7.
            words[w + 3 + 2 * kept] = valueId;
            words[w + 4 + 2 * kept] = parent;
            ++kept;
        } else {
            s.phiIds.push_back(valueId);
        }
    }
    const uint32_t newCount = 3 + 2 * kept;
    words[w] = (newCount << 16) | OpPhi;
    removeWords(w + newCount, w + wordCount);
    removeDeadCode(s.phiIds);
    return true;
}

// Each id in the worklist stands for one lost use. When the last use goes, the definition is
// erased and its own operands join the worklist, so a chain of conditions feeding a folded branch
// can disappear in one call.
void Specializer::removeDeadCode(std::vector<uint32_t>& worklist) {
    while (!worklist.empty()) {
        const uint32_t id = worklist.back();
        worklist.pop_back();
        const uint32_t instruction = shader.results[id];
        if (instruction == SpirvShader::None || removed(instruction)) continue;
        if (s.useCounts[instruction] > 0) s.useCounts[instruction] -= 1;
        if (s.useCounts[instruction] > 0) continue;
        const uint32_t* inst = words.data() + wordIndexOf(instruction);
        forEachIdOperand(inst, [&](uint32_t operandWord) { worklist.push_back(inst[operandWord]); });
        removeInstruction(instruction);
    }
}

// Takes away one reference to a label. At zero no branch or merge names the block, so it is erased
// from label to terminator and the labels it names are released in turn, through a worklist rather
// than recursion.
void Specializer::removeBranchTarget(uint32_t label) {
    s.blockLabels.clear();
    s.blockIds.clear();
    s.blockLabels.push_back(label);
    while (!s.blockLabels.empty()) {
        const uint32_t current = s.blockLabels.back();
        s.blockLabels.pop_back();
        const uint32_t labelInstruction = shader.results[current];
        if (labelInstruction == SpirvShader::None || s.inDegrees[labelInstruction] == 0) continue;
        if (--s.inDegrees[labelInstruction] != 0) continue;
        for (uint32_t i = labelInstruction; i < shader.instructions.size(); ++i) {
            if (removed(i)) continue;
            const uint32_t* inst = words.data() + wordIndexOf(i);
            const uint32_t opcode = inst[0] & 0xFFFFu;
            forEachLabel(inst, [&](uint32_t labelWord) { s.blockLabels.push_back(inst[labelWord]); });
            forEachIdOperand(inst, [&](uint32_t operandWord) { s.blockIds.push_back(inst[operandWord]); });
            removeInstruction(i);
            if (isTerminator(opcode)) break;
        }
    }
    // Released only after the blocks are gone, so definitions inside them are already erased and
    // get skipped.
    removeDeadCode(s.blockIds);
}

// Slides the surviving instructions together. out never passes w, so copying within the same
// vector overwrites no unread word. The header stays as it is, bound included, because ids keep
// their numbers.
void Specializer::compact(bool optimize) {
    uint32_t out = HeaderWords;
    for (uint32_t i = 0; i < shader.instructions.size(); ++i) {
        const uint32_t w = wordIndexOf(i);
        if (words[w] == RemovedWord) continue;
        const uint32_t opcode = opcodeAt(w);
        if (optimize && (opcode == OpSource || opcode == OpName || opcode == OpMemberName)) continue;
        // The count comes from the rewritten header, so the erased tail of a shortened instruction
        // is left behind.
        const uint32_t count = countAt(w);
        for (uint32_t k = 0; k < count; ++k) words[out++] = words[w + k];
    }
    words.resize(out);
}

} // namespace

bool specialize(const SpirvShader& shader, const SpecConstant* constants, uint32_t count,
                std::vector<uint32_t>& words, bool optimize) {
    // Mend: a module whose parse failed has incomplete tables.
    if (!shader.parsed) {
        fprintf(stderr, "Optimization error. The shader was not parsed successfully.\n");
        words.clear();
        return false;
    }
    // One per thread, and the shader is only read, so several threads can specialise the same
    // shader at once if each passes its own words.
    thread_local Scratch scratch;
    return Specializer(shader, words, scratch).run(constants, count, optimize);
}

} // namespace Vidra
