// Analysis of a SPIR-V module for the specializer: instruction and id tables,
// SpecId table, dependency graph and evaluation order.
#include "shaders/spirv_specializer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Vidra {

using namespace spirv;

// Reads a SPIR-V word stream once and leaves behind the tables that specialisation works from.
// parse() splits the stream into instructions and maps each result id to its instruction,
// buildGraph() links definitions to users and branches to labels, and sortInstructions() turns the
// links into counts and an evaluation order. The steps must run in that sequence, because the
// graph needs all ids known, forward references included, and the sort needs all edges. The words
// are not copied, so the caller's buffer must outlive the tables' use. Failures print to stderr
// and leave parsed false.
bool SpirvShader::parse(const void* data, uint64_t byteSize) {
    words = static_cast<const uint32_t*>(data);
    // A trailing remainder of one to three bytes is dropped: 22 bytes count as 5 words.
    wordCount = byteSize / 4;
    instructions.clear();
    inDegrees.clear();
    useCounts.clear();
    order.clear();
    results.clear();
    specIds.clear();
    decorations.clear();
    phis.clear();
    edges.clear();
    switchConstant = None;
    parsed = false;

    if (byteSize < HeaderWords * 4) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != Magic) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > MaxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                MaxVersion);
        return false;
    }
    const uint32_t bound = words[3];
    results.assign(bound, None);
    instructions.reserve(std::min<uint64_t>(bound, wordCount));
    edges.reserve(std::min<uint64_t>(bound, wordCount));

    uint64_t index = HeaderWords;
    while (index < wordCount) {
        const uint32_t opcode = words[index] & 0xFFFFu;
        const uint32_t count = words[index] >> 16;
        // Mend: a zero word count would never advance, and an instruction
        // running past the end would be read outside the module.
        if (count == 0) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu has a word count of 0.\n",
                    static_cast<unsigned long long>(index));
            return false;
        }
        if (index + count > wordCount) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu runs past the end of the module.\n",
                    static_cast<unsigned long long>(index));
            return false;
        }
        const ResultPresence presence = resultPresence(opcode);
        if (presence.hasResult) {
            // An OpConstant carries its type in word 1 and its id in word 2, while an OpLabel has
            // no type and carries its id in word 1.
            const uint32_t idWord = presence.hasResultType ? 2u : 1u;
            if (idWord >= count) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu is too short for its result.\n",
                        static_cast<unsigned long long>(index));
                return false;
            }
            const uint32_t id = words[index + idWord];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            results[id] = static_cast<uint32_t>(instructions.size());
        }
        if (opcode == OpDecorate || opcode == OpMemberDecorate) {
            decorations.push_back(static_cast<uint32_t>(instructions.size()));
        } else if (opcode == OpPhi) {
            phis.push_back(static_cast<uint32_t>(instructions.size()));
        }
        instructions.push_back({static_cast<uint32_t>(index), -1});
        index += count;
    }

    if (!buildGraph() || !sortInstructions()) return false;
    parsed = true;
    return true;
}

// Prepends to the linked list of edges leaving `from`: the new edge points to the old head and its
// own index becomes the head. A list holding edge 4 that gains edge 9 reads 9, 4, then -1 for the
// end.
void SpirvShader::addEdge(uint32_t from, uint32_t to) {
    edges.push_back({to, instructions[from].firstEdge});
    instructions[from].firstEdge = static_cast<int32_t>(edges.size() - 1);
}

