// Translation of MIPS functions into generator operations: one instruction
// with its rules and tables, the control-transfer rules shared by calls and
// branches, and the whole-function driver.

#include "MipsLift/translate.hpp"

#include <cstdio>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "MipsLift/live_generator.hpp"

namespace MipsLift {

namespace {

// The link register. A jr through it is translated as a return, and a jalr must name it as its
// destination.
constexpr uint32_t reg_ra = 31;
// The one cop0 register that mfc0 and mtc0 accept; another number makes translation fail.
constexpr uint32_t cop0_status = 12;
constexpr uint32_t fcr31 = 31;

// Reverses the four bytes of an instruction word before it is decoded: 0x12345678 becomes
// 0x78563412, with the two masks keeping the middle bytes 0x3400 and 0x560000.
uint32_t byteswap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Tells which instructions own a delay slot and so may not stand in one. The four jumps are listed
// by name because they are tested apart from is_branch().
bool is_control_transfer(const Instruction& in) {
    switch (in.id()) {
    case InstrId::j:
    case InstrId::jal:
    case InstrId::jr:
    case InstrId::jalr: return true;
    default: return in.is_branch();
    }
}

// The relocation of one instruction as translation sees it.
struct InstrReloc {
    // Stays true even when the record turns out to have no effect, in which case the other fields
    // keep their defaults.
    bool present = false;  // a relocation record sits at this instruction
    uint8_t type = 0;
    uint16_t section = 0;
    uint32_t offset = 0;
    bool has_symbol = false;
    uint32_t symbol_index = 0;
};

// A range test over the enumerators, so every float operand kind must stay between FprD and
// FprTRaw64 and no other kind may be placed among them.
bool is_float_operand(OperandKind k) { return k >= OperandKind::FprD && k <= OperandKind::FprTRaw64; }
// Only operands read as float values qualify. The Low32 and Raw64 kinds carry integers or plain
// bits, for which a NaN test has no meaning.
bool is_nan_checked_input(OperandKind k) {
    return k == OperandKind::FprS || k == OperandKind::FprT || k == OperandKind::FprSDouble ||
           k == OperandKind::FprTDouble;
}

// The four tables by identity as one dense array, built once from the maps,
// so each instruction costs four array reads instead of four hash lookups.
struct TableIndex {
    // Indexed by InstrId; a null pointer means the instruction has no entry in that table. The
    // pointers refer to the elements of the maps in tables.cpp, which are const and outlive this
    // index.
    const BinaryLift* binary[static_cast<size_t>(InstrId::count)] = {};
    const UnaryLift* unary[static_cast<size_t>(InstrId::count)] = {};
    const BranchLift* branch[static_cast<size_t>(InstrId::count)] = {};
    const StoreLift* store[static_cast<size_t>(InstrId::count)] = {};

    TableIndex() {
        for (const auto& [id, lift] : binary_lifts()) binary[static_cast<size_t>(id)] = &lift;
        for (const auto& [id, lift] : unary_lifts()) unary[static_cast<size_t>(id)] = &lift;
        for (const auto& [id, lift] : branch_lifts()) branch[static_cast<size_t>(id)] = &lift;
        for (const auto& [id, lift] : store_lifts()) store[static_cast<size_t>(id)] = &lift;
    }
};

// Built on the first call, and C++ makes that initialization thread-safe. The first call must come
// after the maps in tables.cpp have been constructed, so do not translate from a static
// initializer.
const TableIndex& table_index() {
    static const TableIndex index;
    return index;
}

// Label names are built for most instructions, so they are written by hand
// into a reused string instead of going through a format string.
void hex8(std::string& out, uint32_t v) {
    // Walks from the top four bits down, so the result has eight uppercase digits with leading
    // zeros: 0x1A2C gives 00001A2C. Jumps and label placements must agree on this spelling.
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 15]);
}

void decimal(std::string& out, uint32_t v) {
    // Ten characters hold the largest value, 4294967295. The digits come out lowest first and are
    // then pushed in reverse; the do loop runs at least once, so zero yields "0" and not an empty
    // name.
    char buf[10];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) out.push_back(buf[--n]);
}

