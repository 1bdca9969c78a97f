#pragma once
// The emitter that translation drives: one operation per translated
// construct. LiveGenerator is the implementation that emits host code.

#include <cstdint>
#include <ostream>
#include <string>

#include "MipsLift/analysis.hpp"
#include "MipsLift/context.hpp"
#include "MipsLift/decoder.hpp"
#include "MipsLift/lift.hpp"

namespace MipsLift {

class Generator {
public:
    // Generators are owned and destroyed through this interface.
    virtual ~Generator() = default;

    virtual void lift_binary(const BinaryLift& lift, const InstrFields& instr) = 0;
    virtual void lift_unary(const UnaryLift& lift, const InstrFields& instr) = 0;
    virtual void lift_store(const StoreLift& lift, const InstrFields& instr) = 0;
    virtual void begin_function(const std::string& name, size_t index, std::ostream& out) = 0;
    virtual void end_function() = 0;
    virtual void call_address(uint32_t vram) = 0;
    virtual void call_register(uint32_t reg) = 0;
    virtual void call_symbol(const Context& context, uint16_t section, uint32_t symbol_index,
                             uint32_t target_offset) = 0;
    virtual void call_local_function(const Context& context, size_t function_index) = 0;
    virtual void call_named(const std::string& name) = 0;
    virtual void jump_to_label(const std::string& name) = 0;
    virtual void place_label(const std::string& name) = 0;
    virtual void note_table_index(const JumpTable& table, uint32_t reg) = 0;
    virtual void open_branch(const BranchLift& lift, const InstrFields& instr) = 0;
    virtual void close_branch() = 0;
    virtual void open_switch(const Context& context, const JumpTable& table, uint32_t reg) = 0;
    virtual void switch_case(size_t index, const std::string& label) = 0;
    virtual void switch_default(uint32_t vram, uint32_t table_vram) = 0;
    virtual void close_switch() = 0;
    virtual void return_from_function(const Context& context, size_t function_index) = 0;
    virtual void guard_fr_mode(uint32_t reg) = 0;
    virtual void guard_nan(uint32_t reg, bool is_double) = 0;
    virtual void read_status(uint32_t reg) = 0;
    virtual void write_status(uint32_t reg) = 0;
    virtual void read_fp_control(uint32_t reg) = 0;
    virtual void write_fp_control(uint32_t reg) = 0;
    virtual void multiply_divide(InstrId id, uint32_t rs, uint32_t rt) = 0;
    virtual void system_call(uint32_t vram) = 0;
    virtual void break_trap(uint32_t vram) = 0;
    virtual void idle_wait() = 0;
    virtual void raise_event(uint32_t event_index) = 0;
    virtual void annotate(const std::string& text) = 0;
};

}  // namespace MipsLift
