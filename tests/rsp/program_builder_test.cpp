// The RSP program builder's scalar encodings, decoded by binutils' objdump.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/rsp_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace test_support::rsp;

// objdump's text of each word, "mnemonic\toperands", in order.
std::vector<std::string> objdump_texts(const std::vector<uint32_t>& words, const std::string& dir) {
    // Every call overwrites the same file name, so concurrent calls need separate directories.
    const std::string bin = dir + "/text.bin";
    {
        // The inner scope closes the stream, and so flushes it, before objdump opens the file.
        std::ofstream f(bin, std::ios::binary);
        // The byte order has to agree with the -EB flag below.
        const auto bytes = big_endian_bytes(words);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // -z keeps runs of zero words, which objdump would otherwise fold into "...". no-aliases
    // prints a zero word as sll rather than nop, and cp0-names=numeric prints $0 rather than a CPU
    // register name. The adjusted address puts word k at 0x1000 + 4k, which the expected branch
    // targets rely on.
    const std::string cmd = "mips-linux-gnu-objdump -D -z -b binary -m mips:4000 -EB -M no-aliases,cp0-names=numeric "
                            "--adjust-vma=0x1000 " + bin + " 2>/dev/null";
    std::vector<std::string> texts;
    FILE* p = popen(cmd.c_str(), "r");
    // An empty result fails the caller's size check, so a pipe that can't be opened doesn't pass
    // as a match.
    if (!p) return texts;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // "    1000:\t24080140 \taddiu\tt0,zero,320"
        const auto colon = s.find(":\t");
        // Headings have no colon followed directly by a tab, so they drop out here.
        if (colon == std::string::npos || s.find("<.data>") != std::string::npos) continue;
        // Skipping the two characters of ":\t" lands on the hex word, and the next tab ends that
        // column. The tab between mnemonic and operands comes later and stays in the text.
        const auto tab = s.find('\t', colon + 2);
        if (tab == std::string::npos) continue;
        std::string text = s.substr(tab + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        texts.push_back(text);
    }
    pclose(p);
    return texts;
}

TEST(RspProgramBuilder, ScalarWordsDecodeAsObjdumpReadsThem) {
    // The shell's exit status tells whether the tool is installed; without it the test is skipped,
    // not failed.
    if (std::system("command -v mips-linux-gnu-objdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "no MIPS objdump";
    RspProgram p;
    std::vector<std::string> expected;
    // Each line below emits one word and queues one text, so the index k in a failure names both.
    auto add = [&](std::string text) { expected.push_back(std::move(text)); };
    // One label is bound before its uses and the other after them, so both backward and forward
    // references are covered.
    auto target = p.label(), back = p.label();
    p.bind(back);
    p.addiu(t0, zero, 320);        add("addiu\tt0,zero,320");
    p.addiu(s1, s1, -8);           add("addiu\ts1,s1,-8");
    p.addu(s0, s0, t0);            add("addu\ts0,s0,t0");
    p.subu(s1, s1, t0);            add("subu\ts1,s1,t0");
    p.and_(t0, t0, t2);            add("and\tt0,t0,t2");
    p.or_(s0, ra, zero);           add("or\ts0,ra,zero");
    p.xor_(a0, a1, a2);            add("xor\ta0,a1,a2");
    p.nor(t7, zero, zero);         add("nor\tt7,zero,zero");
    p.slt(t1, s1, t0);             add("slt\tt1,s1,t0");
    p.sltu(t5, t0, zero);          add("sltu\tt5,t0,zero");
    p.sll(t8, t8, 2);              add("sll\tt8,t8,0x2");
    p.srl(t0, k0, 23);             add("srl\tt0,k0,0x17");
    p.sra(t2, t0, 4);              add("sra\tt2,t0,0x4");
    p.sllv(s2, t0, s1);            add("sllv\ts2,t0,s1");
    p.srlv(s2, t0, s1);            add("srlv\ts2,t0,s1");
    p.srav(s2, t0, s1);            add("srav\ts2,t0,s1");
    p.slti(t0, t0, 8);             add("slti\tt0,t0,8");
    p.sltiu(t1, t1, 1);            add("sltiu\tt1,t1,1");
    p.andi(t0, t0, 0xFE);          add("andi\tt0,t0,0xfe");
    p.ori(t0, t0, 0x1234);         add("ori\tt0,t0,0x1234");
    p.xori(t0, t0, 0xFFFF);        add("xori\tt0,t0,0xffff");
    p.lui(t0, 0x8);                add("lui\tt0,0x8");
    p.lb(t1, 0xFFE, zero);         add("lb\tt1,4094(zero)");
    p.lh(t1, 16, t0);              add("lh\tt1,16(t0)");
    p.lw(k0, 0, s2);               add("lw\tk0,0(s2)");
    p.lbu(t2, -2, t3);             add("lbu\tt2,-2(t3)");
    p.lhu(t1, 0x364, zero);        add("lhu\tt1,868(zero)");
    p.sb(t5, 1, a0);               add("sb\tt5,1(a0)");
    p.sh(k1, 0x364, zero);         add("sh\tk1,868(zero)");
    p.sw(t1, 0x320, t0);           add("sw\tt1,800(t0)");
    // Forward branch from word 30 at 0x1078. The offset counts words from the next instruction:
    // (0x10bc - 0x107c) / 4 = 16.
    p.beq(t1, zero, target);       add("beq\tt1,zero,0x10bc");
    // Backward branch from word 31 at 0x107c: (0x1000 - 0x1080) / 4 = -32.
    p.bne(t9, zero, back);         add("bne\tt9,zero,0x1000");
    p.blez(s1, target);            add("blez\ts1,0x10bc");
    p.bgtz(s1, target);            add("bgtz\ts1,0x10bc");
    p.bltz(s1, target);            add("bltz\ts1,0x10bc");
    p.bgez(s1, target);            add("bgez\ts1,0x10bc");
    // Jumps hold an absolute word address, 0x10bc >> 2 = 0x42f, so this also checks that the
    // builder counts from 0x1000.
    p.j(target);                   add("j\t0x10bc");
    p.jal(back);                   add("jal\t0x1000");
    p.jr(ra);                      add("jr\tra");
    p.jalr(ra, t1);                add("jalr\tt1");  // objdump leaves out rd = ra
    p.mtc0(t0, dma_dmem);          add("mtc0\tt0,$0");
    p.mtc0(s0, dma_dram);          add("mtc0\ts0,$1");
    p.mtc0(t2, dma_read);          add("mtc0\tt2,$2");
    p.mtc0(t1, dma_write);         add("mtc0\tt1,$3");
    p.mfc0(t9, dma_busy);          add("mfc0\tt9,$6");
    p.break_();                    add("break");
    p.nop();                       add("sll\tzero,zero,0x0");
    // 47 words come before this point, and 47 * 4 = 0xbc gives 0x10bc. Adding or removing an
    // instruction above moves every expected use of this target.
    p.bind(target);
    p.nop();                       add("sll\tzero,zero,0x0");

    const auto dir = test_support::ScratchDir();
    const auto texts = objdump_texts(p.words(), dir.path().string());
    // Stops here on a mismatch, since the loop indexes both lists by the same k.
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(texts[k], expected[k]) << "word " << k;
}

// The first value reads back as element 8, vt 3, vs 2, vd 1 and function 8, so the arguments run
// vd, vs, vt, element.
TEST(RspProgramBuilder, VectorFieldsSitWhereTheCoprocessorReadsThem) {
    // op 0x12, bit 25, element 21-24, vt 16-20, vs 11-15, vd 6-10, function 0-5.
    EXPECT_EQ(enc_vector(vmacf, 1, 2, 3, 8), 0x4B031048u);
    // LWC2/SWC2: base 21-25, vt 16-20, kind 11-15, element 7-10, offset 0-6 (signed, in access units).
    EXPECT_EQ(enc_vector_memory(false, quad, 30, 0, 3, zero), 0xC81E2003u);
    // Base 9 (t1), vt 1, kind 3 and element 8; the offset -1 fills its seven bits as 0x7F.
    EXPECT_EQ(enc_vector_memory(true, double_, 1, 8, -1, t1), 0xE9211C7Fu);
    // A move leaves bit 25 clear, unlike a vector operation: 4 sits in bits 21-25, k0 (26) in
    // 16-20 and register 3 in 11-15.
    EXPECT_EQ(enc_cop2_move(0x04, k0, 3, 0), 0x489A1800u);
}

}  // namespace
