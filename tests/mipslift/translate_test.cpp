// The translation driver and instruction rules through a recording
// generator: emission order of likely branches, calls and tail calls, call
// targets, relocations and every rule's failure message.

#include <gtest/gtest.h>

#include <sstream>

#include "MipsLift/translate.hpp"
#include "mips_asm.hpp"
#include "recording_generator.hpp"

namespace mipslift_test {
namespace {

using namespace mips;

struct Translated {
    bool ok;
    std::vector<std::string> ops;
    std::string out, err;
};

Translated translate(const MipsLift::Context& ctx, size_t index, std::vector<std::string> only = {},
                     size_t static_lists = 1) {
    MipsLift::reset_decoder_options();
    RecordingGenerator gen;
    gen.only = std::move(only);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> statics(static_lists);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = MipsLift::translate_function(gen, ctx, index, text, statics, true);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {ok, gen.ops, out, err};
}

const std::vector<std::string> control = {"begin", "end", "if", "endif", "goto", "label", "call", "return",
                                          "binary", "idle", "switch", "case", "default", "endswitch", "table_index",
                                          "syscall", "event"};

TEST(Translate, LikelyBranchRunsItsDelaySlotOnlyWhenTaken) {
    auto ctx = make_context({{{beql(a0, a1, 1), addiu(v0, v0, 1), jr(ra), nop()}, "f"}});
    Translated t = translate(ctx, 0, control);
    ASSERT_TRUE(t.ok) << t.err;
    std::vector<std::string> want = {
        "begin f 0",
        "if 22 rs=4 rt=5",
        "binary 0 rd=0 rs=2 rt=2 imm=1",
        "goto L_80400008",
        "endif",
        "goto skip_0",
        "binary 0 rd=0 rs=2 rt=2 imm=1",
        "label skip_0",
        "label L_80400008",
        "return",
        "end",
    };
    EXPECT_EQ(t.ops, want);
}

TEST(Translate, CallRunsItsDelaySlotFirstAndSkipsTheLinearCopy) {
    auto ctx = make_context({{{jal(0x80400010), addiu(a0, a0, 1), jr(ra), nop()}, "f"}, {{jr(ra), nop()}, "g"}});
    Translated t = translate(ctx, 0, control);
    ASSERT_TRUE(t.ok) << t.err;
    std::vector<std::string> want = {
        "begin f 0",
        "binary 0 rd=0 rs=4 rt=4 imm=1",
        "call_local 1",
        "goto after_0",
        "binary 0 rd=0 rs=4 rt=4 imm=1",
        "label after_0",
        "return",
        "end",
    };
    EXPECT_EQ(t.ops, want);
}

TEST(Translate, EmptyBodyAndSharedLabels) {
    auto ctx = make_context({{{beq(a0, zero, 3), nop(), bne(a1, zero, 1), nop(), jr(ra), nop()}, "f"}});
    ctx.functions[0].empty_body = true;
    Translated t = translate(ctx, 0);
    EXPECT_EQ(t.ops, (std::vector<std::string>{"begin f 0", "end"}));

    ctx.functions[0].empty_body = false;
    t = translate(ctx, 0, {"label"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"label L_80400010"}));
}

TEST(Translate, UnconditionalBeqIsAJumpAndIdleLoopsWait) {
    auto ctx = make_context({{{beq(zero, zero, 1), nop(), beq(a0, zero, -1), nop(), j(0x80400010), nop(), jr(ra),
                               nop()},
                              "f"}});
    Translated t = translate(ctx, 0, {"if", "goto", "idle"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"goto L_80400008", "if 22 rs=4 rt=0", "goto L_80400008", "idle_wait"}));
}

TEST(Translate, CallTargets) {
    // Section 1 is not relocatable and has a function at the same address as
    // section 0's second function.
    auto ctx = make_context({{{jal(0x80400010), nop(), jr(ra), nop()}, "f"}, {{jr(ra), nop()}, "g"}});
    MipsLift::Section other = ctx.sections[0];
    other.relocatable = false;
    ctx.sections.push_back(other);
    MipsLift::Function twin = ctx.functions[1];
    twin.section_index = 1;
    ctx.functions_at_vram[twin.vram].push_back(ctx.functions.size());
    ctx.functions.push_back(twin);
    Translated t = translate(ctx, 0, {"call"}, 2);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"call_local 1"}));

    size_t found = 99;
    EXPECT_EQ(MipsLift::find_call_target(ctx, 0, 0x80400010, found), MipsLift::CallTarget::Found);
    EXPECT_EQ(found, 1u);
    // From a third section both candidates are collected: ambiguous only if
    // both are in non-relocatable sections; here one is, so it is found.
    EXPECT_EQ(MipsLift::find_call_target(ctx, 7, 0x80400010, found), MipsLift::CallTarget::Found);
    EXPECT_EQ(found, 2u);
    ctx.sections[0].relocatable = false;
    EXPECT_EQ(MipsLift::find_call_target(ctx, 7, 0x80400010, found), MipsLift::CallTarget::Ambiguous);
    ctx.force_call_lookup = true;
    EXPECT_EQ(MipsLift::find_call_target(ctx, 0, 0x80400010, found), MipsLift::CallTarget::Ambiguous);
}

