// The R4300 decoder: opcode tables to identities, pseudo-instruction forms
// and the text form described in decoder.hpp.

#include "MipsLift/decoder.hpp"

#include <array>
#include <cstring>


namespace MipsLift {

namespace {

enum Flag : uint8_t { B = 1, L = 2, K = 4 };

// One row per InstrId, looked up through info(). The two write flags tell the jump-table analysis
// which destination register an instruction overwrites, so a wrong flag there would leave a stale
// register state.
struct InstrInfo {
    const char* name;
    Layout layout;
    bool writes_rd;
    bool writes_rt;
    uint8_t flags;
};

constexpr InstrInfo instr_infos[] = {
#define MIPSLIFT_INFO(id, name, layout, wd, wt, flags) {name, Layout::layout, wd != 0, wt != 0, flags},
    MIPSLIFT_INSTRUCTIONS(MIPSLIFT_INFO)
#undef MIPSLIFT_INFO
};
// This checks the number of rows, not their order. info() indexes by the numeric InstrId, so rows
// and enum values must also be in the same sequence.
static_assert(std::size(instr_infos) == static_cast<size_t>(InstrId::count));

using I = InstrId;
constexpr I X_ = I::invalid;

// Indexed by the top six bits of the word. Opcodes 0, 1, 16, 17 and 18 are empty here because
// decode_plain sends them to their own tables before it looks at this one. Opcode 35, for example,
// is the fourth entry of the fifth row, lw.
constexpr std::array<I, 64> primary = {
    X_,      X_,     I::j,    I::jal,   I::beq,  I::bne,  I::blez,  I::bgtz,
    I::addi, I::addiu, I::slti, I::sltiu, I::andi, I::ori, I::xori, I::lui,
    X_,      X_,     X_,      X_,       I::beql, I::bnel, I::blezl, I::bgtzl,
    I::daddi, I::daddiu, I::ldl, I::ldr, X_,     X_,      X_,       X_,
    I::lb,   I::lh,  I::lwl,  I::lw,    I::lbu,  I::lhu,  I::lwr,   I::lwu,
    I::sb,   I::sh,  I::swl,  I::sw,    I::sdl,  I::sdr,  I::swr,   I::cache,
    I::ll,   I::lwc1, I::lwc2, X_,      I::lld,  I::ldc1, I::ldc2,  I::ld,
    I::sc,   I::swc1, I::swc2, X_,      I::scd,  I::sdc1, I::sdc2,  I::sd,
};

// Indexed by the low six bits when the opcode is 0. An all-zero word would land on sll, but the
// Instruction constructor turns it into nop before decoding.
constexpr std::array<I, 64> special = {
    I::sll,  X_,      I::srl,  I::sra,  I::sllv,    X_,      I::srlv,   I::srav,
    I::jr,   I::jalr, X_,      X_,      I::syscall, I::break_, X_,      I::sync,
    I::mfhi, I::mthi, I::mflo, I::mtlo, I::dsllv,   X_,      I::dsrlv,  I::dsrav,
    I::mult, I::multu, I::div, I::divu, I::dmult,   I::dmultu, I::ddiv, I::ddivu,
    I::add,  I::addu, I::sub,  I::subu, I::and_,    I::or_,  I::xor_,   I::nor,
    X_,      X_,      I::slt,  I::sltu, I::dadd,    I::daddu, I::dsub,  I::dsubu,
    I::tge,  I::tgeu, I::tlt,  I::tltu, I::teq,     X_,      I::tne,    X_,
    I::dsll, X_,      I::dsrl, I::dsra, I::dsll32,  X_,      I::dsrl32, I::dsra32,
};

// Indexed by the rt field, bits 16 to 20, when the opcode is 1.
constexpr std::array<I, 32> regimm = {
    I::bltz,   I::bgez,   I::bltzl,   I::bgezl,   X_,      X_, X_,      X_,
    I::tgei,   I::tgeiu,  I::tlti,    I::tltiu,   I::teqi, X_, I::tnei, X_,
    I::bltzal, I::bgezal, I::bltzall, I::bgezall, X_,      X_, X_,      X_,
    X_,        X_,        X_,         X_,         X_,      X_, X_,      X_,
};

// Function codes 0-15 and 36-37 of the S and D formats, then 48-63.
constexpr std::array<I, 34> fpu_s = {
    I::add_s,     I::sub_s,     I::mul_s,    I::div_s,     I::sqrt_s,    I::abs_s,    I::mov_s,     I::neg_s,
    I::round_l_s, I::trunc_l_s, I::ceil_l_s, I::floor_l_s, I::round_w_s, I::trunc_w_s, I::ceil_w_s, I::floor_w_s,
    I::cvt_w_s,   I::cvt_l_s,
    I::c_f_s,     I::c_un_s,    I::c_eq_s,   I::c_ueq_s,   I::c_olt_s,   I::c_ult_s,  I::c_ole_s,   I::c_ule_s,
    I::c_sf_s,    I::c_ngle_s,  I::c_seq_s,  I::c_ngl_s,   I::c_lt_s,    I::c_nge_s,  I::c_le_s,    I::c_ngt_s,
};
// Must keep the slot order of fpu_s, because decode_fpu_arith turns a function code into the same
// index for both tables.
constexpr std::array<I, 34> fpu_d = {
    I::add_d,     I::sub_d,     I::mul_d,    I::div_d,     I::sqrt_d,    I::abs_d,    I::mov_d,     I::neg_d,
    I::round_l_d, I::trunc_l_d, I::ceil_l_d, I::floor_l_d, I::round_w_d, I::trunc_w_d, I::ceil_w_d, I::floor_w_d,
    I::cvt_w_d,   I::cvt_l_d,
    I::c_f_d,     I::c_un_d,    I::c_eq_d,   I::c_ueq_d,   I::c_olt_d,   I::c_ult_d,  I::c_ole_d,   I::c_ule_d,
    I::c_sf_d,    I::c_ngle_d,  I::c_seq_d,  I::c_ngl_d,   I::c_lt_d,    I::c_nge_d,  I::c_le_d,    I::c_ngt_d,
};

// Packs the used function codes into 34 slots: 0-15 stay, 36 and 37 become 16 and 17, and 48-63
// become 18-33. Code 60, for example, gives 18 + 12 = 30, the c.lt entry. Codes in the gaps are
// invalid.
I decode_fpu_arith(const std::array<I, 34>& table, uint32_t funct) {
    if (funct < 16) return table[funct];
    if (funct == 36) return table[16];
    if (funct == 37) return table[17];
    if (funct >= 48) return table[18 + (funct - 48)];
    return X_;
}

I decode_cop1(uint32_t word) {
    uint32_t fmt = (word >> 21) & 31;
    uint32_t funct = word & 63;
    switch (fmt) {
    case 0: return I::mfc1;
    case 1: return I::dmfc1;
    case 2: return I::cfc1;
    case 4: return I::mtc1;
    case 5: return I::dmtc1;
    case 6: return I::ctc1;
    case 8: {
        // Bit 16 selects the branch on true and bit 17 the likely form, so the value 3 is bc1tl.
        // The other bits of the rt field are not looked at.
        constexpr I bc[4] = {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl};
        return bc[(word >> 16) & 3];
    }
    case 16:
        // Conversions between the two float formats are matched before the shared table, since
        // codes 32 and 33 have no slot in it. Code 32 in single format, a conversion to itself,
        // therefore falls through to invalid.
        if (funct == 33) return I::cvt_d_s;
        return decode_fpu_arith(fpu_s, funct);
    case 17:
        if (funct == 32) return I::cvt_s_d;
        return decode_fpu_arith(fpu_d, funct);
    case 20:
        if (funct == 32) return I::cvt_s_w;
        if (funct == 33) return I::cvt_d_w;
        return X_;
    case 21:
        if (funct == 32) return I::cvt_s_l;
        if (funct == 33) return I::cvt_d_l;
        return X_;
    default: return X_;
    }
}

I decode_cop0(uint32_t word) {
    switch ((word >> 21) & 31) {
    case 0: return I::mfc0;
    case 1: return I::dmfc0;
    case 4: return I::mtc0;
    case 5: return I::dmtc0;
    case 16:
        switch (word & 63) {
        case 1: return I::tlbr;
        case 2: return I::tlbwi;
        case 6: return I::tlbwr;
        case 8: return I::tlbp;
        case 24: return I::eret;
        default: return X_;
        }
    default: return X_;
    }
}

I decode_cop2(uint32_t word) {
    switch ((word >> 21) & 31) {
    case 0: return I::mfc2;
    case 2: return I::cfc2;
    case 4: return I::mtc2;
    case 6: return I::ctc2;
    default: return X_;
    }
}

I decode_plain(uint32_t word) {
    uint32_t op = word >> 26;
    switch (op) {
    case 0: return special[word & 63];
    case 1: return regimm[(word >> 16) & 31];
    case 16: return decode_cop0(word);
    case 17: return decode_cop1(word);
    case 18: return decode_cop2(word);
    default: return primary[op];
    }
}

// Replaces an identity with its shorter assembler form where the operands allow it and the option
// is on. The word itself stays the same, so the field accessors still return the real operands.
I apply_pseudo(I id, uint32_t word, const DecoderOptions& o) {
    uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
    switch (id) {
    case I::beq:
        // Tested before beqz because `beq $zero, $zero` meets both conditions, and the
        // unconditional form is the more precise one.
        if (rs == 0 && rt == 0 && o.pseudo_b) return I::b;
        if (rt == 0 && o.pseudo_beqz) return I::beqz;
        return id;
    case I::bne:
        if (rt == 0 && o.pseudo_bnez) return I::bnez;
        return id;
    case I::subu:
        if (rs == 0 && o.pseudo_negu) return I::negu;
        return id;
    case I::or_:
    case I::addu:
    case I::daddu:
        // Only a zero rt counts. `or $a0, $zero, $a1` copies too, but it keeps its identity, so
        // code that looks for copies must still handle a zero rs.
        if (rt == 0 && o.pseudo_move) return I::move;
        return id;
    case I::nor:
        if (rt == 0 && o.pseudo_not) return I::not_;
        return id;
    case I::bgezal:
        if (rs == 0 && o.pseudo_bal) return I::bal;
        return id;
    default: return id;
    }
}

constexpr std::string_view gpr_names[32] = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
};

const InstrInfo& info(InstrId id) { return instr_infos[static_cast<size_t>(id)]; }

}  // namespace

