// The live generator: x86-64 code for each generator operation, the run's
// labels, switches and call sites, and the linking of a run in finish().

#include "MipsLift/live_generator.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <asmjit/x86.h>
#include <fmt/format.h>

#include "jit_runtime.hpp"
#include "x86_encoding.hpp"

namespace MipsLift {

namespace {

using namespace asmjit;

// Register context layout shared with the runtime core.
constexpr int32_t ctx_gpr = 0;
// The 32 eight-byte GPR slots fill bytes 0 to 255, so FPR n lies at 256 + 8n; f4 is at 288. These
// offsets are baked into the generated code, so a change to the context structure must be matched
// here.
constexpr int32_t ctx_fpr = 256;
// This slot holds a pointer, not a register value. low32() loads it at run time, so generated code
// follows a change of the pointer without being rebuilt.
constexpr int32_t ctx_fpr_odd = 528;

// S0 + this displacement (-0x80000000) is rdram.
constexpr int32_t kseg0 = static_cast<int32_t>(0x80000000u);

// All five are callee-saved in the System V x86-64 convention, so they survive host and guest
// calls without being spilled. begin_function pushes them and function_return pops them, and both
// lists must stay in step.
const x86::Gp& S0 = x86::rbx;   // rdram + 0x80000000
const x86::Gp& S1 = x86::r12;   // register context
// The condition, hi and lo live in registers for the length of one function. Each function zeroes
// them on entry and restores the caller's on return, so they are not passed between functions.
const x86::Gp& S2 = x86::r13;   // floating-point condition
const x86::Gp& S3 = x86::r14;   // hi
const x86::Gp& S4 = x86::r15;   // lo

x86::Mem gpr(uint32_t n) { return x86::qword_ptr(S1, ctx_gpr + 8 * static_cast<int32_t>(n)); }
// x86 is little-endian, so the low half of a 64-bit slot starts at the same address as the whole
// slot.
x86::Mem gpr_low(uint32_t n) { return x86::dword_ptr(S1, ctx_gpr + 8 * static_cast<int32_t>(n)); }
x86::Mem fpr64(uint32_t n) { return x86::qword_ptr(S1, ctx_fpr + 8 * static_cast<int32_t>(n)); }
x86::Mem fpr32(uint32_t n) { return x86::dword_ptr(S1, ctx_fpr + 8 * static_cast<int32_t>(n)); }

bool is_gpr(OperandKind k) { return k == OperandKind::GprD || k == OperandKind::GprS || k == OperandKind::GprT; }
bool is_low32(OperandKind k) {
    return k == OperandKind::FprDLow32 || k == OperandKind::FprSLow32 || k == OperandKind::FprTLow32;
}
bool is_high32(OperandKind k) {
    return k == OperandKind::FprDHigh32 || k == OperandKind::FprSHigh32 || k == OperandKind::FprTHigh32;
}
bool is_raw64(OperandKind k) {
    return k == OperandKind::FprDRaw64 || k == OperandKind::FprSRaw64 || k == OperandKind::FprTRaw64;
}
bool is_single(OperandKind k) { return k == OperandKind::FprD || k == OperandKind::FprS || k == OperandKind::FprT; }
bool is_imm(OperandKind k) {
    return k == OperandKind::ImmZeroExt16 || k == OperandKind::ImmSignExt16 || k == OperandKind::ShiftAmount ||
           k == OperandKind::ShiftAmountPlus32;
}

// Takes the low 16 bits as signed: 0x8000 gives -32768 and 0x7FFF gives 32767.
int32_t sign_extend16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

// The first value of each slot that call_symbol creates. It ends the process because there is no
// real target to go on to, so a symbol or import call must be linked before it runs.
[[noreturn]] void unpatched_call(uint8_t*, portrt::RegisterContext*) {
    std::fputs("Call through a mod call site that was never linked\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

class ErrorFlag : public ErrorHandler {
public:
    // asmjit reports a failed emit or bind through this handler, so the emitting code does not
    // test each return value; the flag is looked at in finish().
    explicit ErrorFlag(bool& flag) : flag_(flag) {}
    void handleError(Error, const char*, BaseEmitter*) override { flag_ = true; }

private:
    bool& flag_;
};

// Directly encoded instructions gather here and go into the code buffer in
// one piece before the assembler emits, binds, aligns or embeds anything
// itself, so the order of the code stays the order of the calls.
class BatchingAssembler : public x86::Assembler {
public:
    explicit BatchingAssembler(CodeHolder* code) : x86::Assembler(code) {}

    void append(const X86Encoding& e) {
        // The test asks for room for a whole encoding buffer, not just e.size(), because the copy
        // below always moves the full capacity.
        if (pending_size_ + X86Encoding::capacity > sizeof(pending_)) flush();
        // A whole encoding buffer is copied: a fixed size copies in a few
        // moves, and the bytes past the instruction are overwritten next.
        std::memcpy(pending_ + pending_size_, e.data(), X86Encoding::capacity);
        pending_size_ += e.size();
    }
    Error flush() {
        if (pending_size_ == 0) return kErrorOk;
        size_t size = pending_size_;
        pending_size_ = 0;
        // Calls the base class by name. The override of embed() flushes first and would come back
        // here.
        return x86::Assembler::embed(pending_, size);
    }

    Error _emit(InstId id, const Operand_& o0, const Operand_& o1, const Operand_& o2, const Operand_* ext) override {
        // Without this, an instruction emitted by asmjit would land ahead of direct encodings that
        // were requested before it.
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::_emit(id, o0, o1, o2, ext);
    }
    Error align(AlignMode mode, uint32_t alignment) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::align(mode, alignment);
    }
    Error bind(const Label& label) override {
        // A label takes the current offset of the code buffer. With bytes still pending it would
        // be bound too early, and jumps to it would run the code meant to come before it.
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::bind(label);
    }
    Error section(asmjit::Section* section) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::section(section);
    }
    Error embed(const void* data, size_t size) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::embed(data, size);
    }
    Error embedDataArray(TypeId type, const void* data, size_t count, size_t repeat) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::embedDataArray(type, data, count, repeat);
    }
    Error embedConstPool(const Label& label, const ConstPool& pool) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::embedConstPool(label, pool);
    }
    Error embedLabel(const Label& label, size_t size) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::embedLabel(label, size);
    }
    Error embedLabelDelta(const Label& label, const Label& base, size_t size) override {
        ASMJIT_PROPAGATE(flush());
        return x86::Assembler::embedLabelDelta(label, base, size);
    }

private:
    uint8_t pending_[256];
    size_t pending_size_ = 0;
};

}  // namespace

// Everything one run accumulates. Per-function entries (labels, pending switches, the open branch)
// are cleared by end_function; the rest lasts until finish(), which links it and moves the storage
// that generated code refers to into the output.
struct LiveGenerator::State {
    explicit State(LiveGeneratorInputs inputs) : in(std::move(inputs)), error_handler(error) {}

    LiveGeneratorInputs in;
    bool error = false;
    // Holds a reference to `error`, so a State must stay where it was built; the generator keeps
    // it behind a unique_ptr. Members are destroyed in reverse order, so the assembler goes before
    // the code holder it is attached to, and the holder before its error handler.
    ErrorFlag error_handler;
    CodeHolder code;
    std::optional<BatchingAssembler> as;

    std::string func_name;
    bool in_function = false;
    std::unordered_map<std::string, Label> labels;  // of the current function
    // One label per function index, created up front so that a call can be emitted before its
    // callee has been generated.
    std::vector<Label> func_labels;
    std::vector<bool> func_started;
    // Callee indices of direct calls, checked in finish(): a callee that was never begun has an
    // unbound label.
    std::vector<size_t> local_calls;
    struct PendingSwitch {
        // Case labels are kept by name at first, because the code they name usually comes after
        // the switch. end_function exchanges the names for labels.
        std::vector<std::string> names;
        uint64_t* host_table;
    };
    std::vector<PendingSwitch> pending_switches;  // of the current function
    struct SwitchTable {
        std::vector<Label> cases;
        uint64_t* host_table;
    };
    std::vector<SwitchTable> switch_tables;
    std::vector<std::unique_ptr<uint64_t[]>> host_tables;
    // Generated code contains the addresses of these elements. A deque does not move its elements
    // when it grows at the end, whereas a vector could leave earlier call sites pointing at freed
    // memory.
    std::deque<uint64_t> call_targets;
    // The first value packs the section into the low 32 bits and the offset within it into the
    // high 32 bits.
    std::vector<std::pair<uint64_t, uint64_t*>> symbol_calls;
    std::multimap<size_t, uint64_t*> import_calls;
    struct SwitchError {
        uint32_t vram;
        uint32_t table_vram;
        Label stub;
        std::string func_name;
    };
    std::vector<SwitchError> switch_errors;
    // Set between open_branch and close_branch. It is a single value, so conditional blocks cannot
    // nest.
    std::optional<Label> open_branch;

    x86::Assembler& a() { return *as; }

    void fail() { error = true; }

