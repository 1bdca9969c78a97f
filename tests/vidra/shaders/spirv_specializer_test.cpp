// The SPIR-V specializer on modules made by glslang and spirv-as: parse
// refusals with their messages, constant patches, folding, block removal.
#include "shaders/spirv_specializer.hpp"

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace Vidra {
namespace {

using namespace spirv;

// The failed open is a non-fatal expectation, so a fixture that can't be read marks the test as
// failed and still returns, with an empty vector. Callers that index the result rely on the
// fixture being there.
std::vector<uint32_t> loadFixture(const std::string& name) {
    std::ifstream file(std::string(SKF_SPIRV_FIXTURE_DIR) + "/" + name + ".spv", std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Integer division drops bytes that don't fill a word, so 10 bytes give 2 words. The copy
    // takes the words in the host's byte order.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Targets the Vulkan 1.0 environment, the same one validModule checks against. The assembler picks
// the numeric ids, so a test can't know from the text which number %yes received and has to find
// it through the instruction that uses it.
std::vector<uint32_t> assemble(const std::string& text) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
        messages += m;
    });
    std::vector<uint32_t> words;
    // The consumer has collected the assembler's diagnostics by the time they are streamed here,
    // so a typo in the text shows up in the test log. The failure is non-fatal and the words are
    // returned either way.
    EXPECT_TRUE(tools.Assemble(text, &words)) << messages;
    return words;
}

::testing::AssertionResult validModule(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
        messages += m;
        messages += "\n";
    });
    // On failure the validator's messages are followed by a disassembly, since an invalid id
    // number means little without the instructions around it.
    if (tools.Validate(words)) return ::testing::AssertionSuccess();
    std::string text;
    tools.Disassemble(words, &text);
    return ::testing::AssertionFailure() << messages << text;
}

// One decoded instruction. Operand k is word k + 1 of the encoding, and the result type and result
// id, where the opcode has them, come first among the operands. An OpConstant therefore has its
// type at 0, its id at 1 and its value at 2.
struct Inst {
    uint32_t opcode;
    std::vector<uint32_t> operands; // words after the first
};

// Walks the stream after the header. The first word of an instruction has its length in the high
// 16 bits and the opcode in the low 16, so 0x0004002B is opcode 43 with four words in total, which
// leaves three operands.
std::vector<Inst> instructionsOf(const std::vector<uint32_t>& words) {
    std::vector<Inst> out;
    for (size_t i = HeaderWords; i < words.size();) {
        const uint32_t count = words[i] >> 16;
        // A zero count would keep the loop on the same word forever, and a count past the end
        // would copy beyond the vector. Either one fails the test, and the instructions decoded so
        // far are returned.
        if (count == 0 || i + count > words.size()) {
            ADD_FAILURE() << "malformed output at word " << i;
            break;
        }
        out.push_back({words[i] & 0xFFFFu, {words.begin() + i + 1, words.begin() + i + count}});
        i += count;
    }
    return out;
}

size_t countOpcode(const std::vector<Inst>& insts, uint32_t opcode) {
    return std::count_if(insts.begin(), insts.end(), [&](const Inst& i) { return i.opcode == opcode; });
}

// The result id of the instruction that defines a debug name in the original module.
uint32_t idNamed(const std::vector<uint32_t>& module, const std::string& name) {
    for (const Inst& inst : instructionsOf(module)) {
        // OpName holds the target id and then a nul-terminated string packed four characters to a
        // word, so the characters can be read in place from the second operand on a little-endian
        // host.
        if (inst.opcode == OpName && std::string(reinterpret_cast<const char*>(inst.operands.data() + 1)) == name) {
            return inst.operands[0];
        }
    }
    ADD_FAILURE() << "no name " << name;
    // Zero is not a valid SPIR-V id, so it can't be mistaken for a real result.
    return 0;
}

// Returns a pointer into the given vector, so the vector has to outlive it. Null means that no
// instruction has this result id, which the tests use to show that a block was removed.
const Inst* definition(const std::vector<Inst>& insts, uint32_t id) {
    for (const Inst& inst : insts) {
        const ResultPresence p = resultPresence(inst.opcode);
        if (!p.hasResult) continue;
        // With a result type the id is the second operand, as in OpConstant. Without one it is the
        // first, as in OpLabel, which is why labels can be looked up here too.
        const size_t at = p.hasResultType ? 1 : 0;
        if (at < inst.operands.size() && inst.operands[at] == id) return &inst;
    }
    return nullptr;
}

