// Compiled C recompiled live against the same code run under qemu-user: each
// table of inputs goes through both, and the result registers, the rounding
// mode and the scratch memory must agree.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fmt/format.h>

#include "mips_fixture.hpp"

namespace mipslift_test {
namespace {

enum class Ret { Int, IntPair, Float, Double, Memory, Long };

struct Case {
    CallRequest req;
    Ret ret;
};

uint64_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t dbits(double d) { return std::bit_cast<uint64_t>(d); }
uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }

Case ints(const char* func, std::initializer_list<int64_t> args, Ret ret = Ret::Int) {
    Case c{{func}, ret};
    size_t i = 0;
    for (int64_t a : args) c.req.a[i++] = u(a);
    return c;
}
// A long long pair in o32 registers: high word first.
Case pairs(const char* func, int64_t x, int64_t y, Ret ret = Ret::IntPair) {
    return ints(func, {x >> 32, static_cast<uint32_t>(x), y >> 32, static_cast<uint32_t>(y)}, ret);
}
Case floats(const char* func, float x, float y, Ret ret = Ret::Float, uint32_t mode = 0) {
    Case c{{func}, ret};
    c.req.f12 = fbits(x);
    c.req.f14 = fbits(y);
    c.req.fcsr = mode;
    return c;
}
Case doubles(const char* func, double x, double y, Ret ret = Ret::Double, uint32_t mode = 0) {
    Case c{{func}, ret};
    c.req.f12 = dbits(x);
    c.req.f14 = dbits(y);
    c.req.fcsr = mode;
    return c;
}
Case memory(const char* func, std::initializer_list<int64_t> more_args, Ret ret = Ret::Int) {
    Case c = ints(func, {0}, ret);
    size_t i = 1;
    for (int64_t a : more_args) c.req.a[i++] = u(a);
    c.req.mem = true;
    for (size_t k = 0; k < 64; k++) c.req.memory[k] = static_cast<uint8_t>(0x9D * k + 0x31);
    return c;
}

void run_cases(const std::string& fixture, bool n32, const std::vector<Case>& cases) {
    for (const char* opt : {"O0", "O1", "O2"}) {
        SCOPED_TRACE(fixture + " " + opt);
        MipsFixture fx(fixture, opt, n32);
        std::string failure;
        ASSERT_TRUE(fx.recompile(&failure)) << failure;
        std::vector<CallRequest> reqs;
        for (const Case& c : cases) reqs.push_back(c.req);
        std::vector<CallResult> want = fx.call_reference(reqs);
        ASSERT_EQ(want.size(), cases.size());
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            CallResult got = fx.call_recompiled(c.req);
            std::string what = fmt::format("{}#{} ({}, a0={:x} a1={:x} a2={:x} a3={:x} f12={:x} f14={:x} mode {})",
                                           c.req.func, i, opt, c.req.a[0], c.req.a[1], c.req.a[2], c.req.a[3],
                                           c.req.f12, c.req.f14, c.req.fcsr);
            auto sext = [](uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); };
            switch (c.ret) {
            case Ret::Int:
                EXPECT_EQ(got.v0, sext(want[i].v0)) << what;
                break;
            case Ret::IntPair:
                EXPECT_EQ(got.v0, sext(want[i].v0)) << what;
                EXPECT_EQ(got.v1, sext(want[i].v1)) << what;
                break;
            case Ret::Float: EXPECT_EQ(static_cast<uint32_t>(got.f0), static_cast<uint32_t>(want[i].f0)) << what; break;
            case Ret::Double: EXPECT_EQ(got.f0, want[i].f0) << what; break;
            case Ret::Memory: break;
            case Ret::Long: EXPECT_EQ(got.v0, want[i].v0) << what; break;
            }
            EXPECT_EQ(got.rounding, want[i].rounding) << what;
            if (c.req.mem) {
                EXPECT_EQ(got.memory, want[i].memory) << what;
            }
        }
    }
}

