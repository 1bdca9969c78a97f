#pragma once
// A generator that writes each operation it receives as one line, so tests
// can check the order translation emits them in.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "MipsLift/generator.hpp"

namespace mipslift_test {

class RecordingGenerator final : public MipsLift::Generator {
public:
    std::vector<std::string> ops;
    // Only these operations are recorded when the list is not empty.
    std::vector<std::string> only;

    void lift_binary(const MipsLift::BinaryLift& b, const MipsLift::InstrFields& f) override {
        add(fmt::format("binary {} rd={} rs={} rt={} imm={}", static_cast<int>(b.kind), f.rd, f.rs, f.rt, f.imm));
    }
    void lift_unary(const MipsLift::UnaryLift& u, const MipsLift::InstrFields& f) override {
        add(fmt::format("unary {} rd={} rs={} rt={}", static_cast<int>(u.kind), f.rd, f.rs, f.rt));
    }
    void lift_store(const MipsLift::StoreLift& s, const MipsLift::InstrFields& f) override {
        add(fmt::format("store {} rs={} rt={} imm={}", static_cast<int>(s.kind), f.rs, f.rt, f.imm));
    }
    void begin_function(const std::string& name, size_t index, std::ostream&) override {
        add(fmt::format("begin {} {}", name, index));
    }
    void end_function() override { add("end"); }
    void call_address(uint32_t vram) override { add(fmt::format("call_address {:08X}", vram)); }
    void call_register(uint32_t reg) override { add(fmt::format("call_register {}", reg)); }
    void call_symbol(const MipsLift::Context&, uint16_t section, uint32_t symbol, uint32_t offset) override {
        add(fmt::format("call_symbol {} {} {}", section, symbol, offset));
    }
    void call_local_function(const MipsLift::Context&, size_t index) override { add(fmt::format("call_local {}", index)); }
    void call_named(const std::string& name) override { add("call_named " + name); }
    void jump_to_label(const std::string& name) override { add("goto " + name); }
    void place_label(const std::string& name) override { add("label " + name); }
    void note_table_index(const MipsLift::JumpTable& t, uint32_t reg) override {
        add(fmt::format("table_index {:08X} {}", t.vram, reg));
    }
    void open_branch(const MipsLift::BranchLift& b, const MipsLift::InstrFields& f) override {
        add(fmt::format("if {} rs={} rt={}", static_cast<int>(b.comparison), f.rs, f.rt));
    }
    void close_branch() override { add("endif"); }
    void open_switch(const MipsLift::Context&, const MipsLift::JumpTable& t, uint32_t reg) override {
        add(fmt::format("switch {:08X} {}", t.vram, reg));
    }
    void switch_case(size_t index, const std::string& label) override { add(fmt::format("case {} {}", index, label)); }
    void switch_default(uint32_t vram, uint32_t table) override { add(fmt::format("default {:08X} {:08X}", vram, table)); }
    void close_switch() override { add("endswitch"); }
    void return_from_function(const MipsLift::Context&, size_t) override { add("return"); }
    void guard_fr_mode(uint32_t reg) override { add(fmt::format("guard_fr {}", reg)); }
    void guard_nan(uint32_t reg, bool dbl) override { add(fmt::format("guard_nan {} {}", reg, dbl)); }
    void read_status(uint32_t reg) override { add(fmt::format("read_status {}", reg)); }
    void write_status(uint32_t reg) override { add(fmt::format("write_status {}", reg)); }
    void read_fp_control(uint32_t reg) override { add(fmt::format("read_fp_control {}", reg)); }
    void write_fp_control(uint32_t reg) override { add(fmt::format("write_fp_control {}", reg)); }
    void multiply_divide(MipsLift::InstrId id, uint32_t rs, uint32_t rt) override {
        add(fmt::format("muldiv {} {} {}", MipsLift::instr_name(id), rs, rt));
    }
    void system_call(uint32_t vram) override { add(fmt::format("syscall {:08X}", vram)); }
    void break_trap(uint32_t vram) override { add(fmt::format("break {:08X}", vram)); }
    void idle_wait() override { add("idle_wait"); }
    void raise_event(uint32_t index) override { add(fmt::format("event {}", index)); }
    void annotate(const std::string& text) override { add("; " + text); }

private:
    void add(std::string line) {
        if (!only.empty()) {
            bool keep = false;
            for (const std::string& prefix : only)
                if (line.rfind(prefix, 0) == 0) keep = true;
            if (!keep) return;
        }
        ops.push_back(std::move(line));
    }
};

}  // namespace mipslift_test
