#pragma once
// What translation hands the generator for one instruction: its fields and
// the table entry that describes its operation.

#include <cstdint>

namespace MipsLift {

struct InstrFields {
    uint32_t rd = 0;
    uint32_t rs = 0;
    uint32_t rt = 0;
    uint32_t sa = 0;
    uint32_t fd = 0;
    uint32_t fs = 0;
    uint32_t ft = 0;
    int32_t imm = 0;
    bool reloc_game_section = false;
    uint8_t reloc_type = 0;
    uint16_t reloc_section = 0;
    uint32_t reloc_offset = 0;
};

enum class OperandKind : uint8_t {
    GprD, GprS, GprT,
    FprD, FprS, FprT,
    FprDDouble, FprSDouble, FprTDouble,
    FprDLow32, FprSLow32, FprTLow32,
    FprDHigh32, FprSHigh32, FprTHigh32,
    FprDRaw64, FprSRaw64, FprTRaw64,
    ImmZeroExt16, ImmSignExt16,
    ShiftAmount, ShiftAmountPlus32,
    FpCondition,
    Hi, Lo,
    Zero,
};

enum class UnaryKind : uint8_t {
    Move, SignExtend32, ZeroExtend32, ToSigned64, ToUnsigned64, LoadUpper, Mask5, Mask6, SignExtendWord,
    NegateSingle, NegateDouble, AbsSingle, AbsDouble, SqrtSingle, SqrtDouble,
    SingleFromWord, WordFromSingle, DoubleFromWord, WordFromDouble, DoubleFromSingle, SingleFromDouble,
    DoubleFromLong, LongFromDouble, SingleFromLong, LongFromSingle,
    TruncWordFromSingle, TruncWordFromDouble, TruncLongFromSingle, TruncLongFromDouble,
    RoundWordFromSingle, RoundWordFromDouble, RoundLongFromSingle, RoundLongFromDouble,
    CeilWordFromSingle, CeilWordFromDouble, CeilLongFromSingle, CeilLongFromDouble,
    FloorWordFromSingle, FloorWordFromDouble, FloorLongFromSingle, FloorLongFromDouble,
};

enum class BinaryKind : uint8_t {
    Add32, Sub32, Add64, Sub64,
    AddSingle, AddDouble, SubSingle, SubDouble, MulSingle, MulDouble, DivSingle, DivDouble,
    And, Or, Nor, Xor,
    ShiftLeft32, ShiftLeft64, ShiftRightLogical32, ShiftRightLogical64, ShiftRightArith32, ShiftRightArith64,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    EqualSingle, LessSingle, LessEqualSingle, EqualDouble, LessDouble, LessEqualDouble,
    LoadDouble, LoadWord, LoadWordUnsigned, LoadHalf, LoadHalfUnsigned, LoadByte, LoadByteUnsigned,
    LoadDoubleLeft, LoadDoubleRight, LoadWordLeft, LoadWordRight,
    Unused45,
    AlwaysFalse,
};

enum class StoreKind : uint8_t {
    StoreDouble, StoreDoubleLeft, StoreDoubleRight, StoreWord, StoreWordLeft, StoreWordRight, StoreHalf, StoreByte,
    StoreFpDouble, StoreFpWord,
};

struct UnaryLift {
    UnaryKind kind;
    OperandKind output;
    OperandKind input;
    bool check_fr;
    bool check_nan;
};

struct BinaryLift {
    BinaryKind kind;
    OperandKind output;
    UnaryKind first_transform;
    UnaryKind second_transform;
    OperandKind first;
    OperandKind second;
    bool check_fr;
    bool check_nan;
};

struct BranchLift {
    BinaryKind comparison;
    UnaryKind first_transform;
    UnaryKind second_transform;
    OperandKind first;
    OperandKind second;
    bool link;
    bool likely;
};

struct StoreLift {
    StoreKind kind;
    OperandKind value;
};

// The register number an operand kind names in an instruction's fields; 0 for
// kinds that name no register.
inline uint32_t operand_register(OperandKind k, const InstrFields& f) {
    switch (k) {
    case OperandKind::GprD: return f.rd;
    case OperandKind::GprS: return f.rs;
    case OperandKind::GprT: return f.rt;
    case OperandKind::FprD:
    case OperandKind::FprDDouble:
    case OperandKind::FprDLow32:
    case OperandKind::FprDHigh32:
    case OperandKind::FprDRaw64: return f.fd;
    case OperandKind::FprS:
    case OperandKind::FprSDouble:
    case OperandKind::FprSLow32:
    case OperandKind::FprSHigh32:
    case OperandKind::FprSRaw64: return f.fs;
    case OperandKind::FprT:
    case OperandKind::FprTDouble:
    case OperandKind::FprTLow32:
    case OperandKind::FprTHigh32:
    case OperandKind::FprTRaw64: return f.ft;
    default: return 0;
    }
}

inline bool is_double_operand(OperandKind k) {
    return k == OperandKind::FprDDouble || k == OperandKind::FprSDouble || k == OperandKind::FprTDouble;
}

}  // namespace MipsLift
