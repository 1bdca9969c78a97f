/*
 * Checks how guest memory is laid out in the host reservation, then the register context, the
 * fatal exits and the rounding mode. Many memory tests write through one path and look at the raw
 * host bytes or read back through another, so that an error made in both directions cannot cancel
 * out. The shared rule is that a guest byte lives at its address with the top bit and the low two
 * bits flipped. Bulk copies run once for each word swap the host offers.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <vector>

#include "portrt/context.hpp"
#include "portrt/execution.hpp"
#include "portrt/memory.hpp"
#include "platform/memory.hpp"
#include "support/guest_space.hpp"

using namespace portrt;

class GuestMemory : public ::testing::Test {
protected:
    // Stays ahead of rdram: members are initialized in declaration order, and rdram takes its
    // pointer from space.
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    // Takes a byte offset from rdram, not a guest address, and reads in host order, so the stored
    // bytes show without the accessors' swizzle.
    uint32_t host_word(uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, rdram + offset, 4);
        return w;
    }
};

TEST_F(GuestMemory, ByteAndHalfwordSwizzle) {
    write_u8(rdram, 0x80000001, 0xAB);
    // Guest byte 1 goes to host byte 1 ^ 3 = 2, which is bits 16 to 23 of a little-endian word.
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

// The host byte that holds guest byte `a`, worked out from the layout rule
// itself rather than through the accessors.
std::size_t host_index(uint32_t a) { return (a ^ 3u) ^ 0x80000000u; }

// Every start alignment within 32 bytes against every length up to past two
// 64-byte vector steps, and a few long runs: each way of swapping words puts
// exactly the rule's bytes in place and touches nothing around them.
TEST_F(GuestMemory, EveryWordSwapCopiesByTheByteRule) {
    std::vector<uint8_t> src(5000), back(5000 + 8);
    // Because 37 is odd, i * 37 alone repeats after 256 bytes; i >> 7 shifts the pattern by 2 per
    // repeat, so data taken 256 bytes off shows up.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + (i >> 7) + 1);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 140; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 1000u, 4093u, 4096u, 4999u}) lengths.push_back(n);
    constexpr uint32_t base = 0x80010000;
    constexpr uint32_t window = 0x2000;  // cleared around every copy
    for (WordSwap kind : {WordSwap::Avx2, WordSwap::Ssse3, WordSwap::Scalar}) {
        if (!word_swap_available(kind)) continue;
        for (uint32_t start = 0; start < 32; ++start) {
            for (std::size_t n : lengths) {
                SCOPED_TRACE(testing::Message() << "swap " << static_cast<int>(kind) << ", start +" << start
                                                << ", length " << n);
                // host_index(base) is 0x10003, so minus 3 is the first host byte of that word. The
                // fill spans base - 0x1000 to base + 0x3000, well past the longest copy, which
                // ends at base + 31 + 4999.
                std::memset(rdram + host_index(base) - 3 - 0x1000, 0xEE, window + 0x2000);
                const uint32_t at = base + start;
                copy_to_guest_using(kind, rdram, at, src.data(), n);
                for (uint32_t a = base - 8; a < base + 32 + n + 8; ++a) {
                    const bool inside = a >= at && a < at + n;
                    const uint8_t want = inside ? src[a - at] : 0xEE;
                    if (rdram[host_index(a)] != want) {
                        ADD_FAILURE() << "guest byte +" << (a - base) << " holds " << int(rdram[host_index(a)])
                                      << ", want " << int(want);
                        break;
                    }
                }
                std::fill(back.begin(), back.end(), 0xCC);
                // Landing 4 bytes into back leaves guard bytes on both sides; for n = 0 both
                // guards sit next to each other and must still hold 0xCC.
                copy_from_guest_using(kind, rdram, at, back.data() + 4, n);
                EXPECT_TRUE(std::equal(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), back.begin() + 4));
                EXPECT_EQ(back[3], 0xCC);
                EXPECT_EQ(back[4 + n], 0xCC);
            }
        }
    }
    EXPECT_TRUE(word_swap_available(fastest_word_swap()));
}

// Guest 0x80000000 follows 0x7FFFFFFF but lives at the other end of the host
// reservation, and the address wraps from 0xFFFFFFFF to 0: a copy across
// either seam lands on both sides.
TEST_F(GuestMemory, CopiesAcrossTheHalvesOfTheGuestSpace) {
    const std::size_t page = 0x1000;
    // Flipping the top bit puts the pages on either side of a seam far apart in the host, so they
    // are opened one by one.
    ASSERT_TRUE(platform::make_read_write(rdram + 0xFFFFF000u, page));  // guest 0x7FFFF000
    ASSERT_TRUE(platform::make_read_write(rdram + 0x7FFFF000u, page));  // guest 0xFFFFF000
    ASSERT_TRUE(platform::make_read_write(rdram + 0x80000000u, page));  // guest 0x00000000
    std::vector<uint8_t> src(96), back(96);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(0x40 + i);
    // The odd starts leave 47 and 45 of the 96 bytes before the seam, the aligned ones 32.
    for (uint32_t at : {0x7FFFFFD1u, 0x7FFFFFE0u, 0xFFFFFFD3u, 0xFFFFFFE0u}) {
        for (WordSwap kind : {WordSwap::Avx2, WordSwap::Ssse3, WordSwap::Scalar}) {
            if (!word_swap_available(kind)) continue;
            SCOPED_TRACE(testing::Message() << std::hex << "at 0x" << at << ", swap " << static_cast<int>(kind));
            copy_to_guest_using(kind, rdram, at, src.data(), src.size());
            // The sum is 32 bits wide, so past 0xFFFFFFFF it wraps to guest 0, as the copy must.
            for (uint32_t i = 0; i < src.size(); ++i) ASSERT_EQ(rdram[host_index(at + i)], src[i]) << "byte " << i;
            std::fill(back.begin(), back.end(), 0);
            copy_from_guest_using(kind, rdram, at, back.data(), back.size());
            EXPECT_EQ(back, src);
        }
    }
}

TEST(RegisterContextLayout, FreshContextAndOddRegisters) {
    RegisterContext ctx;
    reset_context(&ctx);
    EXPECT_EQ(ctx.fpr_odd, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx.fpr[0]) + 4));
    // After a reset, odd singles are the upper halves of the even registers, so register 1 lands
    // in the high word of fpr[0].
    single_bits(&ctx, 1) = 0x3F800000;
    EXPECT_EQ(ctx.fpr[0].u64, 0x3F80000000000000ULL);
}

TEST(Cop0Status, OnlyFrMayChange) {
    RegisterContext ctx;
    reset_context(&ctx);
    cop0_status_write(&ctx, 0x04000000);
    EXPECT_EQ(ctx.fr_mode, 1);
    EXPECT_EQ(ctx.fpr_odd, &ctx.fpr[1].u32);
    // Writing the value already held changes no bit and must return. The write below differs in
    // bit 0, and that difference is what the message prints.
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
    // Running to 7 shows that higher bits are ignored: 6 & 3 = 2 selects upward.
    for (uint32_t m = 0; m < 8; ++m) {
        set_fp_rounding_mode(m);
        EXPECT_EQ(std::fegetround(), expected[m & 3]) << m;
        EXPECT_EQ(get_fp_rounding_mode(), m & 3);
    }
    // The mode stays in force after the test, so nearest is restored for whatever runs next in the
    // process.
    set_fp_rounding_mode(0);
}