// Returns what the parse writes to stderr and reports its verdict through ok. The default byteSize
// is a marker for the full size of the vector; passing a smaller one shortens the input without
// touching the words.
std::string parseMessage(const std::vector<uint32_t>& words, bool& ok, uint64_t byteSize = ~0ull) {
    SpirvShader shader;
    ::testing::internal::CaptureStderr();
    ok = shader.parse(words.data(), byteSize == ~0ull ? words.size() * 4 : byteSize);
    return ::testing::internal::GetCapturedStderr();
}

TEST(SpirvParse, HeaderRefusalsAndTheirMessages) {
    const std::vector<uint32_t> module = loadFixture("branches");
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t value;
        uint64_t byteSize;
        bool ok;
        const char* message;
    };
    // A header is five words, or 20 bytes, so 16 bytes is one word short; that row writes back the
    // magic number to leave the size as the only difference. The version word has the major number
    // in bits 16 to 23 and the minor in bits 8 to 15, so 0x00010600 is 1.6 and 0x00010601 is the
    // smallest value above it.
    const Case cases[] = {
        {"16 bytes", 0, Magic, 16, false, "Not enough words in SPIR-V.\n"},
        {"bad magic", 0, 0x03022307u, ~0ull, false, "Invalid SPIR-V Magic Number on header.\n"},
        {"version 1.6 accepted", 1, 0x00010600u, ~0ull, true, ""},
        {"version above 1.6", 1, 0x00010601u, ~0ull, false,
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's change out of the next.
        std::vector<uint32_t> words = module;
        words[c.word] = c.value;
        bool ok = false;
        EXPECT_EQ(parseMessage(words, ok, c.byteSize), c.message) << c.what;
        EXPECT_EQ(ok, c.ok) << c.what;
    }
}

TEST(SpirvParse, MalformedStreamsAreRefusedInsteadOfRead) {
    const std::vector<uint32_t> module = loadFixture("branches");
    // The first instruction after the header is OpCapability Shader (2 words).
    std::vector<uint32_t> zeroCount = module;
    // Clearing the high half leaves the opcode intact, so only the length is wrong. The parser
    // can't advance by zero words and has to stop at word 5, the first after the header.
    zeroCount[HeaderWords] = 17; // opcode 17, count 0
    bool ok = true;
    EXPECT_EQ(parseMessage(zeroCount, ok),
              "SPIR-V Parsing error. Instruction at word 5 has a word count of 0.\n");
    EXPECT_FALSE(ok);

    std::vector<uint32_t> pastEnd = module;
    pastEnd.resize(pastEnd.size() - 1); // the last OpFunctionEnd loses nothing, OpReturn stays
    // Only one word is left at this position while the instruction claims four, so reading its
    // operands would go three words past the end.
    pastEnd.back() = (4u << 16) | 56u;  // an OpFunctionEnd claiming four words
    EXPECT_NE(parseMessage(pastEnd, ok).find("runs past the end of the module"), std::string::npos);
    EXPECT_FALSE(ok);

    std::vector<uint32_t> badResult = module;
    // Word 3 of the header is the id bound, and every id has to be below it. With a bound of 4, a
    // result id of 4 or more would index outside tables sized by the bound.
    badResult[3] = 4; // bound below the ids in use
    // rfind with position 0 is a prefix test. The id that follows the prefix depends on how the
    // fixture was numbered, so it is left out of the comparison.
    EXPECT_EQ(parseMessage(badResult, ok).rfind("SPIR-V Parsing error. Invalid Result ID: ", 0), 0u);
    EXPECT_FALSE(ok);
}

