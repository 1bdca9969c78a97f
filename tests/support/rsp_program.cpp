// Encodings and label resolution of the signal-processor program builder.

#include "support/rsp_program.hpp"

#include <stdexcept>

namespace test_support::rsp {

uint32_t enc_r(uint32_t funct, Reg rd, Reg rs, Reg rt, uint32_t sa) {
    return (uint32_t{rs} << 21) | (uint32_t{rt} << 16) | (uint32_t{rd} << 11) | ((sa & 31) << 6) | (funct & 63);
}

// The mask lets a negative immediate through as two's complement: -4 is encoded as 0xFFFC.
uint32_t enc_i(uint32_t op, Reg rt, Reg rs, uint32_t imm16) {
    return (op << 26) | (uint32_t{rs} << 21) | (uint32_t{rt} << 16) | (imm16 & 0xFFFF);
}

// Jumps hold a word address, so the two low bits are dropped: 0x1080 is encoded as 0x420.
uint32_t enc_j(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x3FFFFFF); }

uint32_t enc_cop0(bool to_cop, Reg rt, uint32_t cop_reg) {
    return (0x10u << 26) | ((to_cop ? 4u : 0u) << 21) | (uint32_t{rt} << 16) | ((cop_reg & 31) << 11);
}

uint32_t enc_cop2_move(uint32_t rs_field, Reg rt, uint32_t vreg, uint32_t element) {
    return (0x12u << 26) | (rs_field << 21) | (uint32_t{rt} << 16) | ((vreg & 31) << 11) | ((element & 15) << 7);
}

uint32_t enc_vector(VectorFunct funct, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t element) {
    // Bit 25 separates vector arithmetic from the register moves that share this opcode.
    return (0x12u << 26) | (1u << 25) | ((element & 15) << 21) | ((vt & 31) << 16) | ((vs & 31) << 11) |
           ((vd & 31) << 6) | funct;
}

uint32_t enc_vector_memory(bool store, VectorMemory kind, uint32_t vt, uint32_t element, int32_t offset, Reg base) {
    // The field has seven signed bits and is stored unscaled; the processor multiplies it by the
    // access size. An offset of -1 becomes 0x7F.
    if (offset < -64 || offset > 63) throw std::out_of_range("vector offset out of range");
    return ((store ? 0x3Au : 0x32u) << 26) | (uint32_t{base} << 21) | ((vt & 31) << 16) | (uint32_t{kind} << 11) |
           ((element & 15) << 7) | (static_cast<uint32_t>(offset) & 0x7F);
}

RspProgram::Label RspProgram::label() {
    // -1 marks a label that is not bound yet, which is what allows forward references.
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size() - 1)};
}

void RspProgram::bind(Label l) { labels_.at(static_cast<std::size_t>(l.id)) = static_cast<int64_t>(words_.size()); }

uint32_t RspProgram::address_of(Label l) const {
    const int64_t index = labels_.at(static_cast<std::size_t>(l.id));
    if (index < 0) throw std::logic_error("label not bound");
    return 0x1000 + 4 * static_cast<uint32_t>(index);
}

void RspProgram::org(uint32_t imem_address) {
    if (imem_address < here()) throw std::logic_error("org moves backwards");
    while (here() < imem_address) nop();
}

// ori zero-extends its immediate, so the upper half needs no correction: 0x12348765 splits into
// 0x1234 and 0x8765.
void RspProgram::li(Reg rt, uint32_t value) {
    lui(rt, value >> 16);
    ori(rt, rt, value & 0xFFFF);
}

void RspProgram::branch(uint32_t word, Label l) {
    // The index is taken before the word is emitted, so it names the branch itself.
    fixups_.push_back({words_.size(), l.id, false});
    emit(word);
}

void RspProgram::jump(uint32_t op, Label l) {
    fixups_.push_back({words_.size(), l.id, true});
    emit(op << 26);
}

// Patches the recorded branches and jumps. Every label they use must be bound by now, or
// address_of throws.
void RspProgram::resolve() {
    for (const Fixup& f : fixups_) {
        const uint32_t target = address_of(Label{f.label});
        uint32_t& w = words_[f.index];
        if (f.jump) {
            w = (w & 0xFC000000u) | ((target >> 2) & 0x3FFFFFF);
        } else {
            // Branch distances count in words from the instruction after the branch. A branch at
            // index 2 to a label at index 5 gets 2; one to itself gets -1.
            const int32_t delta = (static_cast<int32_t>(target) - static_cast<int32_t>(0x1000 + 4 * f.index + 4)) / 4;
            w = (w & 0xFFFF0000u) | (static_cast<uint32_t>(delta) & 0xFFFF);
        }
    }
    // Resolved words are final: binding a label again later does not change them.
    fixups_.clear();
}

const std::vector<uint32_t>& RspProgram::words() {
    resolve();
    return words_;
}

std::vector<uint8_t> big_endian_bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (uint32_t w : words) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(w >> s));
    }
    return bytes;
}

}  // namespace test_support::rsp
