// The linear walk over a function that finds its jump tables, and the sizing
// of each table from the code image.

#include "MipsLift/analysis.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace MipsLift {

namespace {

constexpr uint32_t reg_gp = 28, reg_sp = 29, reg_ra = 31;

// Grows the vector on first use of a slot, so an unwritten stack slot reads as a default RegState.
// The growth can move the elements, so use the returned reference before calling slot() again.
RegState& slot(std::vector<RegState>& slots, size_t n) {
    if (slots.size() < n + 1) slots.resize(n + 1);
    return slots[n];
}

// Checks a stack offset of `sw`/`lw` through sp.
bool stack_offset_ok(int32_t imm, const char* alignment_message, const char* negative_message) {
    if (imm % 4 != 0) {
        fmt::print(stderr, fmt::runtime(alignment_message), static_cast<int16_t>(imm));
        return false;
    }
    if (imm < 0) {
        fmt::print(stderr, fmt::runtime(negative_message), static_cast<int16_t>(imm));
        return false;
    }
    return true;
}

// Works on copies of both sources because rd is often the same register as rs or rt. The cases run
// from most to least specific, and the first match wins.
void analyze_addu(const Instruction& in, RegState (&regs)[32]) {
    uint32_t rd = in.rd(), rs = in.rs(), rt = in.rt();
    const RegState s = regs[rs], t = regs[rt];
    // Exactly one side came from a gp slot, so the other side is the table index. The address and
    // index register of this addu travel with the result until a jr turns them into a JumpTable.
    if (s.has_gp_slot != t.has_gp_slot) {
        RegState next = s.has_gp_slot ? s : t;
        next.index_add_vram = in.vram();
        next.index_reg = static_cast<uint8_t>(s.has_gp_slot ? rt : rs);
        next.has_index = true;
        regs[rd] = next;
        return;
    }
    // Adding gp to an entry loaded from a gp-relative table keeps the record of that load. Without
    // this case the sum would be cleared and the later jr would find no table.
    if ((rs == reg_gp || rt == reg_gp) && s.holds_gp_table_entry != t.holds_gp_table_entry) {
        regs[rd] = s.holds_gp_table_entry ? s : t;
        return;
    }
    // The same pairing for a lui-based address: in `addu $t0, $t1, $t2` with $t1 tracked, $t2
    // becomes the index register and $t0 inherits the address parts of $t1.
    if (s.has_hi != t.has_hi) {
        RegState next = s.has_hi ? s : t;
        next.index_add_vram = in.vram();
        next.index_reg = static_cast<uint8_t>(s.has_hi ? rt : rs);
        next.has_index = true;
        regs[rd] = next;
        return;
    }
    if (rs == 0) {
        regs[rd] = t;
        return;
    }
    if (rt == 0) {
        regs[rd] = s;
        return;
    }
    regs[rd].clear();
}

// Recognises the load of a table entry, by lui address or by gp slot, and the load of a gp slot
// itself; anything else clears rt. The base state is copied first because `lw $t9, 0($t9)`
// overwrites its own base.
void analyze_lw(const Instruction& in, RegState (&regs)[32], bool has_gp) {
    uint32_t rt = in.rt(), rs = in.rs();
    const RegState base = regs[rs];
    int32_t imm = in.imm();
    if (base.has_hi && base.has_index) {
        uint32_t address;
        // The low half of the address may sit in an earlier addiu or in this lw, but not in both.
        // With lui 0x8012, an addiu of -0x4000 and offset 0 give 0x8011C000, while no addiu and
        // offset 0x1230 give 0x80121230.
        if (imm == 0) {
            address = base.hi_value + static_cast<uint32_t>(base.lo_addend);
        } else if (base.has_lo) {
            regs[rt].clear();
            return;
        } else {
            address = base.hi_value + static_cast<uint32_t>(imm);
        }
        RegState& out = regs[rt];
        out.clear();
        out.table_address = address;
        out.load_vram = in.vram();
        out.load_index_add_vram = base.index_add_vram;
        out.load_index_reg = base.index_reg;
        out.holds_table_entry = true;
        return;
    }
    if (base.has_gp_slot && base.has_index) {
        RegState& out = regs[rt];
        out.clear();
        out.gp_slot_offset = base.gp_slot_offset;
        // Holds just the offset of this lw for now. analyze_function later adds the slot's content
        // and the section address to make the table address.
        out.table_address = in.uimm();
        out.load_vram = in.vram();
        out.load_index_add_vram = base.index_add_vram;
        out.load_index_reg = base.index_reg;
        out.holds_gp_table_entry = true;
        return;
    }
    if (rs == reg_gp && has_gp) {
        RegState& out = regs[rt];
        out.clear();
        out.gp_slot_offset = in.uimm();
        out.has_gp_slot = true;
        return;
    }
    regs[rt].clear();
}

uint32_t read_be32(const std::vector<uint8_t>& image, size_t offset) {
    return static_cast<uint32_t>(image[offset]) << 24 | static_cast<uint32_t>(image[offset + 1]) << 16 |
           static_cast<uint32_t>(image[offset + 2]) << 8 | static_cast<uint32_t>(image[offset + 3]);
}

}  // namespace

