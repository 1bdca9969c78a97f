#pragma once
// Console-library replacements: the host functions that stand at the guest
// addresses of the system-library routines the game was linked with, and the
// catalogue of those addresses. A translated jump-and-link to one of them runs
// the replacement with the caller's rdram and context.
//
// This header holds the catalogue and the replacements simple enough to live
// with it: 64-bit arithmetic and conversions, the address conversion, the
// fixed-result and empty functions. The others are declared next to the
// subsystem they belong to (threads, queues, timers, video, PI, EEPROM,
// controllers, audio).

#include <cstdint>
#include <span>

#include "portrt/context.hpp"

namespace portrt {

// ---- 64-bit helpers ---------------------------------------------------------
// Operands are register pairs, high word first (a0:a1, a2:a3); a 64-bit result
// R comes back as v0 = R >> 32 (sign-extended) and v1 = low word sign-extended.
// A zero divisor and the most negative value divided by -1 give what the
// console's 64-bit divide instructions give and never trap the host:
//   unsigned x / 0 = all ones, x % 0 = x;
//   signed x / 0 = -1 for x >= 0 and 1 for x < 0;  INT64_MIN / -1 = INT64_MIN.

uint64_t console_udiv64(uint64_t dividend, uint64_t divisor);
uint64_t console_urem64(uint64_t dividend, uint64_t divisor);
int64_t console_sdiv64(int64_t dividend, int64_t divisor);

void u64_divide_portrt(uint8_t* rdram, RegisterContext* ctx);     // 0x800B7558
void u64_remainder_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800B751C
void s64_divide_portrt(uint8_t* rdram, RegisterContext* ctx);     // 0x800B75FC
void s64_multiply_portrt(uint8_t* rdram, RegisterContext* ctx);   // 0x800B7658
void u64_to_double_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800BAF34: f0 = double
void u64_to_float_portrt(uint8_t* rdram, RegisterContext* ctx);   // 0x800BAF68: low half of f0 = single

// ---- Addresses and fixed results --------------------------------------------

// KSEG0 and KSEG1 addresses lose their segment bits; any other address is
// returned unchanged.
constexpr uint32_t virtual_to_physical(uint32_t address) {
    return (address >= 0x80000000u && address <= 0xBFFFFFFFu) ? (address & 0x1FFFFFFFu) : address;
}

void virtual_to_physical_portrt(uint8_t* rdram, RegisterContext* ctx);  // 0x800B87A0
void return_zero_portrt(uint8_t* rdram, RegisterContext* ctx);          // v0 = 0: the RSP did not yield
void pak_stub_portrt(uint8_t* rdram, RegisterContext* ctx);             // v0 = 1: no controller pak
void console_init_portrt(uint8_t* rdram, RegisterContext* ctx);         // the runtime did it all already

// Does nothing and leaves every register as it was. Stands at the addresses of
// library routines that have no effect here (interrupt masks, the video and
// cartridge managers, cache maintenance) and serves the game's own empty
// functions.
void shared_empty_function(uint8_t* rdram, RegisterContext* ctx);

// ---- The catalogue ----------------------------------------------------------

enum class ReplacementKind : uint8_t {
    Replacement,     // a console-library routine replaced by a host function
    SharedEmpty,     // a console-library routine with no effect here
    TranslatedNoop,  // a game function whose translation does nothing
};

struct ReplacementEntry {
    uint32_t address;  // guest address
    GuestFunction* function;
    const char* name;
    ReplacementKind kind;
    uint32_t size;  // section-record size: 0, or the MIPS size of an empty game function
};

// Every catalogued guest address, in address order: 52 addresses served by 45
// replacements, 13 by the shared empty function, and the six empty game
// functions that share it. The game's section table enters each of them.
std::span<const ReplacementEntry> replacement_catalogue();

}  // namespace portrt
