#pragma once
// Function analysis: the linear walk that follows table addresses through
// registers and stack slots and finds the jump tables of a function.

#include <cstdint>
#include <vector>

#include "MipsLift/context.hpp"
#include "MipsLift/decoder.hpp"

namespace MipsLift {

struct RegState {
    uint32_t hi_value = 0;
    int32_t lo_addend = 0;
    uint32_t index_add_vram = 0;
    uint8_t index_reg = 0;
    uint32_t gp_slot_offset = 0;
    bool has_hi = false;
    bool has_lo = false;
    bool has_index = false;
    bool has_gp_slot = false;
    uint32_t load_vram = 0;
    uint32_t load_index_add_vram = 0;
    uint32_t table_address = 0;
    uint8_t load_index_reg = 0;
    bool holds_table_entry = false;
    bool holds_gp_table_entry = false;

    void clear() { *this = RegState{}; }
};

struct JumpTable {
    uint32_t vram = 0;
    uint32_t index_reg = 0;
    uint32_t rom = 0;
    uint32_t lw_vram = 0;
    uint32_t addu_vram = 0;
    uint32_t jr_vram = 0;
    uint16_t section_index = 0;
    uint32_t gp_slot_offset = 0;
    bool has_gp_slot = false;
    std::vector<uint32_t> entries;
};

bool analyze_function(const Context& context, const Function& function, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& jump_tables);

bool analyze_instruction(const Instruction& instruction, std::vector<JumpTable>& jump_tables, RegState (&regs)[32],
                         std::vector<RegState>& stack_slots, bool has_gp);

}  // namespace MipsLift
