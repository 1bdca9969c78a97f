/*
 * Calls the host replacements for guest functions on a register context alone, with a null memory
 * pointer, so the ones tested here must work from registers only. Arguments go in through a0 to
 * a3, and results are read from v0 and v1 or from the first floating-point register. Registers
 * that are no result are checked for staying as they were. The last test walks the catalogue that
 * ties guest addresses to these functions and checks its order, kinds and totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "portrt/functions.hpp"
#include "portrt/replacements.hpp"

using namespace portrt;

namespace {

// Each case starts from a reset context, so no register carries a value over from the case before.
RegisterContext fresh() {
    RegisterContext ctx;
    reset_context(&ctx);
    return ctx;
}

// Splits a 64-bit value over two neighbouring registers, high half first, each half sign-extended
// by itself: 0x100000000 becomes 1 and 0, and a low half of 0x80000000 becomes 0xFFFFFFFF80000000.
void set_pair(RegisterContext& ctx, int high_reg, uint64_t v) {
    ctx.gpr[high_reg] = sign_extend32(static_cast<uint32_t>(v >> 32));
    ctx.gpr[high_reg + 1] = sign_extend32(static_cast<uint32_t>(v));
}

uint64_t s(int64_t v) { return static_cast<uint64_t>(v); }

}  // namespace

TEST(Replacements, SixtyFourBitArithmetic) {
    constexpr uint64_t min64 = 0x8000000000000000ULL;
    struct Case {
        GuestFunction* fn;
        const char* what;
        uint64_t a, b;
        uint64_t v0, v1;
    };
    // Signed division rounds toward zero, so -7 / 2 is -3. For -2^40 / 3 the quotient is
    // -366503875925; its high half is -86 and its low half 0xAAAAAAAB, which reads as -1431655765.
    // Division by zero gives all ones, except 1 for a negative signed dividend, and the remainder
    // is then the dividend. The smallest value divided by -1 gives itself. A plain host division
    // could trap on these, so they must be handled before dividing.
    const Case cases[] = {
        // 32-bit path and 64-bit path, results split into sign-extended halves.
        {u64_divide_portrt, "10 / 3", 10, 3, 0, 3},
        {u64_divide_portrt, "2^32 / 2", 0x100000000ULL, 2, 0, 0xFFFFFFFF80000000ULL},
        {u64_divide_portrt, "max / 1", ~0ULL, 1, ~0ULL, ~0ULL},
        {u64_divide_portrt, "big / big", 0x123456789ABCDEF0ULL, 0x100000000ULL, 0, 0x12345678},
        {u64_remainder_portrt, "10 % 3", 10, 3, 0, 1},
        {u64_remainder_portrt, "big % 2^32", 0x123456789ABCDEF0ULL, 0x100000000ULL, 0, 0xFFFFFFFF9ABCDEF0ULL},
        {s64_divide_portrt, "-7 / 2", s(-7), 2, ~0ULL, s(-3)},
        {s64_divide_portrt, "7 / -2", 7, s(-2), ~0ULL, s(-3)},
        {s64_divide_portrt, "100 / 7", 100, 7, 0, 14},
        {s64_divide_portrt, "-2^40 / 3", s(-(1LL << 40)), 3, s(-86), s(-1431655765)},
        {s64_multiply_portrt, "-3 x 5", s(-3), 5, ~0ULL, s(-15)},
        {s64_multiply_portrt, "2^32 x 2^32 wraps", 0x100000000ULL, 0x100000000ULL, 0, 0},
        {s64_multiply_portrt, "low bits", 0xFFFFFFFFULL, 0xFFFFFFFFULL, 0xFFFFFFFFFFFFFFFEULL, 1},
        // What the console's divide instructions give; the host never traps.
        {u64_divide_portrt, "x / 0", 5, 0, ~0ULL, ~0ULL},
        {u64_divide_portrt, "2^40 / 0", 1ULL << 40, 0, ~0ULL, ~0ULL},
        {u64_remainder_portrt, "x % 0", 0x123456789ULL, 0, 1, 0x23456789},
        {s64_divide_portrt, "5 / 0", 5, 0, ~0ULL, ~0ULL},
        {s64_divide_portrt, "-5 / 0", s(-5), 0, 0, 1},
        {s64_divide_portrt, "min / -1", min64, s(-1), 0xFFFFFFFF80000000ULL, 0},
        {s64_divide_portrt, "min / 1", min64, 1, 0xFFFFFFFF80000000ULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterContext ctx = fresh();
        set_pair(ctx, reg::a0, c.a);
        set_pair(ctx, reg::a2, c.b);
        // t0 holds a marker and a0 is compared with its input, so a replacement that changes more
        // than its result registers is noticed.
        ctx.gpr[reg::t0] = 0x1234;
        c.fn(nullptr, &ctx);
        EXPECT_EQ(ctx.gpr[reg::v0], c.v0);
        EXPECT_EQ(ctx.gpr[reg::v1], c.v1);
        EXPECT_EQ(ctx.gpr[reg::t0], 0x1234u);
        EXPECT_EQ(ctx.gpr[reg::a0], sign_extend32(static_cast<uint32_t>(c.a >> 32)));
    }
}

TEST(Replacements, UnsignedToFloatingPoint) {
    // Near 2^63 neighbouring singles are 2^40 apart, so 2^63 + 2^39 is a tie and rounds to the
    // even 2^63, while one more must give 2^63 + 2^40. Going through double would lose that one.
    // 2^53 + 1 is the first integer a double cannot hold.
    const uint64_t values[] = {
        0, 1, 0xFFFFFFFFULL, 1ULL << 53, (1ULL << 53) + 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
        // Halfway between two singles plus one: only a sticky bit rounds it up.
        0x8000000000000000ULL + (1ULL << 39) + 1, 0x8000008000000000ULL, 0xFFFFFFFFFFFFFFFFULL,
    };
    for (uint64_t v : values) {
        SCOPED_TRACE(v);
        RegisterContext ctx = fresh();
        set_pair(ctx, reg::a0, v);
        ctx.fpr[0].u64 = 0xDEADBEEFDEADBEEFULL;
        u64_to_float_portrt(nullptr, &ctx);
        float f;
        std::memcpy(&f, &ctx.fpr[0].u32, 4);
        EXPECT_EQ(f, static_cast<float>(v));
        EXPECT_EQ(ctx.fpr[0].u64 >> 32, 0xDEADBEEFu) << "the high half of f0 stays";

        // The same context is used again, so this also relies on the first conversion leaving a0
        // and a1 alone.
        u64_to_double_portrt(nullptr, &ctx);
        EXPECT_EQ(ctx.fpr[0].d, static_cast<double>(v));
    }
    RegisterContext ctx = fresh();
    set_pair(ctx, reg::a0, ~0ULL);
    u64_to_double_portrt(nullptr, &ctx);
    // The loop compares with the host's own cast; here the largest input is held against a fixed
    // value, as it rounds up to 2^64.
    EXPECT_EQ(ctx.fpr[0].d, std::ldexp(1.0, 64));
}

TEST(Replacements, AddressConversionAndFixedResults) {
    struct Case {
        uint64_t a0;
        uint64_t v0;
    };
    // Addresses from 0x80000000 to 0xBFFFFFFF lose their top three bits, and those outside pass
    // through. The result is zero-extended, so 0xC0000000 comes back without the sign bits it had
    // in a0.
    const Case cases[] = {
        {sign_extend32(0xA4001000), 0x04001000}, {sign_extend32(0x80123456), 0x00123456},
        {sign_extend32(0x9FFFFFFF), 0x1FFFFFFF}, {sign_extend32(0xBFFFFFFF), 0x1FFFFFFF},
        {0x00001000, 0x00001000},                {sign_extend32(0xC0000000), 0xC0000000},
        {sign_extend32(0x7FFFFFFF), 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        RegisterContext ctx = fresh();
        ctx.gpr[reg::a0] = c.a0;
        virtual_to_physical_portrt(nullptr, &ctx);
        EXPECT_EQ(ctx.gpr[reg::v0], c.v0) << std::hex << c.a0;
    }

    RegisterContext ctx = fresh();
    ctx.gpr[reg::v0] = 77;
    return_zero_portrt(nullptr, &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 0u);
    pak_stub_portrt(nullptr, &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 1u);

    // The empty functions change nothing at all: a caller that reads v0 after
    // them finds what it held before.
    for (GuestFunction* fn : {shared_empty_function, console_init_portrt}) {
        RegisterContext before = fresh();
        // The factor is odd, so the 32 products stay distinct even where they overflow, and
        // register 0 gets 0. Two swapped registers would therefore show.
        for (int i = 0; i < 32; ++i) before.gpr[i] = 0x1111111111111111ULL * static_cast<uint64_t>(i);
        before.gpr[reg::a0] = 0x00080401;
        RegisterContext after = before;
        fn(nullptr, &after);
        // Comparing the whole structure covers the floating-point registers and other state too,
        // not just the general registers filled above.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(RegisterContext)), 0);
    }
}

// Addresses must rise strictly and lie in the half-open range from 0x8003AD80 up to 0x800C3360.
// Only translated no-ops carry a size; entries of the other two kinds must have 0.
TEST(ReplacementCatalogue, AddressesKindsAndSizes) {
    std::set<uint32_t> addresses;
    std::set<GuestFunction*> replacement_functions;
    std::size_t replacements = 0, shared_empty = 0, translated = 0;
    uint32_t previous = 0;
    for (const ReplacementEntry& e : replacement_catalogue()) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address << " " << e.name);
        EXPECT_TRUE(addresses.insert(e.address).second) << "listed twice";
        EXPECT_GT(e.address, previous) << "address order";
        previous = e.address;
        EXPECT_GE(e.address, 0x8003AD80u);
        EXPECT_LT(e.address, 0x800C3360u);
        ASSERT_NE(e.function, nullptr);
        switch (e.kind) {
            case ReplacementKind::Replacement:
                ++replacements;
                replacement_functions.insert(e.function);
                EXPECT_EQ(e.size, 0u);
                break;
            case ReplacementKind::SharedEmpty:
                ++shared_empty;
                EXPECT_EQ(e.function, &shared_empty_function);
                EXPECT_EQ(e.size, 0u);
                break;
            case ReplacementKind::TranslatedNoop:
                ++translated;
                EXPECT_EQ(e.function, &shared_empty_function);
                EXPECT_GE(e.size, 8u);
                EXPECT_LE(e.size, 0x30u);
                break;
        }
    }
    // The totals are exact, so adding or removing a catalogue entry means changing them here as
    // well.
    EXPECT_EQ(shared_empty, 13u);
    EXPECT_EQ(translated, 6u);
    // An entry that does nothing must be listed under one of the two empty kinds, not as a
    // replacement.
    EXPECT_FALSE(replacement_functions.contains(&shared_empty_function));
    EXPECT_EQ(replacements, 52u);
    // Fewer functions than entries is intended: 52 addresses share 45 functions, so several guest
    // addresses may lead to the same one.
    EXPECT_EQ(replacement_functions.size(), 45u);
}