TEST(Recompiled, IntegerArithmeticAgreesWithQemu) {
    std::vector<Case> cases = {
        ints("int_add", {3, 4}), ints("int_add", {0x7FFFFFFF, 1}), ints("int_add", {-5, -0x7FFFFFFF}),
        ints("int_sub", {10, 33}), ints("int_sub", {-0x80000000LL, 1}),
        ints("int_mul", {12345, -678}), ints("int_mul", {0x10000, 0x10000}),
        ints("int_mulhu", {0xFFFFFFFF, 0xFFFFFFFF}), ints("int_mulhu", {0x80000000, 3}),
        ints("int_div", {100, 7}), ints("int_div", {-100, 7}), ints("int_div", {100, -7}),
        ints("int_div", {-0x80000000LL, -1}),
        ints("int_mod", {100, 7}), ints("int_mod", {-100, 7}),
        ints("int_divu", {0xFFFFFFFF, 10}), ints("int_modu", {0xFFFFFFF0, 7}),
        ints("int_logic", {0x12345678, 0x0F0F0F0F, 0xDEADBEEF}), ints("int_logic", {0, 0xFFFFFFFF, 0x5A5A}),
        ints("int_shifts", {0x81234567, 0xF0000001, 0}), ints("int_shifts", {0x81234567, 0xF0000001, 7}),
        ints("int_shifts", {-1, 0x80000000, 31}), ints("int_shifts", {0x40000000, 3, 33}),
        ints("int_compare", {1, 2, 3, 4}), ints("int_compare", {-1, 1, 0xFFFFFFFF, 1}),
        ints("int_compare", {100, 100, 99, 100}), ints("int_compare", {-6, -5, 100, 100}),
        ints("int_negate", {5}), ints("int_negate", {-0x80000000LL}),
        ints("int_lui", {0}), ints("int_lui", {0xEDCBA988}),
        ints("int_branches", {5, 5}), ints("int_branches", {-3, 7}), ints("int_branches", {0, 0}),
        ints("int_branches", {-1, 1}),
        ints("int_loop", {0, 3}), ints("int_loop", {1, 3}), ints("int_loop", {17, 0x1234567}),
        ints("int_count_down", {3}), ints("int_count_down", {100}), ints("int_count_down", {0xFFFFFFFF}),
        ints("int_leaf", {3, 4}), ints("int_caller", {1, 2, 3}), ints("int_caller", {-7, 100, 0x10000}),
        ints("int_fib", {0}), ints("int_fib", {1}), ints("int_fib", {15}),
    };
    for (int k = -1; k <= 9; k++) cases.push_back(ints("int_switch", {k, 1000}));
    cases.push_back(ints("int_switch", {-0x80000000LL, 5}));
    run_cases("integer", false, cases);
}

// sltiu and slti sign-extend their immediate (sltiu then compares unsigned):
// -1 and -0x8000 against zero, 0xFFFF and values around each sign boundary,
// on 32-bit registers and on whole 64-bit ones.
TEST(Recompiled, SetOnLessThanWithNegativeImmediatesAgreesWithQemu) {
    const int64_t words[] = {0, 1, 0xFFFF, 0x7FFF, 0x8000, 0x7FFFFFFF, -0x80000000LL, -0x8000, -0x8001, -0x7FFF, -2, -1};
    std::vector<Case> narrow;
    for (int64_t x : words) narrow.push_back(ints("int_set_below_negative", {x}));
    run_cases("integer", false, narrow);

    const int64_t longs[] = {0,      1,       0xFFFF,       0x8000,       0x7FFFFFFF,         0xFFFFFFFFLL,
                             0xFFFF8000LL,    0x80000000LL, -0x80000000LL, -0x8000,           -0x8001,
                             -0x7FFF, -2,      -1,           0x7FFFFFFFFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL - 1};
    std::vector<Case> wide;
    for (int64_t x : longs) wide.push_back(ints("w_set_below_negative", {x}, Ret::Long));
    run_cases("wide", true, wide);
}

