// Names of the colour combiner's inputs and the text of its equations.

#include "inspector_debug/combiner_text.hpp"

namespace Vidra {

namespace {

// Decodes the two words of a colour combiner setting into readable equations of the form (A - B) *
// C + D, for either cycle. The text functions cut the raw fields out of the words; for colour, one
// mapping per operand turns the field into a shared input id that indexes this table, while alpha
// fields index their own name tables directly. Each name is followed by the raw field value in
// brackets, not by the mapped id.
constexpr const char* InputNames[21] = {
    "C_COMBINED",       "C_TEXEL0",      "C_TEXEL1",       "C_PRIMITIVE",       "C_SHADE",
    "C_ENVIRONMENT",    "C_KEY_CENTER",  "C_KEY_SCALE",    "C_COMBINED_ALPHA",  "C_TEXEL0_ALPHA",
    "C_TEXEL1_ALPHA",   "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA",    "C_LOD_FRACTION",
    "C_PRIM_LOD_FRAC",  "C_NOISE",       "C_K4",           "C_K5",              "C_ONE",
    "C_ZERO",
};

constexpr uint32_t One = 19;
constexpr uint32_t Zero = 20;

constexpr const char* AlphaNames[8] = {"A_COMBINED", "A_TEXEL0", "A_TEXEL1",      "A_PRIMITIVE",
                                       "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
constexpr const char* AlphaNamesC[8] = {"A_LOD_FRACTION", "A_TEXEL0",       "A_TEXEL1",        "A_PRIMITIVE",
                                        "A_SHADE",        "A_ENVIRONMENT",  "A_PRIM_LOD_FRAC", "A_ZERO"};

// count must stay below 32, or the shift is undefined; the callers here use 3 to 5. For example,
// bits(0x00700000, 20, 4) gives 7.
uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1); }

std::string equation(const std::string& a, uint32_t ra, const std::string& b, uint32_t rb, const std::string& c,
                     uint32_t rc, const std::string& d, uint32_t rd) {
    return "(" + a + "(" + std::to_string(ra) + ") - " + b + "(" + std::to_string(rb) + ")) * " + c + "(" +
           std::to_string(rc) + ") + " + d + "(" + std::to_string(rd) + ")";
}

}  // namespace

std::string combinerInputName(uint32_t id) { return id < 21 ? InputNames[id] : "C_UNKNOWN"; }

// The same raw value means different inputs by operand, hence one mapping each. Here 7 is noise
// (id 16), printed as C_NOISE(7), and 8 to 15 all read as zero.
uint32_t colorInputA(uint32_t raw) {
    raw &= 0xF;
    return raw <= 5 ? raw : raw == 6 ? One : raw == 7 ? 16 : Zero;
}

uint32_t colorInputB(uint32_t raw) {
    raw &= 0xF;
    return raw <= 5 ? raw : raw == 6 ? 6 : raw == 7 ? 17 : Zero;
}

// This operand has five bits. Values 6 to 14 shift up by one because id 6, the key centre, can't
// be chosen here; 16 to 31 give zero.
uint32_t colorInputC(uint32_t raw) {
    raw &= 0x1F;
    if (raw <= 5) {
        return raw;
    }
    if (raw <= 14) {
        return raw + 1;  // 6 KEY_SCALE (7) .. 14 PRIM_LOD_FRAC (15)
    }
    return raw == 15 ? 18 : Zero;
}

uint32_t colorInputD(uint32_t raw) {
    raw &= 0x7;
    return raw <= 5 ? raw : raw == 6 ? One : Zero;
}

const char* alphaInputName(uint32_t raw) { return AlphaNames[raw & 7]; }
// Operand C has its own table: 0 and 6 name LOD fractions where the other operands have combined
// alpha and one.
const char* alphaInputNameC(uint32_t raw) { return AlphaNamesC[raw & 7]; }

std::string colorCombinerText(const uint32_t combine[2], uint32_t cycle) {
    const uint32_t w0 = combine[0], w1 = combine[1];
    const bool first = cycle == 0;
    const uint32_t a = first ? bits(w0, 20, 4) : bits(w0, 5, 4);
    const uint32_t b = first ? bits(w1, 28, 4) : bits(w1, 24, 4);
    const uint32_t c = first ? bits(w0, 15, 5) : bits(w0, 0, 5);
    const uint32_t d = first ? bits(w1, 15, 3) : bits(w1, 6, 3);
    return equation(combinerInputName(colorInputA(a)), a, combinerInputName(colorInputB(b)), b,
                    combinerInputName(colorInputC(c)), c, combinerInputName(colorInputD(d)), d);
}

// Any cycle other than 0 is read as the second. Its four fields all come from the second word,
// whereas the first cycle takes A and C from the first word and B and D from the second.
std::string alphaCombinerText(const uint32_t combine[2], uint32_t cycle) {
    const uint32_t w0 = combine[0], w1 = combine[1];
    const bool first = cycle == 0;
    const uint32_t a = first ? bits(w0, 12, 3) : bits(w1, 21, 3);
    const uint32_t b = first ? bits(w1, 12, 3) : bits(w1, 3, 3);
    const uint32_t c = first ? bits(w0, 9, 3) : bits(w1, 18, 3);
    const uint32_t d = first ? bits(w1, 9, 3) : bits(w1, 0, 3);
    return equation(alphaInputName(a), a, alphaInputName(b), b, alphaInputNameC(c), c, alphaInputName(d), d);
}

}  // namespace Vidra