TEST(Translate, CallTargetFailures) {
    // Only a function of another relocatable section starts at the target.
    auto ctx = make_context({{{jal(0x80500000), nop(), jr(ra), nop()}, "f"}});
    MipsLift::Function elsewhere;
    elsewhere.vram = 0x80500000;
    elsewhere.words = {0};
    elsewhere.section_index = 1;
    ctx.sections.push_back(ctx.sections[0]);
    ctx.sections[1].vram = 0x80500000;
    ctx.functions_at_vram[elsewhere.vram].push_back(1);
    ctx.functions.push_back(elsewhere);
    Translated t = translate(ctx, 0, {}, 2);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "No function found for jal target: 0x80500000\n"
                     "Error in recompiling f, clearing output file\n");

    // Inside its own section where no function starts: a static call by name.
    ctx = make_context({{{jal(0x80400008), nop(), jr(ra), nop()}, "f"}});
    t = translate(ctx, 0, {"call"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"call_named static_0_80400008"}));
    // With no static-function list for the section the call fails instead.
    t = translate(ctx, 0, {"call"}, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_NE(t.err.find("No static-function list for section 0 of f"), std::string::npos) << t.err;

    // A jal carrying an R_MIPS_HI16 reference.
    ctx = make_context({{{jal(0x80400010), nop(), jr(ra), nop()}, "f"}, {{jr(ra), nop()}, "g"}});
    ctx.sections[0].relocs = {{0x80400000, 0x10, 0, 0, 5, true}};
    t = translate(ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Unsupported reloc type 5 on jal instruction in f\n"
                     "Error in recompiling f, clearing output file\n");
}

TEST(Translate, RelocatedCallsAndEvents) {
    auto ctx = make_context({{{jal(0), nop(), jal(0), nop(), jal(0), nop(), jr(ra), nop()}, "f"}});
    ctx.sections[0].relocs = {{0x80400000, 0, 3, MipsLift::section_import, 4, true},
                              {0x80400008, 0x40, 0, 5, 4, true},
                              {0x80400010, 0, 2, MipsLift::section_event, 4, true}};
    Translated t = translate(ctx, 0, {"call", "event"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"call_symbol 65533 3 0", "call_symbol 5 0 64", "event 2"}));
}

TEST(Translate, BranchToAnotherFunctionIsATailCall) {
    auto ctx = make_context({{{bne(a0, zero, 3), nop(), jr(ra), nop()}, "f"}, {{jr(ra), nop()}, "g"}});
    Translated t = translate(ctx, 0, control);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.out, "Tail call in f to 0x80400010\n");
    EXPECT_EQ(t.ops, (std::vector<std::string>{"begin f 0", "if 23 rs=4 rt=0", "call_local 1", "return", "endif",
                                               "return", "end"}));
    // A jump outside the function to no function at all is refused.
    ctx = make_context({{{j(0x80400100), nop()}, "f"}});
    t = translate(ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Unhandled branch in f at 0x80400000 to 0x80400100\n"
                     "Error in recompiling f, clearing output file\n");
}

TEST(Translate, RuleFailures) {
    struct Case {
        uint32_t word;
        const char* message;
    };
    const Case cases[] = {
        {mfc0(t0, 9), "Unhandled cop0 register in mfc0: 9\n"},
        {mtc0(t0, 9), "Unhandled cop0 register in mtc0: 9\n"},
        {cfc1(t0, 0), "Invalid FP control register for cfc1: 0\n"},
        {ctc1(t0, 0), "Invalid FP control register for ctc1: 0\n"},
        {jalr(a0, t9), "Invalid return address reg for jalr: f4\n"},
        {r_type(a0, a1, 0, 0, 52), "Unhandled instruction: teq $a0, $a1\n"},
        {0xC0850000, "Unhandled instruction: ll $a1, 0($a0)\n"},
        {0x42000018, "Unhandled instruction: eret\n"},
    };
    for (const Case& c : cases) {
        auto ctx = make_context({{{c.word, nop(), jr(ra), nop()}, "f"}});
        Translated t = translate(ctx, 0);
        EXPECT_FALSE(t.ok) << c.message;
        EXPECT_EQ(t.err, std::string(c.message) + "Error in recompiling f, clearing output file\n");
    }
    // The accepted forms of the same rules.
    auto ctx = make_context({{{mfc0(t0, 12), mtc0(t0, 12), cfc1(t0, 31), ctc1(t0, 31), jalr(ra, t9), nop(),
                               syscall(), jr(ra), nop()},
                              "f"}});
    Translated t = translate(ctx, 0, {"read", "write", "call", "syscall", "return"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"read_status 8", "write_status 8", "read_fp_control 8",
                                               "write_fp_control 8", "call_register 25", "syscall 80400018",
                                               "return", "return"}));
}