TEST(Recompiled, LoadsAndStoresAgreeWithQemu) {
    std::vector<Case> cases = {
        memory("mem_loads", {}),
        memory("mem_stores", {0x12345678}, Ret::Memory),
        memory("mem_stores", {0xFEDCBA98}, Ret::Memory),
        memory("mem_sum", {0}), memory("mem_sum", {5}), memory("mem_sum", {16}),
        memory("mem_fill", {0, 7}, Ret::Memory), memory("mem_fill", {33, 0xF0}, Ret::Memory),
    };
    // Every byte offset of the packed record: lwl/lwr and swl/swr at all four
    // alignments.
    for (int i = 0; i < 8; i++) {
        cases.push_back(memory("mem_unaligned_load", {i}));
        cases.push_back(memory("mem_unaligned_store", {i, 0x89ABCDEF}, Ret::Memory));
    }
    run_cases("integer", false, cases);
}

TEST(Recompiled, FloatsAndDoublesAgreeWithQemu) {
    std::vector<Case> cases = {
        floats("flt_add", 1.5f, 2.25f), floats("flt_add", 1e30f, 1e30f), floats("flt_add", -0.0f, 0.0f),
        floats("flt_ops", 3.0f, 7.0f), floats("flt_ops", -1.25f, 1e-3f),
        doubles("dbl_ops", 3.0, 7.0), doubles("dbl_ops", -1.25e100, 1e-3),
        doubles("dbl_mixed", 2.5, 0.0), floats("flt_poly", 1.7f, 0),
        floats("flt_neg_abs", 2.0f, -3.5f, Ret::Float), doubles("dbl_neg_abs", -2.0, -3.5),
        floats("flt_sqrt", 2.0f, 0), doubles("dbl_sqrt", 2.0, 0), floats("flt_sqrt", 0.0f, 0),
        doubles("dbl_to_single_and_back", 1.0 / 3.0, 0), doubles("dbl_to_single_and_back", 1e300, 0),
        floats("flt_to_int", 2.75f, 0, Ret::Int), floats("flt_to_int", -2.75f, 0, Ret::Int),
        doubles("dbl_to_int", -123456.9, 0, Ret::Int), doubles("dbl_to_int", 2147483000.5, 0, Ret::Int),
        floats("flt_select", 1.0f, 2.0f), floats("flt_select", 3.0f, 2.0f),
    };
    // dbl_mixed takes its float in f14 after the double in f12.
    cases[7].req.f14 = fbits(1.25f);
    for (int a : {0, 1, -1, 7, 0x7FFFFFFF, -0x7FFFFFFF - 1, 16777217}) {
        cases.push_back(ints("flt_from_int", {a}, Ret::Float));
        cases.push_back(ints("dbl_from_int", {a}, Ret::Double));
    }
    const std::pair<float, float> compares[] = {{1, 2}, {2, 1}, {2, 2}, {-0.0f, 0.0f}, {-1e-30f, 1e-30f}};
    for (auto [x, y] : compares) {
        cases.push_back(floats("flt_compare", x, y, Ret::Int));
        cases.push_back(doubles("dbl_compare", x, y, Ret::Int));
    }
    // Arithmetic and conversions in the four rounding modes. round.w goes
    // through lroundf, halves away from zero, so only values off the halfway
    // point can agree with the console's round-to-even.
    for (uint32_t mode = 0; mode < 4; mode++) {
        for (float v : {2.5f, 3.5f, -2.5f, -0.5f, 1.0f / 3.0f, -7.75f}) {
            cases.push_back(floats("flt_cvt_w", v, 0, Ret::Int, mode));
            if (v != 2.5f && v != 3.5f && v != -2.5f && v != -0.5f) {
                cases.push_back(floats("flt_round_w", v, 0, Ret::Int, mode));
            }
            cases.push_back(doubles("dbl_cvt_w", v, 0, Ret::Int, mode));
            cases.push_back(doubles("dbl_ceil_floor", v, 0, Ret::Int, mode));
        }
        cases.push_back(floats("flt_ops", 1.0f, 3.0f, Ret::Float, mode));
        cases.push_back(doubles("dbl_ops", 1.0, 3.0, Ret::Double, mode));
        cases.push_back(doubles("dbl_to_single_and_back", 0.1, 0, Ret::Double, mode));
        cases.push_back(ints("flt_from_int", {16777217}, Ret::Float));
        cases.back().req.fcsr = mode;
        // The function sets its own mode with ctc1, converts and reads it back.
        Case own = floats("flt_with_mode", 0.8333f, 0, Ret::Int, 0);
        own.req.a[1] = mode;
        cases.push_back(own);
    }
    run_cases("floats", false, cases);
}

