// Decoder behaviour objdump cannot show: the pseudo-instruction forms under
// the translation options, the text form, branch targets and register writes.

#include <gtest/gtest.h>

#include "MipsLift/decoder.hpp"

namespace {

using MipsLift::InstrId;
using MipsLift::Instruction;

// The vram matters in the branch and jump rows, whose text holds an absolute address worked out
// from it. For 0x10000003 at 0x80001000 the offset of 3 words counts from the delay slot:
// 0x80001004 + 12 = 0x80001010.
struct TextCase {
    uint32_t word;
    uint32_t vram;
    InstrId id;
    const char* text;
};

TEST(Decoder, TranslationOptionsAndTextForm) {
    // The constructor used below names no options, so the expected forms rest on the ones set
    // here.
    MipsLift::reset_decoder_options();
    // Immediates print by instruction: addiu reads 0xFFF0 as signed decimal -16, while ori and lui
    // keep unsigned hex. A jal shows a plain address where j and the branches show an L_ label.
    // The offset 0xFFFF is -1 word, so that bne targets itself.
    const TextCase cases[] = {
        {0x10000003, 0x80001000, InstrId::b, "b L_80001010"},                    // beq zero, zero
        {0x10800003, 0x80001000, InstrId::beq, "beq $a0, $zero, L_80001010"},    // beqz stays off
        {0x1480FFFF, 0x80001000, InstrId::bne, "bne $a0, $zero, L_80001000"},    // bnez stays off
        {0x00041023, 0x80001000, InstrId::negu, "negu $v0, $a0"},                // subu v0, zero, a0
        {0x00801025, 0x80001000, InstrId::or_, "or $v0, $a0, $zero"},            // move stays off
        {0x00801027, 0x80001000, InstrId::nor, "nor $v0, $a0, $zero"},           // not stays off
        {0x04110004, 0x80001000, InstrId::bgezal, "bgezal $zero, L_80001014"},   // bal stays off
        {0x0C040010, 0x80001000, InstrId::jal, "jal 0x80100040"},
        {0x08040010, 0x80001000, InstrId::j, "j L_80100040"},
        {0x00000000, 0x80001000, InstrId::nop, "nop"},
        {0x3C048010, 0x80001000, InstrId::lui, "lui $a0, 0x8010"},
        {0x2484FFF0, 0x80001000, InstrId::addiu, "addiu $a0, $a0, -16"},
        {0x8C851230, 0x80001000, InstrId::lw, "lw $a1, 4656($a0)"},
        {0x3484F00F, 0x80001000, InstrId::ori, "ori $a0, $a0, 0xF00F"},
        {0x00042080, 0x80001000, InstrId::sll, "sll $a0, $a0, 2"},
        {0x46020800, 0x80001000, InstrId::add_s, "add.s $f0, $f1, $f2"},
        {0x4442F800, 0x80001000, InstrId::cfc1, "cfc1 $v0, $31"},
        {0x40086000, 0x80001000, InstrId::mfc0, "mfc0 $t0, $12"},
        {0x0000000D, 0x80001000, InstrId::break_, "break 0x0"},
        {0x7C000000, 0x80001000, InstrId::invalid, "invalid"},
    };
    for (const TextCase& c : cases) {
        Instruction in(c.word, c.vram);
        EXPECT_EQ(in.id(), c.id) << std::hex << c.word;
        EXPECT_EQ(in.text(), c.text) << std::hex << c.word;
    }
}

TEST(Decoder, AllPseudoFormsWhenAsked) {
    // Default-constructed options turn on the pseudo forms that the table above expects to stay
    // off.
    MipsLift::DecoderOptions all;
    EXPECT_EQ(Instruction(0x10800003, 0, all).id(), InstrId::beqz);
    EXPECT_EQ(Instruction(0x14800003, 0, all).id(), InstrId::bnez);
    EXPECT_EQ(Instruction(0x00801025, 0, all).id(), InstrId::move);
    EXPECT_EQ(Instruction(0x00801021, 0, all).id(), InstrId::move);  // addu v0, a0, zero
    EXPECT_EQ(Instruction(0x00801027, 0, all).id(), InstrId::not_);
    EXPECT_EQ(Instruction(0x04110004, 0, all).id(), InstrId::bal);
    EXPECT_EQ(Instruction(0x00801025, 0, all).text(), "move $v0, $a0");
}

TEST(Decoder, BranchesTargetsAndWrites) {
    MipsLift::reset_decoder_options();
    // The offset counts back from the delay slot: 0x80000108 - 8 = 0x80000100.
    Instruction beql(0x5060FFFE, 0x80000104);  // beql v1, zero, -2 words
    EXPECT_TRUE(beql.is_branch());
    EXPECT_TRUE(beql.is_likely());
    EXPECT_EQ(beql.target(), 0x80000100u);
    // The index field is all ones, giving 0x0FFFFFFC after the shift by two; the top four bits
    // come from the delay slot at 0x8FFFFFFC.
    Instruction j(0x0BFFFFFF, 0x8FFFFFF8);
    EXPECT_FALSE(j.is_branch());
    EXPECT_TRUE(j.is_jump());
    EXPECT_EQ(j.target(), 0x8FFFFFFCu);  // region of the delay slot
    EXPECT_TRUE(Instruction(0x45010002, 0).is_branch());   // bc1t
    EXPECT_FALSE(Instruction(0x03E00008, 0).is_branch());  // jr ra
    // The destination of jr is in a register, so there is no address to decode and target() gives
    // 0.
    EXPECT_EQ(Instruction(0x03E00008, 0).target(), 0u);

    EXPECT_TRUE(Instruction(0x00851021, 0).writes_rd());   // addu v0, a0, a1
    EXPECT_FALSE(Instruction(0x00851021, 0).writes_rt());
    EXPECT_TRUE(Instruction(0x8C851230, 0).writes_rt());   // lw
    EXPECT_FALSE(Instruction(0xAC851230, 0).writes_rt());  // sw
    // The product goes to hi and lo, not to a general register.
    EXPECT_FALSE(Instruction(0x00850018, 0).writes_rd());  // mult
    // The two coprocessor moves differ in direction: mfc1 writes the general register in rt, mtc1
    // reads it.
    EXPECT_TRUE(Instruction(0x44020000, 0).writes_rt());   // mfc1
    EXPECT_FALSE(Instruction(0x44820000, 0).writes_rt());  // mtc1
}

}  // namespace