// Both methods overwrite the same string and return a reference to it. A returned name is good
// only until the next call on the same object, so pass it on at once and never hold two.
class LabelName {
public:
    // "L_{:08X}"
    const std::string& branch(uint32_t target) {
        name_.assign("L_");
        hex8(name_, target);
        return name_;
    }
    // "skip_{}" and "after_{}"
    const std::string& numbered(const char* prefix, uint32_t n) {
        name_.assign(prefix);
        decimal(name_, n);
        return name_;
    }

private:
    std::string name_;
};

// Translates the instructions of one function. process() handles one instruction and calls back
// into itself through delay_slot() when a jump or branch must emit the following instruction
// first; call_rule() and branch_rule() are the two ways control leaves an instruction. The object
// keeps references to the tables, the instructions and the output, so these must outlive it and
// must not be reallocated while it is in use.
class FunctionTranslation {
public:
    // `text_generator` is false for the live generator, which ignores the
    // text trace, the annotations and the FR-mode and NaN guards: none of
    // them is then made.
    FunctionTranslation(Generator& generator, const Context& context, const Function& function, size_t func_index,
                        const std::vector<JumpTable>& jump_tables, const std::set<uint32_t>& jump_table_loads,
                        const std::vector<Instruction>& instructions, std::ostream& out, bool live,
                        std::vector<std::vector<uint32_t>>& static_funcs, bool text_generator = true)
        : gen_(generator), ctx_(context), func_(function), func_index_(func_index), tables_(jump_tables),
          table_loads_(jump_table_loads), instrs_(instructions), out_(out), live_(live),
          text_generator_(text_generator), static_funcs_(static_funcs) {
        // With a section index out of range the pointer stays null, and every instruction is then
        // treated as having no relocation.
        if (func_.section_index < ctx_.sections.size()) relocs_ = &ctx_.sections[func_.section_index].relocs;
    }

    bool process(InstructionSite site, bool& out_link, bool& out_skip);

private:
    bool delay_slot(const InstructionSite& site, bool indent);
    bool call_rule(const InstructionSite& site, const InstrReloc& reloc, uint32_t target, bool tail, bool& out_link);
    bool branch_rule(const InstructionSite& site, uint32_t target, bool& out_link);
    InstrReloc relocation_at(size_t reloc_index, uint32_t vram) const;
    bool function_starts_at(uint32_t vram) const {
        auto found = ctx_.functions_at_vram.find(vram);
        return found != ctx_.functions_at_vram.end() && !found->second.empty();
    }
    // The end is exclusive: a function at 0x80001000 with 4 words covers targets up to 0x8000100C,
    // and 0x80001010 is already outside.
    bool inside(uint32_t vram) const {
        return vram >= func_.vram && vram < func_.vram + static_cast<uint32_t>(func_.words.size() * 4);
    }
    void guards(bool check_fr, bool check_nan, OperandKind output, std::initializer_list<OperandKind> inputs,
                const InstrFields& f);

    Generator& gen_;
    const Context& ctx_;
    const Function& func_;
    size_t func_index_;
    const std::vector<JumpTable>& tables_;
    const std::set<uint32_t>& table_loads_;
    const std::vector<Instruction>& instrs_;
    std::ostream& out_;
    bool live_;
    bool text_generator_;
    std::vector<std::vector<uint32_t>>& static_funcs_;
    const std::vector<Reloc>* relocs_ = nullptr;
    const TableIndex& table_index_ = table_index();
    std::string annotation_;  // reused for every instruction of the function
    LabelName label_;
};