TEST(Translate, IndirectJumpWithoutTableIsATailCall) {
    auto ctx = make_context({{{jr(t0), nop()}, "f"}});
    Translated t = translate(ctx, 0, {"call", "return"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.out, "[Info] Indirect tail call in f\n");
    EXPECT_EQ(t.ops, (std::vector<std::string>{"call_register 8", "return"}));
}

TEST(Translate, JumpTableBecomesASwitch) {
    // f at 0x80100000, its table at 0x80101230 in the same section.
    std::vector<uint32_t> code = {lui(a0, 0x8010), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop(),
                                  addiu(v0, zero, 1), jr(ra), nop(), addiu(v0, zero, 2), jr(ra), nop()};
    std::vector<uint32_t> data(0x1230 / 4 - code.size(), 0);
    data.push_back(0x80100014);
    data.push_back(0x80100020);
    data.push_back(0);  // not inside f: ends the table
    auto ctx = make_context({{code, "f"}}, 0x80100000, data);
    Translated t = translate(ctx, 0, {"binary", "switch", "case", "default", "endswitch", "table_index", "label"});
    ASSERT_TRUE(t.ok) << t.err;
    std::vector<std::string> want = {
        "table_index 80101230 2",
        "binary 0 rd=4 rs=4 rt=2 imm=8225",   // addu
        "binary 0 rd=2 rs=4 rt=5 imm=4656",   // the entry load as an address addition
        "switch 80101230 5",
        "case 0 L_80100014",
        "case 1 L_80100020",
        "default 8010000C 80101230",
        "endswitch",
        "label L_80100014",
        "binary 0 rd=0 rs=0 rt=2 imm=1",
        "label L_80100020",
        "binary 0 rd=0 rs=0 rt=2 imm=2",
    };
    EXPECT_EQ(t.ops, want);
}

TEST(Translate, ComparisonsAndGuards) {
    auto c_lt = cop1(fmt_s, 2, 0, 0, 60), c_ult = cop1(fmt_s, 2, 0, 0, 53);
    auto ctx = make_context({{{c_lt, c_ult, jr(ra), nop()}, "f"}});
    Translated t = translate(ctx, 0, {"binary", "guard"});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (std::vector<std::string>{"guard_fr 0", "guard_fr 2", "binary 29 rd=0 rs=16 rt=2 imm=60",
                                               "guard_fr 0", "guard_fr 2", "binary 29 rd=0 rs=16 rt=2 imm=53"}));
}

// Refusals of the translator itself: HI16/LO16 halves of an import's or an
// event's address, and a jump in a delay slot.
TEST(Translate, RefusedForms) {
    auto ctx = make_context({{{lui(a0, 0), jr(ra), nop()}, "f"}});
    ctx.sections[0].relocs = {{0x80400000, 0, 1, MipsLift::section_import, 5, true}};
    Translated t = translate(ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_NE(t.err.find("Unsupported HI16/LO16 relocation to an import or event at 0x80400000 in f"),
              std::string::npos)
        << t.err;
    ctx.sections[0].relocs = {{0x80400000, 0, 1, MipsLift::section_event, 6, true}};
    EXPECT_FALSE(translate(ctx, 0).ok);

    ctx = make_context({{{beq(a0, a1, 2), j(0x80400000), nop(), jr(ra), nop()}, "f"}});
    t = translate(ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_NE(t.err.find("Control transfer in the delay slot at 0x80400004 in f"), std::string::npos) << t.err;
}

TEST(Translate, TextInsertsAndTrace) {
    auto ctx = make_context({{{nop(), jr(ra), nop()}, "f"}});
    ctx.functions[0].text_inserts = {{-1, "// start"}, {1, "// before jr"}};
    ctx.emit_trace_entries = true;
    MipsLift::reset_decoder_options();
    RecordingGenerator gen;
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> statics(1);
    ASSERT_TRUE(MipsLift::translate_function(gen, ctx, 0, text, statics, true));
    // Every instruction writes its indent, the delay slot's copy included.
    EXPECT_EQ(text.str(), "    TRACE_ENTRY()\n    // start\n        // before jr\n            ");
    EXPECT_EQ(gen.ops[1], "; 0x80400000: nop");
    EXPECT_EQ(gen.ops[2], "; 0x80400004: jr $ra");
}

}  // namespace
}  // namespace mipslift_test