// These inputs are refused for what they contain, not for a damaged encoding. Each refusal has its
// own message, compared in full.
TEST(SpirvParse, ModulesOutsideTheSupportedSubsetAreRefused) {
    bool ok = true;
    EXPECT_EQ(parseMessage(loadFixture("switch_without_constant"), ok),
              "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
              "automatically is not supported yet.\n");
    EXPECT_FALSE(ok);

    EXPECT_EQ(parseMessage(loadFixture("loop_phi"), ok),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
              "from loop operations).\n");
    EXPECT_FALSE(ok);

    const std::vector<uint32_t> specOp = assemble(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpDecorate %a SpecId 0
       %void = OpTypeVoid
       %uint = OpTypeInt 32 0
     %fnvoid = OpTypeFunction %void
          %a = OpSpecConstant %uint 1
          %b = OpSpecConstantOp %uint IAdd %a %a
       %main = OpFunction %void None %fnvoid
      %entry = OpLabel
               OpReturn
               OpFunctionEnd)");
    EXPECT_EQ(parseMessage(specOp, ok), "OpSpecConstantOp is not supported yet.\n");
    EXPECT_FALSE(ok);

    // An id used before any definition of it (the function type is missing).
    std::vector<uint32_t> undefined = loadFixture("branches");
    SpirvShader shader;
    // The intact module is parsed first because its tables give the word positions needed for the
    // edit below.
    ASSERT_TRUE(shader.parse(undefined.data(), undefined.size() * 4));
    // OpFunction has its result type in word 1, its id in word 2, the control mask in word 3 and
    // the function type in word 4.
    const uint32_t fnType = undefined[shader.instructions[shader.results[idNamed(undefined, "main")]].wordIndex + 4];
    const uint32_t typeWord = shader.instructions[shader.results[fnType]].wordIndex;
    // An OpTypeFunction without parameters and an OpUndef are both three words, so the
    // instructions after it stay aligned. OpUndef reads its first operand as the type and its
    // second as the result, which leaves fnType used but defined by nothing.
    undefined[typeWord] = (3u << 16) | OpUndef; // OpTypeFunction becomes OpUndef %void %same-id
    undefined[typeWord + 1] = fnType;
    EXPECT_EQ(parseMessage(undefined, ok), "SPIR-V Parsing error. Result " + std::to_string(fnType) +
                                               " is not valid.\n");
    EXPECT_FALSE(ok);
}

TEST(SpirvParse, TablesOfTheBranchesModule) {
    const std::vector<uint32_t> module = loadFixture("branches");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
    // The table is indexed by SpecId. The module uses SpecId 7, so there must be at least eight
    // entries, with the gap from 2 to 6 filled by None.
    ASSERT_GE(shader.specIds.size(), 8u);
    const uint32_t flag = idNamed(module, "flag");
    // Entries of specIds and results are indexes into shader.instructions, not word offsets;
    // wordIndex leads from there to the module's words.
    EXPECT_EQ(shader.specIds[0].constantInstruction, shader.results[flag]);
    EXPECT_EQ(module[shader.instructions[shader.specIds[0].decorationInstruction].wordIndex] & 0xFFFFu, OpDecorate);
    for (uint32_t absent = 2; absent < 7; ++absent) {
        EXPECT_EQ(shader.specIds[absent].constantInstruction, SpirvShader::None);
    }
    EXPECT_EQ(shader.phis.size(), 1u);
    EXPECT_EQ(shader.decorations.size(), 4u);
    // The switch replacement is the first integer OpConstant: %uint_2.
    const uint32_t* sc = module.data() + shader.instructions[shader.results[shader.switchConstant]].wordIndex;
    EXPECT_EQ(sc[0] & 0xFFFFu, OpConstant);
    EXPECT_EQ(sc[3], 2u);
    // The order places every definition before its users.
    std::vector<uint32_t> position(shader.instructions.size());
    // Inverts the order: position[i] is the place at which instruction i comes up. If order is {2,
    // 0, 1}, position becomes {1, 2, 0}.
    for (uint32_t k = 0; k < shader.order.size(); ++k) position[shader.order[k]] = k;
    for (uint32_t i = 0; i < shader.instructions.size(); ++i) {
        // The edges of an instruction form a linked list inside shader.edges, starting at
        // firstEdge and ended by a negative index. They point from a definition to its users, so
        // the definition needs the smaller position.
        for (int32_t e = shader.instructions[i].firstEdge; e >= 0; e = shader.edges[e].next) {
            EXPECT_LT(position[i], position[shader.edges[e].instruction]);
        }
    }
}