// One mutable set of options for the whole process, created on first use.
DecoderOptions& decoder_options() {
    static DecoderOptions options;
    return options;
}

void reset_decoder_options() {
    DecoderOptions& o = decoder_options();
    o.pseudo_b = true;
    o.pseudo_negu = true;
    o.pseudo_beqz = false;
    o.pseudo_bnez = false;
    o.pseudo_move = false;
    o.pseudo_not = false;
    o.pseudo_bal = false;
}

const char* instr_name(InstrId id) { return info(id).name; }
Layout instr_layout(InstrId id) { return info(id).layout; }
std::string_view gpr_name(uint32_t reg) { return gpr_names[reg & 31]; }

// The identity is fixed here with the options in force at construction; changing the options later
// does not affect instructions that already exist.
Instruction::Instruction(uint32_t word, uint32_t vram, const DecoderOptions& options) : word_(word), vram_(vram) {
    id_ = word == 0 ? InstrId::nop : apply_pseudo(decode_plain(word), word, options);
}

bool Instruction::is_branch() const { return (info(id_).flags & B) != 0; }
bool Instruction::is_likely() const { return (info(id_).flags & L) != 0; }

// A jump keeps the top four bits of the delay-slot address and replaces the rest: at 0x80001000 an
// index of 0x100 gives 0x80000400. A branch counts words from the delay slot: at 0x80001000 an
// immediate of -2 gives 0x80000FFC. Other instructions, register jumps included, return 0.
uint32_t Instruction::target() const {
    if (is_jump()) return ((vram_ + 4) & 0xF0000000u) | ((word_ & 0x03FFFFFFu) << 2);
    if (is_branch()) return vram_ + 4 + static_cast<uint32_t>(imm() * 4);
    return 0;
}