    // The common forms, encoded directly (x86_encoding.hpp). `check` emits
    // the same instruction through asmjit: built with MIPSLIFT_CHECK_ENCODING
    // defined, every direct encoding is compared with asmjit's and a
    // difference aborts, which is how the forms are kept byte-identical.
    template <typename Check>
    void put(const X86Encoding& e, Check check) {
#ifdef MIPSLIFT_CHECK_ENCODING
        CodeHolder holder;
        holder.init(jit_runtime().environment());
        x86::Assembler ref(&holder);
        check(ref);
        const CodeBuffer& buf = holder.textSection()->buffer();
        if (buf.size() != e.size() || std::memcmp(buf.data(), e.data(), e.size()) != 0) {
            std::fprintf(stderr, "encoding mismatch:");
            for (size_t i = 0; i < e.size(); i++) std::fprintf(stderr, " %02X", e.data()[i]);
            std::fprintf(stderr, " vs");
            for (size_t i = 0; i < buf.size(); i++) std::fprintf(stderr, " %02X", buf.data()[i]);
            std::fprintf(stderr, "\n");
            std::abort();
        }
#else
        (void)check;
#endif
        as->append(e);
    }
    void mov(const x86::Gp& dst, const x86::Mem& src) {
        put(X86Encoding().load(dst, src), [&](x86::Assembler& c) { c.mov(dst, src); });
    }
    void mov(const x86::Mem& dst, const x86::Gp& src) {
        put(X86Encoding().store(dst, src), [&](x86::Assembler& c) { c.mov(dst, src); });
    }
    void mov(const x86::Gp& dst, const x86::Gp& src) {
        put(X86Encoding().move(dst, src), [&](x86::Assembler& c) { c.mov(dst, src); });
    }
    void movsxd(const x86::Gp& dst, const x86::Mem& src) {
        put(X86Encoding().load_sign_extended(dst, src), [&](x86::Assembler& c) { c.movsxd(dst, src); });
    }
    void movsxd(const x86::Gp& dst, const x86::Gp& src) {
        put(X86Encoding().sign_extend(dst, src), [&](x86::Assembler& c) { c.movsxd(dst, src); });
    }
    void lea(const x86::Gp& dst, const x86::Mem& src) {
        put(X86Encoding().lea(dst, src), [&](x86::Assembler& c) { c.lea(dst, src); });
    }
    static x86::Inst::Id alu_id(X86Encoding::Alu op) {
        switch (op) {
        case X86Encoding::Alu::Add: return x86::Inst::kIdAdd;
        case X86Encoding::Alu::Or: return x86::Inst::kIdOr;
        case X86Encoding::Alu::And: return x86::Inst::kIdAnd;
        case X86Encoding::Alu::Sub: return x86::Inst::kIdSub;
        case X86Encoding::Alu::Xor: return x86::Inst::kIdXor;
        default: return x86::Inst::kIdCmp;
        }
    }
    void alu(X86Encoding::Alu op, const x86::Gp& dst, const x86::Gp& src) {
        put(X86Encoding().alu(op, dst, src), [&](x86::Assembler& c) { c.emit(alu_id(op), dst, src); });
    }
    void alu(X86Encoding::Alu op, const x86::Gp& dst, int32_t imm) {
        put(X86Encoding().alu(op, dst, imm), [&](x86::Assembler& c) { c.emit(alu_id(op), dst, Imm(imm)); });
    }
    void shift(X86Encoding::Shift op, const x86::Gp& dst, uint32_t amount) {
        put(X86Encoding().shift(op, dst, amount), [&](x86::Assembler& c) {
            x86::Inst::Id id = op == X86Encoding::Shift::Rol   ? x86::Inst::kIdRol
                               : op == X86Encoding::Shift::Shl ? x86::Inst::kIdShl
                               : op == X86Encoding::Shift::Shr ? x86::Inst::kIdShr
                                                               : x86::Inst::kIdSar;
            c.emit(id, dst, Imm(amount));
        });
    }
    // Restores the five saved registers and returns.
    void function_return() {
        put(X86Encoding().pop(x86::r15).pop(x86::r14).pop(x86::r13).pop(x86::r12).pop(x86::rbx).ret(),
            [&](x86::Assembler& c) {
                c.pop(x86::r15);
                c.pop(x86::r14);
                c.pop(x86::r13);
                c.pop(x86::r12);
                c.pop(x86::rbx);
                c.ret();
            });
    }
    void alu(X86Encoding::Alu op, const x86::Gp& dst, const x86::Mem& src) {
        put(X86Encoding().alu(op, dst, src), [&](x86::Assembler& c) { c.emit(alu_id(op), dst, src); });
    }
    void alu(X86Encoding::Alu op, const x86::Mem& dst, int8_t imm) {
        put(X86Encoding().alu(op, dst, imm), [&](x86::Assembler& c) { c.emit(alu_id(op), dst, Imm(imm)); });
    }
    void store_imm(const x86::Mem& dst, int32_t imm) {
        put(X86Encoding().store_imm(dst, imm), [&](x86::Assembler& c) { c.mov(dst, Imm(imm)); });
    }
    // SSE scalar forms (prefix F3 single, F2 double, 66 or none for the
    // compares); loads and arithmetic take the destination in ModRM.reg.
    void sse(x86::Inst::Id id, uint8_t prefix, uint8_t opcode, const x86::Xmm& dst, const x86::Mem& src) {
        put(X86Encoding().op0f(prefix, false, opcode, dst.id(), src), [&](x86::Assembler& c) { c.emit(id, dst, src); });
    }
    void sse(x86::Inst::Id id, uint8_t prefix, uint8_t opcode, const x86::Mem& dst, const x86::Xmm& src) {
        // The XMM register stays in ModRM.reg although it is now the source, so src supplies the
        // register field and dst the memory operand.
        put(X86Encoding().op0f(prefix, false, opcode, src.id(), dst), [&](x86::Assembler& c) { c.emit(id, dst, src); });
    }
    void sse(x86::Inst::Id id, uint8_t prefix, uint8_t opcode, const x86::Xmm& dst, const x86::Xmm& src) {
        put(X86Encoding().op0f(prefix, false, opcode, dst.id(), src.id()),
            [&](x86::Assembler& c) { c.emit(id, dst, src); });
    }
    // movsx/movzx from memory
    void extend(x86::Inst::Id id, uint8_t opcode, const x86::Gp& dst, const x86::Mem& src) {
        // The second argument selects a 64-bit destination. movsx needs it to fill the upper half
        // with the sign, while a 32-bit movzx clears the upper half by itself.
        put(X86Encoding().op0f(0, dst.size() == 8, opcode, dst.id(), src),
            [&](x86::Assembler& c) { c.emit(id, dst, src); });
    }
    // setcc al with its condition code, then movzx eax, al
    void set_flag(x86::Inst::Id id, uint8_t cc) {
        // The condition code is the low four bits of the opcode, so 0x4 gives 0x94, sete. The `id`
        // passed in must name the same condition, since it is what the encoding check compares
        // against.
        put(X86Encoding().op0f(0, false, static_cast<uint8_t>(0x90 | cc), 0, x86::al.id())
                .op0f(0, false, 0xB6, x86::eax.id(), x86::al.id()),
            [&](x86::Assembler& c) {
                c.emit(id, x86::al);
                c.movzx(x86::eax, x86::al);
            });
    }
    void mov_narrow(const x86::Mem& dst, const x86::Gp& src) {
        put(X86Encoding().store_narrow(dst, src), [&](x86::Assembler& c) { c.mov(dst, src); });
    }
    void group_f7(x86::Inst::Id id, uint32_t digit, const x86::Gp& reg) {
        put(X86Encoding().group_f7(digit, reg), [&](x86::Assembler& c) {
            if (digit >= 4) {
                // asmjit spells the one-operand multiply and divide with rdx:rax.
                c.emit(id, x86::rdx, x86::rax, reg);
            } else {
                c.emit(id, reg);
            }
        });
    }
    void shift_cl(x86::Inst::Id id, X86Encoding::Shift op, const x86::Gp& dst) {
        put(X86Encoding().shift_cl(op, dst), [&](x86::Assembler& c) { c.emit(id, dst, x86::cl); });
    }
    // shl r, cl when `left`, else shr r, cl
    void shift_toward(bool left, const x86::Gp& dst) {
        if (left) {
            shift_cl(x86::Inst::kIdShl, X86Encoding::Shift::Shl, dst);
        } else {
            shift_cl(x86::Inst::kIdShr, X86Encoding::Shift::Shr, dst);
        }
    }
    void test(const x86::Gp& a, const x86::Gp& b) {
        put(X86Encoding().test(a, b), [&](x86::Assembler& c) { c.test(a, b); });
    }
    void imul(const x86::Gp& dst, const x86::Gp& src) {
        put(X86Encoding().op0f(0, true, 0xAF, dst.id(), src.id()), [&](x86::Assembler& c) { c.imul(dst, src); });
    }
    void cqo() {
        put(X86Encoding().cqo(), [&](x86::Assembler& c) { c.cqo(x86::rdx, x86::rax); });
    }
    // Writing a 32-bit register clears the upper half on x86-64, so this zeroes all 64 bits. The
    // xor also rewrites the flags, so it must not stand between a compare and the instruction that
    // uses its result.
    void zero(const x86::Gp& dst) { alu(X86Encoding::Alu::Xor, dst.r32(), dst.r32()); }
    // mov with an immediate; a 32-bit destination takes the value's low half.
    void mov_imm(const x86::Gp& dst, int64_t imm) {
        if (dst.size() == 4) {
            put(X86Encoding().move_u32(dst, static_cast<uint32_t>(imm)),
                [&](x86::Assembler& c) { c.mov(dst, Imm(static_cast<uint32_t>(imm))); });
        } else {
            put(X86Encoding().move_imm(dst, imm), [&](x86::Assembler& c) { c.mov(dst, Imm(imm)); });
        }
    }

    // Loads an integer view of an operand into `dst`.
    bool load(const x86::Gp& dst, OperandKind k, const InstrFields& f) {
        x86::Gp dst32 = dst.r32();
        switch (k) {
        case OperandKind::GprD:
        case OperandKind::GprS:
        case OperandKind::GprT: {
            // Register 0 reads as constant 0 and its context slot is not touched.
            uint32_t n = operand_register(k, f);
            if (n == 0) {
                zero(dst32);
            } else {
                mov(dst, gpr(n));
            }
            return true;
        }
        case OperandKind::ImmZeroExt16: mov_imm(dst32, static_cast<uint32_t>(f.imm) & 0xFFFF); return true;
        // Widening the immediate to 64 bits keeps its sign: -1 becomes 0xFFFFFFFFFFFFFFFF.
        case OperandKind::ImmSignExt16: mov_imm(dst, f.imm); return true;
        case OperandKind::ShiftAmount: mov_imm(dst32, f.sa); return true;
        case OperandKind::ShiftAmountPlus32: mov_imm(dst32, f.sa + 32); return true;
        case OperandKind::FpCondition: mov(dst, S2); return true;
        case OperandKind::Hi: mov(dst, S3); return true;
        case OperandKind::Lo: mov(dst, S4); return true;
        case OperandKind::Zero: zero(dst32); return true;
        case OperandKind::FprDLow32:
        case OperandKind::FprSLow32:
        case OperandKind::FprTLow32: mov(dst32, low32(operand_register(k, f))); return true;
        default:
            // Single and double operands both take the whole 64-bit slot here. A Move between
            // singles therefore copies the upper half of the register too.
            if (is_raw64(k) || is_single(k) || is_double_operand(k)) {
                mov(dst, fpr64(operand_register(k, f)));
                return true;
            }
            // Operand kinds with no integer view, such as the high halves, report failure, and the
            // callers turn that into a failed run.
            return false;
        }
    }

    // Stores `src` into an integer view of an operand.
    bool store(OperandKind k, const x86::Gp& src, const InstrFields& f) {
        switch (k) {
        case OperandKind::GprD:
        case OperandKind::GprS:
        case OperandKind::GprT: {
            uint32_t n = operand_register(k, f);
            // Writes to register 0 are dropped, which keeps its value fixed at 0.
            if (n != 0) mov(gpr(n), src);
            return true;
        }
        case OperandKind::FpCondition: mov(S2, src); return true;
        case OperandKind::Hi: mov(S3, src); return true;
        case OperandKind::Lo: mov(S4, src); return true;
        case OperandKind::FprDLow32:
        case OperandKind::FprSLow32:
        // For an odd register low32() first emits a load into r11, so `src` must not be r11.
        case OperandKind::FprTLow32: mov(low32(operand_register(k, f)), src.r32()); return true;
        default:
            if (is_raw64(k) || is_single(k) || is_double_operand(k)) {
                mov(fpr64(operand_register(k, f)), src);
                return true;
            }
            return false;
        }
    }

