// The combiner's input names, selector maps and equation text.

#include <gtest/gtest.h>

#include "inspector_debug/combiner_text.hpp"

namespace {

using namespace Vidra;

// Pins the text the debugger prints for a combiner setting, in three layers that build on each
// other. The first test fixes which name belongs to each input id, the second fixes which id a raw
// selector stands for in each slot, and the third decodes whole pairs of words into equations. The
// ids are shared by the first two layers, so renumbering them breaks the selector tables as well
// as the names. An equation shows the name from the mapped id but the raw selector in parentheses,
// as in C_ZERO(15).
TEST(CombinerTextTest, TheTwentyOneInputNames) {
    const char* names[] = {"C_COMBINED",       "C_TEXEL0",         "C_TEXEL1",       "C_PRIMITIVE",
                           "C_SHADE",          "C_ENVIRONMENT",    "C_KEY_CENTER",   "C_KEY_SCALE",
                           "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA",   "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA",
                           "C_SHADE_ALPHA",    "C_ENV_ALPHA",      "C_LOD_FRACTION", "C_PRIM_LOD_FRAC",
                           "C_NOISE",          "C_K4",             "C_K5",           "C_ONE",
                           "C_ZERO"};
    for (uint32_t id = 0; id < 21; id++) {
        EXPECT_EQ(combinerInputName(id), names[id]) << id;
    }
    // 21 is the first id past the table and 0xFFFFFFFF the largest, so a missing bounds check
    // shows at either end.
    for (uint32_t id : {21u, 22u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(combinerInputName(id), "C_UNKNOWN") << id;
    }
}

TEST(CombinerTextTest, SelectorMaps) {
    // Entries are ids from the name table, not selectors. Selector 6 shows why every slot needs
    // its own map: in A and D it gives 19 (C_ONE), in B 6 (C_KEY_CENTER) and in C 7 (C_KEY_SCALE).
    const uint32_t a[16] = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
    const uint32_t b[16] = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
    const uint32_t c[32] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18,
                            20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    const uint32_t d[8] = {0, 1, 2, 3, 4, 5, 19, 20};
    // The loop runs over the widest selector, the five bits of C, and the guards keep the narrower
    // slots inside their own arrays.
    for (uint32_t raw = 0; raw < 32; raw++) {
        if (raw < 16) {
            EXPECT_EQ(colorInputA(raw), a[raw]) << raw;
            EXPECT_EQ(colorInputB(raw), b[raw]) << raw;
        }
        EXPECT_EQ(colorInputC(raw), c[raw]) << raw;
        if (raw < 8) {
            EXPECT_EQ(colorInputD(raw), d[raw]) << raw;
        }
    }
    const char* alpha[8] = {"A_COMBINED", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE",
                            "A_SHADE", "A_ENVIRONMENT", "A_ONE", "A_ZERO"};
    // The multiplier slot differs from the other alpha slots only at 0 and 6, where it reads the
    // two LOD fractions.
    const char* alphaC[8] = {"A_LOD_FRACTION", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE",
                             "A_SHADE", "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};
    for (uint32_t raw = 0; raw < 8; raw++) {
        EXPECT_STREQ(alphaInputName(raw), alpha[raw]) << raw;
        EXPECT_STREQ(alphaInputNameC(raw), alphaC[raw]) << raw;
    }
}

TEST(CombinerTextTest, EquationLines) {
    struct Case {
        const char* name;
        uint32_t w0, w1, cycle;
        const char* color;
        const char* alpha;
    };
    // In the first row w0 0xFC120000 has 1 in bits 20-23 (A, C_TEXEL0) and 4 in bits 15-19 (C,
    // C_SHADE), while w1 0xF0038000 has 15 in bits 28-31 (B) and 7 in bits 15-17 (D), both C_ZERO.
    const std::vector<Case> cases = {
        {"textured rectangle, cycle 0", 0xFC120000, 0xF0038000, 0,
         "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {"zero words, cycle 1", 0, 0, 1, "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        // Colour C of 16 and of 31 in cycle 0 (w0 bits 15-19) and in cycle 1 (bits 0-4).
        {"C 16, cycle 0", 16u << 15, 0, 0, "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(16) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {"C 31, cycle 1", 31u, 0, 1, "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(31) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        // Every field of cycle 1 at its own bits: A 7, B 7, C 15, D 6; alpha A 6, B 5, C 6, D 7.
        {"cycle 1 fields", (7u << 5) | 15u, (7u << 24) | (6u << 6) | (6u << 21) | (5u << 3) | (6u << 18) | 7u, 1,
         "(C_NOISE(7) - C_K4(7)) * C_K5(15) + C_ONE(6)",
         "(A_ONE(6) - A_ENVIRONMENT(5)) * A_PRIM_LOD_FRAC(6) + A_ZERO(7)"},
        {"cycle 0 fields", (6u << 20) | (6u << 15) | (3u << 12) | (1u << 9), (6u << 28) | (6u << 15) | (4u << 12) | (2u << 9),
         0, "(C_ONE(6) - C_KEY_CENTER(6)) * C_KEY_SCALE(6) + C_ONE(6)",
         "(A_PRIMITIVE(3) - A_SHADE(4)) * A_TEXEL0(1) + A_TEXEL1(2)"},
    };
    for (const Case& c : cases) {
        const uint32_t combine[2] = {c.w0, c.w1};
        EXPECT_EQ(colorCombinerText(combine, c.cycle), c.color) << c.name;
        EXPECT_EQ(alphaCombinerText(combine, c.cycle), c.alpha) << c.name;
    }
}

}  // namespace
