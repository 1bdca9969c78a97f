/*
 * Assembles an RSP program by appending one encoded 32-bit word per instruction: the free enc_
 * functions form the words, and the builder's short methods, named after the instructions, fix the
 * opcode fields. Branches and jumps may name a label before it has an address, so they go through
 * branch() and jump() and the list of fixups. The usual order is label(), instructions mixed with
 * bind(), then words() to take the program out. As on MIPS, the word after a branch or jump is its
 * delay slot, which the caller has to fill.
 */
#pragma once
// Builds signal-processor programs word by word: the scalar MIPS encodings,
// cop0 and cop2 moves, vector loads and stores and vector computations, with
// labels for branches and jumps. Word k of a program sits at IMEM 0x1000 + 4k.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support::rsp {

// The order is the encoding: each value is the MIPS register number, from zero = 0 through t0 = 8
// and s0 = 16 to ra = 31, so inserting a name would renumber those after it.
enum Reg : uint8_t {
    zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

// Cop0 registers of the DMA engine and status.
enum Cop0 : uint8_t { dma_dmem = 0, dma_dram = 1, dma_read = 2, dma_write = 3, sp_status = 4, dma_busy = 6 };

// Vector computations by their function field.
enum VectorFunct : uint8_t {
    vmulf = 0x00, vmulu = 0x01, vmudl = 0x04, vmudm = 0x05, vmudn = 0x06, vmudh = 0x07,
    vmacf = 0x08, vmacu = 0x09, vmadl = 0x0C, vmadm = 0x0D, vmadn = 0x0E, vmadh = 0x0F,
    vadd = 0x10, vsub = 0x11, vaddc = 0x14, vsubc = 0x15, vsar = 0x1D,
    vlt = 0x20, veq = 0x21, vne = 0x22, vge = 0x23, vcl = 0x24,
    vand = 0x28, vnand = 0x29, vor = 0x2A, vnor = 0x2B, vxor = 0x2C, vnxor = 0x2D, vnop = 0x37,
};

// Vector load and store kinds by their type field.
enum VectorMemory : uint8_t { byte_ = 0, short_ = 1, long_ = 2, double_ = 3, quad = 4, rest = 5 };

// Encodings, one word each.
uint32_t enc_r(uint32_t funct, Reg rd, Reg rs, Reg rt, uint32_t sa = 0);
// Takes rt before rs, the reverse of the operand order of beq and bne. Negative immediates arrive
// as full 32-bit values, -4 as 0xFFFFFFFC, of which only the low 16 bits belong in the field.
uint32_t enc_i(uint32_t op, Reg rt, Reg rs, uint32_t imm16);
// The target is an IMEM byte address, as j_abs() passes it; the MIPS field itself counts words.
uint32_t enc_j(uint32_t op, uint32_t target);
uint32_t enc_cop0(bool to_cop, Reg rt, uint32_t cop_reg);
// rs_field picks the move: 0 mfc2, 2 cfc2, 4 mtc2, 6 ctc2. For mfc2 and mtc2 the element is a byte
// index into the vector register.
uint32_t enc_cop2_move(uint32_t rs_field, Reg rt, uint32_t vreg, uint32_t element);
// Element 0 uses vt lane by lane; 8 to 15 repeat one lane of vt, 0 to 7, across all eight.
uint32_t enc_vector(VectorFunct funct, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t element);
// Offsets count in units of the access size, as the instruction field does.
uint32_t enc_vector_memory(bool store, VectorMemory kind, uint32_t vt, uint32_t element, int32_t offset, Reg base);

class RspProgram {
public:
    struct Label {
        int id;
    };

    Label label();
    void bind(Label l);
    // IMEM address of the next word.
    uint32_t here() const { return 0x1000 + 4 * static_cast<uint32_t>(words_.size()); }
    uint32_t address_of(Label l) const;
    const std::vector<uint32_t>& words();

    void emit(uint32_t word) { words_.push_back(word); }
    // Pads with zero words up to an IMEM address.
    void org(uint32_t imem_address);