    // The low 32 bits of FPR n; odd registers go through the context's
    // odd-single base, which follows the FR bit. Uses r11.
    x86::Mem low32(uint32_t n) {
        // An even register is read from its own slot. For an odd one the pointer is loaded and 8 *
        // (n - 1) added, so f5 is at the pointer plus 32. The load is emitted at the moment of the
        // call, so use the returned operand at once, and after any host call, which may overwrite
        // r11.
        if ((n & 1) == 0) return fpr32(n);
        mov(x86::r11, x86::qword_ptr(S1, ctx_fpr_odd));
        return x86::dword_ptr(x86::r11, 8 * static_cast<int32_t>(n) - 8);
    }

    std::optional<uint32_t> section_address(const InstrFields& f) {
        // The relocation says which of the two address lists its section index belongs to. An
        // index past the end gives nullopt, and the callers then fail the run.
        std::span<const uint32_t> addresses = f.reloc_game_section ? in.game_section_addresses
                                                                   : in.local_section_addresses;
        if (f.reloc_section >= addresses.size()) return std::nullopt;
        return addresses[f.reloc_section];
    }

    void guest_args() {
        // Recomputes rdram from S0 and passes the context as the second argument. It writes only
        // rdi and rsi, and callers rely on that when they keep a call target in rax.
        lea(x86::rdi, x86::ptr(S0, kseg0));
        mov(x86::rsi, S1);
    }

    template <typename Fn>
    void call_host(Fn* fn) {
        // An absolute address in a register reaches a host function at any distance. rax is
        // overwritten, so arguments must already be in their own registers, and the result
        // replaces it.
        a().mov(x86::rax, Imm(reinterpret_cast<uint64_t>(fn)));
        a().call(x86::rax);
    }

    // Guest address of a memory access into rax: base register plus offset.
    void address(uint32_t base, int32_t offset) {
        if (base == 0) {
            mov_imm(x86::rax, offset);
        } else {
            mov(x86::rax, gpr(base));
            // The sum is formed in 64 bits and added to S0 later. For the sign-extended guest
            // address 0xFFFFFFFF80000010, S0 (rdram + 0x80000000) wraps around 2^64 and lands on
            // rdram + 0x10.
            if (offset != 0) alu(X86Encoding::Alu::Add, x86::rax, offset);
        }
    }

    // A word or doubleword access: the base register into rax and the offset
    // left to the addressing, which adds it modulo 2^64 as address() does.
    x86::Mem aligned_access(uint32_t base, int32_t offset, uint32_t size) {
        // Emits code as well as building the operand: rax is loaded when this is called, which is
        // before the instruction that takes the operand. The value to be stored must therefore not
        // be in rax.
        if (base == 0) {
            mov_imm(x86::rax, offset);
            return x86::ptr(S0, x86::rax, 0, 0, size);
        }
        mov(x86::rax, gpr(base));
        return x86::ptr(S0, x86::rax, 0, offset, size);
    }

    void aligned_word_and_mask(bool doubleword, bool left, bool mask_left);
    void unaligned_load(bool doubleword, bool left, uint32_t base, int32_t offset, uint32_t rt);
    void unaligned_store(bool doubleword, bool left, OperandKind value, const InstrFields& f);
    bool convert(UnaryKind kind, OperandKind out, OperandKind input, const InstrFields& f);
};

LiveGenerator::LiveGenerator(size_t num_functions, LiveGeneratorInputs inputs)
    : state_(std::make_unique<State>(std::move(inputs))) {
    State& s = *state_;
    // The holder has to know its target environment before an assembler is attached or a label is
    // made, so these steps keep this order.
    s.code.init(jit_runtime().environment());
    s.code.setErrorHandler(&s.error_handler);
    s.as.emplace(&s.code);
    s.func_labels.reserve(num_functions);
    for (size_t i = 0; i < num_functions; i++) s.func_labels.push_back(s.a().newLabel());
    s.func_started.assign(num_functions, false);
}

LiveGenerator::~LiveGenerator() = default;

bool LiveGenerator::failed() const { return state_->error; }

