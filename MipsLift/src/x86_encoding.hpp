#pragma once
// Direct encodings of the few x86-64 instruction forms that make up most
// generated code, byte for byte as asmjit's own encoder writes them.
//
// asmjit's general encoder spends a few hundred host instructions on every
// instruction it checks and encodes; the live generator emits several per
// MIPS instruction, so the common register and memory moves, the integer
// arithmetic and the sign extensions are encoded here and embedded instead.

#include <cstdint>
#include <cstring>

#include <asmjit/x86.h>

namespace MipsLift {

class X86Encoding {
public:
    // The eight classic arithmetic operations, by their /digit.
    enum class Alu : uint8_t { Add = 0, Or = 1, And = 4, Sub = 5, Xor = 6, Cmp = 7 };
    // Shifts by their /digit.
    enum class Shift : uint8_t { Rol = 0, Shl = 4, Shr = 5, Sar = 7 };

    static constexpr size_t capacity = 40;  // a function's entry, the longest sequence, is 30 bytes

    const uint8_t* data() const { return buf_; }
    size_t size() const { return size_; }

    // mov r, [m] (32 or 64 bits by the register)
    X86Encoding& load(const asmjit::x86::Gp& dst, const asmjit::x86::Mem& src) {
        return mem_op(dst.size() == 8, 0x8B, dst.id(), src);
    }
    // mov [m], r
    X86Encoding& store(const asmjit::x86::Mem& dst, const asmjit::x86::Gp& src) {
        return mem_op(src.size() == 8, 0x89, src.id(), dst);
    }
    // movsxd r64, dword [m]
    X86Encoding& load_sign_extended(const asmjit::x86::Gp& dst, const asmjit::x86::Mem& src) {
        return mem_op(true, 0x63, dst.id(), src);
    }
    // lea r64, [m]
    X86Encoding& lea(const asmjit::x86::Gp& dst, const asmjit::x86::Mem& src) {
        return mem_op(true, 0x8D, dst.id(), src);
    }
    // movsxd r64, r32
    X86Encoding& sign_extend(const asmjit::x86::Gp& dst, const asmjit::x86::Gp& src) {
        return reg_op(true, 0x63, dst.id(), src.id());
    }
    // mov r, r (same size)
    X86Encoding& move(const asmjit::x86::Gp& dst, const asmjit::x86::Gp& src) {
        return reg_op(dst.size() == 8, 0x89, src.id(), dst.id());
    }
    // op r, r (same size)
    X86Encoding& alu(Alu op, const asmjit::x86::Gp& dst, const asmjit::x86::Gp& src) {
        return reg_op(dst.size() == 8, static_cast<uint8_t>(static_cast<uint8_t>(op) << 3 | 1), src.id(), dst.id());
    }
    // op r, [m] (32 or 64 bits by the register)
    X86Encoding& alu(Alu op, const asmjit::x86::Gp& dst, const asmjit::x86::Mem& src) {
        return mem_op(dst.size() == 8, static_cast<uint8_t>(static_cast<uint8_t>(op) << 3 | 3), dst.id(), src);
    }
    // op qword [m], imm8
    X86Encoding& alu(Alu op, const asmjit::x86::Mem& dst, int8_t imm) {
        mem_op(true, 0x83, static_cast<uint32_t>(op), dst);
        byte(static_cast<uint8_t>(imm));
        return *this;
    }
    // Two-byte (0F) opcodes with a mandatory prefix (0 for none): the SSE
    // moves and arithmetic, movsx/movzx, imul, setcc.
    X86Encoding& op0f(uint8_t prefix, bool wide, uint8_t opcode, uint32_t reg, const asmjit::x86::Mem& m) {
        if (prefix) byte(prefix);
        return mem_op(wide, opcode, reg, m, true);
    }
    X86Encoding& op0f(uint8_t prefix, bool wide, uint8_t opcode, uint32_t reg, uint32_t rm) {
        if (prefix) byte(prefix);
        rex(wide, reg, 0, rm);
        byte(0x0F);
        byte(opcode);
        modrm_reg(reg, rm);
        return *this;
    }
    // The F7 group on a register: not 2, neg 3, mul 4, imul 5, div 6, idiv 7.
    X86Encoding& group_f7(uint32_t digit, const asmjit::x86::Gp& reg) {
        rex(reg.size() == 8, 0, 0, reg.id());
        byte(0xF7);
        modrm_reg(digit, reg.id());
        return *this;
    }
    // shl/shr/sar r, cl
    X86Encoding& shift_cl(Shift op, const asmjit::x86::Gp& dst) {
        rex(dst.size() == 8, 0, 0, dst.id());
        byte(0xD3);
        modrm_reg(static_cast<uint32_t>(op), dst.id());
        return *this;
    }
    // test r, r
    X86Encoding& test(const asmjit::x86::Gp& a, const asmjit::x86::Gp& b) {
        return reg_op(a.size() == 8, 0x85, b.id(), a.id());
    }
    X86Encoding& cqo() {
        byte(0x48);
        byte(0x99);
        return *this;
    }
    // mov byte/word [m], r (low registers only: al, cl, dl, bl)
    X86Encoding& store_narrow(const asmjit::x86::Mem& dst, const asmjit::x86::Gp& src) {
        if (src.size() == 2) byte(0x66);
        return mem_op(false, src.size() == 1 ? 0x88 : 0x89, src.id(), dst);
    }
    X86Encoding& push(const asmjit::x86::Gp& reg) {
        rex(false, 0, 0, reg.id());
        byte(static_cast<uint8_t>(0x50 + (reg.id() & 7)));
        return *this;
    }
    X86Encoding& pop(const asmjit::x86::Gp& reg) {
        rex(false, 0, 0, reg.id());
        byte(static_cast<uint8_t>(0x58 + (reg.id() & 7)));
        return *this;
    }
    X86Encoding& ret() {
        byte(0xC3);
        return *this;
    }
    // op r, imm (imm sign-extended to the register's size)
    X86Encoding& alu(Alu op, const asmjit::x86::Gp& dst, int32_t imm) {
        uint32_t id = dst.id();
        bool wide = dst.size() == 8;
        bool short_imm = imm >= -128 && imm <= 127;
        if (!short_imm && id == 0) {
            rex(wide, 0, 0, 0);
            byte(static_cast<uint8_t>(static_cast<uint8_t>(op) << 3 | 5));
            imm32(imm);
            return *this;
        }
        rex(wide, 0, 0, id);
        byte(short_imm ? 0x83 : 0x81);
        modrm_reg(static_cast<uint32_t>(op), id);
        short_imm ? byte(static_cast<uint8_t>(imm)) : imm32(imm);
        return *this;
    }
    // shl/shr/sar/rol r, imm
    X86Encoding& shift(Shift op, const asmjit::x86::Gp& dst, uint32_t amount) {
        uint32_t id = dst.id();
        rex(dst.size() == 8, 0, 0, id);
        byte(amount == 1 ? 0xD1 : 0xC1);
        modrm_reg(static_cast<uint32_t>(op), id);
        if (amount != 1) byte(static_cast<uint8_t>(amount));
        return *this;
    }
    // mov r32, imm32 (zero-extends into the full register)
    X86Encoding& move_u32(const asmjit::x86::Gp& dst, uint32_t imm) {
        uint32_t id = dst.id();
        rex(false, 0, 0, id);
        byte(static_cast<uint8_t>(0xB8 + (id & 7)));
        imm32(static_cast<int32_t>(imm));
        return *this;
    }
    // mov r64, imm as asmjit shortens it: the sign-extended form for values
    // that fit it, the 32-bit form for those that zero-extend.
    X86Encoding& move_imm(const asmjit::x86::Gp& dst, int64_t imm) {
        uint32_t id = dst.id();
        if (imm >= INT32_MIN && imm <= INT32_MAX) {
            rex(true, 0, 0, id);
            byte(0xC7);
            modrm_reg(0, id);
            imm32(static_cast<int32_t>(imm));
            return *this;
        }
        if (imm >= 0 && imm <= 0xFFFFFFFFll) return move_u32(dst, static_cast<uint32_t>(imm));
        rex(true, 0, 0, id);
        byte(static_cast<uint8_t>(0xB8 + (id & 7)));
        std::memcpy(buf_ + size_, &imm, 8);
        size_ += 8;
        return *this;
    }
    // mov qword [m], imm32 sign-extended
    X86Encoding& store_imm(const asmjit::x86::Mem& dst, int32_t imm) {
        mem_op(true, 0xC7, 0, dst);
        imm32(imm);
        return *this;
    }

private:
    // Inlined into every form so that the constant opcodes and registers of
    // each call fold away.
#define MIPSLIFT_ENCODE_INLINE [[gnu::always_inline]] inline
    MIPSLIFT_ENCODE_INLINE void byte(uint8_t b) { buf_[size_++] = b; }
    MIPSLIFT_ENCODE_INLINE void imm32(int32_t v) {
        std::memcpy(buf_ + size_, &v, 4);
        size_ += 4;
    }
    MIPSLIFT_ENCODE_INLINE void rex(bool wide, uint32_t reg, uint32_t index, uint32_t base) {
        uint8_t r = static_cast<uint8_t>(0x40 | (wide ? 8 : 0) | (reg >> 3) << 2 | (index >> 3) << 1 | (base >> 3));
        if (r != 0x40) byte(r);
    }
    MIPSLIFT_ENCODE_INLINE void modrm_reg(uint32_t reg, uint32_t rm) {
        byte(static_cast<uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7)));
    }

    MIPSLIFT_ENCODE_INLINE X86Encoding& reg_op(bool wide, uint8_t opcode, uint32_t reg, uint32_t rm) {
        rex(wide, reg, 0, rm);
        byte(opcode);
        modrm_reg(reg, rm);
        return *this;
    }

    MIPSLIFT_ENCODE_INLINE X86Encoding& mem_op(bool wide, uint8_t opcode, uint32_t reg, const asmjit::x86::Mem& m,
                                               bool escape = false) {
        uint32_t base = m.baseId();
        bool indexed = m.hasIndex();
        uint32_t index = indexed ? m.indexId() : 4;
        int32_t disp = m.offsetLo32();
        rex(wide, reg, indexed ? index : 0, base);
        if (escape) byte(0x0F);
        byte(opcode);
        uint8_t mod = disp == 0 && (base & 7) != 5 ? 0 : disp >= -128 && disp <= 127 ? 1 : 2;
        if (indexed || (base & 7) == 4) {
            byte(static_cast<uint8_t>(mod << 6 | (reg & 7) << 3 | 4));
            byte(static_cast<uint8_t>(m.shift() << 6 | (index & 7) << 3 | (base & 7)));
        } else {
            byte(static_cast<uint8_t>(mod << 6 | (reg & 7) << 3 | (base & 7)));
        }
        if (mod == 1) byte(static_cast<uint8_t>(disp));
        if (mod == 2) imm32(disp);
        return *this;
    }

#undef MIPSLIFT_ENCODE_INLINE

    uint8_t buf_[capacity] = {};
    size_t size_ = 0;
};

}  // namespace MipsLift
