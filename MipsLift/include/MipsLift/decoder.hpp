#pragma once
// The R4300 instruction decoder: instruction identities, fields, branch
// targets and the text form that messages and annotations embed.
//
// Text form: the mnemonic, one space, then the operands separated by ", ".
// General registers are "$" and their o32 name ("$a0"), floating-point
// registers "$f" and their number, coprocessor-0 registers "$" and their
// number. Signed immediates and memory offsets are decimal, unsigned
// immediates (lui, andi, ori, xori) and codes are "0x" hex, shift amounts
// decimal. A memory operand is "offset($base)". The target of `j` and of a
// branch is "L_" and eight upper-case hex digits; that of `jal` "0x" and eight.

#include <cstdint>
#include <string>
#include <string_view>

namespace MipsLift {

// Operand layouts of the text form, in operand order.
enum class Layout : uint8_t {
    None,        // nop, syscall, eret, tlb*, sync
    RdRsRt,      // addu rd, rs, rt
    RdRtRs,      // sllv rd, rt, rs
    RdRtSa,      // sll rd, rt, sa
    RdRt,        // negu rd, rt
    RdRs,        // move rd, rs; not rd, rs
    RsRt,        // mult rs, rt; teq rs, rt
    Rd,          // mfhi rd
    Rs,          // mthi rs; jr rs
    RdRsJalr,    // jalr rd, rs
    RtRsImm,     // addiu rt, rs, imm
    RtRsUimm,    // andi rt, rs, uimm
    RtUimm,      // lui rt, uimm
    RsImm,       // teqi rs, imm
    RtMem,       // lw rt, imm(rs)
    FtMem,       // lwc1 ft, imm(rs)
    CacheMem,    // cache op, imm(rs)
    RsRtBranch,  // beq rs, rt, target
    RsBranch,    // bgez rs, target; beqz rs, target
    Branch,      // b target; bc1f target
    Jump,        // j target; jal target
    RtCop0,      // mfc0 rt, $rd
    RtFs,        // mfc1 rt, $fs
    RtCop2,      // mfc2 rt, $rd
    FdFsFt,      // add.s fd, fs, ft
    FdFs,        // mov.s fd, fs
    FsFt,        // c.eq.s fs, ft
    Code,        // break code
};

// Identities, with their mnemonic, layout and register writes.
// X(identity, mnemonic, layout, writes rd, writes rt, flags)
// flags: B conditional branch (or `b`), L likely, K links, 0 none.
#define MIPSLIFT_INSTRUCTIONS(X)                         \
    X(invalid, "invalid", None, 0, 0, 0)                 \
    X(nop, "nop", None, 0, 0, 0)                         \
    X(sll, "sll", RdRtSa, 1, 0, 0)                       \
    X(srl, "srl", RdRtSa, 1, 0, 0)                       \
    X(sra, "sra", RdRtSa, 1, 0, 0)                       \
    X(sllv, "sllv", RdRtRs, 1, 0, 0)                     \
    X(srlv, "srlv", RdRtRs, 1, 0, 0)                     \
    X(srav, "srav", RdRtRs, 1, 0, 0)                     \
    X(jr, "jr", Rs, 0, 0, 0)                             \
    X(jalr, "jalr", RdRsJalr, 1, 0, 0)                   \
    X(syscall, "syscall", None, 0, 0, 0)                 \
    X(break_, "break", Code, 0, 0, 0)                    \
    X(sync, "sync", None, 0, 0, 0)                       \
    X(mfhi, "mfhi", Rd, 1, 0, 0)                         \
    X(mthi, "mthi", Rs, 0, 0, 0)                         \
    X(mflo, "mflo", Rd, 1, 0, 0)                         \
    X(mtlo, "mtlo", Rs, 0, 0, 0)                         \
    X(dsllv, "dsllv", RdRtRs, 1, 0, 0)                   \
    X(dsrlv, "dsrlv", RdRtRs, 1, 0, 0)                   \
    X(dsrav, "dsrav", RdRtRs, 1, 0, 0)                   \
    X(mult, "mult", RsRt, 0, 0, 0)                       \
    X(multu, "multu", RsRt, 0, 0, 0)                     \
    X(div, "div", RsRt, 0, 0, 0)                         \
    X(divu, "divu", RsRt, 0, 0, 0)                       \
    X(dmult, "dmult", RsRt, 0, 0, 0)                     \
    X(dmultu, "dmultu", RsRt, 0, 0, 0)                   \
    X(ddiv, "ddiv", RsRt, 0, 0, 0)                       \
    X(ddivu, "ddivu", RsRt, 0, 0, 0)                     \
    X(add, "add", RdRsRt, 1, 0, 0)                       \
    X(addu, "addu", RdRsRt, 1, 0, 0)                     \
    X(sub, "sub", RdRsRt, 1, 0, 0)                       \
    X(subu, "subu", RdRsRt, 1, 0, 0)                     \
    X(and_, "and", RdRsRt, 1, 0, 0)                      \
    X(or_, "or", RdRsRt, 1, 0, 0)                        \
    X(xor_, "xor", RdRsRt, 1, 0, 0)                      \
    X(nor, "nor", RdRsRt, 1, 0, 0)                       \
    X(slt, "slt", RdRsRt, 1, 0, 0)                       \
    X(sltu, "sltu", RdRsRt, 1, 0, 0)                     \
    X(dadd, "dadd", RdRsRt, 1, 0, 0)                     \
    X(daddu, "daddu", RdRsRt, 1, 0, 0)                   \
    X(dsub, "dsub", RdRsRt, 1, 0, 0)                     \
    X(dsubu, "dsubu", RdRsRt, 1, 0, 0)                   \
    X(tge, "tge", RsRt, 0, 0, 0)                         \
    X(tgeu, "tgeu", RsRt, 0, 0, 0)                       \
    X(tlt, "tlt", RsRt, 0, 0, 0)                         \
    X(tltu, "tltu", RsRt, 0, 0, 0)                       \
    X(teq, "teq", RsRt, 0, 0, 0)                         \
    X(tne, "tne", RsRt, 0, 0, 0)                         \
    X(dsll, "dsll", RdRtSa, 1, 0, 0)                     \
    X(dsrl, "dsrl", RdRtSa, 1, 0, 0)                     \
    X(dsra, "dsra", RdRtSa, 1, 0, 0)                     \
    X(dsll32, "dsll32", RdRtSa, 1, 0, 0)                 \
    X(dsrl32, "dsrl32", RdRtSa, 1, 0, 0)                 \
    X(dsra32, "dsra32", RdRtSa, 1, 0, 0)                 \
    X(negu, "negu", RdRt, 1, 0, 0)                       \
    X(move, "move", RdRs, 1, 0, 0)                       \
    X(not_, "not", RdRs, 1, 0, 0)                        \
    X(bltz, "bltz", RsBranch, 0, 0, B)                   \
    X(bgez, "bgez", RsBranch, 0, 0, B)                   \
    X(bltzl, "bltzl", RsBranch, 0, 0, B | L)             \
    X(bgezl, "bgezl", RsBranch, 0, 0, B | L)             \
    X(tgei, "tgei", RsImm, 0, 0, 0)                      \
    X(tgeiu, "tgeiu", RsImm, 0, 0, 0)                    \
    X(tlti, "tlti", RsImm, 0, 0, 0)                      \
    X(tltiu, "tltiu", RsImm, 0, 0, 0)                    \
    X(teqi, "teqi", RsImm, 0, 0, 0)                      \
    X(tnei, "tnei", RsImm, 0, 0, 0)                      \
    X(bltzal, "bltzal", RsBranch, 0, 0, B | K)           \
    X(bgezal, "bgezal", RsBranch, 0, 0, B | K)           \
    X(bltzall, "bltzall", RsBranch, 0, 0, B | L | K)     \
    X(bgezall, "bgezall", RsBranch, 0, 0, B | L | K)     \
    X(bal, "bal", Branch, 0, 0, B | K)                   \
    X(j, "j", Jump, 0, 0, 0)                             \
    X(jal, "jal", Jump, 0, 0, K)                         \
    X(beq, "beq", RsRtBranch, 0, 0, B)                   \
    X(bne, "bne", RsRtBranch, 0, 0, B)                   \
    X(blez, "blez", RsBranch, 0, 0, B)                   \
    X(bgtz, "bgtz", RsBranch, 0, 0, B)                   \
    X(b, "b", Branch, 0, 0, B)                           \
    X(beqz, "beqz", RsBranch, 0, 0, B)                   \
    X(bnez, "bnez", RsBranch, 0, 0, B)                   \
    X(addi, "addi", RtRsImm, 0, 1, 0)                    \
    X(addiu, "addiu", RtRsImm, 0, 1, 0)                  \
    X(slti, "slti", RtRsImm, 0, 1, 0)                    \
    X(sltiu, "sltiu", RtRsImm, 0, 1, 0)                  \
    X(andi, "andi", RtRsUimm, 0, 1, 0)                   \
    X(ori, "ori", RtRsUimm, 0, 1, 0)                     \
    X(xori, "xori", RtRsUimm, 0, 1, 0)                   \
    X(lui, "lui", RtUimm, 0, 1, 0)                       \
    X(beql, "beql", RsRtBranch, 0, 0, B | L)             \
    X(bnel, "bnel", RsRtBranch, 0, 0, B | L)             \
    X(blezl, "blezl", RsBranch, 0, 0, B | L)             \
    X(bgtzl, "bgtzl", RsBranch, 0, 0, B | L)             \
    X(daddi, "daddi", RtRsImm, 0, 1, 0)                  \
    X(daddiu, "daddiu", RtRsImm, 0, 1, 0)                \
    X(ldl, "ldl", RtMem, 0, 1, 0)                        \
    X(ldr, "ldr", RtMem, 0, 1, 0)                        \
    X(lb, "lb", RtMem, 0, 1, 0)                          \
    X(lh, "lh", RtMem, 0, 1, 0)                          \
    X(lwl, "lwl", RtMem, 0, 1, 0)                        \
    X(lw, "lw", RtMem, 0, 1, 0)                          \
    X(lbu, "lbu", RtMem, 0, 1, 0)                        \
    X(lhu, "lhu", RtMem, 0, 1, 0)                        \
    X(lwr, "lwr", RtMem, 0, 1, 0)                        \
    X(lwu, "lwu", RtMem, 0, 1, 0)                        \
    X(sb, "sb", RtMem, 0, 0, 0)                          \
    X(sh, "sh", RtMem, 0, 0, 0)                          \
    X(swl, "swl", RtMem, 0, 0, 0)                        \
    X(sw, "sw", RtMem, 0, 0, 0)                          \
    X(sdl, "sdl", RtMem, 0, 0, 0)                        \
    X(sdr, "sdr", RtMem, 0, 0, 0)                        \
    X(swr, "swr", RtMem, 0, 0, 0)                        \
    X(cache, "cache", CacheMem, 0, 0, 0)                 \
    X(ll, "ll", RtMem, 0, 1, 0)                          \
    X(lwc1, "lwc1", FtMem, 0, 0, 0)                      \
    X(lwc2, "lwc2", RtMem, 0, 0, 0)                      \
    X(lld, "lld", RtMem, 0, 1, 0)                        \
    X(ldc1, "ldc1", FtMem, 0, 0, 0)                      \
    X(ldc2, "ldc2", RtMem, 0, 0, 0)                      \
    X(ld, "ld", RtMem, 0, 1, 0)                          \
    X(sc, "sc", RtMem, 0, 1, 0)                          \
    X(swc1, "swc1", FtMem, 0, 0, 0)                      \
    X(swc2, "swc2", RtMem, 0, 0, 0)                      \
    X(scd, "scd", RtMem, 0, 1, 0)                        \
    X(sdc1, "sdc1", FtMem, 0, 0, 0)                      \
    X(sdc2, "sdc2", RtMem, 0, 0, 0)                      \
    X(sd, "sd", RtMem, 0, 0, 0)                          \
    X(mfc0, "mfc0", RtCop0, 0, 1, 0)                     \
    X(dmfc0, "dmfc0", RtCop0, 0, 1, 0)                   \
    X(mtc0, "mtc0", RtCop0, 0, 0, 0)                     \
    X(dmtc0, "dmtc0", RtCop0, 0, 0, 0)                   \
    X(tlbr, "tlbr", None, 0, 0, 0)                       \
    X(tlbwi, "tlbwi", None, 0, 0, 0)                     \
    X(tlbwr, "tlbwr", None, 0, 0, 0)                     \
    X(tlbp, "tlbp", None, 0, 0, 0)                       \
    X(eret, "eret", None, 0, 0, 0)                       \
    X(mfc2, "mfc2", RtCop2, 0, 1, 0)                     \
    X(cfc2, "cfc2", RtCop2, 0, 1, 0)                     \
    X(mtc2, "mtc2", RtCop2, 0, 0, 0)                     \
    X(ctc2, "ctc2", RtCop2, 0, 0, 0)                     \
    X(mfc1, "mfc1", RtFs, 0, 1, 0)                       \
    X(dmfc1, "dmfc1", RtFs, 0, 1, 0)                     \
    X(cfc1, "cfc1", RtFs, 0, 1, 0)                       \
    X(mtc1, "mtc1", RtFs, 0, 0, 0)                       \
    X(dmtc1, "dmtc1", RtFs, 0, 0, 0)                     \
    X(ctc1, "ctc1", RtFs, 0, 0, 0)                       \
    X(bc1f, "bc1f", Branch, 0, 0, B)                     \
    X(bc1t, "bc1t", Branch, 0, 0, B)                     \
    X(bc1fl, "bc1fl", Branch, 0, 0, B | L)               \
    X(bc1tl, "bc1tl", Branch, 0, 0, B | L)               \
    MIPSLIFT_FPU_ARITH(X, s)                             \
    MIPSLIFT_FPU_ARITH(X, d)                             \
    X(cvt_s_d, "cvt.s.d", FdFs, 0, 0, 0)                 \
    X(cvt_d_s, "cvt.d.s", FdFs, 0, 0, 0)                 \
    X(cvt_s_w, "cvt.s.w", FdFs, 0, 0, 0)                 \
    X(cvt_d_w, "cvt.d.w", FdFs, 0, 0, 0)                 \
    X(cvt_s_l, "cvt.s.l", FdFs, 0, 0, 0)                 \
    X(cvt_d_l, "cvt.d.l", FdFs, 0, 0, 0)

// The operations that single and double precision share, in function-code
// order for 0-15 and 36-37, then the sixteen comparisons (48-63).
#define MIPSLIFT_FPU_ARITH(X, f)                     \
    X(add_##f, "add." #f, FdFsFt, 0, 0, 0)           \
    X(sub_##f, "sub." #f, FdFsFt, 0, 0, 0)           \
    X(mul_##f, "mul." #f, FdFsFt, 0, 0, 0)           \
    X(div_##f, "div." #f, FdFsFt, 0, 0, 0)           \
    X(sqrt_##f, "sqrt." #f, FdFs, 0, 0, 0)           \
    X(abs_##f, "abs." #f, FdFs, 0, 0, 0)             \
    X(mov_##f, "mov." #f, FdFs, 0, 0, 0)             \
    X(neg_##f, "neg." #f, FdFs, 0, 0, 0)             \
    X(round_l_##f, "round.l." #f, FdFs, 0, 0, 0)     \
    X(trunc_l_##f, "trunc.l." #f, FdFs, 0, 0, 0)     \
    X(ceil_l_##f, "ceil.l." #f, FdFs, 0, 0, 0)       \
    X(floor_l_##f, "floor.l." #f, FdFs, 0, 0, 0)     \
    X(round_w_##f, "round.w." #f, FdFs, 0, 0, 0)     \
    X(trunc_w_##f, "trunc.w." #f, FdFs, 0, 0, 0)     \
    X(ceil_w_##f, "ceil.w." #f, FdFs, 0, 0, 0)       \
    X(floor_w_##f, "floor.w." #f, FdFs, 0, 0, 0)     \
    X(cvt_w_##f, "cvt.w." #f, FdFs, 0, 0, 0)         \
    X(cvt_l_##f, "cvt.l." #f, FdFs, 0, 0, 0)         \
    X(c_f_##f, "c.f." #f, FsFt, 0, 0, 0)             \
    X(c_un_##f, "c.un." #f, FsFt, 0, 0, 0)           \
    X(c_eq_##f, "c.eq." #f, FsFt, 0, 0, 0)           \
    X(c_ueq_##f, "c.ueq." #f, FsFt, 0, 0, 0)         \
    X(c_olt_##f, "c.olt." #f, FsFt, 0, 0, 0)         \
    X(c_ult_##f, "c.ult." #f, FsFt, 0, 0, 0)         \
    X(c_ole_##f, "c.ole." #f, FsFt, 0, 0, 0)         \
    X(c_ule_##f, "c.ule." #f, FsFt, 0, 0, 0)         \
    X(c_sf_##f, "c.sf." #f, FsFt, 0, 0, 0)           \
    X(c_ngle_##f, "c.ngle." #f, FsFt, 0, 0, 0)       \
    X(c_seq_##f, "c.seq." #f, FsFt, 0, 0, 0)         \
    X(c_ngl_##f, "c.ngl." #f, FsFt, 0, 0, 0)         \
    X(c_lt_##f, "c.lt." #f, FsFt, 0, 0, 0)           \
    X(c_nge_##f, "c.nge." #f, FsFt, 0, 0, 0)         \
    X(c_le_##f, "c.le." #f, FsFt, 0, 0, 0)           \
    X(c_ngt_##f, "c.ngt." #f, FsFt, 0, 0, 0)

enum class InstrId : uint16_t {
#define MIPSLIFT_ENUM(id, name, layout, wd, wt, flags) id,
    MIPSLIFT_INSTRUCTIONS(MIPSLIFT_ENUM)
#undef MIPSLIFT_ENUM
        count
};

// Pseudo-instruction forms the decoder may report instead of the plain
// instruction they abbreviate.
struct DecoderOptions {
    bool pseudo_b = true;      // beq zero, zero, L  -> b L
    bool pseudo_negu = true;   // subu rd, zero, rt  -> negu rd, rt
    bool pseudo_beqz = true;   // beq rs, zero, L    -> beqz rs, L
    bool pseudo_bnez = true;   // bne rs, zero, L    -> bnez rs, L
    bool pseudo_move = true;   // or/addu/daddu rd, rs, zero -> move rd, rs
    bool pseudo_not = true;    // nor rd, rs, zero   -> not rd, rs
    bool pseudo_bal = true;    // bgezal zero, L     -> bal L
};

// The options every decode uses unless it is given its own.
DecoderOptions& decoder_options();

// Leaves `b` and `negu` on and turns `beqz`, `bnez`, `move`, `not` and `bal`
// off, the forms translation expects. Called once at start.
void reset_decoder_options();

const char* instr_name(InstrId id);
Layout instr_layout(InstrId id);

class TextBuilder;

class Instruction {
public:
    Instruction() = default;
    Instruction(uint32_t word, uint32_t vram, const DecoderOptions& options);
    Instruction(uint32_t word, uint32_t vram) : Instruction(word, vram, decoder_options()) {}

    InstrId id() const { return id_; }
    const char* name() const { return instr_name(id_); }
    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }

    uint32_t rs() const { return (word_ >> 21) & 31; }
    uint32_t rt() const { return (word_ >> 16) & 31; }
    uint32_t rd() const { return (word_ >> 11) & 31; }
    uint32_t sa() const { return (word_ >> 6) & 31; }
    uint32_t fs() const { return rd(); }
    uint32_t ft() const { return rt(); }
    uint32_t fd() const { return sa(); }
    int32_t imm() const { return static_cast<int16_t>(word_ & 0xFFFF); }
    uint32_t uimm() const { return word_ & 0xFFFF; }
    uint32_t code() const { return (word_ >> 6) & 0xFFFFF; }

    // Conditional branches (likely and linking ones included) and `b`; not
    // `j`, `jal`, `jr` or `jalr`.
    bool is_branch() const;
    bool is_likely() const;
    bool is_jump() const { return id_ == InstrId::j || id_ == InstrId::jal; }
    // The target of a branch, `j` or `jal`; 0 for anything else.
    uint32_t target() const;

    bool writes_rd() const;
    bool writes_rt() const;

    std::string text() const;
    // "0x" and the vram in eight hex digits, ": ", then the text form.
    std::string annotation() const;
    // The same into `out`, reusing its storage.
    void annotation(std::string& out) const;

private:
    void append_text(TextBuilder& t) const;

    uint32_t word_ = 0;
    uint32_t vram_ = 0;
    InstrId id_ = InstrId::invalid;
};

// o32 name of a general register, without the "$".
std::string_view gpr_name(uint32_t reg);

}  // namespace MipsLift
