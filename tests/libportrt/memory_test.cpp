#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>

#include "portrt/context.hpp"
#include "portrt/execution.hpp"
#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

using namespace portrt;

class GuestMemory : public ::testing::Test {
protected:
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    uint32_t host_word(uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, rdram + offset, 4);
        return w;
    }
};

TEST_F(GuestMemory, ByteAndHalfwordSwizzle) {
    write_u8(rdram, 0x80000001, 0xAB);
    EXPECT_EQ(host_word(0), 0x00AB0000u);
    write_u16(rdram, 0x80000004, 0x1234);
    EXPECT_EQ(rdram[6], 0x34);
    EXPECT_EQ(rdram[7], 0x12);
    EXPECT_EQ(host_word(4), 0x12340000u);
    EXPECT_EQ(read_u8(rdram, 0x80000001), 0xAB);
    EXPECT_EQ(read_u16(rdram, 0x80000004), 0x1234);
}

TEST_F(GuestMemory, SignExtendedAndPlainAddressesAgree) {
    write_u32(rdram, 0xFFFFFFFF80001000ULL, 0xDEADBEEF);
    EXPECT_EQ(read_u32(rdram, 0x80001000u), 0xDEADBEEFu);
    EXPECT_EQ(host_word(0x1000), 0xDEADBEEFu);
    EXPECT_EQ(guest_offset(0x9FFFFFFF), 0x1FFFFFFFu);
    EXPECT_EQ(guest_offset(0xA0000000), 0x20000000u);  // KSEG1 is not mirrored
}

TEST_F(GuestMemory, SixtyFourBitValuesHaveTheHighWordFirst) {
    write_u64(rdram, 0x80000010, 0x0123456789ABCDEFULL);
    EXPECT_EQ(read_u32(rdram, 0x80000010), 0x01234567u);
    EXPECT_EQ(read_u32(rdram, 0x80000014), 0x89ABCDEFu);
    write_f64(rdram, 0x80000020, 1.5);
    EXPECT_EQ(read_f64(rdram, 0x80000020), 1.5);
}

TEST_F(GuestMemory, ByteOrderedCopiesRoundTrip) {
    const uint8_t src[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    copy_to_guest(rdram, 0x80000101, src, sizeof(src));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(read_u8(rdram, 0x80000101 + i), src[i]);
    uint8_t back[11] = {};
    copy_from_guest(rdram, 0x80000101, back, sizeof(back));
    EXPECT_EQ(0, std::memcmp(src, back, sizeof(src)));
}

TEST(RegisterContextLayout, FreshContextAndOddRegisters) {
    RegisterContext ctx;
    reset_context(&ctx);
    EXPECT_EQ(ctx.fpr_odd, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx.fpr[0]) + 4));
    single_bits(&ctx, 1) = 0x3F800000;
    EXPECT_EQ(ctx.fpr[0].u64, 0x3F80000000000000ULL);
}

TEST(Cop0Status, OnlyFrMayChange) {
    RegisterContext ctx;
    reset_context(&ctx);
    cop0_status_write(&ctx, 0x04000000);
    EXPECT_EQ(ctx.fr_mode, 1);
    EXPECT_EQ(ctx.fpr_odd, &ctx.fpr[1].u32);
    cop0_status_write(&ctx, 0x04000000);
    EXPECT_EQ(cop0_status_read(&ctx), 0x04000000u);
    // These exits print to stdout; route it to stderr where the death test looks.
    EXPECT_EXIT((dup2(2, 1), cop0_status_write(&ctx, 0x04000001)), ::testing::ExitedWithCode(1),
                "Unhandled status register bits changed: 0x00000001");
}

TEST(FatalExits, Texts) {
    EXPECT_EXIT((dup2(2, 1), switch_error("func_80001234", 0x80001240, 0x800D0000)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in func_80001234 at 0x80001240 for jump table at 0x800D0000");
    EXPECT_EXIT((dup2(2, 1), do_break(0x80001234)), ::testing::ExitedWithCode(1),
                "Encountered break at original vram 0x80001234");
}

TEST(RoundingMode, LowTwoBitsSelectTheMode) {
    const int expected[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    for (uint32_t m = 0; m < 8; ++m) {
        set_fp_rounding_mode(m);
        EXPECT_EQ(std::fegetround(), expected[m & 3]) << m;
        EXPECT_EQ(get_fp_rounding_mode(), m & 3);
    }
    set_fp_rounding_mode(0);
}