// Reduces the record under the cursor to what translation needs. The cursor is only a hint: unless
// the record's address equals this instruction's, an empty result comes back.
InstrReloc FunctionTranslation::relocation_at(size_t reloc_index, uint32_t vram) const {
    InstrReloc r;
    if (!relocs_ || reloc_index >= relocs_->size()) return r;
    const Reloc& rec = (*relocs_)[reloc_index];
    if (rec.address != vram) return r;
    r.present = true;
    uint16_t s = rec.target_section;
    // A target in a fixed section already has its final address in the instruction word, so such a
    // record needs no further work unless it refers to a symbol.
    bool local_fixed = s == section_absolute || (s < ctx_.sections.size() && !ctx_.sections[s].relocatable);
    if (!rec.is_reference && local_fixed) return r;  // no effect
    r.type = rec.type;
    r.section = s;
    r.offset = rec.target_offset;
    // Only these three types carry a symbol onward. Other reference records keep their type,
    // section and offset but count as having no symbol.
    if (rec.is_reference && (rec.type == reloc_mips_26 || rec.type == reloc_mips_hi16 || rec.type == reloc_mips_lo16)) {
        r.has_symbol = true;
        r.symbol_index = rec.symbol_index;
        // When the referenced sections are not relocatable, address halves can be taken from the
        // instruction itself, so the HI16 or LO16 record is dropped. A MIPS_R_26 record keeps its
        // symbol, because the call is made through it.
        if (s != section_import && s != section_event && !ctx_.game_sections_relocatable) {
            bool game_fixed = s == section_absolute || s >= ctx_.game_sections.size() || !ctx_.game_sections[s].relocatable;
            if (game_fixed && (rec.type == reloc_mips_hi16 || rec.type == reloc_mips_lo16)) {
                r.type = 0;
                r.has_symbol = false;
                r.symbol_index = 0;
            }
        }
    }
    // Aliasing comes last because the tests above index the section lists with the number stored
    // in the record.
    if (auto alias = ctx_.section_index_aliases.find(r.section); alias != ctx_.section_index_aliases.end()) {
        r.section = alias->second;
    }
    return r;
}

// Emits the instruction after a jump or branch ahead of the transfer, as the hardware runs it.
// translate() visits the same instruction again in its normal place, so a slot is emitted twice:
// once for the path that leaves and once for the path that falls through or enters at the slot's
// own label.
bool FunctionTranslation::delay_slot(const InstructionSite& site, bool indent) {
    size_t next = site.instr_index + 1;
    // A jump that is the last word of the function has no slot here; nothing is emitted and
    // translation goes on.
    if (next >= instrs_.size()) return true;
    const Instruction& slot = instrs_[next];
    // A jump in a delay slot would recurse through every following slot; no
    // compiler emits one, so the function is refused.
    if (is_control_transfer(slot)) {
        fmt::print(stderr, "Control transfer in the delay slot at 0x{:08X} in {}\n", slot.vram(), func_.name);
        return false;
    }
    size_t cursor = site.reloc_index;
    uint32_t vram = instrs_[site.instr_index].vram();
    // The slot needs its own relocation record. If the cursor is still on the jump's record, move
    // to the next one: for a jump at 0x80001000 with records at 0x80001000 and 0x80001004, the
    // slot gets the second. A cursor already at or past the slot stays put.
    if (relocs_ && cursor < relocs_->size() && (*relocs_)[cursor].address < vram + 4 && cursor + 1 < relocs_->size()) {
        cursor++;
    }
    // The slot's link and skip results are dropped; they could be set only by a control transfer,
    // which was refused above. prev_link is passed as false so that the after_ label is not placed
    // by this first copy.
    bool link = false, skip = false;
    return process({next, indent, false, site.link_counter, cursor}, link, skip);
}