// Feeds one instruction into the register and stack-slot states. Instructions must arrive in
// address order, since each step builds on the states left by the one before. It returns false
// only for a stack offset that is negative or not a multiple of 4.
bool analyze_instruction(const Instruction& in, std::vector<JumpTable>& jump_tables, RegState (&regs)[32],
                         std::vector<RegState>& stack_slots, bool has_gp) {
    uint32_t rd = in.rd(), rs = in.rs(), rt = in.rt();
    switch (in.id()) {
    case InstrId::lui:
        regs[rt].clear();
        regs[rt].hi_value = in.uimm() << 16;
        regs[rt].has_hi = true;
        break;
    case InstrId::addiu: {
        RegState next = regs[rs];
        // One low addend is tracked, so a second addiu on the same value drops the state instead
        // of summing.
        if (next.has_lo) {
            next.clear();
        } else {
            next.lo_addend = in.imm();
            next.has_lo = true;
        }
        regs[rt] = next;
        break;
    }
    case InstrId::addu: analyze_addu(in, regs); break;
    case InstrId::or_:
    case InstrId::daddu:
        if (rs == 0) {
            regs[rd] = regs[rt];
        } else if (rt == 0) {
            regs[rd] = regs[rs];
        } else {
            regs[rd].clear();
        }
        break;
    case InstrId::sw:
        if (rs == reg_sp) {
            if (!stack_offset_ok(in.imm(), "Invalid alignment on offset for sw to stack: {}\n",
                                 "Negative offset for sw to stack: {}\n")) {
                return false;
            }
            // A spilled register keeps its state in the slot, and the lw case restores it, so a
            // table address survives a trip through the stack.
            slot(stack_slots, static_cast<size_t>(in.imm() / 4)) = regs[rt];
        }
        break;
    case InstrId::lw:
        if (rs == reg_sp) {
            if (!stack_offset_ok(in.imm(), "Invalid alignment on offset for lw from stack: {}\n",
                                 "Negative offset for lw from stack: {}\n")) {
                return false;
            }
            regs[rt] = slot(stack_slots, static_cast<size_t>(in.imm() / 4));
        } else {
            analyze_lw(in, regs, has_gp);
        }
        break;
    case InstrId::jr:
        // A jr through ra is a return. A jr through another register adds a table only if its
        // value is a tracked table entry; otherwise nothing is recorded and the walk goes on.
        if (rs != reg_ra) {
            const RegState& s = regs[rs];
            if (s.holds_table_entry || s.holds_gp_table_entry) {
                JumpTable table;
                table.vram = s.table_address;
                table.index_reg = s.load_index_reg;
                table.lw_vram = s.load_vram;
                table.addu_vram = s.load_index_add_vram;
                table.jr_vram = in.vram();
                table.has_gp_slot = !s.holds_table_entry;
                table.gp_slot_offset = table.has_gp_slot ? s.gp_slot_offset : 0;
                jump_tables.push_back(std::move(table));
            }
        }
        break;
    default:
        if (in.writes_rd()) regs[rd].clear();
        if (in.writes_rt()) regs[rt].clear();
        break;
    }
    return true;
}

bool analyze_function(const Context& context, const Function& function, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& jump_tables) {
    RegState regs[32];
    std::vector<RegState> stack_slots;
    jump_tables.clear();
    std::optional<uint32_t> gp;
    if (function.section_index < context.sections.size()) gp = context.sections[function.section_index].gp_value;

    for (const Instruction& in : instructions) {
        if (!analyze_instruction(in, jump_tables, regs, stack_slots, gp.has_value())) return false;
    }

    const std::vector<uint8_t>& image = context.code_image;
    // Maps an address to an image offset by its distance from the function start. The distance is
    // taken modulo 2^32, so an address below the function becomes a very large offset.
    auto image_offset = [&](uint32_t vram) -> uint64_t {
        return static_cast<uint64_t>(function.rom) + static_cast<uint32_t>(vram - function.vram);
    };
    if (gp) {
        for (JumpTable& table : jump_tables) {
            if (!table.has_gp_slot) continue;
            uint64_t at = image_offset(*gp + table.gp_slot_offset);
            // A slot outside the image leaves the table empty, which fails below.
            if (at + 4 > image.size()) {
                table.vram = 0xFFFFFFFF;
                continue;
            }
            table.vram += read_be32(image, at) + context.sections[function.section_index].vram;
        }
    }

    // Sorting by address lets the sizing loop use the start of the next table as the end of the
    // current one.
    std::sort(jump_tables.begin(), jump_tables.end(),
              [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    uint32_t func_end = function.vram + static_cast<uint32_t>(function.words.size() * 4);
    for (size_t i = 0; i < jump_tables.size(); i++) {
        JumpTable& table = jump_tables[i];
        uint32_t end_bound = i + 1 < jump_tables.size() ? jump_tables[i + 1].vram : 0xFFFFFFFF;
        table.rom = table.vram + function.rom - function.vram;
        table.section_index = function.section_index;
        for (uint32_t vram = table.vram; vram < end_bound; vram += 4) {
            uint64_t at = image_offset(vram);
            if (at + 4 > image.size()) break;
            uint32_t entry = read_be32(image, at);
            if (table.has_gp_slot && gp) entry += *gp;
            // A table carries no length, so it ends at the first word that does not point into the
            // function. For a function at 0x80001000 with 64 words, an entry of 0x80001100 is
            // already past the end and stops the scan.
            if (entry < function.vram || entry >= func_end) break;
            table.entries.push_back(entry);
            // Stops before `vram += 4` would wrap past 2^32 and restart at a low address.
            if (vram > 0xFFFFFFFB) break;
        }
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
                       table.jr_vram);
            return false;
        }
    }
    return true;
}

}  // namespace MipsLift