TEST(Recompiled, LongLongAgreesWithQemu) {
    const int64_t values[] = {0, 1, -1, 0x123456789ABCDEF0LL, -0x7FFFFFFFFFFFFFFFLL - 1, 0x7FFFFFFFFFFFFFFFLL,
                              0xFFFFFFFFLL, -0x100000000LL, 1000000007LL};
    std::vector<Case> cases;
    for (int64_t x : values) {
        for (int64_t y : {int64_t{3}, int64_t{-7}, int64_t{0x100000001LL}, x}) {
            cases.push_back(pairs("ll_add", x, y));
            cases.push_back(pairs("ll_sub", x, y));
            cases.push_back(pairs("ll_mul", x, y));
            cases.push_back(pairs("ll_compare", x, y, Ret::Int));
            if (y != 0) cases.push_back(pairs("ll_div", x, y));
        }
        for (int n : {0, 1, 31, 32, 33, 63}) {
            cases.push_back(ints("ll_shifts", {x >> 32, static_cast<uint32_t>(x), n}, Ret::IntPair));
            cases.push_back(ints("ll_shr", {x >> 32, static_cast<uint32_t>(x), n}, Ret::IntPair));
        }
    }
    run_cases("longlong", false, cases);
}

TEST(Recompiled, SixtyFourBitFormsAgreeWithQemu) {
    const int64_t values[] = {0, 1, -1, 0x123456789ABCDEF0LL, -0x7FFFFFFFFFFFFFFFLL - 1, 0x7FFFFFFFFFFFFFFFLL,
                              0xFFFFFFFFLL, -0x100000000LL, 1000000007LL};
    std::vector<Case> cases;
    for (int64_t x : values) {
        for (int64_t y : {int64_t{3}, int64_t{-7}, int64_t{0x100000001LL}, x}) {
            cases.push_back(ints("w_add", {x, y}, Ret::Long));
            cases.push_back(ints("w_mul", {x, y}, Ret::Long));
            cases.push_back(ints("w_compare", {x, y}, Ret::Long));
            if (y != 0 && !(y == -1 && x == INT64_MIN)) {
                cases.push_back(ints("w_div", {x, y}, Ret::Long));
                cases.push_back(ints("w_mod", {x, y}, Ret::Long));
                cases.push_back(ints("w_divu", {x, y}, Ret::Long));
            }
        }
        for (int n : {0, 5, 32, 63}) {
            cases.push_back(ints("w_shifts", {x, n}, Ret::Long));
            cases.push_back(ints("w_shr_var", {x, n}, Ret::Long));
        }
        cases.push_back(ints("w_from_int", {static_cast<int32_t>(x), static_cast<int32_t>(x >> 32)}, Ret::Long));
    }
    for (int i = 0; i < 8; i++) {
        cases.push_back(memory("w_load", {i}, Ret::Long));
        cases.push_back(memory("w_store", {0x0123456789ABCDEFLL, i}, Ret::Memory));
    }
    run_cases("wide", true, cases);
}

}  // namespace
}  // namespace mipslift_test