// Checks the operand kinds, resolves a relocation, and then takes one of three paths: float
// arithmetic and compares in xmm0 and xmm1, memory loads, or integer operations in rax.
// Unsupported combinations fail the run instead of emitting an approximation.
void LiveGenerator::lift_binary(const BinaryLift& b, const InstrFields& instr) {
    State& s = *state_;
    auto& a = s.a();
    // A result for register 0 is dropped before anything is emitted, so a load into it makes no
    // memory access.
    if (is_gpr(b.output) && operand_register(b.output, instr) == 0) return;
    // Half registers are accepted in one place, as the destination of LoadWord, which is how a
    // word reaches an FPR.
    if (is_low32(b.first) || is_low32(b.second) || (is_low32(b.output) && b.kind != BinaryKind::LoadWord) ||
        is_high32(b.first) || is_high32(b.second) || is_high32(b.output)) {
        return s.fail();
    }
    // The transforms are only checked here, not applied. Their effect comes from what is emitted
    // later: 32-bit operations use the low halves, signedness selects the condition code, and the
    // shift instructions mask their own counts.
    switch (b.first_transform) {
    case UnaryKind::Move:
    case UnaryKind::ZeroExtend32:
    case UnaryKind::ToSigned64:
    case UnaryKind::ToUnsigned64: break;
    default: return s.fail();
    }
    switch (b.second_transform) {
    case UnaryKind::Move:
    case UnaryKind::ToSigned64:
    case UnaryKind::ToUnsigned64:
    case UnaryKind::Mask5:
    case UnaryKind::Mask6: break;
    default: return s.fail();
    }
    // Relies on the load kinds being contiguous in BinaryKind, from LoadDouble to LoadWordRight. A
    // new kind placed inside that range would be treated as a load.
    bool is_load = b.kind >= BinaryKind::LoadDouble && b.kind <= BinaryKind::LoadWordRight;
    InstrFields f = instr;
    if (f.reloc_type != 0) {
        bool ok_kind = b.kind == BinaryKind::Add32 || b.kind == BinaryKind::Add64 || is_load;
        if (f.reloc_type != reloc_mips_lo16 || !is_imm(b.second) || !ok_kind) return s.fail();
        std::optional<uint32_t> base = s.section_address(f);
        if (!base) return s.fail();
        // The low half of the address, taken as signed, replaces the immediate. lift_unary rounds
        // the upper half to match: 0x80128000 splits into 0x80130000 and -0x8000.
        f.imm = sign_extend16(*base + f.reloc_offset);
        // The low half replaces the immediate as it is, whatever the operand kind.
        if (b.second == OperandKind::ImmZeroExt16) return s.fail();
    }
    bool is_signed = b.first_transform == UnaryKind::ToSigned64;

    // The two inputs into xmm0 and xmm1 (movss/movsd).
    auto float_inputs = [&](bool dbl) {
        x86::Mem x = dbl ? fpr64(operand_register(b.first, f)) : fpr32(operand_register(b.first, f));
        x86::Mem y = dbl ? fpr64(operand_register(b.second, f)) : fpr32(operand_register(b.second, f));
        x86::Inst::Id mov = dbl ? x86::Inst::kIdMovsd : x86::Inst::kIdMovss;
        uint8_t prefix = dbl ? 0xF2 : 0xF3;
        s.sse(mov, prefix, 0x10, x86::xmm0, x);
        s.sse(mov, prefix, 0x10, x86::xmm1, y);
    };
    auto float_op = [&](bool dbl, x86::Inst::Id id, uint8_t opcode) {
        float_inputs(dbl);
        uint8_t prefix = dbl ? 0xF2 : 0xF3;
        s.sse(id, prefix, opcode, x86::xmm0, x86::xmm1);
        if (dbl) {
            s.sse(x86::Inst::kIdMovsd, prefix, 0x11, fpr64(operand_register(b.output, f)), x86::xmm0);
        } else {
            s.sse(x86::Inst::kIdMovss, prefix, 0x11, fpr32(operand_register(b.output, f)), x86::xmm0);
        }
    };
    // Unordered operands compare false, as ordered comparisons do.
    auto float_compare = [&](bool dbl, BinaryKind kind) {
        float_inputs(dbl);
        // The zeroing comes before the compare because the xor inside zero() would overwrite the
        // flags that the compare sets.
        s.zero(x86::eax);
        x86::Inst::Id ucomis = dbl ? x86::Inst::kIdUcomisd : x86::Inst::kIdUcomiss;
        uint8_t prefix = dbl ? 0x66 : 0;
        switch (kind) {
        case BinaryKind::EqualSingle:
        case BinaryKind::EqualDouble:
            // An unordered compare sets the zero, parity and carry flags together, so sete alone
            // would call NaN equal. Combining it with setnp, parity clear, removes that case.
            s.sse(ucomis, prefix, 0x2E, x86::xmm0, x86::xmm1);
            a.sete(x86::al);
            a.setnp(x86::cl);
            a.and_(x86::al, x86::cl);
            a.movzx(x86::eax, x86::al);
            break;
        case BinaryKind::LessSingle:
        case BinaryKind::LessDouble:
            // The operands are swapped so that "above" can stand for "less". For 1.0 < 2.0 it
            // compares 2.0 with 1.0, which leaves carry and zero clear, so seta gives 1. An
            // unordered compare sets carry, which makes seta, and setae in the case below, give 0.
            s.sse(ucomis, prefix, 0x2E, x86::xmm1, x86::xmm0);
            s.set_flag(x86::Inst::kIdSeta, 0x7);
            break;
        default:
            s.sse(ucomis, prefix, 0x2E, x86::xmm1, x86::xmm0);
            s.set_flag(x86::Inst::kIdSetae, 0x3);
            break;
        }
        s.store(b.output, x86::rax, f);
    };

    switch (b.kind) {
    case BinaryKind::AddSingle: return float_op(false, x86::Inst::kIdAddss, 0x58);
    case BinaryKind::AddDouble: return float_op(true, x86::Inst::kIdAddsd, 0x58);
    case BinaryKind::SubSingle: return float_op(false, x86::Inst::kIdSubss, 0x5C);
    case BinaryKind::SubDouble: return float_op(true, x86::Inst::kIdSubsd, 0x5C);
    case BinaryKind::MulSingle: return float_op(false, x86::Inst::kIdMulss, 0x59);
    case BinaryKind::MulDouble: return float_op(true, x86::Inst::kIdMulsd, 0x59);
    case BinaryKind::DivSingle: return float_op(false, x86::Inst::kIdDivss, 0x5E);
    case BinaryKind::DivDouble: return float_op(true, x86::Inst::kIdDivsd, 0x5E);
    case BinaryKind::EqualSingle:
    case BinaryKind::LessSingle:
    case BinaryKind::LessEqualSingle: return float_compare(false, b.kind);
    case BinaryKind::EqualDouble:
    case BinaryKind::LessDouble:
    case BinaryKind::LessEqualDouble: return float_compare(true, b.kind);
    case BinaryKind::AlwaysFalse:
        s.zero(x86::eax);
        s.store(b.output, x86::rax, f);
        return;
    default: break;
    }

    if (is_load) {
        if (!is_gpr(b.first) || !is_imm(b.second)) return s.fail();
        uint32_t base = operand_register(b.first, f);
        // The immediate is signed for most loads; any other immediate kind is taken as 16 unsigned
        // bits.
        int32_t offset = b.second == OperandKind::ImmSignExt16 ? f.imm : static_cast<int32_t>(f.imm & 0xFFFF);
        switch (b.kind) {
        case BinaryKind::LoadWordLeft:
        case BinaryKind::LoadWordRight:
        case BinaryKind::LoadDoubleLeft:
        case BinaryKind::LoadDoubleRight:
            if (!is_gpr(b.output)) return s.fail();
            s.unaligned_load(b.kind == BinaryKind::LoadDoubleLeft || b.kind == BinaryKind::LoadDoubleRight,
                             b.kind == BinaryKind::LoadWordLeft || b.kind == BinaryKind::LoadDoubleLeft, base, offset,
                             operand_register(b.output, f));
            return;
        default: break;
        }
        switch (b.kind) {
        case BinaryKind::LoadDouble:
            s.mov(x86::rcx, s.aligned_access(base, offset, 8));
            // Memory holds guest words in host byte order with the more significant word first.
            // Loading eight bytes at once puts that word in the low half, and rotating by 32 bits
            // swaps the halves back.
            s.shift(X86Encoding::Shift::Rol, x86::rcx, 32);
            break;
        case BinaryKind::LoadWord: s.movsxd(x86::rcx, s.aligned_access(base, offset, 4)); break;
        case BinaryKind::LoadWordUnsigned: s.mov(x86::ecx, s.aligned_access(base, offset, 4)); break;
        default: s.address(base, offset); break;
        }
        switch (b.kind) {
        case BinaryKind::LoadDouble:
        case BinaryKind::LoadWord:
        case BinaryKind::LoadWordUnsigned: break;
        case BinaryKind::LoadHalf:
            // With each word in host byte order, the halfwords of a word are swapped. Flipping
            // address bit 1 finds the right one: guest offset 0 is read from host offset 2.
            s.alu(X86Encoding::Alu::Xor, x86::rax, 2);
            s.extend(x86::Inst::kIdMovsx, 0xBF, x86::rcx, x86::word_ptr(S0, x86::rax));
            break;
        case BinaryKind::LoadHalfUnsigned:
            s.alu(X86Encoding::Alu::Xor, x86::rax, 2);
            s.extend(x86::Inst::kIdMovzx, 0xB7, x86::ecx, x86::word_ptr(S0, x86::rax));
            break;
        case BinaryKind::LoadByte:
            // Bytes are fully reversed within a word, so both low address bits flip: guest offset
            // 0 is at host offset 3 and offset 1 at 2.
            s.alu(X86Encoding::Alu::Xor, x86::rax, 3);
            s.extend(x86::Inst::kIdMovsx, 0xBE, x86::rcx, x86::byte_ptr(S0, x86::rax));
            break;
        case BinaryKind::LoadByteUnsigned:
            s.alu(X86Encoding::Alu::Xor, x86::rax, 3);
            s.extend(x86::Inst::kIdMovzx, 0xB6, x86::ecx, x86::byte_ptr(S0, x86::rax));
            break;
        default: return s.fail();
        }
        if (!s.store(b.output, x86::rcx, f)) s.fail();
        return;
    }

    // A constant second input is emitted as an immediate operand.
    std::optional<int64_t> constant;
    switch (b.second) {
    case OperandKind::ImmZeroExt16: constant = static_cast<uint32_t>(f.imm) & 0xFFFF; break;
    case OperandKind::ImmSignExt16: constant = f.imm; break;
    case OperandKind::ShiftAmount: constant = f.sa; break;
    case OperandKind::ShiftAmountPlus32: constant = f.sa + 32; break;
    case OperandKind::Zero: constant = 0; break;
    default:
        if (is_gpr(b.second) && operand_register(b.second, f) == 0) constant = 0;
        break;
    }
    // Another contiguous range of BinaryKind, from ShiftLeft32 to ShiftRightArith64. The right
    // arithmetic 32-bit shift is left out of `narrow` because it works on the full 64-bit
    // register.
    bool shift = b.kind >= BinaryKind::ShiftLeft32 && b.kind <= BinaryKind::ShiftRightArith64;
    bool narrow = b.kind == BinaryKind::Add32 || b.kind == BinaryKind::Sub32 || b.kind == BinaryKind::ShiftLeft32 ||
                  b.kind == BinaryKind::ShiftRightLogical32;
    // A register second input that is not a shift count is used from its
    // context slot directly.
    std::optional<x86::Mem> second_slot;
    if (!constant && !shift && is_gpr(b.second)) {
        uint32_t n = operand_register(b.second, f);
        // A narrow operation reads just the low word of the slot, to match its 32-bit destination
        // register.
        second_slot = narrow ? gpr_low(n) : gpr(n);
    }
    if (!s.load(x86::rax, b.first, f)) return s.fail();
    if (!constant && !second_slot && !s.load(x86::rcx, b.second, f)) return s.fail();
    Operand second;
    if (constant) {
        int64_t v = *constant;
        // The count is reduced to the width of the operation. A doubleword shift by sa + 32 keeps
        // all six bits, so sa = 4 shifts by 36, while word shifts keep five.
        if (shift) v &= (b.kind == BinaryKind::ShiftLeft64 || b.kind == BinaryKind::ShiftRightLogical64 ||
                         b.kind == BinaryKind::ShiftRightArith64)
                            ? 63
                            : 31;
        second = Imm(v);
    } else if (shift) {
        second = x86::cl;
    } else {
        second = narrow ? Operand(x86::ecx) : Operand(x86::rcx);
    }
    x86::Gp first = narrow ? x86::Gp(x86::eax) : x86::Gp(x86::rax);
    using Alu = X86Encoding::Alu;
    using Shift = X86Encoding::Shift;
    auto arith = [&](Alu op, const x86::Gp& dst) {
        if (constant) {
            int32_t value = static_cast<int32_t>(second.as<Imm>().value());
            // Adding, subtracting, or-ing or xor-ing 0 leaves the value as it is.
            if (value == 0 && op != Alu::And && op != Alu::Cmp) return;
            s.alu(op, dst, value);
        } else if (second_slot) {
            s.alu(op, dst, *second_slot);
        } else {
            s.alu(op, dst, second.as<x86::Gp>());
        }
    };
    auto shift_by = [&](Shift op, x86::Inst::Id id, const x86::Gp& dst) {
        if (constant) {
            s.shift(op, dst, static_cast<uint32_t>(second.as<Imm>().value()));
        } else {
            a.emit(id, dst, second);
        }
    };
    switch (b.kind) {
    case BinaryKind::Add32:
        arith(Alu::Add, first);
        // 32-bit results are kept sign-extended in the 64-bit register: 0x7FFFFFFF + 1 becomes
        // 0xFFFFFFFF80000000.
        s.movsxd(x86::rax, x86::eax);
        break;
    case BinaryKind::Sub32:
        arith(Alu::Sub, first);
        s.movsxd(x86::rax, x86::eax);
        break;
    case BinaryKind::ShiftLeft32:
        shift_by(Shift::Shl, x86::Inst::kIdShl, first);
        s.movsxd(x86::rax, x86::eax);
        break;
    case BinaryKind::ShiftRightLogical32:
        shift_by(Shift::Shr, x86::Inst::kIdShr, first);
        s.movsxd(x86::rax, x86::eax);
        break;
    case BinaryKind::ShiftRightArith32:
        // The shift below uses the 64-bit register, where x86 honours six count bits. The mask
        // limits a variable count to five; a constant count was reduced earlier.
        if (!constant) a.and_(x86::ecx, 31);
        // Shifting all 64 bits lets bits of the upper half move down into the result before the
        // low word is sign-extended.
        shift_by(Shift::Sar, x86::Inst::kIdSar, x86::rax);
        s.movsxd(x86::rax, x86::eax);
        break;
    case BinaryKind::Add64: arith(Alu::Add, x86::rax); break;
    case BinaryKind::Sub64: arith(Alu::Sub, x86::rax); break;
    case BinaryKind::And: arith(Alu::And, x86::rax); break;
    case BinaryKind::Or: arith(Alu::Or, x86::rax); break;
    case BinaryKind::Xor: arith(Alu::Xor, x86::rax); break;
    case BinaryKind::Nor:
        arith(Alu::Or, x86::rax);
        a.not_(x86::rax);
        break;
    case BinaryKind::ShiftLeft64: shift_by(Shift::Shl, x86::Inst::kIdShl, x86::rax); break;
    case BinaryKind::ShiftRightLogical64: shift_by(Shift::Shr, x86::Inst::kIdShr, x86::rax); break;
    case BinaryKind::ShiftRightArith64: shift_by(Shift::Sar, x86::Inst::kIdSar, x86::rax); break;
    case BinaryKind::Equal:
    case BinaryKind::NotEqual:
    case BinaryKind::Less:
    case BinaryKind::LessEqual:
    case BinaryKind::Greater:
    case BinaryKind::GreaterEqual:
        // An immediate is sign-extended to 64 bits by cmp even when the comparison is unsigned, so
        // an unsigned compare with -1 tests against the largest 64-bit value.
        arith(Alu::Cmp, x86::rax);
        switch (b.kind) {
        case BinaryKind::Equal: s.set_flag(x86::Inst::kIdSete, 0x4); break;
        case BinaryKind::NotEqual: s.set_flag(x86::Inst::kIdSetne, 0x5); break;
        case BinaryKind::Less:
            is_signed ? s.set_flag(x86::Inst::kIdSetl, 0xC) : s.set_flag(x86::Inst::kIdSetb, 0x2);
            break;
        case BinaryKind::LessEqual:
            is_signed ? s.set_flag(x86::Inst::kIdSetle, 0xE) : s.set_flag(x86::Inst::kIdSetbe, 0x6);
            break;
        case BinaryKind::Greater:
            is_signed ? s.set_flag(x86::Inst::kIdSetg, 0xF) : s.set_flag(x86::Inst::kIdSeta, 0x7);
            break;
        default: is_signed ? s.set_flag(x86::Inst::kIdSetge, 0xD) : s.set_flag(x86::Inst::kIdSetae, 0x3); break;
        }
        break;
    default: return s.fail();
    }
    if (!s.store(b.output, x86::rax, f)) s.fail();
}

