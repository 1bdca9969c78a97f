#pragma once
// The EEPROM replacements. EEPROM block n is the 8 bytes at save-image offset
// n x 8; blocks beyond the image read as zero and are not written.

#include <cstdint>

#include "portrt/context.hpp"

namespace portrt {

inline constexpr uint32_t eeprom_block_size = 8;

// v0 = the EEPROM kind of the running save type: 1 (4 Kbit), 2 (16 Kbit) or 0.
void eeprom_probe_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800B3460
// a0 queue (not read), a1 block (low 8 bits), a2 guest buffer -> v0 0.
void osEepromWrite_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800B3FF0
void osEepromRead_portrt(uint8_t* rdram, RegisterContext* ctx);   // 0x800B43C0

}  // namespace portrt