    // Scalar core.
    void nop() { emit(0); }
    void addu(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x21, rd, rs, rt)); }
    void subu(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x23, rd, rs, rt)); }
    void and_(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x24, rd, rs, rt)); }
    void or_(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x25, rd, rs, rt)); }
    void xor_(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x26, rd, rs, rt)); }
    void nor(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x27, rd, rs, rt)); }
    void slt(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x2A, rd, rs, rt)); }
    void sltu(Reg rd, Reg rs, Reg rt) { emit(enc_r(0x2B, rd, rs, rt)); }
    void sll(Reg rd, Reg rt, uint32_t sa) { emit(enc_r(0x00, rd, zero, rt, sa)); }
    void srl(Reg rd, Reg rt, uint32_t sa) { emit(enc_r(0x02, rd, zero, rt, sa)); }
    void sra(Reg rd, Reg rt, uint32_t sa) { emit(enc_r(0x03, rd, zero, rt, sa)); }
    void sllv(Reg rd, Reg rt, Reg rs) { emit(enc_r(0x04, rd, rs, rt)); }
    void srlv(Reg rd, Reg rt, Reg rs) { emit(enc_r(0x06, rd, rs, rt)); }
    void srav(Reg rd, Reg rt, Reg rs) { emit(enc_r(0x07, rd, rs, rt)); }
    void jr(Reg rs) { emit(enc_r(0x08, zero, rs, zero)); }
    void jalr(Reg rd, Reg rs) { emit(enc_r(0x09, rd, rs, zero)); }
    void break_() { emit(0x0000000D); }
    // The processor sign-extends this immediate, so addiu(t2, zero, -4) gives 0xFFFFFFFC, a mask
    // for word alignment. andi, ori and xori zero-extend theirs.
    void addiu(Reg rt, Reg rs, int32_t imm) { emit(enc_i(0x09, rt, rs, static_cast<uint32_t>(imm))); }
    void slti(Reg rt, Reg rs, int32_t imm) { emit(enc_i(0x0A, rt, rs, static_cast<uint32_t>(imm))); }
    void sltiu(Reg rt, Reg rs, int32_t imm) { emit(enc_i(0x0B, rt, rs, static_cast<uint32_t>(imm))); }
    void andi(Reg rt, Reg rs, uint32_t imm) { emit(enc_i(0x0C, rt, rs, imm)); }
    void ori(Reg rt, Reg rs, uint32_t imm) { emit(enc_i(0x0D, rt, rs, imm)); }
    void xori(Reg rt, Reg rs, uint32_t imm) { emit(enc_i(0x0E, rt, rs, imm)); }
    void lui(Reg rt, uint32_t imm) { emit(enc_i(0x0F, rt, zero, imm)); }
    // A 32-bit constant in two words.
    void li(Reg rt, uint32_t value);
    void lb(Reg rt, int32_t off, Reg base) { emit(enc_i(0x20, rt, base, static_cast<uint32_t>(off))); }
    void lh(Reg rt, int32_t off, Reg base) { emit(enc_i(0x21, rt, base, static_cast<uint32_t>(off))); }
    void lw(Reg rt, int32_t off, Reg base) { emit(enc_i(0x23, rt, base, static_cast<uint32_t>(off))); }
    void lbu(Reg rt, int32_t off, Reg base) { emit(enc_i(0x24, rt, base, static_cast<uint32_t>(off))); }
    void lhu(Reg rt, int32_t off, Reg base) { emit(enc_i(0x25, rt, base, static_cast<uint32_t>(off))); }
    void sb(Reg rt, int32_t off, Reg base) { emit(enc_i(0x28, rt, base, static_cast<uint32_t>(off))); }
    void sh(Reg rt, int32_t off, Reg base) { emit(enc_i(0x29, rt, base, static_cast<uint32_t>(off))); }
    void sw(Reg rt, int32_t off, Reg base) { emit(enc_i(0x2B, rt, base, static_cast<uint32_t>(off))); }
    // The offset field starts as 0 because the label may not be bound yet; MIPS wants a signed
    // distance in words, counted from the delay slot.
    void beq(Reg rs, Reg rt, Label l) { branch(enc_i(0x04, rt, rs, 0), l); }
    void bne(Reg rs, Reg rt, Label l) { branch(enc_i(0x05, rt, rs, 0), l); }
    void blez(Reg rs, Label l) { branch(enc_i(0x06, zero, rs, 0), l); }
    void bgtz(Reg rs, Label l) { branch(enc_i(0x07, zero, rs, 0), l); }
    void bltz(Reg rs, Label l) { branch(enc_i(0x01, zero, rs, 0), l); }
    // bltz and bgez share opcode 1 and differ in the rt field, 0 against 1. The cast 1 is that
    // selector, not the register at.
    void bgez(Reg rs, Label l) { branch(enc_i(0x01, static_cast<Reg>(1), rs, 0), l); }
    void j(Label l) { jump(0x02, l); }
    void jal(Label l) { jump(0x03, l); }
    void j_abs(uint32_t imem_address) { emit(enc_j(0x02, imem_address)); }
    void mfc0(Reg rt, Cop0 r) { emit(enc_cop0(false, rt, r)); }
    void mtc0(Reg rt, Cop0 r) { emit(enc_cop0(true, rt, r)); }

    // Vector unit.
    void mfc2(Reg rt, uint32_t vs, uint32_t e) { emit(enc_cop2_move(0x00, rt, vs, e)); }
    void mtc2(Reg rt, uint32_t vd, uint32_t e) { emit(enc_cop2_move(0x04, rt, vd, e)); }
    void cfc2(Reg rt, uint32_t c) { emit(enc_cop2_move(0x02, rt, c, 0)); }
    void ctc2(Reg rt, uint32_t c) { emit(enc_cop2_move(0x06, rt, c, 0)); }
    void vop(VectorFunct f, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t e = 0) { emit(enc_vector(f, vd, vs, vt, e)); }
    // e is a byte index into the register, while off counts in units of the access size: double_
    // with e = 8 and off = 1 fills the upper half from base + 8.
    void lv(VectorMemory kind, uint32_t vt, uint32_t e, int32_t off, Reg base) {
        emit(enc_vector_memory(false, kind, vt, e, off, base));
    }
    void sv(VectorMemory kind, uint32_t vt, uint32_t e, int32_t off, Reg base) {
        emit(enc_vector_memory(true, kind, vt, e, off, base));
    }

private:
    void branch(uint32_t word, Label l);
    void jump(uint32_t op, Label l);
    void resolve();

    // A reference to a label, kept until the address is known. The jump flag separates the two
    // field forms: an absolute word address for j and jal, a relative distance for branches. The
    // word is named by index, which stays good when words_ reallocates.
    struct Fixup {
        std::size_t index;
        int label;
        bool jump;
    };
    std::vector<uint32_t> words_;
    std::vector<int64_t> labels_;
    std::vector<Fixup> fixups_;
};

// The words as the big-endian bytes a ROM or guest memory holds.
std::vector<uint8_t> big_endian_bytes(const std::vector<uint32_t>& words);

}  // namespace test_support::rsp