// Shared by the left and right loads and stores: with the address in eax,
// loads the aligned word (doubleword halves swapped into guest order) into
// rdx, leaves the bit shift of the unaligned bytes in ecx and an all-ones mask
// shifted toward `mask_left` in rsi.
void LiveGenerator::State::aligned_word_and_mask(bool doubleword, bool left, bool mask_left) {
    uint32_t c = doubleword ? 7 : 3;
    // Splits the address into the byte offset within the unit, in ecx, and the aligned address, in
    // rax. unaligned_store reuses that rax for its final write. rdi is left alone, because the
    // store keeps its value there.
    mov(x86::ecx, x86::eax);
    alu(X86Encoding::Alu::And, x86::ecx, static_cast<int32_t>(c));
    alu(X86Encoding::Alu::And, x86::rax, ~static_cast<int32_t>(c));
    if (doubleword) {
        mov(x86::rdx, x86::qword_ptr(S0, x86::rax));
        shift(X86Encoding::Shift::Rol, x86::rdx, 32);
    } else {
        movsxd(x86::rdx, x86::dword_ptr(S0, x86::rax));
    }
    // The left forms shift by the offset and the right forms by its complement. For a word at
    // offset 1, left gives 1 * 8 = 8 bits and right gives (3 - 1) * 8 = 16 bits.
    if (!left) {
        group_f7(x86::Inst::kIdNeg, 3, x86::ecx);
        alu(X86Encoding::Alu::Add, x86::ecx, static_cast<int32_t>(c));
    }
    shift(X86Encoding::Shift::Shl, x86::ecx, 3);
    if (doubleword) {
        mov_imm(x86::rsi, -1);
        shift_toward(mask_left, x86::rsi);
    } else {
        mov_imm(x86::esi, 0xFFFFFFFFu);
        shift_toward(mask_left, x86::esi);
        // Sign extension carries the top mask bit into the upper half. A mask that covers bit 31
        // therefore also replaces the upper half of rt on a load, and one that does not leaves
        // that half alone.
        movsxd(x86::rsi, x86::esi);
    }
}

// Left and right loads of words and doublewords, merged into rt.
void LiveGenerator::State::unaligned_load(bool doubleword, bool left, uint32_t base, int32_t offset, uint32_t rt) {
    // With 0x11223344 in memory and offset 1, the left load shifts to 0x22334400 and the mask
    // 0xFFFFFF00 keeps the last byte of rt. The right load shifts to 0x1122 and the mask 0xFFFF
    // keeps the rest of rt.
    address(base, offset);
    aligned_word_and_mask(doubleword, left, left);
    shift_toward(left, x86::rdx);
    // The 64-bit left shift pushes bits past bit 31. Extending from edx again replaces them with
    // copies of the new sign bit, so the merged word is correctly sign-extended.
    if (left && !doubleword) movsxd(x86::rdx, x86::edx);
    mov(x86::rdi, gpr(rt));
    alu(X86Encoding::Alu::And, x86::rdx, x86::rsi);
    // The inverted mask selects the part of the old rt that stays. The new bytes were already
    // masked with the original mask, so the or below cannot mix the two.
    group_f7(x86::Inst::kIdNot, 2, x86::rsi);
    alu(X86Encoding::Alu::And, x86::rdi, x86::rsi);
    alu(X86Encoding::Alu::Or, x86::rdx, x86::rdi);
    mov(gpr(rt), x86::rdx);
}

// Handles relocated upper halves first, then moves, sign extensions, upper immediates and sign-bit
// changes inline; the other kinds go to convert(), which also rejects those it does not know.
void LiveGenerator::lift_unary(const UnaryLift& u, const InstrFields& f) {
    State& s = *state_;
    auto& a = s.a();
    if (is_gpr(u.output) && operand_register(u.output, f) == 0) return;
    if (is_low32(u.output) && is_low32(u.input)) return s.fail();
    if (is_high32(u.output) || is_high32(u.input)) return s.fail();
    if (f.reloc_type != 0) {
        if (u.kind != UnaryKind::LoadUpper || u.input != OperandKind::ImmZeroExt16 || f.reloc_type != reloc_mips_hi16) {
            return s.fail();
        }
        std::optional<uint32_t> base = s.section_address(f);
        if (!base) return s.fail();
        uint32_t address = *base + f.reloc_offset;
        // Subtracting the signed low half makes up for the borrow when the low half is added
        // later. For 0x80128000 the low half is -0x8000, so the upper part is 0x80130000; the
        // result always has 16 zero low bits.
        uint32_t upper = address - static_cast<uint32_t>(sign_extend16(address));
        if (is_gpr(u.output)) return s.store_imm(gpr(operand_register(u.output, f)), static_cast<int32_t>(upper));
        a.mov(x86::rax, Imm(static_cast<int64_t>(static_cast<int32_t>(upper))));
        if (!s.store(u.output, x86::rax, f)) s.fail();
        return;
    }
    switch (u.kind) {
    case UnaryKind::Move:
        if (!s.load(x86::rax, u.input, f)) return s.fail();
        if (!s.store(u.output, x86::rax, f)) s.fail();
        return;
    case UnaryKind::SignExtend32:
    case UnaryKind::SignExtendWord:
        if (!s.load(x86::rax, u.input, f)) return s.fail();
        s.movsxd(x86::rax, x86::eax);
        if (!s.store(u.output, x86::rax, f)) s.fail();
        return;
    case UnaryKind::LoadUpper: {
        if (!is_imm(u.input)) return s.fail();
        int32_t upper = static_cast<int32_t>((static_cast<uint32_t>(f.imm) & 0xFFFF) << 16);
        // The value goes straight into the context slot as a sign-extended 32-bit immediate, so
        // 0x8012 stores 0xFFFFFFFF80120000.
        if (is_gpr(u.output)) return s.store_imm(gpr(operand_register(u.output, f)), upper);
        s.mov_imm(x86::rax, upper);
        if (!s.store(u.output, x86::rax, f)) s.fail();
        return;
    }
    case UnaryKind::NegateSingle:
    case UnaryKind::AbsSingle:
        if (!is_single(u.output) || !is_single(u.input)) return s.fail();
        // Sign changes are done on the integer bits, so they work the same for zeros, infinities
        // and NaNs and do not depend on the rounding mode.
        a.mov(x86::eax, fpr32(operand_register(u.input, f)));
        if (u.kind == UnaryKind::NegateSingle) {
            a.xor_(x86::eax, Imm(0x80000000u));
        } else {
            a.and_(x86::eax, Imm(0x7FFFFFFF));
        }
        a.mov(fpr32(operand_register(u.output, f)), x86::eax);
        return;
    case UnaryKind::NegateDouble:
    case UnaryKind::AbsDouble:
        if (!is_double_operand(u.output) || !is_double_operand(u.input)) return s.fail();
        a.mov(x86::rax, fpr64(operand_register(u.input, f)));
        if (u.kind == UnaryKind::NegateDouble) {
            // Toggles bit 63. A single bit instruction is used since xor has no form with a 64-bit
            // immediate.
            a.btc(x86::rax, 63);
        } else {
            a.btr(x86::rax, 63);
        }
        a.mov(fpr64(operand_register(u.output, f)), x86::rax);
        return;
    default:
        if (!s.convert(u.kind, u.output, u.input, f)) s.fail();
        return;
    }
}

// Square roots and the conversions: the float or integer input into xmm0 or
// rax, a native instruction or a support routine, the result stored.
bool LiveGenerator::State::convert(UnaryKind kind, OperandKind out, OperandKind input, const InstrFields& f) {
    enum class T { Single, Double, Word, Long };
    struct Conv {
        UnaryKind kind;
        T from, to;
        const void* routine;  // null: emitted inline
    };
    static const Conv convs[] = {
        {UnaryKind::SqrtSingle, T::Single, T::Single, reinterpret_cast<const void*>(&support_sqrtf)},
        {UnaryKind::SqrtDouble, T::Double, T::Double, reinterpret_cast<const void*>(&support_sqrt)},
        {UnaryKind::SingleFromWord, T::Word, T::Single, nullptr},
        {UnaryKind::WordFromSingle, T::Single, T::Word, reinterpret_cast<const void*>(&support_lrintf)},
        {UnaryKind::DoubleFromWord, T::Word, T::Double, nullptr},
        {UnaryKind::WordFromDouble, T::Double, T::Word, reinterpret_cast<const void*>(&support_lrint)},
        {UnaryKind::DoubleFromSingle, T::Single, T::Double, nullptr},
        {UnaryKind::SingleFromDouble, T::Double, T::Single, nullptr},
        {UnaryKind::DoubleFromLong, T::Long, T::Double, nullptr},
        {UnaryKind::LongFromDouble, T::Double, T::Long, reinterpret_cast<const void*>(&support_llrint)},
        {UnaryKind::SingleFromLong, T::Long, T::Single, nullptr},
        {UnaryKind::LongFromSingle, T::Single, T::Long, reinterpret_cast<const void*>(&support_llrintf)},
        {UnaryKind::TruncWordFromSingle, T::Single, T::Word, nullptr},
        {UnaryKind::TruncWordFromDouble, T::Double, T::Word, nullptr},
        {UnaryKind::TruncLongFromSingle, T::Single, T::Long, nullptr},
        {UnaryKind::TruncLongFromDouble, T::Double, T::Long, nullptr},
        {UnaryKind::RoundWordFromSingle, T::Single, T::Word, reinterpret_cast<const void*>(&support_lroundf)},
        {UnaryKind::RoundWordFromDouble, T::Double, T::Word, reinterpret_cast<const void*>(&support_lround)},
        {UnaryKind::RoundLongFromSingle, T::Single, T::Long, reinterpret_cast<const void*>(&support_llroundf)},
        {UnaryKind::RoundLongFromDouble, T::Double, T::Long, reinterpret_cast<const void*>(&support_llround)},
        {UnaryKind::CeilWordFromSingle, T::Single, T::Word, reinterpret_cast<const void*>(&support_ceilf_w)},
        {UnaryKind::CeilWordFromDouble, T::Double, T::Word, reinterpret_cast<const void*>(&support_ceil_w)},
        {UnaryKind::CeilLongFromSingle, T::Single, T::Long, reinterpret_cast<const void*>(&support_ceilf_l)},
        {UnaryKind::CeilLongFromDouble, T::Double, T::Long, reinterpret_cast<const void*>(&support_ceil_l)},
        {UnaryKind::FloorWordFromSingle, T::Single, T::Word, reinterpret_cast<const void*>(&support_floorf_w)},
        {UnaryKind::FloorWordFromDouble, T::Double, T::Word, reinterpret_cast<const void*>(&support_floor_w)},
        {UnaryKind::FloorLongFromSingle, T::Single, T::Long, reinterpret_cast<const void*>(&support_floorf_l)},
        {UnaryKind::FloorLongFromDouble, T::Double, T::Long, reinterpret_cast<const void*>(&support_floor_l)},
    };
    // A kind missing from the table leaves this null, and the caller fails the run.
    const Conv* conv = nullptr;
    for (const Conv& c : convs)
        if (c.kind == kind) conv = &c;
    if (!conv) return false;

    auto kind_fits = [](T t, OperandKind k) {
        switch (t) {
        case T::Single: return is_single(k);
        case T::Double: return is_double_operand(k);
        case T::Word: return is_low32(k);
        case T::Long: return is_raw64(k);
        }
        return false;
    };
    // Word values must be low-half operands and long values raw 64-bit ones. A lift entry that
    // pairs a conversion with the wrong operand kind is rejected here rather than converted from
    // the wrong bits.
    if (!kind_fits(conv->from, input) || !kind_fits(conv->to, out)) return false;

    auto& as = a();
    uint32_t in_reg = operand_register(input, f), out_reg = operand_register(out, f);
    // Float inputs go into xmm0, which is also the first floating-point argument register, so the
    // inline and routine paths share this step. The rows that name a routine all take a float, so
    // loading the routine's address into rax loses no input.
    switch (conv->from) {
    case T::Single: sse(x86::Inst::kIdMovss, 0xF3, 0x10, x86::xmm0, fpr32(in_reg)); break;
    case T::Double: sse(x86::Inst::kIdMovsd, 0xF2, 0x10, x86::xmm0, fpr64(in_reg)); break;
    case T::Word: mov(x86::eax, low32(in_reg)); break;
    case T::Long: mov(x86::rax, fpr64(in_reg)); break;
    }
    if (conv->routine) {
        as.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(conv->routine)));
        as.call(x86::rax);
    } else {
        switch (kind) {
        case UnaryKind::SingleFromWord: as.cvtsi2ss(x86::xmm0, x86::eax); break;
        case UnaryKind::DoubleFromWord: as.cvtsi2sd(x86::xmm0, x86::eax); break;
        case UnaryKind::DoubleFromSingle: as.cvtss2sd(x86::xmm0, x86::xmm0); break;
        case UnaryKind::SingleFromDouble: as.cvtsd2ss(x86::xmm0, x86::xmm0); break;
        case UnaryKind::DoubleFromLong: as.cvtsi2sd(x86::xmm0, x86::rax); break;
        case UnaryKind::SingleFromLong: as.cvtsi2ss(x86::xmm0, x86::rax); break;
        // The truncating instructions round toward zero whatever the current rounding mode is, so
        // they need no support routine.
        case UnaryKind::TruncWordFromSingle: as.cvttss2si(x86::eax, x86::xmm0); break;
        case UnaryKind::TruncWordFromDouble: as.cvttsd2si(x86::eax, x86::xmm0); break;
        case UnaryKind::TruncLongFromSingle: as.cvttss2si(x86::rax, x86::xmm0); break;
        case UnaryKind::TruncLongFromDouble: as.cvttsd2si(x86::rax, x86::xmm0); break;
        default: return false;
        }
    }
    // A float result is in xmm0 and an integer result in eax or rax, both after an inline
    // conversion and after a call. For an odd register low32() loads r11 at this point, after the
    // call that may have overwritten it.
    switch (conv->to) {
    case T::Single: sse(x86::Inst::kIdMovss, 0xF3, 0x11, fpr32(out_reg), x86::xmm0); break;
    case T::Double: sse(x86::Inst::kIdMovsd, 0xF2, 0x11, fpr64(out_reg), x86::xmm0); break;
    case T::Word: mov(low32(out_reg), x86::eax); break;
    case T::Long: mov(fpr64(out_reg), x86::rax); break;
    }
    return true;
}