// Emits a call in a fixed order: resolve the target, emit the delay slot, call, then jump to the
// after_ label. A tail call leaves out the last step, and the caller must emit the return itself.
// It returns false, with a target it cannot resolve, before the slot or the call has been emitted.
bool FunctionTranslation::call_rule(const InstructionSite& site, const InstrReloc& reloc, uint32_t target, bool tail,
                                    bool& out_link) {
    // An import of an event is not a function call: the symbol index is handed to raise_event and
    // no target is looked up.
    if (reloc.present && reloc.section == section_event && reloc.has_symbol) {
        out_link = !tail;
        if (!delay_slot(site, false)) return false;
        gen_.raise_event(reloc.symbol_index);
        if (out_link) gen_.jump_to_label(label_.numbered("after_", site.link_counter));
        return true;
    }

    // Has no initial value because each path below either sets it or returns false.
    enum class Emit { Local, Named, Address, Symbol } emit;
    size_t callee = 0;
    std::string static_name;
    if (!reloc.has_symbol) {
        uint16_t section = reloc.present && reloc.section < 65500 ? reloc.section : func_.section_index;
        switch (find_call_target(ctx_, section, target, callee)) {
        case CallTarget::Found: emit = Emit::Local; break;
        case CallTarget::Static:
            // The caller must supply one list for each section, since the section index selects
            // the list directly.
            if (func_.section_index >= static_funcs_.size()) {
                fmt::print(stderr, "No static-function list for section {} of {}\n", func_.section_index, func_.name);
                return false;
            }
            // The name is built from section and address, for example static_3_80001A2C, and the
            // target is recorded so that the function can be produced later. Each call pushes its
            // target again, so the list may hold duplicates.
            static_name = fmt::format("static_{}_{:08X}", func_.section_index, target);
            static_funcs_[func_.section_index].push_back(target);
            emit = Emit::Named;
            break;
        case CallTarget::Ambiguous:
            // Under force_call_lookup every target comes back as ambiguous, so the message would
            // appear for each call and say nothing.
            if (!ctx_.force_call_lookup) {
                fmt::print(stderr,
                           "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                           target, func_.name);
            }
            emit = Emit::Address;
            break;
        case CallTarget::None:
        default: fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target); return false;
        }
    } else {
        // With a symbol the address in the instruction is not used, and only the jump type of
        // relocation makes sense on a call.
        if (reloc.type != reloc_mips_26) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", reloc.type, func_.name);
            return false;
        }
        if (!ctx_.skip_jal_addend_check) {
            uint32_t symbol_offset = 0;
            if (reloc.section == section_import) {
                if (reloc.symbol_index >= ctx_.imports.size()) return false;
                symbol_offset = ctx_.imports[reloc.symbol_index].offset;
            } else {
                if (reloc.symbol_index >= ctx_.game_symbols.size()) return false;
                symbol_offset = ctx_.game_symbols[reloc.symbol_index].offset;
            }
            // The record's offset must equal the symbol's own offset. A symbol at 0x40 with a
            // record for 0x48 means a call 8 bytes into it, which a call by symbol cannot express,
            // so the function is refused.
            if (symbol_offset != reloc.offset) {
                fmt::print(stderr, "Function {} uses a MIPS_R_26 addend, which is not supported yet\n", func_.name);
                return false;
            }
        }
        emit = Emit::Symbol;
    }

    out_link = !tail;
    if (!delay_slot(site, false)) return false;
    switch (emit) {
    case Emit::Local: gen_.call_local_function(ctx_, callee); break;
    case Emit::Named: gen_.call_named(static_name); break;
    case Emit::Address: gen_.call_address(target); break;
    case Emit::Symbol: gen_.call_symbol(ctx_, reloc.section, reloc.symbol_index, reloc.offset); break;
    }
    // Jumps over the second copy of the delay slot, which follows in the normal instruction order
    // and has the after_ label behind it.
    if (out_link) gen_.jump_to_label(label_.numbered("after_", site.link_counter));
    return true;
}

// Emits the body of a taken branch; process() has already opened the condition, so the delay slot
// emitted here runs only when the branch is taken and after the condition was evaluated.
bool FunctionTranslation::branch_rule(const InstructionSite& site, uint32_t target, bool& out_link) {
    if (!inside(target)) {
        // A branch to the start of another function becomes a tail call followed by a return.
        // call_rule() emits the delay slot in this case, so it must not be emitted here as well.
        // The empty relocation makes the target resolve by address.
        if (function_starts_at(target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", func_.name, target);
            if (!call_rule(site, InstrReloc{}, target, true, out_link)) return false;
            gen_.return_from_function(ctx_, func_index_);
            return true;
        }
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", func_.name,
                   target);
    }
    if (!delay_slot(site, true)) return false;
    gen_.jump_to_label(label_.branch(target));
    return true;
}

void FunctionTranslation::guards(bool check_fr, bool check_nan, OperandKind output,
                                 std::initializer_list<OperandKind> inputs, const InstrFields& f) {
    // The guard covers the output register as well as the inputs, and integer operands are passed
    // over. A register used twice is guarded twice.
    if (check_fr) {
        if (is_float_operand(output)) gen_.guard_fr_mode(operand_register(output, f));
        for (OperandKind k : inputs)
            if (is_float_operand(k)) gen_.guard_fr_mode(operand_register(k, f));
    }
    if (check_nan) {
        for (OperandKind k : inputs)
            if (is_nan_checked_input(k)) gen_.guard_nan(operand_register(k, f), is_double_operand(k));
    }
}