// Edges run from what must be handled first to what depends on it: type to result, operand to
// user, parent label to phi, and branch to the label it names. The number of edges leaving a
// definition is thus its use count, and the number entering a label is how many branches and
// merges name it.
bool SpirvShader::buildGraph() {
    const uint32_t bound = static_cast<uint32_t>(results.size());
    bool hasSwitch = false;
    auto valid = [&](uint32_t id) { return id < bound && results[id] != None; };

    for (uint32_t i = 0; i < instructions.size(); ++i) {
        const uint32_t* inst = words + instructions[i].wordIndex;
        const uint32_t opcode = inst[0] & 0xFFFFu;
        const uint32_t count = inst[0] >> 16;
        if (!isSupported(opcode)) {
            fprintf(stderr, "%s is not supported yet.\n", opcodeName(opcode));
            return false;
        }
        const ResultPresence presence = resultPresence(opcode);
        if (presence.hasResultType) {
            const uint32_t type = inst[1];
            if (type >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", type);
                return false;
            }
            if (results[type] == None) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", type);
                return false;
            }
            addEdge(results[type], i);
            // The first integer constant in the module is remembered, since
            // Specializer::resolveBranch needs an existing id as selector when it collapses an
            // OpSwitch.
            if (opcode == OpConstant && switchConstant == None) {
                const uint32_t* typeInst = words + instructions[results[type]].wordIndex;
                if ((typeInst[0] & 0xFFFFu) == OpTypeInt) switchConstant = inst[2];
            }
        }

        bool ok = true;
        forEachIdOperand(inst, [&](uint32_t w) {
            if (!ok) return;
            const uint32_t id = inst[w];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                ok = false;
            } else if (results[id] == None) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                ok = false;
            } else {
                addEdge(results[id], i);
            }
        });
        if (!ok) return false;

        if (opcode == OpPhi) {
            // Phi words from 3 on are value and parent pairs, so parents sit at words 4, 6 and so
            // on. These edges sort the phi behind its parent labels, which themselves sort behind
            // the branches naming them.
            for (uint32_t w = 4; w < count; w += 2) {
                if (!valid(inst[w])) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", inst[w]);
                    return false;
                }
                addEdge(results[inst[w]], i);
            }
        }

        forEachLabel(inst, [&](uint32_t w) {
            if (!ok) return;
            if (!valid(inst[w])) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", inst[w]);
                ok = false;
                return;
            }
            addEdge(i, results[inst[w]]);
        });
        if (!ok) return false;
        if (opcode == OpSwitch) hasSwitch = true;

        if (opcode == OpDecorate && count >= 4 && inst[2] == DecorationSpecId) {
            const uint32_t target = inst[1];
            if (!valid(target)) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target);
                return false;
            }
            const uint32_t specId = inst[3];
            // The table is indexed directly by SpecId, and ids skipped over keep None entries:
            // SpecIds 0 and 3 give four entries with 1 and 2 empty.
            if (specIds.size() < static_cast<size_t>(specId) + 1) specIds.resize(static_cast<size_t>(specId) + 1);
            specIds[specId] = {results[target], i};
        }
    }

    if (hasSwitch && switchConstant == None) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this "
                        "instruction automatically is not supported yet.\n");
        return false;
    }
    return true;
}

bool SpirvShader::sortInstructions() {
    const size_t n = instructions.size();
    inDegrees.assign(n, 0);
    useCounts.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        for (int32_t e = instructions[i].firstEdge; e >= 0; e = edges[e].next) {
            inDegrees[edges[e].instruction] += 1;
            // An operand named twice by one instruction counts twice, as in OpIAdd x, x, which
            // matches removeDeadCode releasing one use per operand word.
            useCounts[i] += 1;
        }
    }

    // The sort consumes a copy, because the specializer later needs the original inDegrees as
    // reference counts of labels.
    std::vector<uint32_t> remaining = inDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> provisional;
    stack.reserve(n);
    provisional.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (remaining[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        provisional.push_back(i);
        for (int32_t e = instructions[i].firstEdge; e >= 0; e = edges[e].next) {
            const uint32_t target = edges[e].instruction;
            if (--remaining[target] == 0) stack.push_back(target);
        }
    }
    // Instructions on a cycle never reach a remaining count of 0. A loop counter is the usual
    // case: its phi takes the incremented value, which in turn depends on the phi.
    if (provisional.size() < n) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
                        "(possibly from loop operations).\n");
        return false;
    }

    std::vector<uint32_t> levels(n, 0);
    for (uint32_t i : provisional) {
        for (int32_t e = instructions[i].firstEdge; e >= 0; e = edges[e].next) {
            const uint32_t target = edges[e].instruction;
            // The provisional order makes levels[i] final by now. With a type at level 0 and a
            // constant of it at 1, an OpIAdd using that constant gets at least level 2.
            levels[target] = std::max(levels[target], levels[i] + 1);
        }
    }
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    // Each edge leads to a higher level, so dependencies come first; the stable sort keeps module
    // order within a level.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return levels[a] < levels[b]; });
    return true;
}

} // namespace Vidra