// Resolves the relocated offset, hands the partial stores to unaligned_store, and otherwise loads
// the value into rcx before the address takes over rax.
void LiveGenerator::lift_store(const StoreLift& st, const InstrFields& instr) {
    State& s = *state_;
    InstrFields f = instr;
    if (f.reloc_type != 0) {
        if (f.reloc_type != reloc_mips_lo16) return s.fail();
        std::optional<uint32_t> base = s.section_address(f);
        if (!base) return s.fail();
        f.imm = sign_extend16(*base + f.reloc_offset);
    }
    if (is_high32(st.value)) return s.fail();
    switch (st.kind) {
    case StoreKind::StoreWordLeft: return s.unaligned_store(false, true, st.value, f);
    case StoreKind::StoreWordRight: return s.unaligned_store(false, false, st.value, f);
    case StoreKind::StoreDoubleLeft: return s.unaligned_store(true, true, st.value, f);
    case StoreKind::StoreDoubleRight: return s.unaligned_store(true, false, st.value, f);
    default: break;
    }
    if (!s.load(x86::rcx, st.value, f)) return s.fail();
    switch (st.kind) {
    case StoreKind::StoreWord:
    case StoreKind::StoreFpWord: s.mov(s.aligned_access(f.rs, f.imm, 4), x86::ecx); break;
    case StoreKind::StoreHalf:
        s.address(f.rs, f.imm);
        // The same address flips as in the loads, 2 for a halfword and 3 for a byte; they must
        // agree or a stored value would be read back from another place.
        s.alu(X86Encoding::Alu::Xor, x86::rax, 2);
        s.mov_narrow(x86::word_ptr(S0, x86::rax), x86::cx);
        break;
    case StoreKind::StoreByte:
        s.address(f.rs, f.imm);
        s.alu(X86Encoding::Alu::Xor, x86::rax, 3);
        s.mov_narrow(x86::byte_ptr(S0, x86::rax), x86::cl);
        break;
    case StoreKind::StoreDouble:
    case StoreKind::StoreFpDouble:
        // Swaps the two words into memory order, the reverse of the rotation after a doubleword
        // load.
        s.shift(X86Encoding::Shift::Rol, x86::rcx, 32);
        s.mov(s.aligned_access(f.rs, f.imm, 8), x86::rcx);
        break;
    default: return s.fail();
    }
}

void LiveGenerator::State::unaligned_store(bool doubleword, bool left, OperandKind value, const InstrFields& f) {
    // The value is loaded into rdi first, because the address and mask steps below use rax, rcx,
    // rdx and rsi.
    if (!load(x86::rdi, value, f)) return fail();
    address(f.rs, f.imm);
    // The mask and the value move in the opposite direction to a load. Storing 0xAABBCCDD over
    // 0x11223344 with the left form at offset 1 shifts the value to 0x00AABBCC with mask
    // 0x00FFFFFF, and memory becomes 0x11AABBCC.
    aligned_word_and_mask(doubleword, left, !left);
    shift_toward(!left, x86::rdi);
    alu(X86Encoding::Alu::And, x86::rdi, x86::rsi);
    group_f7(x86::Inst::kIdNot, 2, x86::rsi);
    alu(X86Encoding::Alu::And, x86::rdx, x86::rsi);
    alu(X86Encoding::Alu::Or, x86::rdx, x86::rdi);
    if (doubleword) {
        // The word pair was swapped into register order for the merge, so it is swapped back
        // before it is written.
        shift(X86Encoding::Shift::Rol, x86::rdx, 32);
        mov(x86::qword_ptr(S0, x86::rax), x86::rdx);
    } else {
        mov(x86::dword_ptr(S0, x86::rax), x86::edx);
    }
}

void LiveGenerator::begin_function(const std::string& name, size_t index, std::ostream&) {
    State& s = *state_;
    auto& a = s.a();
    // A function may be begun once, with an index below the count given to the constructor; a
    // second start would bind its label twice.
    if (index >= s.func_labels.size() || s.func_started[index]) return s.fail();
    s.func_name = name;
    s.in_function = true;
    s.func_started[index] = true;
    a.align(AlignMode::kCode, 16);
    a.bind(s.func_labels[index]);
    using Alu = X86Encoding::Alu;
    X86Encoding entry;
    // The order is the reverse of the pops in function_return. Entry leaves the stack 8 bytes off
    // a 16-byte boundary, and five pushes of 8 bytes bring it back, so calls made from the body
    // are correctly aligned.
    entry.push(x86::rbx).push(x86::r12).push(x86::r13).push(x86::r14).push(x86::r15);
    // 0x80000000 is added through a register because it is one more than the largest signed 32-bit
    // displacement. The 32-bit move zero-extends it, so the sum is rdram + 2^31.
    entry.move_u32(x86::eax, 0x80000000u).lea(S0, x86::ptr(x86::rdi, x86::rax)).move(S1, x86::rsi);
    entry.alu(Alu::Xor, S2.r32(), S2.r32()).alu(Alu::Xor, S3.r32(), S3.r32()).alu(Alu::Xor, S4.r32(), S4.r32());
    s.put(entry, [&](x86::Assembler& c) {
        c.push(x86::rbx);
        c.push(x86::r12);
        c.push(x86::r13);
        c.push(x86::r14);
        c.push(x86::r15);
        c.mov(x86::eax, Imm(0x80000000u));
        c.lea(S0, x86::ptr(x86::rdi, x86::rax));
        c.mov(S1, x86::rsi);
        c.xor_(S2.r32(), S2.r32());
        c.xor_(S3.r32(), S3.r32());
        c.xor_(S4.r32(), S4.r32());
    });
    // The hook call comes after the setup above because guest_args() reads S0 and S1. A hook
    // registered without a run_hook function fails the run.
    if (auto hook = s.in.entry_hooks.find(index); hook != s.in.entry_hooks.end()) {
        if (!s.in.run_hook) return s.fail();
        s.guest_args();
        a.mov(x86::rdx, Imm(static_cast<uint64_t>(hook->second)));
        s.call_host(s.in.run_hook);
    }
}

// Closes the function: each label that was jumped to must have been placed, and each case name
// must have a label. Label names are then forgotten, so different functions can use the same ones.
void LiveGenerator::end_function() {
    State& s = *state_;
    if (s.open_branch) s.fail();
    for (auto& [name, label] : s.labels) {
        if (!s.code.isLabelBound(label)) {
            s.fail();
            s.a().bind(label);  // keeps the holder consistent; the run has failed
        }
    }
    // Has to run before the labels are cleared, since this is where case names turn into labels.
    // The addresses behind them are filled in by finish().
    for (State::PendingSwitch& pending : s.pending_switches) {
        State::SwitchTable table{{}, pending.host_table};
        for (const std::string& name : pending.names) {
            auto found = s.labels.find(name);
            if (found == s.labels.end()) {
                s.fail();
                continue;
            }
            table.cases.push_back(found->second);
        }
        s.switch_tables.push_back(std::move(table));
    }
    s.labels.clear();
    s.pending_switches.clear();
    s.open_branch.reset();
    s.in_function = false;
}

// Looks the target up each time the call runs. get_function returns a host pointer in rax, which
// guest_args() leaves intact for the call that follows.
void LiveGenerator::call_address(uint32_t vram) {
    State& s = *state_;
    if (!s.in.get_function) return s.fail();
    s.a().mov(x86::edi, Imm(vram));
    s.call_host(s.in.get_function);
    s.guest_args();
    s.a().call(x86::rax);
}