// Emits everything for one instruction. out_link tells the caller to place an after_ label behind
// the next instruction, and out_skip that the next instruction must be jumped over when control
// falls through. Both are cleared first, so a false return never leaves old values.
bool FunctionTranslation::process(InstructionSite site, bool& out_link, bool& out_skip) {
    out_link = false;
    out_skip = false;
    const Instruction& in = instrs_[site.instr_index];
    uint32_t vram = in.vram();

    if (text_generator_) {
        // Inserts are keyed by instruction index. One at a delay slot is written with both copies
        // of the slot.
        if (auto insert = func_.text_inserts.find(static_cast<int32_t>(site.instr_index));
            insert != func_.text_inserts.end()) {
            fmt::print(out_, "    {}\n", insert->second);
            if (site.indent) out_ << "    ";
        }
        out_ << "    ";
        in.annotation(annotation_);
        gen_.annotate(annotation_);
    }

    InstrReloc reloc = relocation_at(site.reloc_index, vram);
    if ((reloc.type == reloc_mips_hi16 || reloc.type == reloc_mips_lo16) &&
        (reloc.section == section_import || reloc.section == section_event)) {
        // Imports and events have no section address to take halves of.
        fmt::print(stderr, "Unsupported HI16/LO16 relocation to an import or event at 0x{:08X} in {}\n", vram,
                   func_.name);
        return false;
    }

    InstrFields f;
    f.rd = in.rd();
    f.rs = in.rs();
    f.rt = in.rt();
    f.sa = in.sa();
    f.fd = in.fd();
    f.fs = in.fs();
    f.ft = in.ft();
    f.imm = in.imm();
    // Set only for live translation, where the symbol reference has to be resolved by the
    // generator; text output leaves it off even when a symbol is present.
    f.reloc_game_section = live_ && reloc.has_symbol;
    f.reloc_type = reloc.type;
    f.reloc_section = reloc.section;
    f.reloc_offset = reloc.offset;

    bool handled = false;
    // The load from a jump table is lifted as addiu with the same fields, so rt receives rs plus
    // the offset, the address of the table entry, instead of the word stored there. The later jr
    // becomes a switch and does not need that word. This test comes before the switch so that the
    // ordinary load is not emitted too.
    if (table_loads_.contains(vram)) {
        gen_.lift_binary(*table_index_.binary[static_cast<size_t>(InstrId::addiu)], f);
        handled = true;
    } else {
        switch (in.id()) {
        case InstrId::j:
        case InstrId::b: {
            handled = true;
            uint32_t target = in.target();
            // A jump to itself is an idle loop, so it becomes a wait instead of a loop that would
            // spin on the host.
            if (target == vram) {
                gen_.idle_wait();
            } else if (!inside(target)) {
                if (!function_starts_at(target)) {
                    fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", func_.name, vram, target);
                    return false;
                }
                fmt::print("[Info] Tail call in {} to 0x{:08X}\n", func_.name, target);
                // Unlike branch_rule(), this passes the instruction's own relocation, because a j
                // can carry a symbol.
                if (!call_rule(site, reloc, target, true, out_link)) return false;
                gen_.return_from_function(ctx_, func_index_);
            } else {
                if (!delay_slot(site, false)) return false;
                gen_.jump_to_label(label_.branch(target));
            }
            break;
        }
        case InstrId::jal:
            handled = true;
            if (!call_rule(site, reloc, in.target(), false, out_link)) return false;
            break;
        case InstrId::jr:
            handled = true;
            // Returning through ra is the ordinary end of a function; the slot often restores the
            // stack pointer, so it must be emitted before the return.
            if (f.rs == reg_ra) {
                if (!delay_slot(site, false)) return false;
                gen_.return_from_function(ctx_, func_index_);
            } else {
                const JumpTable* table = nullptr;
                for (const JumpTable& t : tables_)
                    if (t.jr_vram == vram) table = &t;
                // Case numbers are positions in the table: with entries 0x80001000 and 0x80001040,
                // case 0 jumps to L_80001000 and case 1 to L_80001040. translate() has put these
                // entries in its label set.
                if (table) {
                    if (!delay_slot(site, false)) return false;
                    gen_.open_switch(ctx_, *table, f.rs);
                    for (size_t i = 0; i < table->entries.size(); i++) {
                        gen_.switch_case(i, label_.branch(table->entries[i]));
                    }
                    gen_.switch_default(vram, table->vram);
                    gen_.close_switch();
                } else {
                    // With no table known for this jr, it is taken as a call through a pointer in
                    // tail position: call the register's target, then return.
                    fmt::print("[Info] Indirect tail call in {}\n", func_.name);
                    if (!delay_slot(site, false)) return false;
                    gen_.call_register(f.rs);
                    gen_.return_from_function(ctx_, func_index_);
                }
            }
            break;
        case InstrId::jalr:
            handled = true;
            if (f.rd != reg_ra) {
                fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", f.rd);
                return false;
            }
            // Links just as call_rule() does, but the target is known only at run time, so there
            // is nothing to resolve.
            out_link = true;
            if (!delay_slot(site, false)) return false;
            gen_.call_register(f.rs);
            gen_.jump_to_label(label_.numbered("after_", site.link_counter));
            break;
        case InstrId::mult:
        case InstrId::multu:
        case InstrId::dmult:
        case InstrId::dmultu:
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu:
            handled = true;
            gen_.multiply_divide(in.id(), f.rs, f.rt);
            break;
        // Does not set handled: the addition itself is still lifted from the binary table below.
        // The index register is noted first because the addition may overwrite it, as in an addu
        // whose destination is the index.
        case InstrId::add:
        case InstrId::addu:
            for (const JumpTable& t : tables_) {
                if (t.addu_vram == vram) {
                    gen_.note_table_index(t, t.index_reg);
                    break;
                }
            }
            break;
        case InstrId::syscall:
            handled = true;
            gen_.system_call(vram);
            // Translation treats a system call as leaving the function, so a return follows it;
            // break_trap below has none.
            gen_.return_from_function(ctx_, func_index_);
            break;
        case InstrId::break_:
            handled = true;
            gen_.break_trap(vram);
            break;
        case InstrId::nop: handled = true; break;
        case InstrId::mfc0:
            handled = true;
            if (f.rd != cop0_status) {
                fmt::print(stderr, "Unhandled cop0 register in mfc0: {}\n", f.rd);
                return false;
            }
            gen_.read_status(f.rt);
            break;
        case InstrId::mtc0:
            handled = true;
            if (f.rd != cop0_status) {
                fmt::print(stderr, "Unhandled cop0 register in mtc0: {}\n", f.rd);
                return false;
            }
            gen_.write_status(f.rt);
            break;
        case InstrId::cfc1:
            // FCR31 is the only float control register supported, for reads and writes alike.
            handled = true;
            if (f.fs != fcr31) {
                fmt::print(stderr, "Invalid FP control register for cfc1: {}\n", f.fs);
                return false;
            }
            gen_.read_fp_control(f.rt);
            break;
        case InstrId::ctc1:
            handled = true;
            if (f.fs != fcr31) {
                fmt::print(stderr, "Invalid FP control register for ctc1: {}\n", f.fs);
                return false;
            }
            gen_.write_fp_control(f.rt);
            break;
        default: break;
        }

        // These lookups are independent of each other, but an identity appears in just one table,
        // so nothing is lifted twice. Cases above that emit a complete result have no table entry.
        const TableIndex& tables = table_index_;
        size_t slot = static_cast<size_t>(in.id());
        if (const BinaryLift* b = tables.binary[slot]) {
            const BinaryLift& lift = *b;
            if (text_generator_) guards(lift.check_fr, lift.check_nan, lift.output, {lift.first, lift.second}, f);
            gen_.lift_binary(lift, f);
            handled = true;
        }
        if (const UnaryLift* u = tables.unary[slot]) {
            const UnaryLift& lift = *u;
            if (text_generator_) guards(lift.check_fr, lift.check_nan, lift.output, {lift.input}, f);
            gen_.lift_unary(lift, f);
            handled = true;
        }
        // Delay slot and transfer go between open_branch and close_branch, so both belong to the
        // taken path. When the branch is not taken, control falls out of the block to the slot's
        // normal copy.
        if (const BranchLift* br = tables.branch[slot]) {
            const BranchLift& lift = *br;
            gen_.open_branch(lift, f);
            if (lift.link) {
                if (!call_rule(site, reloc, in.target(), false, out_link)) return false;
            } else {
                if (!branch_rule(site, in.target(), out_link)) return false;
            }
            gen_.close_branch();
            // A likely branch runs its slot only when taken, so the caller must jump over the
            // normal copy of the slot.
            out_skip = lift.likely;
            handled = true;
        }
        if (const StoreLift* st = tables.store[slot]) {
            const StoreLift& lift = *st;
            // StoreLift has no check flag, so the double store is guarded here on the register
            // that supplies its value.
            if (text_generator_ && lift.kind == StoreKind::StoreFpDouble) gen_.guard_fr_mode(f.ft);
            gen_.lift_store(lift, f);
            handled = true;
        }
    }

    if (!handled) {
        fmt::print(stderr, "Unhandled instruction: {}\n", in.text());
        return false;
    }
    // Placed behind the instruction, not before it: a returning call has already run its delay
    // slot and must land after this second copy.
    if (site.prev_link) gen_.place_label(label_.numbered("after_", site.link_counter));
    return true;
}

}  // namespace

