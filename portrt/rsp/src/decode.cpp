// Decoding of signal-processor microcode text into a program: one entry per
// IMEM word with its fields taken apart once.

#include "rsp/executor.hpp"

namespace portrt::rsp {

namespace {

// The offset is the signed low half of the word, counted in instructions from the delay slot
// rather than from the branch. A branch at 0x1080 whose low half is 0xFFFF gives 0x1080 + 4 - 4 =
// 0x1080, a branch to itself. indirect_target then folds the sum into the 4 KiB of IMEM, so a
// target past either end wraps round.
uint32_t branch_target(uint32_t pc, uint32_t word) {
    const auto offset = static_cast<int32_t>(static_cast<int16_t>(word)) * 4;
    return indirect_target(pc + 4 + static_cast<uint32_t>(offset));
}

// A function code with no entry becomes Op::unsupported instead of failing the decode. Text may
// hold data or rare instructions that are never reached, and run stops on such an entry only when
// control arrives at it.
Op special_op(uint32_t funct) {
    switch (funct) {
        case 0x00: return Op::sll;
        case 0x02: return Op::srl;
        case 0x03: return Op::sra;
        case 0x04: return Op::sllv;
        case 0x06: return Op::srlv;
        case 0x07: return Op::srav;
        case 0x08: return Op::jr;
        case 0x09: return Op::jalr;
        case 0x0D: return Op::brk;
        case 0x20:
        case 0x21: return Op::add;  // no overflow traps on this core
        case 0x22:
        case 0x23: return Op::sub;
        case 0x24: return Op::and_;
        case 0x25: return Op::or_;
        case 0x26: return Op::xor_;
        case 0x27: return Op::nor;
        case 0x2A: return Op::slt;
        case 0x2B: return Op::sltu;
        default: return Op::unsupported;
    }
}

// Takes the low six bits of a vector compute word. An Op added here also needs a case in
// vector_compute: its default branch only copies the old destination back, so a forgotten case
// would leave the register as it was without any message.
Op vector_op(uint32_t funct) {
    switch (funct) {
        case 0x00: return Op::vmulf;
        case 0x01: return Op::vmulu;
        case 0x04: return Op::vmudl;
        case 0x05: return Op::vmudm;
        case 0x06: return Op::vmudn;
        case 0x07: return Op::vmudh;
        case 0x08: return Op::vmacf;
        case 0x09: return Op::vmacu;
        case 0x0C: return Op::vmadl;
        case 0x0D: return Op::vmadm;
        case 0x0E: return Op::vmadn;
        case 0x0F: return Op::vmadh;
        case 0x10: return Op::vadd;
        case 0x11: return Op::vsub;
        case 0x14: return Op::vaddc;
        case 0x15: return Op::vsubc;
        case 0x1D: return Op::vsar;
        case 0x20: return Op::vlt;
        case 0x21: return Op::veq;
        case 0x22: return Op::vne;
        case 0x23: return Op::vge;
        case 0x24: return Op::vcl;
        case 0x28: return Op::vand;
        case 0x29: return Op::vnand;
        case 0x2A: return Op::vor;
        case 0x2B: return Op::vnor;
        case 0x2C: return Op::vxor;
        case 0x2D: return Op::vnxor;
        case 0x37: return Op::vnop;
        default: return Op::unsupported;
    }
}

// Vector loads and stores: the type field and the access size that scales the offset.
struct VectorMemory {
    // For an unknown type the size is 0, which makes the scaled offset 0 as well; the op is then
    // Op::unsupported and the offset is not used.
    Op op;
    int size;
};

VectorMemory vector_load(uint32_t type) {
    switch (type) {
        case 0: return {Op::lbv, 1};
        case 1: return {Op::lsv, 2};
        case 2: return {Op::llv, 4};
        case 3: return {Op::ldv, 8};
        case 4: return {Op::lqv, 16};
        case 5: return {Op::lrv, 16};
        default: return {Op::unsupported, 0};
    }
}

VectorMemory vector_store(uint32_t type) {
    switch (type) {
        case 0: return {Op::sbv, 1};
        case 1: return {Op::ssv, 2};
        case 2: return {Op::slv, 4};
        case 3: return {Op::sdv, 8};
        case 4: return {Op::sqv, 16};
        case 5: return {Op::srv, 16};
        default: return {Op::unsupported, 0};
    }
}

// Takes every register field apart whatever the format, then sets the op and replaces the fields
// whose meaning depends on it. An encoding that matches no case keeps the default Op::unsupported,
// and in.word keeps the raw value for the message run prints.
Instr decode_word(uint32_t pc, uint32_t w) {
    Instr in;
    in.word = w;
    in.rs = static_cast<uint8_t>((w >> 21) & 31);
    in.rt = static_cast<uint8_t>((w >> 16) & 31);
    in.rd = static_cast<uint8_t>((w >> 11) & 31);
    in.sa = static_cast<uint8_t>((w >> 6) & 31);
    const int32_t simm = static_cast<int16_t>(w);
    const int32_t uimm = static_cast<int32_t>(w & 0xFFFF);
    // Sign extension is the default, which loads, stores, ADDI and the two set-on-less-than forms
    // rely on. The logical immediates and LUI replace it below.
    in.imm = simm;
    switch (w >> 26) {
        case 0x00: in.op = special_op(w & 63); break;
        case 0x01:
            switch (in.rt) {
                case 0x00: in.op = Op::bltz; break;
                case 0x01: in.op = Op::bgez; break;
                case 0x10: in.op = Op::bltzal; break;
                case 0x11: in.op = Op::bgezal; break;
                default: break;
            }
            // Set even when rt named no known branch; the op is then still unsupported, so the
            // target is not followed.
            in.target = branch_target(pc, w);
            break;
        // The 26-bit field counts words. A field of 0x430 becomes byte address 0x10C0, and
        // indirect_target keeps the low 12 bits and puts them back in IMEM.
        case 0x02: in.op = Op::j; in.target = indirect_target((w & 0x3FFFFFF) << 2); break;
        case 0x03: in.op = Op::jal; in.target = indirect_target((w & 0x3FFFFFF) << 2); break;
        case 0x04: in.op = Op::beq; in.target = branch_target(pc, w); break;
        case 0x05: in.op = Op::bne; in.target = branch_target(pc, w); break;
        case 0x06: in.op = Op::blez; in.target = branch_target(pc, w); break;
        case 0x07: in.op = Op::bgtz; in.target = branch_target(pc, w); break;
        case 0x08:
        case 0x09: in.op = Op::addi; break;
        case 0x0A: in.op = Op::slti; break;
        case 0x0B: in.op = Op::sltiu; break;
        case 0x0C: in.op = Op::andi; in.imm = uimm; break;
        case 0x0D: in.op = Op::ori; in.imm = uimm; break;
        case 0x0E: in.op = Op::xori; in.imm = uimm; break;
        case 0x0F: in.op = Op::lui; in.imm = static_cast<int32_t>((w & 0xFFFF) << 16); break;
        case 0x10:
            if (in.rs == 0x00) in.op = Op::mfc0;
            if (in.rs == 0x04) in.op = Op::mtc0;
            break;
        case 0x12:
            // Bit 25 separates vector arithmetic from register moves. In the arithmetic form the
            // element field lies in bits 24-21, over part of what was taken as rs, so in.rs means
            // nothing there. Moves keep rs as their selector and hold the element in bits 10-7.
            if (w & (1u << 25)) {
                in.op = vector_op(w & 63);
                in.element = static_cast<uint8_t>((w >> 21) & 15);
            } else {
                in.element = static_cast<uint8_t>((w >> 7) & 15);
                switch (in.rs) {
                    case 0x00: in.op = Op::mfc2; break;
                    case 0x02: in.op = Op::cfc2; break;
                    case 0x04: in.op = Op::mtc2; break;
                    case 0x06: in.op = Op::ctc2; break;
                    default: break;
                }
            }
            break;
        case 0x20: in.op = Op::lb; break;
        case 0x21: in.op = Op::lh; break;
        case 0x23:
        case 0x27: in.op = Op::lw; break;  // LWU: the registers are 32 bits wide
        case 0x24: in.op = Op::lbu; break;
        case 0x25: in.op = Op::lhu; break;
        case 0x28: in.op = Op::sb; break;
        case 0x29: in.op = Op::sh; break;
        case 0x2B: in.op = Op::sw; break;
        case 0x32:
        case 0x3A: {
            // The rd field holds the access type here, not a register; rs is the base and rt the
            // vector register.
            const VectorMemory m = (w >> 26) == 0x32 ? vector_load(in.rd) : vector_store(in.rd);
            in.op = m.op;
            in.element = static_cast<uint8_t>((w >> 7) & 15);
            // The offset is seven bits with its sign in bit 6, in units of the access size. For
            // LQV a field of 0x7F gives 127 - 128 = -1, and so -16 bytes.
            const int32_t offset7 = static_cast<int32_t>(w & 0x7F) - ((w & 0x40) ? 0x80 : 0);
            in.imm = offset7 * m.size;
            break;
        }
        default: break;
    }
    return in;
}

}  // namespace

// Fills all 1024 entries, so the executor can index any IMEM address without a bounds check. Words
// past the text are zero and decode as a shift of register 0 into itself, which does nothing;
// control that enters them runs on to the end of IMEM.
std::shared_ptr<const Program> decode(const uint32_t* words, std::size_t count) {
    auto program = std::make_shared<Program>();
    if (count > imem_words) count = imem_words;
    program->text.assign(words, words + count);
    for (uint32_t k = 0; k < imem_words; ++k) {
        const uint32_t pc = imem_base + 4 * k;
        const uint32_t w = k < count ? words[k] : 0;
        program->code[k] = decode_word(pc, w);
        // Each linking instruction returns to the word after its delay slot, the same pc + 8 that
        // run stores in the link register. The mask wraps as indirect_target does: a link at
        // 0x1FFC returns to 0x1004, which is index 1. Without these bits an ordinary return
        // through JR would end the run as an unknown jump.
        if (program->code[k].op == Op::jal || program->code[k].op == Op::bltzal ||
            program->code[k].op == Op::bgezal || program->code[k].op == Op::jalr) {
            program->jal_returns.set(((pc + 8) & 0xFFF) / 4);
        }
    }
    return program;
}

}  // namespace portrt::rsp