void LiveGenerator::call_register(uint32_t reg) {
    State& s = *state_;
    if (!s.in.get_function) return s.fail();
    if (reg == 0) {
        s.a().xor_(x86::edi, x86::edi);
    } else {
        // The lookup takes the low 32 bits of the register; the sign extension of a guest address
        // is dropped.
        s.a().mov(x86::edi, gpr_low(reg));
    }
    s.call_host(s.in.get_function);
    s.guest_args();
    s.a().call(x86::rax);
}

void LiveGenerator::call_symbol(const Context&, uint16_t section, uint32_t symbol_index, uint32_t target_offset) {
    State& s = *state_;
    // The call goes through a data slot, so linking later means writing a pointer and leaves the
    // code unchanged.
    uint64_t* target = &s.call_targets.emplace_back(reinterpret_cast<uint64_t>(&unpatched_call));
    s.a().mov(x86::rax, Imm(reinterpret_cast<uint64_t>(target)));
    s.guest_args();
    s.a().call(x86::qword_ptr(x86::rax));
    // Import slots are grouped by symbol index, so one import can fill many call sites at once.
    // The others are listed one by one, in the order they were emitted.
    if (section == section_import) {
        s.import_calls.emplace(symbol_index, target);
    } else {
        s.symbol_calls.emplace_back(static_cast<uint64_t>(section) | static_cast<uint64_t>(target_offset) << 32,
                                    target);
    }
}

void LiveGenerator::call_local_function(const Context&, size_t function_index) {
    State& s = *state_;
    if (function_index >= s.func_labels.size()) return s.fail();
    s.guest_args();
    // The callee's label may still be unbound here; asmjit patches the call when that function
    // begins.
    s.a().call(s.func_labels[function_index]);
    s.local_calls.push_back(function_index);
}

// Generated code here reaches functions by index, address or symbol slot, so a call that has just
// a name cannot be resolved.
void LiveGenerator::call_named(const std::string&) { state_->fail(); }

void LiveGenerator::jump_to_label(const std::string& name) {
    State& s = *state_;
    // The first mention of a name, whether a jump or the placement, creates its label, which lets
    // forward and backward jumps use the same path.
    auto [it, inserted] = s.labels.try_emplace(name);
    if (inserted) it->second = s.a().newLabel();
    s.a().jmp(it->second);
}

void LiveGenerator::place_label(const std::string& name) {
    State& s = *state_;
    auto [it, inserted] = s.labels.try_emplace(name);
    if (inserted) {
        it->second = s.a().newLabel();
    } else if (s.code.isLabelBound(it->second)) {
        // Placing the same name twice in one function is an error, as jumps to it would be
        // ambiguous.
        return s.fail();
    }
    s.a().bind(it->second);
}

void LiveGenerator::note_table_index(const JumpTable&, uint32_t) {}

// Emits the compare and a jump on the opposite condition to `skip`. The code emitted before
// close_branch() is therefore what runs when the branch is taken.
void LiveGenerator::open_branch(const BranchLift& br, const InstrFields& f) {
    State& s = *state_;
    auto& a = s.a();
    if (s.open_branch) return s.fail();
    if (br.first_transform != UnaryKind::Move && br.first_transform != UnaryKind::ToSigned64) return s.fail();
    if (br.second_transform != UnaryKind::Move) return s.fail();
    if (is_low32(br.first) || is_low32(br.second) || f.reloc_type != 0) return s.fail();
    // The comparison reads the context slots directly where it can; the
    // flags are those of comparing the two values in registers.
    bool second_zero = br.second == OperandKind::Zero || (is_gpr(br.second) && operand_register(br.second, f) == 0);
    if (second_zero && is_gpr(br.first) && operand_register(br.first, f) != 0) {
        s.alu(X86Encoding::Alu::Cmp, gpr(operand_register(br.first, f)), 0);
    } else if (is_gpr(br.second) && !second_zero) {
        if (!s.load(x86::rax, br.first, f)) return s.fail();
        s.alu(X86Encoding::Alu::Cmp, x86::rax, gpr(operand_register(br.second, f)));
    } else {
        if (!s.load(x86::rax, br.first, f) || !s.load(x86::rcx, br.second, f)) return s.fail();
        s.alu(X86Encoding::Alu::Cmp, x86::rax, x86::rcx);
    }
    bool is_signed = br.first_transform == UnaryKind::ToSigned64;
    Label skip = a.newLabel();
    switch (br.comparison) {
    case BinaryKind::Equal: a.jne(skip); break;
    case BinaryKind::NotEqual: a.je(skip); break;
    case BinaryKind::Less: is_signed ? a.jge(skip) : a.jae(skip); break;
    case BinaryKind::LessEqual: is_signed ? a.jg(skip) : a.ja(skip); break;
    case BinaryKind::Greater: is_signed ? a.jle(skip) : a.jbe(skip); break;
    case BinaryKind::GreaterEqual: is_signed ? a.jl(skip) : a.jb(skip); break;
    default:
        // The label is bound even on this failing path, so none is left dangling in the holder.
        a.bind(skip);
        return s.fail();
    }
    s.open_branch = skip;
}

void LiveGenerator::close_branch() {
    State& s = *state_;
    if (!s.open_branch) return s.fail();
    s.a().bind(*s.open_branch);
    s.open_branch.reset();
}

// Turns a guest table into a table of host addresses. `reg` has to hold the address of the chosen
// guest entry, not its content or its index, because the table's own address is subtracted from
// it.
void LiveGenerator::open_switch(const Context& context, const JumpTable& table, uint32_t reg) {
    State& s = *state_;
    auto& a = s.a();
    State::PendingSwitch pending;
    // The names must match those given to place_label; end_function fails the run for a name it
    // cannot find.
    for (uint32_t entry : table.entries) pending.names.push_back(fmt::format("L_{:08X}", entry));
    // The array gets its final address now, which the code below embeds, while its contents wait
    // for finish(). Moving the unique_ptr does not move the array.
    auto host = std::make_unique<uint64_t[]>(table.entries.size());
    pending.host_table = host.get();
    s.host_tables.push_back(std::move(host));
    s.pending_switches.push_back(std::move(pending));

    if (reg == 0) {
        a.xor_(x86::eax, x86::eax);
    } else {
        a.mov(x86::eax, gpr_low(reg));
    }
    if (table.section_index >= context.sections.size()) return s.fail();
    const Section& section = context.sections[table.section_index];
    uint32_t base = table.vram;
    // A relocatable section may be loaded elsewhere, so the table keeps its offset within the
    // section and takes the loaded address as base. If a section index map was supplied, it
    // translates the index first.
    if (section.relocatable) {
        uint64_t index = table.section_index;
        if (!s.in.section_index_map.empty()) {
            if (index >= s.in.section_index_map.size()) return s.fail();
            index = s.in.section_index_map[index];
        }
        if (index >= s.in.local_section_addresses.size()) return s.fail();
        base = s.in.local_section_addresses[index] + (table.vram - section.vram);
    }
    // Leaves the byte offset into the guest table. An address below the table wraps to a large
    // unsigned number, so the single unsigned test below catches both ends.
    a.sub(x86::eax, Imm(base));
    Label stub = a.newLabel();
    a.cmp(x86::eax, Imm(static_cast<uint32_t>(4 * table.entries.size())));
    a.jae(stub);
    s.switch_errors.push_back({table.jr_vram, table.vram, stub, s.func_name});
    a.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(s.pending_switches.back().host_table)));
    // Guest entries are 4 bytes and host entries 8, so the offset is scaled by 2: the fourth entry
    // has offset 12 and is read at 24.
    a.jmp(x86::qword_ptr(x86::rcx, x86::rax, 1));
}

// Cases need no code of their own, as the indirect jump goes straight to their labels, and
// out-of-range values go to the stub that finish() emits.
void LiveGenerator::switch_case(size_t, const std::string&) {}
void LiveGenerator::switch_default(uint32_t, uint32_t) {}
void LiveGenerator::close_switch() {}

void LiveGenerator::return_from_function(const Context&, size_t function_index) {
    State& s = *state_;
    auto& a = s.a();
    // The hook runs before the registers are popped, because its arguments come from S0 and S1,
    // which still hold this function's values here.
    if (auto hook = s.in.return_hooks.find(function_index); hook != s.in.return_hooks.end()) {
        if (!s.in.run_hook) return s.fail();
        s.guest_args();
        a.mov(x86::rdx, Imm(static_cast<uint64_t>(hook->second)));
        s.call_host(s.in.run_hook);
    }
    s.function_return();
}

void LiveGenerator::guard_fr_mode(uint32_t) {}
void LiveGenerator::guard_nan(uint32_t, bool) {}

void LiveGenerator::read_status(uint32_t reg) {
    State& s = *state_;
    if (!s.in.cop0_status_read) return s.fail();
    // The handler must exist even when the result would be discarded, but no call is emitted for
    // register 0.
    if (reg == 0) return;
    s.a().mov(x86::rdi, S1);
    s.call_host(s.in.cop0_status_read);
    // The 32-bit result is sign-extended, as other word results are, before it fills the 64-bit
    // slot.
    s.a().movsxd(x86::rax, x86::eax);
    s.a().mov(gpr(reg), x86::rax);
}

void LiveGenerator::write_status(uint32_t reg) {
    State& s = *state_;
    if (!s.in.cop0_status_write) return s.fail();
    s.a().mov(x86::rdi, S1);
    if (reg == 0) {
        s.a().xor_(x86::esi, x86::esi);
    } else {
        s.a().mov(x86::esi, gpr_low(reg));
    }
    s.call_host(s.in.cop0_status_write);
}

void LiveGenerator::read_fp_control(uint32_t reg) {
    State& s = *state_;
    if (reg == 0) return;
    s.call_host(&read_rounding_mode);
    s.a().movsxd(x86::rax, x86::eax);
    s.a().mov(gpr(reg), x86::rax);
}

void LiveGenerator::write_fp_control(uint32_t reg) {
    State& s = *state_;
    if (reg == 0) {
        // Register 0 still makes the call, with the value 0, because the write has an effect
        // beyond the register.
        s.a().xor_(x86::edi, x86::edi);
    } else {
        s.a().mov(x86::edi, gpr_low(reg));
    }
    s.call_host(&write_rounding_mode);
}

