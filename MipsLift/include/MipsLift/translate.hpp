/*
 * Links decoded instructions to a Generator. The four tables give, for an InstrId, the lift record
 * that a generator's unary, binary, branch and store operations take. Both translate functions and
 * process_instruction get the context read-only and share the caller's static_funcs by non-const
 * reference, so one list can serve a whole run.
 */
#pragma once
// Translation of a context's functions into generator operations: the
// operation tables, one instruction, and the whole-function driver.

#include <cstdint>
#include <ostream>
#include <set>
#include <unordered_map>
#include <vector>

#include "MipsLift/analysis.hpp"
#include "MipsLift/generator.hpp"
#include "MipsLift/lift.hpp"

namespace MipsLift {

// A forward declaration is enough, since this header uses the type only by reference.
class LiveGenerator;

// The four operation tables, keyed by instruction identity.
const std::unordered_map<InstrId, UnaryLift>& unary_lifts();
const std::unordered_map<InstrId, BinaryLift>& binary_lifts();
const std::unordered_map<InstrId, BranchLift>& branch_lifts();
const std::unordered_map<InstrId, StoreLift>& store_lifts();

// Passed by value, so process_instruction cannot change the caller's copy; its two flags come back
// through out_link and out_skip.
struct InstructionSite {
    size_t instr_index;
    bool indent;
    bool prev_link;
    uint32_t link_counter;
    size_t reloc_index;
};

bool process_instruction(Generator& generator, const Context& context, const Function& function, size_t func_index,
                         const std::vector<JumpTable>& jump_tables, const std::set<uint32_t>& jump_table_loads,
                         const std::vector<Instruction>& instructions, std::ostream& out, InstructionSite site,
                         bool& out_link, bool& out_skip, bool live,
                         std::vector<std::vector<uint32_t>>& static_funcs);

bool translate_function(Generator& generator, const Context& context, size_t func_index, std::ostream& out,
                        std::vector<std::vector<uint32_t>>& static_funcs, bool live);

bool translate_function_live(LiveGenerator& generator, const Context& context, size_t func_index, std::ostream& out,
                             std::vector<std::vector<uint32_t>>& static_funcs, bool live);

enum class CallTarget { None = 0, Found = 1, Static = 2, Ambiguous = 3 };

CallTarget find_call_target(const Context& context, uint16_t section, uint32_t target_vram, size_t& func_index);

}  // namespace MipsLift
