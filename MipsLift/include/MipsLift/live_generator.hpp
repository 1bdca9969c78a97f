#pragma once
// The live generator: emits x86-64 code for a run of functions straight into
// executable memory, then links the run into a LiveGeneratorOutput.
//
// Inside a generated function (System V calling convention):
//   rbx  rdram + 0x80000000      r13  floating-point condition flag
//   r12  the register context    r14  hi, r15 lo
// rdi, rsi, rdx carry call arguments, xmm0 a float argument or result; rax,
// rcx, rdx, rsi, rdi, xmm0 and xmm1 are free between operations. The five
// saved registers keep the stack 16-byte aligned at every call.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "MipsLift/generator.hpp"
#include "MipsLift/support.hpp"

namespace MipsLift {

struct LiveGeneratorInputs {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(portrt::RegisterContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(portrt::RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    portrt::GuestFunction* (*get_function)(uint32_t vram) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t vram) = nullptr;
    void (*idle_wait)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t event_index) = nullptr;
    // Indexed by section index; an index past the end fails the instruction
    // that needs it.
    std::span<const uint32_t> game_section_addresses;
    std::span<const uint32_t> local_section_addresses;
    void (*run_hook)(uint8_t* rdram, portrt::RegisterContext* ctx, uint64_t slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    std::vector<uint64_t> section_index_map;
};

// The generated code of a run and what the mod system still has to patch.
struct LiveGeneratorOutput {
    struct SymbolCall {
        uint64_t key;        // section index | target offset << 32
        uint64_t* call_site; // the call's 8-byte target
    };

    bool good = false;
    std::vector<std::unique_ptr<char[]>> name_strings;
    std::vector<std::unique_ptr<uint64_t[]>> host_tables;
    void* code = nullptr;
    uint64_t code_size = 0;
    std::vector<portrt::GuestFunction*> functions;
    std::vector<SymbolCall> symbol_calls;
    std::multimap<size_t, uint64_t*> import_calls;
    // Code addresses need no adjustment on this host: calls are rewritten
    // through their 8-byte targets, which live outside the code.
    int64_t executable_offset = 0;
    // The 8-byte targets of the rewritable calls, at stable addresses.
    std::deque<uint64_t> call_targets;

    LiveGeneratorOutput() = default;
    LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput& operator=(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput(const LiveGeneratorOutput&) = delete;
    LiveGeneratorOutput& operator=(const LiveGeneratorOutput&) = delete;
    ~LiveGeneratorOutput();

    size_t num_reference_symbol_jumps() const { return symbol_calls.size(); }
    uint64_t get_reference_symbol(size_t entry) const { return symbol_calls.at(entry).key; }
    void set_reference_symbol_jump(size_t entry, const void* host_address);
    void populate_import_symbol_jumps(size_t import_index, const void* host_address);
};

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t num_functions, LiveGeneratorInputs inputs);
    ~LiveGenerator() override;
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    LiveGeneratorOutput finish();
    bool failed() const;

    void lift_binary(const BinaryLift& lift, const InstrFields& instr) override;
    void lift_unary(const UnaryLift& lift, const InstrFields& instr) override;
    void lift_store(const StoreLift& lift, const InstrFields& instr) override;
    void begin_function(const std::string& name, size_t index, std::ostream& out) override;
    void end_function() override;
    void call_address(uint32_t vram) override;
    void call_register(uint32_t reg) override;
    void call_symbol(const Context& context, uint16_t section, uint32_t symbol_index,
                     uint32_t target_offset) override;
    void call_local_function(const Context& context, size_t function_index) override;
    void call_named(const std::string& name) override;
    void jump_to_label(const std::string& name) override;
    void place_label(const std::string& name) override;
    void note_table_index(const JumpTable& table, uint32_t reg) override;
    void open_branch(const BranchLift& lift, const InstrFields& instr) override;
    void close_branch() override;
    void open_switch(const Context& context, const JumpTable& table, uint32_t reg) override;
    void switch_case(size_t index, const std::string& label) override;
    void switch_default(uint32_t vram, uint32_t table_vram) override;
    void close_switch() override;
    void return_from_function(const Context& context, size_t function_index) override;
    void guard_fr_mode(uint32_t reg) override;
    void guard_nan(uint32_t reg, bool is_double) override;
    void read_status(uint32_t reg) override;
    void write_status(uint32_t reg) override;
    void read_fp_control(uint32_t reg) override;
    void write_fp_control(uint32_t reg) override;
    void multiply_divide(InstrId id, uint32_t rs, uint32_t rt) override;
    void system_call(uint32_t vram) override;
    void break_trap(uint32_t vram) override;
    void idle_wait() override;
    void raise_event(uint32_t event_index) override;
    void annotate(const std::string& text) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace MipsLift