// Computes into S4 (lo) and S3 (hi). Both operands are loaded into rax and rcx first, so rs and rt
// may be the same register.
void LiveGenerator::multiply_divide(InstrId id, uint32_t rs, uint32_t rt) {
    State& s = *state_;
    auto& a = s.a();
    auto load32 = [&](const x86::Gp& dst, uint32_t n, bool sign) {
        if (n == 0) {
            s.zero(dst);
        } else if (sign) {
            s.movsxd(dst, gpr_low(n));
        } else {
            s.mov(dst.r32(), gpr_low(n));
        }
    };
    auto load64 = [&](const x86::Gp& dst, uint32_t n) {
        if (n == 0) {
            s.zero(dst);
        } else {
            s.mov(dst, gpr(n));
        }
    };
    // Division by zero: hi = dividend, lo = -1 (or 1 for a negative signed
    // dividend), as the console's divider leaves them.
    auto by_zero = [&](bool is_signed, bool narrow) {
        if (narrow) {
            s.movsxd(S3, x86::eax);
        } else {
            s.mov(S3, x86::rax);
        }
        s.mov_imm(S4, -1);
        if (is_signed) {
            Label keep = a.newLabel();
            s.test(x86::rax, x86::rax);
            a.jns(keep);
            s.mov_imm(S4, 1);
            a.bind(keep);
        }
    };
    switch (id) {
    case InstrId::mult:
    case InstrId::multu: {
        bool sign = id == InstrId::mult;
        load32(x86::rax, rs, sign);
        load32(x86::rcx, rt, sign);
        // Operands are widened to 64 bits by sign or by zero, so the low 64 bits of one imul are
        // the full product either way. For multu, 0xFFFFFFFF * 2 is 0x1FFFFFFFE: hi is 1 and lo is
        // 0xFFFFFFFE, sign-extended.
        s.imul(x86::rax, x86::rcx);
        s.movsxd(S4, x86::eax);
        s.shift(X86Encoding::Shift::Sar, x86::rax, 32);
        s.mov(S3, x86::rax);
        return;
    }
    case InstrId::dmult:
    case InstrId::dmultu:
        load64(x86::rax, rs);
        load64(x86::rcx, rt);
        if (id == InstrId::dmult) {
            // The one-operand forms give all 128 bits, low half in rax and high half in rdx, and
            // here signedness does change the high half.
            s.group_f7(x86::Inst::kIdImul, 5, x86::rcx);
        } else {
            s.group_f7(x86::Inst::kIdMul, 4, x86::rcx);
        }
        s.mov(S4, x86::rax);
        s.mov(S3, x86::rdx);
        return;
    case InstrId::div:
    case InstrId::divu:
    case InstrId::ddiv:
    case InstrId::ddivu: {
        bool is_signed = id == InstrId::div || id == InstrId::ddiv;
        bool narrow = id == InstrId::div || id == InstrId::divu;
        if (narrow) {
            // 32-bit operands divide as 64-bit values, so -2^31 / -1 cannot trap.
            load32(x86::rax, rs, is_signed);
            load32(x86::rcx, rt, is_signed);
        } else {
            load64(x86::rax, rs);
            load64(x86::rcx, rt);
        }
        Label divide = a.newLabel(), done = a.newLabel();
        // The x86 divide traps on a zero divisor, so that case is sent to by_zero() and never
        // reaches the instruction.
        s.test(x86::rcx, x86::rcx);
        a.jnz(divide);
        by_zero(is_signed, narrow);
        a.jmp(done);
        a.bind(divide);
        if (id == InstrId::ddiv) {
            Label ordinary = a.newLabel();
            // INT64_MIN / -1 overflows and would trap as well. With the divisor changed to 1 the
            // quotient is INT64_MIN, the wrapped result, and the remainder is 0.
            s.alu(X86Encoding::Alu::Cmp, x86::rcx, -1);
            a.jne(ordinary);
            s.mov_imm(x86::rdx, INT64_MIN);
            s.alu(X86Encoding::Alu::Cmp, x86::rax, x86::rdx);
            a.jne(ordinary);
            s.mov_imm(x86::ecx, 1);
            a.bind(ordinary);
        }
        if (is_signed) {
            // The dividend is the 128-bit pair rdx:rax, so rdx has to be filled with the sign for
            // a signed divide and with zero for an unsigned one.
            s.cqo();
            s.group_f7(x86::Inst::kIdIdiv, 7, x86::rcx);
        } else {
            s.zero(x86::edx);
            s.group_f7(x86::Inst::kIdDiv, 6, x86::rcx);
        }
        if (narrow) {
            // Quotient and remainder are cut to 32 bits and sign-extended. For -2^31 / -1 the
            // 64-bit quotient 0x80000000 becomes 0xFFFFFFFF80000000.
            s.movsxd(S4, x86::eax);
            s.movsxd(S3, x86::edx);
        } else {
            s.mov(S4, x86::rax);
            s.mov(S3, x86::rdx);
        }
        a.bind(done);
        return;
    }
    default: s.fail(); return;
    }
}

void LiveGenerator::system_call(uint32_t vram) {
    State& s = *state_;
    // Without a handler there is nothing sound to call: the run fails.
    if (!s.in.syscall_handler) return s.fail();
    s.guest_args();
    s.a().mov(x86::edx, Imm(vram));
    s.call_host(s.in.syscall_handler);
}

void LiveGenerator::break_trap(uint32_t vram) {
    State& s = *state_;
    if (!s.in.do_break) return s.fail();
    s.a().mov(x86::edi, Imm(vram));
    s.call_host(s.in.do_break);
}

void LiveGenerator::idle_wait() {
    State& s = *state_;
    if (!s.in.idle_wait) return s.fail();
    s.a().lea(x86::rdi, x86::ptr(S0, kseg0));
    s.call_host(s.in.idle_wait);
}

void LiveGenerator::raise_event(uint32_t event_index) {
    State& s = *state_;
    if (!s.in.trigger_event) return s.fail();
    s.guest_args();
    // The base index is added while generating, so the code carries the final event number as a
    // constant.
    s.a().mov(x86::edx, Imm(event_index + s.in.base_event_index));
    s.call_host(s.in.trigger_event);
}

void LiveGenerator::annotate(const std::string&) {}

// Ends the run: emits the switch error stubs, puts the code into executable memory, then fills in
// everything that needed final addresses. Call it once, after the last end_function(), since it
// moves storage out of the state. A failure returns an output without code.
LiveGeneratorOutput LiveGenerator::finish() {
    State& s = *state_;
    auto& a = s.a();
    LiveGeneratorOutput out;
    if (s.error) return out;
    for (size_t callee : s.local_calls) {
        // A direct call to a function that was never begun has nowhere to go, so the run is
        // rejected before any memory is allocated.
        if (!s.func_started[callee]) return out;
    }
    if (!s.switch_errors.empty()) {
        if (!s.in.switch_error) return out;
        Label shared_return = a.newLabel();
        for (const State::SwitchError& rec : s.switch_errors) {
            // The stub embeds the address of this copy, so the output has to own it for as long as
            // the code exists.
            auto name = std::make_unique<char[]>(rec.func_name.size() + 1);
            std::memcpy(name.get(), rec.func_name.c_str(), rec.func_name.size() + 1);
            // The stub is entered by a jump from inside the function, with its registers still
            // pushed. That is why it ends in the shared return, which pops them, rather than in a
            // bare ret.
            a.bind(rec.stub);
            a.mov(x86::rdi, Imm(reinterpret_cast<uint64_t>(name.get())));
            a.mov(x86::esi, Imm(rec.vram));
            a.mov(x86::edx, Imm(rec.table_vram));
            s.call_host(s.in.switch_error);
            a.jmp(shared_return);
            out.name_strings.push_back(std::move(name));
        }
        a.bind(shared_return);
        s.function_return();
    }
    // The final return was encoded directly and may still be pending; without the flush it would
    // be missing from the code that is added below.
    s.as->flush();
    if (s.error) return LiveGeneratorOutput{};

    void* fn = nullptr;
    // Copies the finished code into executable memory and resolves its label references. Host
    // addresses are known only from here on.
    if (jit_runtime().add(&fn, &s.code) != kErrorOk || !fn) return LiveGeneratorOutput{};
    auto* base = static_cast<uint8_t*>(fn);
    auto address_of = [&](const Label& label) { return base + s.code.labelOffsetFromBase(label); };

    out.code = fn;
    out.code_size = s.code.codeSize();
    out.functions.resize(s.func_labels.size(), nullptr);
    for (size_t i = 0; i < s.func_labels.size(); i++) {
        // Functions that were never begun stay null in the list, which keeps its positions equal
        // to the function indices.
        if (s.func_started[i]) out.functions[i] = reinterpret_cast<portrt::GuestFunction*>(address_of(s.func_labels[i]));
    }
    for (auto& [key, target] : s.symbol_calls) out.symbol_calls.push_back({key, target});
    out.import_calls = std::move(s.import_calls);
    for (State::SwitchTable& table : s.switch_tables) {
        for (size_t i = 0; i < table.cases.size(); i++) {
            // The code already holds the address of this array, so writing the entries completes
            // the switch.
            table.host_table[i] = reinterpret_cast<uint64_t>(address_of(table.cases[i]));
        }
    }
    out.host_tables = std::move(s.host_tables);
    // The elements keep their addresses when the deque is moved, so the pointers embedded in the
    // code and those listed in symbol_calls and import_calls stay valid.
    out.call_targets = std::move(s.call_targets);
    out.good = true;
    s.error = false;
    return out;
}

// Assigning releases whatever `code` holds, so this needs `code` to start out null.
LiveGeneratorOutput::LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept { *this = std::move(other); }

LiveGeneratorOutput& LiveGeneratorOutput::operator=(LiveGeneratorOutput&& other) noexcept {
    // Without this test a self-move would release the very code it is meant to keep.
    if (this != &other) {
        if (code) jit_runtime().release(code);
        good = other.good;
        name_strings = std::move(other.name_strings);
        host_tables = std::move(other.host_tables);
        code = other.code;
        code_size = other.code_size;
        functions = std::move(other.functions);
        symbol_calls = std::move(other.symbol_calls);
        import_calls = std::move(other.import_calls);
        executable_offset = other.executable_offset;
        call_targets = std::move(other.call_targets);
        other.good = false;
        // The source gives up the code, so its destructor does not release memory that now belongs
        // to this object.
        other.code = nullptr;
        other.code_size = 0;
    }
    return *this;
}

LiveGeneratorOutput::~LiveGeneratorOutput() {
    if (code) jit_runtime().release(code);
}

// Links one call site by its position in symbol_calls; at() throws for a position out of range.
// The generated call reads the slot each time it runs, so the new address applies from the next
// call.
void LiveGeneratorOutput::set_reference_symbol_jump(size_t entry, const void* host_address) {
    *symbol_calls.at(entry).call_site = reinterpret_cast<uint64_t>(host_address);
}

void LiveGeneratorOutput::populate_import_symbol_jumps(size_t import_index, const void* host_address) {
    // Fills each call site of the import. An index that no call used gives an empty range, and
    // nothing happens.
    auto [begin, end] = import_calls.equal_range(import_index);
    for (auto it = begin; it != end; ++it) *it->second = reinterpret_cast<uint64_t>(host_address);
}

}  // namespace MipsLift