bool Instruction::writes_rd() const { return info(id_).writes_rd; }
bool Instruction::writes_rt() const { return info(id_).writes_rt; }


// The text form is built for every translated instruction, so it is written
// by hand into a fixed buffer rather than through a format string.
class TextBuilder {
public:
    // Writes at len_ without a length check, so the pieces of one instruction must together fit in
    // buf_. Keep this in mind when adding a layout or a longer name.
    void text(std::string_view t) {
        std::memcpy(buf_ + len_, t.data(), t.size());
        len_ += t.size();
    }
    void put(char c) { buf_[len_++] = c; }
    void sep() { text(", "); }
    void gpr(uint32_t n) {
        put('$');
        text(gpr_name(n));
    }
    void fpr(uint32_t n) {
        text("$f");
        dec(static_cast<int32_t>(n));
    }
    void num_reg(uint32_t n) {
        put('$');
        dec(static_cast<int32_t>(n));
    }
    void dec(int32_t v) {
        char digits[12];
        int i = 0;
        // Negating in unsigned arithmetic keeps INT32_MIN defined: its magnitude 2147483648 does
        // not fit in an int32_t.
        uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        do {
            digits[i++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m);
        if (v < 0) put('-');
        while (i) put(digits[--i]);
    }
    // Digits come out lowest first and are then copied in reverse. min_digits pads with zeros, so
    // 0x1F with 4 gives 001F; it must not exceed 8, the size of the digit buffer.
    void hex(uint32_t v, int min_digits) {
        static constexpr char hex_digits[] = "0123456789ABCDEF";
        char digits[8];
        int i = 0;
        do {
            digits[i++] = hex_digits[v & 15];
            v >>= 4;
        } while (v || i < min_digits);
        while (i) put(digits[--i]);
    }
    void prefixed_hex(uint32_t v, int min_digits) {
        text("0x");
        hex(v, min_digits);
    }
    // The same spelling as the case names that LiveGenerator::open_switch builds: L_ and eight
    // upper-case digits.
    void label(uint32_t target) {
        text("L_");
        hex(target, 8);
    }
    void mem(int32_t offset, uint32_t base) {
        dec(offset);
        put('(');
        gpr(base);
        put(')');
    }
    std::string str() const { return std::string(buf_, len_); }
    void assign_to(std::string& out) const { out.assign(buf_, len_); }

private:
    char buf_[96];  // the longest form is well under this
    size_t len_ = 0;
};


std::string Instruction::text() const {
    TextBuilder t;
    append_text(t);
    return t.str();
}

std::string Instruction::annotation() const {
    std::string out;
    annotation(out);
    return out;
}

// Assigns into the caller's string, so a caller that reuses one string across instructions can
// avoid repeated allocation.
void Instruction::annotation(std::string& out) const {
    TextBuilder t;
    t.prefixed_hex(vram_, 8);
    t.text(": ");
    append_text(t);
    t.assign_to(out);
}

void Instruction::append_text(TextBuilder& t) const {
    t.text(name());
    if (info(id_).layout != Layout::None) t.put(' ');
    switch (info(id_).layout) {
    case Layout::None: break;
    // The comma operators run left to right, so each line appends its operands in the order
    // written.
    case Layout::RdRsRt: t.gpr(rd()), t.sep(), t.gpr(rs()), t.sep(), t.gpr(rt()); break;
    case Layout::RdRtRs: t.gpr(rd()), t.sep(), t.gpr(rt()), t.sep(), t.gpr(rs()); break;
    case Layout::RdRtSa: t.gpr(rd()), t.sep(), t.gpr(rt()), t.sep(), t.dec(static_cast<int32_t>(sa())); break;
    case Layout::RdRt: t.gpr(rd()), t.sep(), t.gpr(rt()); break;
    case Layout::RdRs: t.gpr(rd()), t.sep(), t.gpr(rs()); break;
    case Layout::RsRt: t.gpr(rs()), t.sep(), t.gpr(rt()); break;
    case Layout::Rd: t.gpr(rd()); break;
    case Layout::Rs: t.gpr(rs()); break;
    case Layout::RdRsJalr: t.gpr(rd()), t.sep(), t.gpr(rs()); break;
    case Layout::RtRsImm: t.gpr(rt()), t.sep(), t.gpr(rs()), t.sep(), t.dec(imm()); break;
    case Layout::RtRsUimm: t.gpr(rt()), t.sep(), t.gpr(rs()), t.sep(), t.prefixed_hex(uimm(), 1); break;
    case Layout::RtUimm: t.gpr(rt()), t.sep(), t.prefixed_hex(uimm(), 1); break;
    case Layout::RsImm: t.gpr(rs()), t.sep(), t.dec(imm()); break;
    case Layout::RtMem: t.gpr(rt()), t.sep(), t.mem(imm(), rs()); break;
    case Layout::FtMem: t.fpr(ft()), t.sep(), t.mem(imm(), rs()); break;
    // The rt field of this layout is an operation number, not a register, so it is printed as hex.
    case Layout::CacheMem: t.prefixed_hex(rt(), 1), t.sep(), t.mem(imm(), rs()); break;
    case Layout::RsRtBranch: t.gpr(rs()), t.sep(), t.gpr(rt()), t.sep(), t.label(target()); break;
    case Layout::RsBranch: t.gpr(rs()), t.sep(), t.label(target()); break;
    case Layout::Branch: t.label(target()); break;
    case Layout::Jump:
        // jal prints a plain address because it names another function; the other instructions of
        // this layout print a label.
        if (id_ == InstrId::jal) {
            t.prefixed_hex(target(), 8);
        } else {
            t.label(target());
        }
        break;
    case Layout::RtCop0: t.gpr(rt()), t.sep(), t.num_reg(rd()); break;
    case Layout::RtFs:
        t.gpr(rt()), t.sep();
        // The control-register moves name FCR n, not FPR n.
        if (id_ == InstrId::cfc1 || id_ == InstrId::ctc1) {
            t.num_reg(fs());
        } else {
            t.fpr(fs());
        }
        break;
    case Layout::RtCop2: t.gpr(rt()), t.sep(), t.num_reg(rd()); break;
    case Layout::FdFsFt: t.fpr(fd()), t.sep(), t.fpr(fs()), t.sep(), t.fpr(ft()); break;
    case Layout::FdFs: t.fpr(fd()), t.sep(), t.fpr(fs()); break;
    case Layout::FsFt: t.fpr(fs()), t.sep(), t.fpr(ft()); break;
    case Layout::Code: t.prefixed_hex(code(), 1); break;
    }
}

}  // namespace MipsLift
