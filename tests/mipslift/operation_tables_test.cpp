// The four operation tables and the kind enumerations checked whole, row by
// row: every identity, kind, operand, transform and flag.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MipsLift/translate.hpp"

namespace mipslift_test {
namespace {

// Kind names in value order.
const char* const operand_kind_names[] = {
    "GprD", "GprS", "GprT", "FprD", "FprS", "FprT",
    "FprDDouble", "FprSDouble", "FprTDouble", "FprDLow32", "FprSLow32", "FprTLow32",
    "FprDHigh32", "FprSHigh32", "FprTHigh32", "FprDRaw64", "FprSRaw64", "FprTRaw64",
    "ImmZeroExt16", "ImmSignExt16", "ShiftAmount", "ShiftAmountPlus32", "FpCondition", "Hi",
    "Lo", "Zero",
};
// Position is the enum value, since name_of indexes straight into the array: Move has to be 0,
// Mask5 6 and FloorLongFromDouble 40. Names that no row expects, such as TruncLongFromSingle,
// still hold their places; dropping one would shift every later name and make correct tables fail.
// The array serves both the unary kind and the operand transforms of the binary and branch tables.
const char* const unary_kind_names[] = {
    "Move", "SignExtend32", "ZeroExtend32", "ToSigned64", "ToUnsigned64", "LoadUpper",
    "Mask5", "Mask6", "SignExtendWord", "NegateSingle", "NegateDouble", "AbsSingle",
    "AbsDouble", "SqrtSingle", "SqrtDouble", "SingleFromWord", "WordFromSingle", "DoubleFromWord",
    "WordFromDouble", "DoubleFromSingle", "SingleFromDouble", "DoubleFromLong", "LongFromDouble", "SingleFromLong",
    "LongFromSingle", "TruncWordFromSingle", "TruncWordFromDouble", "TruncLongFromSingle", "TruncLongFromDouble", "RoundWordFromSingle",
    "RoundWordFromDouble", "RoundLongFromSingle", "RoundLongFromDouble", "CeilWordFromSingle", "CeilWordFromDouble", "CeilLongFromSingle",
    "CeilLongFromDouble", "FloorWordFromSingle", "FloorWordFromDouble", "FloorLongFromSingle", "FloorLongFromDouble",
};
// Arithmetic, comparisons and loads share one numbering, so the branch test looks up its
// comparison here too. Unused45 keeps index 45 filled, which puts AlwaysFalse at 46; without that
// entry AlwaysFalse would slide to 45 and the real value 46 would read as "out of range".
const char* const binary_kind_names[] = {
    "Add32", "Sub32", "Add64", "Sub64", "AddSingle", "AddDouble",
    "SubSingle", "SubDouble", "MulSingle", "MulDouble", "DivSingle", "DivDouble",
    "And", "Or", "Nor", "Xor", "ShiftLeft32", "ShiftLeft64",
    "ShiftRightLogical32", "ShiftRightLogical64", "ShiftRightArith32", "ShiftRightArith64", "Equal", "NotEqual",
    "Less", "LessEqual", "Greater", "GreaterEqual", "EqualSingle", "LessSingle",
    "LessEqualSingle", "EqualDouble", "LessDouble", "LessEqualDouble", "LoadDouble", "LoadWord",
    "LoadWordUnsigned", "LoadHalf", "LoadHalfUnsigned", "LoadByte", "LoadByteUnsigned", "LoadDoubleLeft",
    "LoadDoubleRight", "LoadWordLeft", "LoadWordRight", "Unused45", "AlwaysFalse",
};
// Ten names for values 0 to 9. Floating-point stores have kinds of their own, whereas lwc1 and
// ldc1 reuse LoadWord and LoadDouble and differ from lw and ld in the output operand.
const char* const store_kind_names[] = {
    "StoreDouble", "StoreDoubleLeft", "StoreDoubleRight", "StoreWord", "StoreWordLeft", "StoreWordRight",
    "StoreHalf", "StoreByte", "StoreFpDouble", "StoreFpWord",
};

// Expected entry in text form. The four strings have the same type, so a row with kind, output or
// input swapped still compiles and shows up only as a failed comparison; keep this order. Output
// comes before input, and the output may be a source-named field: mtc1 writes FprSLow32 because
// MIPS encodes that destination in the fs field. The two flags are matched against check_fr and
// check_nan.
struct UnaryRow {
    const char *id, *kind, *output, *input;
    bool fr, nan;
};
// Each operand is followed by the transform applied to it, named from the unary list, with Move
// where the operand is used as it is. The order of first and second matters for subtraction,
// shifts and ordered comparisons, so it is part of what is checked.
struct BinaryRow {
    const char *id, *kind, *output, *first, *first_transform, *second, *second_transform;
    bool fr, nan;
};
// There is no column for the second operand's transform because it is the same for every branch;
// the test compares it with the fixed text "Move". The comparison is a name from the binary list.
struct BranchRow {
    const char *id, *comparison, *first, *first_transform, *second;
    bool link, likely;
};
// Only the stored value is listed as an operand. Base register and offset have no column here, so
// this table makes no check on how the address is formed.
struct StoreRow {
    const char *id, *kind, *value;
};

// One row per instruction identity.
const UnaryRow unary_rows[] = {
    {"lui", "LoadUpper", "GprT", "ImmZeroExt16", false, false},
    {"mthi", "Move", "Hi", "GprS", false, false},
    {"mtlo", "Move", "Lo", "GprS", false, false},
    {"mfhi", "Move", "GprD", "Hi", false, false},
    {"mflo", "Move", "GprD", "Lo", false, false},
    {"mtc1", "Move", "FprSLow32", "GprT", false, false},
    {"mfc1", "SignExtendWord", "GprT", "FprSLow32", false, false},
    {"dmtc1", "Move", "FprSRaw64", "GprT", false, false},
    {"dmfc1", "Move", "GprT", "FprSRaw64", false, false},
    {"mov.s", "Move", "FprD", "FprS", true, false},
    {"mov.d", "Move", "FprDDouble", "FprSDouble", true, false},
    {"neg.s", "NegateSingle", "FprD", "FprS", true, true},
    {"neg.d", "NegateDouble", "FprDDouble", "FprSDouble", true, true},
    {"abs.s", "AbsSingle", "FprD", "FprS", true, true},
    {"abs.d", "AbsDouble", "FprDDouble", "FprSDouble", true, true},
    {"sqrt.s", "SqrtSingle", "FprD", "FprS", true, true},
    {"sqrt.d", "SqrtDouble", "FprDDouble", "FprSDouble", true, true},
    {"cvt.s.w", "SingleFromWord", "FprD", "FprSLow32", true, false},
    {"cvt.w.s", "WordFromSingle", "FprDLow32", "FprS", true, false},
    {"cvt.d.w", "DoubleFromWord", "FprDDouble", "FprSLow32", true, false},
    {"cvt.w.d", "WordFromDouble", "FprDLow32", "FprSDouble", true, false},
    {"cvt.d.s", "DoubleFromSingle", "FprDDouble", "FprS", true, true},
    {"cvt.s.d", "SingleFromDouble", "FprD", "FprSDouble", true, true},
    {"cvt.d.l", "DoubleFromLong", "FprDDouble", "FprSRaw64", true, false},
    {"cvt.l.d", "LongFromDouble", "FprDRaw64", "FprSDouble", true, true},
    {"cvt.s.l", "SingleFromLong", "FprD", "FprSRaw64", true, false},
    {"cvt.l.s", "LongFromSingle", "FprDRaw64", "FprS", true, true},
    {"trunc.w.s", "TruncWordFromSingle", "FprDLow32", "FprS", true, false},
    {"trunc.w.d", "TruncWordFromDouble", "FprDLow32", "FprSDouble", true, false},
    {"round.w.s", "RoundWordFromSingle", "FprDLow32", "FprS", true, false},
    {"round.w.d", "RoundWordFromDouble", "FprDLow32", "FprSDouble", true, false},
    {"ceil.w.s", "CeilWordFromSingle", "FprDLow32", "FprS", true, false},
    {"ceil.w.d", "CeilWordFromDouble", "FprDLow32", "FprSDouble", true, false},
    {"floor.w.s", "FloorWordFromSingle", "FprDLow32", "FprS", true, false},
    {"floor.w.d", "FloorWordFromDouble", "FprDLow32", "FprSDouble", true, false},
};
// MIPS shifts rt, so GprT is the first operand and the count is second. Variable shifts use the
// low five bits of rs for 32-bit forms and the low six for 64-bit ones: a count of 33 shifts by 1
// in sllv but by 33 in dsllv, hence Mask5 and Mask6. The 5-bit shift field cannot reach 32, so
// dsll32, dsrl32 and dsra32 use ShiftAmountPlus32, where a field of 4 means 36. Loads fit this
// table because they take two operands, base and sign-extended offset: 0xFFFC means 4 bytes below
// the base.
const BinaryRow binary_rows[] = {
    {"addu", "Add32", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"add", "Add32", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"negu", "Sub32", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"subu", "Sub32", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"sub", "Sub32", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"daddu", "Add64", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"dadd", "Add64", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"dsubu", "Sub64", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"dsub", "Sub64", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"addi", "Add32", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"addiu", "Add32", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"daddi", "Add64", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"daddiu", "Add64", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"and", "And", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"or", "Or", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"nor", "Nor", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"xor", "Xor", "GprD", "GprS", "Move", "GprT", "Move", false, false},
    {"andi", "And", "GprT", "GprS", "Move", "ImmZeroExt16", "Move", false, false},
    {"ori", "Or", "GprT", "GprS", "Move", "ImmZeroExt16", "Move", false, false},
    {"xori", "Xor", "GprT", "GprS", "Move", "ImmZeroExt16", "Move", false, false},
    {"sllv", "ShiftLeft32", "GprD", "GprT", "Move", "GprS", "Mask5", false, false},
    {"dsllv", "ShiftLeft64", "GprD", "GprT", "Move", "GprS", "Mask6", false, false},
    {"srlv", "ShiftRightLogical32", "GprD", "GprT", "ZeroExtend32", "GprS", "Mask5", false, false},
    {"dsrlv", "ShiftRightLogical64", "GprD", "GprT", "ToUnsigned64", "GprS", "Mask6", false, false},
    {"srav", "ShiftRightArith32", "GprD", "GprT", "ToSigned64", "GprS", "Mask5", false, false},
    {"dsrav", "ShiftRightArith64", "GprD", "GprT", "ToSigned64", "GprS", "Mask6", false, false},
    {"sll", "ShiftLeft32", "GprD", "GprT", "Move", "ShiftAmount", "Move", false, false},
    {"dsll", "ShiftLeft64", "GprD", "GprT", "Move", "ShiftAmount", "Move", false, false},
    {"dsll32", "ShiftLeft64", "GprD", "GprT", "Move", "ShiftAmountPlus32", "Move", false, false},
    {"srl", "ShiftRightLogical32", "GprD", "GprT", "ZeroExtend32", "ShiftAmount", "Move", false, false},
    {"dsrl", "ShiftRightLogical64", "GprD", "GprT", "ToUnsigned64", "ShiftAmount", "Move", false, false},
    {"dsrl32", "ShiftRightLogical64", "GprD", "GprT", "ToUnsigned64", "ShiftAmountPlus32", "Move", false, false},
    {"sra", "ShiftRightArith32", "GprD", "GprT", "ToSigned64", "ShiftAmount", "Move", false, false},
    {"dsra", "ShiftRightArith64", "GprD", "GprT", "ToSigned64", "ShiftAmount", "Move", false, false},
    {"dsra32", "ShiftRightArith64", "GprD", "GprT", "ToSigned64", "ShiftAmountPlus32", "Move", false, false},
    {"slt", "Less", "GprD", "GprS", "ToSigned64", "GprT", "ToSigned64", false, false},
    {"sltu", "Less", "GprD", "GprS", "ToUnsigned64", "GprT", "ToUnsigned64", false, false},
    {"slti", "Less", "GprT", "GprS", "ToSigned64", "ImmSignExt16", "Move", false, false},
    {"sltiu", "Less", "GprT", "GprS", "ToUnsigned64", "ImmSignExt16", "Move", false, false},
    {"add.s", "AddSingle", "FprD", "FprS", "Move", "FprT", "Move", true, true},
    {"add.d", "AddDouble", "FprDDouble", "FprSDouble", "Move", "FprTDouble", "Move", true, true},
    {"sub.s", "SubSingle", "FprD", "FprS", "Move", "FprT", "Move", true, true},
    {"sub.d", "SubDouble", "FprDDouble", "FprSDouble", "Move", "FprTDouble", "Move", true, true},
    {"mul.s", "MulSingle", "FprD", "FprS", "Move", "FprT", "Move", true, true},
    {"mul.d", "MulDouble", "FprDDouble", "FprSDouble", "Move", "FprTDouble", "Move", true, true},
    {"div.s", "DivSingle", "FprD", "FprS", "Move", "FprT", "Move", true, true},
    {"div.d", "DivDouble", "FprDDouble", "FprSDouble", "Move", "FprTDouble", "Move", true, true},
    {"c.f.s", "AlwaysFalse", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.sf.s", "AlwaysFalse", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.un.s", "AlwaysFalse", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ngle.s", "AlwaysFalse", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.eq.s", "EqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.seq.s", "EqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ueq.s", "EqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ngl.s", "EqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.olt.s", "LessSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.lt.s", "LessSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ult.s", "LessSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.nge.s", "LessSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ole.s", "LessEqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.le.s", "LessEqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ule.s", "LessEqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.ngt.s", "LessEqualSingle", "FpCondition", "FprS", "Move", "FprT", "Move", true, false},
    {"c.f.d", "AlwaysFalse", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.sf.d", "AlwaysFalse", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.un.d", "AlwaysFalse", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ngle.d", "AlwaysFalse", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.eq.d", "EqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.seq.d", "EqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ueq.d", "EqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ngl.d", "EqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.olt.d", "LessDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.lt.d", "LessDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ult.d", "LessDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.nge.d", "LessDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ole.d", "LessEqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.le.d", "LessEqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ule.d", "LessEqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"c.ngt.d", "LessEqualDouble", "FpCondition", "FprSDouble", "Move", "FprTDouble", "Move", true, false},
    {"ld", "LoadDouble", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lw", "LoadWord", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lwu", "LoadWordUnsigned", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lh", "LoadHalf", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lhu", "LoadHalfUnsigned", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lb", "LoadByte", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lbu", "LoadByteUnsigned", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"ldl", "LoadDoubleLeft", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"ldr", "LoadDoubleRight", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lwl", "LoadWordLeft", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lwr", "LoadWordRight", "GprT", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"lwc1", "LoadWord", "FprTLow32", "GprS", "Move", "ImmSignExt16", "Move", false, false},
    {"ldc1", "LoadDouble", "FprTRaw64", "GprS", "Move", "ImmSignExt16", "Move", true, false},
};
// Ordered tests against zero need ToSigned64: a register of all ones is -1 and must satisfy bltz,
// while as an unsigned number it never could. Equality comes out the same either way, so beq and
// bne use Move. The coprocessor branches compare the condition flag with Zero, NotEqual for bc1t
// and Equal for bc1f. Read the name endings with care: bgezal links but is not likely, bgezl is
// likely but does not link, and bgezall is both.
const BranchRow branch_rows[] = {
    {"beq", "Equal", "GprS", "Move", "GprT", false, false},
    {"beql", "Equal", "GprS", "Move", "GprT", false, true},
    {"bne", "NotEqual", "GprS", "Move", "GprT", false, false},
    {"bnel", "NotEqual", "GprS", "Move", "GprT", false, true},
    {"bgez", "GreaterEqual", "GprS", "ToSigned64", "Zero", false, false},
    {"bgezl", "GreaterEqual", "GprS", "ToSigned64", "Zero", false, true},
    {"bgtz", "Greater", "GprS", "ToSigned64", "Zero", false, false},
    {"bgtzl", "Greater", "GprS", "ToSigned64", "Zero", false, true},
    {"blez", "LessEqual", "GprS", "ToSigned64", "Zero", false, false},
    {"blezl", "LessEqual", "GprS", "ToSigned64", "Zero", false, true},
    {"bltz", "Less", "GprS", "ToSigned64", "Zero", false, false},
    {"bltzl", "Less", "GprS", "ToSigned64", "Zero", false, true},
    {"bgezal", "GreaterEqual", "GprS", "ToSigned64", "Zero", true, false},
    {"bgezall", "GreaterEqual", "GprS", "ToSigned64", "Zero", true, true},
    {"bltzal", "Less", "GprS", "ToSigned64", "Zero", true, false},
    {"bltzall", "Less", "GprS", "ToSigned64", "Zero", true, true},
    {"bc1f", "Equal", "FpCondition", "Move", "Zero", false, false},
    {"bc1fl", "Equal", "FpCondition", "Move", "Zero", false, true},
    {"bc1t", "NotEqual", "FpCondition", "Move", "Zero", false, false},
    {"bc1tl", "NotEqual", "FpCondition", "Move", "Zero", false, true},
};
// Integer stores take the value from GprT. The two coprocessor stores read the rt-numbered
// floating-point register instead, as raw 64 bits for sdc1 and as the low 32 bits for swc1, so the
// bits reach memory without a numeric conversion.
const StoreRow store_rows[] = {
    {"sd", "StoreDouble", "GprT"},
    {"sdl", "StoreDoubleLeft", "GprT"},
    {"sdr", "StoreDoubleRight", "GprT"},
    {"sw", "StoreWord", "GprT"},
    {"swl", "StoreWordLeft", "GprT"},
    {"swr", "StoreWordRight", "GprT"},
    {"sh", "StoreHalf", "GprT"},
    {"sb", "StoreByte", "GprT"},
    {"sdc1", "StoreFpDouble", "FprTRaw64"},
    {"swc1", "StoreFpWord", "FprTLow32"},
};

// Turns a mnemonic into its id by a linear search over the instruction names, so the rows can be
// written as text and do not depend on the numeric ids. Since one id has one name, two different
// mnemonics can never resolve to the same valid id, which the completeness checks rely on.
MipsLift::InstrId id_of(const char* name) {
    // The scan assumes ids run without gaps from 0 and that count is one past the last of them. An
    // id placed after count would never be found.
    for (uint16_t i = 0; i < static_cast<uint16_t>(MipsLift::InstrId::count); i++) {
        auto id = static_cast<MipsLift::InstrId>(i);
        // The text has to be compared with strcmp; == on the two pointers would compare addresses.
        if (std::strcmp(MipsLift::instr_name(id), name) == 0) return id;
    }
    // This failure is non-fatal and a helper that returns a value could not use the ASSERT forms
    // anyway, so the search still has to return something. The message separates a misspelt or
    // renamed mnemonic from an instruction that exists but has no table entry.
    ADD_FAILURE() << "no instruction " << name;
    return MipsLift::InstrId::invalid;
}

// Taking the array by reference lets the compiler deduce N, so the bound follows each list's
// length without being passed. The result is a std::string on purpose: EXPECT_EQ then compares
// characters, whereas two const char* values would be compared as pointers.
template <typename E, size_t N>
std::string name_of(E value, const char* const (&names)[N]) {
    // An enum value that is negative turns into a huge size_t here, so the single upper-bound
    // check below covers both ends.
    size_t i = static_cast<size_t>(value);
    // A value past the list gives text that no row expects, so an enumerator added without a name
    // fails the comparison instead of reading beyond the array. With the 47 binary names, 46 gives
    // AlwaysFalse and 47 gives "out of range".
    return i < N ? names[i] : "out of range";
}

// Checks the table in both directions. Every row must be found in it, and the sizes must be equal;
// as the row mnemonics are all different, an additional entry in the table cannot hide. Adding a
// unary instruction therefore means adding a row and raising the literal count.
TEST(OperationTables, UnaryTableIsComplete) {
    // The literal guards the expected rows themselves: if a row and its table entry were deleted
    // together, the size comparison below would still pass.
    ASSERT_EQ(std::size(unary_rows), 35u);
    // Non-fatal, so that after a size mismatch the loop still runs and can name the instruction
    // that has no entry.
    EXPECT_EQ(MipsLift::unary_lifts().size(), std::size(unary_rows));
    for (const UnaryRow& row : unary_rows) {
        // The iterator is compared with end() from a separate call and then dereferenced, so the
        // accessor must return the same lasting container each time, not a fresh copy.
        auto found = MipsLift::unary_lifts().find(id_of(row.id));
        // Must be an ASSERT: the next statement dereferences the iterator, which is invalid when
        // it equals end(). The streamed id tells which row stopped the test.
        ASSERT_NE(found, MipsLift::unary_lifts().end()) << row.id;
        const MipsLift::UnaryLift& u = found->second;
        // Comparing names rather than numbers makes a failure readable, and it also ties the
        // enum's numbering to the name list, since a reordered enumerator yields a different name.
        EXPECT_EQ(name_of(u.kind, unary_kind_names), row.kind) << row.id;
        EXPECT_EQ(name_of(u.output, operand_kind_names), row.output) << row.id;
        EXPECT_EQ(name_of(u.input, operand_kind_names), row.input) << row.id;
        EXPECT_EQ(u.check_fr, row.fr) << row.id;
        EXPECT_EQ(u.check_nan, row.nan) << row.id;
    }
}

// Works like the unary test, with the transforms checked as well. They carry real meaning: slt and
// sltu have the same Less kind and the same operands, and only ToSigned64 against ToUnsigned64
// tells them apart.
TEST(OperationTables, BinaryTableIsComplete) {
    ASSERT_EQ(std::size(binary_rows), 92u);
    EXPECT_EQ(MipsLift::binary_lifts().size(), std::size(binary_rows));
    for (const BinaryRow& row : binary_rows) {
        auto found = MipsLift::binary_lifts().find(id_of(row.id));
        ASSERT_NE(found, MipsLift::binary_lifts().end()) << row.id;
        const MipsLift::BinaryLift& b = found->second;
        EXPECT_EQ(name_of(b.kind, binary_kind_names), row.kind) << row.id;
        EXPECT_EQ(name_of(b.output, operand_kind_names), row.output) << row.id;
        EXPECT_EQ(name_of(b.first, operand_kind_names), row.first) << row.id;
        // Transforms are unary kinds, so they are looked up in the unary list although the entry
        // belongs to the binary table. Using the binary list would turn Move, value 0, into Add32.
        EXPECT_EQ(name_of(b.first_transform, unary_kind_names), row.first_transform) << row.id;
        EXPECT_EQ(name_of(b.second, operand_kind_names), row.second) << row.id;
        EXPECT_EQ(name_of(b.second_transform, unary_kind_names), row.second_transform) << row.id;
        EXPECT_EQ(b.check_fr, row.fr) << row.id;
        EXPECT_EQ(b.check_nan, row.nan) << row.id;
    }
}

// Each likely form has its own id and entry beside the plain one, so the 20 rows are ten pairs
// that differ in the mnemonic and the likely flag alone.
TEST(OperationTables, BranchTableIsComplete) {
    ASSERT_EQ(std::size(branch_rows), 20u);
    EXPECT_EQ(MipsLift::branch_lifts().size(), std::size(branch_rows));
    for (const BranchRow& row : branch_rows) {
        auto found = MipsLift::branch_lifts().find(id_of(row.id));
        ASSERT_NE(found, MipsLift::branch_lifts().end()) << row.id;
        const MipsLift::BranchLift& b = found->second;
        // Branches borrow their comparison from the binary kinds, where Equal to GreaterEqual
        // occupy 22 to 27.
        EXPECT_EQ(name_of(b.comparison, binary_kind_names), row.comparison) << row.id;
        EXPECT_EQ(name_of(b.first, operand_kind_names), row.first) << row.id;
        EXPECT_EQ(name_of(b.first_transform, unary_kind_names), row.first_transform) << row.id;
        EXPECT_EQ(name_of(b.second, operand_kind_names), row.second) << row.id;
        // A constant instead of a row column: every branch has to use its second operand, GprT or
        // Zero, unchanged.
        EXPECT_EQ(name_of(b.second_transform, unary_kind_names), "Move") << row.id;
        EXPECT_EQ(b.link, row.link) << row.id;
        EXPECT_EQ(b.likely, row.likely) << row.id;
    }
}

// Same two-way check for stores. Kind and value operand are the only fields compared, so a field
// added to the store entry needs its own column and comparison here to be covered.
TEST(OperationTables, StoreTableIsComplete) {
    ASSERT_EQ(std::size(store_rows), 10u);
    EXPECT_EQ(MipsLift::store_lifts().size(), std::size(store_rows));
    for (const StoreRow& row : store_rows) {
        auto found = MipsLift::store_lifts().find(id_of(row.id));
        ASSERT_NE(found, MipsLift::store_lifts().end()) << row.id;
        EXPECT_EQ(name_of(found->second.kind, store_kind_names), row.kind) << row.id;
        EXPECT_EQ(name_of(found->second.value, operand_kind_names), row.value) << row.id;
    }
}

}  // namespace
}  // namespace mipslift_test
