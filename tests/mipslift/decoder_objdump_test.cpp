// The decoder against mips-linux-gnu-objdump on every word of the compiled
// fixture objects: the identity and every field must give objdump's own
// text for that word.

#include <gtest/gtest.h>

#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "MipsLift/decoder.hpp"

namespace {

struct ObjdumpLine {
    uint32_t address;
    uint32_t word;
    std::string text;  // mnemonic and operands, target annotations removed
};

// Runs objdump on one object and turns its listing into address, word and text. If the pipe cannot
// be opened the list is empty, which the size check in the test reports as a failure.
std::vector<ObjdumpLine> objdump_words(const std::string& object) {
    // The -z flag keeps runs of zero words that objdump would otherwise skip, no-aliases turns off
    // most pseudo spellings, and gpr-names=32 fixes the register names for every object.
    std::string cmd = fmt::format("'{}' -d -z -M no-aliases,gpr-names=32 '{}'", SKF_MIPS_OBJDUMP, object);
    FILE* pipe = popen(cmd.c_str(), "r");
    std::vector<ObjdumpLine> lines;
    if (!pipe) return lines;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // "   1c:\t8c420000 \tlw\tv0,0(v0)"
        auto colon = line.find(":\t");
        // Headers and symbol lines such as "00000000 <f>:" have no tab after the colon, so they
        // drop out here.
        if (colon == std::string::npos) continue;
        auto tab2 = line.find('\t', colon + 2);
        if (tab2 == std::string::npos) continue;
        ObjdumpLine l;
        // std::stoul throws on text that is not a number, and such a line is skipped like any
        // other that holds no instruction.
        try {
            l.address = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
            std::string word = line.substr(colon + 2, tab2 - colon - 2);
            while (!word.empty() && word.back() == ' ') word.pop_back();
            // A full instruction word has exactly eight hex digits once the padding is trimmed, as
            // in "8c420000".
            if (word.size() != 8) continue;
            l.word = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
        } catch (...) {
            continue;
        }
        std::string text = line.substr(tab2 + 1);
        // Cuts the symbol note after a branch or jump target, so "jal\t0 <f>" keeps only "jal\t0".
        // The first tab then becomes a space, giving "jal 0".
        if (auto lt = text.find(" <"); lt != std::string::npos) text.erase(lt);
        if (auto tab = text.find('\t'); tab != std::string::npos) text[tab] = ' ';
        l.text = text;
        lines.push_back(l);
    }
    pclose(pipe);
    return lines;
}

// objdump prints register 30 as s8, so that one is spelled here and the rest come from the
// decoder's own table.
std::string reg(uint32_t n) {
    if (n == 30) return "s8";
    return std::string(MipsLift::gpr_name(n));
}

