// The four operation tables: instruction identity to the operation that the
// generator emits for it.

#include "MipsLift/translate.hpp"

namespace MipsLift {

namespace {

using I = InstrId;
using O = OperandKind;
using U = UnaryKind;
using B = BinaryKind;
using S = StoreKind;

// Short names for the two flag columns that close most rows, so a row reads as check_fr then
// check_nan.
constexpr bool Y = true, N = false;

// Each row gives kind, output, input, check_fr, check_nan, with the output before the input. In
// mtc1 and dmtc1 the output is an FprS operand, because these instructions name their destination
// in the fs field. mfc1 uses SignExtendWord rather than Move, so a word 0x80000000 reaches the
// 64-bit register as 0xFFFFFFFF80000000. The integer-to-float conversions leave check_nan off,
// since their input is not a float.
const std::unordered_map<I, UnaryLift> unary_table = {
    {I::lui, {U::LoadUpper, O::GprT, O::ImmZeroExt16, N, N}},
    {I::mthi, {U::Move, O::Hi, O::GprS, N, N}},
    {I::mtlo, {U::Move, O::Lo, O::GprS, N, N}},
    {I::mfhi, {U::Move, O::GprD, O::Hi, N, N}},
    {I::mflo, {U::Move, O::GprD, O::Lo, N, N}},
    {I::mtc1, {U::Move, O::FprSLow32, O::GprT, N, N}},
    {I::mfc1, {U::SignExtendWord, O::GprT, O::FprSLow32, N, N}},
    {I::dmtc1, {U::Move, O::FprSRaw64, O::GprT, N, N}},
    {I::dmfc1, {U::Move, O::GprT, O::FprSRaw64, N, N}},
    {I::mov_s, {U::Move, O::FprD, O::FprS, Y, N}},
    {I::mov_d, {U::Move, O::FprDDouble, O::FprSDouble, Y, N}},
    {I::neg_s, {U::NegateSingle, O::FprD, O::FprS, Y, Y}},
    {I::neg_d, {U::NegateDouble, O::FprDDouble, O::FprSDouble, Y, Y}},
    {I::abs_s, {U::AbsSingle, O::FprD, O::FprS, Y, Y}},
    {I::abs_d, {U::AbsDouble, O::FprDDouble, O::FprSDouble, Y, Y}},
    {I::sqrt_s, {U::SqrtSingle, O::FprD, O::FprS, Y, Y}},
    {I::sqrt_d, {U::SqrtDouble, O::FprDDouble, O::FprSDouble, Y, Y}},
    {I::cvt_s_w, {U::SingleFromWord, O::FprD, O::FprSLow32, Y, N}},
    {I::cvt_w_s, {U::WordFromSingle, O::FprDLow32, O::FprS, Y, N}},
    {I::cvt_d_w, {U::DoubleFromWord, O::FprDDouble, O::FprSLow32, Y, N}},
    {I::cvt_w_d, {U::WordFromDouble, O::FprDLow32, O::FprSDouble, Y, N}},
    {I::cvt_d_s, {U::DoubleFromSingle, O::FprDDouble, O::FprS, Y, Y}},
    {I::cvt_s_d, {U::SingleFromDouble, O::FprD, O::FprSDouble, Y, Y}},
    {I::cvt_d_l, {U::DoubleFromLong, O::FprDDouble, O::FprSRaw64, Y, N}},
    {I::cvt_l_d, {U::LongFromDouble, O::FprDRaw64, O::FprSDouble, Y, Y}},
    {I::cvt_s_l, {U::SingleFromLong, O::FprD, O::FprSRaw64, Y, N}},
    {I::cvt_l_s, {U::LongFromSingle, O::FprDRaw64, O::FprS, Y, Y}},
    {I::trunc_w_s, {U::TruncWordFromSingle, O::FprDLow32, O::FprS, Y, N}},
    {I::trunc_w_d, {U::TruncWordFromDouble, O::FprDLow32, O::FprSDouble, Y, N}},
    {I::round_w_s, {U::RoundWordFromSingle, O::FprDLow32, O::FprS, Y, N}},
    {I::round_w_d, {U::RoundWordFromDouble, O::FprDLow32, O::FprSDouble, Y, N}},
    {I::ceil_w_s, {U::CeilWordFromSingle, O::FprDLow32, O::FprS, Y, N}},
    {I::ceil_w_d, {U::CeilWordFromDouble, O::FprDLow32, O::FprSDouble, Y, N}},
    {I::floor_w_s, {U::FloorWordFromSingle, O::FprDLow32, O::FprS, Y, N}},
    {I::floor_w_d, {U::FloorWordFromDouble, O::FprDLow32, O::FprSDouble, Y, N}},
};

// Lets a row state each operand next to its own transform, then reorders them for BinaryLift,
// which wants both transforms before both operands. The two operands share a type, as do the two
// transforms, so a swap here would still compile and would silently reverse subtractions, shifts
// and comparisons. Both flags default to off, which is what the integer rows rely on.
BinaryLift bin(B kind, O out, O first, U t1, O second, U t2, bool fr = N, bool nan = N) {
    return {kind, out, t1, t2, first, second, fr, nan};
}

// The map is built by a function instead of an initializer list so that several instructions can
// share one lift. It runs once, to initialize binary_table.
std::unordered_map<I, BinaryLift> make_binary_table() {
    std::unordered_map<I, BinaryLift> t;
    // Stores a separate copy of the lift under each identity. emplace keeps the entry already
    // present, so if an identity were listed twice, the first row would win without any message.
    auto add = [&](std::initializer_list<I> ids, BinaryLift lift) {
        for (I id : ids) t.emplace(id, lift);
    };
    const U M = U::Move;
    // The trapping and non-trapping forms share one operation here and in the next rows, so the
    // generator cannot tell add from addu through the lift.
    add({I::addu, I::add}, bin(B::Add32, O::GprD, O::GprS, M, O::GprT, M));
    // negu is subu with the zero register as rs, so the same operand row serves it: rd = 0 - rt.
    add({I::negu, I::subu, I::sub}, bin(B::Sub32, O::GprD, O::GprS, M, O::GprT, M));
    add({I::daddu, I::dadd}, bin(B::Add64, O::GprD, O::GprS, M, O::GprT, M));
    add({I::dsubu, I::dsub}, bin(B::Sub64, O::GprD, O::GprS, M, O::GprT, M));
    // Immediate forms write rt, not rd, because the rd bits belong to the immediate.
    add({I::addi, I::addiu}, bin(B::Add32, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::daddi, I::daddiu}, bin(B::Add64, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::and_}, bin(B::And, O::GprD, O::GprS, M, O::GprT, M));
    add({I::or_}, bin(B::Or, O::GprD, O::GprS, M, O::GprT, M));
    add({I::nor}, bin(B::Nor, O::GprD, O::GprS, M, O::GprT, M));
    add({I::xor_}, bin(B::Xor, O::GprD, O::GprS, M, O::GprT, M));
    // Logical immediates are zero-extended while arithmetic ones are sign-extended: 0xFFFF means
    // 65535 to ori but -1 to addiu.
    add({I::andi}, bin(B::And, O::GprT, O::GprS, M, O::ImmZeroExt16, M));
    add({I::ori}, bin(B::Or, O::GprT, O::GprS, M, O::ImmZeroExt16, M));
    add({I::xori}, bin(B::Xor, O::GprT, O::GprS, M, O::ImmZeroExt16, M));
    // Variable shifts take the value from rt and the amount from rs, the reverse of the usual rs,
    // rt order. The mask keeps the amount in range: with Mask5 an amount of 33 shifts by 1, while
    // Mask6 in the 64-bit form leaves 33 alone and turns 65 into 1.
    add({I::sllv}, bin(B::ShiftLeft32, O::GprD, O::GprT, M, O::GprS, U::Mask5));
    add({I::dsllv}, bin(B::ShiftLeft64, O::GprD, O::GprT, M, O::GprS, U::Mask6));
    // A logical right shift of a word must see zeros above bit 31. Registers usually hold words
    // sign-extended, so without ZeroExtend32 copies of the sign bit would move down into the
    // result.
    add({I::srlv}, bin(B::ShiftRightLogical32, O::GprD, O::GprT, U::ZeroExtend32, O::GprS, U::Mask5));
    add({I::dsrlv}, bin(B::ShiftRightLogical64, O::GprD, O::GprT, U::ToUnsigned64, O::GprS, U::Mask6));
    // The word form takes the whole register as a signed 64-bit value, the same transform as
    // dsrav; only the kind and the mask differ.
    add({I::srav}, bin(B::ShiftRightArith32, O::GprD, O::GprT, U::ToSigned64, O::GprS, U::Mask5));
    add({I::dsrav}, bin(B::ShiftRightArith64, O::GprD, O::GprT, U::ToSigned64, O::GprS, U::Mask6));
    add({I::sll}, bin(B::ShiftLeft32, O::GprD, O::GprT, M, O::ShiftAmount, M));
    add({I::dsll}, bin(B::ShiftLeft64, O::GprD, O::GprT, M, O::ShiftAmount, M));
    // The shift field has five bits and reaches only 31, so the "32" forms add 32 to it: a field
    // of 4 shifts by 36.
    add({I::dsll32}, bin(B::ShiftLeft64, O::GprD, O::GprT, M, O::ShiftAmountPlus32, M));
    add({I::srl}, bin(B::ShiftRightLogical32, O::GprD, O::GprT, U::ZeroExtend32, O::ShiftAmount, M));
    add({I::dsrl}, bin(B::ShiftRightLogical64, O::GprD, O::GprT, U::ToUnsigned64, O::ShiftAmount, M));
    add({I::dsrl32}, bin(B::ShiftRightLogical64, O::GprD, O::GprT, U::ToUnsigned64, O::ShiftAmountPlus32, M));
    add({I::sra}, bin(B::ShiftRightArith32, O::GprD, O::GprT, U::ToSigned64, O::ShiftAmount, M));
    add({I::dsra}, bin(B::ShiftRightArith64, O::GprD, O::GprT, U::ToSigned64, O::ShiftAmount, M));
    add({I::dsra32}, bin(B::ShiftRightArith64, O::GprD, O::GprT, U::ToSigned64, O::ShiftAmountPlus32, M));
    // Less serves signed and unsigned comparison alike; the transforms on the operands decide
    // which it is. For a register holding all ones, slt sees -1 and sltu sees the largest 64-bit
    // value.
    add({I::slt}, bin(B::Less, O::GprD, O::GprS, U::ToSigned64, O::GprT, U::ToSigned64));
    add({I::sltu}, bin(B::Less, O::GprD, O::GprS, U::ToUnsigned64, O::GprT, U::ToUnsigned64));
    add({I::slti}, bin(B::Less, O::GprT, O::GprS, U::ToSigned64, O::ImmSignExt16, M));
    // The immediate is still sign-extended although the comparison is unsigned, as MIPS defines
    // it: 0xFFFF stands for the largest unsigned value, not for 65535.
    add({I::sltiu}, bin(B::Less, O::GprT, O::GprS, U::ToUnsigned64, O::ImmSignExt16, M));
    // Arithmetic rows turn on both flags, so text output gets an FR-mode guard for the float
    // registers and a NaN guard for each input ahead of the operation.
    add({I::add_s}, bin(B::AddSingle, O::FprD, O::FprS, M, O::FprT, M, Y, Y));
    add({I::add_d}, bin(B::AddDouble, O::FprDDouble, O::FprSDouble, M, O::FprTDouble, M, Y, Y));
    add({I::sub_s}, bin(B::SubSingle, O::FprD, O::FprS, M, O::FprT, M, Y, Y));
    add({I::sub_d}, bin(B::SubDouble, O::FprDDouble, O::FprSDouble, M, O::FprTDouble, M, Y, Y));
    add({I::mul_s}, bin(B::MulSingle, O::FprD, O::FprS, M, O::FprT, M, Y, Y));
    add({I::mul_d}, bin(B::MulDouble, O::FprDDouble, O::FprSDouble, M, O::FprTDouble, M, Y, Y));
    add({I::div_s}, bin(B::DivSingle, O::FprD, O::FprS, M, O::FprT, M, Y, Y));
    add({I::div_d}, bin(B::DivDouble, O::FprDDouble, O::FprSDouble, M, O::FprTDouble, M, Y, Y));
    add({I::c_f_s, I::c_sf_s, I::c_un_s, I::c_ngle_s}, bin(B::AlwaysFalse, O::FpCondition, O::FprS, M, O::FprT, M, Y));
    add({I::c_eq_s, I::c_seq_s, I::c_ueq_s, I::c_ngl_s}, bin(B::EqualSingle, O::FpCondition, O::FprS, M, O::FprT, M, Y));
    add({I::c_olt_s, I::c_lt_s, I::c_ult_s, I::c_nge_s}, bin(B::LessSingle, O::FpCondition, O::FprS, M, O::FprT, M, Y));
    add({I::c_ole_s, I::c_le_s, I::c_ule_s, I::c_ngt_s},
        bin(B::LessEqualSingle, O::FpCondition, O::FprS, M, O::FprT, M, Y));
    add({I::c_f_d, I::c_sf_d, I::c_un_d, I::c_ngle_d},
        bin(B::AlwaysFalse, O::FpCondition, O::FprSDouble, M, O::FprTDouble, M, Y));
    add({I::c_eq_d, I::c_seq_d, I::c_ueq_d, I::c_ngl_d},
        bin(B::EqualDouble, O::FpCondition, O::FprSDouble, M, O::FprTDouble, M, Y));
    add({I::c_olt_d, I::c_lt_d, I::c_ult_d, I::c_nge_d},
        bin(B::LessDouble, O::FpCondition, O::FprSDouble, M, O::FprTDouble, M, Y));
    add({I::c_ole_d, I::c_le_d, I::c_ule_d, I::c_ngt_d},
        bin(B::LessEqualDouble, O::FpCondition, O::FprSDouble, M, O::FprTDouble, M, Y));
    // In the load rows the first operand is the base register and the second the signed offset, so
    // an offset field of 0xFFFC addresses base - 4. The kind carries width and extension; the
    // transforms stay Move.
    add({I::ld}, bin(B::LoadDouble, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lw}, bin(B::LoadWord, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lwu}, bin(B::LoadWordUnsigned, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lh}, bin(B::LoadHalf, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lhu}, bin(B::LoadHalfUnsigned, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lb}, bin(B::LoadByte, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lbu}, bin(B::LoadByteUnsigned, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    // Left and right loads form a pair for unaligned data. In MIPS each replaces only part of rt,
    // so rt is a source as well, although the row lists it only as the output.
    add({I::ldl}, bin(B::LoadDoubleLeft, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::ldr}, bin(B::LoadDoubleRight, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lwl}, bin(B::LoadWordLeft, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    add({I::lwr}, bin(B::LoadWordRight, O::GprT, O::GprS, M, O::ImmSignExt16, M));
    // Reuses the integer word load and changes only the destination, to the low 32 bits of the
    // float register. ldc1 does the same with the raw 64 bits, and it alone among the loads asks
    // for the FR-mode check.
    add({I::lwc1}, bin(B::LoadWord, O::FprTLow32, O::GprS, M, O::ImmSignExt16, M));
    add({I::ldc1}, bin(B::LoadDouble, O::FprTRaw64, O::GprS, M, O::ImmSignExt16, M, Y));
    return t;
}

// Must stay below make_binary_table and is filled during static initialization, so nothing may
// look up a lift before that has run.
const std::unordered_map<I, BinaryLift> binary_table = make_binary_table();

// Builds a branch row. The second operand has no transform parameter because it is a register
// compared for equality or the constant zero, and Move suits both.
BranchLift br(B cmp, O first, U t1, O second, bool link, bool likely) {
    return {cmp, t1, U::Move, first, second, link, likely};
}

// The last two flags are link and likely. Comparisons by sign against zero convert rs to signed
// first, since as an unsigned value it could never be below zero. The bc1 rows test FpCondition,
// the output of the float comparison rows: bc1t branches when it differs from zero, bc1f when it
// equals zero.
const std::unordered_map<I, BranchLift> branch_table = {
    {I::beq, br(B::Equal, O::GprS, U::Move, O::GprT, N, N)},
    {I::beql, br(B::Equal, O::GprS, U::Move, O::GprT, N, Y)},
    {I::bne, br(B::NotEqual, O::GprS, U::Move, O::GprT, N, N)},
    {I::bnel, br(B::NotEqual, O::GprS, U::Move, O::GprT, N, Y)},
    {I::bgez, br(B::GreaterEqual, O::GprS, U::ToSigned64, O::Zero, N, N)},
    {I::bgezl, br(B::GreaterEqual, O::GprS, U::ToSigned64, O::Zero, N, Y)},
    {I::bgtz, br(B::Greater, O::GprS, U::ToSigned64, O::Zero, N, N)},
    {I::bgtzl, br(B::Greater, O::GprS, U::ToSigned64, O::Zero, N, Y)},
    {I::blez, br(B::LessEqual, O::GprS, U::ToSigned64, O::Zero, N, N)},
    {I::blezl, br(B::LessEqual, O::GprS, U::ToSigned64, O::Zero, N, Y)},
    {I::bltz, br(B::Less, O::GprS, U::ToSigned64, O::Zero, N, N)},
    {I::bltzl, br(B::Less, O::GprS, U::ToSigned64, O::Zero, N, Y)},
    {I::bgezal, br(B::GreaterEqual, O::GprS, U::ToSigned64, O::Zero, Y, N)},
    {I::bgezall, br(B::GreaterEqual, O::GprS, U::ToSigned64, O::Zero, Y, Y)},
    {I::bltzal, br(B::Less, O::GprS, U::ToSigned64, O::Zero, Y, N)},
    {I::bltzall, br(B::Less, O::GprS, U::ToSigned64, O::Zero, Y, Y)},
    {I::bc1f, br(B::Equal, O::FpCondition, U::Move, O::Zero, N, N)},
    {I::bc1fl, br(B::Equal, O::FpCondition, U::Move, O::Zero, N, Y)},
    {I::bc1t, br(B::NotEqual, O::FpCondition, U::Move, O::Zero, N, N)},
    {I::bc1tl, br(B::NotEqual, O::FpCondition, U::Move, O::Zero, N, Y)},
};

// A row names only the kind and the register that supplies the value; the address comes from the
// instruction fields passed along with the lift. There is no check_fr column, so process() picks
// out StoreFpDouble itself for the FR-mode guard.
const std::unordered_map<I, StoreLift> store_table = {
    {I::sd, {S::StoreDouble, O::GprT}},   {I::sdl, {S::StoreDoubleLeft, O::GprT}},
    {I::sdr, {S::StoreDoubleRight, O::GprT}}, {I::sw, {S::StoreWord, O::GprT}},
    {I::swl, {S::StoreWordLeft, O::GprT}}, {I::swr, {S::StoreWordRight, O::GprT}},
    {I::sh, {S::StoreHalf, O::GprT}},     {I::sb, {S::StoreByte, O::GprT}},
    {I::sdc1, {S::StoreFpDouble, O::FprTRaw64}}, {I::swc1, {S::StoreFpWord, O::FprTLow32}},
};

}  // namespace

// The four accessors return references to the maps themselves. TableIndex keeps pointers to their
// elements, so the maps must stay unmodified for the life of the program.
const std::unordered_map<InstrId, UnaryLift>& unary_lifts() { return unary_table; }
const std::unordered_map<InstrId, BinaryLift>& binary_lifts() { return binary_table; }
const std::unordered_map<InstrId, BranchLift>& branch_lifts() { return branch_table; }
const std::unordered_map<InstrId, StoreLift>& store_lifts() { return store_table; }

}  // namespace MipsLift