// Translates a single instruction with a temporary translator and text output on. The caller plays
// the part of the loop in translate(): it must supply the relocation cursor and counters in site
// and act on out_link and out_skip.
bool process_instruction(Generator& generator, const Context& context, const Function& function, size_t func_index,
                         const std::vector<JumpTable>& jump_tables, const std::set<uint32_t>& jump_table_loads,
                         const std::vector<Instruction>& instructions, std::ostream& out, InstructionSite site,
                         bool& out_link, bool& out_skip, bool live, std::vector<std::vector<uint32_t>>& static_funcs) {
    FunctionTranslation t(generator, context, function, func_index, jump_tables, jump_table_loads, instructions, out,
                          live, static_funcs);
    return t.process(site, out_link, out_skip);
}

// Resolves a call address to one function where possible. func_index is written only when the
// result is Found.
CallTarget find_call_target(const Context& context, uint16_t section, uint32_t target_vram, size_t& func_index) {
    if (context.force_call_lookup) return CallTarget::Ambiguous;
    bool inside = false;
    if (section < context.sections.size()) {
        const Section& s = context.sections[section];
        // The size test uses the difference, which cannot wrap once target_vram >= vram holds,
        // whereas vram + size could overflow 32 bits. For a section at 0x80000000 of size 0x1000,
        // 0x80000FFC is inside and 0x80001000 is not.
        inside = target_vram >= s.vram && target_vram - s.vram < s.size;
    }
    // Reused between calls on the same thread to avoid an allocation for each call, so it must be
    // cleared every time.
    thread_local std::vector<size_t> candidates;
    candidates.clear();
    if (auto found = context.functions_at_vram.find(target_vram); found != context.functions_at_vram.end()) {
        for (size_t index : found->second) {
            const Function& f = context.functions[index];
            // A function without words does not count as a target unless its address lies in
            // 0x8F000000 to 0x8FFFFFFF.
            if (f.words.empty() && (f.vram >> 24) != 0x8F) continue;
            // A match in the requested section beats any found earlier in other sections, so it
            // replaces the list instead of joining it. The search stops here either way.
            if (f.section_index == section) {
                candidates.assign(1, index);
                if (inside) {
                    func_index = index;
                    return CallTarget::Found;
                }
                break;
            }
            // Functions in other sections count only when their section is fixed, because the
            // address of a relocatable one may differ at run time.
            if (f.section_index < context.sections.size() && !context.sections[f.section_index].relocatable) {
                candidates.push_back(index);
            }
        }
    }
    // With no candidate, an address inside the section is taken as a function that has no entry
    // yet; one outside it leads nowhere known.
    if (candidates.empty()) return inside ? CallTarget::Static : CallTarget::None;
    if (candidates.size() == 1) {
        func_index = candidates[0];
        return CallTarget::Found;
    }
    return CallTarget::Ambiguous;
}