struct Specialised {
    bool ok;
    std::string messages;
    std::vector<uint32_t> words;
};

// Calls the specializer and captures its stderr, so tests can compare the exact message of a
// refusal. Each SpecConstant pairs a SpecId with the 32-bit words of its value.
Specialised run(const SpirvShader& shader, const std::vector<SpecConstant>& constants, bool optimize = true) {
    Specialised out;
    ::testing::internal::CaptureStderr();
    out.ok = specialize(shader, constants.data(), static_cast<uint32_t>(constants.size()), out.words, optimize);
    out.messages = ::testing::internal::GetCapturedStderr();
    return out;
}

class BranchesModule : public ::testing::Test {
protected:
    void SetUp() override {
        module = loadFixture("branches");
        ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
    }
    // The label an instruction's block starts with, found through an id it defines.
    std::vector<uint32_t> module;
    // The shader reads the words held by module instead of a copy, which PatchRefusals relies on
    // when it edits them after the parse. The vector must therefore keep its storage while the
    // shader is in use.
    SpirvShader shader;
};

TEST_F(BranchesModule, FoldedConditionBecomesABranchAndItsDeadBlockGoes) {
    // flag true: the condition !flag folds to 0, so the else block is taken.
    const Specialised s = run(shader, {{0, {1}}, {1, {0}}});
    ASSERT_TRUE(s.ok) << s.messages;
    EXPECT_TRUE(validModule(s.words));
    const std::vector<Inst> insts = instructionsOf(s.words);
    // This test also covers what the optimizing path strips: debug names and source information go
    // along with the dead block.
    EXPECT_EQ(countOpcode(insts, OpBranchConditional), 0u);
    EXPECT_EQ(countOpcode(insts, OpName), 0u);
    EXPECT_EQ(countOpcode(insts, OpSource), 0u);
    EXPECT_EQ(countOpcode(insts, 129 /* OpFAdd of the then block */), 0u);
    EXPECT_EQ(countOpcode(insts, 133 /* OpFMul of the else block */), 1u);
    EXPECT_EQ(countOpcode(insts, OpSelectionMerge), 1u) << "only the switch's merge stays";
    // The phi keeps the single pair of the else block.
    ASSERT_EQ(countOpcode(insts, OpPhi), 1u);
    const Inst& phi = *std::find_if(insts.begin(), insts.end(), [](const Inst& i) { return i.opcode == OpPhi; });
    // Result type, result id and one value and parent pair make four operands; with both pairs
    // there would be six. A pair naming the removed block would make the phi invalid.
    EXPECT_EQ(phi.operands.size(), 4u);
    // The patched constants are plain constants, their SpecId decorations gone;
    // SpecId 7 was not given and keeps both.
    const uint32_t flag = idNamed(module, "flag");
    ASSERT_NE(definition(insts, flag), nullptr);
    EXPECT_EQ(definition(insts, flag)->opcode, OpConstant);
    EXPECT_EQ(definition(insts, flag)->operands.at(2), 1u);
    size_t specIdDecorations = 0;
    for (const Inst& i : insts) {
        // The operands of OpDecorate are the target, the decoration and its literal, so operand 2
        // is the SpecId itself.
        if (i.opcode == OpDecorate && i.operands.size() >= 2 && i.operands[1] == DecorationSpecId) {
            ++specIdDecorations;
            EXPECT_EQ(i.operands[2], 7u);
        }
    }
    EXPECT_EQ(specIdDecorations, 1u);
    // The header stays as it was, bound included.
    EXPECT_TRUE(std::equal(s.words.begin(), s.words.begin() + HeaderWords, module.begin()));
}

