#pragma once
// The game's audio microcode run on the execution model: its text is read
// from guest memory at the task's text address and decoded once per content.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rsp/executor.hpp"

// Runs the audio task the runner put in DMEM; 1 at the end of the list, 3
// after a jump to an address the microcode does not name.
int32_t aspMain(uint8_t* rdram, uint32_t ucode_addr);

namespace portrt::rsp {

// The data image's command table: one big-endian IMEM address per opcode.
inline constexpr uint32_t asp_command_table = 0x010;
inline constexpr uint32_t asp_command_entries = 16;

// The loop's entries and the handlers' entry and after-transfer addresses
// of the game's audio microcode.
inline constexpr uint16_t asp_fixed_targets[] = {
    0x10C0, 0x1118, 0x1130, 0x1178,                                          // command loop
    0x11DC, 0x1214, 0x1240, 0x1254, 0x1280, 0x1294, 0x12BC, 0x12D0, 0x12EC,  // CLEAR .. BUFFERS
    0x1328, 0x138C, 0x140C, 0x144C, 0x1470, 0x14FC, 0x16F8, 0x170C, 0x1790,  // VOLUME .. POLE_FILTER
    0x1868, 0x187C, 0x18C8, 0x1B24, 0x1B38, 0x1B8C, 0x1E10, 0x1E24,          // .. MIX
};

// The program for `size` bytes of text at a physical address (0 or more than
// IMEM: all of IMEM), from the cache when the same words were decoded before.
std::shared_ptr<const Program> asp_program(const uint8_t* rdram, uint32_t text_addr, uint32_t size);

// The program's JAL returns, the fixed addresses and the command table in DMEM.
TargetSet asp_known_targets(const Program& program, const uint8_t* dmem);

}  // namespace portrt::rsp