namespace {

// Drives one function: decode all words, find the jump tables, gather the labels, then emit in
// address order. Decoding must be complete first because delay slots look ahead and labels may lie
// behind the jump that uses them. On failure it returns false without calling end_function, so the
// caller must discard what was emitted.
bool translate(Generator& generator, const Context& context, size_t func_index, std::ostream& out,
               std::vector<std::vector<uint32_t>>& static_funcs, bool live, bool text_generator) {
    // at() throws std::out_of_range for a bad index instead of returning false.
    const Function& f = context.functions.at(func_index);
    generator.begin_function(f.name, func_index, out);
    if (text_generator && context.emit_trace_entries) out << "    TRACE_ENTRY()\n";
    if (f.empty_body) {
        generator.end_function();
        return true;
    }

    std::vector<Instruction> instructions;
    instructions.reserve(f.words.size());
    std::set<uint32_t> labels;
    for (size_t i = 0; i < f.words.size(); i++) {
        Instruction in(byteswap32(f.words[i]), f.vram + static_cast<uint32_t>(i * 4));
        // Calls are left out, since their targets are functions rather than labels. The set
        // removes duplicates and keeps the addresses sorted for the walk below.
        if (in.id() == InstrId::j || in.is_branch()) labels.insert(in.target());
        instructions.push_back(in);
    }
    // Index -1 stands for text that belongs before the first instruction.
    if (auto insert = f.text_inserts.find(-1); text_generator && insert != f.text_inserts.end()) {
        fmt::print(out, "    {}\n", insert->second);
    }

    std::vector<JumpTable> tables;
    if (!analyze_function(context, f, instructions, tables)) {
        fmt::print(stderr, "Failed to analyze {}\n", f.name);
        return false;
    }
    std::set<uint32_t> table_loads;
    // Each table contributes the address of its load, which process() replaces, and its entries,
    // which need labels for the switch cases.
    for (const JumpTable& t : tables) {
        table_loads.insert(t.lw_vram);
        labels.insert(t.entries.begin(), t.entries.end());
    }

    const std::vector<Reloc>* relocs =
        f.section_index < context.sections.size() ? &context.sections[f.section_index].relocs : nullptr;
    FunctionTranslation translation(generator, context, f, func_index, tables, table_loads, instructions, out, live,
                                    static_funcs, text_generator);
    LabelName label_name;
    auto label = labels.begin();
    // Moves only forward, so the section's relocation records must be sorted by address.
    size_t reloc_index = 0;
    uint32_t skip_counter = 0, link_counter = 0;
    bool prev_skip = false, prev_link = false;
    uint32_t vram = f.vram;
    for (size_t j = 0; j < instructions.size(); j++) {
        // For a likely branch the output reads: condition block, jump to skip_0, slot, skip_0. The
        // jump comes before the slot's own label, so code that branches straight to the slot still
        // runs it.
        if (prev_skip) generator.jump_to_label(label_name.numbered("skip_", skip_counter));
        if (label != labels.end() && *label <= vram) {
            generator.place_label(label_name.branch(*label));
            ++label;
        }
        // Passes over records of earlier instructions but stops at the last one, so the index
        // stays valid. relocation_at() compares addresses and ignores a record that does not
        // match.
        if (relocs) {
            while (reloc_index + 1 < relocs->size() && (*relocs)[reloc_index].address < vram) reloc_index++;
        }
        bool link = false, skip = false;
        if (!translation.process({j, false, prev_link, link_counter, reloc_index}, link, skip)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", f.name);
            return false;
        }
        if (prev_skip) {
            if (text_generator) out << "    ";
            generator.place_label(label_name.numbered("skip_", skip_counter));
            skip_counter++;
        }
        vram += 4;
        // The counter moves on only after the after_ label has been placed, so the call and the
        // instruction behind it use the same number. A call with number 0 jumps to after_0, the
        // next instruction places after_0, and the following call gets 1.
        link_counter += prev_link ? 1 : 0;
        prev_link = link;
        prev_skip = skip;
    }
    generator.end_function();
    return true;
}

}  // namespace

// The text path: trace entry, inserts, annotations and guards are all made. live is a separate
// choice and affects only how symbol relocations are passed on.
bool translate_function(Generator& generator, const Context& context, size_t func_index, std::ostream& out,
                        std::vector<std::vector<uint32_t>>& static_funcs, bool live) {
    return translate(generator, context, func_index, out, static_funcs, live, true);
}

// The live generator uses neither the trace, the annotations nor the guards,
// so the live path makes none of them.
bool translate_function_live(LiveGenerator& generator, const Context& context, size_t func_index, std::ostream& out,
                             std::vector<std::vector<uint32_t>>& static_funcs, bool live) {
    return translate(generator, context, func_index, out, static_funcs, live, false);
}

}  // namespace MipsLift