// objdump's no-aliases syntax from our decode.
std::string objdump_text(const MipsLift::Instruction& in) {
    using MipsLift::InstrId;
    using MipsLift::Layout;
    std::string name = in.name();
    auto f = [](uint32_t n) { return fmt::format("$f{}", n); };
    // Targets are absolute and printed in bare hex, which is why the instruction must be built
    // with its address.
    auto target = [&] { return fmt::format("{:x}", in.target()); };
    // Handles the instructions whose objdump text does not follow from their layout. Those that
    // break out go on to the layout switch below.
    switch (in.id()) {
    case InstrId::nop: return "sll zero,zero,0x0";
    case InstrId::div:
    case InstrId::divu:
    case InstrId::ddiv:
    // objdump writes the zero destination of these divides as an operand of its own.
    case InstrId::ddivu: return fmt::format("{} zero,{},{}", name, reg(in.rs()), reg(in.rt()));
    case InstrId::jalr:
        // Register 31 is the default link register, and objdump leaves it out of the text.
        if (in.rd() == 31) return fmt::format("jalr {}", reg(in.rs()));
        return fmt::format("jalr {},{}", reg(in.rd()), reg(in.rs()));
    case InstrId::cfc1:
    case InstrId::ctc1:
        return fmt::format("{} {},{}", name, reg(in.rt()), in.fs() == 31 ? std::string("c1_fcsr") : f(in.fs()));
    case InstrId::subu:
    case InstrId::dsubu:
        // objdump keeps the negate spelling even without aliases.
        if (in.rs() == 0) return fmt::format("{} {},{}", in.id() == InstrId::subu ? "negu" : "dnegu", reg(in.rd()), reg(in.rt()));
        // With a non-zero rs this is an ordinary subtraction, and its layout renders it.
        break;
    case InstrId::syscall: return in.code() ? fmt::format("syscall 0x{:x}", in.code()) : "syscall";
    default: break;
    }
    switch (MipsLift::instr_layout(in.id())) {
    case Layout::None: return name;
    case Layout::RdRsRt: return fmt::format("{} {},{},{}", name, reg(in.rd()), reg(in.rs()), reg(in.rt()));
    case Layout::RdRtRs: return fmt::format("{} {},{},{}", name, reg(in.rd()), reg(in.rt()), reg(in.rs()));
    case Layout::RdRtSa: return fmt::format("{} {},{},0x{:x}", name, reg(in.rd()), reg(in.rt()), in.sa());
    case Layout::RsRt: return fmt::format("{} {},{}", name, reg(in.rs()), reg(in.rt()));
    case Layout::Rd: return fmt::format("{} {}", name, reg(in.rd()));
    case Layout::Rs: return fmt::format("{} {}", name, reg(in.rs()));
    case Layout::RtRsImm: return fmt::format("{} {},{},{}", name, reg(in.rt()), reg(in.rs()), in.imm());
    case Layout::RtRsUimm: return fmt::format("{} {},{},0x{:x}", name, reg(in.rt()), reg(in.rs()), in.uimm());
    case Layout::RtUimm: return fmt::format("{} {},0x{:x}", name, reg(in.rt()), in.uimm());
    case Layout::RtMem: return fmt::format("{} {},{}({})", name, reg(in.rt()), in.imm(), reg(in.rs()));
    case Layout::FtMem: return fmt::format("{} {},{}({})", name, f(in.ft()), in.imm(), reg(in.rs()));
    case Layout::RsRtBranch: return fmt::format("{} {},{},{}", name, reg(in.rs()), reg(in.rt()), target());
    case Layout::RsBranch: return fmt::format("{} {},{}", name, reg(in.rs()), target());
    case Layout::Branch: return fmt::format("{} {}", name, target());
    case Layout::Jump: return fmt::format("{} {}", name, target());
    case Layout::RtFs: return fmt::format("{} {},{}", name, reg(in.rt()), f(in.fs()));
    case Layout::FdFsFt: return fmt::format("{} {},{},{}", name, f(in.fd()), f(in.fs()), f(in.ft()));
    case Layout::FdFs: return fmt::format("{} {},{}", name, f(in.fd()), f(in.fs()));
    case Layout::FsFt: return fmt::format("{} {},{}", name, f(in.fs()), f(in.ft()));
    case Layout::Code: return fmt::format("{} 0x{:x}", name, in.code());
    // A layout without a case yields text that no objdump line can equal, so it counts as a
    // mismatch instead of passing unnoticed.
    default: return fmt::format("<layout of {} not rendered>", name);
    }
}

class DecoderObjdump : public ::testing::TestWithParam<std::string> {};

TEST_P(DecoderObjdump, EveryWordAgreesWithObjdump) {
    std::string object = std::string(SKF_MIPS_FIXTURE_DIR) + "/" + GetParam();
    std::vector<ObjdumpLine> lines = objdump_words(object);
    // Without this check an empty listing would pass, since the loop below would compare nothing.
    ASSERT_GT(lines.size(), 10u) << "objdump gave no instructions for " << object;
    // objdump spells out every pseudo form, so compare with all of them off.
    MipsLift::DecoderOptions plain{false, false, false, false, false, false, false};
    int mismatches = 0;
    for (const ObjdumpLine& l : lines) {
        MipsLift::Instruction in(l.word, l.address, plain);
        EXPECT_NE(in.id(), MipsLift::InstrId::invalid) << fmt::format("{:08x} at {:x}: {}", l.word, l.address, l.text);
        std::string ours = objdump_text(in);
        // Every difference is counted, but only the first 20 are printed, so a broad decoder error
        // does not flood the log. The count is checked after the loop.
        if (ours != l.text && ++mismatches <= 20) {
            ADD_FAILURE() << fmt::format("{} {:x}: word {:08x}: objdump \"{}\", decoder \"{}\"", GetParam(), l.address,
                                         l.word, l.text, ours);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderObjdump,
                         ::testing::Values("integer_O0.o", "integer_O1.o", "integer_O2.o", "floats_O0.o", "floats_O1.o",
                                           "floats_O2.o", "longlong_O0.o", "longlong_O1.o", "longlong_O2.o",
                                           "wide_O0.o", "wide_O1.o", "wide_O2.o", "runner_o32.o", "runner_n32.o"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names may hold only letters, digits and underscores, so
                             // "integer_O0.o" becomes "integer_O0_o".
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
