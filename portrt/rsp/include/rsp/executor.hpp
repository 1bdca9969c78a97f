#pragma once
// The signal processor's execution model: microcode text decoded once into a
// program, and an executor that runs it on DMEM and guest memory with the
// scalar core, the vector unit and the DMA engine.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace portrt::rsp {

// Text byte k is IMEM address 0x1000 + k; every jump lands in IMEM.
inline constexpr uint32_t imem_base = 0x1000;
inline constexpr uint32_t imem_size = 0x1000;
inline constexpr uint32_t imem_words = imem_size / 4;

inline constexpr int32_t exit_completed = 1;
inline constexpr int32_t exit_unknown_jump = 3;
// Not one of the runner's reasons: the text holds an instruction the model
// does not carry out. The runner reports it as a failed task.
inline constexpr int32_t exit_unsupported_instruction = 2;
// Nor is this one: the run spent its instruction budget without finishing, as
// a microcode that loops for ever does. The runner reports a failed task.
inline constexpr int32_t exit_budget_spent = 4;

// Instructions one run may carry out. A task of the game's audio lists takes
// some ten thousand; this is over a thousand times as many.
inline constexpr uint64_t instruction_budget = uint64_t{1} << 24;

// IMEM address of the jump target a register value names.
constexpr uint32_t indirect_target(uint32_t value) { return (value & 0xFFF) | imem_base; }

enum class Op : uint8_t {
    unsupported,
    sll, srl, sra, sllv, srlv, srav, jr, jalr, brk,
    add, sub, and_, or_, xor_, nor, slt, sltu,
    bltz, bgez, bltzal, bgezal, j, jal, beq, bne, blez, bgtz,
    addi, slti, sltiu, andi, ori, xori, lui,
    mfc0, mtc0, mfc2, cfc2, mtc2, ctc2,
    lb, lh, lw, lbu, lhu, sb, sh, sw,
    lbv, lsv, llv, ldv, lqv, lrv, sbv, ssv, slv, sdv, sqv, srv,
    vmulf, vmulu, vmudl, vmudm, vmudn, vmudh, vmacf, vmacu, vmadl, vmadm, vmadn, vmadh,
    vadd, vsub, vaddc, vsubc, vsar,
    vlt, veq, vne, vge, vcl,
    vand, vnand, vor, vnor, vxor, vnxor, vnop,
};

struct Instr {
    Op op = Op::unsupported;
    uint8_t rs = 0, rt = 0, rd = 0;  // vector ops: rd = vs, rt = vt, sa = vd
    uint8_t sa = 0;
    uint8_t element = 0;
    int32_t imm = 0;      // sign- or zero-extended immediate; vector load/store offset in bytes
    uint32_t target = 0;  // direct branch or jump target (IMEM address)
    uint32_t word = 0;
};

struct Program {
    std::vector<uint32_t> text;  // the words decoded, big-endian values
    std::array<Instr, imem_words> code{};
    // Return addresses of every JAL in the text: known indirect targets.
    std::bitset<imem_words> jal_returns;
};

// Decodes words of microcode text (as big-endian values); IMEM beyond the
// text holds zero words.
std::shared_ptr<const Program> decode(const uint32_t* words, std::size_t count);

struct VectorState {
    uint16_t v[32][8];   // element 0 is the most significant
    uint64_t acc[8];     // 48 bits per lane
    uint8_t vco_carry, vco_ne, vcc_lo, vcc_hi, vce;
};

struct State {
    uint32_t r[32];
    VectorState vu;
    uint32_t dma_dmem, dma_dram;
};

// The known indirect targets, indexed by (IMEM address - 0x1000) / 4.
using TargetSet = std::bitset<imem_words>;

// Runs from `pc` until BREAK (exit 1), an indirect jump outside `targets`
// (messages on stdout, exit 3), an unsupported instruction (exit 2) or
// `budget` instructions carried out without an end (a message, exit 4).
// `name` goes into the messages.
int32_t run(const Program& program, const TargetSet& targets, uint8_t* rdram, uint8_t* dmem, State& state,
            uint32_t pc = imem_base, const char* name = "aspMain", uint64_t budget = instruction_budget);

// The accumulator's three slices of a lane.
inline uint16_t acc_high(const VectorState& vu, int lane) { return static_cast<uint16_t>(vu.acc[lane] >> 32); }
inline uint16_t acc_mid(const VectorState& vu, int lane) { return static_cast<uint16_t>(vu.acc[lane] >> 16); }
inline uint16_t acc_low(const VectorState& vu, int lane) { return static_cast<uint16_t>(vu.acc[lane]); }

}  // namespace portrt::rsp
