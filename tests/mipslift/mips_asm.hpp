/*
 * Builds each instruction at compile time as a 32-bit word in host order, with thin per-mnemonic
 * wrappers that put their operands into the shared field layouts. make_context then turns lists of
 * such words into a one-section context. It stores the code twice, as byte-swapped words in each
 * function and as big-endian bytes in the code image, and the two must describe the same
 * instructions. Wrapper arguments follow assembly operand order, which differs from the field
 * order in the word.
 */
#pragma once
// Hand-encoded MIPS instructions and small contexts built from them, for the
// translation and generator tests that need one exact instruction sequence.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "MipsLift/context.hpp"

namespace mipslift_test::mips {

enum Reg : uint32_t {
    zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra
};

// The opcode field stays 0 and funct picks the operation; the fields are not masked, so registers
// and sa must be below 32. jr(ra) gives 0x03E00008.
constexpr uint32_t r_type(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
// The mask keeps the sign bits of a negative immediate out of the register fields: addiu(sp, sp,
// -16) gives 0x27BDFFF0.
constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (static_cast<uint32_t>(imm) & 0xFFFF);
}
// Branch offsets are in instructions from the delay slot.
constexpr uint32_t nop() { return 0; }
constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0); }
constexpr uint32_t jr(uint32_t rs) { return r_type(rs, 0, 0, 0, 8); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return r_type(rs, 0, rd, 0, 9); }
constexpr uint32_t syscall() { return 12; }
constexpr uint32_t div(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 26); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 27); }
constexpr uint32_t ddiv(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 30); }
constexpr uint32_t mfhi(uint32_t rd) { return r_type(0, 0, rd, 0, 16); }
constexpr uint32_t mflo(uint32_t rd) { return r_type(0, 0, rd, 0, 18); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 33); }
// The trailing underscore is needed because or is an operator token in C++.
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 37); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return i_type(4, rs, rt, off); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return i_type(5, rs, rt, off); }
// The likely form cancels its delay slot when the branch is not taken, unlike beq and bne.
constexpr uint32_t beql(uint32_t rs, uint32_t rt, int32_t off) { return i_type(20, rs, rt, off); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(9, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i_type(15, 0, rt, static_cast<int32_t>(imm)); }
constexpr uint32_t lb(uint32_t rt, int32_t off, uint32_t base) { return i_type(32, base, rt, off); }
constexpr uint32_t lh(uint32_t rt, int32_t off, uint32_t base) { return i_type(33, base, rt, off); }
constexpr uint32_t lw(uint32_t rt, int32_t off, uint32_t base) { return i_type(35, base, rt, off); }
constexpr uint32_t sw(uint32_t rt, int32_t off, uint32_t base) { return i_type(43, base, rt, off); }
// Only bits 2 to 27 of the target fit; the processor takes the top four from the address of the
// delay slot. j(0x80400000) gives 0x08100000.
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x03FFFFFF); }
// For the coprocessor moves the rs field holds the direction and kind: 0 reads and 4 writes a data
// register, 2 and 6 do the same for a control register.
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return 16u << 26 | 0u << 21 | rt << 16 | rd << 11; }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return 16u << 26 | 4u << 21 | rt << 16 | rd << 11; }
constexpr uint32_t cfc1(uint32_t rt, uint32_t fs) { return 17u << 26 | 2u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t ctc1(uint32_t rt, uint32_t fs) { return 17u << 26 | 6u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t mtc1(uint32_t rt, uint32_t fs) { return 17u << 26 | 4u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t mfc1(uint32_t rt, uint32_t fs) { return 17u << 26 | 0u << 21 | rt << 16 | fs << 11; }
constexpr uint32_t cop1(uint32_t fmt, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t funct) {
    return 17u << 26 | fmt << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
constexpr uint32_t fmt_s = 16, fmt_d = 17;

struct Func {
    std::vector<uint32_t> code;
    std::string name;
};

// Gives the value a little-endian read of the big-endian image bytes would yield, which is the
// form Function::words holds.
inline uint32_t byteswap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// One relocatable section at `vram` holding the functions back to back, and
// `extra` data words after them; the code image is big-endian as a mod's is.
inline MipsLift::Context make_context(const std::vector<Func>& funcs, uint32_t vram = 0x80400000,
                                      const std::vector<uint32_t>& extra = {}) {
    MipsLift::Context ctx;
    MipsLift::Section section;
    section.vram = vram;
    section.relocatable = true;
    section.name = "mod_section_0";
    uint32_t offset = 0;
    std::vector<uint32_t> all;
    for (const Func& f : funcs) {
        MipsLift::Function func;
        func.vram = vram + offset;
        func.rom = offset;
        func.name = f.name;
        for (uint32_t w : f.code) func.words.push_back(byteswap(w));
        // The index is taken before the push below, so it names this function. The entry is a list
        // because a function with no code shares its address with the next one.
        ctx.functions_at_vram[func.vram].push_back(ctx.functions.size());
        ctx.functions.push_back(func);
        all.insert(all.end(), f.code.begin(), f.code.end());
        offset += static_cast<uint32_t>(f.code.size() * 4);
    }
    // The extra words count towards the section size and the image but belong to no function.
    all.insert(all.end(), extra.begin(), extra.end());
    for (uint32_t w : all) {
        for (int i = 3; i >= 0; i--) ctx.code_image.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    section.size = static_cast<uint32_t>(all.size() * 4);
    ctx.sections.push_back(section);
    ctx.game_sections_relocatable = true;
    return ctx;
}

}  // namespace mipslift_test::mips
