#pragma once
// The colour combiner as text: for one cycle, the colour and alpha equations
// (A - B) * C + D with every input named.

#include <cstdint>
#include <string>

namespace Vidra {

// One of the 21 shared input names; "C_UNKNOWN" above 20.
std::string combinerInputName(uint32_t id);

// The raw colour selectors of the RDP's encodings as input ids.
uint32_t colorInputA(uint32_t raw);  // 4 bits
uint32_t colorInputB(uint32_t raw);  // 4 bits
uint32_t colorInputC(uint32_t raw);  // 5 bits
uint32_t colorInputD(uint32_t raw);  // 3 bits
// The 3-bit alpha selectors, named directly.
const char* alphaInputName(uint32_t raw);   // A, B and D
const char* alphaInputNameC(uint32_t raw);  // C

// combine is the two words of the set-combine command, the first word first;
// cycle is 0 or 1.
std::string colorCombinerText(const uint32_t combine[2], uint32_t cycle);
std::string alphaCombinerText(const uint32_t combine[2], uint32_t cycle);

}  // namespace Vidra