TEST_F(BranchesModule, SwitchesKeepTheSelectedCaseOrTheDefault) {
    struct Case {
        uint32_t mode;
        uint32_t keptColourConstant; // the green component the kept case writes, as its constant's name
        size_t compositeConstructs;
    };
    // mode * 2: 1 -> 2 selects case_one, 2 -> 4 case_two, 5 -> 10 none: the default.
    for (uint32_t mode : {1u, 2u, 5u}) {
        const Specialised s = run(shader, {{0, {0}}, {1, {mode}}});
        ASSERT_TRUE(s.ok) << s.messages;
        EXPECT_TRUE(validModule(s.words)) << mode;
        const std::vector<Inst> insts = instructionsOf(s.words);
        ASSERT_EQ(countOpcode(insts, OpSwitch), 1u);
        const Inst& sw = *std::find_if(insts.begin(), insts.end(), [](const Inst& i) { return i.opcode == OpSwitch; });
        // OpSwitch has a selector, a default label and then literal and label pairs. Two operands
        // mean that the chosen block has become the default.
        ASSERT_EQ(sw.operands.size(), 2u) << "a switch with only a default";
        // With no cases left the selector's value no longer matters, but the instruction still
        // needs an integer id. The constant picked during the parse fills that place.
        EXPECT_EQ(sw.operands[0], shader.switchConstant);
        // The original switch's labels: default, then the cases for 2 and 4.
        const uint32_t* original = module.data();
        uint32_t originalSwitch = 0;
        for (const SpirvShader::Instruction& i : shader.instructions) {
            if ((original[i.wordIndex] & 0xFFFFu) == OpSwitch) originalSwitch = i.wordIndex;
        }
        // Counting from the instruction's first word, the default is word 2, and the pairs put
        // their literals at 3 and 5 and their labels at 4 and 6. Mode 2 gives selector 4, which
        // matches the second literal and so expects the label at word 6.
        const uint32_t defaultLabel = original[originalSwitch + 2];
        const uint32_t caseOne = original[originalSwitch + 4];
        const uint32_t caseTwo = original[originalSwitch + 6];
        const uint32_t expected = mode == 1 ? caseOne : mode == 2 ? caseTwo : defaultLabel;
        EXPECT_EQ(sw.operands[1], expected) << mode;
        EXPECT_EQ(countOpcode(insts, 80 /* OpCompositeConstruct */), 1u) << "the other cases' blocks are gone";
        for (uint32_t label : {defaultLabel, caseOne, caseTwo}) {
            // The expected label must be defined and the other two must not, so a block that is
            // merely unreachable but still present fails here.
            EXPECT_EQ(definition(insts, label) != nullptr, label == expected) << mode << " " << label;
        }
    }
}

TEST_F(BranchesModule, WithoutOptimizeOnlyConstantsAndPhisChange) {
    // SpecId 1 is given before SpecId 0, so the result can't depend on the constants being listed
    // in ascending order.
    const Specialised s = run(shader, {{1, {3}}, {0, {1}}}, false);
    ASSERT_TRUE(s.ok) << s.messages;
    EXPECT_TRUE(validModule(s.words));
    const std::vector<Inst> insts = instructionsOf(s.words);
    EXPECT_EQ(countOpcode(insts, OpBranchConditional), 1u);
    EXPECT_EQ(countOpcode(insts, OpName), 3u);
    EXPECT_EQ(countOpcode(insts, OpSpecConstant), 1u) << "SpecId 7 untouched";
    // Word 2 of the original constant is its result id, which patching keeps. If the table had no
    // entry, id 0 would find nothing and the assertion below would fail.
    const Inst* mode = definition(insts, shader.specIds[1].constantInstruction == SpirvShader::None
                                             ? 0
                                             : module[shader.instructions[shader.specIds[1].constantInstruction]
                                                          .wordIndex + 2]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->opcode, OpConstant);
    EXPECT_EQ(mode->operands[2], 3u);
    // A patched scalar keeps its length because OpSpecConstant and OpConstant are laid out alike,
    // so the removed decorations account for the whole difference of eight words.
    EXPECT_EQ(s.words.size(), module.size() - 2 * 4) << "two SpecId decorations of four words each";
}

TEST_F(BranchesModule, PatchRefusals) {
    // A boolean without a value is refused (the patch would read past the list).
    // Boolean specialization constants do not pass the parse, so the flag
    // becomes one only in the words the specializer reads.
    const uint32_t flagWord = shader.instructions[shader.specIds[0].constantInstruction].wordIndex;
    const uint32_t flagFirst = module[flagWord];
    // Replaces the opcode only and keeps the word count, so the instruction boundaries still match
    // the parsed tables.
    module[flagWord] = (flagFirst & 0xFFFF0000u) | OpSpecConstantTrue;
    Specialised s = run(shader, {{0, {}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.messages, "Optimization error. Specialization constant 0 has no value.\n");
    // The original word has to be back before the next calls, since they read the same module.
    module[flagWord] = flagFirst;

    // A 32-bit constant takes one word, so a value of two words is refused instead of being cut
    // short.
    s = run(shader, {{1, {1, 2}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.messages, "Optimization error. Value count for specialization constant 1 differs from the expected "
                          "size.\n");

    // An unparsed module is refused rather than patched from partial tables.
    SpirvShader broken;
    ::testing::internal::CaptureStderr();
    // 16 bytes end before the header does, so this parse fails and leaves a shader that specialize
    // must recognise as unusable.
    broken.parse(module.data(), 16);
    ::testing::internal::GetCapturedStderr();
    s = run(broken, {{0, {1}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.messages, "Optimization error. The shader was not parsed successfully.\n");
}

TEST(SpirvSpecialize, ConstantsOfOtherShapes) {
    std::vector<uint32_t> module = loadFixture("specialization_errors");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
    // A composite never passes the parse, so the scalar of SpecId 4 becomes one
    // only in the words the specializer reads.
    ASSERT_GT(shader.specIds.size(), 4u);
    const uint32_t compositeWord = shader.instructions[shader.specIds[4].constantInstruction].wordIndex;
    const uint32_t scalarFirst = module[compositeWord];

    // SpecId 3 takes two words, so one is refused. The call below passes 7 and 0, the low-order
    // word first as SPIR-V orders wide literals, and its entry for id 9 must not make it fail.
    Specialised s = run(shader, {{3, {7}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.messages, "Optimization error. Value count for specialization constant 3 differs from the expected "
                          "size.\n");
    s = run(shader, {{3, {7, 0}}, {9, {1}}});
    EXPECT_TRUE(s.ok) << s.messages;
    EXPECT_TRUE(validModule(s.words));

    module[compositeWord] = (scalarFirst & 0xFFFF0000u) | OpSpecConstantComposite;
    s = run(shader, {{4, {1}}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.messages, "Optimization error. Can't patch opCode 51.\n");
}

// One folded operation decides a branch: %r = <op> %a %b is compared with the
// expected value, and the branch must go to %yes.
struct FoldCase {
    // One row of the folding table. The operands and the expected result are raw 32-bit words even
    // for signed operations; when boolResult is set, expected is 0 or 1.
    const char* op;
    uint32_t a, b;
    bool boolResult;
    uint32_t expected;
};

// Builds a shader in which the constant under test decides the branch. The tests can then judge
// the fold by the block that survives, without looking at the folded value itself.
std::string foldModule(const FoldCase& c) {
    // Logical operations need booleans, but the specialization constants here are integers. The
    // module derives %la and %lb by comparing %a and %b with zero, so these rows also depend on
    // OpINotEqual being folded.
    const bool logical = std::string(c.op).rfind("OpLogical", 0) == 0;
    const std::string operandType = logical ? "%bool" : "%uint";
    const std::string a = logical ? "%la" : "%a";
    const std::string b = logical ? "%lb" : "%b";
    const std::string resultType = c.boolResult ? "%bool" : "%uint";
    // These three opcodes take a single operand, and the assembler would reject a second one.
    const std::string unary = (std::string(c.op) == "OpNot" || std::string(c.op) == "OpLogicalNot" ||
                               std::string(c.op) == "OpBitcast")
                                  ? ""
                                  : " " + b;
    // %c must come out true exactly when the folded result equals the expected one. A boolean is
    // compared with %t or %f, an integer with a constant that holds the number.
    const std::string compare = c.boolResult ? "%c = OpLogicalEqual %bool %r " + std::string(c.expected ? "%t" : "%f")
                                             : "%c = OpIEqual %bool %r %expected";
    return std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpDecorate %a SpecId 0
               OpDecorate %b SpecId 1
       %void = OpTypeVoid
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
     %fnvoid = OpTypeFunction %void
          %a = OpSpecConstant %uint 0
          %b = OpSpecConstant %uint 0
       %zero = OpConstant %uint 0
   %expected = OpConstant %uint )") + std::to_string(c.expected) + R"(
          %t = OpConstantTrue %bool
          %f = OpConstantFalse %bool
       %main = OpFunction %void None %fnvoid
      %entry = OpLabel
         %la = OpINotEqual %bool %a %zero
         %lb = OpINotEqual %bool %b %zero
          %r = )" + c.op + " " + resultType + " " + a + unary + R"(
          )" + compare + R"(
               OpSelectionMerge %end None
               OpBranchConditional %c %yes %no
        %yes = OpLabel
               OpBranch %end
         %no = OpLabel
               OpBranch %end
        %end = OpLabel
               OpReturn
               OpFunctionEnd)";
}

TEST(SpirvSpecialize, FoldingTable) {
    const uint32_t m = 0x80000000u;
    // Some rows sit on edges. 0x10000 times 0x10001 is 0x100010000, which wraps to 0x10000, and -7
    // / 2 truncates towards zero to -3. 0x80000000 is large when unsigned but the lowest signed
    // value, so the two kinds of comparison disagree on it. Shift counts use their low five bits:
    // 35 acts as 3, 33 as 1 and 36 as 4, so 3 << 36 gives 48.
    const FoldCase cases[] = {
        {"OpBitcast", 0xDEADBEEFu, 0, false, 0xDEADBEEFu},
        {"OpIAdd", 0xFFFFFFFFu, 2, false, 1},
        {"OpISub", 1, 2, false, 0xFFFFFFFFu},
        {"OpIMul", 0x10000u, 0x10001u, false, 0x10000u},
        {"OpUDiv", 0xFFFFFFF0u, 16, false, 0x0FFFFFFFu},
        {"OpSDiv", static_cast<uint32_t>(-7), 2, false, static_cast<uint32_t>(-3)},
        {"OpLogicalEqual", 1, 1, true, 1},
        {"OpLogicalNotEqual", 1, 0, true, 1},
        {"OpLogicalOr", 0, 1, true, 1},
        {"OpLogicalAnd", 1, 0, true, 0},
        {"OpLogicalNot", 0, 0, true, 1},
        {"OpIEqual", 5, 5, true, 1},
        {"OpINotEqual", 5, 5, true, 0},
        {"OpUGreaterThan", m, 1, true, 1},
        {"OpUGreaterThanEqual", 1, 2, true, 0},
        {"OpULessThan", 1, m, true, 1},
        {"OpULessThanEqual", 2, 2, true, 1},
        {"OpSGreaterThan", m, 1, true, 0},
        {"OpSGreaterThanEqual", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), true, 1},
        {"OpSLessThan", m, 1, true, 1},
        {"OpSLessThanEqual", 3, static_cast<uint32_t>(-3), true, 0},
        {"OpShiftRightLogical", m, 35, false, m >> 3},
        {"OpShiftRightArithmetic", m, 33, false, 0xC0000000u},
        {"OpShiftLeftLogical", 3, 36, false, 48},
        {"OpBitwiseOr", 0xF0u, 0x0Fu, false, 0xFFu},
        {"OpBitwiseXor", 0xFFu, 0x0Fu, false, 0xF0u},
        {"OpBitwiseAnd", 0xFFu, 0x3Cu, false, 0x3Cu},
        {"OpNot", 0x0F0F0F0Fu, 0, false, 0xF0F0F0F0u},
    };
    for (const FoldCase& c : cases) {
        const std::vector<uint32_t> module = assemble(foldModule(c));
        SpirvShader shader;
        ASSERT_TRUE(shader.parse(module.data(), module.size() * 4)) << c.op;
        // The module decorates only SpecIds 0 and 1. Values for 2 and 3 must be ignored, since a
        // caller may pass constants that a shader doesn't declare.
        const Specialised s = run(shader, {{0, {c.a}}, {1, {c.b}}, {2, {c.a}}, {3, {c.b}}});
        ASSERT_TRUE(s.ok) << c.op << s.messages;
        EXPECT_TRUE(validModule(s.words)) << c.op;
        const std::vector<Inst> insts = instructionsOf(s.words);
        EXPECT_EQ(countOpcode(insts, OpBranchConditional), 0u) << c.op;
        // %no's block is gone; %yes's stays.
        EXPECT_EQ(countOpcode(insts, OpLabel), 3u) << c.op;
        const uint32_t* m0 = module.data();
        uint32_t yesLabel = 0;
        for (const SpirvShader::Instruction& i : shader.instructions) {
            // OpBranchConditional has the condition in word 1, the true label in word 2 and the
            // false label in word 3.
            if ((m0[i.wordIndex] & 0xFFFFu) == OpBranchConditional) yesLabel = m0[i.wordIndex + 2];
        }
        EXPECT_NE(definition(insts, yesLabel), nullptr) << c.op << " folded to the wrong value";
    }
}

TEST(SpirvSpecialize, DivisionsThatWouldTrapStayForTheGpu) {
    // Integer division by zero and the lowest signed value divided by -1, whose quotient 2^31
    // doesn't fit in 32 bits, are undefined in C++ and can stop the process. The specializer must
    // still succeed but leave the operation in place, so the condition stays unknown and both
    // branch targets remain.
    for (const FoldCase& c : {FoldCase{"OpUDiv", 1, 0, false, 0}, FoldCase{"OpSDiv", 1, 0, false, 0},
                              FoldCase{"OpSDiv", 0x80000000u, 0xFFFFFFFFu, false, 0x80000000u}}) {
        const std::vector<uint32_t> module = assemble(foldModule(c));
        SpirvShader shader;
        ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
        const Specialised s = run(shader, {{0, {c.a}}, {1, {c.b}}});
        ASSERT_TRUE(s.ok) << s.messages;
        EXPECT_TRUE(validModule(s.words));
        EXPECT_EQ(countOpcode(instructionsOf(s.words), OpBranchConditional), 1u) << c.op << " " << c.a;
    }
}

TEST(SpirvSpecialize, GlslangModuleForEveryCombination) {
    const std::vector<uint32_t> module = loadFixture("modes");
    SpirvShader shader;
    ASSERT_TRUE(shader.parse(module.data(), module.size() * 4));
    // Holds the eight single-threaded results in loop order, tint outside and mode inside. The
    // threads below use the same order, so whole vectors can be compared.
    std::vector<std::vector<uint32_t>> serial;
    for (uint32_t tint : {0u, 1u}) {
        for (uint32_t mode : {0u, 1u, 2u, 7u}) {
            const Specialised s = run(shader, {{0, {tint}}, {1, {mode}}});
            ASSERT_TRUE(s.ok) << s.messages;
            EXPECT_TRUE(validModule(s.words)) << tint << " " << mode;
            const std::vector<Inst> insts = instructionsOf(s.words);
            // Both switches keep only the default, and only three of the five
            // case blocks remain besides the entry and the two merges.
            for (const Inst& i : insts) {
                if (i.opcode == OpSwitch) {
                    EXPECT_EQ(i.operands.size(), 2u);
                }
            }
            EXPECT_EQ(countOpcode(insts, OpLabel), 5u) << tint << " " << mode;
            EXPECT_LT(s.words.size(), module.size());
            serial.push_back(s.words);
        }
    }
    // Workers specialise the same parsed module at once.
    std::vector<std::vector<std::vector<uint32_t>>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& out : perThread) {
        threads.emplace_back([&shader, &out] {
            // Only the first round is kept for comparison. The others repeat the work so that the
            // threads overlap for longer on the shared shader.
            for (int round = 0; round < 8; ++round) {
                for (uint32_t tint : {0u, 1u}) {
                    for (uint32_t mode : {0u, 1u, 2u, 7u}) {
                        const SpecConstant constants[] = {{0, {tint}}, {1, {mode}}};
                        std::vector<uint32_t> words;
                        // Calls specialize directly because run captures stderr, which is
                        // process-wide and allows one capture at a time. The optimize flag matches
                        // the default of run, as the comparison with serial requires.
                        specialize(shader, constants, 2, words, true);
                        if (round == 0) out.push_back(words);
                    }
                }
            }
        });
    }
    // The results may be read only after every thread has finished, and a std::thread destroyed
    // while joinable would end the program.
    for (std::thread& t : threads) t.join();
    for (const auto& out : perThread) EXPECT_EQ(out, serial);
}

} // namespace
} // namespace Vidra
